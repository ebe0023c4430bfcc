// Bilinear and box resampling of 32-bit images between navigators. The MPix counter is a rate:
// million destination pixels written per second (the box's cost grows with the source pixels each one
// averages, so its source rate is MPix times the area ratio). Figures only; nothing is asserted.
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A picture of varied colours and alphas, so no pixel takes an early out of the pixel operations.
void FillVaried(CImage& image)
{
    CImNav nav(&image);
    uint32_t state = 12345;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            nav.PixelRow(y)[x] = state;
        }
    }
}

template<typename Resample>
void Run(benchmark::State& state, int32_t sourceSide, int32_t destinationSide, Resample resample)
{
    CImage source(sourceSide, sourceSide);
    CImage destination(destinationSide, destinationSide);
    FillVaried(source);
    for (auto _ : state) {
        CImNav from(&source);
        CImNav to(&destination);
        benchmark::DoNotOptimize(resample(&to, &from));
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(destinationSide) * destinationSide;
    state.counters["MPix"]
        = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

int32_t Bilinear(CImNavBase* to, CImNavBase* from)
{
    return ScaleNav(to, from, ResampleFilter::Bilinear);
}
int32_t Box(CImNavBase* to, CImNavBase* from)
{
    return ScaleNav(to, from, ResampleFilter::Box);
}

// Enlarging 512 -> 1024 and a mild reduction 1024 -> 700, bilinear.
void BilinearEnlarge(benchmark::State& state)
{
    Run(state, 512, 1024, Bilinear);
}
void BilinearReduce(benchmark::State& state)
{
    Run(state, 1024, 700, Bilinear);
}
// Box reductions by 2x and 4x.
void BoxHalve(benchmark::State& state)
{
    Run(state, 1024, 512, Box);
}
void BoxQuarter(benchmark::State& state)
{
    Run(state, 1024, 256, Box);
}
// The alpha-weighted resampler on its bilinear and box paths.
void AlphaBilinearEnlarge(benchmark::State& state)
{
    Run(state, 512, 1024, ScaleNavBilinear32);
}
void AlphaBoxHalve(benchmark::State& state)
{
    Run(state, 1024, 512, ScaleNavBilinear32);
}

} // namespace

BENCHMARK(BilinearEnlarge);
BENCHMARK(BilinearReduce);
BENCHMARK(BoxHalve);
BENCHMARK(BoxQuarter);
BENCHMARK(AlphaBilinearEnlarge);
BENCHMARK(AlphaBoxHalve);
