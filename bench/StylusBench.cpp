// The headset stylus's decoding, as the audio thread runs it once per input buffer: one 5 ms window
// (220 samples at 44100 Hz) of a 441 Hz tone with the first button's level.
//   BM_DecodeWindow  the pure decoder on one window (pressure and button window).
//   BM_RenderBuffer  the reader's whole audio-thread path: decoding and the shared atomics, with the
//                    button windows alternating so that every fourth buffer confirms a button change.
// Every allocation in the process is counted (the global operator new is replaced here, or under a
// sanitizer its allocation hook counts); the counter allocs_per_window must read 0, since the audio thread
// may not allocate. Goal: under 50 us a window.
// Figures only; nothing is asserted.
#include <app/BlueToothStylusInput.h>
#include <app/StylusSignal.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// The sanitizer runtimes bring their own operator new (clang links it into the program, where a second
// definition clashes), so a sanitizer build counts through the runtime's allocation hook instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PX_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PX_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif
#ifdef PX_COUNT_WITH_SANITIZER_HOOK
// The runtime's hook entry (GCC ships no header declaring it; both runtimes export it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
#endif

namespace {

std::atomic<uint64_t> g_allocations { 0 };

std::vector<float> Tone(double freq, double level)
{
    std::vector<float> samples(BlueToothStylusInput::kBufferFrames);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(
            level * std::sin(0.3 + 2.0 * pi * freq * static_cast<double>(i) / BlueToothStylusInput::kSampleRate));
    return samples;
}

void BM_DecodeWindow(benchmark::State& state)
{
    const std::vector<float> tone = Tone(441.0, 0.24);
    StylusDecoderState decoder;
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        StylusBufferResult result = DecodeStylusBuffer(decoder, tone.data(), tone.size());
        benchmark::DoNotOptimize(result);
    }
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocs_per_window"]
        = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DecodeWindow);

void BM_RenderBuffer(benchmark::State& state)
{
    const std::vector<float> held = Tone(441.0, 0.24);
    const std::vector<float> released = Tone(700.0, 0.06);
    BlueToothStylusInput::initialize();
    uint64_t buffers = 0;
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        const std::vector<float>& buffer = (buffers++ / 4) % 2 == 0 ? held : released;
        BlueToothStylusInput::RenderBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocs_per_window"]
        = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    benchmark::DoNotOptimize(BlueToothStylusInput::pressure());
    BlueToothStylusInput::initialize();
}
BENCHMARK(BM_RenderBuffer);

} // namespace

#ifdef PX_COUNT_WITH_SANITIZER_HOOK
namespace {

// Counts every allocation of the process, malloc's as well as new's: the runtime calls the hook for both.
struct SAllocationHook {
    SAllocationHook()
    {
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void*, size_t) { g_allocations.fetch_add(1, std::memory_order_relaxed); },
            [](const volatile void*) {});
    }
} g_allocationHook;

} // namespace
#else
// Counts every allocation of the process. Kept out of line, so the compiler pairs them as the replaced
// functions they are and not as the library's.
[[gnu::noinline]] void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#endif
