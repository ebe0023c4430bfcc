// The settings file on the main thread: writing it in full (every manager's records, every tool's
// settings, 200 named swatches, the eighteen panel states) through the atomic write, and reading it back
// as a start does (the interface manager's own records, then the panel-state and swatch lookups),
// against writing the same bytes raw in one call (the same atomic write: temporary file, sync, rename)
// and reading them in one call. Rounds alternate ours and raw in one process; the counters are the
// medians of the per-round ratios and of our real times. Goal: within 2x of raw, under 10 ms each.
#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/vCMemory.h>
#include <host/HostAtomicFile.h>
#include <host/HostFile.h>
#include <host/HostFolders.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <bench/BenchRounds.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int32_t kSwatches = 200;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::unique_ptr<CPX3UIManager> StartManager(CHCRApp& app)
{
    auto manager = std::make_unique<CPX3UIManager>(&app);
    SetUITarget(manager.get());
    if (manager->InitialiseSettings() || manager->CreateManagers())
        std::abort(); // only memory could fail here
    return manager;
}

void BM_SettingsAgainstRawFile(benchmark::State& state)
{
    const std::string home = (std::filesystem::temp_directory_path()
        / ("px-settings-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                                 .string();
    host::SetHomeOverride(home);
    {
        CHCRApp app;
        auto* backbone = PXNew<CHCRBackbone>();
        app.SetBackbone(backbone);
        if (backbone->Init())
            std::abort();
        std::unique_ptr<CPX3UIManager> manager = StartManager(app);
        CPX3SwatchManager* swatches = manager->GetSwatches();
        swatches->RemoveSwatches(-1, 0, 0);
        for (int32_t i = 0; i < kSwatches; ++i) {
            uint32_t colour = 0x010203u * static_cast<uint32_t>(i);
            int32_t id = -1;
            if (swatches->AddSwatch(0, &colour, nullptr, 0, &id))
                std::abort();
            vCString name(u"Swatch ");
            name.AppendInteger(i);
            (*swatches->GetSwatchList(0))[i]->m_name = name;
        }
        const std::string settings = home + "/config/Pinxora4.prs";
        const std::string raw = home + "/config/raw.bin";

        std::vector<double> writeRatios, readRatios, writeMs, readMs;
        size_t bytes = 0;
        for (auto _ : state) {
            const double write = SecondsOf([&] {
                manager->ClearSettingsWrittenOnce();
                if (manager->WriteSettingsFile(1))
                    std::abort();
            });
            const std::string contents = ReadAll(settings);
            bytes = contents.size();
            const double rawWrite = SecondsOf([&] {
                if (host::WriteFileAtomically(raw, contents.data(), contents.size()) != host::HostError::None)
                    std::abort();
            });
            std::unique_ptr<CPX3UIManager> reader;
            const double read = SecondsOf([&] { reader = StartManager(app); });
            if (reader->GetSwatches()->GetSwatchCount(0) != kSwatches)
                std::abort(); // the file did not read back whole
            reader.reset();
            SetUITarget(manager.get());
            std::string back;
            const double rawRead = SecondsOf([&] { back = ReadAll(raw); });
            benchmark::DoNotOptimize(back);
            writeRatios.push_back(write / rawWrite);
            readRatios.push_back(read / rawRead);
            writeMs.push_back(write * 1e3);
            readMs.push_back(read * 1e3);
        }
        state.counters["write/raw"] = Median(writeRatios);
        state.counters["read/raw"] = Median(readRatios);
        state.counters["write_ms"] = Median(writeMs);
        state.counters["read_ms"] = Median(readMs);
        state.counters["bytes"] = static_cast<double>(bytes);
        SetUITarget(nullptr);
        manager.reset();
        app.SetBackbone(nullptr);
    }
    host::SetHomeOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_SettingsAgainstRawFile)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
