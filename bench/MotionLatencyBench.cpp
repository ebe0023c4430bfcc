// Motion-to-pixels latency through the window's event path, in real time: a pointer moving on the
// headless tablet screen (scale 2, 2048 x 1536 pixels) over a 2048 x 1536 painting of 10 paint layers,
// the oil brush making dabs about 128 pixels across (BenchStrokeScene.h). The display runs the window's
// event loop on the steady clock (the headless back end's: it sleeps and wakes as the window's does)
// with the program's idle pacing (AppIdlePacer: the idle calls after input, while a finger is down);
// another thread plays the pointer, posting a move every interval_ms to the loop as the window system
// hands over motion events, after a press held 150 ms.
// A move's latency runs from its posting to the end of the first present after the stroke took its
// sample: at once when the tool's acceptance rule lets it through, else when the heartbeat or a later
// move takes it. Where the painted tip lies is the stroke's own geometry, which the painting tests pin
// (the curve through the samples and each sample averaged with the one before), and is not timed.
// deadline 1: the pacing of the program, which asks for the heartbeat at the moment the rule lets a
// held-back sample through. deadline 0: the pacing it replaced, an idle call every 40 ms and nothing
// asked for (so a held-back sample waits for the next call).
// Counters: the median, 90th and 99th percentile in ms of the moves after the stroke started, and how
// many were held back. Figures only; nothing is asserted.

#include "BenchStrokeScene.h"

#include <app/AppIdlePacer.h>
#include <foundation/CThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int64_t kMoves = 600;
constexpr int64_t kSkipped = 10; // the moves before the stroke is sure to have started

// What one run records; main thread only, except inject, which the pointer thread writes before it
// posts the move (the post orders the write before the loop's read).
struct Record {
    std::vector<SteadyClock::time_point> inject;
    std::vector<double> latencyMs;
    int64_t handled { -1 }; // the last move the display handed over
    int64_t taken { -1 }; // the last move whose sample the stroke took
    int64_t reported { -1 }; // the last move whose latency is recorded
    int64_t heldBack { 0 };
    bool on { false };
};

Record g_record;

// The brush that tells the record when the stroke took the latest sample.
class TimedBrush : public bench::LatencyBrush {
public:
    int32_t AddLiveStrokePoint(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live) override
    {
        const int32_t result = LatencyBrush::AddLiveStrokePoint(canvas, target, sample, live);
        if (g_record.on) {
            if (SampleHeldBack())
                ++g_record.heldBack;
            else
                g_record.taken = g_record.handled;
        }
        return result;
    }
};

// The headless display whose every pass of the event loop starts by recording the moves the stroke
// took in the pass before (whose present has just ended).
class TimedDisplay : public host::HeadlessDisplay {
public:
    using HeadlessDisplay::HeadlessDisplay;

protected:
    size_t WaitAndHandleInput(double maxSeconds) override
    {
        Record& r = g_record;
        if (r.on && r.taken > r.reported) {
            const auto now = SteadyClock::now();
            for (int64_t i = r.reported + 1; i <= r.taken; ++i)
                r.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(now - r.inject[static_cast<size_t>(i)]).count());
            r.reported = r.taken;
        }
        return HeadlessDisplay::WaitAndHandleInput(maxSeconds);
    }
};

using Scene = bench::StrokeScene<TimedDisplay, TimedBrush>;

Scene& TheScene()
{
    static Scene* scene = new Scene(host::ClockMode::Steady);
    return *scene;
}

double Percentile(const std::vector<double>& sorted, int percent)
{
    return sorted.empty() ? 0.0 : sorted[sorted.size() * static_cast<size_t>(percent) / 100];
}

void BM_MotionToPresentedPixels(benchmark::State& state)
{
    const auto interval = std::chrono::milliseconds(state.range(0));
    const bool deadline = state.range(1) != 0;
    static CThreadPool threadPool(20);
    CThreadPool::SetAppPool(&threadPool);
    Scene& scene = TheScene();
    host::HeadlessDisplay& display = scene.display;

    AppIdlePacer pacer(&scene.app, &display.Loop());
    pacer.Start();
    if (deadline) {
        pacer.SetBusyCheck([&display] { return display.TouchCount() > 0; });
    } else {
        // The idle thread's pacing: a call every period whatever happens, and no call asked for.
        scene.app.SetIdleRequestHandler(nullptr);
        pacer.SetBusyCheck([] { return true; });
    }
    display.SetActivityHandler([&pacer] { pacer.Wake(); });

    // Each run paints its own part of the screen.
    static float s_top = 40.0f;
    const float top = s_top;
    s_top = s_top > 500.0f ? 40.0f : s_top + 160.0f;
    // The application runs (as the program's does once started): its idle calls reach the heartbeats.
    scene.app.StartRunning();
    host::TaskId endCheck = 0;
    for (auto _ : state) {
        g_record = Record {};
        g_record.inject.resize(kMoves);
        g_record.on = true;
        std::thread pointer([&] {
            // Past the canvas's start guard.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            display.Loop().Post([&] { display.Down(1, bench::LatencyPathPoint(0, top)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            auto next = SteadyClock::now();
            for (int64_t i = 0; i < kMoves; ++i) {
                std::this_thread::sleep_until(next);
                next += interval;
                g_record.inject[static_cast<size_t>(i)] = SteadyClock::now();
                display.Loop().Post([&display, i, top] {
                    g_record.handled = i;
                    display.Move(1, bench::LatencyPathPoint(i + 1, top));
                });
            }
            std::this_thread::sleep_until(next);
            display.Loop().Post([&scene, &endCheck, top] {
                g_record.on = false;
                scene.display.Up(1, bench::LatencyPathPoint(kMoves, top));
                // The idle calls after the release finish the stroke's end; the run ends once they have
                // (so the next run starts from an idle canvas, as a painter's next stroke does).
                endCheck = scene.display.Loop().ScheduleTimer(0.01, [&scene, &endCheck] {
                    if (scene.tool.HasDeferredEnd() || scene.canvas.IsStrokeActive())
                        return;
                    scene.display.Quit();
                    (void)scene.display.Loop().Cancel(endCheck); // it is running, so it is there to cancel
                });
            });
        });
        (void)display.Run(); // always 0
        pointer.join();
    }
    display.SetActivityHandler(nullptr);
    pacer.Stop();
    CThreadPool::SetAppPool(nullptr);

    std::vector<double> moves;
    for (size_t i = 0; i < g_record.latencyMs.size(); ++i)
        if (static_cast<int64_t>(i) >= kSkipped)
            moves.push_back(g_record.latencyMs[i]);
    std::sort(moves.begin(), moves.end());
    state.counters["median_ms"] = Percentile(moves, 50);
    state.counters["p90_ms"] = Percentile(moves, 90);
    state.counters["p99_ms"] = Percentile(moves, 99);
    state.counters["moves"] = static_cast<double>(moves.size());
    state.counters["held_back"] = static_cast<double>(g_record.heldBack);
}

} // namespace

BENCHMARK(BM_MotionToPresentedPixels)
    ->ArgNames({ "interval_ms", "deadline" })
    ->Args({ 8, 0 })
    ->Args({ 8, 1 })
    ->Args({ 16, 0 })
    ->Args({ 16, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
