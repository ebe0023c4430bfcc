// The layer blend modes over a 2048 x 1536 row set, each mode blending a layer's rows over the composite
// below it as the compositor does (over variant 2), on one thread and on a pool of 8 bands; figures in
// MPix/s. Every pass reads the same bottom and top rows and writes a third buffer, so the pixels do not
// drift from pass to pass.
// Configured with -DPX_BENCH_PIXMAN=ON (and libpixman-1-dev present), the same pixels also go through
// pixman's nearest operator on one thread, premultiplied as pixman wants them, for a side-by-side
// (pixman composites in place into the bottom; with these operators an opaque bottom stays opaque).
//
// The row set: the bottom is an opaque composite (what lies over the paper), the top a painted layer in
// which a quarter of the pixels are empty, a quarter opaque and half partly covering; colours vary per
// pixel, so no mode can skip work by meeting the same pixel twice.

#include "BenchOverRule.h"
#include "BenchRounds.h"

#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/LayerBlendPair.h>
#include <foundation/ResultCode.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>

#include <benchmark/benchmark.h>

#if PX_BENCH_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int64_t kPixels = static_cast<int64_t>(kWidth) * kHeight;
constexpr int32_t kBands = 8;

const char* const kModeNames[kLayerBlendModeCount] = { "normal", "darken", "lighten", "hue", "saturation", "colour",
    "luminosity", "multiply", "screen", "dissolve", "overlay", "hard light", "soft light", "difference", "exclusion",
    "colour dodge", "colour burn", "linear burn", "add", "vivid light", "linear light", "pin light", "hard mix",
    "screen (23)", "linear burn (24)", "multiply (25)", "normal (26)", "burn and cover" };

struct RowSet {
    std::vector<uint32_t> bottom;
    std::vector<uint32_t> top;
};

const RowSet& Rows()
{
    static const RowSet rows = [] {
        RowSet built;
        built.bottom.resize(static_cast<size_t>(kPixels));
        built.top.resize(static_cast<size_t>(kPixels));
        uint32_t state = 1;
        for (size_t i = 0; i < built.bottom.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            built.bottom[i] = state | 0xFF000000u;
            state = state * 1664525u + 1013904223u;
            uint32_t kind = (state >> 8) & 3u;
            uint32_t colour = (state * 2654435761u) & 0x00FFFFFFu;
            uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + ((state >> 24) % 254u));
            built.top[i] = alpha << 24 | colour;
        }
        return built;
    }();
    return rows;
}

struct Job {
    std::vector<uint32_t>* out;
    int32_t mode;
};

void BlendRows(std::vector<uint32_t>* out, int32_t mode, int32_t first, int32_t last)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, mode, kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    const uint32_t* bottom = Rows().bottom.data();
    const uint32_t* top = Rows().top.data();
    for (int32_t y = first; y < last; ++y) {
        size_t offset = static_cast<size_t>(y) * kWidth;
        LayerBlendRow(
            &pair, out->data() + offset, bottom + offset, top + offset, kWidth, tables, static_cast<uint32_t>(offset));
    }
}

void BandJob(void* context, uintptr_t band)
{
    auto* job = static_cast<Job*>(context);
    int32_t b = static_cast<int32_t>(band);
    BlendRows(job->out, job->mode, kHeight * b / kBands, kHeight * (b + 1) / kBands);
}

void BM_LayerBlend(benchmark::State& state)
{
    int32_t mode = static_cast<int32_t>(state.range(0));
    bool pool = state.range(1) != 0;
    std::vector<uint32_t> composite(Rows().bottom.size());
    CThreadPool threads(kBands);
    if (pool) {
        CThreadPool::SetAppPool(&threads);
        g_fThreading = 1;
        g_nWorkerCount = kBands;
    }
    Job job { &composite, mode };
    for (auto _ : state) {
        if (!pool) {
            BlendRows(&composite, mode, 0, kHeight);
        } else {
            CJobCounter counter;
            for (int32_t b = 0; b < kBands; ++b)
                if (counter.RunHandler(BandJob, &job, static_cast<uintptr_t>(b)) != kResultOK)
                    state.SkipWithError("a band could not be posted");
            counter.WaitAll();
        }
        benchmark::DoNotOptimize(composite.data());
    }
    if (pool) {
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = 1;
    }
    state.counters["MPix/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * kPixels) / 1e6, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(kModeNames[mode]) + (pool ? ", pool of 8" : ", one thread"));
}
BENCHMARK(BM_LayerBlend)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, kLayerBlendModeCount - 1, 1), { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if PX_BENCH_PIXMAN
// pixman's operator nearest to each layer mode (none where it has no such operator).
struct PixmanMode {
    int32_t mode;
    pixman_op_t op;
};
const PixmanMode kPixmanModes[] = { { 0, PIXMAN_OP_OVER }, { 1, PIXMAN_OP_DARKEN }, { 2, PIXMAN_OP_LIGHTEN },
    { 3, PIXMAN_OP_HSL_HUE }, { 4, PIXMAN_OP_HSL_SATURATION }, { 5, PIXMAN_OP_HSL_COLOR },
    { 6, PIXMAN_OP_HSL_LUMINOSITY }, { 7, PIXMAN_OP_MULTIPLY }, { 8, PIXMAN_OP_SCREEN }, { 10, PIXMAN_OP_OVERLAY },
    { 11, PIXMAN_OP_HARD_LIGHT }, { 12, PIXMAN_OP_SOFT_LIGHT }, { 13, PIXMAN_OP_DIFFERENCE },
    { 14, PIXMAN_OP_EXCLUSION }, { 15, PIXMAN_OP_COLOR_DODGE }, { 16, PIXMAN_OP_COLOR_BURN }, { 18, PIXMAN_OP_ADD } };

uint32_t Premultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127u) / 255u; };
    return a << 24 | channel((p >> 16) & 0xFFu) << 16 | channel((p >> 8) & 0xFFu) << 8 | channel(p & 0xFFu);
}

void BM_Pixman(benchmark::State& state)
{
    const PixmanMode& m = kPixmanModes[state.range(0)];
    std::vector<uint32_t> top(Rows().top.size());
    for (size_t i = 0; i < top.size(); ++i)
        top[i] = Premultiply(Rows().top[i]);
    std::vector<uint32_t> composite = Rows().bottom;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, top.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, composite.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(m.op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(composite.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.counters["MPix/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * kPixels) / 1e6, benchmark::Counter::kIsRate);
    state.SetLabel(std::string("pixman, as ") + kModeNames[m.mode] + ", one thread");
}
BENCHMARK(BM_Pixman)
    ->DenseRange(0, static_cast<int64_t>(std::size(kPixmanModes)) - 1, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Side by side in one process: per round, the mode's AVX2 rows, its baseline rows, the plain over's rows
// (the gamma-correct over every mode ends with: its floor) and pixman's operator each over the same
// 2048 x 256 pixels, in a shuffled order; the medians of the per-round ratios are the counters
// (AVX2/pixman, AVX2/baseline and AVX2/over, rates: above 1 is faster than the other). For normal and
// add also the over's rule alone over the slab's partly covering pixels, the fastest way of reading its
// tables (BenchOverRule.h): rule/pixman is the most the rule allows against pixman, AVX2/rule the share
// of that floor the rows reach (1: the rows cost no more than the rule's reads and mixes alone).
// Ours writes out of place, pixman composites in place into a fresh copy of the bottom; ours is also
// timed in place into a fresh copy of the bottom, as the compositor lays layers (AVX2 in place/pixman).
// The pixels the over's rule mixes among the first count of the row set, checked in every way of mixing.
overrule::MixingPixels MixingPixelsOf(const std::vector<uint32_t>& tops, size_t count, bool add)
{
    overrule::MixingPixels mixing;
    for (size_t i = 0; i < count; ++i)
        mixing.Add(Rows().bottom[i], tops[i]);
    mixing.Pad();
    overrule::RequireWaysAgree(mixing, add);
    return mixing;
}

// The row set's tops at a layer opacity of percent (alpha x percent / 100, rounded): at 60 a quarter of the
// pixels clear and the rest partly covering, as a painted layer at partial opacity lies over the composite.
const std::vector<uint32_t>& TopsAtOpacity(int32_t percent)
{
    static const std::vector<uint32_t> atSixty = [] {
        std::vector<uint32_t> tops = Rows().top;
        for (uint32_t& t : tops)
            t = (((t >> 24) * 60u + 50u) / 100u) << 24 | (t & 0xFFFFFFu);
        return tops;
    }();
    return percent == 60 ? atSixty : Rows().top;
}

void BesidePixman(benchmark::State& state, const std::vector<uint32_t>& tops)
{
    constexpr int32_t kSlabRows = 256;
    constexpr size_t kSlab = static_cast<size_t>(kWidth) * kSlabRows;
    const PixmanMode& m = kPixmanModes[state.range(0)];
    std::vector<uint32_t> top(kSlab);
    for (size_t i = 0; i < kSlab; ++i)
        top[i] = Premultiply(tops[i]);
    std::vector<uint32_t> composite(Rows().bottom.begin(), Rows().bottom.begin() + static_cast<ptrdiff_t>(kSlab));
    std::vector<uint32_t> out(kSlab);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kSlabRows, top.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kSlabRows, composite.data(), kWidth * 4);
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, m.mode, kLayerOverGamma);
    // The floor every mode stands on: the gamma-correct over of its colour, timed alone (the plain over).
    LayerBlendPair over;
    InitLayerBlendPair(&over);
    SelectLayerBlendProc(&over, kLayerBlendNormal, kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    auto ours = [&](SimdForms forms, const LayerBlendPair* blend = nullptr, bool inPlace = false) {
        for (int32_t y = 0; y < kSlabRows; ++y) {
            const size_t offset = static_cast<size_t>(y) * kWidth;
            LayerBlendRowIn(forms, blend ? blend : &pair, out.data() + offset,
                (inPlace ? out.data() : Rows().bottom.data()) + offset, tops.data() + offset, kWidth, tables,
                static_cast<uint32_t>(offset));
        }
        benchmark::DoNotOptimize(out.data());
    };
    // The over's rule alone over the slab's partly covering pixels (normal and add): the floor of the mode.
    const bool ruled = m.mode == kLayerBlendNormal || m.mode == layermodes::kAdd;
    overrule::MixingPixels mixing = MixingPixelsOf(tops, ruled ? kSlab : 0, m.mode == layermodes::kAdd);
    std::vector<double> versusPixman, inPlaceVersusPixman, versusBaseline, versusOver, ruleVersusPixman, shareOfRule;
    std::mt19937 order(7);
    for (auto _ : state) {
        double seconds[6] = {};
        int32_t runs[6] = { 0, 1, 2, 3, 4, 5 };
        std::shuffle(std::begin(runs), std::end(runs), order);
        for (int32_t run : runs) {
            if (run == 5) {
                std::copy(Rows().bottom.begin(), Rows().bottom.begin() + static_cast<ptrdiff_t>(kSlab), out.begin());
                seconds[5] = SecondsOf([&] { ours(SimdForms::AVX2, nullptr, true); });
            } else if (run == 4) {
                if (ruled)
                    seconds[4] = overrule::TimeRule(mixing, 1, m.mode == layermodes::kAdd, order).Best();
            } else if (run == 0) {
                seconds[0] = SecondsOf([&] { ours(SimdForms::AVX2); });
            } else if (run == 1) {
                seconds[1] = SecondsOf([&] { ours(SimdForms::Baseline); });
            } else if (run == 3) {
                seconds[3] = SecondsOf([&] { ours(SimdForms::AVX2, &over); });
            } else {
                std::copy(
                    Rows().bottom.begin(), Rows().bottom.begin() + static_cast<ptrdiff_t>(kSlab), composite.begin());
                seconds[2] = SecondsOf([&] {
                    pixman_image_composite32(m.op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kSlabRows);
                    benchmark::DoNotOptimize(composite.data());
                });
            }
        }
        versusPixman.push_back(seconds[2] / seconds[0]);
        inPlaceVersusPixman.push_back(seconds[2] / seconds[5]);
        versusBaseline.push_back(seconds[1] / seconds[0]);
        versusOver.push_back(seconds[3] / seconds[0]);
        if (ruled) {
            ruleVersusPixman.push_back(seconds[2] / seconds[4]);
            shareOfRule.push_back(seconds[4] / seconds[0]);
        }
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.counters["AVX2/pixman"] = Median(versusPixman);
    state.counters["AVX2 in place/pixman"] = Median(inPlaceVersusPixman);
    state.counters["AVX2/baseline"] = Median(versusBaseline);
    state.counters["AVX2/over"] = Median(versusOver);
    if (ruled) {
        state.counters["rule/pixman"] = Median(ruleVersusPixman);
        state.counters["AVX2/rule"] = Median(shareOfRule);
    }
    state.SetLabel(std::string(kModeNames[m.mode]) + " beside pixman, one thread"
        + (&tops == &Rows().top ? "" : ", layer at 60%"));
}

void BM_BesidePixman(benchmark::State& state)
{
    BesidePixman(state, Rows().top);
}
BENCHMARK(BM_BesidePixman)
    ->DenseRange(0, static_cast<int64_t>(std::size(kPixmanModes)) - 1, 1)
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with the layer at 60% opacity, for normal and add (indexes 0 and 16 of the pixman modes): no
// pixel opaque, three in four partly covering.
void BM_BesidePixmanAtSixtyPercent(benchmark::State& state)
{
    BesidePixman(state, TopsAtOpacity(60));
}
BENCHMARK(BM_BesidePixmanAtSixtyPercent)->Arg(0)->Arg(16)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
