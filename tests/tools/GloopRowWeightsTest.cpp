// The gloop pen's row weights: the AVX2 form against the baseline, weight for weight, over every row of
// footprints across a table of tilts, directions, half sizes, amounts and centres, over flat paper and
// with grain terms, and on inputs no stroke gives; its short rounding against nearest(); the chosen form
// against the baseline on odd row lengths; the row's reach holding
// every cell that takes a weight; and the coverage laid eight values a step against one at a time.

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>
#include <tools/CToolBase.h>
#include <tools/GloopRowWeights.h>
#if defined(PX_GLOOP_ROWS_AVX2)
#include <tools/LanesAVX2.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

gloop::RowWeightInputs Inputs(float halfSize, float tilt, float angle, float amount, float px)
{
    gloop::RowWeightInputs in;
    in.px = px;
    in.k = 100.0f / std::max(1.0f, halfSize);
    in.sine = std::sin(angle);
    in.cosine = std::cos(angle);
    in.tilt = tilt;
    in.amount = amount;
    in.falloff = CToolBase::GetBrushFalloffTable();
    return in;
}

TEST(GloopRowWeights, WideFormGivesTheBaselineWeights)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_GLOOP_ROWS_AVX2)
    std::mt19937 random(75u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t lanes = 0, laid = 0;
    for (bool grained : { false, true })
        for (float tilt : { 1.0f, 0.6f, 0.2f, 0.01f })
            for (float halfSize : { 0.3f, 2.0f, 7.5f, 24.0f, 60.0f }) {
                const float amount = grained ? 20000.0f * unit(random) : 20000.0f;
                gloop::RowWeightInputs in
                    = Inputs(halfSize, tilt, 6.2831853f * unit(random), amount, 300.0f + unit(random));
                const float py = 200.0f + unit(random);
                const int32_t reach = std::min(300, static_cast<int32_t>(halfSize / std::sqrt(tilt)) + 3);
                const int32_t count = 2 * reach + 1;
                in.left = 300 - reach;
                std::vector<float> terms(static_cast<size_t>(count));
                for (float& term : terms)
                    term = (unit(random) - 0.5f) * 0.4f;
                in.grain = grained ? terms.data() : nullptr;
                for (int32_t y = 200 - reach; y <= 200 + reach; ++y) {
                    in.dyp = py - static_cast<float>(y);
                    std::vector<int32_t> wide(static_cast<size_t>(count), -7), base(static_cast<size_t>(count), -7);
                    const int32_t done = gloop::RowWeightsAVX2(in, wide.data(), count);
                    ASSERT_EQ(done, count & ~7);
                    gloop::RowWeightsBaseline(in, base.data(), done);
                    wide.resize(static_cast<size_t>(done));
                    base.resize(static_cast<size_t>(done));
                    ASSERT_EQ(wide, base) << "half size " << halfSize << " tilt " << tilt << " row " << y;
                    laid += std::count_if(base.begin(), base.end(), [](int32_t w) { return w > 0; });
                    lanes += done;
                }
            }
    // The table reaches the footprints' insides, not only their empty margins.
    EXPECT_GT(lanes, 300000);
    EXPECT_GT(laid, lanes / 10);
#endif
}

#if defined(PX_GLOOP_ROWS_AVX2)
// NearestSmall of eight values into out.
PX_TOOLS_AVX2 void NearestSmallOf(const float* x, int32_t* out)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), lanes::NearestSmall(_mm256_loadu_ps(x)));
}
#endif

// The short rounding the wide forms take for values in [0, 2^23) gives nearest() at every float within
// eight steps of each half from 0.5 to 10000.5 (where the falloff index and the weights turn), at both
// ends of the range and at every 4099th float between.
TEST(GloopRowWeights, ShortLaneRoundingGivesNearestAroundEveryHalf)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_GLOOP_ROWS_AVX2)
    std::vector<float> values { 0.0f, -0.0f, std::nextafter(8388608.0f, 0.0f), 8388607.5f };
    for (int32_t k = 0; k <= 10000; ++k) {
        float x = static_cast<float>(k) + 0.5f;
        for (int32_t i = 0; i < 8; ++i)
            x = std::nextafter(x, 0.0f);
        for (int32_t i = 0; i < 17; ++i, x = std::nextafter(x, 1e9f))
            values.push_back(x);
    }
    for (uint32_t bits = 0; bits < 0x4B000000u; bits += 4099)
        values.push_back(std::bit_cast<float>(bits));
    while (values.size() % 8 != 0)
        values.push_back(0.5f);
    std::vector<int32_t> wide(values.size());
    for (size_t i = 0; i < values.size(); i += 8)
        NearestSmallOf(values.data() + i, wide.data() + i);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(wide[i], brushmath::Nearest(values[i])) << values[i];
#endif
}

// Inputs no stroke gives but the functions take: negative and NaN tilts (negative and NaN squared
// distances), a NaN centre, amounts negative, NaN, infinite or past 2^23: the wide form still gives the
// baseline's weights.
TEST(GloopRowWeights, WideFormGivesTheBaselineOnOutlyingInputs)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_GLOOP_ROWS_AVX2)
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float amount : { 20000.0f, -0.0f, -3.0f, nan, inf, 8388607.0f, 8388608.0f, 3e9f })
        for (float tilt : { 1.0f, 0.3f, -0.4f, nan })
            for (float px : { 40.3f, nan }) {
                gloop::RowWeightInputs in = Inputs(12.0f, tilt, 0.7f, amount, px);
                in.left = 16;
                constexpr int32_t kCount = 48;
                for (float dyp : { 0.0f, 5.5f, -11.25f, 30.0f }) {
                    in.dyp = dyp;
                    std::vector<int32_t> wide(kCount, -7), base(kCount, -7);
                    ASSERT_EQ(gloop::RowWeightsAVX2(in, wide.data(), kCount), kCount);
                    gloop::RowWeightsBaseline(in, base.data(), kCount);
                    ASSERT_EQ(wide, base) << "amount " << amount << " tilt " << tilt << " px " << px << " dyp " << dyp;
                }
            }
#endif
}

TEST(GloopRowWeights, ChosenFormGivesTheBaselineOnEveryRowLength)
{
    // Grain terms that differ from column to column, so that a group reading another column's term shows.
    std::vector<float> terms(24);
    for (size_t i = 0; i < terms.size(); ++i)
        terms[i] = 0.01f * static_cast<float>(i % 7);
    for (int32_t count = 1; count <= 24; ++count) {
        gloop::RowWeightInputs in = Inputs(9.0f, 0.8f, 1.0f, 15000.0f, 10.3f);
        in.dyp = 1.5f;
        in.left = 10 - count / 2;
        in.grain = terms.data();
        std::vector<int32_t> chosen(static_cast<size_t>(count)), base(static_cast<size_t>(count));
        gloop::RowWeights(in, chosen.data(), count);
        gloop::RowWeightsBaseline(in, base.data(), count);
        EXPECT_EQ(chosen, base) << count << " cells";
        EXPECT_GT(base[static_cast<size_t>(count / 2)], 0) << count << " cells";
    }
}

// Every cell outside a row's reach weighs nothing, and the reach is not much wider than the cells that
// weigh: over every row of footprints of every tilt (down to the least), many directions and sizes,
// at centres off the pixel grid.
TEST(GloopRowWeights, TheReachHoldsEveryCellThatTakesAWeight)
{
    std::mt19937 random(7575u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t weighed = 0, reached = 0;
    for (float tilt : { 1.0f, 0.95f, 0.6f, 0.2f, 0.05f, 0.01f })
        for (float halfSize : { 0.5f, 1.5f, 4.0f, 13.0f, 40.0f })
            for (int32_t turn = 0; turn < 12; ++turn) {
                gloop::RowWeightInputs in = Inputs(halfSize, tilt,
                    6.2831853f * (static_cast<float>(turn) + unit(random)) / 12.0f, 20000.0f, 500.0f + unit(random));
                const int32_t span = std::min(480, static_cast<int32_t>(halfSize / std::sqrt(tilt)) + 4);
                const int32_t count = 2 * span + 1;
                in.left = 500 - span;
                const float py = 400.0f + unit(random);
                std::vector<int32_t> w(static_cast<size_t>(count));
                for (int32_t y = 400 - span; y <= 400 + span; ++y) {
                    in.dyp = py - static_cast<float>(y);
                    gloop::RowWeightsBaseline(in, w.data(), count);
                    int32_t first = -1, end = -1;
                    gloop::RowReach(in, count, &first, &end);
                    ASSERT_LE(0, first);
                    ASSERT_LE(end, count);
                    for (int32_t x = 0; x < count; ++x)
                        if (w[static_cast<size_t>(x)] > 0) {
                            ASSERT_TRUE(x >= first && x < end) << "tilt " << tilt << " half size " << halfSize
                                                               << " turn " << turn << " row " << y << " column " << x;
                            ++weighed;
                        }
                    reached += std::max(0, end - first);
                }
            }
    EXPECT_GT(weighed, 100000);
    // The margins stay small beside the footprints.
    EXPECT_LT(reached, weighed + weighed / 2);
}

// The coverage laid eight values a step gives the one-at-a-time values and the same changed span, over
// every stored value 0..65535 against weights on both sides of every edge (0, 1, 65535, 65536, far
// above, negative) and thresholds at both ends and between.
TEST(GloopRowWeights, CoverageLaidEightAtATimeGivesTheOneAtATimeValues)
{
    const int32_t weights[] = { -5, 0, 1, 2, 255, 256, 4097, 20000, 32768, 65534, 65535, 65536, 65537, 1 << 30 };
    constexpr int32_t kWeights = static_cast<int32_t>(sizeof(weights) / sizeof(weights[0]));
    std::mt19937 random(75u);
    for (int32_t threshold : { -1, 0, 1, 32768, 65534, 65535, 65536 })
        for (int32_t start = 0; start < 65536; start += 4093) {
            // Rows of odd lengths, so that the eight-lane steps end at every place in the row.
            const int32_t count = 1 + static_cast<int32_t>(random() % 203);
            std::vector<uint16_t> wide(static_cast<size_t>(count)), one(static_cast<size_t>(count));
            std::vector<int32_t> w(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                wide[static_cast<size_t>(i)] = static_cast<uint16_t>((start + 331 * i) & 0xFFFF);
                w[static_cast<size_t>(i)] = weights[(i + start) % kWeights];
            }
            one = wide;
            int32_t wideFirst = 0, wideLast = 0, oneFirst = 0, oneLast = 0;
            gloop::CoverValues(wide.data(), w.data(), count, threshold, &wideFirst, &wideLast);
            gloop::CoverValuesBaseline(one.data(), w.data(), count, threshold, &oneFirst, &oneLast);
            ASSERT_EQ(wide, one) << "threshold " << threshold << " start " << start;
            ASSERT_EQ(wideLast, oneLast) << "threshold " << threshold << " start " << start;
            if (oneLast >= 0)
                ASSERT_EQ(wideFirst, oneFirst) << "threshold " << threshold << " start " << start;
        }
    // And every stored value under every edge weight, one row per weight.
    for (int32_t weight : weights) {
        std::vector<uint16_t> wide(65536), one(65536);
        for (int32_t i = 0; i < 65536; ++i)
            wide[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        one = wide;
        const std::vector<int32_t> w(65536, weight);
        int32_t wideFirst = 0, wideLast = 0, oneFirst = 0, oneLast = 0;
        gloop::CoverValues(wide.data(), w.data(), 65536, 40000, &wideFirst, &wideLast);
        gloop::CoverValuesBaseline(one.data(), w.data(), 65536, 40000, &oneFirst, &oneLast);
        ASSERT_EQ(wide, one) << "weight " << weight;
        ASSERT_EQ(wideLast, oneLast) << "weight " << weight;
        ASSERT_EQ(wideFirst, oneFirst) << "weight " << weight;
    }
}

} // namespace
