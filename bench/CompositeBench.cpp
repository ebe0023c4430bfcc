// The full composite of a 2048 x 1536 painting with 10 paint layers in normal mode, on one thread and on
// the pool, with and without relief lighting, beside the composite limit: a plain loop over the same
// memory that reads the 8 bytes of every cell of every layer and writes 4 bytes per pixel. Also a
// 256 x 256 dirty rectangle (the update after one dab), the full composite of a sparse painting whose
// layers hold paint in one square each, and of one whose top layer is opaque over its middle. Figures in
// MPix/s (painting pixels).
//
// The layers: every cell present, a quarter of them empty, a quarter opaque, half partly covering,
// colours and thickness varying per cell, so no pixel repeats its neighbour's work.

#include "BenchOverRule.h"
#include "BenchRequire.h"
#include "BenchRounds.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tests/support/WorkerPoolScope.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLayers = 10;
constexpr int64_t kPixels = static_cast<int64_t>(kWidth) * kHeight;

int32_t PoolWorkers()
{
    return static_cast<int32_t>(std::max(2u, std::min(8u, std::thread::hardware_concurrency())));
}

// A compositor whose paper is a relief map and a colour, as the layer stack would give it.
class BenchRenderer : public CPX3Renderer {
public:
    SPaper paper;

protected:
    void ReadPaper(CCanvas*, SPaper* out) override { *out = paper; }
};

// sparse: each layer holds paint only in a 384 x 384 square of its own (the rest of its tiles absent),
// as layers of real paintings mostly do.
// covered: the top layer opaque over the middle of the painting (a quarter of its area, whole tiles), as
// a layer of flat paint or a placed picture would be, the layers below as in the full painting.
struct Painting {
    explicit Painting(bool sparse = false, bool covered = false)
    {
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kWidth, kHeight), "canvas size");
        uint32_t state = 7;
        for (int32_t i = 0; i < kLayers; ++i) {
            auto* layer = new CLayer;
            layer->SetType(kLayerTypePaint);
            BenchRequire(layer->SetSize(kWidth, kHeight), "layer size");
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            const int32_t left = sparse ? i * 160 : 0;
            const int32_t top = sparse ? i * 110 : 0;
            const int32_t right = sparse ? left + 384 : kWidth;
            const int32_t bottom = sparse ? top + 384 : kHeight;
            for (int32_t y = top; y < bottom; ++y) {
                nav.Position(left, y);
                for (int32_t x = left; x < right; ++x) {
                    state = state * 1664525u + 1013904223u;
                    // The kind comes from the state's top bits, mixed: the low bits of this generator
                    // repeat every 2^(bit+1) steps, which would give every row and every layer the same
                    // pattern of kinds (each partly covered pixel partly covered in all ten layers).
                    const uint32_t kind = static_cast<uint32_t>((uint64_t { state } * 0x9E3779B97F4A7C15ull) >> 62);
                    const uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + ((state >> 24) % 254u));
                    const bool middle
                        = x >= kWidth / 4 && x < kWidth * 3 / 4 && y >= kHeight / 4 && y < kHeight * 3 / 4;
                    const bool opaque = covered && i == kLayers - 1 && middle;
                    PaintCell cell {};
                    cell.colour = ((opaque ? 255u : alpha) << 24) | ((state * 2654435761u) & 0x00FFFFFFu);
                    cell.thickness = static_cast<uint16_t>(state >> 16);
                    cell.sheen = static_cast<uint8_t>(state >> 3);
                    cell.metal = static_cast<uint8_t>(state >> 11);
                    nav.WriteCell(alpha || opaque ? &cell : nullptr);
                    if (alpha != 0 && alpha != 255) {
                        ++mixingCells;
                        if (mixing.bottoms.size() < kRuleBlock)
                            mixing.Add(0xFF000000u | (state * 2246822519u >> 8), cell.colour);
                    }
                }
            }
            if (canvas.GetLayerManager()->GetLayers().Add(layer) != kResultOK)
                std::abort();
        }
        if (relief.SetSize(256, 256) != kResultOK)
            std::abort();
        CImNav8 nav(&relief);
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>((x * 7) ^ (y * 13));
        if (lightMap.SetSize(64, 64) != kResultOK)
            std::abort();
        CImNav8 map(&lightMap);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                map.PixelRow(y)[x] = static_cast<uint8_t>(x * 2 + y * 2);
        renderer.paper.nColour = 0xFFF4EEE0u;
        renderer.paper.fShine = 0.2f;
        renderer.paper.fDepth = 0.5f;
        renderer.paper.pRelief = &relief;
        renderer.SetLightMap(&lightMap);
        mixing.Pad();
    }
    ~Painting() { renderer.SetLightMap(nullptr); }

    CCanvas canvas;
    BenchRenderer renderer;
    CImage8 relief;
    CImage8 lightMap;
    // The cells the over's rule mixes (partly covering, over the opaque paper and paint below), over all
    // layers, and the first kRuleBlock of them as bottoms and tops for the rule's kernel.
    static constexpr size_t kRuleBlock = 32768;
    int64_t mixingCells = 0;
    overrule::MixingPixels mixing;
};

Painting& ThePainting()
{
    static Painting painting;
    return painting;
}

Painting& TheSparsePainting()
{
    static Painting painting(true);
    return painting;
}

Painting& TheCoveredPainting()
{
    static Painting painting(false, true);
    return painting;
}

void SetRate(benchmark::State& state, int64_t pixels)
{
    state.counters["MPix/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * pixels) / 1e6, benchmark::Counter::kIsRate);
}

// The limit: rows y0..y1 read every layer's cells (8 bytes each, tile by tile) into a row of words and
// write the row (4 bytes per pixel).
struct LimitJob {
    int32_t y0, y1;
};

void LimitRows(int32_t y0, int32_t y1)
{
    Painting& painting = ThePainting();
    CImNav out(painting.canvas.GetCompositeImage());
    const LayerArray& layers = painting.canvas.GetLayerManager()->GetLayers();
    std::vector<uint32_t> row(static_cast<size_t>(kWidth));
    for (int32_t y = y0; y <= y1; ++y) {
        std::fill(row.begin(), row.end(), 0u);
        for (CLayerBase* base : layers) {
            CPaintCellMap* map = static_cast<CLayer*>(base)->GetCellMap();
            const int32_t tileRow = (y >> 7) * map->TilesAcross();
            for (int32_t tx = 0; tx * 128 < kWidth; ++tx) {
                CPaintCellMap::CPaintCellTile* tile = map->LoadTile(tileRow + tx);
                if (!tile)
                    continue;
                const PaintCell* cells = tile->Cells() + (y & 127) * 128;
                uint32_t* r = row.data() + tx * 128;
                for (int32_t i = 0; i < 128; ++i)
                    r[i] += cells[i].colour ^ cells[i].SecondWord();
            }
        }
        std::copy(row.begin(), row.end(), out.PixelRow(y));
    }
}

void LimitJobProc(uintptr_t arg)
{
    auto* job = reinterpret_cast<LimitJob*>(arg);
    LimitRows(job->y0, job->y1);
}

void BM_CompositeLimit(benchmark::State& state)
{
    ThePainting();
    const int32_t workers = state.range(0) ? PoolWorkers() : 1;
    WorkerPoolScope scope(std::max(workers, 1), workers);
    for (auto _ : state) {
        if (workers == 1) {
            LimitRows(0, kHeight - 1);
            continue;
        }
        int32_t first[CPX3Renderer::kMaxBands];
        int32_t counts[CPX3Renderer::kMaxBands];
        const int32_t bands = CPX3Renderer::SplitRows(0, kHeight - 1, workers, first, counts);
        LimitJob jobs[CPX3Renderer::kMaxBands];
        CJobCounter counter;
        for (int32_t i = 0; i < bands; ++i) {
            jobs[i] = LimitJob { first[i], first[i] + counts[i] - 1 };
            if (counter.RunFunction(&LimitJobProc, reinterpret_cast<uintptr_t>(&jobs[i])) != kResultOK)
                state.SkipWithError("a band could not be posted");
        }
        counter.WaitAll();
    }
    SetRate(state, kPixels);
}

// Whole composites of the painting, on one thread or the pool (argument 0) and lit or not (argument 1).
void TimeWholeComposites(benchmark::State& state, Painting& painting)
{
    const int32_t workers = state.range(0) ? PoolWorkers() : 1;
    const int32_t lighting = static_cast<int32_t>(state.range(1));
    WorkerPoolScope scope(std::max(workers, 1), workers);
    painting.renderer.SetLighting(lighting);
    for (auto _ : state) {
        if (painting.renderer.Composite(painting.canvas.GetCompositeImage(), &painting.canvas, 1, 0, -1, nullptr, 0)
            != kResultOK) {
            state.SkipWithError("composite failed");
            break;
        }
    }
    SetRate(state, kPixels);
}

void BM_Composite(benchmark::State& state)
{
    TimeWholeComposites(state, ThePainting());
}

// The same composite of the sparse painting (most of every layer's tiles absent).
void BM_CompositeSparse(benchmark::State& state)
{
    TimeWholeComposites(state, TheSparsePainting());
}

// The same composite of the painting whose top layer covers its middle: the layers under the cover are
// not laid there.
void BM_CompositeCovered(benchmark::State& state)
{
    TimeWholeComposites(state, TheCoveredPainting());
}

// One dab's update: a 256 x 256 dirty rectangle composited with lighting.
void BM_CompositeDirtyRect(benchmark::State& state)
{
    Painting& painting = ThePainting();
    const int32_t workers = state.range(0) ? PoolWorkers() : 1;
    WorkerPoolScope scope(std::max(workers, 1), workers);
    painting.renderer.SetLighting(1);
    for (auto _ : state) {
        painting.canvas.AddDirtyRect(vCRect { 900, 600, 1156, 856 });
        if (painting.renderer.Composite(painting.canvas.GetCompositeImage(), &painting.canvas, 0, 0, -1, nullptr, 0)
            != kResultOK) {
            state.SkipWithError("composite failed");
            break;
        }
        painting.canvas.ResetDirtySpans();
    }
    SetRate(state, 256 * 256);
}

// Side by side in one process, per round in a shuffled order: the composite unlit and the composite lit,
// each back to back with its own memcpy of a 256 MiB buffer (on the pool: one band of it per job). The limit of a
// composite is the time memcpy's rate gives for the bytes it must move (8 bytes read per cell of each layer, 4 written
// per pixel; memcpy moves twice its length). Counters: the medians of the per-round fractions of the limit (unlit and
// lit), of lit / unlit time, and of lit / unlit processor time (every thread's: a shared machine's preemption
// stretches the real times, not that). Beside them the floor of the over's rule: its table reads and
// mixes alone over as many pixels as the layers hold partly covering cells (BenchOverRule.h, the fastest
// way, timed on one thread over a block that stays in the cache; on the pool divided by the workers).
// unlit/rule is that floor over the unlit time, unlit/bound the larger of it and the limit over it. And the
// floor of the straight over itself (OverFloorSeconds, likewise divided on the pool): unlit/over is it over
// the unlit time, what of the composite's time the over would take with no cell waiting on memory.
// Beside the ratios, the unlit composite's own real and processor times (medians, ms).
// The straight over's own floor: every layer's row laid over the paper as the compositor lays it (one
// call per layer row across the tiles' runs, normal mode at full weight), but with cells the cache holds:
// the first four rows of the first tile row over and over, so no cell waits on memory. 0 where the over
// has no straight form on this processor.
// stack: the rows laid by one call for the whole stack (LayerOverStackRow); 0 where it has no form. The
// processor time taken goes to cpuSeconds where given.
double OverFloorSeconds(Painting& painting, bool stack = false, double* cpuSeconds = nullptr)
{
    constexpr int32_t kRows = 4;
    constexpr int32_t kRuns = kWidth / kLayerCellRunCells;
    const LayerArray& layers = painting.canvas.GetLayerManager()->GetLayers();
    std::vector<const PaintCell*> runs;
    for (int32_t l = 0; l < kLayers; ++l) {
        CPaintCellMap* map = static_cast<CLayer*>(layers[l])->GetCellMap();
        for (int32_t r = 0; r < kRows; ++r) {
            for (int32_t t = 0; t < kRuns; ++t)
                runs.push_back(map->LoadTile(t)->Cells() + r * kLayerCellRunCells);
        }
    }
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, kLayerBlendNormal, kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    std::vector<uint32_t> row(static_cast<size_t>(kWidth));
    bool laid = true;
    const std::clock_t cpuStart = std::clock();
    const double seconds = SecondsOf([&] {
        for (int32_t y = 0; y < kHeight && laid; ++y) {
            std::fill(row.begin(), row.end(), painting.renderer.paper.nColour);
            if (stack) {
                LayerStackRow rows[kLayers];
                for (int32_t l = 0; l < kLayers; ++l)
                    rows[l] = { { runs.data() + (l * kRows + y % kRows) * kRuns }, 256 };
                laid = LayerOverStackRow(&pair, row.data(), rows, kLayers, kWidth, tables) == kWidth;
                continue;
            }
            for (int32_t l = 0; l < kLayers; ++l) {
                const LayerCellRuns cells { runs.data() + (l * kRows + y % kRows) * kRuns };
                laid = laid && LayerOverCellRunsRow(&pair, row.data(), cells, kWidth, 256, tables) == kWidth;
            }
        }
    });
    if (cpuSeconds)
        *cpuSeconds = laid ? static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC : 0.0;
    return laid ? seconds : 0.0;
}

struct CopyJob {
    const uint8_t* from;
    uint8_t* to;
    size_t bytes;
};

void CopyJobProc(uintptr_t arg)
{
    auto* job = reinterpret_cast<CopyJob*>(arg);
    std::memcpy(job->to, job->from, job->bytes);
}

void BM_CompositeBesideMemcpy(benchmark::State& state)
{
    Painting& painting = ThePainting();
    const int32_t workers = state.range(0) ? PoolWorkers() : 1;
    WorkerPoolScope scope(std::max(workers, 1), workers);
    constexpr size_t kCopyBytes = size_t { 256 } << 20;
    std::vector<uint8_t> from(kCopyBytes, 1), to(kCopyBytes, 2);
    auto copy = [&] {
        if (workers == 1) {
            std::memcpy(to.data(), from.data(), kCopyBytes);
            return;
        }
        CopyJob jobs[CPX3Renderer::kMaxBands];
        CJobCounter counter;
        const size_t share = kCopyBytes / CPX3Renderer::kMaxBands;
        for (int32_t i = 0; i < CPX3Renderer::kMaxBands; ++i) {
            jobs[i] = CopyJob { from.data() + i * share, to.data() + i * share, share };
            if (counter.RunFunction(&CopyJobProc, reinterpret_cast<uintptr_t>(&jobs[i])) != kResultOK)
                state.SkipWithError("a band could not be posted");
        }
        counter.WaitAll();
    };
    auto composite = [&](int32_t lit) {
        painting.renderer.SetLighting(lit);
        if (painting.renderer.Composite(painting.canvas.GetCompositeImage(), &painting.canvas, 1, 0, -1, nullptr, 0)
            != kResultOK)
            state.SkipWithError("composite failed");
    };
    const double compositeBytes = static_cast<double>(kPixels) * (8.0 * kLayers + 4.0);
    std::vector<double> unlitShare, litShare, litCost, litCostCpu, copyRate, limitMs, ruleMs, ruleShare, boundShare,
        overMs, overShare, unlitMs, unlitCpuMs, overCpuMs, stackMs, stackShare;
    std::mt19937 order(11);
    overrule::MixingPixels& mixing = painting.mixing;
    overrule::RequireWaysAgree(mixing, false);
    const auto blocks = static_cast<int32_t>(
        std::max<int64_t>(1, painting.mixingCells / static_cast<int64_t>(mixing.bottoms.size())));
    const double perCell = static_cast<double>(painting.mixingCells)
        / (static_cast<double>(blocks) * static_cast<double>(mixing.bottoms.size()) * workers);
    for (auto _ : state) {
        // The rule's floor: its reads and mixes of every cell it mixes, nothing else (per worker).
        const double rule = perCell * overrule::TimeRule(mixing, blocks, false, order).Best();
        // The over one layer at a time and the whole stack at once, in an order drawn by lot; the two
        // compared in processor time (a shared machine's preemption stretches the real times).
        const bool stackFirst = (order() & 1u) != 0;
        double overCpu = 0.0, stackCpu = 0.0;
        if (stackFirst)
            OverFloorSeconds(painting, true, &stackCpu);
        const double over = OverFloorSeconds(painting, false, &overCpu) / workers;
        if (!stackFirst)
            OverFloorSeconds(painting, true, &stackCpu);
        // Each composite is measured back to back with a copy of its own (the copy first or second by
        // lot), and its limit comes from that copy: the machine's state is the same for both.
        double times[2] = {}, limits[2] = {}, cpu[2] = {};
        int32_t runs[2] = { 0, 1 };
        std::shuffle(std::begin(runs), std::end(runs), order);
        for (int32_t run : runs) {
            double copySeconds = 0.0;
            const bool copyFirst = (order() & 1u) != 0;
            if (copyFirst)
                copySeconds = SecondsOf(copy);
            const std::clock_t cpuStart = std::clock();
            times[run] = SecondsOf([&] { composite(run); });
            cpu[run] = static_cast<double>(std::clock() - cpuStart);
            if (!copyFirst)
                copySeconds = SecondsOf(copy);
            limits[run] = compositeBytes / (2.0 * static_cast<double>(kCopyBytes) / copySeconds);
            copyRate.push_back(2.0 * static_cast<double>(kCopyBytes) / copySeconds / 1e9);
        }
        limitMs.push_back(1e3 * (limits[0] + limits[1]) / 2.0);
        unlitShare.push_back(limits[0] / times[0]);
        litShare.push_back(limits[1] / times[1]);
        litCost.push_back(times[1] / times[0]);
        litCostCpu.push_back(cpu[1] / cpu[0]);
        unlitMs.push_back(1e3 * times[0]);
        unlitCpuMs.push_back(1e3 * cpu[0] / CLOCKS_PER_SEC);
        ruleMs.push_back(1e3 * rule);
        ruleShare.push_back(rule / times[0]);
        boundShare.push_back(std::max(rule, limits[0]) / times[0]);
        overMs.push_back(1e3 * over);
        overShare.push_back(over / times[0]);
        overCpuMs.push_back(1e3 * overCpu);
        stackMs.push_back(1e3 * stackCpu);
        stackShare.push_back(overCpu > 0.0 ? stackCpu / overCpu : 0.0);
    }
    state.counters["unlit/limit"] = Median(unlitShare);
    state.counters["lit/limit"] = Median(litShare);
    state.counters["lit/unlit time"] = Median(litCost);
    state.counters["lit/unlit cpu"] = Median(litCostCpu);
    state.counters["memcpy GB/s"] = Median(copyRate);
    state.counters["limit ms"] = Median(limitMs);
    state.counters["rule ms"] = Median(ruleMs);
    state.counters["unlit/rule"] = Median(ruleShare);
    state.counters["unlit/bound"] = Median(boundShare);
    state.counters["over ms"] = Median(overMs);
    state.counters["unlit/over"] = Median(overShare);
    state.counters["unlit ms"] = Median(unlitMs);
    state.counters["unlit cpu ms"] = Median(unlitCpuMs);
    state.counters["over cpu ms"] = Median(overCpuMs);
    state.counters["stack cpu ms"] = Median(stackMs);
    state.counters["stack/over"] = Median(stackShare);
}

BENCHMARK(BM_CompositeBesideMemcpy)
    ->ArgNames({ "pool" })
    ->Arg(0)
    ->Arg(1)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_CompositeLimit)->ArgNames({ "pool" })->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composite)
    ->ArgNames({ "pool", "lit" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompositeSparse)
    ->ArgNames({ "pool", "lit" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompositeCovered)
    ->ArgNames({ "pool", "lit" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompositeDirtyRect)->ArgNames({ "pool" })->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
