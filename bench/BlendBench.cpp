#include <imaging/BlendModes.h>

#include <bench/BenchPictures.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Every blend mode as the widgets call it (the procedure looked up once, then called per pixel) over a
// whole 2048 x 1536 picture, so no branch pattern repeats within the predictor's memory: a painting-like
// pair (soft strokes over smooth gradients) and random words. The figure to read is MPix per second.

namespace {

struct Pair {
    bench::Picture top;
    bench::Picture bottom;
};

const Pair& PaintingPair()
{
    static const Pair pair { bench::PaintingTop(bench::kPictureWidth, bench::kPictureHeight, 2024),
        bench::PaintingBottom(bench::kPictureWidth, bench::kPictureHeight) };
    return pair;
}

const Pair& RandomPair()
{
    static const Pair pair { bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 11),
        bench::RandomPicture(bench::kPictureWidth, bench::kPictureHeight, 12) };
    return pair;
}

void BlendPicture(benchmark::State& state, const Pair& pair)
{
    BlendProc proc = GetBlendProc(static_cast<uint32_t>(state.range(0)));
    const size_t count = pair.top.pixels.size();
    std::vector<uint32_t> out(count);
    const uint32_t* top = pair.top.pixels.data();
    const uint32_t* bottom = pair.bottom.pixels.data();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i)
            proc(&out[i], &top[i], &bottom[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * count / 1e6, benchmark::Counter::kIsRate);
}

void BlendPainting(benchmark::State& state)
{
    BlendPicture(state, PaintingPair());
}
void BlendRandom(benchmark::State& state)
{
    BlendPicture(state, RandomPair());
}

// The same through the row procedures, one call per row.
void BlendRowsPicture(benchmark::State& state, const Pair& pair)
{
    BlendRowProc proc = GetBlendRowProc(static_cast<uint32_t>(state.range(0)));
    const int32_t width = pair.top.width;
    const size_t count = pair.top.pixels.size();
    std::vector<uint32_t> out(count);
    for (auto _ : state) {
        for (size_t row = 0; row < count; row += static_cast<size_t>(width))
            proc(&out[row], &pair.top.pixels[row], &pair.bottom.pixels[row], width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * count / 1e6, benchmark::Counter::kIsRate);
}

void BlendRowsPainting(benchmark::State& state)
{
    BlendRowsPicture(state, PaintingPair());
}
void BlendRowsRandom(benchmark::State& state)
{
    BlendRowsPicture(state, RandomPair());
}

BENCHMARK(BlendRowsPainting)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(BlendRowsRandom)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(BlendPainting)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);
BENCHMARK(BlendRandom)->ArgName("mode")->DenseRange(0, static_cast<int>(kBlendModeCount) - 1);

} // namespace
