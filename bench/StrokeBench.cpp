// Dab throughput of the stroke road's renderer: a trivial tool laying one colour, dabs of radius 8, 32
// and 128 swept along a row of a 2048 x 1536 layer, on one thread and on the pool. Reports dabs/s and
// painted cells (MPix/s).

#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CThreadPool.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tools/CToolBase.h>

#include <benchmark/benchmark.h>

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
    void RenderDab(PaintCell* cell, int32_t, vCRPoint, float, int32_t coverage, DabCellAt) override
    {
        cell->colour = (static_cast<uint32_t>(coverage > 255 ? 255 : coverage) << 24) | 0x00336699u;
        cell->thickness = static_cast<uint16_t>(cell->thickness + 1);
    }
    // One dab: the head (a vertical edge 2r long) moves right by a quarter of its size.
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        bench::PlaceVerticalHead(m_PrevHead, m_CurHead, x, y, m_radius, m_radius * 0.5f);
        vCRect changed;
        return RenderStrokeParallel(target, &changed);
    }

private:
    float m_radius;
};

void BM_DabThroughput(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::UseDabPool(state.range(1) != 0);

    CLayer layer;
    BenchRequire(layer.SetSize(2048, 1536), "layer size");
    CImage8 grain(4, 4);
    CPaintCellNav cells(layer.GetCellMap(), nullptr);
    CImNav8 grainNav(&grain, nullptr);
    SStrokeTarget target;
    target.layer = &layer;
    target.cells = &cells;
    target.grain = &grainNav;
    TrivialTool tool(radius);

    bench::DabSweep sweep { 2048, radius, radius * 0.5f, radius, 768 };
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool.Dab(&target, sweep.x, sweep.y));
        ++dabs;
        sweep.Next();
    }
    // Each dab paints about a strip of 2r rows and r / 2 columns.
    const double cellsPerDab = 2.0 * static_cast<double>(radius) * static_cast<double>(radius) * 0.5;
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
    state.counters["MPix/s"]
        = benchmark::Counter(static_cast<double>(dabs) * cellsPerDab / 1e6, benchmark::Counter::kIsRate);
    g_fThreading = 1;
}

} // namespace

BENCHMARK(BM_DabThroughput)->Apply(bench::DabRadiusAndPoolArguments);
