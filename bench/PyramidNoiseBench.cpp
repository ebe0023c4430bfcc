// The Gaussian pyramid and the noise patterns. PyramidBuild builds every level of a 2048 x 1536
// 32-bit image (opaque varied colours, and the same with transparent holes, which take the colour fix);
// MemcpyImage copies the same bytes, the floor any pass over the image pays. NoisePattern evaluates one
// pattern per pixel of a 256 x 256 area. MPix is a rate: million source pixels (or samples) per second.
// Figures only; nothing is asserted.
#include <imaging/CGaussianPyramid.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CNoise.h>
#include <imaging/NoisePatterns.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;

void SetRate(benchmark::State& state, double perIteration)
{
    state.counters["MPix"]
        = benchmark::Counter(perIteration * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Fill(CImage& image, bool holes)
{
    CImNav nav(&image);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const bool hole = holes && ((x / 7 + y / 5) % 4 == 0);
            nav.PixelRow(y)[x] = hole ? 0u : (0xFF000000u | (state >> 8));
        }
}

void PyramidBuild(benchmark::State& state)
{
    CImage image(kWidth, kHeight);
    Fill(image, state.range(0) != 0);
    CGaussianPyramid pyramid;
    for (auto _ : state)
        benchmark::DoNotOptimize(pyramid.Build(&image));
    SetRate(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(PyramidBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void MemcpyImage(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    std::vector<uint8_t> from(bytes, 7);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    SetRate(state, static_cast<double>(kWidth) * kHeight);
}
BENCHMARK(MemcpyImage)->Unit(benchmark::kMillisecond);

void NoisePattern(benchmark::State& state)
{
    CNoise settings; // fills the gradient patterns' table
    const NoiseValueProc pattern = GetNoisePattern(static_cast<uint32_t>(state.range(0)));
    constexpr int32_t kSide = 256;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                sum += pattern(static_cast<float>(x) * 1.37f - 100.0f, static_cast<float>(y) * 1.61f + 20.0f);
        benchmark::DoNotOptimize(sum);
    }
    SetRate(state, static_cast<double>(kSide) * kSide);
}
BENCHMARK(NoisePattern)->DenseRange(0, 37)->Unit(benchmark::kMicrosecond);

} // namespace
