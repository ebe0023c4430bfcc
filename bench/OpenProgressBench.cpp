// How often a long open and save of a huge painting let the window answer: the program's window is
// answered at each progress show and update (and redrawn at the end), so the longest gap between two
// of them is the longest the window stands without answering. The painting is 16000 x 16000 with one
// layer painted all over in one colour; the open and the save run on one thread (argument 1) and on
// the application's workers, one per processor (argument 0). Reported: the longest gap (ms) between
// two answers from the show to the end, the number of updates, and the time from the start to the
// show (the reporter's own delay).

#include "BenchRequire.h"

#include <bench/BenchDocumentHost.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <document/PaintingDocumentReader.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCProgress.h>
#include <host/HostFolders.h>
#include <tests/support/ProductTextApp.h>
#include <tests/support/WorkerPoolScope.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes the moment of every progress message the window would answer at.
class AnsweringApp : public ProductTextApp {
public:
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        if (id == vCProgress::kMessageBegin && !begun) {
            begin = Clock::now();
            begun = true;
        } else if (id == vCProgress::kMessageShow) {
            shown.push_back(sender);
            answers.push_back(Clock::now());
        } else if ((id == vCProgress::kMessageUpdate || id == vCProgress::kMessageEnd)
            && std::find(shown.begin(), shown.end(), sender) != shown.end()) {
            // The end gives the window back to its own loop.
            answers.push_back(Clock::now());
            updates += id == vCProgress::kMessageUpdate ? 1 : 0;
        }
        return 0;
    }
    void Clear()
    {
        begun = false;
        shown.clear();
        answers.clear();
        updates = 0;
    }
    // The longest gap between two answers, ms.
    double LongestGap() const
    {
        double longest = 0;
        for (size_t i = 1; i < answers.size(); ++i)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(answers[i] - answers[i - 1]).count());
        return longest;
    }
    double ToShow() const
    {
        return answers.empty() ? -1.0 : std::chrono::duration<double, std::milli>(answers.front() - begin).count();
    }
    Clock::time_point begin;
    bool begun { false };
    std::vector<PXMsgWord> shown;
    std::vector<Clock::time_point> answers;
    int updates { 0 };
};

AnsweringApp& App()
{
    static AnsweringApp app;
    // The reports reach the application only from its main thread, the one running the benchmarks.
    MarkMainThread();
    return app;
}

constexpr int32_t kSide = 16000;

std::string PaintingPath()
{
    static const std::string path = [] { return BenchHomeFolder("px-open-progress-bench") + "/huge.ptg"; }();
    return path;
}

int32_t WorkerCount(int64_t workers)
{
    return workers > 0 ? static_cast<int32_t>(workers)
                       : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void Report(benchmark::State& state)
{
    state.counters["longest_gap_ms"] = App().LongestGap();
    state.counters["updates"] = App().updates;
    state.counters["to_show_ms"] = App().ToShow();
}

void BM_SaveHugePaintingAnswers(benchmark::State& state)
{
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    BenchHost host;
    PaintOneColourPainting(host, kSide);
    for (auto _ : state) {
        App().Clear();
        if (SaveBenchPainting(host, PaintingPath()) != kResultOK)
            state.SkipWithError("save failed");
    }
    Report(state);
}
BENCHMARK(BM_SaveHugePaintingAnswers)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenHugePaintingAnswers(benchmark::State& state)
{
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    if (!std::filesystem::exists(PaintingPath())) {
        BenchHost host;
        PaintOneColourPainting(host, kSide);
        if (SaveBenchPainting(host, PaintingPath()) != kResultOK)
            std::abort();
    }
    CProjectInfo request;
    if (request.sPath.SetFromUTF8(PaintingPath()) != kResultOK)
        std::abort();
    for (auto _ : state) {
        BenchHost host;
        CProjectInfo current;
        App().Clear();
        if (OpenPaintingDocument(&host, &current, &request) != 0)
            state.SkipWithError("open failed");
    }
    Report(state);
}
BENCHMARK(BM_OpenHugePaintingAnswers)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
