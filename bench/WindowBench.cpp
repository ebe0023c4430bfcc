// The engine's window on the headless display, set up as the painting application has it: the main
// view controller's view filling a 1024 x 768 point screen and the main window with its root backdrop.
// Everything runs at scale 2 (2048 x 1536 pixels), as the user's tablet screen.
// - Touch to pointer move: a finger that is already stroking moves; the time from the injected move
//   to the widget's pointer-move hook (ns per event; the items counter is moves per second). Variants:
//   the canvas widget alone in the root, and behind 200 small widgets the move has to pass.
// - Window frames at scale 2 (2048 x 1536 pixels): presenting the root's offscreen image through the
//   view (the view's drawing and the screen's composite), and the same after redrawing the whole root
//   first. The fps counter is frames per second.
// Figures only; nothing is asserted.
#include "BenchRequire.h"

#include <app/CApp.h>
#include <app/CAppWindow.h>
#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The application object, the screen, the main view and the main window around a root with one
// widget that covers it (the canvas's place) and counts pointer moves.
class WindowRig {
public:
    WindowRig(float scale, int extraWidgets)
        : display(host::Screen::Tablet(scale))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        BenchRequire(app.StartServices(), "services");
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        root = PXNew<CBackdrop>();
        canvas = PXNew<CWidget>();
        BenchRequire(canvas->SetVisible(1, 0), "show the canvas");
        canvas->SetOpctFlag(1);
        BenchRequire(root->AddChild(canvas, 0), "add the canvas");
        BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
        BenchRequire(canvas->SetSize(root->GetWidth(), root->GetHeight(), 0), "canvas size");
        canvas->Hooks().SetMouseMoveHook(
            [](void* context, CWidget*, intptr_t*, vCPoint) {
                ++*static_cast<int64_t*>(context);
                return 0;
            },
            &moves);
        // Small coloured widgets in front of the canvas, in a grid, none under the moving finger.
        for (int i = 0; i < extraWidgets; ++i) {
            auto* w = PXNew<CCoWidget>();
            BenchRequire(w->SetPosition(8 + (i % 20) * 50, 400 + (i / 20) * 30, 0), "widget position");
            BenchRequire(w->SetSize(40, 20, 0), "widget size");
            BenchRequire(w->SetVisible(1, 0), "show the widget");
            w->SetOpctFlag(1);
            w->AddMessageMask(CWidget::kMaskPointerMove, 0);
            BenchRequire(root->InsertChild(w, 0, 0), "insert the widget");
        }
        BenchRequire(root->Update(), "first draw");
        display.Present();
    }
    ~WindowRig()
    {
        app.Quit();
        SetMainViewController(nullptr);
    }

    CApp app;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CBackdrop* root { nullptr };
    CWidget* canvas { nullptr };
    int64_t moves { 0 };
};

void TouchMoveToPointerMove(benchmark::State& state, int extraWidgets)
{
    WindowRig rig(2, extraWidgets);
    rig.display.Down(1, { 100, 100 });
    rig.display.AdvanceTime(0.1); // the stroke has started
    float x = 100;
    for (auto _ : state) {
        x = x < 900 ? x + 1.5f : 100;
        rig.display.Move(1, { x, 120 });
    }
    rig.display.Up(1, { x, 120 });
    if (rig.moves < static_cast<int64_t>(state.iterations()))
        state.SkipWithError("moves did not reach the widget");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_TouchMoveToPointerMove(benchmark::State& state)
{
    TouchMoveToPointerMove(state, 0);
}

void BM_TouchMoveToPointerMoveBehind200Widgets(benchmark::State& state)
{
    TouchMoveToPointerMove(state, 200);
}

void WindowFrames(benchmark::State& state, bool redrawRoot)
{
    WindowRig rig(2, 0);
    host::View* view = rig.controller.GetView();
    vCRect whole { 0, 0, rig.root->GetWidth(), rig.root->GetHeight() };
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (redrawRoot) {
            benchmark::DoNotOptimize(rig.root->InvalidateRect(whole, 0));
            benchmark::DoNotOptimize(rig.root->Update());
        } else {
            view->SetNeedsDisplay();
        }
        benchmark::DoNotOptimize(rig.display.Present());
        benchmark::DoNotOptimize(rig.display.PixelAt(1000, 700));
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::sort(frames.begin(), frames.end());
    state.counters["p99_ms"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100];
}

void BM_PresentWindowFrame(benchmark::State& state)
{
    WindowFrames(state, false);
}

void BM_RedrawAndPresentWindowFrame(benchmark::State& state)
{
    WindowFrames(state, true);
}

} // namespace

BENCHMARK(BM_TouchMoveToPointerMove);
BENCHMARK(BM_TouchMoveToPointerMoveBehind200Widgets);
BENCHMARK(BM_PresentWindowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAndPresentWindowFrame)->Unit(benchmark::kMillisecond);
