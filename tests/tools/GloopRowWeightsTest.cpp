// The gloop pen's row weights: the AVX2 form against the baseline, weight for weight, over every row of
// footprints across a table of tilts, directions, half sizes, amounts and centres, over flat paper and
// with grain terms; and the chosen form against the baseline on odd row lengths.

#include <imaging/SimdForms.h>
#include <tools/CToolBase.h>
#include <tools/GloopRowWeights.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST(GloopRowWeights, ChosenFormGivesTheBaselineOnEveryRowLength)
{
    std::vector<float> terms(24, 0.05f);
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

} // namespace
