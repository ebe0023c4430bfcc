#pragma once

// The stroke-latency benchmarks' scene: the painting application in small on the headless tablet
// screen (scale 2, 2048 x 1536 pixels), with a 2048 x 1536 painting of 10 paint layers attached to the
// view widget that covers the main window, and the oil brush at the size whose dabs are about 128
// pixels across at the pressure the headless finger's moves get (0.75 of full, which alone would make
// them 96 across). On the manual clock the process clock is a stepped one the benchmark moves; on the
// steady clock both run in real time. One per process (the application object is).

#include "BenchDabs.h"
#include "BenchRequire.h"

#include <app/CApp.h>
#include <app/CAppWindow.h>
#include <app/VantorMainViewBase.h>
#include <bench/BenchPainting.h>

#include <backbone/CBackboneScriptHost.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/CTimer.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <tools/COilPaintNew.h>
#include <tools/CToolCanvasHost.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace bench {

// The benchmark's main window: a root backdrop holding one opaque view as large as the window (taking
// every message when everyMessage is set), made the application's main window.
template<typename App> void MakeMainWindow(App& app, CBackdrop*& root, CWidget*& view, bool everyMessage)
{
    root = PXNew<CBackdrop>();
    view = PXNew<CWidget>();
    BenchRequire(view->SetVisible(1, 0), "show the view");
    view->SetOpctFlag(1);
    view->SetObltFlag(1);
    if (everyMessage)
        view->AddMessageMask(0xFFFFFFFFu, 0);
    BenchRequire(root->AddChild(view, 0), "add the view");
    BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
    BenchRequire(view->SetPosition(0, 0, 0), "view position");
    BenchRequire(view->SetSize(root->GetWidth(), root->GetHeight(), 0), "view size");
}

inline constexpr int32_t kLatencyWidth = 2048;
inline constexpr int32_t kLatencyHeight = 1536;
inline constexpr int32_t kLatencyLayers = 10;

// The process clock, moved by the benchmark only.
class SteppedClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return us.load(); }
    int64_t NowSeconds() override { return static_cast<int64_t>(us.load() / 1000000); }
    std::atomic<uint64_t> us { 0 };
};

// The canvas's hosts: the compositor, the tools' touch driver and tool words, and a script recorder
// when one is given (the recording benchmarks).
class LatencyBackbone : public CCanvasCompositorHost, public CToolCanvasHost, public CCanvasScriptHost {
public:
    SCanvasHosts Hosts() { return { .compositor = this, .tools = this, .script = this }; }
    CPX3Renderer* GetCompositor() override { return &renderer; }
    int32_t GetScriptState() override { return script ? script->GetScriptState() : kScriptIdle; }
    [[nodiscard]] int32_t RecordStrokeBegin(const CStrokePoint& first, CToolBase* tool) override
    {
        return script ? script->RecordStrokeBegin(first, tool) : 0;
    }
    void RecordStrokePoint(const CStrokePoint& point) override
    {
        if (script)
            script->RecordStrokePoint(point);
    }
    void RecordStrokeEnd(const CStrokePoint& point) override
    {
        if (script)
            script->RecordStrokeEnd(point);
    }
    CPX3Renderer renderer;
    CBackboneScriptHost* script { nullptr };
};

class LatencyBrush : public COilPaintNew {
public:
    LatencyBrush()
    {
        ReinitialiseProperties();
        SetSize((128.0f - kMinSize) / ((kMaxSize - kMinSize) * 0.8f * 0.75f));
    }
};

// Display: the headless display or a class derived from it; Brush: LatencyBrush or one derived from it.
template<class Display, class Brush> struct StrokeScene {
    explicit StrokeScene(host::ClockMode mode)
        : display(host::Screen::Tablet(2), mode)
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        if (mode == host::ClockMode::Manual)
            previousClock = SetClockSource(&clock);
        BenchRequire(app.StartServices(), "services");
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        MakeMainWindow(app, root, view, true);

        BenchRequire(backbone.renderer.Init(), "renderer");
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kLatencyWidth, kLatencyHeight), "canvas size");
        AddBandedLayers(canvas.GetLayerManager(), kLatencyWidth, kLatencyHeight, kLatencyLayers);
        // The stroke paints on the top layer.
        canvas.GetLayerManager()->SetCurrentLayer(kLatencyLayers - 1);
        SetBackboneTarget(&colour);
        canvas.SetCurrentTool(&tool);
        BenchRequire(canvas.AttachToWidget(view), "canvas view");
        canvas.SetViewOrigin(0, 0, 0);
        display.Present();
    }

    // Manual clock only: moves the process clock and the display's.
    void Advance(uint64_t ms)
    {
        clock.us += ms * 1000;
        display.AdvanceTime(static_cast<double>(ms) / 1000.0);
    }

    SteppedClock clock;
    vCClockSource* previousClock { nullptr };
    CApp app;
    Display display;
    VantorMainViewBase controller;
    CBackdrop* root { nullptr };
    CWidget* view { nullptr };
    LatencyBackbone backbone;
    CCanvas canvas { backbone.Hosts() };
    ColourTarget colour;
    Brush tool;
};

// The headless scene on the manual clock, moved past the canvas's start guard; one per process.
using ManualLatencyScene = StrokeScene<host::HeadlessDisplay, LatencyBrush>;

inline ManualLatencyScene& TheManualLatencyScene()
{
    static ManualLatencyScene* scene = [] {
        auto* made = new ManualLatencyScene(host::ClockMode::Manual);
        made->Advance(1000);
        return made;
    }();
    return *scene;
}

// A latency run's workers. On the pool: the process's pool of 20 threads, the threading switch on and
// a worker per core (at least 2); else no pool and one thread. At its end no pool, threading on and the
// worker count it replaced.
class LatencyPool {
public:
    explicit LatencyPool(bool pool)
        : m_savedWorkers(g_nWorkerCount)
    {
        static CThreadPool threadPool(20);
        CThreadPool::SetAppPool(pool ? &threadPool : nullptr);
        g_fThreading = pool ? 1 : 0;
        g_nWorkerCount = pool ? static_cast<int32_t>(std::max(2u, std::thread::hardware_concurrency())) : 1;
    }
    ~LatencyPool()
    {
        CThreadPool::SetAppPool(nullptr);
        g_fThreading = 1;
        g_nWorkerCount = m_savedWorkers;
    }
    LatencyPool(const LatencyPool&) = delete;
    LatencyPool& operator=(const LatencyPool&) = delete;

private:
    int32_t m_savedWorkers;
};

// Each run of a latency benchmark paints its own part of the screen: the top row of the next run's
// path, 340 points below the last run's.
inline float NextLatencyRunTop()
{
    static float s_top = 40.0f;
    const float top = s_top;
    s_top += 340.0f;
    return top;
}

// The finger's path in screen points (the screen is 1024 x 768 points): back and forth across the
// screen, 4 points (8 pixels) per move, rows 20 points apart starting at row top.
inline host::Point LatencyPathPoint(int64_t i, float top)
{
    constexpr int64_t kMovesPerRow = 200;
    const int64_t row = i / kMovesPerRow;
    const int64_t along = i % kMovesPerRow;
    const float x = 112.0f + 4.0f * static_cast<float>(row % 2 == 0 ? along : kMovesPerRow - 1 - along);
    return { x, top + 20.0f * static_cast<float>(row) };
}

// The share of the path's points from first to last whose presented pixel (frame pixels are twice the
// points) differs from initial, the frame before the stroke: every tenth point, the first and last few
// left out (the last wait for the stroke's end). 0 when no point is probed.
template<class Display>
double PathPaintedShare(Display& display, const std::vector<uint32_t>& initial, int64_t first, int64_t last, float top)
{
    const int32_t frameWidth = display.FrameWidth();
    int64_t probes = 0, changed = 0;
    for (int64_t p = first + 4; p < last - 4; p += 10) {
        const host::Point at = LatencyPathPoint(p, top);
        const int x = static_cast<int>(at.x * 2), y = static_cast<int>(at.y * 2);
        ++probes;
        changed += display.PixelAt(x, y) != initial[static_cast<size_t>(y * frameWidth + x)] ? 1 : 0;
    }
    return probes ? static_cast<double>(changed) / static_cast<double>(probes) : 0.0;
}

} // namespace bench
