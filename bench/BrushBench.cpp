// The oil brush's cost. BM_OilDab: single dabs of radius 8, 32 and 128 swept along the rows of a
// 2048 x 1536 layer, each with the head's pick-up from the canvas and the dab's cells, on one thread
// and on the pool. Counters: dabs/s; dab MPix/s, the dab's area pi r^2 per dab (the usual measure of
// brush engines); cell MPix/s, the cells the dab's swept strip actually painted (2r rows by the
// brush's own spacing); ns/cell. BM_OilStroke: a 2000-sample stroke through the whole stroke road
// (begin, live points, end), time per sample. The process clock is a manual one moved 20 ms per
// sample, so every sample passes the tool's acceptance rule and no time budget cuts the rendering.
// Figures only; nothing is asserted. No peer brush engine is linked here.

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

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;

// The backbone as the brush asks it: an opaque colour and no metal.
class ColourTarget : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgForegroundColour && data) {
            float* colour = reinterpret_cast<float*>(data);
            colour[0] = 0.7f;
            colour[1] = 0.3f;
            colour[2] = 0.1f;
            colour[6] = 1.0f;
        }
        return 0;
    }
};

class SteppedClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return us.load(); }
    int64_t NowSeconds() override { return static_cast<int64_t>(us.load() / 1000000); }
    std::atomic<uint64_t> us { 0 };
};

// The layer, its navigator and a striped paper grain of strength 200.
struct Layer {
    Layer()
        : grain(4, 4)
        , cells(nullptr)
    {
        BenchRequire(layer.SetSize(kWidth, kHeight), "layer size");
        cells = new CPaintCellNav(layer.GetCellMap(), nullptr);
        grainNav = new CImNav8(&grain, nullptr);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                grainNav->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
        target.layer = &layer;
        target.cells = cells;
        target.grain = grainNav;
        target.grainStrength = 200;
        target.grainStep = 20000;
    }
    ~Layer()
    {
        delete grainNav;
        delete cells;
    }
    CLayer layer;
    CImage8 grain;
    CPaintCellNav* cells;
    CImNav8* grainNav { nullptr };
    SStrokeTarget target;
};

// The oil brush placed dab by dab: a vertical head 2r long moving right by the brush's spacing, with
// the pick-up and the dab's rendering as a stroke step does them.
class OilDabs : public COilPaintNew {
public:
    explicit OilDabs(float radius)
        : m_radius(radius)
    {
        ReinitialiseProperties();
        // S = 1.6 + 118.4 x 0.8 x size at full pressure, past the start growth.
        SetSize((2.0f * radius - kMinSize) / ((kMaxSize - kMinSize) * 0.8f));
        m_rStrokeDistance = 1000.0f;
        m_nStepCount = 5;
        m_CurHead.sample.pressure = 1.0f;
        m_PrevHead.sample.pressure = 1.0f;
        PrepareForStroke();
        UpdateHeadColour();
        m_PrevHead.grainMin = -1;
    }
    float Spacing() { return GetDabSpacing(2.0f * m_radius); }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        bench::PlaceVerticalHead(m_PrevHead, m_CurHead, x, y, m_radius, Spacing());
        m_nDabPhase = -1;
        PrepareForStroke();
        UpdateHeadFromCanvas(target->cells);
        vCRect changed;
        return RenderStrokeParallel(target, &changed);
    }

private:
    float m_radius;
};

void BM_OilDab(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::UseDabPool(state.range(1) != 0);
    ColourTarget colour;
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
    ColourTarget colour;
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

} // namespace

BENCHMARK(BM_OilDab)->Apply(bench::DabRadiusAndPoolArguments);
BENCHMARK(BM_OilStroke)->ArgNames({ "pool" })->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
