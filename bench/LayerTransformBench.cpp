// The cell transform that applies a layer transform: a painted 2048 x 1536 layer (every cell opaque,
// colour, thickness, sheen and metal varying) transformed into a destination map of the same size,
// each run writing every destination cell from the same source.
// - CellTransform/RotateScale: a turn of 0.05 at scale 0.8 (the normal mode's general road: one cell
//   sample per destination cell).
// - CellTransform/Perspective: a perspective quadrilateral over most of the layer (four mapped corners
//   per destination cell and the weighted footprint).
// - PixmanBilinear/RotateScale and /Perspective (with PX_BENCH_PEERS): pixman's bilinear transform of
//   an image of the same size (4-byte pixels) with the same maps.
// - CellTransformBesidePixman/<case> (with PX_BENCH_PEERS): both in one process, in shuffled order per
//   round; "ours/pixman" is the median of the per-round time ratios (below 1: ours faster per output
//   pixel, though a cell is 8 bytes against pixman's 4).
// Counter "MPix": destination pixels per second, in millions. Figures only; nothing is asserted.
#include <bench/BenchRequire.h>
#include <bench/BenchRounds.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>

#include <benchmark/benchmark.h>

#if PX_BENCH_PIXMAN
#include <pixman.h>
#endif

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr double kPixels = static_cast<double>(kWidth) * kHeight;

PaintCell CellAt(int32_t x, int32_t y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    const uint32_t r = (static_cast<uint32_t>(x * 255 / kWidth) ^ (h & 15u)) & 0xFFu;
    const uint32_t g = (static_cast<uint32_t>(y * 255 / kHeight) ^ (h & 15u)) & 0xFFu;
    PaintCell cell {};
    cell.colour = 0xFF000000u | (r << 16) | (g << 8) | ((h >> 4) & 0xFFu);
    cell.thickness = static_cast<uint16_t>(200 + (h & 1023u));
    cell.sheen = static_cast<uint8_t>(h & 0xFEu);
    cell.metal = static_cast<uint8_t>(h >> 24);
    return cell;
}

// The painted source layer and a destination of the same size, made once.
struct Maps {
    Maps()
    {
        BenchRequire(source.SetSize(kWidth, kHeight), "the source map");
        BenchRequire(destination.SetSize(kWidth, kHeight), "the destination map");
        CPaintCellNav nav(&source, nullptr);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const PaintCell cell = CellAt(x, y);
                nav.WriteCellAt(x, y, &cell);
            }
    }
    CPaintCellMap source;
    CPaintCellMap destination;
};

Maps& SharedMaps()
{
    static Maps maps;
    return maps;
}

// The two transforms: 0 turn and scale, 1 perspective.
LayerTransformRecord RecordOf(int64_t kind)
{
    LayerTransformRecord record;
    if (kind == 0) {
        record.fRotation = 0.05f;
        record.fScaleX = 0.8f;
        record.fScaleY = 0.8f;
        return record;
    }
    record.nMode = LayerTransformRecord::kModePerspectiveQuad;
    record.aQuad[0] = { 200.0f, 100.0f };
    record.aQuad[1] = { 1900.0f, 40.0f };
    record.aQuad[2] = { 1800.0f, 1500.0f };
    record.aQuad[3] = { 100.0f, 1400.0f };
    record.aSource[2] = static_cast<float>(kWidth);
    record.aSource[3] = static_cast<float>(kHeight);
    return record;
}

void RunCells(Maps& maps, const LayerTransformRecord& record)
{
    CPaintCellNav destination(&maps.destination, nullptr);
    CPaintCellNav source(&maps.source, nullptr);
    // In the timed loop a failure would only show as a fast figure: stopped instead.
    BenchRequire(TransformCells(&destination, &source, record, nullptr), "the cell transform");
}

void BM_CellTransform(benchmark::State& state)
{
    Maps& maps = SharedMaps();
    const LayerTransformRecord record = RecordOf(state.range(0));
    for (auto _ : state)
        RunCells(maps, record);
    state.counters["MPix"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CellTransform)->Arg(0)->Arg(1)->ArgName("perspective")->Unit(benchmark::kMillisecond)->UseRealTime();

#if PX_BENCH_PIXMAN

// The same picture as pixels and pixman's images over it, with the inverse map of each case (pixman maps
// destination to source).
struct PixmanCase {
    explicit PixmanCase(int64_t kind)
        : pixels(static_cast<size_t>(kPixels))
        , out(static_cast<size_t>(kPixels))
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                pixels[static_cast<size_t>(y) * kWidth + x] = CellAt(x, y).colour;
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, out.data(), kWidth * 4);
        pixman_transform_t transform;
        if (kind == 0) {
            // Destination p to source s = c + R(-a) (p - c) / 0.8 about the centre c.
            const double a = -0.05 * 2.0 * std::numbers::pi;
            pixman_f_transform_t f;
            pixman_f_transform_init_identity(&f);
            pixman_f_transform_translate(&f, nullptr, -kWidth / 2.0, -kHeight / 2.0);
            pixman_f_transform_rotate(&f, nullptr, std::cos(a), std::sin(a));
            pixman_f_transform_scale(&f, nullptr, 1.0 / 0.8, 1.0 / 0.8);
            pixman_f_transform_translate(&f, nullptr, kWidth / 2.0, kHeight / 2.0);
            pixman_transform_from_pixman_f_transform(&transform, &f);
        } else {
            // The projective map of the source rectangle onto the quadrilateral, inverted.
            const LayerTransformRecord record = RecordOf(1);
            pixman_f_transform_t f = SquareToQuad(record);
            pixman_f_transform_t scale;
            pixman_f_transform_init_scale(&scale, 1.0 / kWidth, 1.0 / kHeight);
            pixman_f_transform_multiply(&f, &f, &scale);
            pixman_f_transform_t inverse;
            BenchRequire(pixman_f_transform_invert(&inverse, &f) ? kResultOK : kResultBadArgument, "the inverse map");
            pixman_transform_from_pixman_f_transform(&transform, &inverse);
        }
        pixman_image_set_transform(src, &transform);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    ~PixmanCase()
    {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    PixmanCase(const PixmanCase&) = delete;
    PixmanCase& operator=(const PixmanCase&) = delete;

    // The unit square to the record's quadrilateral (the classic projective mapping).
    static pixman_f_transform_t SquareToQuad(const LayerTransformRecord& r)
    {
        const double x0 = r.aQuad[0].x, y0 = r.aQuad[0].y, x1 = r.aQuad[1].x, y1 = r.aQuad[1].y;
        const double x2 = r.aQuad[2].x, y2 = r.aQuad[2].y, x3 = r.aQuad[3].x, y3 = r.aQuad[3].y;
        const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
        pixman_f_transform_t m;
        m.m[0][0] = x1 - x0 + g * x1;
        m.m[0][1] = x3 - x0 + h * x3;
        m.m[0][2] = x0;
        m.m[1][0] = y1 - y0 + g * y1;
        m.m[1][1] = y3 - y0 + h * y3;
        m.m[1][2] = y0;
        m.m[2][0] = g;
        m.m[2][1] = h;
        m.m[2][2] = 1.0;
        return m;
    }
    void Run() { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight); }

    std::vector<uint32_t> pixels;
    std::vector<uint32_t> out;
    pixman_image_t* src { nullptr };
    pixman_image_t* dst { nullptr };
};

void BM_PixmanBilinear(benchmark::State& state)
{
    PixmanCase peer(state.range(0));
    for (auto _ : state)
        peer.Run();
    state.counters["MPix"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PixmanBilinear)->Arg(0)->Arg(1)->ArgName("perspective")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellTransformBesidePixman(benchmark::State& state)
{
    Maps& maps = SharedMaps();
    const LayerTransformRecord record = RecordOf(state.range(0));
    PixmanCase peer(state.range(0));
    std::mt19937 order(7);
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto [ours, theirs] = ShuffledRound(
            order, [&] { RunCells(maps, record); }, [&] { peer.Run(); });
        ratios.push_back(ours / theirs);
    }
    state.counters["ours/pixman"] = Median(ratios);
}
BENCHMARK(BM_CellTransformBesidePixman)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("perspective")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);

#endif

} // namespace
