// Presenting full frames through the headless display: a 1024 x 768 point screen at scale 2 (2048 x
// 1536 pixels) whose main view draws a screen-sized picture of its own each frame, as the engine's
// window view does with its offscreen image. Variants: the picture drawn 1:1 with premultiplied
// pixels, the picture handed over with straight alpha (converted on every draw), and a small
// translucent view over it (a layer composite). Beside them, a plain copy of a frame's pixels, the
// floor any present is measured against. The fps counter is frames per second; p99_ms is the 99th
// percentile of single frames. Figures only; nothing is asserted.
#include <host/HostHeadless.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Draws its picture over its whole bounds, as a window's view draws its offscreen image.
class PictureView : public host::View {
public:
    PictureView(const host::Rect& frame, int width, int height, host::PixelFormat format)
        : View(frame)
        , m_width(width)
        , m_height(height)
        , m_format(format)
        , m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        // Opaque bands with a soft gradient, so the pixels are not all alike.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u
                    | static_cast<uint32_t>((x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x ^ y) & 0xFF));
    }

    void Draw(host::GraphicsContext& gc, const host::Rect&) override
    {
        gc.DrawImage({ m_pixels.data(), m_width, m_height, m_width * 4, m_format }, Bounds());
    }

private:
    int m_width;
    int m_height;
    host::PixelFormat m_format;
    std::vector<uint32_t> m_pixels;
};

void PresentFullFrames(benchmark::State& state, host::PixelFormat format, bool overlay)
{
    host::HeadlessDisplay display(host::Screen::Tablet(2));
    PictureView main(display.GetScreen().Bounds(), display.FrameWidth(), display.FrameHeight(), format);
    display.RootView().AddSubview(&main);
    host::View panel({ 312, 184, 400, 400 });
    panel.SetBackgroundColor({ 1, 1, 1, 1 });
    panel.SetAlpha(0.8f);
    if (overlay)
        display.RootView().AddSubview(&panel);
    display.Present();
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        main.SetNeedsDisplay();
        benchmark::DoNotOptimize(display.Present());
        benchmark::DoNotOptimize(display.PixelAt(1000, 700));
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::sort(frames.begin(), frames.end());
    state.counters["p99_ms"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100];
}

// A plain copy of a 2048 x 1536 frame: what a present costs at the least. Its p99_ms is the floor the
// presents' own p99_ms stand on (on a busy machine, mostly time the scheduler took away).
void BM_PlainFrameCopy(benchmark::State& state)
{
    std::vector<uint32_t> from(2048u * 1536u, 0xFF336699u), to(2048u * 1536u);
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::sort(frames.begin(), frames.end());
    state.counters["p99_ms"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100];
}

void BM_PresentPremultiplied(benchmark::State& state)
{
    PresentFullFrames(state, host::PixelFormat::Premultiplied32, false);
}
void BM_PresentStraight(benchmark::State& state)
{
    PresentFullFrames(state, host::PixelFormat::Straight32, false);
}
void BM_PresentWithTranslucentPanel(benchmark::State& state)
{
    PresentFullFrames(state, host::PixelFormat::Premultiplied32, true);
}

} // namespace

BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentPremultiplied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentWithTranslucentPanel)->Unit(benchmark::kMillisecond);
