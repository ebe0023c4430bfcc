// The airbrush's and the glitter's cost. BM_SprayDab: single spray steps of the soft airbrush, the
// airbrush with spatter (hardness 0.5, spatter 0.5: droplets stamped over the continuous spray) and the
// glitter (mixed shapes) at radius 8, 32 and 128, swept along the rows of a 2048 x 1536 layer, on one
// thread and on the pool (the airbrush bands its rows; the droplets and the glitter run on the stroke's
// thread). Counters: dabs/s and dab MPix/s (the footprint's area pi r^2 per dab).
// BM_SprayBesideLibmypaint (with PX_BENCH_PEERS and libmypaint installed): the three beside libmypaint's
// dabs of the same radius on its fixed tiled surface, on one thread: its soft dab (hardness 0.2) for the
// soft airbrush, and the same dab at a random offset within the radius for the spatter and the glitter.
// Each iteration is one round in which every side runs a batch in a random order; the counters are the
// medians over the rounds of each side's dab-area rate and of the ratios taken within each round.
// BM_SprayTableSetup: the time the airbrush takes to rebuild its tables (profile, acceptance table and
// droplet stamps) when the hardness and the spatter change, against a frame of 16.7 ms.
// Figures only; nothing is asserted.

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRequire.h"

#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <tools/CAirBrushNew.h>
#include <tools/CGlitterGun.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::Layer;

enum Kind : int32_t { kSoft = 0, kSpatter = 1, kGlitter = 2, kKinds = 3 };

// The airbrush's block with the hardness and the spatter (they have no property).
void SetHardnessAndSpatter(CAirBrushNew& airbrush, float hardness, float spatter)
{
    vCMemFile stream;
    const float floats[] = { 0, 0 };
    for (float f : floats)
        BenchRequire(stream.WriteFloat(f), "block");
    BenchRequire(stream.WriteLong(1) | stream.WriteLong(0) | stream.WriteFloat(1.0f), "block");
    BenchRequire(stream.WriteFloat(hardness) | stream.WriteFloat(spatter), "block");
    BenchRequire(stream.Seek(0), "block");
    BenchRequire(airbrush.ReadToolSettings(&stream, 28), "block");
}

// A sprayer placed step by step along a row, as a stroke step places it: the previous and the current
// sample one spacing apart at full pressure, upright, without a canvas (no undo blocks).
template<typename Tool> class SprayDabs : public Tool {
public:
    SprayDabs(float radius, float size)
        : m_radius(radius)
    {
        this->ReinitialiseProperties();
        this->SetSize(size);
    }
    float Spacing() { return this->GetDabSpacing(2.0f * m_radius); }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        bench::PlaceVerticalHead(this->m_PrevHead, this->m_CurHead, x, y, m_radius, Spacing());
        this->m_PrevHead.sample = this->m_CurHead.sample;
        this->m_PrevHead.sample.x = x - Spacing();
        this->m_PrevDabPos = { x - Spacing(), y };
        this->m_pCanvas = nullptr;
        ++this->m_nStepCount;
        this->PrepareForStroke();
        vCRect changed;
        return this->StrokeStep(target, &changed);
    }

private:
    float m_radius;
};

// The sprayer of a kind at a radius: the airbrush's diameter is 1 + 99 size, the glitter's 5 + 135 size
// at full pressure.
class Sprayer {
public:
    Sprayer(Kind kind, float radius)
    {
        if (kind == kGlitter) {
            m_glitter = std::make_unique<SprayDabs<CGlitterGun>>(radius, (2.0f * radius - 5.0f) / 135.0f);
            BenchRequire(m_glitter->SetProperty(ResourceIds::kPropFlakeShape, 4.0f), "shape");
        } else {
            m_airbrush = std::make_unique<SprayDabs<CAirBrushNew>>(radius, (2.0f * radius - 1.0f) / 99.0f);
            if (kind == kSpatter)
                SetHardnessAndSpatter(*m_airbrush, 0.5f, 0.5f);
        }
    }
    float Spacing() { return m_glitter ? m_glitter->Spacing() : m_airbrush->Spacing(); }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        return m_glitter ? m_glitter->Dab(target, x, y) : m_airbrush->Dab(target, x, y);
    }

private:
    std::unique_ptr<SprayDabs<CAirBrushNew>> m_airbrush;
    std::unique_ptr<SprayDabs<CGlitterGun>> m_glitter;
};

const char* const kNames[kKinds] = { "soft", "spatter", "glitter" };

void BM_SprayDab(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    const bool pool = state.range(1) != 0;
    const Kind kind = static_cast<Kind>(state.range(2));
    bench::DabWorld world(pool);
    Layer layer;
    Sprayer sprayer(kind, radius);
    bench::DabSweep sweep { kWidth, radius, sprayer.Spacing(), radius, 300 };
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sprayer.Dab(&layer.target, sweep.x, sweep.y));
        sweep.Next();
        ++dabs;
    }
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
    const double area = 3.14159265358979 * static_cast<double>(radius) * static_cast<double>(radius) / 1e6;
    state.counters["dab MPix/s"] = benchmark::Counter(static_cast<double>(dabs) * area, benchmark::Counter::kIsRate);
    state.SetLabel(kNames[kind]);
}

void SprayArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "radius", "pool", "kind" });
    for (int64_t kind : { 0, 1, 2 })
        for (int64_t radius : { 8, 32, 128 })
            for (int64_t pool : { 0, 1 })
                b->Args({ radius, pool, kind });
    b->UseRealTime();
}

void BM_SprayTableSetup(benchmark::State& state)
{
    // Each iteration changes both the hardness and the spatter, so all three tables are rebuilt.
    CAirBrushNew airbrush;
    airbrush.ReinitialiseProperties();
    int32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SetHardnessAndSpatter(airbrush, (i % 2) ? 0.25f : 0.75f, (i % 2) ? 0.5f : 0.125f);
        airbrush.PrepareForStroke();
        ++i;
        state.ResumeTiming();
        airbrush.UpdateSprayTables();
        benchmark::DoNotOptimize(airbrush.SprayProfile()[100]);
    }
}

#if PX_BENCH_MYPAINT
void BM_SprayBesideLibmypaint(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(false);
    // Sides 0..2 ours, 3 libmypaint's soft dab, 4 its soft dab at a random offset.
    constexpr int32_t kSides = 5;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::unique_ptr<Sprayer>> sprayers;
    for (int32_t kind = 0; kind < kKinds; ++kind) {
        layers.push_back(std::make_unique<Layer>());
        sprayers.push_back(std::make_unique<Sprayer>(static_cast<Kind>(kind), radius));
    }
    bench::MypaintSide soft(radius), scattered(radius);
    std::vector<float> steps;
    for (int32_t side = 0; side < kSides; ++side)
        steps.push_back(side < kKinds ? sprayers[static_cast<size_t>(side)]->Spacing() : radius / 16.0f * 2.0f + 1.0f);
    bench::DabRounds rounds(radius, steps);
    std::mt19937& order = rounds.Order();
    std::uniform_real_distribution<float> offset(-radius, radius);
    std::vector<double> ratios[kKinds];
    for (auto _ : state) {
        const std::vector<double>& rate = rounds.Run([&](int32_t side, float x, float y) {
            if (side < kKinds)
                benchmark::DoNotOptimize(
                    sprayers[static_cast<size_t>(side)]->Dab(&layers[static_cast<size_t>(side)]->target, x, y));
            else if (side == 3)
                soft.Dab(x, y, 0.2f);
            else
                scattered.Dab(x + offset(order), y + offset(order), 0.2f);
        });
        for (int32_t kind = 0; kind < kKinds; ++kind)
            ratios[kind].push_back(rate[static_cast<size_t>(kind)] / rate[kind == kSoft ? 3 : 4]);
    }
    const char* names[kSides] = { "soft", "spatter", "glitter", "mypaint soft", "mypaint offset" };
    rounds.SetRateCounters(state, names);
    for (int32_t kind = 0; kind < kKinds; ++kind)
        state.counters[std::string(names[kind]) + "/mypaint"] = bench::Median(ratios[kind]);
}
#endif

} // namespace

BENCHMARK(BM_SprayDab)->Apply(SprayArguments);
BENCHMARK(BM_SprayTableSetup)->Unit(benchmark::kMillisecond);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_SprayBesideLibmypaint)->Apply(bench::BesidePeerRadiusArguments);
#endif
