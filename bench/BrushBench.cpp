// The oil brush's cost. BM_OilDab: single dabs of radius 8, 32 and 128 swept along the rows of a
// 2048 x 1536 layer, each with the head's pick-up from the canvas and the dab's cells, on one thread
// and on the pool. Counters: dabs/s; dab MPix/s, the dab's area pi r^2 per dab (the usual measure of
// brush engines); cell MPix/s, the cells the dab's swept strip actually painted (2r rows by the
// brush's own spacing); ns/cell. BM_OilStroke: a 2000-sample stroke through the whole stroke road
// (begin, live points, end), time per sample. The process clock is a manual one moved 20 ms per
// sample, so every sample passes the tool's acceptance rule and no time budget cuts the rendering.
// BM_DabsBesideLibmypaint (with PX_BENCH_PEERS and libmypaint installed): the oil brush, the paint
// roller and libmypaint's dab on its fixed tiled surface (opaque, hardness 0.5, one dab per atomic
// pass, so every dab is rendered before the next; our layers have every tile made beforehand, as
// libmypaint's surface has its memory) and libmypaint's default brush stroking a line, at
// radius 8, 32 and 128 on one thread. Each iteration is one round in which the four run a batch each
// in a random order; the counters are the medians over the rounds of each one's rate and of the
// ratios taken within each round: dab-area rate (pi r^2 per dab) against libmypaint's dab, and stroke
// length per second (our dabs times our spacing, libmypaint's brush's line) against libmypaint's
// brush. Figures only; nothing is asserted.

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CThreadPool.h>
#include <foundation/CTimer.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tools/COilPaintNew.h>

#include <tools/CPaintRoller.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::BrushDabs;
using bench::kHeight;
using bench::kWidth;
using bench::Layer;
#if PX_BENCH_MYPAINT
using bench::Median;
using bench::MypaintSide;
#endif

class SteppedClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return us.load(); }
    int64_t NowSeconds() override { return static_cast<int64_t>(us.load() / 1000000); }
    std::atomic<uint64_t> us { 0 };
};

// S = 1.6 + 118.4 x 0.8 x size at full pressure for the oil brush, 3 + 157 x size for the roller.
class OilDabs : public BrushDabs<COilPaintNew> {
public:
    explicit OilDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - kMinSize) / ((kMaxSize - kMinSize) * 0.8f))
    {
    }
};
class RollerDabs : public BrushDabs<CPaintRoller> {
public:
    explicit RollerDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - 3.0f) / (160.0f - 3.0f))
    {
    }
};

void BM_OilDab(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::UseDabPool(state.range(1) != 0);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Layer layer;
    OilDabs oil(radius);
    const float step = oil.Spacing();
    bench::DabSweep sweep { kWidth, radius, step, radius, 300 };
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(oil.Dab(&layer.target, sweep.x, sweep.y));
        ++dabs;
        sweep.Next();
    }
    const double r = static_cast<double>(radius);
    const double dabArea = 3.14159265358979 * r * r;
    const double cellsPerDab = 2.0 * r * static_cast<double>(step);
    const double count = static_cast<double>(dabs);
    state.counters["dabs/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["dab MPix/s"] = benchmark::Counter(count * dabArea / 1e6, benchmark::Counter::kIsRate);
    state.counters["cell MPix/s"] = benchmark::Counter(count * cellsPerDab / 1e6, benchmark::Counter::kIsRate);
    state.counters["ns/cell"]
        = benchmark::Counter(count * cellsPerDab / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetBackboneTarget(nullptr);
    g_fThreading = 1;
}

void BM_OilStroke(benchmark::State& state)
{
    constexpr int32_t kSamples = 2000;
    bench::UseDabPool(state.range(0) != 0);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    SteppedClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    int64_t samples = 0;
    std::unique_ptr<Layer> layer;
    std::unique_ptr<COilPaintNew> oil;
    for (auto _ : state) {
        // A fresh layer and tool for each stroke, made (and the last ones freed) outside the timing.
        state.PauseTiming();
        oil.reset();
        layer = std::make_unique<Layer>();
        oil = std::make_unique<COilPaintNew>();
        oil->ReinitialiseProperties();
        oil->SetSize(0.5f);
        state.ResumeTiming();
        // A wave across the layer: 3 pixels a sample, pressure swelling and fading.
        auto point = [](int32_t i) {
            const float t = static_cast<float>(i) / kSamples;
            CStrokePoint p;
            p.x = 40.0f + 1960.0f * t;
            p.y = 768.0f + 600.0f * std::sin(t * 25.0f);
            p.pressure = 0.4f + 0.5f * std::sin(t * 3.14159265f);
            return p;
        };
        SStrokeTarget* target = &layer->target;
        CStrokePoint sample = point(0);
        benchmark::DoNotOptimize(oil->BeginStroke(nullptr, target, &sample));
        for (int32_t i = 1; i < kSamples; ++i) {
            clock.us += 20000;
            sample = point(i);
            benchmark::DoNotOptimize(oil->AddLiveStrokePoint(nullptr, target, &sample, 1));
        }
        sample = point(kSamples - 1);
        benchmark::DoNotOptimize(oil->EndStroke(nullptr, target, &sample));
        benchmark::DoNotOptimize(oil->ProcessFinalSample(nullptr, target, oil->GetLatestSample()));
        benchmark::DoNotOptimize(oil->FinishStroke(nullptr, target));
        samples += kSamples;
    }
    state.counters["us/sample"] = benchmark::Counter(
        static_cast<double>(samples) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetClockSource(previous);
    SetBackboneTarget(nullptr);
    g_fThreading = 1;
}

#if PX_BENCH_MYPAINT
void BM_DabsBesideLibmypaint(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::UseDabPool(false);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Layer oilLayer, rollerLayer;
    oilLayer.MakeEveryTile();
    rollerLayer.MakeEveryTile();
    OilDabs oil(radius);
    RollerDabs roller(radius);
    MypaintSide mypaint(radius);
    bench::DabSweep oilSweep { kWidth, radius, oil.Spacing(), radius, 300 };
    bench::DabSweep rollerSweep { kWidth, radius, roller.Spacing(), radius, 300 };
    bench::DabSweep peerSweep { kWidth, radius, radius * 0.5f, radius, 300 };
    // Batches of about the same painted area for every radius; the stroke a row long.
    const int32_t dabs = std::max(20, static_cast<int32_t>(60000.0f / (radius * radius)));
    const float strokeLength = std::min(1600.0f, 40.0f * radius);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    std::mt19937 order(20261215u);
    int32_t kinds[4] = { 0, 1, 2, 3 };
    std::vector<double> oilRate, rollerRate, peerRate, peerStrokeRate, oilRatio, rollerRatio, oilStroke, rollerStroke;
    float strokeY = 300;
    for (auto _ : state) {
        std::shuffle(kinds, kinds + 4, order);
        double rate[4] = { 0, 0, 0, 0 };
        for (int32_t kind : kinds) {
            const Clock::time_point start = Clock::now();
            if (kind == 0) {
                for (int32_t d = 0; d < dabs; ++d, oilSweep.Next())
                    benchmark::DoNotOptimize(oil.Dab(&oilLayer.target, oilSweep.x, oilSweep.y));
            } else if (kind == 1) {
                for (int32_t d = 0; d < dabs; ++d, rollerSweep.Next())
                    benchmark::DoNotOptimize(roller.Dab(&rollerLayer.target, rollerSweep.x, rollerSweep.y));
            } else if (kind == 2) {
                for (int32_t d = 0; d < dabs; ++d, peerSweep.Next())
                    mypaint.Dab(peerSweep.x, peerSweep.y);
            } else {
                mypaint.Stroke(radius + 2, strokeY, strokeLength);
                strokeY = strokeY > 1200 ? 300 : strokeY + 2 * radius;
            }
            rate[kind] = (kind == 3 ? static_cast<double>(strokeLength) : static_cast<double>(dabs)) / seconds(start);
        }
        oilRate.push_back(rate[0]);
        rollerRate.push_back(rate[1]);
        peerRate.push_back(rate[2]);
        peerStrokeRate.push_back(rate[3]);
        oilRatio.push_back(rate[0] / rate[2]);
        rollerRatio.push_back(rate[1] / rate[2]);
        oilStroke.push_back(rate[0] * static_cast<double>(oil.Spacing()) / rate[3]);
        rollerStroke.push_back(rate[1] * static_cast<double>(roller.Spacing()) / rate[3]);
    }
    const double r = static_cast<double>(radius);
    const double area = 3.14159265358979 * r * r / 1e6;
    state.counters["oil dab MPix/s"] = Median(oilRate) * area;
    state.counters["roller dab MPix/s"] = Median(rollerRate) * area;
    state.counters["mypaint dab MPix/s"] = Median(peerRate) * area;
    state.counters["oil/mypaint dabs"] = Median(oilRatio);
    state.counters["roller/mypaint dabs"] = Median(rollerRatio);
    state.counters["oil px/s"] = Median(oilRate) * static_cast<double>(oil.Spacing());
    state.counters["mypaint stroke px/s"] = Median(peerStrokeRate);
    state.counters["oil/mypaint stroke"] = Median(oilStroke);
    state.counters["roller/mypaint stroke"] = Median(rollerStroke);
    SetBackboneTarget(nullptr);
    g_fThreading = 1;
}
#endif

} // namespace

BENCHMARK(BM_OilDab)->Apply(bench::DabRadiusAndPoolArguments);
BENCHMARK(BM_OilStroke)->ArgNames({ "pool" })->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_DabsBesideLibmypaint)
    ->ArgNames({ "radius" })
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif
