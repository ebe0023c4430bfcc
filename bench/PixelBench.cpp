#include <foundation/CPixel.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Pixel operations per second on one core, over a row of 4096 varied pixels so the early outs are
// taken about as often as in real strokes (rarely).

namespace {

constexpr size_t kRow = 4096;

std::vector<uint32_t> MakeRow(uint32_t seed)
{
    std::vector<uint32_t> row(kRow);
    for (uint32_t& p : row) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    return row;
}

void BM_BlendOver(benchmark::State& state)
{
    std::vector<uint32_t> dst = MakeRow(1);
    const std::vector<uint32_t> src = MakeRow(2);
    for (auto _ : state) {
        for (size_t i = 0; i < kRow; ++i)
            CPixel::BlendOver(dst[i], (src[i] >> 8) & 0xFFu, src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}
BENCHMARK(BM_BlendOver);

void BM_MixColour(benchmark::State& state)
{
    std::vector<uint32_t> dst = MakeRow(3);
    const std::vector<uint32_t> src = MakeRow(4);
    for (auto _ : state) {
        for (size_t i = 0; i < kRow; ++i)
            CPixel::MixColour(dst[i], (src[i] >> 8) & 0xFFu, src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}
BENCHMARK(BM_MixColour);

// Mixed alphas take the float path, equal alphas the integer Bilerp.
void BilinearRow(benchmark::State& state, bool opaque)
{
    std::vector<uint32_t> top = MakeRow(5);
    std::vector<uint32_t> bottom = MakeRow(6);
    if (opaque) {
        for (size_t i = 0; i < kRow; ++i) {
            top[i] |= 0xFF000000u;
            bottom[i] |= 0xFF000000u;
        }
    }
    std::vector<uint32_t> out(kRow);
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < kRow; ++i)
            out[i] = CPixel::Bilinear(top[i], top[i + 1], bottom[i], bottom[i + 1], i & 0xFFu, (i >> 4) & 0xFFu);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kRow - 1));
}

void BM_BilinearMixedAlpha(benchmark::State& state)
{
    BilinearRow(state, false);
}
BENCHMARK(BM_BilinearMixedAlpha);

void BM_BilinearOpaque(benchmark::State& state)
{
    BilinearRow(state, true);
}
BENCHMARK(BM_BilinearOpaque);

} // namespace
