// The blur of a 2048 x 1536 area of 16-bit values at radius 2, 10 and 50, on one thread and on the
// application's pool, beside libvips' Gaussian blur of the same 16-bit image (sigma = radius, its
// default precision) on one thread and on its own threads when libvips is installed. MPix is a rate:
// million pixels blurred per second. Figures only; nothing is asserted.
#include <imaging/Blur.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <tests/support/WorkerPoolScope.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#if PX_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;

// Varied values, so that no line is constant.
std::vector<uint16_t> Picture()
{
    std::vector<uint16_t> values(static_cast<size_t>(kWidth) * kHeight);
    uint32_t state = 12345;
    for (uint16_t& v : values) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(state >> 16);
    }
    return values;
}

void Load(CImage16& image, const std::vector<uint16_t>& values)
{
    CImNav16 nav(&image);
    for (int32_t y = 0; y < kHeight; ++y)
        std::copy(values.begin() + static_cast<ptrdiff_t>(y) * kWidth,
            values.begin() + static_cast<ptrdiff_t>(y + 1) * kWidth, nav.PixelRow(y));
}

void SetRate(benchmark::State& state)
{
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(kWidth) * kHeight * static_cast<double>(state.iterations()) / 1e6,
            benchmark::Counter::kIsRate);
}

// The blur in place on a fresh copy each time (the copy is not timed).
void RunBlur(benchmark::State& state, bool pool)
{
    const float radius = static_cast<float>(state.range(0));
    const std::vector<uint16_t> values = Picture();
    CImage16 image(kWidth, kHeight);
    const WorkerPoolScope workers(
        20, pool ? static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())) : 1);
    for (auto _ : state) {
        state.PauseTiming();
        Load(image, values);
        state.ResumeTiming();
        benchmark::DoNotOptimize(BlurImage16(&image, radius));
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = pool ? static_cast<double>(std::thread::hardware_concurrency()) : 1.0;
    SetRate(state);
}

void BlurOneThread(benchmark::State& state)
{
    RunBlur(state, false);
}
void BlurPool(benchmark::State& state)
{
    RunBlur(state, true);
}

BENCHMARK(BlurOneThread)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlurPool)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

#if PX_HAVE_VIPS
// libvips' Gaussian blur of the same 16-bit image, evaluated into memory; concurrency 1 or its
// the number of processors.
void RunVips(benchmark::State& state, int threads)
{
    static const bool started = VIPS_INIT("BlurBench") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(threads);
    vips_cache_set_max(0);
    const std::vector<uint16_t> values = Picture();
    VipsImage* in = vips_image_new_from_memory(
        values.data(), values.size() * sizeof(uint16_t), kWidth, kHeight, 1, VIPS_FORMAT_USHORT);
    const double sigma = static_cast<double>(state.range(0));
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, sigma, nullptr) != 0) {
            state.SkipWithError("vips_gaussblur failed");
            break;
        }
        size_t size = 0;
        void* memory = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
    }
    g_object_unref(in);
    state.counters["workers"] = static_cast<double>(vips_concurrency_get());
    SetRate(state);
}

void VipsGaussBlurOneThread(benchmark::State& state)
{
    RunVips(state, 1);
}
void VipsGaussBlurThreads(benchmark::State& state)
{
    RunVips(state, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

BENCHMARK(VipsGaussBlurOneThread)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsGaussBlurThreads)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
