#include <imaging/BlendModes.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Blend modes as the widgets call them: the procedure looked up once, then called per pixel along a
// row of varied top and bottom pixels (partial and full top alphas, opaque and translucent bottoms).
// The figure to read is MPix (shown per second).

namespace {

constexpr int kRowLength = 4096;

struct Row {
    std::vector<uint32_t> top;
    std::vector<uint32_t> bottom;
    std::vector<uint32_t> out;
};

Row MakeRow()
{
    Row row { std::vector<uint32_t>(kRowLength), std::vector<uint32_t>(kRowLength), std::vector<uint32_t>(kRowLength) };
    RandomState state { 12345, 67890 };
    for (int i = 0; i < kRowLength; ++i) {
        uint32_t topAlpha = (i & 3) == 0 ? 255u : state.NextByte();
        uint32_t bottomAlpha = (i & 7) == 0 ? state.NextByte() : 255u;
        row.top[i] = (topAlpha << 24) | (state.Next() & 0x00FFFFFFu);
        row.bottom[i] = (bottomAlpha << 24) | (state.Next() & 0x00FFFFFFu);
    }
    return row;
}

void BlendRow(benchmark::State& state)
{
    BlendProc proc = GetBlendProc(static_cast<uint32_t>(state.range(0)));
    Row row = MakeRow();
    for (auto _ : state) {
        for (int i = 0; i < kRowLength; ++i)
            proc(&row.out[i], &row.top[i], &row.bottom[i]);
        benchmark::DoNotOptimize(row.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * kRowLength / 1e6, benchmark::Counter::kIsRate);
}

// Normal, Dissolve, Multiply, ScreenDouble, ColourDodge, SoftLight, Overlay, Hue, Value and Colour:
// compositing, the generator, plain shifts, divisions and the float Lab path.
BENCHMARK(BlendRow)->ArgName("mode")->Arg(0)->Arg(4)->Arg(5)->Arg(8)->Arg(11)->Arg(13)->Arg(15)->Arg(24)->Arg(26)->Arg(
    27);

} // namespace
