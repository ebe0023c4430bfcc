// Dab throughput of the stroke road's renderer: a trivial tool laying one colour, dabs of radius 8, 32
// and 128 swept along a row of a 2048 x 1536 layer, on one thread and on the pool. Reports dabs/s and
// painted cells (MPix/s).

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CThreadPool.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tools/CToolBase.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

// Lays an opaque colour scaled by the coverage; counts nothing, so the renderer's own cost shows.
class TrivialTool : public CToolBase {
public:
    explicit TrivialTool(float radius)
        : m_radius(radius)
    {
        m_nToolID = 4903;
    }
    void RecomputeDerived() override { }
    float GetMinSize() override { return 2 * m_radius; }
    float GetMaxSize() override { return 2 * m_radius; }
    float GetDabSpacing(float size) override { return size * 0.25f; }
    void RenderDab(PaintCell* cell, int32_t, vCRPoint, float, int32_t coverage) override
    {
        cell->colour = (static_cast<uint32_t>(coverage > 255 ? 255 : coverage) << 24) | 0x00336699u;
        cell->thickness = static_cast<uint16_t>(cell->thickness + 1);
    }
    // One dab: the head (a vertical edge 2r long) moves right by a quarter of its size.
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        const float h = m_radius;
        const float step = m_radius * 0.5f;
        const float prev[4] = { x - step, y - h, x - step, y + h };
        const float cur[4] = { x, y - h, x, y + h };
        std::copy(prev, prev + 4, m_PrevHead.edge);
        std::copy(cur, cur + 4, m_CurHead.edge);
        m_CurHead.sample.x = x;
        m_CurHead.sample.y = y;
        m_CurHead.normal[0] = 0;
        m_CurHead.normal[1] = 1;
        m_CurHead.direction[0] = 1;
        m_CurHead.direction[1] = 0;
        m_PrevHead.direction[0] = 1;
        m_PrevHead.direction[1] = 0;
        vCRect changed;
        return RenderStrokeParallel(target, &changed);
    }

private:
    float m_radius;
};

void BM_DabThroughput(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    const bool pool = state.range(1) != 0;
    static CThreadPool threadPool(20);
    CThreadPool::SetAppPool(&threadPool);
    g_fThreading = pool ? 1 : 0;
    g_nWorkerCount = pool ? static_cast<int32_t>(std::max(2u, std::thread::hardware_concurrency())) : 1;

    CLayer layer;
    layer.SetSize(2048, 1536);
    CImage8 grain(4, 4);
    CPaintCellNav cells(layer.GetCellMap(), nullptr);
    CImNav8 grainNav(&grain, nullptr);
    SStrokeTarget target;
    target.layer = &layer;
    target.cells = &cells;
    target.grain = &grainNav;
    TrivialTool tool(radius);

    float x = radius;
    float y = 768;
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool.Dab(&target, x, y));
        ++dabs;
        x += radius * 0.5f;
        if (x > 2048 - radius) {
            x = radius;
            y = y > 1200 ? 300 : y + 2 * radius;
        }
    }
    // Each dab paints about a strip of 2r rows and r / 2 columns.
    const double cellsPerDab = 2.0 * static_cast<double>(radius) * static_cast<double>(radius) * 0.5;
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
    state.counters["MPix/s"]
        = benchmark::Counter(static_cast<double>(dabs) * cellsPerDab / 1e6, benchmark::Counter::kIsRate);
    g_fThreading = 1;
}

} // namespace

BENCHMARK(BM_DabThroughput)
    ->ArgNames({ "radius", "pool" })
    ->Args({ 8, 0 })
    ->Args({ 8, 1 })
    ->Args({ 32, 0 })
    ->Args({ 32, 1 })
    ->Args({ 128, 0 })
    ->Args({ 128, 1 })
    ->UseRealTime();
