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
#include "BenchScreenPicture.h"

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

void BM_PaneFadeOverPainting(benchmark::State& state)
{
    StepClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    {
        BenchBundleApp app;
        BenchRequire(app.InitResources(), "the bundle's resources (set PINXORA_BUNDLE)");
        // The painting: a picture of the screen's size, stretched over the root as its fill.
        bench::PictureWindow<CBackdrop> window(app);
        host::HeadlessDisplay& display = window.display;
        BenchRequire(window.root->Update(), "first draw");
        CPX3ZoomIndicator pane(nullptr);
        pane.SetRetireWhenHidden(0);
        BenchRequire(pane.CreatePane(nullptr, 0, 0, 0), "the zoom indicator (is PINXORA_BUNDLE set?)");
        display.Present();

        bench::FrameTimes times(static_cast<size_t>(display.FrameWidth()) * display.FrameHeight());
        for (auto _ : state) {
            // Fade in, then out, and again.
            if (!pane.IsShown() && pane.GetFadeTag() == -1)
                BenchRequire(pane.Show(1, 0, 0, 0, nullptr), "show");
            else if (pane.IsShown() && pane.GetFadeTag() == -1)
                BenchRequire(pane.Hide(1, 0, 0, 0), "hide");
            clock.Advance(2500);
            times.Time([&] {
                vCArray<CWindowBase*>& windows = GetWindowList();
                for (int32_t i = 0; i < windows.GetCount(); ++i)
                    benchmark::DoNotOptimize(windows[i]->Idle());
                window.controller.GetView()->SetNeedsDisplay();
                benchmark::DoNotOptimize(display.Present());
                benchmark::DoNotOptimize(display.PixelAt(1000, 200));
            });
        }
        times.Report(state);
        BenchRequire(pane.Hide(0, 0, 0, 0), "hide at the end");
        if (CMacWindow* main = GetMainWindow())
            BenchRequire(main->Close(), "close the main window");
        SetMainViewController(nullptr);
    }
    SetClockSource(previous);
}

} // namespace

BENCHMARK(BM_PaneFadeOverPainting)->Unit(benchmark::kMillisecond)->Iterations(800);
