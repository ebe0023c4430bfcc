// Every painting tool's standard stroke beside libmypaint's closest brush. The stroke: a straight line
// 2,000 pixels long across a fresh 2048 x 1536 layer over the striped paper, samples 2 pixels and 20 ms
// apart at full pressure, through the whole stroke road (begin, live points, end, the final sample,
// the lift), the tool's size set so that its width at full pressure is 2r, for r = 8, 32 and 128, on
// one thread and on the pool. libmypaint's side: the closest brush from the brush package stroking the
// same line on a fresh fixed tiled surface, its radius setting r, events 2 pixels and 20 ms apart, one
// atomic pass per event. Each iteration is one round: the two run once each in a random order; the
// counters are the medians over the rounds of both stroke lengths per second and of the ratio taken
// within each round (above 1: ours is faster). For the oil brush and the roller the round also lays
// libmypaint's plain dab (opaque, hardness 0.5) along the line, as many as ours lays, so the dab-area
// rates (pi r^2 per dab) are set side by side too. The knife and the smudge (the smear) and the fill
// have benchmarks of their own. A second benchmark measures whether each tool keeps up with a 5,000 px/s
// stroke at radius 128 on 2 workers. Each also gives a hash of the cells its last stroke laid, so that two
// builds can be shown to paint alike. Figures only; nothing is asserted. Built only with PX_BENCH_PEERS and
// libmypaint and its brushes installed.
//
// The closest brushes (directory of the brush package, file):
//   oil brush     tanda/oil-03-paint        an opaque loaded brush that takes up the paint under it (smudge 0.9)
//   paint roller  deevad/basic_digital_brush_smudging  a broad opaque smudging dab, like the roller's band
//   paint tube    classic/bulk              thick opaque paint laid without pick-up
//   airbrush      deevad/airbrush           a soft, low-opacity spray dab
//   glitter       deevad/spray              scattered particles around the line
//   gloop pen     classic/ink_blot          round blobs of opaque ink
//   ink pen       deevad/liner              a hard inking line whose width follows the pressure
//   pen           classic/pen               a hard opaque round pen
//   pencil        deevad/2B_pencil          a grainy soft-graphite pencil
//   pastel        ramon/Pastel_1            a textured soft pastel
//   chalk         deevad/chalk              a grainy chalk
//   watercolour   tanda/watercolor-02-paint a translucent wet wash
//   eraser        deevad/large_hard_eraser  a hard round eraser

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRequire.h"
#include "BenchRounds.h"

#include <canvas/CellTileRows.h>
#include <tools/BrushMath.h>
#include <tools/CAirBrushNew.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CGlitterGun.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <benchmark/benchmark.h>

#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef PX_MYPAINT_BRUSHES
#define PX_MYPAINT_BRUSHES "/usr/share/mypaint-data/2.0/brushes"
#endif

namespace {

using bench::CellsHash;
using bench::kWidth;
using bench::Layer;
using bench::SteppedClock;

enum ToolKind : int64_t {
    kOil = 0,
    kRoller,
    kTube,
    kAirbrush,
    kGlitter,
    kGloop,
    kInk,
    kPen,
    kPencil,
    kPastel,
    kChalk,
    kWater,
    kEraser,
    kToolKinds
};

struct ToolEntry {
    const char* name;
    const char* brush;
};
const ToolEntry kTools[kToolKinds]
    = { { "oil brush", "tanda/oil-03-paint" }, { "paint roller", "deevad/basic_digital_brush_smudging" },
          { "paint tube", "classic/bulk" }, { "airbrush", "deevad/airbrush" }, { "glitter", "deevad/spray" },
          { "gloop pen", "classic/ink_blot" }, { "ink pen", "deevad/liner" }, { "pen", "classic/pen" },
          { "pencil", "deevad/2B_pencil" }, { "pastel", "ramon/Pastel_1" }, { "chalk", "deevad/chalk" },
          { "watercolour", "tanda/watercolor-02-paint" }, { "eraser", "deevad/large_hard_eraser" } };

std::unique_ptr<CToolBase> MakeTool(int64_t kind)
{
    switch (kind) {
    case kOil:
        return std::make_unique<COilPaintNew>();
    case kRoller:
        return std::make_unique<CPaintRoller>();
    case kTube:
        return std::make_unique<CTubeNew>();
    case kAirbrush:
        return std::make_unique<CAirBrushNew>();
    case kGlitter:
        return std::make_unique<CGlitterGun>();
    case kGloop:
        return std::make_unique<CGloopPen>();
    case kInk:
        return std::make_unique<CInkPen>();
    case kPen:
        return std::make_unique<CPenNew>();
    case kPencil:
        return std::make_unique<CPencilNew>();
    case kPastel:
        return std::make_unique<CCrayonNew>();
    case kChalk:
        return std::make_unique<CChalkNew>();
    case kWater:
        return std::make_unique<CWaterColour>();
    default:
        return std::make_unique<CEraserNew>();
    }
}

// The size setting whose width at full pressure (past any start growth) is closest to 2r: the width grows with the
// setting, so halving the range finds it (the tool's widest when 2r lies past it; some tools take settings past 1).
float SizeForRadius(CToolBase& tool, float radius)
{
    CStrokePoint full;
    full.pressure = 1.0f;
    float low = 0.0f, high = 16.0f;
    for (int32_t i = 0; i < 30; ++i) {
        const float mid = 0.5f * (low + high);
        tool.SetSize(mid);
        (tool.GetDisplaySize(full) < 2.0f * radius ? low : high) = mid;
    }
    return 0.5f * (low + high);
}

constexpr float kStrokeLength = 2000.0f;
constexpr float kStrokeX = 24.0f;
constexpr float kStrokeY = 768.0f;
constexpr float kEventStep = 2.0f;

// The processor time work takes, in seconds: the whole process's, which on one thread (the pool off) is the
// work's own, whatever else the machine runs meanwhile.
template<typename Work> double ProcessorSecondsOf(Work&& work)
{
    const std::clock_t start = std::clock();
    work();
    return static_cast<double>(std::clock() - start) / static_cast<double>(CLOCKS_PER_SEC);
}

// Our stroke: the line through the whole stroke road under the clock moved by hand, stepMicroseconds
// between samples (20 ms: 100 px/s).
void OurStroke(CToolBase& tool, SStrokeTarget* target, SteppedClock& clock, int64_t stepMicroseconds = 20000)
{
    CStrokePoint sample;
    sample.x = kStrokeX;
    sample.y = kStrokeY;
    sample.pressure = 1.0f;
    benchmark::DoNotOptimize(tool.BeginStroke(nullptr, target, &sample));
    for (float d = kEventStep; d <= kStrokeLength; d += kEventStep) {
        clock.us += stepMicroseconds;
        sample.x = kStrokeX + d;
        benchmark::DoNotOptimize(tool.AddLiveStrokePoint(nullptr, target, &sample, 1));
    }
    benchmark::DoNotOptimize(tool.EndStroke(nullptr, target, &sample));
    benchmark::DoNotOptimize(tool.ProcessFinalSample(nullptr, target, tool.GetLatestSample()));
    benchmark::DoNotOptimize(tool.FinishStroke(nullptr, target));
}

std::string ReadBrush(const char* name)
{
    std::ifstream file(std::string(PX_MYPAINT_BRUSHES) + "/" + name + ".myb");
    std::stringstream text;
    text << file.rdbuf();
    BenchRequire(file && !text.str().empty() ? 0 : 1, name);
    return text.str();
}

// libmypaint's side: the brush read from its file at radius r, and a fresh surface per round.
class PeerStroke {
public:
    PeerStroke(const char* brushName, float radius)
        : m_brush(mypaint_brush_new())
        , m_radius(radius)
    {
        BenchRequire(mypaint_brush_from_string(m_brush, ReadBrush(brushName).c_str()) ? 0 : 1, brushName);
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.05f);
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.8f);
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.7f);
    }
    ~PeerStroke()
    {
        mypaint_brush_unref(m_brush);
        Free();
    }
    PeerStroke(const PeerStroke&) = delete;
    PeerStroke& operator=(const PeerStroke&) = delete;

    void FreshSurface()
    {
        Free();
        m_surface = mypaint_fixed_tiled_surface_new(kWidth, bench::kHeight);
        BenchRequire(m_surface ? 0 : 1, "libmypaint surface");
    }
    void Stroke()
    {
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(m_surface);
        mypaint_brush_reset(m_brush);
        mypaint_brush_new_stroke(m_brush);
        for (float d = 0; d <= kStrokeLength; d += kEventStep) {
            mypaint_surface_begin_atomic(surface);
            (void)mypaint_brush_stroke_to(m_brush, surface, kStrokeX + d, kStrokeY, 1.0f, 0, 0, d == 0 ? 0.0 : 0.02);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }
    // dabs plain dabs (opaque, hardness 0.5) evenly along the line.
    void Dabs(int32_t dabs)
    {
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(m_surface);
        for (int32_t i = 0; i < dabs; ++i) {
            const float x = kStrokeX + kStrokeLength * static_cast<float>(i) / static_cast<float>(dabs);
            mypaint_surface_begin_atomic(surface);
            mypaint_surface_draw_dab(
                surface, x, kStrokeY, m_radius, 0.7f, 0.3f, 0.1f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }

private:
    void Free()
    {
        if (m_surface)
            mypaint_surface_unref(mypaint_fixed_tiled_surface_interface(m_surface));
        m_surface = nullptr;
    }
    MyPaintBrush* m_brush;
    MyPaintFixedTiledSurface* m_surface { nullptr };
    float m_radius;
};

void BM_ToolStrokeBesideLibmypaint(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const float radius = static_cast<float>(state.range(1));
    state.SetLabel(kTools[kind].name);
    bench::DabWorld world(state.range(2) != 0);
    SteppedClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    std::unique_ptr<CToolBase> tool = MakeTool(kind);
    tool->ReinitialiseProperties();
    tool->SetSize(SizeForRadius(*tool, radius));
    CStrokePoint full;
    full.pressure = 1.0f;
    const float width = tool->GetDisplaySize(full);
    const bool dabArea = kind == kOil || kind == kRoller;
    const int32_t dabs = static_cast<int32_t>(kStrokeLength / tool->GetDabSpacing(width));
    // A tool narrower than 2r at its widest meets the peer at its own width.
    PeerStroke peer(kTools[kind].brush, std::min(radius, 0.5f * width));
    std::mt19937 order(20261216u);
    std::vector<double> oursRate, peerRate, ratio, processorRatio, dabRatio, oursDabRate, peerDabRate;
    double cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = std::make_unique<Layer>();
        peer.FreshSurface();
        state.ResumeTiming();
        double oursProcessor = 0, theirsProcessor = 0;
        const auto [ours, theirs] = ShuffledRound(
            order, [&] { oursProcessor = ProcessorSecondsOf([&] { OurStroke(*tool, &layer->target, clock); }); },
            [&] { theirsProcessor = ProcessorSecondsOf([&] { peer.Stroke(); }); });
        oursRate.push_back(static_cast<double>(kStrokeLength) / ours);
        peerRate.push_back(static_cast<double>(kStrokeLength) / theirs);
        ratio.push_back(theirs / ours);
        processorRatio.push_back(theirsProcessor / oursProcessor);
        if (dabArea) {
            state.PauseTiming();
            peer.FreshSurface();
            state.ResumeTiming();
            const double peerDabs = SecondsOf([&] { peer.Dabs(dabs); });
            oursDabRate.push_back(dabs / ours);
            peerDabRate.push_back(dabs / peerDabs);
            dabRatio.push_back(peerDabs / ours);
        }
        state.PauseTiming();
        cells = CellsHash(*layer);
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["cells hash"] = cells;
    state.counters["width"] = width;
    state.counters["ours px/s"] = Median(oursRate);
    state.counters["mypaint px/s"] = Median(peerRate);
    state.counters["ours/mypaint"] = Median(ratio);
    // On one thread, the same ratio in processor time: what a machine busy with other work leaves unchanged.
    if (state.range(2) == 0)
        state.counters["ours/mypaint processor"] = Median(processorRatio);
    if (dabArea) {
        const double area = 3.14159265358979 * static_cast<double>(radius) * static_cast<double>(radius) / 1e6;
        state.counters["ours dab MPix/s"] = Median(oursDabRate) * area;
        state.counters["mypaint dab MPix/s"] = Median(peerDabRate) * area;
        state.counters["dab area ours/mypaint"] = Median(dabRatio);
    }
    SetClockSource(previous);
}

void ToolArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "tool", "radius", "pool" });
    for (int64_t kind = 0; kind < kToolKinds; ++kind)
        for (int64_t radius : { 8, 32, 128 })
            for (int64_t pool : { 0, 1 })
                b->Args({ kind, radius, pool });
    b->UseRealTime();
}

// Whether a tool keeps up with a fast stroke: the standard line at radius 128 drawn at 5,000 px/s (samples
// 2 px and 0.4 ms apart) with the pool on 2 workers. The counter "work s per stroke s" is the time the
// stroke road takes over the 0.4 s the stroke lasts: below 1 the tool keeps up. Figures only.
void BM_ToolStrokeKeepsUpAt5000PxPerSecond(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    state.SetLabel(kTools[kind].name);
    bench::DabWorld world(true);
    CThreadPool twoWorkers(2);
    CThreadPool::SetAppPool(&twoWorkers);
    g_nWorkerCount = 2;
    SteppedClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    std::unique_ptr<CToolBase> tool = MakeTool(kind);
    tool->ReinitialiseProperties();
    tool->SetSize(SizeForRadius(*tool, 128.0f));
    constexpr double kStrokeSeconds = static_cast<double>(kStrokeLength) / 5000.0;
    std::vector<double> work;
    double cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = std::make_unique<Layer>();
        state.ResumeTiming();
        work.push_back(SecondsOf([&] { OurStroke(*tool, &layer->target, clock, 400); }) / kStrokeSeconds);
        state.PauseTiming();
        cells = CellsHash(*layer);
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["cells hash"] = cells;
    state.counters["work s per stroke s"] = Median(work);
    SetClockSource(previous);
    bench::UseDabPool(true);
}

// The paint tube's floor: the work its bead rule asks of every cell whatever the form, the ridge noise
// at the cell's point along the bead (one hashed value), the smoothed ridge sine (a double-precision sine)
// and the bead's two-dimensional noise (four lattice hashes), over the cells of the standard stroke's band
// (2,000 x 2r), beside libmypaint's bulk brush stroking the line, interleaved in one process. The
// counter "mypaint/floor" is the most the tube's ratio could reach were everything else free; "mypaint/floor
// processor" is the same in processor time, to set beside the stroke's "ours/mypaint processor".
void BM_TubeRuleFloorBesideLibmypaint(benchmark::State& state)
{
    const int32_t radius = static_cast<int32_t>(state.range(0));
    PeerStroke peer(kTools[kTube].brush, static_cast<float>(radius));
    std::mt19937 order(20261217u);
    std::vector<double> ratio, processorRatio;
    uint32_t sink = 0;
    const float z = 1.0f, w = 2.0f * static_cast<float>(radius);
    auto ruleFloor = [&] {
        for (int32_t row = 0; row < 2 * radius; ++row) {
            const float v = (static_cast<float>(row) + 0.5f) / w;
            for (int32_t column = 0; column < static_cast<int32_t>(kStrokeLength); ++column) {
                const float length = static_cast<float>(column);
                const float y = length + w * (0.9f + static_cast<float>(column & 255) / 300000.0f);
                const uint32_t n3 = CTubeNew::Noise1(7u, brushmath::Nearest(8000.0f * y - 3000.0f * z));
                const double sine = std::fabs(std::sin(static_cast<double>(y) / static_cast<double>(3.5f * z + 0.5f)));
                const uint32_t f = CTubeNew::Noise2(
                    7u, brushmath::Nearest(300.0f * length), brushmath::Nearest(20000.0f * (v - 0.5f) * w));
                sink += n3 + f + static_cast<uint32_t>(sine * 255.0);
            }
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        peer.FreshSurface();
        state.ResumeTiming();
        double floorProcessor = 0, theirsProcessor = 0;
        const auto [ours, theirs] = ShuffledRound(
            order, [&] { floorProcessor = ProcessorSecondsOf(ruleFloor); },
            [&] { theirsProcessor = ProcessorSecondsOf([&] { peer.Stroke(); }); });
        ratio.push_back(theirs / ours);
        processorRatio.push_back(theirsProcessor / floorProcessor);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["mypaint/floor"] = Median(ratio);
    state.counters["mypaint/floor processor"] = Median(processorRatio);
}

} // namespace

BENCHMARK(BM_ToolStrokeKeepsUpAt5000PxPerSecond)
    ->ArgName("tool")
    ->DenseRange(0, kToolKinds - 1)
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolStrokeBesideLibmypaint)->Apply(ToolArguments)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeRuleFloorBesideLibmypaint)
    ->ArgName("radius")
    ->Arg(32)
    ->Arg(128)
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
