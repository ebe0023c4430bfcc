#pragma once

// What the benchmarks of a screen over the painting share: the headless tablet screen (scale 2, 2048 x
// 1536 pixels) on the manual clock, the bundle's application object in a fresh home, the main window
// with a 2048 x 1536 painting of banded paint layers on its canvas (BenchPainting.h), the interface
// manager, and the view layer over the main window with the painting screen. A benchmark's scene
// derives from it, sets its own backbone target and attaches the canvas to the view; the scene lives
// for the process, as the application object does.

#include "BenchBundleApp.h"
#include "BenchHome.h"
#include "BenchRequire.h"
#include "BenchStrokeScene.h"

#include <app/VantorMainViewBase.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCFileTypeInfo.h>
#include <host/HostHeadless.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace bench {

// The milliseconds since start on the steady clock.
inline double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct PaintingScreenScene {
    // home: the fresh home folder's name; appWorkers: the running program's workers (one per processor,
    // threading on), set as the application's services set them at start-up; everyMessage: the canvas's
    // view takes every message (MakeMainWindow); layers: the painting's paint layers, the top one current.
    PaintingScreenScene(const char* home, bool appWorkers, bool everyMessage, int32_t layers)
        : display(host::Screen::Tablet(2), host::ClockMode::Manual)
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        FreshHomeFolder(home);
        previousClock = SetClockSource(&clock);
        BenchRequire(app.InitResources(), "the bundle's resources (set PINXORA_BUNDLE)");
        if (appWorkers) {
            workers = std::max(1, app.GetProcessorCount());
            g_nWorkerCount = workers;
            g_fThreading = 1;
        }
        BenchRequire(RegisterImageFileTypes(), "file types");
        BenchRequire(RegisterScreenClasses(), "the screens' view classes");
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        MakeMainWindow(app, root, view, everyMessage);

        BenchRequire(backbone.renderer.Init(), "renderer");
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kLatencyWidth, kLatencyHeight), "canvas size");
        AddBandedLayers(canvas.GetLayerManager(), kLatencyWidth, kLatencyHeight, layers);
        canvas.GetLayerManager()->SetCurrentLayer(layers - 1);
    }

    // The view layer over the main window, with the painting screen as the program shows it (the view
    // layer's points are the main window's pixels: the screen works at scale 1 in them).
    PXiPhone_CanvasView* ShowScreen()
    {
        views = std::make_unique<CMainViewWindow>(display, "");
        BenchRequire(views->Attach(), "the view layer");
        auto made = std::make_unique<PXiPhone_CanvasView>(&manager, &views->DocumentLock(), nullptr, 1.0f);
        PXiPhone_CanvasView* screen = made.get();
        stack = ShowPaintingScreen(*views->Window(), std::move(made));
        return screen;
    }

    // Moves the process clock and the display's, runs what fell due, an idle call (the main window's
    // heartbeat redraws the view layer) and presents the frame.
    void Frame(double seconds)
    {
        clock.us += static_cast<uint64_t>(seconds * 1e6);
        display.AdvanceTime(seconds);
        (void)display.Loop().RunPending(); // how many ran does not matter
        (void)app.OnIdle(0); // the idle answer only says whether more idle work waits
        display.Present();
    }

    int32_t workers { 1 };
    SteppedClock clock;
    vCClockSource* previousClock { nullptr };
    BenchBundleApp app;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CBackdrop* root { nullptr };
    CWidget* view { nullptr };
    LatencyBackbone backbone;
    CCanvas canvas { backbone.Hosts() };
    CPX3UIManager manager { &app };
    std::unique_ptr<CMainViewWindow> views;
    std::unique_ptr<CNavigationController> stack;
};

} // namespace bench
