// The palette knife's and the eraser's cost. BM_KnifeDab: single dabs of each knife type (0 flat
// blade, 1 pointed blade, 2 smear, 3 blur, 4 blobs) at radius 8, 32 and 128 swept along the rows of a
// 2048 x 1536 layer painted in stripes, on one thread and on the pool; a blade's dab is the base's
// head pick-up and swept strip, a smudge type's dab is one stroke step a dab spacing long. BM_EraserDab:
// the same for the eraser. Counters: dabs/s and dab MPix/s (the dab's area pi r^2 per dab).
// BM_KnifeBesideLibmypaint (with PX_BENCH_PEERS and libmypaint installed): each knife type and the
// eraser beside libmypaint's smudging dab (the colour under the dab taken and laid back, as its brush
// engine does with its smudge setting on) and its erasing dab, on its fixed tiled surface painted
// beforehand, at radius 8, 32 and 128 on one thread. Each iteration is one round in which every side
// runs a batch in a random order; the counters are the medians over the rounds of each side's dab-area
// rate and of the ratios taken within each round (the knife types against libmypaint's smudging dab,
// the eraser against its erasing dab). Figures only; nothing is asserted.

#include "BenchBrushes.h"
#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CPaintCellNav.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/Blur.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/SimdForms.h>
#include <resources/ResourceIds.h>
#include <tools/CEraserNew.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/SmearRows.h>

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::Layer;

// Paints the layer in stripes 9 cells wide: thick wet red, thin dry blue, half-covering green, bare.
void PaintStripes(Layer& layer)
{
    const PaintCell stripes[4]
        = { { 0xFFD02818u, 600, 0x81, 0 }, { 0xFF1830C0u, 40, 0x40, 64 }, { 0x8030A040u, 0, 0x20, 0 }, { 0, 0, 0, 0 } };
    CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < kWidth; ++x)
            nav.WriteCell(&stripes[(x / 9) % 4]);
    }
}

// A knife of one type placed dab by dab. Size: the setting that makes a dab 2r across at full pressure
// (S = 4 + 76 s for the blades, 3 + 147 s for the smudge types).
class KnifeDabs : public CPaletteKnifeNew {
public:
    KnifeDabs(int32_t type, float radius)
        : m_radius(radius)
    {
        ReinitialiseProperties();
        SetPlayback(1);
        BenchRequire(SetProperty(ResourceIds::kPropKnifeType, static_cast<float>(type)), "knife type");
        SetSize(IsBlade() ? (2.0f * radius - kBladeMinSize) / (kBladeMaxSize - kBladeMinSize)
                          : (2.0f * radius - kMinSize) / (kMaxSize - kMinSize));
        m_rStrokeDistance = 1000.0f;
        m_nStepCount = 5;
        m_CurHead.sample.pressure = 1.0f;
        m_PrevHead.sample.pressure = 1.0f;
        PrepareForStroke();
        UpdateHeadColour();
        m_PrevHead.grainMin = -1;
    }
    float Spacing() { return GetDabSpacing(2.0f * m_radius); }
    // The radius of the dabs the knife lays at full pressure.
    float DabRadius() { return GetEffectiveSize(m_CurHead.sample) / 2.0f; }
    int32_t Dab(SStrokeTarget* target, float x, float y)
    {
        vCRect changed;
        if (IsBlade()) {
            bench::PlaceVerticalHead(m_PrevHead, m_CurHead, x, y, m_radius, Spacing());
            m_nDabPhase = -1;
            PrepareForStroke();
            const Clock::time_point start = Clock::now();
            UpdateHeadFromCanvas(target->cells);
            if (m_timing)
                m_seconds[kPickUp] += Seconds(start);
            return RenderStrokeParallel(target, &changed);
        }
        // One stroke step from a dab spacing to the left.
        m_PrevDabPos = { x - Spacing(), y };
        m_CurHead.sample.x = x;
        m_CurHead.sample.y = y;
        PrepareForStroke();
        m_passOpen = false;
        const int32_t result = StrokeStep(target, &changed);
        ClosePass();
        return result;
    }

    // The time spent in each extra pass, summed while timing is on: the blades' head pick-up, and on
    // the pool (where each banded pass sizes its jobs first) the smudge types' passes, each from the
    // sizing of its jobs to the next pass's sizing or the step's end.
    enum Pass : int32_t {
        kPickUp,
        kSmearPickUp,
        kSmearDeposit,
        kBlurGather,
        kBlurWrite,
        kBlobCopy,
        kBlobDeposit,
        kPasses
    };
    void Time(bool on)
    {
        m_timing = on;
        std::fill(m_seconds, m_seconds + kPasses, 0.0);
    }
    double Seconds(Pass pass) const { return m_seconds[pass]; }
    // The blur's plane radius of the last step, as the blur step takes it.
    float BlurRadius() const
    {
        return std::max(0.25f,
            m_rEffectiveSize * (m_rPressureFactor + m_rPrevPressureFactor) / 2.0f / 20.0f
                * (m_rEffBlurSoftness + 0.1f));
    }

protected:
    int32_t SizeJobs(vCArray<SBandJob>& jobs, int32_t count) override
    {
        ClosePass();
        m_passOpen = m_timing;
        m_passStart = Clock::now();
        return CSmudgeNew::SizeJobs(jobs, count);
    }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }
    // Adds the open pass's time to the pass its jobs ran (the pass's procedure is set after the sizing).
    void ClosePass()
    {
        if (!m_passOpen)
            return;
        m_passOpen = false;
        const BandProc procs[]
            = { &KnifeDabs::SmearPickUpRows, &KnifeDabs::SmearDepositRows, &KnifeDabs::BlurGatherRows,
                  &KnifeDabs::BlurWriteRows, &KnifeDabs::BlobCopyRows, &KnifeDabs::BlobDepositRows };
        for (int32_t i = 0; i < 6; ++i) {
            if (m_pBandProc == procs[i])
                m_seconds[kSmearPickUp + i] += Seconds(m_passStart);
        }
    }

    float m_radius;
    bool m_timing { false };
    bool m_passOpen { false };
    Clock::time_point m_passStart;
    double m_seconds[kPasses] {};
};

// S = 1 + 99 (s + 0.01) for the eraser.
class EraserDabs : public bench::BrushDabs<CEraserNew> {
public:
    explicit EraserDabs(float radius)
        : BrushDabs(radius, (2.0f * radius - 1.0f) / 99.0f - 0.01f)
    {
    }
};

void BM_KnifeDab(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const float radius = static_cast<float>(state.range(1));
    bench::DabWorld world(state.range(2) != 0);
    Layer layer;
    PaintStripes(layer);
    KnifeDabs knife(type, radius);
    bench::TimeDabSweep(state, knife, &layer.target, kWidth, radius);
}

void BM_EraserDab(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(state.range(1) != 0);
    Layer layer;
    PaintStripes(layer);
    EraserDabs eraser(radius);
    bench::TimeDabSweep(state, eraser, &layer.target, kWidth, radius);
}

void KnifeArguments(benchmark::internal::Benchmark* b)
{
    bench::KindRadiusAndPoolArguments(b, "type", CPaletteKnifeNew::kTypeCount);
}

// Makes a square blur plane of side cells with varied values. 0 or the failure.
template<typename Image, typename Nav> int32_t VariedPlane(Image* image, int32_t side)
{
    if (int32_t result = image->SetSize(side, side))
        return result;
    Nav nav(image, nullptr);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            nav.PixelRow(y)[x] = static_cast<std::remove_reference_t<decltype(nav.PixelRow(y)[x])>>(
                0x9E3779B9u * static_cast<uint32_t>(x) + 0x85EBCA6Bu * static_cast<uint32_t>(y));
    return kResultOK;
}

// The knife's extra work per dab, measured: each iteration is one round of a batch of dabs on one
// thread and (the smudge types) a batch on the pool. Counters: the one-thread dab-area rate; for the
// blades the head pick-up's share of the one-thread dab time; for the smudge types each banded pass's
// share of the pool dab time (a pass from the sizing of its jobs to the next pass's sizing or the
// step's end, so the blur's gather includes its plane blurs, run between its two passes); for the blur
// also four plane blurs of the dab's box at the step's radius (three planes of both halves and the
// 16-bit metal plane: the most a step blurs), timed alone on one thread against the one-thread dab time.
void BM_KnifeExtraWork(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const float radius = static_cast<float>(state.range(1));
    bench::DabWorld world(false);
    Layer layer, poolLayer;
    PaintStripes(layer);
    PaintStripes(poolLayer);
    KnifeDabs one(type, radius), pooled(type, radius);
    // Types 0 and 1 the blades, 2 smear, 3 blur, 4 blobs.
    const bool blade = type <= CPaletteKnifeNew::kTypePointed;
    const bool blur = type == 3;
    bench::DabSweep sweep { kWidth, radius, one.Spacing(), radius, 300 };
    bench::DabSweep poolSweep { kWidth, radius, pooled.Spacing(), radius, 300 };
    const int32_t dabs = std::max(20, static_cast<int32_t>(60000.0f / (radius * radius)));
    const int32_t side = static_cast<int32_t>(2.0f * radius) + 2;
    CImage ra, gb, ts;
    CImage16 metal;
    BenchRequire(VariedPlane<CImage, CImNav>(&ra, side), "blur plane");
    BenchRequire(VariedPlane<CImage, CImNav>(&gb, side), "blur plane");
    BenchRequire(VariedPlane<CImage, CImNav>(&ts, side), "blur plane");
    BenchRequire(VariedPlane<CImage16, CImNav16>(&metal, side), "blur plane");
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    std::vector<double> rate, pickUp, planes, passes[KnifeDabs::kPasses];
    for (auto _ : state) {
        bench::UseDabPool(false);
        one.Time(true);
        Clock::time_point start = Clock::now();
        for (int32_t d = 0; d < dabs; ++d, sweep.Next())
            benchmark::DoNotOptimize(one.Dab(&layer.target, sweep.x, sweep.y));
        const double oneTime = seconds(start);
        rate.push_back(dabs / oneTime);
        pickUp.push_back(one.Seconds(KnifeDabs::kPickUp) / oneTime);
        if (blur) {
            const float r = one.BlurRadius();
            start = Clock::now();
            for (int32_t d = 0; d < dabs; ++d) {
                CImNav raNav(&ra, nullptr), gbNav(&gb, nullptr), tsNav(&ts, nullptr);
                CImNav16 metalNav(&metal, nullptr);
                benchmark::DoNotOptimize(BlurNavBothHalves(&raNav, r) & BlurNavBothHalves(&gbNav, r)
                    & BlurNavBothHalves(&tsNav, r) & BlurNav16(&metalNav, r));
            }
            planes.push_back(seconds(start) / oneTime);
        }
        if (!blade) {
            bench::UseDabPool(true);
            pooled.Time(true);
            start = Clock::now();
            for (int32_t d = 0; d < dabs; ++d, poolSweep.Next())
                benchmark::DoNotOptimize(pooled.Dab(&poolLayer.target, poolSweep.x, poolSweep.y));
            const double poolTime = seconds(start);
            for (int32_t p = KnifeDabs::kSmearPickUp; p < KnifeDabs::kPasses; ++p)
                passes[p].push_back(pooled.Seconds(static_cast<KnifeDabs::Pass>(p)) / poolTime);
        }
    }
    const double area = 3.14159265358979 * static_cast<double>(radius) * static_cast<double>(radius) / 1e6;
    state.counters["dab MPix/s"] = bench::Median(rate) * area;
    if (blade)
        state.counters["pick-up share"] = bench::Median(pickUp);
    if (blur)
        state.counters["planes share"] = bench::Median(planes);
    const char* names[KnifeDabs::kPasses] = { "", "pool smear pick-up share", "pool smear deposit share",
        "pool blur gather+planes share", "pool blur write share", "pool blob copy share", "pool blob deposit share" };
    for (int32_t p = KnifeDabs::kSmearPickUp; p < KnifeDabs::kPasses; ++p) {
        if (bench::Median(passes[p]) > 0)
            state.counters[names[p]] = bench::Median(passes[p]);
    }
}

#if PX_BENCH_MYPAINT
void BM_KnifeBesideLibmypaint(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    bench::DabWorld world(false);
    // Sides 0..4 the knife types, 5 the eraser, 6 libmypaint's smudging dab, 7 its erasing dab; each on
    // a painted surface of its own.
    constexpr int32_t kSides = 8;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::unique_ptr<KnifeDabs>> knives;
    for (int32_t type = 0; type < 5; ++type) {
        layers.push_back(std::make_unique<Layer>());
        PaintStripes(*layers.back());
        knives.push_back(std::make_unique<KnifeDabs>(type, radius));
    }
    layers.push_back(std::make_unique<Layer>());
    PaintStripes(*layers.back());
    EraserDabs eraser(radius);
    bench::MypaintSide smudge(radius), erase(radius);
    smudge.PaintBeforehand();
    erase.PaintBeforehand();
    std::vector<float> steps;
    for (int32_t side = 0; side < kSides; ++side)
        steps.push_back(
            side < 5 ? knives[static_cast<size_t>(side)]->Spacing() : (side == 5 ? eraser.Spacing() : radius * 0.5f));
    bench::DabRounds rounds(radius, steps);
    std::vector<double> ratios[6];
    for (auto _ : state) {
        const std::vector<double>& rate = rounds.Run([&](int32_t side, float x, float y) {
            if (side < 5)
                benchmark::DoNotOptimize(
                    knives[static_cast<size_t>(side)]->Dab(&layers[static_cast<size_t>(side)]->target, x, y));
            else if (side == 5)
                benchmark::DoNotOptimize(eraser.Dab(&layers[5]->target, x, y));
            else if (side == 6)
                smudge.SmudgeDab(x, y);
            else
                erase.EraseDab(x, y);
        });
        for (size_t side = 0; side < 6; ++side)
            ratios[side].push_back(rate[side] / rate[side < 5 ? 6 : 7]);
    }
    const char* names[kSides]
        = { "flat", "pointed", "smear", "blur", "blobs", "eraser", "mypaint smudge", "mypaint eraser" };
    rounds.SetRateCounters(state, names);
    for (int32_t side = 0; side < 6; ++side)
        state.counters[std::string(names[side]) + "/mypaint"] = bench::Median(ratios[side]);
}
#endif

#if PX_BENCH_MYPAINT && defined(PX_MYPAINT_BRUSHES_DIR)
// Channel moves a second in the widest 16-bit lanes this processor runs, and the vector operations
// one move of its kernel takes (defined at the end).
double ChannelMoveRate();
double ChannelMoveOperations();

// libmypaint's smudge brush (classic/smudge.myb): smudge 1.0, so every dab takes the colour under it
// and lays it back, carried along the stroke by its smudge length: paint moved along the path and
// nothing new laid, which is the smear's work. Its surface is painted beforehand.
class MypaintSmudgeStroke {
public:
    explicit MypaintSmudgeStroke(float radius)
        : m_surface(mypaint_fixed_tiled_surface_new(kWidth, kHeight))
        , m_brush(mypaint_brush_new())
    {
        BenchRequire(m_surface && m_brush ? 0 : 1, "libmypaint surface and brush");
        std::ifstream in(std::string(PX_MYPAINT_BRUSHES_DIR) + "/classic/smudge.myb");
        std::stringstream text;
        text << in.rdbuf();
        BenchRequire(in && mypaint_brush_from_string(m_brush, text.str().c_str()) ? 0 : 1, "smudge.myb");
        mypaint_brush_set_base_value(m_brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
        MyPaintBrush* painter = mypaint_brush_new();
        mypaint_brush_from_defaults(painter);
        mypaint_brush_set_base_value(painter, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(8.0f));
        for (float y = 0; y < kHeight; y += 12) {
            mypaint_brush_set_base_value(painter, MYPAINT_BRUSH_SETTING_COLOR_H, std::fmod(y / 300.0f, 1.0f));
            mypaint_brush_set_base_value(painter, MYPAINT_BRUSH_SETTING_COLOR_S, 0.8f);
            Line(painter, 0, y, static_cast<float>(kWidth));
        }
        mypaint_brush_unref(painter);
    }
    ~MypaintSmudgeStroke()
    {
        mypaint_brush_unref(m_brush);
        mypaint_surface_unref(Surface());
    }
    MypaintSmudgeStroke(const MypaintSmudgeStroke&) = delete;
    MypaintSmudgeStroke& operator=(const MypaintSmudgeStroke&) = delete;
    // A stroke of length pixels from (x0, y).
    void Stroke(float x0, float y, float length) { Line(m_brush, x0, y, length); }

private:
    MyPaintSurface* Surface() { return mypaint_fixed_tiled_surface_interface(m_surface); }
    // Events 2 pixels and 10 ms apart, one atomic pass per event, as an application hands them over.
    void Line(MyPaintBrush* brush, float x0, float y, float length)
    {
        MyPaintSurface* surface = Surface();
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        for (float d = 0; d <= length; d += 2.0f) {
            mypaint_surface_begin_atomic(surface);
            (void)mypaint_brush_stroke_to(brush, surface, x0 + d, y, d == 0 ? 0.0f : 1.0f, 0, 0, 0.01);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }
    MyPaintFixedTiledSurface* m_surface;
    MyPaintBrush* m_brush;
};

// The smear's 2,000 px stroke (one step a dab spacing long after another, one thread) beside
// libmypaint's smudge brush drawing the same line, and beside the smear's own bounds, each the least
// time its rule could take at a rate measured in the same round:
// - memory: the bytes its rule touches (every cell of the path: the dab box picked up, 8 bytes read
//   from the layer and the patch cell read and written; the disc deposited, the patch cell read and the
//   layer cell read and written) at the rate memcpy moves bytes through a buffer of the size one
//   position touches (read and written bytes both counted);
// - arithmetic: the channel moves its rule asks for (every cell picked up or deposited mixes its seven
//   channels, each moved toward the other's by a weight) at the rate the processor makes one channel
//   move in the widest 16-bit lanes (the narrowest in which every move is exact) with nothing loaded
//   or stored (ChannelMoveRate). The alpha cases, the unpacking of the cells, the marker tests and the
//   deposit's weights are left out, so this too is a bound below any form of the rule;
// - the rule's operations: the vector operations a group of 32 cells needs by the rule (counted below),
//   at the rate the move kernel makes vector operations (k of them a move, 32 lanes each: a lane move
//   rate m makes m k / 32 operations a second, so n operations per 32 cells take n / (k m) a cell).
// Each iteration is one round, the sides in a random order; counters are the medians of the rounds'
// ratios (above 1: ours faster) and of our share of each bound (the bound's time over ours).
//
// The rule's count per 32 cells in 16-bit lanes. Every mixed cell: its seven moves (7k); the
// thickness's 24-bit product (its high word and the rounding, 3); the alpha cases (bare cell, bare
// other, same colour: 5 compares, 2 rounding choices, 4 colour choices, 11); the carried flag (3); the
// byte channels taken from and put back into their words (11); the pick-up's empty-marker test and
// replacement (7 and 4, 11); the layer's cells turned into word planes (8): 7k + 47 for a group picked
// up. A deposited group shares the first five (7k + 28), keeps the marker test (7) but not the
// replacement, and also needs its weights (per 16 lanes: q, the disc test, the index rounded and
// clamped (8), the falloff read, K f, min and the test above 0 (4), 256 s rounded (6): 20, so 40), the
// layer's cells turned into planes and back (16), and the mixed cells' columns joining the row's
// changed span (the columns, their least and greatest: 3): 7k + 94. The planes: a layer cell is four
// 16-bit words of different kinds, so the four registers of 32 cells hold every kind in each; each
// plane draws on all four, so two-source shuffles need two levels of four to make the planes (8), and
// as many to put them back. The patch is the smear's own and could be kept in planes, so its cells are
// not charged. Loading and storing cells are not counted, and the falloff read is one operation, though
// a read of 16 lanes at their own indices costs more.
double RulePickUpOperations(double k)
{
    return 7.0 * k + 47.0;
}

double RuleDepositOperations(double k)
{
    return 7.0 * k + 94.0;
}

// One round's figures of the stroke benchmark.
struct SmearRound {
    double ours = 0, processor = 0, peer = 0, copyRate = 0, moveRate = 0;
};

// The copy rate (bytes read and written a second) of memcpy through from's size.
double CopyRate(std::vector<uint8_t>& from, std::vector<uint8_t>& to)
{
    constexpr int32_t kCopies = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < kCopies; ++k) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 2.0 * static_cast<double>(from.size()) * kCopies / seconds;
}

// Our stroke along row y: its wall seconds and processor seconds (one thread).
// Our smear's 2,000 px stroke at the benchmark's radius on one thread, over a striped layer, along row y
// (NextRow moves it down the layer, back to the top at its foot), its times into a round.
struct OurSmearStroke {
    static constexpr float kLength = 2000.0f;

    explicit OurSmearStroke(const benchmark::State& state)
        : radius(static_cast<float>(state.range(0)))
        , knife(2, radius)
    {
        PaintStripes(layer);
    }

    void Stroke(SmearRound* round)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processor = std::clock();
        const float step = knife.Spacing();
        for (float x = 24.0f + step; x <= 24.0f + kLength; x += step)
            benchmark::DoNotOptimize(knife.Dab(&layer.target, x, y));
        round->ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        round->processor = static_cast<double>(std::clock() - processor) / static_cast<double>(CLOCKS_PER_SEC);
    }

    void NextRow() { y = y + 4.0f * radius > kHeight ? 2.0f * radius : y + 2.0f * radius; }

    const float radius;
    bench::DabWorld world { false };
    Layer layer;
    KnifeDabs knife;
    float y { 2.0f * radius };
};

// The cells one stroke lays on a fresh layer, on one thread and on the pool, so that two builds can be
// shown to lay the same cells.
void SmearStrokeHashes(benchmark::State& state, float radius, float length)
{
    for (const bool pool : { false, true }) {
        bench::UseDabPool(pool);
        Layer fresh;
        PaintStripes(fresh);
        KnifeDabs stroke(2, radius);
        for (float x = 24.0f + stroke.Spacing(); x <= 24.0f + length; x += stroke.Spacing())
            benchmark::DoNotOptimize(stroke.Dab(&fresh.target, x, 2.0f * radius));
        state.counters[pool ? "cells hash pool" : "cells hash 1 thread"] = bench::CellsHash(fresh);
    }
}

// The rounds' figures against the stroke's work: its bytes, moves and operations by the rule.
struct SmearRounds {
    SmearRounds(double length, double bytes, double moves, double operations)
        : length(length)
        , bytes(bytes)
        , moves(moves)
        , operations(operations)
    {
    }
    double length, bytes, moves, operations;
    std::vector<double> ratio, ours, theirs, processor, memoryBound, arithmeticBound, ruleBound, memoryShare,
        arithmeticShare, ruleShare;

    void Add(const SmearRound& round)
    {
        ratio.push_back(round.peer / round.ours);
        ours.push_back(length / round.ours);
        theirs.push_back(length / round.peer);
        processor.push_back(round.processor);
        memoryBound.push_back(bytes / round.copyRate);
        arithmeticBound.push_back(moves / round.moveRate);
        ruleBound.push_back(operations / (round.moveRate * ChannelMoveOperations()));
        memoryShare.push_back(memoryBound.back() / round.ours);
        arithmeticShare.push_back(arithmeticBound.back() / round.ours);
        ruleShare.push_back(ruleBound.back() / round.ours);
    }
    void Report(benchmark::State& state) const
    {
        using bench::Median;
        state.counters["ours px/s"] = Median(ours);
        state.counters["smudge.myb px/s"] = Median(theirs);
        state.counters["ours/smudge.myb"] = Median(ratio);
        state.counters["share of memory bound"] = Median(memoryShare);
        state.counters["share of arithmetic bound"] = Median(arithmeticShare);
        state.counters["share of rule bound"] = Median(ruleShare);
        state.counters["memory bound ms"] = Median(memoryBound) * 1e3;
        state.counters["arithmetic bound ms"] = Median(arithmeticBound) * 1e3;
        state.counters["rule bound ms"] = Median(ruleBound) * 1e3;
        state.counters["ours ms"] = 1e3 * length / Median(ours);
        // Our stroke's processor time, which time the machine gave to other processes does not lengthen.
        state.counters["ours processor ms"] = 1e3 * Median(processor);
    }
};

void BM_SmearStrokeBesideLibmypaint(benchmark::State& state)
{
    OurSmearStroke ours(state);
    const float radius = ours.radius;
    constexpr float kLength = OurSmearStroke::kLength;
    MypaintSmudgeStroke peer(radius);
    // The cells one position touches: the box 2h + 2 cells square, the disc pi h^2, h the radius of the
    // dab the knife lays (the size setting may pass 1, so the dab is 2r across at radius 128 too).
    const double h = static_cast<double>(ours.knife.DabRadius());
    const double box = (2 * h + 2) * (2 * h + 2), disc = 3.14159265358979 * h * h;
    const double length = static_cast<double>(kLength);
    SmearRounds rounds(length, length * (box + disc) * 24.0, length * (box + disc) * 7.0,
        length
            * (box * RulePickUpOperations(ChannelMoveOperations())
                + disc * RuleDepositOperations(ChannelMoveOperations())));
    std::vector<uint8_t> from(static_cast<size_t>((box + disc) * 8.0), 1), to(from.size());
    std::mt19937 order(20261216u);
    for (auto _ : state) {
        SmearRound round;
        int32_t sides[4] = { 0, 1, 2, 3 };
        std::shuffle(sides, sides + 4, order);
        for (int32_t side : sides) {
            const auto start = std::chrono::steady_clock::now();
            if (side == 0) {
                ours.Stroke(&round);
            } else if (side == 1) {
                peer.Stroke(24.0f, ours.y, kLength);
                round.peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            } else if (side == 2) {
                round.copyRate = CopyRate(from, to);
            } else {
                round.moveRate = ChannelMoveRate();
            }
        }
        ours.NextRow();
        rounds.Add(round);
    }
    rounds.Report(state);
    SmearStrokeHashes(state, radius, kLength);
}

// Our smear's 2,000 px stroke alone on one thread, one stroke an iteration along rows that move down
// the layer: for profiling the stroke without the peer and the bounds beside it.
void BM_SmearStroke(benchmark::State& state)
{
    OurSmearStroke ours(state);
    for (auto _ : state) {
        SmearRound round;
        ours.Stroke(&round);
        ours.NextRow();
    }
}
#endif

} // namespace

BENCHMARK(BM_KnifeDab)->Apply(KnifeArguments);
BENCHMARK(BM_EraserDab)->Apply(bench::DabRadiusAndPoolArguments);
BENCHMARK(BM_KnifeExtraWork)
    ->ArgNames({ "type", "radius" })
    ->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 8, 32, 128 } })
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#if PX_BENCH_MYPAINT
BENCHMARK(BM_KnifeBesideLibmypaint)->Apply(bench::BesidePeerRadiusArguments);
#endif
#if PX_BENCH_MYPAINT && defined(PX_MYPAINT_BRUSHES_DIR)
BENCHMARK(BM_SmearStrokeBesideLibmypaint)
    ->ArgNames({ "radius" })
    ->Arg(32)
    ->Arg(128)
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmearStroke)->ArgNames({ "radius" })->Arg(32)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

namespace {

// The smear's two row loops in their wide forms, taking turns in one process: the pick-up and the
// deposit of a 64-cell row (a radius-32 dab's width, the disc covering it) a million cells a round per
// form. Counters: each form's median ns per cell, and the median ratios of the 32-bit AVX2 form's time
// to each other form's (above 1: that form is faster). Skipped where the processor lacks AVX-512.
void BM_SmearRowForms(benchmark::State& state)
{
#if defined(PX_SMEAR_ROWS_AVX512)
    if (!ProcessorRunsAVX2() || !ProcessorRunsAVX512()) {
        state.SkipWithError("the processor runs no AVX-512");
        return;
    }
    constexpr int32_t kCells = 64, kRows = 1 << 14, kForms = 4;
    std::mt19937 random(75u);
    std::vector<PaintCell> patch(kCells), source(kCells), cells(kCells);
    for (int32_t i = 0; i < kCells; ++i) {
        const uint32_t r = static_cast<uint32_t>(random());
        patch[static_cast<size_t>(i)] = { r | 0xFF000000u, static_cast<uint16_t>(r), 0x40, 3 };
        source[static_cast<size_t>(i)] = { r * 7u | 0x80000000u, static_cast<uint16_t>(r >> 7), 0x81, 9 };
        cells[static_cast<size_t>(i)] = source[static_cast<size_t>(i)];
    }
    std::vector<float> terms(kCells);
    for (int32_t x = 0; x < kCells; ++x)
        terms[static_cast<size_t>(x)] = ((x - 31.5f) / 32.5f) * ((x - 31.5f) / 32.5f);
    const PaintCell marker { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };
    const smearrows::SDepositRow row { terms.data(), 0, 0.0f, 0.3f, CToolBase::GetBrushFalloffTable(), marker,
        nullptr };
    using PickUp = int32_t (*)(PaintCell*, const PaintCell*, int32_t, uint32_t, PaintCell);
    using Deposit = int32_t (*)(
        PaintCell*, const PaintCell*, int32_t, int32_t, const smearrows::SDepositRow&, smearrows::SMixedColumns*);
    const char* names[kForms] = { "AVX2", "AVX2 words", "AVX-512", "AVX-512 words" };
    const PickUp pickUps[kForms] = { &smearrows::PickUpRowAVX2, &smearrows::PickUpRowWordsAVX2,
        &smearrows::PickUpRowAVX512, &smearrows::PickUpRowWordsAVX512 };
    const Deposit deposits[kForms] = { &smearrows::DepositRowAVX2, &smearrows::DepositRowWordsAVX2,
        &smearrows::DepositRowAVX512, &smearrows::DepositRowWordsAVX512 };
    std::vector<double> ns[2][kForms], ratios[2][kForms];
    // Processor time, not wall time: a form's figure does not count the time the shared machine gave
    // to other processes meanwhile.
    auto since = [](std::clock_t start) {
        return static_cast<double>(std::clock() - start) / static_cast<double>(CLOCKS_PER_SEC);
    };
    for (auto _ : state) {
        double seconds[2][kForms] = {};
        for (int32_t form = 0; form < kForms; ++form) {
            std::clock_t start = std::clock();
            for (int32_t r = 0; r < kRows; ++r)
                pickUps[form](patch.data(), source.data(), kCells, 40u + static_cast<uint32_t>(r & 127), marker);
            seconds[0][form] = since(start);
            smearrows::SMixedColumns mixed;
            start = std::clock();
            for (int32_t r = 0; r < kRows; ++r)
                deposits[form](cells.data(), patch.data(), 0, kCells, row, &mixed);
            seconds[1][form] = since(start);
            benchmark::DoNotOptimize(cells.data());
        }
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t form = 0; form < kForms; ++form) {
                ns[pass][form].push_back(seconds[pass][form] * 1e9 / (static_cast<double>(kRows) * kCells));
                ratios[pass][form].push_back(seconds[pass][0] / seconds[pass][form]);
            }
    }
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t form = 0; form < kForms; ++form) {
            const std::string name = std::string(pass == 0 ? "pick-up " : "deposit ") + names[form];
            state.counters[name + " ns/cell"] = bench::Median(ns[pass][form]);
            if (form > 0)
                state.counters[name + " speed-up"] = bench::Median(ratios[pass][form]);
        }
#else
    state.SkipWithError("no AVX-512 form on this build");
#endif
}

} // namespace

BENCHMARK(BM_SmearRowForms)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// The widest deposit form's two ways to its weights, taking turns in one process: worked out from the
// falloff, and looked up in the strength's table. The rows of a radius-32 dab (66 cells, every row of
// the disc in turn, a strength that reaches 188 at the centre), a million cells a round per way.
// Counters: each way's median ns per cell (processor time), and the median ratio of the looked-up way's
// time to the worked-out way's (above 1: working them out is faster). Skipped where the processor lacks
// AVX-512.
void BM_SmearDepositWeights(benchmark::State& state)
{
#if defined(PX_SMEAR_ROWS_AVX512)
    if (!ProcessorRunsAVX2() || !ProcessorRunsAVX512()) {
        state.SkipWithError("the processor runs no AVX-512");
        return;
    }
    constexpr int32_t kCells = 66, kRounds = 240, kWays = 2;
    constexpr float kH = 32.0f, kCentre = 32.6f, kDeposit = 0.7353f;
    std::mt19937 random(76u);
    std::vector<PaintCell> patch(kCells), cells(kCells);
    for (int32_t i = 0; i < kCells; ++i) {
        const uint32_t r = static_cast<uint32_t>(random());
        patch[static_cast<size_t>(i)] = { r | 0xFF000000u, static_cast<uint16_t>(r), 0x40, 3 };
        cells[static_cast<size_t>(i)] = { r * 7u | 0x80000000u, static_cast<uint16_t>(r >> 7), 0x81, 9 };
    }
    std::vector<float> terms(kCells);
    for (int32_t x = 0; x < kCells; ++x)
        terms[static_cast<size_t>(x)] = ((x - kCentre) / kH) * ((x - kCentre) / kH);
    const float* falloff = CToolBase::GetBrushFalloffTable();
    std::vector<int16_t> table(smearrows::kWeightEntries);
    smearrows::DepositWeightTable(kDeposit, falloff, table.data());
    const PaintCell marker { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };
    const char* names[kWays] = { "worked out", "looked up" };
    std::vector<double> ns[kWays], ratios[kWays];
    for (auto _ : state) {
        double seconds[kWays] = {};
        for (int32_t way = 0; way < kWays; ++way) {
            smearrows::SDepositRow row { terms.data(), 0, 0.0f, kDeposit, falloff, marker,
                way == 1 ? table.data() : nullptr };
            smearrows::SMixedColumns mixed;
            const std::clock_t start = std::clock();
            for (int32_t r = 0; r < kRounds; ++r)
                for (int32_t y = 0; y < kCells; ++y) {
                    const float qy = (static_cast<float>(y) - kCentre) / kH;
                    row.qyy = qy * qy;
                    smearrows::DepositRowWordsAVX512(cells.data(), patch.data(), 0, kCells, row, &mixed);
                }
            seconds[way] = static_cast<double>(std::clock() - start) / static_cast<double>(CLOCKS_PER_SEC);
            benchmark::DoNotOptimize(cells.data());
        }
        for (int32_t way = 0; way < kWays; ++way) {
            ns[way].push_back(seconds[way] * 1e9 / (static_cast<double>(kRounds) * kCells * kCells));
            ratios[way].push_back(seconds[1] / seconds[way]);
        }
    }
    for (int32_t way = 0; way < kWays; ++way) {
        state.counters[std::string(names[way]) + " ns/cell"] = bench::Median(ns[way]);
        if (way == 0)
            state.counters[std::string(names[way]) + " speed-up"] = bench::Median(ratios[way]);
    }
#else
    state.SkipWithError("no AVX-512 form on this build");
#endif
}

} // namespace

BENCHMARK(BM_SmearDepositWeights)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// The row forms a smear row goes through (PickUpRow and DepositRow, whose last few cells past the
// groups of thirty-two go to the baseline) beside the thirty-two-cell form taking the whole row
// (its last group masked), on rows of a radius-32 box (66 and 67 cells), taking turns in one process:
// the median ratios of the whole row's processor time to the chosen forms' (above 1: the chosen forms
// faster). Skipped where the processor lacks AVX-512.
void BM_SmearRowTails(benchmark::State& state)
{
#if defined(PX_SMEAR_ROWS_AVX512)
    if (!ProcessorRunsAVX2() || !ProcessorRunsAVX512()) {
        state.SkipWithError("the processor runs no AVX-512");
        return;
    }
    const int32_t count = static_cast<int32_t>(state.range(0));
    constexpr int32_t kRows = 1 << 14;
    std::mt19937 random(77u);
    std::vector<PaintCell> patch(static_cast<size_t>(count)), source(patch.size()), cells(patch.size());
    for (size_t i = 0; i < patch.size(); ++i) {
        const uint32_t r = static_cast<uint32_t>(random());
        patch[i] = { r | 0xFF000000u, static_cast<uint16_t>(r), 0x40, 3 };
        source[i] = { r * 7u | 0x80000000u, static_cast<uint16_t>(r >> 7), 0x81, 9 };
        cells[i] = source[i];
    }
    std::vector<float> terms(patch.size());
    for (int32_t x = 0; x < count; ++x)
        terms[static_cast<size_t>(x)] = ((x - 32.6f) / 32.0f) * ((x - 32.6f) / 32.0f);
    const PaintCell marker { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };
    const smearrows::SDepositRow row { terms.data(), 0, 0.04f, 0.7353f, CToolBase::GetBrushFalloffTable(), marker,
        nullptr };
    auto since = [](std::clock_t start) {
        return static_cast<double>(std::clock() - start) / static_cast<double>(CLOCKS_PER_SEC);
    };
    std::vector<double> ratios[2];
    for (auto _ : state) {
        double seconds[2][2] = {};
        for (int32_t chosen = 0; chosen < 2; ++chosen) {
            std::clock_t start = std::clock();
            for (int32_t r = 0; r < kRows; ++r) {
                const uint32_t weight = 40u + static_cast<uint32_t>(r & 127);
                if (chosen)
                    smearrows::PickUpRow(patch.data(), source.data(), count, weight, marker);
                else
                    smearrows::PickUpRowWordsAVX512(patch.data(), source.data(), count, weight, marker);
            }
            seconds[0][chosen] = since(start);
            smearrows::SMixedColumns mixed;
            start = std::clock();
            for (int32_t r = 0; r < kRows; ++r) {
                if (chosen)
                    smearrows::DepositRow(cells.data(), patch.data(), 0, count, row, &mixed);
                else
                    smearrows::DepositRowWordsAVX512(cells.data(), patch.data(), 0, count, row, &mixed);
            }
            seconds[1][chosen] = since(start);
            benchmark::DoNotOptimize(cells.data());
        }
        for (int32_t pass = 0; pass < 2; ++pass)
            ratios[pass].push_back(seconds[pass][0] / seconds[pass][1]);
    }
    state.counters["pick-up whole / chosen"] = bench::Median(ratios[0]);
    state.counters["deposit whole / chosen"] = bench::Median(ratios[1]);
#else
    state.SkipWithError("no AVX-512 form on this build");
#endif
}

} // namespace

BENCHMARK(BM_SmearRowTails)->ArgNames({ "cells" })->Arg(66)->Arg(67)->Iterations(15)->UseRealTime();

#if PX_BENCH_MYPAINT && defined(PX_MYPAINT_BRUSHES_DIR)
#if defined(PX_SMEAR_ROWS_AVX2)
#include <foundation/WideLaneWarnings.h>
#endif

namespace {

#if defined(PX_SMEAR_ROWS_AVX2)

// Channel moves (d moved toward s by (w |s - d| + 127) >> 8, as a mixed cell moves each channel) made
// in 16-bit lanes, the narrowest in which the rule's moves are exact, eight independent chains held in
// registers, rounds times each: the seconds taken.
__attribute__((target("avx2"))) double ChannelMoveSeconds256(int64_t rounds)
{
    const auto start = std::chrono::steady_clock::now();
    const __m256i s = _mm256_set1_epi16(200), w = _mm256_set1_epi16(77), half = _mm256_set1_epi16(127);
    __m256i d[8];
    for (int16_t k = 0; k < 8; ++k)
        d[k] = _mm256_set1_epi16(static_cast<int16_t>(k * 31));
    for (int64_t r = 0; r < rounds; ++r) {
        for (__m256i& v : d) {
            const __m256i diff = _mm256_sub_epi16(s, v);
            const __m256i step
                = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_abs_epi16(diff), w), half), 8);
            v = _mm256_add_epi16(v, _mm256_sign_epi16(step, diff));
        }
    }
    for (const __m256i& v : d)
        benchmark::DoNotOptimize(v);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

__attribute__((target("avx512f,avx512bw"))) double ChannelMoveSeconds512(int64_t rounds)
{
    const auto start = std::chrono::steady_clock::now();
    const __m512i s = _mm512_set1_epi16(200), w = _mm512_set1_epi16(77), half = _mm512_set1_epi16(127);
    __m512i d[8];
    for (int16_t k = 0; k < 8; ++k)
        d[k] = _mm512_set1_epi16(static_cast<int16_t>(k * 31));
    for (int64_t r = 0; r < rounds; ++r) {
        for (__m512i& v : d) {
            const __m512i diff = _mm512_sub_epi16(s, v);
            const __m512i step
                = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_abs_epi16(diff), w), half), 8);
            v = _mm512_mask_sub_epi16(_mm512_add_epi16(v, step), _mm512_movepi16_mask(diff), v, step);
        }
    }
    for (const __m512i& v : d)
        benchmark::DoNotOptimize(v);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

// Channel moves a second in the widest lanes of 16 bits this processor runs (thirty-two with AVX-512,
// else sixteen; one a step without either).
double ChannelMoveRate()
{
    constexpr int64_t kRounds = 1 << 20;
#if defined(PX_SMEAR_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2 && ChosenAVX512Extras())
        return 8.0 * 32.0 * static_cast<double>(kRounds) / ChannelMoveSeconds512(kRounds);
    if (ChosenSimdForms() == SimdForms::AVX2)
        return 8.0 * 16.0 * static_cast<double>(kRounds) / ChannelMoveSeconds256(kRounds);
#endif
    const auto start = std::chrono::steady_clock::now();
    int32_t d = 200;
    for (int64_t r = 0; r < kRounds; ++r) {
        const int32_t diff = 77 - d, step = (std::abs(diff) * 77 + 127) >> 8;
        d = diff < 0 ? d - step : d + step;
        benchmark::DoNotOptimize(d);
    }
    return static_cast<double>(kRounds)
        / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ChannelMoveOperations()
{
    // The AVX-512 move: difference, magnitude, product, rounding, shift, sign mask, add and masked
    // subtract; the AVX2 and one-lane moves: the same with one signed add.
#if defined(PX_SMEAR_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2 && ChosenAVX512Extras())
        return 8.0;
#endif
    return 7.0;
}

} // namespace
#endif
