// The ink pen's and the gloop pen's cost. BM_InkGloopDab: single dabs (nib stamps for the ink pen) of
// radius 8, 32 and 128 swept along the rows of a 2048 x 1536 layer over striped paper, each through
// the pen's own stroke step, on one thread and on the pool: dabs/s and dab MPix/s (pi r^2 per dab).
// The ink pen's stamps are not recorded (as in its redraw), so the record does not grow without end;
// the gloop stands upright (tilt 1). BM_InkGloopBesideLibmypaint (with PX_BENCH_PEERS and libmypaint
// installed): the pen's dabs, the same dabs over flat paper (strength 0: no grain scan and no grain
// term per pixel) and libmypaint's dabs of the same radius on its fixed tiled surface (hard, hardness
// 1, beside the ink pen; soft, hardness 0.5, beside the gloop; opaque, one dab per atomic pass; our
// layers have every tile made beforehand, as libmypaint's surface has its memory), ours on one thread
// or the pool, interleaved in a random order per round; the medians over the rounds of the three rates,
// of the ratios within each round and of the grain share (1 - flat time / striped time).
// BM_InkRedraw: the ink pen's stroke-end redraw of a 2000-sample stroke with Line Smoothing 0.3 and
// Taper 0.5: the real time from the lift (FinishStroke) to its return after the last refresh. Figures
// only; nothing is asserted.

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRounds.h"

#include <resources/ResourceIds.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::BrushDabs;
using bench::kWidth;
using bench::Layer;

enum PenKind : int64_t { kInk = 0, kGloop };
const char* PenName(int64_t kind)
{
    return kind == kInk ? "ink pen" : "gloop pen";
}

// Sizes: the setting that makes the nib 2r across at full pressure (raw = min + s (max - min)).
class InkDabs : public BrushDabs<CInkPen> {
public:
    explicit InkDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - kMinSize) / (kMaxSize - kMinSize))
    {
        m_fReplaying = 1;
    }
};
class GloopDabs : public BrushDabs<CGloopPen> {
public:
    explicit GloopDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - kMinSize) / (kMaxSize - kMinSize))
    {
        Sample().tilt = 1.0f;
    }
};

class PenDabber {
public:
    virtual ~PenDabber() = default;
    virtual int32_t Dab(SStrokeTarget* target, float x, float y) = 0;
    virtual float Spacing() = 0;
};
template<typename Dabs> class StepDabber : public PenDabber {
public:
    explicit StepDabber(float radius)
        : m_dabs(radius)
    {
    }
    int32_t Dab(SStrokeTarget* target, float x, float y) override { return m_dabs.StepDab(target, x, y); }
    float Spacing() override { return m_dabs.Spacing(); }

private:
    Dabs m_dabs;
};

std::unique_ptr<PenDabber> MakePen(int64_t kind, float radius)
{
    if (kind == kInk)
        return std::make_unique<StepDabber<InkDabs>>(radius);
    return std::make_unique<StepDabber<GloopDabs>>(radius);
}

void PenArguments(benchmark::internal::Benchmark* b)
{
    bench::KindRadiusAndPoolArguments(b, "pen", kGloop + 1);
}

// Dab centres at least a quarter radius apart, so a batch sweeps the layer rather than piling up.
float SweepStep(PenDabber& pen, float radius)
{
    return std::max(pen.Spacing(), radius / 4);
}

void BM_InkGloopDab(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const float radius = static_cast<float>(state.range(1));
    state.SetLabel(PenName(kind));
    bench::DabWorld world(state.range(2) != 0);
    Layer layer;
    std::unique_ptr<PenDabber> pen = MakePen(kind, radius);
    bench::DabSweep sweep { kWidth, radius, SweepStep(*pen, radius), radius, 300 };
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pen->Dab(&layer.target, sweep.x, sweep.y));
        ++dabs;
        sweep.Next();
    }
    const double r = static_cast<double>(radius);
    const double count = static_cast<double>(dabs);
    state.counters["dabs/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["dab MPix/s"]
        = benchmark::Counter(count * 3.14159265358979 * r * r / 1e6, benchmark::Counter::kIsRate);
}

void BM_InkRedraw(benchmark::State& state)
{
    bench::DabWorld world(state.range(0) != 0);
    bench::TimeStrokeEnd(
        state, 2000, "redrawn samples",
        [] {
            auto pen = std::make_unique<CInkPen>();
            pen->ResetToDefaults();
            pen->SetSize(0.2f);
            (void)pen->SetProperty(ResourceIds::kPropLineSmoothing, 0.3f); // always 0
            (void)pen->SetProperty(ResourceIds::kPropTaper, 0.5f); // always 0
            return pen;
        },
        [](CInkPen& pen) { return pen.GetSamples().GetCount(); });
}

#if PX_BENCH_MYPAINT
void BM_InkGloopBesideLibmypaint(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const float radius = static_cast<float>(state.range(1));
    state.SetLabel(PenName(kind));
    bench::DabWorld world(state.range(2) != 0);
    // Side 0 the pen on the striped paper, 1 the same dabs on flat paper, 2 libmypaint.
    Layer layer, flatLayer;
    layer.MakeEveryTile();
    flatLayer.MakeEveryTile();
    flatLayer.target.grainStrength = 0;
    std::unique_ptr<PenDabber> pens[2] = { MakePen(kind, radius), MakePen(kind, radius) };
    SStrokeTarget* targets[2] = { &layer.target, &flatLayer.target };
    bench::MypaintSide mypaint(radius);
    const float hardness = kind == kInk ? 1.0f : 0.5f;
    const float step = SweepStep(*pens[0], radius);
    bench::DabSweep sweeps[3] = { { kWidth, radius, step, radius, 300 }, { kWidth, radius, step, radius, 300 },
        { kWidth, radius, step, radius, 300 } };
    // Batches of about the same painted area for every radius.
    const int32_t dabs = std::max(20, static_cast<int32_t>(60000.0f / (radius * radius)));
    std::mt19937 order(20261215u);
    int32_t sides[3] = { 0, 1, 2 };
    bench::PaperBesidePeer figures;
    for (auto _ : state) {
        std::shuffle(sides, sides + 3, order);
        double time[3] = { 0, 0, 0 };
        for (int32_t side : sides) {
            bench::DabSweep& sweep = sweeps[side];
            time[side] = SecondsOf([&] {
                for (int32_t d = 0; d < dabs; ++d, sweep.Next()) {
                    if (side < 2)
                        benchmark::DoNotOptimize(pens[side]->Dab(targets[side], sweep.x, sweep.y));
                    else
                        mypaint.Dab(sweep.x, sweep.y, hardness);
                }
            });
        }
        figures.Add(static_cast<double>(dabs), time[0], time[1], time[2]);
    }
    figures.Report(state, static_cast<double>(radius), "grain share");
}
#endif

} // namespace

BENCHMARK(BM_InkGloopDab)->Apply(PenArguments);
BENCHMARK(BM_InkRedraw)
    ->ArgNames({ "pool" })
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_InkGloopBesideLibmypaint)->Apply(PenArguments)->Iterations(15)->Unit(benchmark::kMillisecond);
#endif
