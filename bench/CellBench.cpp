// Paint cells: walking a full 2048 x 1536 layer with the navigator against memcpy of the same bytes,
// the deposit and over arithmetic per cell on one thread and on the pool, and paging a full layer out
// and in against one raw write and read of the same bytes.

#include "BenchRequire.h"

#include <bench/BenchRounds.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/vCFile.h>
#include <host/HostFolders.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int64_t kCells = static_cast<int64_t>(kWidth) * kHeight;
constexpr int32_t kBands = 8;

// A cell whose fields vary with the position, so that the deposit meets every coverage case.
PaintCell CellFor(int32_t x, int32_t y)
{
    uint32_t alpha = static_cast<uint32_t>((x * 3 + y * 5) & 255);
    return PaintCell { (alpha << 24) | static_cast<uint32_t>(x * 2654435761u >> 8 & 0xFFFFFF),
        static_cast<uint16_t>(x + y), static_cast<uint8_t>(y), static_cast<uint8_t>(x) };
}

// A full layer: every tile present, every cell painted.
CPaintCellMap& FullMap()
{
    static CPaintCellMap* map = [] {
        auto* m = new CPaintCellMap;
        BenchRequire(m->SetSize(kWidth, kHeight), "cell map size");
        CPaintCellNav nav(m, nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                PaintCell cell = CellFor(x, y);
                nav.WriteCell(&cell);
            }
        }
        return m;
    }();
    return *map;
}

void BM_NavigatorReadWalk(benchmark::State& state)
{
    CPaintCellMap& map = FullMap();
    for (auto _ : state) {
        CPaintCellNav nav(&map, nullptr);
        uint64_t sum = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                sum += cell->colour + cell->SecondWord();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8);
}
BENCHMARK(BM_NavigatorReadWalk)->Unit(benchmark::kMillisecond);

// The same walk a run at a time: one seek per tile row and the run's cells through its pointer, as the
// compositor and the tools walk a row whose tiles all exist.
void BM_NavigatorReadRuns(benchmark::State& state)
{
    CPaintCellMap& map = FullMap();
    for (auto _ : state) {
        CPaintCellNav nav(&map, nullptr);
        uint64_t sum = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth;) {
                int32_t run = std::min(CPaintCellMap::kTileSize - (x & 127), kWidth - x);
                const PaintCell* cell = nav.SeekCell(x, y);
                for (int32_t i = 0; i < run; ++i)
                    sum += cell[i].colour + cell[i].SecondWord();
                x += run;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8);
}
BENCHMARK(BM_NavigatorReadRuns)->Unit(benchmark::kMillisecond);

void BM_NavigatorWriteWalk(benchmark::State& state)
{
    CPaintCellMap& map = FullMap();
    std::vector<PaintCell> row(kWidth);
    for (int32_t x = 0; x < kWidth; ++x)
        row[static_cast<size_t>(x)] = CellFor(x, 1);
    for (auto _ : state) {
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x)
                nav.WriteCell(&row[static_cast<size_t>(x)]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8);
}
BENCHMARK(BM_NavigatorWriteWalk)->Unit(benchmark::kMillisecond);

// The same bytes copied flat: the rate the walks are measured against.
void BM_MemcpyLayerBytes(benchmark::State& state)
{
    std::vector<uint8_t> from(static_cast<size_t>(kCells) * 8, 1);
    std::vector<uint8_t> to(static_cast<size_t>(kCells) * 8, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8);
}
BENCHMARK(BM_MemcpyLayerBytes)->Unit(benchmark::kMillisecond);

// --- Arithmetic per cell. Each pass deposits into (or lays over) a fresh copy of the layer's cells,
// so every pass meets the same mix of empty, partial and opaque cells. ---

enum class Op { Deposit, Over };

struct Band {
    CPaintCellMap* map;
    Op op;
};

void RunBand(CPaintCellMap* map, Op op, int32_t top, int32_t bottom)
{
    const GammaTables* tables = &GetGammaTables();
    const vCRect area { 0, top, kWidth, bottom };
    CPaintCellNav nav(map, &area);
    const PaintCell upper { 0x80C04020u, 10, 0x80, 40 };
    for (int32_t r = 0; r < nav.Height(); ++r) {
        int32_t y = top + r;
        nav.Position(0, r);
        for (int32_t x = 0; x < kWidth; ++x) {
            PaintCell* cell = nav.NextCell(1);
            PaintCell mixed = CellFor(x, y);
            if (op == Op::Deposit)
                PaintCellDeposit(&mixed, 0x80C04020u | (static_cast<uint32_t>(x & 0x7F) << 24), 0x80, 40, tables);
            else
                PaintCellOver(&mixed, &upper);
            *cell = mixed;
        }
    }
}

void BandJob(void* context, uintptr_t band)
{
    auto* job = static_cast<Band*>(context);
    int32_t b = static_cast<int32_t>(band);
    RunBand(job->map, job->op, kHeight * b / kBands, kHeight * (b + 1) / kBands);
}

void BM_CellArithmetic(benchmark::State& state)
{
    Op op = state.range(0) == 0 ? Op::Deposit : Op::Over;
    bool pool = state.range(1) != 0;
    CPaintCellMap& map = FullMap();
    CThreadPool threads(kBands);
    if (pool) {
        CThreadPool::SetAppPool(&threads);
        g_fThreading = 1;
        g_nWorkerCount = kBands;
    }
    Band band { &map, op };
    for (auto _ : state) {
        if (!pool) {
            RunBand(&map, op, 0, kHeight);
            continue;
        }
        CJobCounter counter;
        for (int32_t b = 0; b < kBands; ++b)
            if (counter.RunHandler(BandJob, &band, static_cast<uintptr_t>(b)) != kResultOK)
                state.SkipWithError("a band could not be posted");
        counter.WaitAll();
    }
    state.counters["workers"] = threads.ThreadCount();
    if (pool) {
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = 1;
    }
    state.SetItemsProcessed(state.iterations() * kCells);
    state.SetLabel(std::string(op == Op::Deposit ? "deposit" : "over") + (pool ? ", pool of 8" : ", one thread"));
}
BENCHMARK(BM_CellArithmetic)
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- Paging. ---

std::string ScratchHome()
{
    static std::string home = [] {
        std::string path = (std::filesystem::temp_directory_path() / "pinxora-cellbench").string();
        std::filesystem::create_directories(path);
        host::SetHomeOverride(path);
        return path;
    }();
    return home;
}

void BM_PageOutAndIn(benchmark::State& state)
{
    ScratchHome();
    CPaintCellMap& map = FullMap();
    // One cycle first: the first page-out after the tiles were made pays the allocator's first-time
    // unmapping of their blocks, which the steady state (and the raw baseline) never sees.
    if (map.PageOut() != 0 || map.PageIn() != 0)
        state.SkipWithError("paging failed");
    for (auto _ : state) {
        if (map.PageOut() != 0 || map.PageIn() != 0)
            state.SkipWithError("paging failed");
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8 * 2);
}
// At least 2 s each: a single first iteration still meets the allocator's first-time costs.
BENCHMARK(BM_PageOutAndIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same bytes written with one write and read back with one read, into a new file each time.
void BM_RawWriteAndRead(benchmark::State& state)
{
    std::string file = ScratchHome() + "/raw.bin";
    std::vector<uint8_t> bytes(static_cast<size_t>(kCells) * 8 + 4, 3);
    for (auto _ : state) {
        vCFile out;
        std::filesystem::remove(file);
        if (out.Open(file, vCFile::kModeCreateNew) || out.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()))
            || out.Close())
            state.SkipWithError("write failed");
        vCFile in;
        if (in.Open(file, vCFile::kModeRead) || in.ReadExact(bytes.data(), static_cast<int32_t>(bytes.size())))
            state.SkipWithError("read failed");
        (void)in.Close(); // read only: closing has nothing left to lose
        std::filesystem::remove(file);
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8 * 2);
}
BENCHMARK(BM_RawWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The raw baseline with the memory a page-in really gets: the bytes written from, and read back into,
// freshly allocated 128 KiB blocks (one per tile) that are freed again, so both sides pay for new pages.
void BM_RawWriteAndReadFreshTiles(benchmark::State& state)
{
    std::string file = ScratchHome() + "/raw.bin";
    constexpr int32_t kTiles = (kWidth / 128) * (kHeight / 128);
    for (auto _ : state) {
        std::vector<uint8_t*> blocks(kTiles);
        std::vector<uint8_t> joined(static_cast<size_t>(kCells) * 8);
        for (uint8_t*& block : blocks) {
            block = static_cast<uint8_t*>(std::calloc(1, CPaintCellMap::kTileBytes));
        }
        for (int32_t t = 0; t < kTiles; ++t)
            std::memcpy(&joined[static_cast<size_t>(t) * CPaintCellMap::kTileBytes], blocks[static_cast<size_t>(t)],
                CPaintCellMap::kTileBytes);
        for (uint8_t* block : blocks)
            std::free(block);
        vCFile out;
        std::filesystem::remove(file);
        if (out.Open(file, vCFile::kModeCreateNew) || out.WriteBytes(joined.data(), static_cast<int32_t>(joined.size()))
            || out.Close())
            state.SkipWithError("write failed");
        vCFile in;
        if (in.Open(file, vCFile::kModeRead) || in.ReadExact(joined.data(), static_cast<int32_t>(joined.size())))
            state.SkipWithError("read failed");
        for (int32_t t = 0; t < kTiles; ++t) {
            blocks[static_cast<size_t>(t)] = static_cast<uint8_t*>(std::calloc(1, CPaintCellMap::kTileBytes));
            std::memcpy(blocks[static_cast<size_t>(t)], &joined[static_cast<size_t>(t) * CPaintCellMap::kTileBytes],
                CPaintCellMap::kTileBytes);
        }
        for (uint8_t* block : blocks)
            std::free(block);
        (void)in.Close(); // read only: closing has nothing left to lose
        std::filesystem::remove(file);
    }
    state.SetBytesProcessed(state.iterations() * kCells * 8 * 2);
}
BENCHMARK(BM_RawWriteAndReadFreshTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rounds of a page-out and page-in of the full layer and of one raw write and read of the same bytes
// (into a new file), the two in a random order each round; the counter is the median ratio of their
// real times.
void BM_PagingAgainstRawFile(benchmark::State& state)
{
    ScratchHome();
    CPaintCellMap& map = FullMap();
    if (map.PageOut() != 0 || map.PageIn() != 0)
        state.SkipWithError("paging failed");
    const std::string file = ScratchHome() + "/raw-rounds.bin";
    std::vector<uint8_t> bytes(static_cast<size_t>(kCells) * 8 + 4, 3);
    std::mt19937 random(40);
    std::vector<double> ratios;
    for (auto _ : state) {
        double paging = 0;
        double raw = 0;
        const bool pagingFirst = (random() & 1) != 0;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == pagingFirst) {
                paging = SecondsOf([&] {
                    if (map.PageOut() != 0 || map.PageIn() != 0)
                        state.SkipWithError("paging failed");
                });
            } else {
                raw = SecondsOf([&] {
                    vCFile out;
                    std::filesystem::remove(file);
                    if (out.Open(file, vCFile::kModeCreateNew)
                        || out.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())) || out.Close())
                        state.SkipWithError("write failed");
                    vCFile in;
                    if (in.Open(file, vCFile::kModeRead)
                        || in.ReadExact(bytes.data(), static_cast<int32_t>(bytes.size())))
                        state.SkipWithError("read failed");
                    (void)in.Close(); // read only: closing has nothing left to lose
                    std::filesystem::remove(file);
                });
            }
        }
        ratios.push_back(paging / raw);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["paging/raw"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_PagingAgainstRawFile)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
