// The undo history's pixel steps: undo and redo of a stroke that covered a whole 2048 x 1536 layer
// (every block saved) against exchanging the same bytes in memory, and the cost per dab of saving
// the blocks before a dab of radius 32 along a stroke (most blocks already saved) and on fresh ground
// (all of them new).

#include "BenchRequire.h"

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <canvas/SStrokeTarget.h>
#include <document/CHCRUndoManager.h>
#include <host/HostFolders.h>
#include <imaging/CRegion.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int64_t kCellBytes = static_cast<int64_t>(kWidth) * kHeight * static_cast<int64_t>(sizeof(PaintCell));
constexpr int32_t kRadius = 32;

// The scratch files go to a home of the benchmark's own, removed at the end.
struct ScratchHome {
    ScratchHome()
    {
        path = (std::filesystem::temp_directory_path() / "pinxora-undobench").string();
        std::filesystem::create_directories(path);
        host::SetHomeOverride(path);
    }
    ~ScratchHome()
    {
        host::SetHomeOverride("");
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

void Fill(CPaintCellMap* map, uint32_t seed)
{
    CPaintCellNav nav(map, nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ seed;
            PaintCell cell { v | 0xFF000000u, static_cast<uint16_t>(v >> 3), static_cast<uint8_t>(v >> 11),
                static_cast<uint8_t>(v >> 19) };
            nav.WriteCell(&cell);
        }
    }
}

CPaintCellMap* Filled(CPaintCellMap* map, uint32_t seed)
{
    BenchRequire(map->SetSize(kWidth, kHeight), "cell map size");
    Fill(map, seed);
    return map;
}

// A painting-sized layer filled from seed, and a history on the benchmark's own home with a pixel step
// begun on that layer.
struct PixelStep {
    explicit PixelStep(uint32_t seed)
        : cells(Filled(&map, seed), nullptr)
    {
        BenchRequire(history.OpenStore(kWidth, kHeight), "history store");
        target.cells = &cells;
        history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    }
    ScratchHome home;
    CPaintCellMap map;
    CHCRUndoManager history;
    CPaintCellNav cells;
    SStrokeTarget target;
};

int32_t Replay(CHCRUndoManager& history, CPaintCellMap* map, bool undo)
{
    vCStream* stream = nullptr;
    if (int32_t result = history.PositionAtStep(&stream, undo))
        return result;
    CRegion region;
    CPaintCellNav nav(map, nullptr);
    return history.ReplayPixelBlocks(&region, &nav, undo);
}

void BM_UndoRedoWholeLayerStroke(benchmark::State& state)
{
    PixelStep bench(1);
    CPaintCellMap& map = bench.map;
    CHCRUndoManager& history = bench.history;
    const vCRect whole { 0, 0, kWidth, kHeight };
    history.SaveBlocksBeforeChange(&whole, &bench.target);
    Fill(&map, 2);
    if (history.CommitStep() != 0) {
        state.SkipWithError("the step could not be recorded");
        return;
    }
    for (auto _ : state) {
        if (Replay(history, &map, true) || Replay(history, &map, false)) {
            state.SkipWithError("replay failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * kCellBytes);
    state.SetLabel("undo + redo");
}
BENCHMARK(BM_UndoRedoWholeLayerStroke)->Unit(benchmark::kMillisecond);

// The same bytes exchanged in memory both ways: the floor a history on disk is measured against.
void BM_ExchangeSameBytesInMemory(benchmark::State& state)
{
    std::vector<uint8_t> layer(static_cast<size_t>(kCellBytes), 1), saved(static_cast<size_t>(kCellBytes), 2);
    for (auto _ : state) {
        std::swap_ranges(layer.begin(), layer.end(), saved.begin());
        std::swap_ranges(layer.begin(), layer.end(), saved.begin());
        benchmark::DoNotOptimize(layer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kCellBytes);
    state.SetLabel("two exchanges");
}
BENCHMARK(BM_ExchangeSameBytesInMemory)->Unit(benchmark::kMillisecond);

// Dabs of radius 32 every 8 pixels along rows of the painting (range 0), or each on fresh ground in
// a new step (range 1); the step is committed and a new one begun whenever a row is done.
void BM_SaveBlocksBeforeDab(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    PixelStep bench(3);
    CHCRUndoManager& history = bench.history;
    int32_t x = kRadius, y = kRadius;
    for (auto _ : state) {
        const vCRect dab { x - kRadius - 2, y - kRadius - 2, x + kRadius + 2, y + kRadius + 2 };
        history.SaveBlocksBeforeChangeLocked(&dab, &bench.target);
        x += fresh ? 2 * kRadius + 32 : kRadius / 4;
        if (x + kRadius > kWidth) {
            x = kRadius;
            y += fresh ? 2 * kRadius + 32 : 3 * kRadius;
            if (y + kRadius > kHeight)
                y = kRadius;
            state.PauseTiming();
            if (history.CommitStep() != kResultOK) {
                state.SkipWithError("commit failed");
                break;
            }
            history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(fresh ? "fresh ground, 25 blocks a dab" : "along a stroke");
}
BENCHMARK(BM_SaveBlocksBeforeDab)->Arg(0)->Arg(1);

} // namespace
