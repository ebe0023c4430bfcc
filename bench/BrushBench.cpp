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
// brush; "dabs processor": the dab-area ratios again from each batch's processor time (the same number
// of dabs on each side), which a machine busy with other work disturbs less. Figures only; nothing is
// asserted.
// The dry media: BM_DryDab: dabs of the textured pencil, the clean-line pencil (one disc of transit
// coverage per dab), the pen, the pastel and the chalk at radius 8, 32 and 128 (the pencil's widest
// dab is 62 pixels: its clean disc stops at radius 31, and its textured dab at radius 128 paints the
// 256-pixel strip placed for it while its paper scan covers its own width), one thread and the pool,
// dabs/s and dab MPix/s (pi r^2 per dab). BM_DryDabsBesideLibmypaint (with libmypaint): each tool's
// dabs and libmypaint's dabs of the same radius (hard, hardness 1, for the pencil and the pen; soft,
// hardness 0.5, jittered by up to r / 4, for the pastel and the chalk), one thread, interleaved in a
// random order per round; medians of both rates and of the ratio within each round. The same round also
// runs the tool's dabs on a second layer over flat paper (strength 0, so the dab skips the paper scan
// under the head) and, for the pastel and the chalk, the per-cell hash alone over every cell of the
// dabs' swept strips (2r rows by the spacing), so "scan share" (1 - flat time / textured time) and "hash
// share" (hash time / textured time) are measured in the same round. The hash share is an upper bound:
// the chalk hashes only the cells it lays colour on, the pastel only with its pick-up off (the pencils
// and the pen never hash). BM_PencilReplay:
// a 2000-sample clean-line stroke with Line Smoothing 0.3, the time from the lift (FinishStroke) to
// the replay's last refresh.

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

#include <tools/BrushMath.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CGrainRowCache.h>
#include <tools/CPaintRoller.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CellDepositRows.h>
#include <tools/DryMediaDab.h>
#include <tools/HeadRows.h>
#include <tools/OilLayRows.h>
#include <tools/RollerLayRows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::BrushDabs;
using bench::kHeight;
using bench::kWidth;
using bench::Layer;
using bench::SteppedClock;
#if PX_BENCH_MYPAINT
using bench::Median;
using bench::MypaintSide;
#endif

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
    bench::DabWorld world(state.range(1) != 0);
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
}

void BM_OilStroke(benchmark::State& state)
{
    constexpr int32_t kSamples = 2000;
    bench::DabWorld world(state.range(0) != 0);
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
}

// The dry media's dabs. Sizes: the setting that makes the tool's width 2r at full pressure (held to
// the size's range).
enum DryKind : int64_t { kDryPencil = 0, kDryCleanPencil, kDryPen, kDryPastel, kDryChalk };
const char* DryName(int64_t kind)
{
    static const char* const names[] = { "pencil", "clean pencil", "pen", "pastel", "chalk" };
    return names[kind];
}

class DryDabber {
public:
    virtual ~DryDabber() = default;
    virtual int32_t Dab(SStrokeTarget* target, float x, float y) = 0;
    virtual float Spacing() = 0;
    // The radius of the dab as laid (the clean disc's own radius).
    virtual float Radius() = 0;
};

template<typename Tool> class StripDabber : public DryDabber {
public:
    StripDabber(float radius, float size)
        : m_dabs(radius, size)
        , m_radius(radius)
    {
    }
    int32_t Dab(SStrokeTarget* target, float x, float y) override { return m_dabs.Dab(target, x, y); }
    float Spacing() override { return m_dabs.Spacing(); }
    float Radius() override { return m_radius; }

private:
    BrushDabs<Tool> m_dabs;
    float m_radius;
};

// The clean-line pencil's disc at each dab point; the samples are not recorded (as in its replay), so
// the record does not grow without end.
class CleanPencilDabber : public DryDabber, private CPencilNew {
public:
    explicit CleanPencilDabber(float radius)
    {
        ReinitialiseProperties();
        SetSize(std::min(10.0f, (2.0f * radius - 2.0f) / 6.0f));
        (void)SetProperty(ResourceIds::kPropCleanLine, 1.0f); // always 0
        m_fReplaying = 1;
        m_CurHead.sample.pressure = 1.0f;
        m_PrevHead.sample.pressure = 1.0f;
        m_radius = GetEffectiveSize(m_CurHead.sample) / 2.0f;
    }
    int32_t Dab(SStrokeTarget* target, float x, float y) override
    {
        m_PrevHead.sample = m_CurHead.sample;
        m_CurHead.sample.x = x;
        m_CurHead.sample.y = y;
        PrepareForStroke();
        vCRect rect;
        return RenderTiles(target, &rect, 0, 0);
    }
    float Spacing() override { return 1.0f; }
    float Radius() override { return m_radius; }

private:
    float m_radius { 0 };
};

std::unique_ptr<DryDabber> MakeDryDabber(int64_t kind, float radius)
{
    const float w = 2.0f * radius;
    switch (kind) {
    case kDryPencil:
        // w = 2.3 + 6 size at full pressure without tilt.
        return std::make_unique<StripDabber<CPencilNew>>(radius, std::min(10.0f, (w - 2.3f) / 6.0f));
    case kDryCleanPencil:
        return std::make_unique<CleanPencilDabber>(radius);
    case kDryPen:
        // w = 50 (size + 0.01) at full pressure.
        return std::make_unique<StripDabber<CPenNew>>(radius, w / 50.0f - 0.01f);
    case kDryPastel:
        // w = 2.5 + 72.5 size at full pressure.
        return std::make_unique<StripDabber<CCrayonNew>>(radius, (w - 2.5f) / 72.5f);
    default:
        return std::make_unique<StripDabber<CChalkNew>>(radius, (w - 2.5f) / 72.5f);
    }
}

void DryArguments(benchmark::internal::Benchmark* b, bool pool)
{
    bench::KindRadiusAndPoolArguments(b, "tool", kDryChalk + 1, pool);
}

void BM_DryDab(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const float radius = static_cast<float>(state.range(1));
    state.SetLabel(DryName(kind));
    bench::DabWorld world(state.range(2) != 0);
    Layer layer;
    std::unique_ptr<DryDabber> tool = MakeDryDabber(kind, radius);
    bench::DabSweep sweep { kWidth, radius, std::max(tool->Spacing(), radius / 4), radius, 300 };
    int64_t dabs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tool->Dab(&layer.target, sweep.x, sweep.y));
        ++dabs;
        sweep.Next();
    }
    const double r = static_cast<double>(tool->Radius());
    const double count = static_cast<double>(dabs);
    state.counters["dabs/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["dab MPix/s"]
        = benchmark::Counter(count * 3.14159265358979 * r * r / 1e6, benchmark::Counter::kIsRate);
}

void BM_PencilReplay(benchmark::State& state)
{
    bench::DabWorld world(false);
    bench::TimeStrokeEnd(
        state, 2000, "replayed samples",
        [] {
            auto pencil = std::make_unique<CPencilNew>();
            pencil->ReinitialiseProperties();
            pencil->SetSize(0.5f);
            (void)pencil->SetProperty(ResourceIds::kPropCleanLine, 1.0f); // always 0
            (void)pencil->SetProperty(ResourceIds::kPropLineSmoothing, 0.3f); // always 0
            return pencil;
        },
        [](CPencilNew& pencil) { return pencil.GetRecordedCount(); });
}

// The oil brush's stretch forms, the chosen one (AVX2 where the processor runs it) beside the baseline in
// one process: its lay terms (oillay::Row), its colour deposit (depositrows::Row), the store of its cells'
// thickness and flag (oillay::StoreRow), and the roller's lay terms and finish of its cells (rollerlay::Row,
// rollerlay::FinishRow), over stretches of the length a dab's rows have at radius 8, 32 and 128 (2, 7 and
// 26 cells: a row of the swept strip is one dab spacing long) and between, over partly and fully covered
// cells. Each iteration is a round running both forms in turn; the counters are the medians of baseline
// time / chosen time within a round (above 1: the chosen form is faster).
void BM_OilStretchForms(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    constexpr int32_t kStretches = 2048;
    const size_t cells = static_cast<size_t>(length) * kStretches;
    std::mt19937 random(20261217u);
    std::vector<float> f(cells), u(cells), kd(cells);
    std::vector<uint32_t> sa(cells), thickness(cells), flag(cells), outThickness(cells), outFlag(cells), colour(cells);
    std::vector<int32_t> deposit(cells), coverage(cells), grain(cells), fp(cells), dPrime(cells);
    std::vector<uint8_t> sheen(cells), metal(cells);
    std::vector<PaintCell> layer(cells), work(cells);
    for (size_t i = 0; i < cells; ++i) {
        f[i] = static_cast<float>(random() % 1000) / 1000.0f;
        u[i] = static_cast<float>(i % static_cast<size_t>(length)) / static_cast<float>(length);
        sa[i] = 255;
        thickness[i] = static_cast<uint32_t>(random() % 3000);
        flag[i] = static_cast<uint32_t>(random() % 2);
        deposit[i] = static_cast<int32_t>(random() % 2600);
        coverage[i] = 256;
        grain[i] = static_cast<int32_t>(random() % 200);
        colour[i] = static_cast<uint32_t>((random() & 0x00FFFFFFu) | ((random() % 256) << 24));
        sheen[i] = static_cast<uint8_t>(random());
        metal[i] = static_cast<uint8_t>(random());
        // Half the cells opaque, the rest partly covered or empty.
        const uint32_t alpha = random() % 2 == 0 ? 255u : static_cast<uint32_t>(random() % 256);
        layer[i] = { static_cast<uint32_t>((random() & 0x00FFFFFFu) | (alpha << 24)), static_cast<uint16_t>(random()),
            static_cast<uint8_t>(random()), static_cast<uint8_t>(random()) };
    }
    const oillay::Dab dab { 0.6f, 20, 180, 40, 200, false };
    const GammaTables* tables = &GetGammaTables();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    auto lay = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t s = 0; s < kStretches; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(length);
            const oillay::RowIn in { f.data() + at, sa.data() + at, deposit.data() + at, coverage.data() + at,
                u.data() + at, grain.data() + at, thickness.data() + at, flag.data() + at };
            const oillay::RowOut out { fp.data() + at, dPrime.data() + at, kd.data() + at, outThickness.data() + at,
                outFlag.data() + at };
            if (chosen)
                oillay::Row(dab, in, out, length);
            else
                oillay::RowBaseline(dab, in, out, 0, length);
        }
        benchmark::DoNotOptimize(fp.data());
        return seconds(start);
    };
    auto laid = [&](bool chosen) {
        std::copy(layer.begin(), layer.end(), work.begin());
        const Clock::time_point start = Clock::now();
        for (int32_t s = 0; s < kStretches; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(length);
            const depositrows::RowIn in { colour.data() + at, sheen.data() + at, metal.data() + at };
            if (chosen)
                depositrows::Row(work.data() + at, in, length, tables);
            else
                depositrows::RowBaseline(work.data() + at, in, 0, length, tables);
        }
        benchmark::DoNotOptimize(work.data());
        return seconds(start);
    };
    // The roller's squeezes: about a third of the cells squeezed dry.
    std::vector<int32_t> removed(cells);
    std::vector<int64_t> gain(cells);
    for (size_t i = 0; i < cells; ++i) {
        removed[i] = random() % 3 == 0 ? static_cast<int32_t>(layer[i].thickness + random() % 300)
                                       : static_cast<int32_t>(random() % 200);
        gain[i] = static_cast<int64_t>(random() % 4000) - 1000;
    }
    auto finished = [&](bool chosen) {
        std::copy(layer.begin(), layer.end(), work.begin());
        const Clock::time_point start = Clock::now();
        for (int32_t s = 0; s < kStretches; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(length);
            const rollerlay::RowOut out { fp.data() + at, removed.data() + at, gain.data() + at, flag.data() + at };
            if (chosen)
                rollerlay::FinishRow(work.data() + at, out, length);
            else
                rollerlay::FinishRowBaseline(work.data() + at, out, 0, length);
        }
        benchmark::DoNotOptimize(work.data());
        return seconds(start);
    };
    // The roller's lay terms over the same cells, pressure easing off along the step, into their own outputs
    // (the finish above keeps its squeezes).
    const rollerlay::Dab rollerDab { 0.84f, 0.7f, 0.3f, 20, 180, 40, 200 };
    std::vector<int32_t> rollerFp(cells), rollerRemoved(cells);
    std::vector<int64_t> rollerGain(cells);
    std::vector<uint32_t> rollerWets(cells);
    auto rolled = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t s = 0; s < kStretches; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(length);
            const oillay::RowIn in { f.data() + at, sa.data() + at, deposit.data() + at, coverage.data() + at,
                u.data() + at, grain.data() + at, thickness.data() + at, flag.data() + at };
            const rollerlay::RowOut out { rollerFp.data() + at, rollerRemoved.data() + at, rollerGain.data() + at,
                rollerWets.data() + at };
            if (chosen)
                rollerlay::Row(rollerDab, in, out, length);
            else
                rollerlay::RowBaseline(rollerDab, in, out, 0, length);
        }
        benchmark::DoNotOptimize(rollerGain.data());
        return seconds(start);
    };
    auto stored = [&](bool chosen) {
        std::copy(layer.begin(), layer.end(), work.begin());
        const Clock::time_point start = Clock::now();
        for (int32_t s = 0; s < kStretches; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(length);
            if (chosen)
                oillay::StoreRow(work.data() + at, outThickness.data() + at, outFlag.data() + at, length);
            else
                oillay::StoreRowBaseline(work.data() + at, outThickness.data() + at, outFlag.data() + at, 0, length);
        }
        benchmark::DoNotOptimize(work.data());
        return seconds(start);
    };
    std::vector<double> layRatio, depositRatio, finishRatio, storeRatio, rollerLayRatio;
    for (auto _ : state) {
        const double layBaseline = lay(false), layChosen = lay(true);
        const double depositBaseline = laid(false), depositChosen = laid(true);
        const double finishBaseline = finished(false), finishChosen = finished(true);
        layRatio.push_back(layBaseline / layChosen);
        depositRatio.push_back(depositBaseline / depositChosen);
        finishRatio.push_back(finishBaseline / finishChosen);
        const double storeBaseline = stored(false), storeChosen = stored(true);
        storeRatio.push_back(storeBaseline / storeChosen);
        const double rollerLayBaseline = rolled(false), rollerLayChosen = rolled(true);
        rollerLayRatio.push_back(rollerLayBaseline / rollerLayChosen);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["lay baseline/chosen"] = median(layRatio);
    state.counters["deposit baseline/chosen"] = median(depositRatio);
    state.counters["roller finish baseline/chosen"] = median(finishRatio);
    state.counters["store baseline/chosen"] = median(storeRatio);
    state.counters["roller lay baseline/chosen"] = median(rollerLayRatio);
}

// The head's per-dab forms, the chosen one (AVX2 where the processor runs it) beside the baseline in one
// process: the smoothing after a pick-up (headrows::Smooth) over heads with the gaps and edges of a
// head partly over paint, and the window and point mixes (headrows::MixWindow, MixPoint) over runs of the
// length a dab's rows have at radius 8, 32 and 128 (2, 7 and 26 cells), and the resolve of a window's two
// tables (headrows::ResolveWindow) at radius 8's spans, and a head's running sums (headrows::RunningSums)
// over the same heads. Each iteration is a round running both forms in
// turn; the counters are the medians of baseline time / chosen time within a round (above 1: the chosen form is
// faster).
void BM_HeadRowForms(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    constexpr int32_t kHeads = 256;
    constexpr int32_t kRuns = 4096;
    std::mt19937 random(20261218u);
    std::vector<CHeadRecord> heads(static_cast<size_t>(kHeads) * kHeadCells), work(heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
        // Paint over most of the head, a gap of records without alpha every so often.
        const uint32_t alpha = random() % 16 == 0 ? 0u : 128u + static_cast<uint32_t>(random() % 128);
        heads[i] = { static_cast<uint32_t>((random() & 0x00FFFFFFu) | (alpha << 24)), static_cast<uint32_t>(random()),
            static_cast<uint32_t>(random() % 256), static_cast<uint32_t>(random() % 256) };
    }
    std::vector<headrows::Window> windows(kRuns);
    for (headrows::Window& w : windows) {
        w.has[0] = random() % 8 != 0;
        w.has[1] = true;
        for (headrows::TableValues& v : w.values)
            v = { 10, static_cast<double>(random() % 25500) / 100.0, static_cast<double>(random() % 25500) / 100.0,
                static_cast<double>(random() % 25500) / 100.0, static_cast<double>(random() % 25500) / 100.0,
                static_cast<double>(random() % 2600), static_cast<double>(random() % 256),
                static_cast<double>(random() % 256) };
    }
    std::vector<headrows::Point> points(kRuns);
    for (headrows::Point& p : points) {
        // Mostly corners of one alpha (paint over paint), some of differing alphas.
        const uint32_t alpha = 255u - static_cast<uint32_t>(random() % 4 == 0 ? random() % 200 : 0);
        uint32_t corners[4];
        for (uint32_t& c : corners)
            c = static_cast<uint32_t>((random() & 0x00FFFFFFu) | (alpha << 24));
        p.colours = CPixel::BilinearAlong(corners[0], corners[1], corners[2], corners[3], random() % 256);
        p.thickness[0] = static_cast<uint32_t>(random() % 2600);
        p.thickness[1] = static_cast<uint32_t>(random() % 2600);
        p.sheen[0] = p.metal[1] = static_cast<uint32_t>(random() % 256);
        p.sheen[1] = p.metal[0] = static_cast<uint32_t>(random() % 256);
    }
    std::vector<float> t(static_cast<size_t>(length) * kRuns);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<float>(i % static_cast<size_t>(length)) / static_cast<float>(length);
    std::vector<CHeadRecord> mixed(t.size());
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    auto smooth = [&](bool chosen) {
        std::copy(heads.begin(), heads.end(), work.begin());
        const Clock::time_point start = Clock::now();
        for (int32_t h = 0; h < kHeads; ++h) {
            CHeadRecord* head = work.data() + static_cast<size_t>(h) * kHeadCells;
            if (chosen)
                headrows::Smooth(head);
            else
                headrows::SmoothBaseline(head);
        }
        benchmark::DoNotOptimize(work.data());
        return seconds(start);
    };
    auto mix = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t r = 0; r < kRuns; ++r) {
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(length);
            if (chosen)
                headrows::MixWindow(mixed.data() + at, windows[static_cast<size_t>(r)], t.data() + at, length);
            else
                headrows::MixWindowBaseline(
                    mixed.data() + at, windows[static_cast<size_t>(r)], t.data() + at, 0, length);
        }
        benchmark::DoNotOptimize(mixed.data());
        return seconds(start);
    };
    auto point = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t r = 0; r < kRuns; ++r) {
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(length);
            if (chosen)
                headrows::MixPoint(mixed.data() + at, points[static_cast<size_t>(r)], t.data() + at, length);
            else
                headrows::MixPointBaseline(mixed.data() + at, points[static_cast<size_t>(r)], t.data() + at, 0, length);
        }
        benchmark::DoNotOptimize(mixed.data());
        return seconds(start);
    };
    // The window resolve over pairs of those heads with their running sums, at spans of about 120 / 16
    // positions (a dab of radius 8) anywhere across the head.
    constexpr int32_t kPairs = 16;
    std::vector<SHeadSums> running(static_cast<size_t>(2 * kPairs) * (kHeadCells + 1));
    for (int32_t h = 0; h < 2 * kPairs; ++h) {
        const CHeadRecord* head = heads.data() + static_cast<size_t>(h) * kHeadCells;
        SHeadSums* sums = running.data() + static_cast<size_t>(h) * (kHeadCells + 1);
        for (int32_t k = 0; k < kHeadCells; ++k) {
            const int64_t a = CPixel::A(head[k].colour);
            sums[k + 1] = sums[k];
            if (a != 0)
                sums[k + 1] = { sums[k].alpha + a, sums[k].red + a * CPixel::R(head[k].colour),
                    sums[k].green + a * CPixel::G(head[k].colour), sums[k].blue + a * CPixel::B(head[k].colour),
                    sums[k].thickness + a * (head[k].thickness & 0xFFFF), sums[k].sheen + head[k].sheen,
                    sums[k].metal + head[k].metal };
        }
    }
    std::vector<headrows::WindowSpan> spans(kRuns);
    for (headrows::WindowSpan& span : spans) {
        const int32_t first = static_cast<int32_t>(random() % (kHeadCells - 8));
        span = { first, static_cast<float>(random() % 1000) / 1000.0f, first + 1, first + 7,
            static_cast<float>(random() % 1000) / 1000.0f, false };
    }
    std::vector<headrows::Window> resolved(kRuns);
    auto resolve = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t r = 0; r < kRuns; ++r) {
            const int32_t pair = r % kPairs;
            const CHeadRecord* tables[2] = { heads.data() + static_cast<size_t>(2 * pair) * kHeadCells,
                heads.data() + static_cast<size_t>(2 * pair + 1) * kHeadCells };
            const auto* sums = reinterpret_cast<const SHeadSums(*)[kHeadCells + 1]>(
                running.data() + static_cast<size_t>(2 * pair) * (kHeadCells + 1));
            if (chosen)
                headrows::ResolveWindow(&resolved[static_cast<size_t>(r)], tables, sums, spans[static_cast<size_t>(r)]);
            else
                headrows::ResolveWindowBaseline(
                    &resolved[static_cast<size_t>(r)], tables, sums, spans[static_cast<size_t>(r)]);
        }
        benchmark::DoNotOptimize(resolved.data());
        return seconds(start);
    };
    std::vector<SHeadSums> summed(static_cast<size_t>(kHeadCells) + 1);
    auto sum = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t h = 0; h < kHeads; ++h) {
            const CHeadRecord* head = heads.data() + static_cast<size_t>(h) * kHeadCells;
            if (chosen)
                headrows::RunningSums(head, summed.data());
            else
                headrows::RunningSumsBaseline(head, summed.data());
            benchmark::DoNotOptimize(summed.data());
        }
        return seconds(start);
    };
    std::vector<double> smoothRatio, mixRatio, pointRatio, resolveRatio, sumRatio;
    for (auto _ : state) {
        const double sumBaseline = sum(false), sumChosen = sum(true);
        sumRatio.push_back(sumBaseline / sumChosen);
        const double resolveBaseline = resolve(false), resolveChosen = resolve(true);
        resolveRatio.push_back(resolveBaseline / resolveChosen);
        const double smoothBaseline = smooth(false), smoothChosen = smooth(true);
        const double mixBaseline = mix(false), mixChosen = mix(true);
        const double pointBaseline = point(false), pointChosen = point(true);
        smoothRatio.push_back(smoothBaseline / smoothChosen);
        mixRatio.push_back(mixBaseline / mixChosen);
        pointRatio.push_back(pointBaseline / pointChosen);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["smooth baseline/chosen"] = median(smoothRatio);
    state.counters["window mix baseline/chosen"] = median(mixRatio);
    state.counters["point mix baseline/chosen"] = median(pointRatio);
    state.counters["window resolve baseline/chosen"] = median(resolveRatio);
    state.counters["running sums baseline/chosen"] = median(sumRatio);
}

// The grain row cursor's run (GrainRowCursor::Take, the form chosen for the process) beside its values one
// at a time (Next, the baseline), in one process: runs of a dab row's length at radius 128 (26 cells, as
// the stretch walk reads them) and of 128 cells, over the benchmarks' 4 x 4 grain and a 256 x 256 one, at
// the benchmarks' grain step. Each iteration is a round running both in turn; the counter is the median of
// baseline time / chosen time within a round.
void BM_GrainRowForms(benchmark::State& state)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    const int32_t side = static_cast<int32_t>(state.range(1));
    constexpr int32_t kRuns = 4096;
    CImage8 image(side, side);
    CImNav8 grain(&image, nullptr);
    std::mt19937 random(20261219u);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            grain.PixelRow(y)[x] = static_cast<uint8_t>(random());
    std::vector<int32_t> starts(kRuns), values(static_cast<size_t>(length) * kRuns);
    for (int32_t& x : starts)
        x = static_cast<int32_t>(random() % 2048);
    using Clock = std::chrono::steady_clock;
    auto run = [&](bool chosen) {
        const Clock::time_point start = Clock::now();
        for (int32_t r = 0; r < kRuns; ++r) {
            GrainRowCursor cursor(&grain, 20000, starts[static_cast<size_t>(r)], r % 1536, 0, 0);
            int32_t* out = values.data() + static_cast<size_t>(r) * static_cast<size_t>(length);
            if (chosen) {
                cursor.Take(out, length);
            } else {
                for (int32_t i = 0; i < length; ++i)
                    out[i] = cursor.Next();
            }
        }
        benchmark::DoNotOptimize(values.data());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratio;
    for (auto _ : state) {
        const double baseline = run(false), chosen = run(true);
        ratio.push_back(baseline / chosen);
    }
    std::sort(ratio.begin(), ratio.end());
    state.counters["baseline/chosen"] = ratio.empty() ? 0.0 : ratio[ratio.size() / 2];
}

#if PX_BENCH_MYPAINT
void BM_DabsBesideLibmypaint(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(false);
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
    std::vector<double> oilProcessorRatio, rollerProcessorRatio;
    float strokeY = 300;
    for (auto _ : state) {
        std::shuffle(kinds, kinds + 4, order);
        double rate[4] = { 0, 0, 0, 0 };
        double processor[4] = { 0, 0, 0, 0 };
        for (int32_t kind : kinds) {
            const std::clock_t processorStart = std::clock();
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
            processor[kind] = static_cast<double>(std::clock() - processorStart) / static_cast<double>(CLOCKS_PER_SEC);
        }
        // The same batches' processor times: time the machine gives to other processes lengthens none of them.
        oilProcessorRatio.push_back(processor[2] / processor[0]);
        rollerProcessorRatio.push_back(processor[2] / processor[1]);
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
    state.counters["oil/mypaint dabs processor"] = Median(oilProcessorRatio);
    state.counters["roller/mypaint dabs processor"] = Median(rollerProcessorRatio);
    state.counters["oil px/s"] = Median(oilRate) * static_cast<double>(oil.Spacing());
    state.counters["mypaint stroke px/s"] = Median(peerStrokeRate);
    state.counters["oil/mypaint stroke"] = Median(oilStroke);
    state.counters["roller/mypaint stroke"] = Median(rollerStroke);
}
void BM_DryDabsBesideLibmypaint(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const float radius = static_cast<float>(state.range(1));
    state.SetLabel(DryName(kind));
    bench::DabWorld world(false);
    // Side 0 the tool on the striped paper, 1 the same dabs on flat paper (strength 0: no paper scan),
    // 2 libmypaint, 3 the per-cell hash alone over every cell of the tool's swept strips.
    Layer layer, flatLayer;
    layer.MakeEveryTile();
    flatLayer.MakeEveryTile();
    flatLayer.target.grainStrength = 0;
    std::unique_ptr<DryDabber> tool = MakeDryDabber(kind, radius);
    std::unique_ptr<DryDabber> flatTool = MakeDryDabber(kind, radius);
    const float r = tool->Radius();
    MypaintSide mypaint(r);
    const bool soft = kind == kDryPastel || kind == kDryChalk;
    const float step = std::max(tool->Spacing(), radius / 4);
    bench::DabSweep sweeps[3] = { { kWidth, radius, step, radius, 300 }, { kWidth, radius, step, radius, 300 },
        { kWidth, radius, step, radius, 300 } };
    const int32_t dabs = std::max(20, static_cast<int32_t>(60000.0f / (r * r)));
    // The strip a dab paints: 2r rows by the tool's spacing; only the pastel and the chalk hash.
    const int32_t hashRows = soft ? std::max(1, brushmath::Nearest(2.0f * r)) : 0;
    const int32_t hashColumns = std::max(1, brushmath::Nearest(tool->Spacing()));
    std::mt19937 jitter(7u);
    std::uniform_real_distribution<float> offset(-r / 4, r / 4);
    std::vector<std::pair<float, float>> offsets(static_cast<size_t>(dabs));
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    std::mt19937 order(20261215u);
    int32_t sides[4] = { 0, 1, 2, 3 };
    bench::PaperBesidePeer figures;
    std::vector<double> hashShare;
    uint32_t hashes = 0;
    for (auto _ : state) {
        for (auto& o : offsets)
            o = soft ? std::make_pair(offset(jitter), offset(jitter)) : std::make_pair(0.0f, 0.0f);
        std::shuffle(sides, sides + 4, order);
        double time[4] = { 0, 0, 0, 0 };
        for (int32_t side : sides) {
            const Clock::time_point start = Clock::now();
            if (side < 2) {
                DryDabber* dabber = side == 0 ? tool.get() : flatTool.get();
                SStrokeTarget* target = side == 0 ? &layer.target : &flatLayer.target;
                bench::DabSweep& sweep = sweeps[side];
                for (int32_t d = 0; d < dabs; ++d, sweep.Next())
                    benchmark::DoNotOptimize(dabber->Dab(target, sweep.x, sweep.y));
            } else if (side == 2) {
                bench::DabSweep& sweep = sweeps[2];
                for (int32_t d = 0; d < dabs; ++d, sweep.Next()) {
                    const auto& o = offsets[static_cast<size_t>(d)];
                    mypaint.Dab(sweep.x + o.first, sweep.y + o.second, soft ? 0.5f : 1.0f);
                }
            } else {
                for (int32_t d = 0; d < dabs; ++d)
                    for (int32_t y = 0; y < hashRows; ++y)
                        for (int32_t x = 0; x < hashColumns; ++x)
                            hashes += drymedia::CellHash(0x1234567u, d, 300 + x, 300 + y) & 0xFFFF;
                benchmark::DoNotOptimize(hashes);
            }
            time[side] = seconds(start);
        }
        figures.Add(static_cast<double>(dabs), time[0], time[1], time[2]);
        hashShare.push_back(time[3] / time[0]);
    }
    figures.Report(state, static_cast<double>(r), "scan share");
    if (soft) {
        state.counters["hash share"] = Median(hashShare);
        state.counters["hash cells/dab"] = static_cast<double>(hashRows) * hashColumns;
    }
}
#endif

} // namespace

BENCHMARK(BM_OilDab)->Apply(bench::DabRadiusAndPoolArguments);
BENCHMARK(BM_OilStroke)->ArgNames({ "pool" })->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DryDab)->Apply([](benchmark::internal::Benchmark* b) { DryArguments(b, true); });
BENCHMARK(BM_PencilReplay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OilStretchForms)
    ->ArgName("cells")
    ->Arg(2)
    ->Arg(4)
    ->Arg(5)
    ->Arg(7)
    ->Arg(26)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadRowForms)->ArgName("cells")->Arg(2)->Arg(7)->Arg(26)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrainRowForms)
    ->ArgNames({ "cells", "grain" })
    ->Args({ 26, 4 })
    ->Args({ 26, 256 })
    ->Args({ 128, 4 })
    ->Args({ 128, 256 })
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_DabsBesideLibmypaint)
    ->ArgNames({ "radius" })
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DryDabsBesideLibmypaint)
    ->Apply([](benchmark::internal::Benchmark* b) { DryArguments(b, false); })
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
#endif
