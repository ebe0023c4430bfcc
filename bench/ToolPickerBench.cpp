// The tool picker's size strip dragged over a 2048 x 1536 painting: the whole painting application on
// the headless tablet screen (scale 2), with its bundle, backbone, interface manager and built-in
// presets, the painting screen in the view layer over the main window and the picker opened from its
// pod. Each move goes through the window's touch routing to the strip: the brush size written to the
// engine's current tool, the size label set, and the preview rendered when the strip's 20 ms throttle
// allows.
//   BM_SizeStripMove/render:0  the clock stands still: the throttle holds every render back, so the
//                              figure is the label and the engine update alone;
//   BM_SizeStripMove/render:1  the clock moves 20 ms before each move, so every move renders.
//   BM_PreviewLargest/tool:N   one render of the strip's preview at the largest size (1.0) with tool N
//                              (each of the picker's tools but the fill, which has no size) and the
//                              strip drawn with it.
// The preview canvas is the program's own (280 x 80, the strip's size): one dab of the painting's tool
// object, composited by the painting's compositor, copied out as the strip's picture. Moves are
// reported as a distribution (p50_ms, p99_ms, max_ms). The goals: every move under 2 ms and a preview
// under 20 ms, so that the throttle never queues work.
// Figures only; nothing is asserted.
#include "BenchBundleApp.h"
#include "BenchRequire.h"

#include <programs/pinxora/ProgramPreviewCanvas.h>

#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The whole application with the painting screen and its tool picker opened from the pod.
struct PickerScene {
    PickerScene()
        : home(std::filesystem::temp_directory_path()
            / ("pinxora-toolpicker-bench-"
                + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
        , display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        std::filesystem::create_directories(home);
        host::SetHomeOverride(home.string());
        app = std::make_unique<BenchBundleApp>();
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app->SetStartHost(&startHost);
        BenchRequire(app->StartUp(), "start-up");
        backbone = dynamic_cast<CHCRBackbone*>(app->GetBackbone());
        BenchRequire(backbone && backbone->GetCanvas() ? kResultOK : kResultNotFound, "backbone and canvas");
        // The painting the strip's drag sits over: 2048 x 1536, the screen's pixels.
        CProjectInfo request;
        request.nWidth = 2048;
        request.nHeight = 1536;
        BenchRequire(backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&request), 0, 1),
            "new painting");
        views = std::make_unique<CMainViewWindow>(display, "");
        BenchRequire(views->Attach(), "view layer");
        BenchRequire(RegisterScreenClasses(), "screen classes");
        int32_t previewResult = kResultOK;
        preview = ProgramPreviewCanvas::Create(backbone->GetRenderer(), previewResult);
        BenchRequire(previewResult, "preview canvas");
        auto* manager = dynamic_cast<CPX3UIManager*>(app->GetUIManager());
        auto made = std::make_unique<PXiPhone_CanvasView>(manager, &views->DocumentLock(), nullptr, 1.0f);
        screen = made.get();
        screen->SetToolPickerFactory([this] { return PXiPhone_ToolPicker::Create(screen, nullptr); });
        screen->SetPreviewCanvas(preview.get());
        stack = ShowPaintingScreen(*views->Window(), std::move(made));
        const vCPoint pod = Centre(screen->podTools);
        views->Window()->SendTouch(TouchPhase::Began, pod);
        views->Window()->SendTouch(TouchPhase::Ended, pod);
        picker = dynamic_cast<PXiPhone_ToolPicker*>(screen->toolPicker());
        BenchRequire(picker && picker->brushSize ? kResultOK : kResultNotFound, "tool picker");
        display.AdvanceTime(1.0);
        display.Loop().RunPending();
        std::printf("painting %d x %d\n", static_cast<int>(backbone->GetCanvas()->GetWidth()),
            static_cast<int>(backbone->GetCanvas()->GetHeight()));
    }
    ~PickerScene()
    {
        stack.reset();
        views.reset();
        if (CMacWindow* main = GetMainWindow())
            (void)main->Close();
        SetMainViewController(nullptr);
        app.reset();
        host::SetHomeOverride("");
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    static vCPoint Centre(CView* view)
    {
        const vCRect bounds = view->Bounds();
        return view->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, nullptr);
    }

    std::filesystem::path home;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CPX3StartHost startHost;
    std::unique_ptr<BenchBundleApp> app;
    CHCRBackbone* backbone { nullptr };
    std::unique_ptr<CMainViewWindow> views;
    std::unique_ptr<ProgramPreviewCanvas> preview;
    PXiPhone_CanvasView* screen { nullptr };
    std::unique_ptr<CNavigationController> stack;
    PXiPhone_ToolPicker* picker { nullptr };
};

PickerScene& Scene()
{
    static PickerScene scene;
    return scene;
}

double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

// Drags across the strip and back, 2 points a move, from a size of 0.5.
void BM_SizeStripMove(benchmark::State& state)
{
    PickerScene& scene = Scene();
    const bool render = state.range(0) != 0;
    CViewWindow& window = *scene.views->Window();
    const vCPoint start = PickerScene::Centre(scene.picker->brushSize);
    scene.backbone->GetCurrentTool()->SetSize(0.5f);
    window.SendTouch(TouchPhase::Began, start);
    scene.picker->brushSize->ResetThrottle();
    const int32_t rendersBefore = scene.picker->brushSize->RenderCount();
    std::vector<double> ms;
    int32_t step = 0;
    for (auto _ : state) {
        step = (step + 1) % 100;
        const int32_t dx = 2 * (step < 50 ? step : 100 - step) - 50;
        if (render)
            scene.display.AdvanceTime(0.020);
        const auto begin = std::chrono::steady_clock::now();
        window.SendTouch(TouchPhase::Moved, vCPoint { start.x + dx, start.y });
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    window.SendTouch(TouchPhase::Ended, start);
    state.counters["p50_ms"] = Percentile(ms, 50);
    state.counters["p99_ms"] = Percentile(ms, 99);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["renders"] = scene.picker->brushSize->RenderCount() - rendersBefore;
}
BENCHMARK(BM_SizeStripMove)->ArgName("render")->Arg(0)->Arg(1)->Iterations(2000);

// One preview at the largest size of a tool, rendered and drawn into an image of the strip's size.
void BM_PreviewLargest(benchmark::State& state)
{
    PickerScene& scene = Scene();
    PXiPhone_BrushSizeDragView* strip = scene.picker->brushSize;
    BenchRequire(
        scene.backbone->OnMessage(ResourceIds::kMsgSelectTool, 0, static_cast<PXMsgWord>(state.range(0)), 0, 1),
        "select the tool");
    CToolBase* tool = scene.backbone->GetCurrentTool();
    BenchRequire(tool && tool->GetToolID() == state.range(0) ? kResultOK : kResultNotFound, "the tool");
    tool->SetSize(1.0f);
    strip->updateSizeProxy(); // the preview canvas takes the tool
    CImage target(strip->Bounds().Width(), strip->Bounds().Height());
    std::vector<double> ms;
    for (auto _ : state) {
        strip->ResetThrottle();
        const auto begin = std::chrono::steady_clock::now();
        strip->renderSizeProxy();
        if (strip->Draw(strip->Bounds(), &target, 255) != kResultOK) {
            state.SkipWithError("the strip could not be drawn");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    state.counters["p50_ms"] = Percentile(ms, 50);
    state.counters["p99_ms"] = Percentile(ms, 99);
}
BENCHMARK(BM_PreviewLargest)
    ->ArgName("tool")
    ->Arg(ResourceIds::kToolOilBrush)
    ->Arg(ResourceIds::kToolPaletteKnife)
    ->Arg(ResourceIds::kToolPaintTube)
    ->Arg(ResourceIds::kToolPencil)
    ->Arg(ResourceIds::kToolInkPen)
    ->Arg(ResourceIds::kToolPastel)
    ->Arg(ResourceIds::kToolEraser)
    ->Iterations(200);

} // namespace
