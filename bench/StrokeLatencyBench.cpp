// Touch-to-pixels latency of the stroke road: a finger moving on the headless tablet screen (scale 2,
// 2048 x 1536 pixels) over a 2048 x 1536 painting of 10 paint layers, through the touch pipeline, the
// main window, the canvas's hooks, the tool's stroke (the oil brush on one thread, its size setting
// making dabs about 128 pixels across at the touch's pressure: dab_px reports the last one),
// the recomposite of the dirty rows and the redraw of the view, to the frame presented by the back end.
// Each iteration is one injected move, timed from the injection to the end of the present; the
// process clock is a manual one moved 20 ms per move (so every sample passes the tool's acceptance
// rule) and is not part of the figure. Counters: median and 99th percentile of single moves in ms;
// one thread and the pool. Figures only; nothing is asserted.

#include "BenchStrokeScene.h"

#include <foundation/CThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Scene = bench::ManualLatencyScene;

Scene& TheScene()
{
    return bench::TheManualLatencyScene();
}

host::Point PathPoint(int64_t i, float top)
{
    return bench::LatencyPathPoint(i, top);
}

void BM_TouchMoveToPresentedPixels(benchmark::State& state)
{
    const bool pool = state.range(0) != 0;
    const bench::LatencyPool workers(pool);
    Scene& scene = TheScene();

    // Each run paints its own part of the screen.
    const float top = bench::NextLatencyRunTop();
    int64_t i = 0;
    scene.display.Down(1, PathPoint(i, top));
    scene.Advance(100); // the window hands the press to the canvas
    const int64_t first = i;
    const std::vector<uint32_t> initial = scene.display.ReadScreen();
    std::vector<double> moves;
    for (auto _ : state) {
        ++i;
        scene.Advance(20);
        const host::Point at = PathPoint(i, top);
        const auto start = std::chrono::steady_clock::now();
        scene.display.Move(1, at);
        scene.display.Present();
        moves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const int32_t active = scene.canvas.IsStrokeActive();
    const float dabSize = scene.tool.GetEffectiveSize(scene.tool.GetLatestSample());
    const int32_t dabs = scene.tool.IsStrokeActive(); // the tool's dab counter
    // The presented frame against the one before the stroke at every tenth point of the path.
    const double painted = bench::PathPaintedShare(scene.display, initial, first, i, top);
    scene.display.Up(1, PathPoint(i, top));
    for (int32_t beat = 0; beat < 20 && scene.tool.HasDeferredEnd(); ++beat) {
        scene.Advance(16);
        // The idle answer only says whether more idle work waits; the loop asks the tool instead.
        (void)scene.app.OnIdle(0);
    }
    std::sort(moves.begin(), moves.end());
    state.counters["median_ms"] = moves.empty() ? 0.0 : moves[moves.size() / 2];
    state.counters["p99_ms"] = moves.empty() ? 0.0 : moves[moves.size() * 99 / 100];
    state.counters["stroke_active"] = active;
    state.counters["dab_px"] = dabSize;
    state.counters["dabs_per_move"]
        = moves.empty() ? 0.0 : static_cast<double>(dabs) / static_cast<double>(moves.size());
    state.counters["path_painted"] = painted;
}

} // namespace

BENCHMARK(BM_TouchMoveToPresentedPixels)
    ->ArgNames({ "pool" })
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);
