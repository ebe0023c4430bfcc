// The sticker spray's cost.
// BM_StickerSprayStroke: a stroke of 2000 samples 4 pixels apart snaking over a 2048 x 1536 paint layer,
// stamping 128-pixel stickers (scale 1, a soft shadow) every 64 pixels, on one thread and on the pool.
// Counters: placements/s over the stroke, the mean and the 99th percentile of the time per sample (ms;
// the brushes' goal is a 99th percentile under 8 ms).
// BM_StickerStampAgainstDeposit: a 512 x 512 sticker rendered once, then per round its blend into a paint
// layer (the stamp's bands) and, in the same round, a plain deposit pass over the same 512 x 512 cells
// (the cells' memory-bandwidth bound, as BM_CellArithmetic of CellBench measures it), on one thread and
// on the pool. Counters: the medians over the rounds of both MPix/s and of their ratio within a round
// (deposit over stamp; the goal is at most 2).
// BM_StickerStampWithRender: the whole stamp of the 512 x 512 sticker, its rendering included (MPix/s).
// Figures only; nothing is asserted.

#include "BenchRequire.h"

#include <bench/BenchRounds.h>

#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <stickers/CSticker.h>
#include <stickers/CStickerGun.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerBands.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A sheet of one side x side sticker: a disc of colour shading from orange to violet, soft at its rim.
std::unique_ptr<CStickerSheet> DiscSheet(int32_t side)
{
    auto sheet = std::make_unique<CStickerSheet>();
    auto* image = new CImage(side, side);
    {
        CImNav nav(image);
        const float r = static_cast<float>(side) * 0.5f;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
                const float edge = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                const auto a = static_cast<uint32_t>(edge * 255.0f);
                const auto t = static_cast<uint32_t>(255 * y / side);
                nav.PixelRow(y)[x] = a << 24 | (255 - t / 2) << 16 | (128 - t / 4) << 8 | t;
            }
        }
    }
    BenchRequire(sheet->SetStickerImage(0, 4, image), "sticker");
    sheet->GetSticker(0)->SetSheetPosition({ 0.5f, 0.5f });
    sheet->SetGrid(1, 1);
    sheet->SetSize(side, side);
    const uint8_t id[16] = { 0x51, 0x7C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    sheet->SetIdentifier(id);
    sheet->UpdateLargestSticker();
    return sheet;
}

// The workers of one case: one thread, or the pool with as many workers as the machine has (at least 2).
class Workers {
public:
    explicit Workers(bool pool)
        : m_savedWorkers(g_nWorkerCount)
        , m_savedThreading(g_fThreading)
    {
        static CThreadPool threads(16);
        CThreadPool::SetAppPool(&threads);
        g_nWorkerCount = pool ? static_cast<int32_t>(std::max(2u, std::thread::hardware_concurrency())) : 1;
        g_fThreading = pool ? 1 : 0;
    }
    ~Workers()
    {
        g_nWorkerCount = m_savedWorkers;
        g_fThreading = m_savedThreading;
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    int32_t m_savedWorkers;
    int32_t m_savedThreading;
};

// A paint layer and the stroke target over it.
struct Paint {
    Paint(int32_t width, int32_t height)
    {
        BenchRequire(layer.SetSize(width, height), "layer");
        cells = std::make_unique<CPaintCellNav>(layer.GetCellMap(), nullptr);
        target.layer = &layer;
        target.cells = cells.get();
    }
    CLayer layer;
    std::unique_ptr<CPaintCellNav> cells;
    SStrokeTarget target;
};

// The spray stepped sample by sample as the stroke road steps it.
class SteppedSpray : public CStickerGun {
public:
    void Begin()
    {
        m_nStepCount = 0;
        m_Random = RandomState { 1234u, 5678u };
    }
    int32_t Step(SStrokeTarget* target, float x, float y)
    {
        CStrokePoint sample;
        sample.x = x;
        sample.y = y;
        m_PrevHead.sample = m_nStepCount == 0 ? sample : m_CurHead.sample;
        m_CurHead.sample = sample;
        vCRect changed {};
        const int32_t result = m_nStepCount == 0 ? BeginToolStroke(target, &changed) : StrokeStep(target, &changed);
        ++m_nStepCount;
        return result;
    }
};

void BM_StickerSprayStroke(benchmark::State& state)
{
    constexpr int32_t kSamples = 2000;
    Workers workers(state.range(0) != 0);
    auto sheet = DiscSheet(128);
    SteppedSpray spray;
    CStickerGun::SSettings settings = spray.GetSettings();
    settings.weights[CStickerGun::kScale][CStickerGun::kConstant] = 1.0f;
    settings.weights[CStickerGun::kScale][CStickerGun::kFirstInput + 4] = 0;
    settings.weights[CStickerGun::kOpacity][CStickerGun::kConstant] = 1.0f;
    settings.distanceOnly = 1;
    spray.SetSettings(settings);
    spray.SetCurrentSheet(sheet->Handle());
    spray.SetSize((128.0f - CStickerGun::kMinSize) / 64.0f); // the sticker's size: 128 pixels
    Paint paint(2048, 1536);
    std::vector<double> perSample;
    perSample.reserve(static_cast<size_t>(kSamples) * 4);
    int64_t placements = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const int32_t before = spray.PlacementCount();
        spray.Begin();
        const auto strokeStart = Clock::now();
        for (int32_t i = 0; i < kSamples; ++i) {
            // Rows 200 pixels apart, 1800 pixels long, walked back and forth.
            const int32_t along = (i * 4) % 1800, row = (i * 4) / 1800;
            const float x = 120.0f + static_cast<float>(row % 2 ? 1800 - along : along);
            const float y = 150.0f + 200.0f * static_cast<float>(row % 7);
            const auto start = Clock::now();
            const int32_t result = spray.Step(&paint.target, x, y);
            perSample.push_back(Ms(Clock::now() - start));
            if (result != 2) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        totalMs += Ms(Clock::now() - strokeStart);
        placements += spray.PlacementCount() - before;
    }
    std::sort(perSample.begin(), perSample.end());
    state.counters["placements/s"] = static_cast<double>(placements) / (totalMs / 1000.0);
    state.counters["ms/sample"] = totalMs / static_cast<double>(perSample.size());
    state.counters["p99 ms/sample"] = perSample[perSample.size() * 99 / 100];
    state.counters["placements/stroke"]
        = static_cast<double>(placements) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_StickerSprayStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One deposit pass over the 512 x 512 cells at (left, top), in the stamp's row bands.
struct DepositPass {
    CPaintCellMap* map;
    vCRect area;
};

void DepositRows(const void* context, int32_t first, int32_t end)
{
    const auto& pass = *static_cast<const DepositPass*>(context);
    const GammaTables* tables = &GetGammaTables();
    CPaintCellNav nav(pass.map, &pass.area);
    for (int32_t r = first; r < end; ++r) {
        nav.Position(0, r);
        for (int32_t x = 0; x < pass.area.right - pass.area.left; ++x) {
            PaintCell* cell = nav.NextCell(0);
            if (cell)
                PaintCellDeposit(cell, 0x80C04020u | (static_cast<uint32_t>(x & 0x7F) << 24), 0x80, 40, tables);
        }
    }
}

// The 512 x 512 sticker placed at the centre of a 1024 x 1024 layer, without a shadow.
SStickerPlacement Centre512(const CStickerSheet& sheet)
{
    SStickerPlacement p;
    InitStickerPlacement(&p);
    p.nSheet = sheet.Handle();
    p.fX = 512.0f;
    p.fY = 512.0f;
    p.fSize = 512.0f;
    p.nShadowColour = 0;
    return p;
}

void BM_StickerStampAgainstDeposit(benchmark::State& state)
{
    Workers workers(state.range(0) != 0);
    auto sheet = DiscSheet(512);
    Paint paint(1024, 1024);
    CStickerGun spray;
    SStickerInstance instance;
    StickerRenderTarget where;
    where.limit = vCRect { 0, 0, 1024, 1024 };
    BenchRequire(SetStickerPlacement(&instance, Centre512(*sheet), 1, 1, where), "render");
    const double pixels = static_cast<double>(instance.rBounds.right - instance.rBounds.left)
        * static_cast<double>(instance.rBounds.bottom - instance.rBounds.top);
    Paint deposit(1024, 1024);
    const DepositPass pass { deposit.layer.GetCellMap(), instance.rBounds };
    std::vector<double> stampRates, depositRates, ratios;
    for (auto _ : state) {
        vCRect changed {};
        const auto a = Clock::now();
        BenchRequire(spray.StampRendered(&paint.target, instance, &changed), "stamp");
        const auto b = Clock::now();
        RunStickerRowBands(pass.area.bottom - pass.area.top, &DepositRows, &pass);
        const auto c = Clock::now();
        const double stamp = pixels / 1e6 / (Ms(b - a) / 1000.0);
        const double laid = pixels / 1e6 / (Ms(c - b) / 1000.0);
        stampRates.push_back(stamp);
        depositRates.push_back(laid);
        ratios.push_back(laid / stamp);
    }
    state.counters["stamp MPix/s"] = Median(stampRates);
    state.counters["deposit MPix/s"] = Median(depositRates);
    state.counters["deposit/stamp"] = Median(ratios);
}
BENCHMARK(BM_StickerStampAgainstDeposit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StickerStampWithRender(benchmark::State& state)
{
    Workers workers(state.range(0) != 0);
    auto sheet = DiscSheet(512);
    Paint paint(1024, 1024);
    CStickerGun spray;
    const SStickerPlacement placement = Centre512(*sheet);
    for (auto _ : state) {
        vCRect changed {};
        BenchRequire(spray.StampSticker(&paint.target, placement, &changed), "stamp");
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 512.0 * 512.0 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StickerStampWithRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
