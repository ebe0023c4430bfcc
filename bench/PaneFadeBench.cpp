// A floating pane fading over the painting, as the painter sees the zoom indicator: the 1024 x 768 point
// screen at scale 2 (2048 x 1536 pixels), the main window whose root shows a painting-sized picture, and
// the zoom indicator in its own translucent palette window, fading in and out on the heartbeat (one
// fade step of 2.5 ms of the engine's clock per frame). Each frame: the heartbeat of every window (the
// pane's fade sets its window's opacity), the main view drawn again and the screen presented. Beside
// each frame, in the same loop, a plain copy of a 2048 x 1536 frame's pixels: the memory-bandwidth floor
// a present stands on. Counters: p50_ms and p99_ms of the frames, copy_p99_ms of the copies, and
// ratio_p50 (the median of each frame's time over its own copy's). Figures only; nothing is asserted.
// The pane's layout comes from the compiled bundle: run with PINXORA_BUNDLE set to the build folder
// (the release build's, e.g. build/release).
#include "BenchBundleApp.h"
#include "BenchRequire.h"

#include <app/CPaletteWindow.h>
#include <app/VantorMainViewBase.h>
#include <foundation/CTimer.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>
#include <ui/panels/CPX3SmallPanes.h>
#include <widgets/CBackdrop.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The engine's clock, moved by the benchmark: one fade step per frame.
class StepClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return m_us; }
    int64_t NowSeconds() override { return static_cast<int64_t>(m_us / 1000000); }
    void Advance(uint64_t us) { m_us += us; }

private:
    uint64_t m_us { 1000000 };
};

double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(percent) / 100];
}

void BM_PaneFadeOverPainting(benchmark::State& state)
{
    StepClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    {
        BenchBundleApp app;
        BenchRequire(app.InitResources(), "the bundle's resources (set PINXORA_BUNDLE)");
        host::HeadlessDisplay display(host::Screen::Tablet(2));
        VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        // The painting: a picture of the screen's size, stretched over the root as its fill.
        auto* root = PXNew<CBackdrop>();
        auto* picture = PXNew<CImage>(display.FrameWidth(), display.FrameHeight());
        BenchRequire(picture->IsValid() ? 0 : 5, "the painting's picture");
        void* pixels = nullptr;
        BenchRequire(picture->LockPixels(&pixels), "the painting's pixels");
        for (int32_t y = 0; y < picture->Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(
                static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * picture->GetRowBytes());
            for (int32_t x = 0; x < picture->Width(); ++x)
                row[x] = 0xFF000000u | static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
        }
        BenchRequire(picture->UnlockPixels(), "the painting's pixels");
        root->SetFillImage(picture, 1);
        BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
        BenchRequire(root->Update(), "first draw");
        CPX3ZoomIndicator pane(nullptr);
        pane.SetRetireWhenHidden(0);
        BenchRequire(pane.CreatePane(nullptr, 0, 0, 0), "the zoom indicator (is PINXORA_BUNDLE set?)");
        display.Present();

        std::vector<uint32_t> from(static_cast<size_t>(display.FrameWidth()) * display.FrameHeight(), 0xFF336699u);
        std::vector<uint32_t> to(from.size());
        std::vector<double> frames;
        std::vector<double> copies;
        std::vector<double> ratios;
        for (auto _ : state) {
            // Fade in, then out, and again.
            if (!pane.IsShown() && pane.GetFadeTag() == -1)
                BenchRequire(pane.Show(1, 0, 0, 0, nullptr), "show");
            else if (pane.IsShown() && pane.GetFadeTag() == -1)
                BenchRequire(pane.Hide(1, 0, 0, 0), "hide");
            clock.Advance(2500);
            auto start = std::chrono::steady_clock::now();
            vCArray<CWindowBase*>& windows = GetWindowList();
            for (int32_t i = 0; i < windows.GetCount(); ++i)
                benchmark::DoNotOptimize(windows[i]->Idle());
            controller.GetView()->SetNeedsDisplay();
            benchmark::DoNotOptimize(display.Present());
            benchmark::DoNotOptimize(display.PixelAt(1000, 200));
            auto middle = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), to.size() * 4);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            auto end = std::chrono::steady_clock::now();
            const double frame = std::chrono::duration<double, std::milli>(middle - start).count();
            const double copy = std::chrono::duration<double, std::milli>(end - middle).count();
            frames.push_back(frame);
            copies.push_back(copy);
            ratios.push_back(copy > 0.0 ? frame / copy : 0.0);
        }
        state.counters["p50_ms"] = Percentile(frames, 50);
        state.counters["p99_ms"] = Percentile(frames, 99);
        state.counters["copy_p99_ms"] = Percentile(copies, 99);
        state.counters["ratio_p50"] = Percentile(ratios, 50);
        BenchRequire(pane.Hide(0, 0, 0, 0), "hide at the end");
        if (CMacWindow* main = GetMainWindow())
            BenchRequire(main->Close(), "close the main window");
        SetMainViewController(nullptr);
    }
    SetClockSource(previous);
}

} // namespace

BENCHMARK(BM_PaneFadeOverPainting)->Unit(benchmark::kMillisecond)->Iterations(800);
