// Headless playback of a recorded painting session against the session's own length.
//
// Setup (not timed): the whole application starts on a headless tablet screen at scale 2 with a private
// home, makes a 2048 x 1536 painting and records a session painted through the touch pipeline: strokes
// with the oil brush, pencil, palette knife, pastel and ink pen across the painting, a finger move every
// 40 ms of the screen's clock, for several minutes of that clock (the recording's waits follow it).
// Timed: the recording played without a window (CScriptHeadlessRun, slices back to back) in a fresh
// start of the application, on 1, 2, 4 and 8 workers. Counters: the session's length in seconds, the
// playback's speed as a multiple of real time (goals: at least 300 on one worker; more workers never
// slower, 8 at least twice as fast as 1), and whether the played cells equal the recorded session's
// bit for bit (1) or not (0). Then rounds of the playback on each worker count in a shuffled order, with
// the speed-ups over one worker taken within each round, beside the bound on them measured in the same
// round: the playback once more with the work cut into jobs as for 8 workers but every job run on the
// playing thread and timed (the pool's batch clock), so that the part of its time that workers can
// share out is known; with W workers that part takes at best 1 / W of it. A sixth run in each round keeps
// every undo block in the pending file (no part in memory), as the history did before, on one worker. The same playback
// on 8 workers with dabs handed out at smaller sizes than the tools' own (64 to 1,024 cells per paint job) shows what
// splitting the inside of each dab gives. Run with PINXORA_BUNDLE set to the build folder that holds AppResources.

#include "BenchBundleApp.h"
#include "BenchRequire.h"
#include "BenchRounds.h"

#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/CHCRUndoManager.h>
#include <foundation/CThreadPool.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <script/CScriptHeadlessRun.h>
#include <script/CScriptManager.h>
#include <script/ScriptCellDigest.h>
#include <tests/script/ScreenClock.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIManager.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kTick = 0.04;
constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
// Strokes of the session: each a finger held down for 2.4 s of the screen's clock, moving on a curve.
constexpr int kStrokes = 75;
constexpr int kMovesPerStroke = 60;

std::string MakeHome()
{
    std::random_device device;
    const std::filesystem::path home
        = std::filesystem::temp_directory_path() / ("pinxora-playback-bench-" + std::to_string(device()));
    std::filesystem::create_directories(home);
    return home.string();
}

// One start of the application on the headless screen with a 2048 x 1536 painting.
struct Session {
    explicit Session(const std::string& home)
        : display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        host::SetHomeOverride(home);
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app.SetStartHost(&startHost);
        BenchRequire(app.StartUp(), "start-up");
        backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone());
        BenchRequire(backbone ? kResultOK : kResultFailure, "backbone");
        CProjectInfo info;
        info.nWidth = kWidth;
        info.nHeight = kHeight;
        info.sName = vCString(u"Bench");
        BenchRequire(backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0, 1),
            "new painting");
        Wait(0.2);
    }
    ~Session()
    {
        if (CMacWindow* main = GetMainWindow())
            (void)main->Close(); // nothing of the bench's painting is kept
        SetMainViewController(nullptr);
        host::SetHomeOverride("");
    }
    void Wait(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            display.AdvanceTime(kTick);
            clock.seconds = clock.seconds + kTick;
            (void)app.OnIdle(0); // the idle work's own failures are not the bench's
        }
    }

    BenchBundleApp app;
    CPX3StartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CHCRBackbone* backbone { nullptr };
    ScreenClock clock;
};

struct Recorded {
    std::string text;
    uint64_t digest { 0 };
    double seconds { 0 };
};

const Recorded& Recording()
{
    static const Recorded recorded = [] {
        Recorded out;
        const std::string home = MakeHome();
        {
            Session session(home);
            vCClockSource* previous = SetClockSource(&session.clock);
            CScriptManager scripts(&session.clock);
            auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
            BenchRequire(ui ? kResultOK : kResultFailure, "interface manager");
            scripts.Attach(session.backbone, ui);
            BenchRequire(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), "record");
            const double start = session.clock.seconds;
            const uint32_t tools[] = { 0xB2DFA06Eu, 0xB2DFA06Fu, 0xB2DFA070u, 0xB2DFA074u, 0xB2DFA07Eu };
            for (int s = 0; s < kStrokes; ++s) {
                BenchRequire(ui->ExecuteCommand(tools[s % 5], 0, 0, nullptr, 0), "tool");
                const float y0 = 100.0f + static_cast<float>((s * 97) % 560);
                const float x0 = 80.0f + static_cast<float>((s * 53) % 300);
                session.display.Down(1, { x0, y0 });
                for (int i = 1; i <= kMovesPerStroke; ++i) {
                    session.Wait(kTick);
                    const float t = static_cast<float>(i) / kMovesPerStroke;
                    session.display.Move(1, { x0 + 560 * t, y0 + 80 * std::sin(6.0f * t + static_cast<float>(s)) });
                }
                session.display.Up(1, { x0 + 560, y0 + 80 * std::sin(6.0f + static_cast<float>(s)) });
                session.Wait(0.2);
                // The painter waits for the stroke to finish before choosing the next tool.
                for (int tick = 0; tick < 250 && session.backbone->GetCurrentTool()
                     && session.backbone->GetCurrentTool()->HasDeferredEnd();
                     ++tick)
                    session.Wait(kTick);
            }
            out.seconds = session.clock.seconds - start;
            out.digest = DigestPaintCells(session.backbone->GetCanvas());
            BenchRequire(scripts.StopRecordingAndPlayback(), "stop");
            std::ifstream in(scripts.GetRecordingPath().ToUTF8(), std::ios::binary);
            out.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            CScriptManager::Detach(session.backbone, ui);
            SetClockSource(previous);
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        return out;
    }();
    return recorded;
}

struct Played {
    double seconds { 0 }; // real time
    double cpuSeconds { 0 }; // the process's processor time (all threads)
    double batchSeconds { 0 }; // the jobs' time, with the batch clock
    bool equal { false };
};

// One playback of the recording in a fresh start on the given worker count: its real and processor
// seconds, and whether the cells equal the recorded session's. With timeBatches, the work is cut as for
// that many workers but runs on this thread, and the time its jobs take is measured.
Played PlayOnce(const Recorded& recorded, int32_t workers, bool timeBatches = false,
    int64_t undoMemoryBytes = CHCRUndoManager::kPendingMemoryBytes)
{
    const std::string home = MakeHome();
    Played out;
    {
        Session session(home);
        g_nWorkerCount = workers;
        session.backbone->GetUndoManager().SetPendingMemoryBytes(undoMemoryBytes);
        CScriptHeadlessRun run(session.backbone);
        CScriptHeadlessRun::Outcome outcome = CScriptHeadlessRun::Outcome::NotAScript;
        const std::clock_t cpu = std::clock();
        if (timeBatches)
            CThreadPool::AppPool()->StartBatchClock();
        out.seconds = SecondsOf([&] { outcome = run.Play(recorded.text, u"/bench/session.txt"); });
        if (timeBatches)
            out.batchSeconds = static_cast<double>(CThreadPool::AppPool()->StopBatchClock()) * 1e-9;
        out.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        BenchRequire(outcome == CScriptHeadlessRun::Outcome::Done ? kResultOK : kResultFailure, "playback");
        out.equal = DigestPaintCells(session.backbone->GetCanvas()) == recorded.digest;
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return out;
}

void PlayRecordedSession(benchmark::State& state, int32_t workers)
{
    const Recorded& recorded = Recording();
    double playedSeconds = 0;
    int64_t equal = 1;
    for (auto _ : state) {
        const Played played = PlayOnce(recorded, workers);
        state.SetIterationTime(played.seconds);
        playedSeconds += played.seconds;
        if (!played.equal)
            equal = 0;
    }
    state.counters["session_s"] = recorded.seconds;
    state.counters["x_realtime"] = recorded.seconds * static_cast<double>(state.iterations()) / playedSeconds;
    state.counters["cells_equal"] = static_cast<double>(equal);
}

// Rounds of the playback on 1, 2, 4 and 8 workers and of the bound's run (above) in a shuffled order, so
// that the machine's load falls on each alike. Counters: the medians over the rounds of the playback's
// speed on one worker (a multiple of real time, by the clock and by its processor time, which a loaded
// machine stretches less), of the share of the time the jobs take, of the bound on 8 workers' speed-up,
// of each worker count's speed-up over one worker taken within the round and of that speed-up over its
// bound in the same round; and whether every played painting's cells equal the recorded session's.
void BM_PlaybackWorkerRounds(benchmark::State& state)
{
    const Recorded& recorded = Recording();
    constexpr int32_t kWorkers[] = { 1, 2, 4, 8 };
    // After the worker counts: the bound's run, then one worker with the undo blocks in the file only.
    constexpr int32_t kBoundRun = static_cast<int32_t>(std::size(kWorkers));
    constexpr int32_t kFileUndoRun = kBoundRun + 1;
    constexpr int32_t kRuns = kFileUndoRun + 1;
    std::vector<double> oneWorker, oneWorkerCpu, share, bound8, fileUndo, fileUndoCpu, speedUps[std::size(kWorkers)],
        ofBound[std::size(kWorkers)];
    std::mt19937 order(77);
    bool equal = true;
    for (auto _ : state) {
        int32_t runs[kRuns] = { 0, 1, 2, 3, 4, 5 };
        std::shuffle(std::begin(runs), std::end(runs), order);
        double seconds[kRuns] = {};
        double cpuSeconds[kRuns] = {};
        double parallel = 0;
        for (int32_t run : runs) {
            const bool bound = run == kBoundRun;
            const Played played = PlayOnce(recorded, run < kBoundRun ? kWorkers[run] : (bound ? 8 : 1), bound,
                run == kFileUndoRun ? 0 : CHCRUndoManager::kPendingMemoryBytes);
            seconds[run] = played.seconds;
            cpuSeconds[run] = played.cpuSeconds;
            equal = equal && played.equal;
            if (run == 0)
                oneWorkerCpu.push_back(recorded.seconds / played.cpuSeconds);
            if (bound)
                parallel = std::min(played.batchSeconds / played.seconds, 1.0);
        }
        oneWorker.push_back(recorded.seconds / seconds[0]);
        fileUndo.push_back(seconds[kFileUndoRun] / seconds[0]);
        fileUndoCpu.push_back(cpuSeconds[kFileUndoRun] / cpuSeconds[0]);
        share.push_back(parallel);
        const auto boundOn = [&](int32_t workers) { return 1.0 / (1.0 - parallel + parallel / workers); };
        // Each round's figures, for the note (the load beside them is the runner's to take).
        std::fprintf(stderr,
            "round: 1w %.1fx real time (%.1fx by cpu); speed-up 2w %.3f 4w %.3f 8w %.3f; jobs share %.4f, "
            "bound 8w %.3f; file undo / memory undo 1w %.3f (cpu %.3f)\n",
            recorded.seconds / seconds[0], recorded.seconds / cpuSeconds[0], seconds[0] / seconds[1],
            seconds[0] / seconds[2], seconds[0] / seconds[3], parallel, boundOn(8), seconds[kFileUndoRun] / seconds[0],
            cpuSeconds[kFileUndoRun] / cpuSeconds[0]);
        bound8.push_back(boundOn(8));
        for (size_t i = 1; i < std::size(kWorkers); ++i) {
            speedUps[i].push_back(seconds[0] / seconds[i]);
            ofBound[i].push_back(seconds[0] / seconds[i] / boundOn(kWorkers[i]));
        }
    }
    state.counters["x_realtime_1w"] = Median(oneWorker);
    state.counters["x_realtime_1w_cpu"] = Median(oneWorkerCpu);
    state.counters["file_undo_over_1w"] = Median(fileUndo);
    state.counters["file_undo_over_1w_cpu"] = Median(fileUndoCpu);
    state.counters["jobs_share"] = Median(share);
    state.counters["bound_8w"] = Median(bound8);
    for (size_t i = 1; i < std::size(kWorkers); ++i) {
        const std::string w = std::to_string(kWorkers[i]) + "w";
        state.counters["speedup_" + w] = Median(speedUps[i]);
        state.counters["of_bound_" + w] = Median(ofBound[i]);
    }
    state.counters["cells_equal"] = equal ? 1 : 0;
}

void BM_PlayRecordedSession(benchmark::State& state)
{
    PlayRecordedSession(state, static_cast<int32_t>(state.range(0)));
}

// The same playback with dabs handed to the workers at a smaller size than the tools' own (cells per
// paint job; the grain scan takes four times as many): how much of the serial dab chain's inside work
// the pool can take before the hand-over costs more than it saves.
void BM_PlayRecordedSessionSmallJobs(benchmark::State& state)
{
    const int64_t paint = state.range(1);
    CToolBase::SetCellsPerJob(paint, 4 * paint);
    PlayRecordedSession(state, static_cast<int32_t>(state.range(0)));
    CToolBase::SetCellsPerJob(CToolBase::kPaintCellsPerJob, CToolBase::kGrainCellsPerJob);
}

BENCHMARK(BM_PlayRecordedSession)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlaybackWorkerRounds)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlayRecordedSessionSmallJobs)
    ->Args({ 8, 1024 })
    ->Args({ 8, 256 })
    ->Args({ 8, 64 })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
