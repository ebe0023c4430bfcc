// Blend modes and bilinear scaling beside pixman's nearest operators and bilinear filter, on the same
// pictures in one run. pixman works on premultiplied pixels; each picture is converted once, outside
// the timing. Read the pairs as ratios: Px*/mode:N against Pixman*/mode:N, PxScale* against
// PixmanScale*. MPix is million destination pixels per second. Ours run their AVX2 forms where the
// processor has them; PINXORA_SIMD=baseline in the environment times the baseline forms instead.
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <bench/BenchPictures.h>

#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The pixman operator nearest to each of our 28 modes.
constexpr pixman_op_t kNearest[kBlendModeCount] = {
    PIXMAN_OP_OVER, // Normal
    PIXMAN_OP_OVER_REVERSE, // Behind
    PIXMAN_OP_ATOP, // Atop
    PIXMAN_OP_SRC, // Replace
    PIXMAN_OP_OVER, // Dissolve
    PIXMAN_OP_MULTIPLY, // Multiply
    PIXMAN_OP_MULTIPLY, // MultiplyDouble
    PIXMAN_OP_SCREEN, // Screen
    PIXMAN_OP_SCREEN, // ScreenDouble
    PIXMAN_OP_LIGHTEN, // Lighten
    PIXMAN_OP_DARKEN, // Darken
    PIXMAN_OP_COLOR_DODGE, // ColourDodge
    PIXMAN_OP_COLOR_BURN, // ColourBurn
    PIXMAN_OP_SOFT_LIGHT, // SoftLight
    PIXMAN_OP_HARD_LIGHT, // HardLight
    PIXMAN_OP_OVERLAY, // Overlay
    PIXMAN_OP_HARD_LIGHT, // HardLightAlt
    PIXMAN_OP_OVER, // InverseNormal
    PIXMAN_OP_OVER, // NormalDouble
    PIXMAN_OP_OVERLAY, // OverlayAlt
    PIXMAN_OP_DIFFERENCE, // Difference
    PIXMAN_OP_EXCLUSION, // InverseDifference
    PIXMAN_OP_DIFFERENCE, // DifferenceOfInverse
    PIXMAN_OP_EXCLUSION, // InverseDifferenceOfInverse
    PIXMAN_OP_HSL_HUE, // Hue
    PIXMAN_OP_HSL_SATURATION, // Saturation
    PIXMAN_OP_HSL_LUMINOSITY, // Value
    PIXMAN_OP_HSL_COLOR, // Colour
};

// Each colour channel is multiplied by alpha and divided by 255, with 127 added first so the
// division rounds to the nearest whole number: channel 200 at alpha 128 gives (25600 + 127) / 255
// = 100. Alpha 0 clears the pixel, and alpha 255 leaves it as it was.
std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& straight)
{
    std::vector<uint32_t> out(straight.size());
    for (size_t i = 0; i < straight.size(); ++i) {
        uint32_t p = straight[i], a = p >> 24;
        auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] = (a << 24) | (channel((p >> 16) & 255) << 16) | (channel((p >> 8) & 255) << 8) | channel(p & 255);
    }
    return out;
}

// One blend input in both forms: the straight pixels feed our procedures, the premultiplied copies
// feed pixman.
struct Pair {
    bench::Picture top;
    bench::Picture bottom;
    std::vector<uint32_t> topPremultiplied;
    std::vector<uint32_t> bottomPremultiplied;
};

Pair MakePair(bench::Picture top, bench::Picture bottom)
{
    // The parameters are empty husks after these moves, so the conversions below must read from
    // pair and not from top and bottom.
    Pair pair { std::move(top), std::move(bottom), {}, {} };
    pair.topPremultiplied = Premultiplied(pair.top.pixels);
    pair.bottomPremultiplied = Premultiplied(pair.bottom.pixels);
    return pair;
}

const Pair& PaintingPair()
{
    // Built on the first call and then shared by the benchmarks as const data. They call it before
    // entering their timed loop, so the drawing and the conversion are not measured.
    static const Pair pair = MakePair(bench::PaintingTop(bench::kPictureWidth, bench::kPictureHeight, 2024),
        bench::PaintingBottom(bench::kPictureWidth, bench::kPictureHeight));
    return pair;
}

const Pair& RandomPair()
{
    static const Pair pair = MakePair(bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 11),
        bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 12));
    return pair;
}

// Call this after the timed loop, when state.iterations() holds the final count. kIsRate makes the
// library divide by the elapsed time: 100 iterations of 1,000,000 pixels give 100, and over 2
// seconds that is reported as 50 MPix.
void ReportPixels(benchmark::State& state, double pixels)
{
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

// Ours: the top blended onto a fresh copy of the bottom, as a layer is merged (out = blend(top, out)).
void OursBlend(benchmark::State& state, const Pair& pair)
{
    BlendProc proc = GetBlendProc(static_cast<uint32_t>(state.range(0)));
    const size_t count = pair.top.pixels.size();
    std::vector<uint32_t> out(count);
    const uint32_t* top = pair.top.pixels.data();
    for (auto _ : state) {
        // The blend overwrites out, so without a fresh copy each iteration would blend onto the
        // previous result. The copy is inside the timing here and in the two variants below, which
        // keeps the figures comparable.
        std::memcpy(out.data(), pair.bottom.pixels.data(), count * 4);
        for (size_t i = 0; i < count; ++i) {
            // The bottom pixel is held in a local so that proc reads it from a different address
            // than the one it writes.
            uint32_t bottom = out[i];
            proc(&out[i], &top[i], &bottom);
        }
        // These two calls make the compiler treat the pixels as read, so it cannot drop the blend
        // as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(count));
}

// Ours through the row procedures: the same copy, then one call per row, merged in place.
void OursBlendRows(benchmark::State& state, const Pair& pair)
{
    BlendRowProc proc = GetBlendRowProc(static_cast<uint32_t>(state.range(0)));
    const int32_t width = pair.top.width;
    const size_t count = pair.top.pixels.size();
    std::vector<uint32_t> out(count);
    for (auto _ : state) {
        std::memcpy(out.data(), pair.bottom.pixels.data(), count * 4);
        // Rows lie back to back without padding, so stepping by the width reaches each row start,
        // and count must be a whole multiple of the width. The destination and the bottom are the
        // same row, which the row procedure has to allow.
        for (size_t row = 0; row < count; row += static_cast<size_t>(width))
            proc(&out[row], &pair.top.pixels[row], &out[row], width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(count));
}

// pixman: the same copy, then one composite of the whole picture.
void PixmanBlend(benchmark::State& state, const Pair& pair)
{
    const int w = pair.top.width, h = pair.top.height;
    const size_t count = pair.top.pixels.size();
    // pixman takes a writable pointer, and the shared pair is const, hence the private copy.
    // pixman does not own either buffer: both vectors must outlive the images, which are released
    // before the function returns.
    std::vector<uint32_t> top = pair.topPremultiplied;
    std::vector<uint32_t> out(count);
    // a8r8g8b8 is alpha in the top byte and blue in the lowest, the order Premultiplied packs. The
    // stride is in bytes, so four times the width.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, top.data(), w * 4);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
    // The mode is used as an index without a check; the registrations below keep it under
    // kBlendModeCount.
    const pixman_op_t op = kNearest[state.range(0)];
    for (auto _ : state) {
        std::memcpy(out.data(), pair.bottomPremultiplied.data(), count * 4);
        pixman_image_composite32(op, source, nullptr, destination, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(destination);
    ReportPixels(state, static_cast<double>(count));
}

void PxBlendPainting(benchmark::State& state)
{
    OursBlend(state, PaintingPair());
}
void PxRowsBlendPainting(benchmark::State& state)
{
    OursBlendRows(state, PaintingPair());
}
void PxRowsBlendRandom(benchmark::State& state)
{
    OursBlendRows(state, RandomPair());
}
void PixmanBlendPainting(benchmark::State& state)
{
    PixmanBlend(state, PaintingPair());
}
void PxBlendRandom(benchmark::State& state)
{
    OursBlend(state, RandomPair());
}
void PixmanBlendRandom(benchmark::State& state)
{
    PixmanBlend(state, RandomPair());
}
// DenseRange includes both ends, hence the minus one: 28 modes run as 0 to 27. The same range on
// all six benchmarks is what lets their results be paired by mode.
BENCHMARK(PxBlendPainting)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(PxRowsBlendPainting)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(PxRowsBlendRandom)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(PixmanBlendPainting)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(PxBlendRandom)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(PixmanBlendRandom)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);

// Scaling: range(0) is the source side, range(1) the destination side, range(2) 1 for the translucent
// strokes (our alpha-weighted resampler), 0 for the opaque gradients (our plain bilinear).
std::vector<uint32_t> Crop(const bench::Picture& picture, int side)
{
    // Takes the top left square. The source advances by the picture's width and the copy by side,
    // so row 1 of a 512 crop lands at index 512. The picture must be at least side pixels wide and
    // high, which for ScaleCases means 1024.
    std::vector<uint32_t> out(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * side], &picture.pixels[static_cast<size_t>(y) * picture.width],
            static_cast<size_t>(side) * 4);
    return out;
}

std::vector<uint32_t> ScaleSource(int side, bool translucent)
{
    const Pair& pair = PaintingPair();
    return Crop(translucent ? pair.top : pair.bottom, side);
}

void PxScale(benchmark::State& state)
{
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    const bool translucent = state.range(2) != 0;
    CImage source(from, from);
    CImage destination(to, to);
    {
        // The block ends this navigator before the timed loop opens its own on the same image.
        // Copying through PixelRow row by row avoids assuming that the image's rows are packed.
        CImNav nav(&source);
        std::vector<uint32_t> pixels = ScaleSource(from, translucent);
        for (int y = 0; y < from; ++y)
            std::memcpy(nav.PixelRow(y), &pixels[static_cast<size_t>(y) * from], static_cast<size_t>(from) * 4);
    }
    for (auto _ : state) {
        // The navigators are made anew in each iteration, so their setup counts towards our time.
        CImNav in(&source);
        CImNav out(&destination);
        benchmark::DoNotOptimize(
            translucent ? ScaleNavBilinear32(&out, &in) : ScaleNav(&out, &in, ResampleFilter::Bilinear));
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(to) * to);
}

void PixmanScale(benchmark::State& state)
{
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    std::vector<uint32_t> pixels = Premultiplied(ScaleSource(from, state.range(2) != 0));
    std::vector<uint32_t> out(static_cast<size_t>(to) * to);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, from, from, pixels.data(), from * 4);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, to, to, out.data(), to * 4);
    pixman_transform_t transform;
    // The transform maps destination positions back to source positions, so the factor is from /
    // to: 0.5 when 512 grows to 1024, about 1.463 when 1024 shrinks to 700.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(static_cast<double>(from) / to),
        pixman_double_to_fixed(static_cast<double>(from) / to));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Padding repeats the edge pixels. Without it, samples at the border would mix with
    // transparent black from outside the picture.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        // The SRC operator replaces the destination, so no copy has to restore it between
        // iterations.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, to, to);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(destination);
    ReportPixels(state, static_cast<double>(to) * to);
}

// Gives both scalers the same four cases, one enlargement and one reduction for each kind of
// picture, so each line of one has its counterpart in the other.
void ScaleCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "from", "to", "alpha" });
    for (int alpha = 0; alpha <= 1; ++alpha) {
        b->Args({ 512, 1024, alpha });
        b->Args({ 1024, 700, alpha });
    }
}
BENCHMARK(PxScale)->Apply(ScaleCases);
BENCHMARK(PixmanScale)->Apply(ScaleCases);

} // namespace
