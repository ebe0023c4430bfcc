// The colour picker over the painting application's window (1024 x 768 at scale 1, the points the
// program's view layer works in), with the real backbone's current colour and the bundle's layout and
// pictures: a finger dragged around the hue ring (a new hue every move: the square's image is rebuilt
// each time) and across the lightness/saturation square (the hue stays: the image must never be
// rebuilt). Each move is timed from the touch to the presented frame: the picker's handling, the
// engine's colour, the redraw of what changed in the root backdrop and the present. The frame times are
// reported as a distribution (p50_ms, p99_ms; the goal is a p99 under 8 ms), beside one plain copy of a
// whole frame's pixels per move (copy_p99_ms, ratio_p50), and image_builds counts the square's image
// computations during the drag. Figures only; nothing is asserted.
#include "BenchBundleApp.h"
#include "BenchRequire.h"
#include "BenchScreenPicture.h"

#include <app/CAppWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <screens/PXiPhone_ColourPicker.h>
#include <screens/PXiPhone_ColourPickerRing.h>
#include <screens/PXiPhone_ColourPickerSquare.h>
#include <screens/ScreenClasses.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <widgets/CBackdrop.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

enum class Drag { Ring, Square };

// The n-th point of the drag, in the window: around the ring on the indicator's radius (a 64th of a turn
// a move), or back and forth across the square in a zigzag that keeps inside it.
vCPoint PathPoint(PXiPhone_ColourPicker& picker, CViewWindow& window, Drag drag, int64_t n)
{
    if (drag == Drag::Ring) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(n % 64) / 64.0;
        const auto x = static_cast<int32_t>(std::lround(120.0 + 105.0 * std::sin(a)));
        const auto y = static_cast<int32_t>(std::lround(120.0 + 105.0 * std::cos(a)));
        return picker.hPicker->ConvertTo({ x, y }, &window);
    }
    const auto x = static_cast<int32_t>(n % 119);
    const auto y = static_cast<int32_t>((n * 7) % 119);
    return picker.lsPicker->ConvertTo({ x, y }, &window);
}

void DragFrames(benchmark::State& state, Drag drag)
{
    BenchBundleApp app;
    host::HeadlessDisplay display(host::Screen::Tablet(1));
    VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
    BenchRequire(app.InitResources(), "resources");
    display.RootView().AddSubview(controller.GetView());
    SetMainViewController(&controller);
    auto* root = PXNew<CBackdrop>();
    BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
    auto* backbone = PXNew<CHCRBackbone>();
    app.SetBackbone(backbone);
    BenchRequire(backbone->Init(), "backbone");
    {
        CPX3UIManager manager(&app);
        BenchRequire(manager.Initialise(), "interface manager");
        BenchRequire(RegisterScreenClasses(), "screen classes");
        CViewRuntime runtime(display.Loop());
        auto* window = PXNew<CViewWindow>(runtime);
        window->SetFrame(MakeRect(0, 0, root->GetWidth(), root->GetHeight()));
        BenchRequire(root->AddChild(window, 0), "add the view window");
        PXiPhone_ColourPicker* picker = PXiPhone_ColourPicker::Make(&manager, 1.0f);
        BenchRequire(picker ? 0 : 24, "the colour picker");
        window->AddSubview(picker);
        picker->PrepareForShow(true, 44);
        BenchRequire(root->Update(), "first draw");
        display.Present();

        bench::FrameTimes times(static_cast<size_t>(root->GetWidth()) * static_cast<size_t>(root->GetHeight()));
        int64_t n = 0;
        window->SendTouch(TouchPhase::Began, PathPoint(*picker, *window, drag, n));
        const int32_t buildsBefore = picker->lsPicker->ImageBuilds();
        for (auto _ : state) {
            const vCPoint point = PathPoint(*picker, *window, drag, ++n);
            times.Time([&] {
                window->SendTouch(TouchPhase::Moved, point);
                benchmark::DoNotOptimize(root->Update());
                benchmark::DoNotOptimize(display.Present());
                benchmark::DoNotOptimize(display.PixelAt(776, 444));
            });
        }
        window->SendTouch(TouchPhase::Ended, PathPoint(*picker, *window, drag, n));
        times.Report(state);
        state.counters["image_builds"] = picker->lsPicker->ImageBuilds() - buildsBefore;
        // The views leave the backdrop before the application's window takes it down.
        (void)window->TakeFromSuperview();
        PXDelete(window);
    }
    app.Quit();
    SetMainViewController(nullptr);
}

void BM_ColourPickerRingDrag(benchmark::State& state)
{
    DragFrames(state, Drag::Ring);
}

void BM_ColourPickerSquareDrag(benchmark::State& state)
{
    DragFrames(state, Drag::Square);
}

} // namespace

BENCHMARK(BM_ColourPickerRingDrag)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_ColourPickerSquareDrag)->Unit(benchmark::kMillisecond)->Iterations(600);
