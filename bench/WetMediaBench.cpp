// The paint tube's and the watercolour's cost. BM_TubeDab: single tube dabs (the base's swept strip
// with the tube's bead per cell) at radius 8, 32 and 128 swept along the rows of a 2048 x 1536 layer
// over striped paper, on one thread and on the pool. BM_WaterColourDab: one watercolour stroke step (a
// dab) at the same radii over a layer striped with wet paint, in its three ways of painting: mode 0
// the wash (pigment blur, wet mask grown through the wet paint and softened, pick-up, deposit), mode 1
// the flat wash (no wet mask), mode 2 the coverage mode (no pigment blur, no pick-up; the coverage
// tiles take the deposit). The differences between the modes measure the wet mask's and the
// pick-up's and blur's share of a dab. Counters: dabs/s and dab MPix/s (the dab's area pi r^2 per dab).
// BM_WetMediaBesideLibmypaint (with PX_BENCH_PEERS and libmypaint installed): the tube and the
// watercolour beside libmypaint's soft dab and its smudging dab (the colour under the dab taken and
// laid back, as its brush engine does with its smudge setting on), on one thread at radius 8, 32 and
// 128. Each iteration is one round in which every side runs a batch in a random order; the counters
// are the medians over the rounds of each side's dab-area rate and of the ratios taken within each
// round (the tube against the soft dab, the watercolour against the smudging dab). Figures only;
// nothing is asserted.

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CPaintCellNav.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::Layer;

// Bands of wet paint 16 rows high every 48 rows: the watercolour's wet mask spreads through them and
// its pick-up takes from them.
void PaintWetBands(Layer& layer)
{
    PaintCell wet { 0xFF3050A0u, 200, 0x81, 0 };
    for (int32_t y = 0; y < kHeight; y += 48) {
        const vCRect band { 0, y, kWidth, std::min(y + 16, kHeight) };
        CPaintCellNav nav(layer.layer.GetCellMap(), &band);
        nav.FillRect(&wet);
    }
}

// S = 4 + 71 s at full pressure.
class TubeDabs : public bench::BrushDabs<CTubeNew> {
public:
    explicit TubeDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - 4.0f) / 71.0f)
    {
    }
};

// A watercolour painting one stroke step a dab spacing long. S = 3 + 77 s at full pressure.
class WaterDabs : public CWaterColour {
public:
    WaterDabs(float radius, int32_t mode)
        : m_radius(radius)
    {
        ReinitialiseProperties();
        SetPlayback(1);
        SetSize((2.0f * radius - 3.0f) / 77.0f);
        BenchRequire(SetProperty(ResourceIds::kPropFlatWash, mode == 1 ? 1.0f : 0.0f), "flat wash");
        BenchRequire(SetProperty(ResourceIds::kPropCoverageMode, mode == 2 ? 1.0f : 0.0f), "coverage mode");
        BenchRequire(SetProperty(ResourceIds::kPropPigmentLoad, 1.0f), "pigment load");
        m_nStepCount = 5;
        m_CurHead.sample.pressure = 1.0f;
        m_PrevHead.sample.pressure = 1.0f;
        m_PrevHead.grainMin = -1;
        PrepareForStroke();
        UpdateHeadColour();
    }
    float Spacing() { return GetDabSpacing(2.0f * m_radius); }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        m_PrevDabPos = { x - Spacing(), y };
        m_PrevHead.sample = m_CurHead.sample;
        m_CurHead.sample.x = x;
        m_CurHead.sample.y = y;
        vCRect changed;
        const int32_t result = StrokeStep(target, &changed);
        // The coverage mode's tiles would otherwise grow over the whole layer: a stroke ends now and then.
        if (GetCoverageMode() && x <= m_radius + Spacing())
            target->cells->Map()->FreeTransitTiles();
        return result == 2 ? 0 : result;
    }

private:
    float m_radius;
};

void BM_TubeDab(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(state.range(1) != 0);
    Layer layer;
    TubeDabs tube(radius);
    bench::TimeDabSweep(state, tube, &layer.target, kWidth, radius);
}

void BM_WaterColourDab(benchmark::State& state)
{
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const float radius = static_cast<float>(state.range(1));
    bench::DabWorld world(state.range(2) != 0);
    Layer layer;
    PaintWetBands(layer);
    WaterDabs water(radius, mode);
    bench::TimeDabSweep(state, water, &layer.target, kWidth, radius);
}

void WaterArguments(benchmark::internal::Benchmark* b)
{
    bench::KindRadiusAndPoolArguments(b, "mode", 3);
}

#if PX_BENCH_MYPAINT
void BM_WetMediaBesideLibmypaint(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(false);
    // Sides: 0 the tube, 1 the watercolour, 2 libmypaint's soft dab, 3 its smudging dab.
    constexpr int32_t kSides = 4;
    Layer tubeLayer, waterLayer;
    PaintWetBands(waterLayer);
    TubeDabs tube(radius);
    WaterDabs water(radius, 0);
    bench::MypaintSide soft(radius), smudge(radius);
    smudge.PaintBeforehand();
    bench::DabRounds rounds(radius, { tube.Spacing(), water.Spacing(), radius * 0.5f, radius * 0.5f });
    std::vector<double> ratios[2];
    for (auto _ : state) {
        const std::vector<double>& rate = rounds.Run([&](int32_t side, float x, float y) {
            if (side == 0)
                benchmark::DoNotOptimize(tube.Dab(&tubeLayer.target, x, y));
            else if (side == 1)
                benchmark::DoNotOptimize(water.Dab(&waterLayer.target, x, y));
            else if (side == 2)
                soft.Dab(x, y);
            else
                smudge.SmudgeDab(x, y);
        });
        ratios[0].push_back(rate[0] / rate[2]);
        ratios[1].push_back(rate[1] / rate[3]);
    }
    const char* names[kSides] = { "tube", "watercolour", "mypaint soft", "mypaint smudge" };
    rounds.SetRateCounters(state, names);
    state.counters["tube/mypaint soft"] = bench::Median(ratios[0]);
    state.counters["watercolour/mypaint smudge"] = bench::Median(ratios[1]);
}
#endif

} // namespace

BENCHMARK(BM_TubeDab)->Apply(bench::DabRadiusAndPoolArguments);
BENCHMARK(BM_WaterColourDab)->Apply(WaterArguments);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_WetMediaBesideLibmypaint)->Apply(bench::BesidePeerRadiusArguments);
#endif
