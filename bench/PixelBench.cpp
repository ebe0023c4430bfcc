#include <foundation/CPixel.h>

#include <bench/BenchPictures.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Pixel operations per second on one core over a whole 2048 x 1536 picture, painting-like (soft
// strokes over smooth gradients) and random, so the early outs are taken as often as in real pictures
// and the branch predictor cannot learn a short row.

namespace {

const bench::Picture& Top(bool painting)
{
    static const bench::Picture paint = bench::PaintingTop(bench::kPictureWidth, bench::kPictureHeight, 2024);
    static const bench::Picture random = bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 2);
    return painting ? paint : random;
}

const bench::Picture& Bottom(bool painting)
{
    static const bench::Picture paint = bench::PaintingBottom(bench::kPictureWidth, bench::kPictureHeight);
    static const bench::Picture random = bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 1);
    return painting ? paint : random;
}

template<typename Operation> void OverPicture(benchmark::State& state, Operation operation)
{
    const bool painting = state.range(0) != 0;
    const std::vector<uint32_t>& src = Top(painting).pixels;
    std::vector<uint32_t> dst = Bottom(painting).pixels;
    for (auto _ : state) {
        state.PauseTiming();
        dst = Bottom(painting).pixels;
        state.ResumeTiming();
        for (size_t i = 0; i < dst.size(); ++i)
            operation(dst[i], src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dst.size()));
}

// range(0): 1 painting-like, 0 random.
void BM_BlendOver(benchmark::State& state)
{
    OverPicture(state, [](uint32_t& d, uint32_t s) { CPixel::BlendOver(d, s >> 24, s); });
}
BENCHMARK(BM_BlendOver)->ArgName("painting")->Arg(1)->Arg(0);

void BM_MixColour(benchmark::State& state)
{
    OverPicture(state, [](uint32_t& d, uint32_t s) { CPixel::MixColour(d, s >> 24, s); });
}
BENCHMARK(BM_MixColour)->ArgName("painting")->Arg(1)->Arg(0);

// Runs interpolate(top-left, top-right, bottom-left, bottom-right, fx, fy) along the rows: neighbouring
// pixels of the two pictures as the corners, fractions that vary along the row.
template<typename Interpolate> void OverCorners(benchmark::State& state, Interpolate interpolate)
{
    const bool painting = state.range(0) != 0;
    const bench::Picture& a = Top(painting);
    const bench::Picture& b = Bottom(painting);
    std::vector<uint32_t> out(a.pixels.size());
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < a.pixels.size(); ++i)
            out[i] = interpolate(
                a.pixels[i], a.pixels[i + 1], b.pixels[i], b.pixels[i + 1], (i * 37) & 0xFFu, (i >> 11) & 0xFFu);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size() - 1));
}

// Mixed alphas take the float path, equal alphas the integer Bilerp.
void BM_Bilinear(benchmark::State& state)
{
    OverCorners(state, [](auto... corners) { return CPixel::Bilinear(corners...); });
}
BENCHMARK(BM_Bilinear)->ArgName("painting")->Arg(1)->Arg(0);

void BM_Bilerp(benchmark::State& state)
{
    OverCorners(state, [](auto... corners) { return CPixel::Bilerp(corners...); });
}
BENCHMARK(BM_Bilerp)->ArgName("painting")->Arg(1)->Arg(0);

} // namespace
