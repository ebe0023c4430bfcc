// The painting screen over a painting, as the painter meets it: the headless tablet screen (scale 2,
// 2048 x 1536 pixels), the main window with a 2048 x 1536 painting of 10 paint layers on its canvas
// view (the oil brush making dabs about 128 pixels across, BenchStrokeScene.h), and over it the view
// layer with the painting screen shown: its toolbar, its undo and redo buttons and both pods, its
// message receiver registered with the real interface manager.
//
// BM_TouchMoveThroughPaintingScreen: each iteration is one injected finger move, timed from the
// injection to the end of the present: through the touch pipeline, the view layer (which lets touches
// on the screen's empty parts through), the canvas's hooks, the tool's stroke, the interface manager
// and the screen's receiver (the pods are checked against every stroke point), the recomposite of the
// dirty rows and the redraw of the frame with the screen over it. The process clock is a manual one
// moved 20 ms per move and not part of the figure. Counters: p50_ms and p99_ms of single moves, and
// path_painted, the share of probed path points whose presented pixel changed (1 when every move
// reached the canvas through the screen). One thread and the pool.
//
// BM_LeaveForGallery: the painting, changed, is left for the gallery as the gallery button does: the
// save pane fades in, the painting and then the restart painting are saved on the job's thread under
// the document lock (the backbone's save handler writes them with the document writer into a scratch
// home), the save pane fades out and the gallery's page flips in (0.8 s). The manual clock is moved by
// the real time that passes, frame by frame (each frame: the idle call, the due animations and a
// present), but at most a 60th of a second a frame: a frame that takes longer stretches the animation,
// as a loop that draws every step would, so the figure is an upper bound. Timed from the button's action until the flip
// is done and the gallery's page is on top (interactive). Counters (medians of the rounds): total_ms, save_ms (the two
// saves on the job's thread), total_ms minus save_ms (flip_and_fades_ms), against the goal of the 0.8 s flip plus the
// save time; to_save_ms (the action to the first save's start: the save pane's fade-in), after_save_ms (the last save's
// end to the flip's end: the fade-out and the flip), frame_p50_ms (one frame of the loop), push_frame_ms (the frame
// that ends the save job and pushes the gallery), flip_frame_p50_ms and flip_frames (the frames of the flip, per
// round).
//
// Figures only; nothing is asserted. Run with PINXORA_BUNDLE set to the build folder (the screen's
// layout and pictures come from the bundle).
#include "BenchBundleApp.h"
#include "BenchHome.h"
#include "BenchRequire.h"
#include "BenchScreenScene.h"
#include "BenchStrokeScene.h"

#include <bench/BenchDocumentHost.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/PaintingDocument.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCFileTypeInfo.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using bench::MsSince;
using SteadyClock = std::chrono::steady_clock;

// The backbone as the painting screen and its save see it: the brush's colour, whether the painting
// changed since it was saved, its description, the canvas, and the save handler, which writes the
// painting with the document writer (on the thread that asks: the save job's). Any thread.
class ScreenBackbone : public vCCmdTarget {
public:
    explicit ScreenBackbone(CCanvas* canvas)
        : m_canvas(canvas)
        , m_host(canvas)
    {
        info.sName = vCString(u"Bench painting");
        info.nWidth = bench::kLatencyWidth;
        info.nHeight = bench::kLatencyHeight;
    }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (set) {
            if (id == ResourceIds::kMsgGallerySaved && data)
                saved = *reinterpret_cast<const int32_t*>(data);
            if (id == ResourceIds::kMsgSave && data) {
                const auto start = SteadyClock::now();
                if (saveMs.load() == 0.0)
                    firstSaveStart = start;
                CProjectInfo current = info;
                const int32_t result
                    = SavePaintingDocument(&m_host, &current, reinterpret_cast<const CProjectInfo*>(data));
                saveMs = saveMs.load() + MsSince(start);
                lastSaveEnd = SteadyClock::now();
                if (result != 0)
                    failures.fetch_add(1);
                return result;
            }
            return 0;
        }
        if (!data)
            return 0;
        switch (id) {
        case ResourceIds::kMsgGallerySaved:
            *reinterpret_cast<int32_t*>(data) = saved.load();
            return 0;
        case ResourceIds::kMsgDocumentInfo:
            *reinterpret_cast<CProjectInfo**>(data) = &info;
            return 0;
        case ResourceIds::kMsgCurrentCanvas:
            *reinterpret_cast<CCanvas**>(data) = m_canvas;
            return 0;
        default:
            return colour.OnMessage(id, sender, data, extra, set);
        }
    }

    CProjectInfo info;
    std::atomic<int32_t> saved { 1 };
    std::atomic<double> saveMs { 0.0 };
    // Written by the save job before it ends; read on the main thread after its completion ran.
    SteadyClock::time_point firstSaveStart;
    SteadyClock::time_point lastSaveEnd;
    std::atomic<int32_t> failures { 0 };

private:
    CCanvas* m_canvas;
    BenchCanvasHost m_host;
    bench::ColourTarget colour;
};

// The scene: the stroke scene's window, canvas and brush under the bundle's application object, the
// interface manager, and the view layer with the painting screen. One per process.
struct ScreenScene : bench::PaintingScreenScene {
    ScreenScene()
        : bench::PaintingScreenScene("px-painting-screen-bench", false, true, bench::kLatencyLayers)
    {
        SetBackboneTarget(&screenBackbone);
        SetUITarget(&manager);
        canvas.SetCurrentTool(&tool);
        BenchRequire(canvas.AttachToWidget(view), "canvas view");
        canvas.SetViewOrigin(0, 0, 0);
        screen = ShowScreen();
        BenchRequire(screen->LayoutProblems().empty() ? 0 : 6, "the painting screen's layout");
        Frame(0.1);
    }

    ScreenBackbone screenBackbone { &canvas };
    bench::LatencyBrush tool;
    PXiPhone_CanvasView* screen { nullptr };
};

ScreenScene& TheScene()
{
    static auto* scene = new ScreenScene; // lives for the process, as the application object does
    return *scene;
}

void BM_TouchMoveThroughPaintingScreen(benchmark::State& state)
{
    const bool pool = state.range(0) != 0;
    const bench::LatencyPool workers(pool);
    ScreenScene& scene = TheScene();

    // Each run paints its own part of the screen, above the pods and the toolbar.
    const float top = bench::NextLatencyRunTop();
    int64_t i = 0;
    scene.display.Down(1, bench::LatencyPathPoint(i, top));
    scene.Frame(0.1); // the window hands the press to the canvas
    const int64_t first = i;
    const std::vector<uint32_t> initial = scene.display.ReadScreen();
    std::vector<double> moves;
    for (auto _ : state) {
        ++i;
        scene.clock.us += 20000;
        scene.display.AdvanceTime(0.02);
        const host::Point at = bench::LatencyPathPoint(i, top);
        const auto start = SteadyClock::now();
        scene.display.Move(1, at);
        scene.display.Present();
        moves.push_back(MsSince(start));
    }
    const double painted = bench::PathPaintedShare(scene.display, initial, first, i, top);
    scene.display.Up(1, bench::LatencyPathPoint(i, top));
    for (int32_t beat = 0; beat < 20 && scene.tool.HasDeferredEnd(); ++beat)
        scene.Frame(0.016);
    std::sort(moves.begin(), moves.end());
    state.counters["p50_ms"] = moves.empty() ? 0.0 : moves[moves.size() / 2];
    state.counters["p99_ms"] = moves.empty() ? 0.0 : moves[moves.size() * 99 / 100];
    state.counters["path_painted"] = painted;
}

void BM_LeaveForGallery(benchmark::State& state)
{
    ScreenScene& scene = TheScene();
    std::vector<double> totals, saves, befores, afters, frameMs, pushFrameMs, flipFrameMs;
    for (auto _ : state) {
        int64_t pushFrame = -1;
        scene.screenBackbone.saved = 0; // changed since it was last saved
        scene.screenBackbone.saveMs = 0.0;
        const auto start = SteadyClock::now();
        auto last = start;
        scene.screen->openGalleryView();
        const auto done
            = [&scene] { return !scene.stack->IsTransitioning() && scene.stack->TopViewController() != scene.screen; };
        while (!done() && MsSince(start) < 60000.0) {
            // The clock moves by the real time that passed, at least a millisecond and at most a 60th
            // of a second a frame: the manual clock runs every animation tick that falls due on the
            // way, so a longer step would draw the flip many times in one frame.
            const auto now = SteadyClock::now();
            const double seconds = std::clamp(std::chrono::duration<double>(now - last).count(), 0.001, 1.0 / 60.0);
            last = now;
            const auto frameStart = SteadyClock::now();
            scene.Frame(seconds);
            frameMs.push_back(MsSince(frameStart));
            if (scene.stack->TopViewController() != scene.screen) {
                if (pushFrame < 0) {
                    pushFrame = static_cast<int64_t>(frameMs.size()) - 1;
                    pushFrameMs.push_back(frameMs.back());
                } else {
                    flipFrameMs.push_back(frameMs.back());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        totals.push_back(MsSince(start));
        saves.push_back(scene.screenBackbone.saveMs.load());
        const auto ms = [](SteadyClock::time_point a, SteadyClock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        befores.push_back(ms(start, scene.screenBackbone.firstSaveStart));
        afters.push_back(ms(scene.screenBackbone.lastSaveEnd, SteadyClock::now()));
        if (!done()) {
            state.SkipWithError("the gallery did not show within a minute");
            break;
        }
        // Back to the painting screen for the next round, outside the timing's interest.
        state.PauseTiming();
        (void)scene.stack->Pop(NavigationAnimation::None); // refused only during a flip
        scene.Frame(0.1);
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["total_ms"] = median(totals);
    state.counters["save_ms"] = median(saves);
    std::vector<double> rest;
    for (size_t k = 0; k < totals.size(); ++k)
        rest.push_back(totals[k] - saves[k]);
    state.counters["flip_and_fades_ms"] = median(rest);
    state.counters["to_save_ms"] = median(befores);
    state.counters["after_save_ms"] = median(afters);
    state.counters["frame_p50_ms"] = median(frameMs);
    state.counters["push_frame_ms"] = median(pushFrameMs);
    state.counters["flip_frame_p50_ms"] = median(flipFrameMs);
    state.counters["flip_frames"] = static_cast<double>(flipFrameMs.size()) / static_cast<double>(totals.size());
    state.counters["save_failures"] = scene.screenBackbone.failures.load();
}

} // namespace

BENCHMARK(BM_TouchMoveThroughPaintingScreen)
    ->ArgNames({ "pool" })
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaveForGallery)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
