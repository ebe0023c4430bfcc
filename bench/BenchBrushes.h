#pragma once

// What the brush benchmarks share: a layer of 2048 x 1536 cells over a striped paper grain, a brush
// placed dab by dab as a stroke step places it, and (with libmypaint) libmypaint's side: its fixed
// tiled surface, a dab as its surface lays one, and its default brush stroking a line.

#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CTimer.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tools/CToolBase.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if PX_BENCH_MYPAINT
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
#endif

namespace bench {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;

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
    // Every tile made, as a peer's fixed surface has all its memory before the first dab.
    void MakeEveryTile()
    {
        CPaintCellNav nav(layer.GetCellMap(), nullptr);
        for (int32_t y = 0; y < kHeight; y += 128)
            for (int32_t x = 0; x < kWidth; x += 128) {
                nav.Position(x, y);
                BenchRequire(nav.NextCell(0) ? 0 : 1, "tile");
            }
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

// A 32-bit hash of every cell of the layer (a missing tile's stretch hashes as a marker), so that two
// builds can be shown to lay the same cells.
inline double CellsHash(Layer& layer)
{
    CPaintCellMap* map = layer.layer.GetCellMap();
    static_assert(sizeof(PaintCell) == sizeof(uint64_t), "a cell hashes as one word");
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int32_t y = 0; y < map->Height(); ++y) {
        for (int32_t x = 0; x < map->Width();) {
            const int32_t n = celltilerows::StretchLength(x, map->Width());
            const PaintCell* cells = celltilerows::CellsAt(map, x, y, false);
            for (int32_t i = 0; cells && i < n; ++i) {
                uint64_t word = 0;
                std::memcpy(&word, &cells[i], sizeof(word));
                mix(word);
            }
            if (!cells)
                mix(0xFFFFFFFFull);
            x += n;
        }
    }
    return static_cast<double>((h ^ (h >> 32)) & 0xFFFFFFFFull);
}

// A brush placed dab by dab: a vertical head 2r long moving right by the brush's spacing, with the
// pick-up and the dab's rendering as a stroke step does them. Size: the setting that makes a dab 2r
// across at full pressure past the start growth.
template<typename Tool> class BrushDabs : public Tool {
public:
    BrushDabs(float radius, float size)
        : m_radius(radius)
    {
        this->ReinitialiseProperties();
        this->SetSize(size);
        this->m_rStrokeDistance = 1000.0f;
        this->m_nStepCount = 5;
        this->m_CurHead.sample.pressure = 1.0f;
        this->m_PrevHead.sample.pressure = 1.0f;
        this->PrepareForStroke();
        this->UpdateHeadColour();
        this->m_PrevHead.grainMin = -1;
    }
    float Spacing() { return this->GetDabSpacing(2.0f * m_radius); }
    CStrokePoint& Sample() { return this->m_CurHead.sample; }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        bench::PlaceVerticalHead(this->m_PrevHead, this->m_CurHead, x, y, m_radius, Spacing());
        this->m_nDabPhase = -1;
        this->PrepareForStroke();
        this->UpdateHeadFromCanvas(target->cells);
        vCRect changed;
        return this->RenderStrokeParallel(target, &changed);
    }
    // The same dab through the tool's own stroke step, for the tools that lay their marks there.
    int32_t StepDab(SStrokeTarget* target, float x, float y)
    {
        bench::PlaceVerticalHead(this->m_PrevHead, this->m_CurHead, x, y, m_radius, Spacing());
        this->m_PrevHead.sample = this->m_CurHead.sample;
        this->m_PrevHead.sample.x = x - Spacing();
        this->m_nDabPhase = -1;
        this->PrepareForStroke();
        vCRect changed;
        return this->StrokeStep(target, &changed);
    }

private:
    float m_radius;
};

// A process clock moved by hand: a stroke's samples pass the tool's acceptance rule when it moves 20 ms
// a sample, so no time budget cuts the rendering.
class SteppedClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return us.load(); }
    int64_t NowSeconds() override { return static_cast<int64_t>(us.load() / 1000000); }
    std::atomic<uint64_t> us { 0 };
};

// The live part of a stroke up to its lift (begin, live points 20 ms apart, end, the final sample): a
// wave across the layer, samples 0.9 pixels apart at pressure 0.8. FinishStroke is the caller's.
inline void DrawWave(CToolBase& tool, SStrokeTarget* target, SteppedClock& clock, int32_t samples)
{
    auto point = [](int32_t i) {
        CStrokePoint p;
        p.x = 40.0f + static_cast<float>(i) * 0.9f;
        p.y = 768.0f + 300.0f * std::sin(static_cast<float>(i) / 150.0f);
        p.pressure = 0.8f;
        return p;
    };
    CStrokePoint sample = point(0);
    benchmark::DoNotOptimize(tool.BeginStroke(nullptr, target, &sample));
    for (int32_t i = 1; i < samples; ++i) {
        clock.us += 20000;
        sample = point(i);
        benchmark::DoNotOptimize(tool.AddLiveStrokePoint(nullptr, target, &sample, 1));
    }
    benchmark::DoNotOptimize(tool.EndStroke(nullptr, target, &sample));
    benchmark::DoNotOptimize(tool.ProcessFinalSample(nullptr, target, tool.GetLatestSample()));
}

// The time from a stroke's lift (FinishStroke) to its return, one stroke per iteration: a fresh layer
// and tool (made by make, the last ones freed) and the wave's live part drawn outside the timing, under
// a clock moved by hand. counter names a figure count(tool) gives of the stroke before its lift.
template<typename Make, typename Count>
void TimeStrokeEnd(benchmark::State& state, int32_t samples, const char* counter, Make make, Count count)
{
    SteppedClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    std::unique_ptr<Layer> layer;
    decltype(make()) tool;
    for (auto _ : state) {
        state.PauseTiming();
        tool.reset();
        layer = std::make_unique<Layer>();
        tool = make();
        DrawWave(*tool, &layer->target, clock, samples);
        state.counters[counter] = static_cast<double>(count(*tool));
        state.ResumeTiming();
        benchmark::DoNotOptimize(tool->FinishStroke(nullptr, &layer->target));
    }
    SetClockSource(previous);
}

#if PX_BENCH_MYPAINT
// libmypaint's side: its fixed tiled surface of the layer's size, a dab as its surface lays one, and its
// default brush at the radius stroking a line.
class MypaintSide {
public:
    explicit MypaintSide(float radius)
        : m_radius(radius)
        , m_surface(mypaint_fixed_tiled_surface_new(kWidth, kHeight))
        , m_brush(mypaint_brush_new())
    {
        BenchRequire(m_surface && m_brush ? 0 : 1, "libmypaint surface and brush");
        mypaint_brush_from_defaults(m_brush);
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.6f);
    }
    ~MypaintSide()
    {
        mypaint_brush_unref(m_brush);
        mypaint_surface_unref(Surface());
    }
    MypaintSide(const MypaintSide&) = delete;
    MypaintSide& operator=(const MypaintSide&) = delete;

    MyPaintSurface* Surface() { return mypaint_fixed_tiled_surface_interface(m_surface); }
    // Paints the surface beforehand with a dab every 48 pixels across and down, so that a smudging dab
    // has paint to take and an erasing dab paint to take away.
    void PaintBeforehand()
    {
        for (float y = 0; y < kHeight; y += 48)
            for (float x = 0; x < kWidth; x += 48)
                Dab(x, y);
    }
    // A dab of the given hardness (1: a hard edge; 0.5: libmypaint's default soft edge).
    void Dab(float x, float y, float hardness = 0.5f)
    {
        MyPaintSurface* surface = Surface();
        mypaint_surface_begin_atomic(surface);
        mypaint_surface_draw_dab(
            surface, x, y, m_radius, 0.7f, 0.3f, 0.1f, 1.0f, hardness, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    // A smudging dab as libmypaint's brush engine makes one with its smudge setting on: the colour
    // under the dab taken (its weighted average over the dab), then laid back with it.
    void SmudgeDab(float x, float y)
    {
        MyPaintSurface* surface = Surface();
        mypaint_surface_begin_atomic(surface);
        float r = 0, g = 0, b = 0, a = 0;
        mypaint_surface_get_color(surface, x, y, m_radius, &r, &g, &b, &a);
        mypaint_surface_draw_dab(surface, x, y, m_radius, r, g, b, 1.0f, 0.5f, a, 1.0f, 0.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    // An erasing dab: its eraser setting takes the paint's alpha away.
    void EraseDab(float x, float y)
    {
        MyPaintSurface* surface = Surface();
        mypaint_surface_begin_atomic(surface);
        mypaint_surface_draw_dab(surface, x, y, m_radius, 0.7f, 0.3f, 0.1f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    // A line from (x0, y) of length pixels in events 2 pixels and 10 ms apart; one atomic pass per event,
    // as an application hands each pointer event to it.
    void Stroke(float x0, float y, float length)
    {
        MyPaintSurface* surface = Surface();
        mypaint_brush_reset(m_brush);
        mypaint_brush_new_stroke(m_brush);
        for (float d = 0; d <= length; d += 2.0f) {
            mypaint_surface_begin_atomic(surface);
            (void)mypaint_brush_stroke_to(m_brush, surface, x0 + d, y, d == 0 ? 0.0f : 1.0f, 0, 0, 0.01);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }

private:
    float m_radius;
    MyPaintFixedTiledSurface* m_surface;
    MyPaintBrush* m_brush;
};

#endif

// The median of a set of figures (the upper middle one of an even count).
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The rounds of the benchmarks that dab beside a peer: each round runs a batch of dabs of every side in
// an order shuffled afresh, each side along a sweep of its own over a layer kWidth wide, and keeps each
// side's rate, so that ratios are taken within a round. A batch is enough dabs of the radius for about
// 60,000 pixels of dab area (20 at the least).
class DabRounds {
public:
    // One side a step: the spacing its sweep moves by.
    DabRounds(float radius, const std::vector<float>& steps)
        : m_radius(radius)
        , m_dabs(std::max(20, static_cast<int32_t>(60000.0f / (radius * radius))))
        , m_round(steps.size())
        , m_rates(steps.size())
    {
        for (size_t side = 0; side < steps.size(); ++side) {
            m_sweeps.push_back({ kWidth, radius, steps[side], radius, 300 });
            m_sides.push_back(static_cast<int32_t>(side));
        }
    }

    // One round; dab(side, x, y) lays one dab of that side at (x, y). The round's rates (dabs a second),
    // side by side.
    template<typename Dab> const std::vector<double>& Run(Dab&& dab)
    {
        using Clock = std::chrono::steady_clock;
        std::shuffle(m_sides.begin(), m_sides.end(), m_order);
        for (int32_t side : m_sides) {
            const auto at = static_cast<size_t>(side);
            DabSweep& sweep = m_sweeps[at];
            const Clock::time_point start = Clock::now();
            for (int32_t d = 0; d < m_dabs; ++d, sweep.Next())
                dab(side, sweep.x, sweep.y);
            m_round[at] = static_cast<double>(m_dabs) / std::chrono::duration<double>(Clock::now() - start).count();
        }
        for (size_t side = 0; side < m_round.size(); ++side)
            m_rates[side].push_back(m_round[side]);
        return m_round;
    }

    // The generator that shuffles the sides, for a side that draws from it as it dabs.
    std::mt19937& Order() { return m_order; }

    // Sets "<name> dab MPix/s" of each side: the median over the rounds of its rate times the dab's area.
    void SetRateCounters(benchmark::State& state, const char* const names[]) const
    {
        const double r = static_cast<double>(m_radius);
        const double area = 3.14159265358979 * r * r / 1e6;
        for (size_t side = 0; side < m_rates.size(); ++side)
            state.counters[std::string(names[side]) + " dab MPix/s"] = Median(m_rates[side]) * area;
    }

private:
    float m_radius;
    int32_t m_dabs;
    std::vector<DabSweep> m_sweeps;
    std::vector<int32_t> m_sides;
    std::mt19937 m_order { 20261215u };
    std::vector<double> m_round;
    std::vector<std::vector<double>> m_rates;
};

// The rounds of a tool's dabs beside libmypaint's, with the same dabs over flat paper: per round the
// times of the three batches of n dabs; the counters are the medians of the rates (as dab MPix/s of a
// dab of radius r), of the ratios within each round and of the share the paper takes (1 - flat time /
// striped time).
struct PaperBesidePeer {
    void Add(double n, double oursTime, double flatTime, double peerTime)
    {
        ours.push_back(n / oursTime);
        flat.push_back(n / flatTime);
        theirs.push_back(n / peerTime);
        ratio.push_back(peerTime / oursTime);
        flatRatio.push_back(peerTime / flatTime);
        paperShare.push_back((oursTime - flatTime) / oursTime);
    }
    void Report(benchmark::State& state, double r, const char* shareName) const
    {
        const double area = 3.14159265358979 * r * r / 1e6;
        state.counters["ours dab MPix/s"] = Median(ours) * area;
        state.counters["flat dab MPix/s"] = Median(flat) * area;
        state.counters["mypaint dab MPix/s"] = Median(theirs) * area;
        state.counters["ours/mypaint"] = Median(ratio);
        state.counters["flat/mypaint"] = Median(flatRatio);
        state.counters[shareName] = Median(paperShare);
    }
    std::vector<double> ours, flat, theirs, ratio, flatRatio, paperShare;
};

} // namespace bench
