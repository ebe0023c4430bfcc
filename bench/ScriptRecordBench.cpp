// The script recorder's cost. RecordSample: one stroke sample recorded into a recording file (the
// sample line with its Wait text, gathered in memory and written a buffer at a time), per sample; the
// goal is under 2 us.
// TouchMoveRecorded: the stroke road's touch-to-pixels latency (the scene of StrokeLatencyBench, one
// thread) without (recording 0) and with (recording 1) a running recording, the two runs interleaved
// in this process: median and 99th percentile of single moves in ms. SaveRecording: a painting's
// 10 MB recording appended as a document saves it (raw 0), against writing the same bytes to a file
// in one write (raw 1), into the same folder; bytes per second.
// Figures only; nothing is asserted.

#include "BenchStrokeScene.h"

#include <foundation/vCFile.h>
#include <host/HostChildProcess.h>
#include <script/CScriptManager.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The recorder's targets and a folder of this process.
class BenchScriptHost : public CScriptManagerHost {
public:
    BenchScriptHost()
        : m_folder(
            (std::filesystem::temp_directory_path() / ("px-bench-script-" + std::to_string(host::CurrentProcessId())))
                .string())
    {
        std::filesystem::create_directories(m_folder);
    }
    ~BenchScriptHost() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    int32_t NotifyUI(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t NotifyBackbone(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    CToolBase* GetCurrentTool() override { return nullptr; }
    vCString GetInterfaceText(uint32_t) override { return vCString(u"T"); }
    std::string GetScratchFolder() override { return m_folder; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

BenchScriptHost& Host()
{
    static BenchScriptHost host;
    return host;
}

void BM_RecordSample(benchmark::State& state)
{
    CScriptManager manager(&Host());
    BenchRequire(manager.StartFreshRecording(), "recording");
    CStrokeRecord record;
    manager.RecordStrokeBeginRecord(record);
    CStrokePoint point;
    int64_t samples = 0;
    for (auto _ : state) {
        point.x += 0.5f;
        point.pressure = 0.25f + static_cast<float>(samples & 63) / 128.0f;
        manager.RecordStrokePointOf(point);
        if (++samples % 100000 == 0) {
            // A fresh file now and then, so the figure is not that of a file of gigabytes.
            state.PauseTiming();
            BenchRequire(manager.StartFreshRecording(), "recording");
            manager.RecordStrokeBeginRecord(record);
            state.ResumeTiming();
        }
    }
    manager.RecordStrokeEndOf(point);
    (void)manager.Reset(); // deletes the file
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_RecordSample);

using Scene = bench::ManualLatencyScene;

Scene& TheScene()
{
    return bench::TheManualLatencyScene();
}

void BM_TouchMoveRecorded(benchmark::State& state)
{
    const bool recording = state.range(0) != 0;
    g_fThreading = 0;
    Scene& scene = TheScene();
    CScriptManager manager(&Host());
    if (recording) {
        BenchRequire(manager.StartFreshRecording(), "recording");
        scene.backbone.script = &manager;
    }
    static float s_top = 40.0f;
    const float top = s_top;
    s_top = s_top > 600.0f ? 40.0f : s_top + 140.0f;
    int64_t i = 0;
    scene.display.Down(1, bench::LatencyPathPoint(i, top));
    scene.Advance(100);
    std::vector<double> moves;
    for (auto _ : state) {
        ++i;
        scene.Advance(20);
        const host::Point at = bench::LatencyPathPoint(i, top);
        const auto start = std::chrono::steady_clock::now();
        scene.display.Move(1, at);
        scene.display.Present();
        moves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    scene.display.Up(1, bench::LatencyPathPoint(i, top));
    for (int32_t beat = 0; beat < 20 && scene.tool.HasDeferredEnd(); ++beat) {
        scene.Advance(16);
        (void)scene.app.OnIdle(0); // the loop asks the tool whether the end is done
    }
    scene.backbone.script = nullptr;
    (void)manager.Reset(); // deletes the file
    g_fThreading = 1;
    std::sort(moves.begin(), moves.end());
    state.counters["median_ms"] = moves.empty() ? 0.0 : moves[moves.size() / 2];
    state.counters["p99_ms"] = moves.empty() ? 0.0 : moves[moves.size() * 99 / 100];
}
// Interleaved: without, with, without, with.
BENCHMARK(BM_TouchMoveRecorded)
    ->ArgNames({ "recording" })
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1500)
    ->Unit(benchmark::kMillisecond);

constexpr int64_t kRecordingBytes = 10 * 1024 * 1024;

void BM_SaveRecording(benchmark::State& state)
{
    const bool raw = state.range(0) != 0;
    CScriptManager manager(&Host());
    BenchRequire(manager.StartFreshRecording(), "recording");
    // About 10 MB of command events.
    const std::string recordingPath = manager.GetRecordingPath().ToUTF8();
    while (static_cast<int64_t>(std::filesystem::file_size(recordingPath)) < kRecordingBytes)
        manager.RecordMenuCommand(vCString(u"Canvas Reset All"));
    const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(recordingPath));
    std::vector<uint8_t> data(static_cast<size_t>(bytes), 0x41);
    const std::string target = Host().Folder() + "/target.bin";
    for (auto _ : state) {
        vCFile out;
        BenchRequire(out.Open(target, vCFile::kModeWrite), "target");
        if (raw)
            BenchRequire(out.WriteBytes(data.data(), static_cast<int32_t>(data.size())), "raw write");
        else
            BenchRequire(manager.WriteRecordingToProject(&out), "recording chunk");
        BenchRequire(out.Close(), "close");
    }
    (void)manager.Reset(); // deletes the file
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveRecording)
    ->ArgNames({ "raw" })
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
