// Run-length masks: compressing an interface-like picture (flat areas, transparency, a few detailed
// spots), expanding it, and drawing straight from the coded form, row copies and an enlarged bilinear
// drawing, beside the same drawing from plain pixels. The MPix counter is a rate: million source (or
// destination, for the drawings) pixels per second. Figures only; nothing is asserted.
#include <bench/BenchRequire.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/CRLE8Reader.h>
#include <imaging/CRLEReader.h>

#include <benchmark/benchmark.h>

namespace {

// The rate is pixels per iteration times iterations, in millions, which kIsRate divides by the
// measured time. Call it after the timing loop, since iterations() is still 0 before it. With side
// 256 one iteration is 65536 pixels, so 1000 iterations in 0.5 s read about 131 MPix.
void ReportPixels(benchmark::State& state, int64_t pixels)
{
    state.counters["MPix"] = benchmark::Counter(
        static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A rounded panel on transparency with a border, a gradient strip and a textured corner.
uint32_t PanelPixel(int32_t x, int32_t y, int32_t side)
{
    // Integer division: 16 pixels at side 256, 64 at side 1024. The tests below run from the
    // outside in, so each one relies on the earlier ones having returned.
    const int32_t margin = side / 16;
    if (x < margin || y < margin || x >= side - margin || y >= side - margin)
        return 0;
    // The border stays two pixels thick at either size: at side 256 it covers columns 16, 17, 238
    // and 239.
    if (x < margin + 2 || y < margin + 2 || x >= side - margin - 2 || y >= side - margin - 2)
        return 0xFF202020u;
    // The grey depends on y alone, so each row of the strip is one flat stretch. Multiplying by
    // 0x010101 copies the grey into the three colour bytes without a carry, as it stays under 64:
    // y = 63 at side 256 gives 62, or 0xFF3E3E3E.
    if (y < side / 4)
        return 0xFF000000u | static_cast<uint32_t>((y * 255 / side) * 0x010101);
    // The unsigned product wraps, and the shift clears the top byte for the opaque alpha. Only x
    // enters, so neighbours along a row differ and leave no runs to code, while the corner's rows
    // repeat one another.
    if (x > side * 3 / 4 && y > side * 3 / 4)
        return 0xFF000000u | (static_cast<uint32_t>(x * 2654435761u) >> 8);
    return 0xFFE0E0E0u;
}

// The width is passed as the side for both axes, so the image must be square.
void FillPanel(CImage& image)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = PanelPixel(x, y, nav.Width());
}

// The shift and cast keep bits 8 to 15 of the 32-bit panel and drop its alpha: the transparent
// margin becomes 0, the border 0x20 and the flat middle 0xE0.
void FillPanel8(CImage8& image)
{
    CImNav8 nav(&image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(PanelPixel(x, y, nav.Width()) >> 8);
}

void CompressImage(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage image(side, side);
    FillPanel(image);
    for (auto _ : state) {
        // A new mask each round, so its construction and destruction are part of the time.
        CRLE mask;
        benchmark::DoNotOptimize(mask.BuildFromImage(&image));
        benchmark::DoNotOptimize(mask.GetData());
    }
    ReportPixels(state, static_cast<int64_t>(side) * side);
}

void CompressImage8(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage8 image(side, side);
    FillPanel8(image);
    for (auto _ : state) {
        CRLE8 mask;
        benchmark::DoNotOptimize(mask.BuildFromImage(&image));
        benchmark::DoNotOptimize(mask.GetData());
    }
    ReportPixels(state, static_cast<int64_t>(side) * side);
}

void DecompressImage(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage image(side, side);
    FillPanel(image);
    for (auto _ : state) {
        state.PauseTiming();
        // Each round expands the image in place, so it has to be coded again or the next round
        // would have nothing to expand. BenchRequire takes 0 as success.
        BenchRequire(image.Compress(), "compress between rounds");
        state.ResumeTiming();
        benchmark::DoNotOptimize(image.Decompress());
    }
    ReportPixels(state, static_cast<int64_t>(side) * side);
}

// CImage::Compress on an expanded image: measuring, coding and freeing the buffer (the expansion
// between rounds is not timed).
void CompressInPlace(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage image(side, side);
    FillPanel(image);
    for (auto _ : state) {
        state.PauseTiming();
        // In the first round the image has never been compressed, so Decompress must report
        // success on a plain image too.
        BenchRequire(image.Decompress(), "expand between rounds");
        state.ResumeTiming();
        benchmark::DoNotOptimize(image.Compress());
    }
    ReportPixels(state, static_cast<int64_t>(side) * side);
}

// Every row copied from the coded form into a plain image, one cursor per row.
void DrawRowsFromMask(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage source(side, side);
    FillPanel(source);
    BenchRequire(source.Compress(), "compress the source");
    // The reference points into the source's own mask, so the source must stay alive and
    // compressed while the rows are drawn.
    const CRLE& mask = *source.Mask();
    CImage target(side, side);
    for (auto _ : state) {
        CImNav nav(&target);
        CRLECursor cursor;
        for (int32_t y = 0; y < side; ++y) {
            uint32_t* out = nav.PixelRow(y);
            // ReadPixel is given no column: the cursor carries the position, so a row is read left
            // to right from this seek, one call per pixel.
            mask.SeekTo(cursor, 0, y);
            for (int32_t x = 0; x < side; ++x)
                out[x] = mask.ReadPixel(cursor);
        }
        benchmark::DoNotOptimize(nav.Pixels());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<int64_t>(side) * side);
}

// The picture enlarged 1.6x through the bilinear reader (0.625 source pixels per destination pixel).
void DrawScaledFromMask(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage source(side, side);
    FillPanel(source);
    BenchRequire(source.Compress(), "compress the source");
    const CRLE& mask = *source.Mask();
    // The division rounds down: 256 gives 409 and 1024 gives 1638.
    const int32_t out = side * 8 / 5;
    CImage target(out, out);
    for (auto _ : state) {
        CImNav nav(&target);
        for (int32_t dy = 0; dy < out; ++dy) {
            // 16.16 fixed point: 0xA000 is 40960 / 65536 = 0.625. The products fit an int32_t up
            // to an index of 52428.
            const int32_t sy = dy * 0xA000;
            CRLEReader reader(mask);
            // Bilinear sampling blends two neighbouring source rows, so the reader is placed on
            // both before the first sample. Rows 0 and 1 of the target both start from source rows
            // 0 and 1.
            reader.SeekTo(0, sy >> 16, (sy >> 16) + 1);
            uint32_t* row = nav.PixelRow(dy);
            for (int32_t dx = 0; dx < out; ++dx) {
                const int32_t sx = dx * 0xA000;
                // The high bits are the source column, the next eight the weight out of 256. For
                // dx = 3, sx is 122880: column 1, weight 224 (0.875). Columns never go backwards
                // along a row: 0, 0, 1, 1, 2, 3, 3, 4.
                reader.SampleBilinear(&row[dx], sx >> 16, (sx >> 8) & 255, (sy >> 8) & 255);
            }
        }
        benchmark::DoNotOptimize(nav.Pixels());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<int64_t>(out) * out);
}

// The same enlargement from the plain pixels through the navigator's sampler, for comparison.
void DrawScaledFromPixels(benchmark::State& state)
{
    // The source is never compressed here.
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage source(side, side);
    FillPanel(source);
    const int32_t out = side * 8 / 5;
    CImage target(out, out);
    for (auto _ : state) {
        CImNav from(&source);
        CImNav nav(&target);
        for (int32_t dy = 0; dy < out; ++dy) {
            uint32_t* row = nav.PixelRow(dy);
            // This sampler takes the whole 16.16 coordinates, where the mask reader takes them
            // already split. The step is the same, so both drawings sample the same source
            // positions.
            for (int32_t dx = 0; dx < out; ++dx)
                from.SampleBilinear(&row[dx], dx * 0xA000, dy * 0xA000);
        }
        benchmark::DoNotOptimize(nav.Pixels());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<int64_t>(out) * out);
}

// The enlargement from a byte mask, with the step and row pairs of DrawScaledFromMask. A pixel is
// one byte here instead of four, so equal MPix figures mean a quarter of the bytes written.
void DrawScaledFromByteMask(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage8 source(side, side);
    FillPanel8(source);
    BenchRequire(source.Compress(), "compress the source");
    const CRLE8& mask = *source.Mask();
    const int32_t out = side * 8 / 5;
    CImage8 target(out, out);
    for (auto _ : state) {
        CImNav8 nav(&target);
        for (int32_t dy = 0; dy < out; ++dy) {
            const int32_t sy = dy * 0xA000;
            CRLE8Reader reader(mask);
            reader.SeekTo(0, sy >> 16, (sy >> 16) + 1);
            uint8_t* row = nav.PixelRow(dy);
            for (int32_t dx = 0; dx < out; ++dx) {
                const int32_t sx = dx * 0xA000;
                // This reader returns the blended byte, where the 32-bit one writes through a
                // pointer.
                row[dx] = reader.SampleBilinear(sx >> 16, (sx >> 8) & 255, (sy >> 8) & 255);
            }
        }
        benchmark::DoNotOptimize(nav.Pixels());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<int64_t>(out) * out);
}

} // namespace

// The argument is the picture's side, read back as state.range(0): 256 KiB and 4 MiB of plain
// 32-bit pixels, or 64 KiB and 1 MiB in the byte versions.
BENCHMARK(CompressImage)->Arg(256)->Arg(1024);
BENCHMARK(CompressImage8)->Arg(256)->Arg(1024);
// The library picks the iteration count from the timed part alone, so the paused compression makes
// the run last longer than its reported time.
BENCHMARK(DecompressImage)->Arg(256)->Arg(1024);
BENCHMARK(CompressInPlace)->Arg(256)->Arg(1024);
BENCHMARK(DrawRowsFromMask)->Arg(256)->Arg(1024);
BENCHMARK(DrawScaledFromMask)->Arg(256)->Arg(1024);
BENCHMARK(DrawScaledFromPixels)->Arg(256)->Arg(1024);
BENCHMARK(DrawScaledFromByteMask)->Arg(256)->Arg(1024);
