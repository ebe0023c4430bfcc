// The airbrush's row weights: the AVX2 form against the baseline, weight for weight, over every row of
// footprints across a table of hardnesses, tilts, directions, radii, flows and centres (with their
// fractions), on the airbrush's own profiles; and the chosen form against the baseline on odd row
// lengths (the tail after the last group of eight). The row's chord against the weights it leaves out,
// and the laying of the weights on transit values, wide against baseline.

#include <imaging/SimdForms.h>
#include <resources/ResourceIds.h>
#include <tools/CAirBrushNew.h>
#include <tools/SprayRowWeights.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The airbrush's profile for a spatter: its own tables, rebuilt for the spatter given.
class ProfileSource : public CAirBrushNew {
public:
    explicit ProfileSource(float spatter)
    {
        ReinitialiseProperties();
        m_rStepSpatter = spatter;
        m_rStepHardness = 0.5f;
        UpdateSprayTables();
    }
    float Edge() const { return SprayProfileEdge(); }
};

struct Footprint {
    float radius, hardness, tilt, angle, flow;
};

// The row inputs of a footprint at x0 (the row's own fields, dy and left, set by the caller).
spray::RowWeightInputs FootprintInputs(const Footprint& f, const ProfileSource& source, float x0)
{
    spray::RowWeightInputs in;
    in.x0 = x0;
    in.k = 199.9975f / f.radius;
    in.s = std::sin(f.angle);
    in.c = std::cos(f.angle);
    in.t = f.tilt;
    in.edge = source.Edge();
    in.hardness = f.hardness;
    in.flow = f.flow;
    in.profile = source.SprayProfile();
    in.profileLast = CAirBrushNew::kProfileEntries - 1;
    return in;
}

// Every row of the footprint's bounding box with a margin, as the airbrush would ask for them.
template<typename Check>
void ForEachRow(const Footprint& f, const ProfileSource& source, float x0, float y0, Check check)
{
    spray::RowWeightInputs in = FootprintInputs(f, source, x0);
    const int32_t reach = static_cast<int32_t>(f.radius / std::sqrt(f.tilt)) + 3;
    in.left = static_cast<int32_t>(std::floor(x0)) - reach;
    for (int32_t y = static_cast<int32_t>(y0) - reach; y <= static_cast<int32_t>(y0) + reach; ++y) {
        in.dy = y0 - static_cast<float>(y);
        check(in, 2 * reach + 1);
    }
}

TEST(SprayRowWeights, WideFormGivesTheBaselineWeights)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_SPRAY_ROWS_AVX2)
    const float hardnesses[] = { 0.0f, 0.25f, 0.5f, 0.99f, 1.0f };
    const float tilts[] = { 1.0f, 0.7f, 0.3f, 0.1f };
    const float radii[] = { 0.4f, 1.5f, 8.0f, 31.7f, 70.0f };
    const float flows[] = { 1.0f, 900.5f, 65535.0f };
    std::mt19937 random(75u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t lanes = 0, laid = 0;
    for (float spatter : { 0.0f, 0.5f, 0.9f }) {
        const ProfileSource source(spatter);
        for (float h : hardnesses)
            for (float t : tilts)
                for (float radius : radii) {
                    const Footprint f { radius, h, t, 6.2831853f * unit(random), flows[random() % 3] };
                    const float x0 = 200.0f + 50.0f * unit(random), y0 = 300.0f + 50.0f * unit(random);
                    ForEachRow(f, source, x0, y0, [&](const spray::RowWeightInputs& in, int32_t count) {
                        std::vector<int32_t> wide(static_cast<size_t>(count), -7), base(static_cast<size_t>(count), -7);
                        const int32_t done = spray::SprayRowWeightsAVX2(in, wide.data(), count);
                        ASSERT_EQ(done, count & ~7);
                        spray::SprayRowWeightsBaseline(in, base.data(), done);
                        wide.resize(static_cast<size_t>(done));
                        base.resize(static_cast<size_t>(done));
                        ASSERT_EQ(wide, base) << "radius " << radius << " hardness " << h << " tilt " << t;
                        laid += std::count_if(base.begin(), base.end(), [](int32_t w) { return w > 0; });
                        lanes += done;
                    });
                }
    }
    // The table reaches the footprints' insides, not only their empty margins.
    EXPECT_GT(lanes, 300000);
    EXPECT_GT(laid, lanes / 10);
#endif
}

TEST(SprayRowWeights, ChosenFormGivesTheBaselineOnEveryRowLength)
{
    const ProfileSource source(0.25f);
    const Footprint f { 9.0f, 0.5f, 0.8f, 1.0f, 30000.0f };
    for (int32_t count = 1; count <= 24; ++count) {
        spray::RowWeightInputs in = FootprintInputs(f, source, 10.3f);
        in.dy = 1.5f;
        in.left = 10 - count / 2;
        std::vector<int32_t> chosen(static_cast<size_t>(count)), base(static_cast<size_t>(count));
        spray::SprayRowWeights(in, chosen.data(), count);
        spray::SprayRowWeightsBaseline(in, base.data(), count);
        EXPECT_EQ(chosen, base) << count << " cells";
        EXPECT_GT(base[static_cast<size_t>(count / 2)], 0) << count << " cells";
    }
}

TEST(SprayRowWeights, TheChordHoldsEveryCellThatTakesAWeight)
{
    // Every row of footprints across hardnesses, tilts, directions, radii and centres: the cells past the
    // chord take no weight, and the chord leaves out a good part of the rows' empty ends.
    const float tilts[] = { 1.0f, 0.7f, 0.3f, 0.1f, 0.05f };
    const float radii[] = { 0.4f, 1.5f, 8.0f, 31.7f, 70.0f, 128.0f };
    std::mt19937 random(7501u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t lanes = 0, inChord = 0, laid = 0;
    for (float spatter : { 0.0f, 0.9f }) {
        const ProfileSource source(spatter);
        for (float h : { 0.0f, 0.6f, 1.0f })
            for (float t : tilts)
                for (float radius : radii)
                    for (int32_t turn = 0; turn < 6; ++turn) {
                        const float angle
                            = turn < 4 ? 1.5707964f * static_cast<float>(turn) : 6.2831853f * unit(random);
                        const Footprint f { radius, h, t, angle, 65535.0f };
                        const float x0 = 200.0f + 50.0f * unit(random), y0 = 300.0f + 50.0f * unit(random);
                        ForEachRow(f, source, x0, y0, [&](const spray::RowWeightInputs& in, int32_t count) {
                            std::vector<int32_t> w(static_cast<size_t>(count));
                            spray::SprayRowWeightsBaseline(in, w.data(), count);
                            int32_t first = -1, end = -1;
                            spray::SprayRowChord(in, count, &first, &end);
                            ASSERT_TRUE(first >= 0 && first <= end && end <= count) << first << ".." << end;
                            for (int32_t i = 0; i < count; ++i) {
                                if (w[static_cast<size_t>(i)] > 0)
                                    ASSERT_TRUE(i >= first && i < end) << "cell " << i << " of " << first << ".." << end
                                                                       << " radius " << radius << " tilt " << t;
                            }
                            lanes += count;
                            inChord += end - first;
                            laid += std::count_if(w.begin(), w.end(), [](int32_t v) { return v > 0; });
                        });
                    }
    }
    EXPECT_GT(laid, lanes / 10);
    EXPECT_LT(inChord, lanes * 3 / 4) << "the chord leaves out too little to be worth its work";
}

TEST(SprayRowWeights, TheChordOfInputsThatAreNotFiniteIsTheWholeRow)
{
    const ProfileSource source(0.0f);
    const float nan = std::nanf("");
    const float infinity = HUGE_VALF;
    for (const Footprint& f : { Footprint { 8.0f, 0.0f, 1.0f, nan, 100.0f },
             Footprint { 1e-40f, 0.0f, 1.0f, 0.5f, 100.0f }, Footprint { 8.0f, 0.0f, infinity, 0.5f, 100.0f } }) {
        spray::RowWeightInputs in = FootprintInputs(f, source, 10.0f);
        int32_t first = -1, end = -1;
        spray::SprayRowChord(in, 30, &first, &end);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(end, 30);
    }
}

// The transit values and changed span the baseline lays.
struct Laid {
    std::vector<uint16_t> values;
    spray::LaidSpan span;
};

TEST(SprayRowWeights, WideLayGivesTheBaselineValuesForEveryStoredValue)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_SPRAY_ROWS_AVX2)
    // Every stored value under each weight of the table (the ends of the range, the rounding's edges,
    // none, below none), eight at a time.
    const int32_t weights[] = { -5, 0, 1, 2, 255, 256, 257, 32767, 32768, 40000, 65534, 65535, 65536 };
    for (int32_t weight : weights) {
        std::vector<int32_t> w(65536, weight);
        Laid wide { std::vector<uint16_t>(65536), {} }, base { std::vector<uint16_t>(65536), {} };
        for (int32_t v = 0; v < 65536; ++v)
            wide.values[static_cast<size_t>(v)] = base.values[static_cast<size_t>(v)] = static_cast<uint16_t>(v);
        ASSERT_EQ(spray::LayCoverageRowAVX2(wide.values.data(), w.data(), 65536, 100, &wide.span), 65536);
        spray::LayCoverageRowBaseline(base.values.data(), w.data(), 65536, 100, &base.span);
        ASSERT_EQ(wide.values, base.values) << "weight " << weight;
        EXPECT_EQ(wide.span.first, base.span.first) << "weight " << weight;
        EXPECT_EQ(wide.span.last, base.span.last) << "weight " << weight;
    }
#endif
}

TEST(SprayRowWeights, ChosenLayGivesTheBaselineOnEveryRowLengthAndSpan)
{
    // Rows of mixed weights (some none, some full) over mixed values, of every length round the groups
    // of eight, laid twice so that the second lay meets values already laid; the span starts wider on
    // one side so that only the other may move.
    std::mt19937 random(7502u);
    for (int32_t count = 1; count <= 40; ++count) {
        std::vector<int32_t> w(static_cast<size_t>(count));
        std::vector<uint16_t> start(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t r = static_cast<uint32_t>(random());
            w[static_cast<size_t>(i)] = (r & 3) == 0 ? 0 : ((r & 3) == 1 ? 65535 : static_cast<int32_t>(r >> 16));
            start[static_cast<size_t>(i)] = static_cast<uint16_t>(random() % 3 == 0 ? 65535 : random());
        }
        Laid chosen { start, { 1000, 5 } }, base { start, { 1000, 5 } };
        for (int32_t pass = 0; pass < 2; ++pass) {
            spray::LayCoverageRow(chosen.values.data(), w.data(), count, 7, &chosen.span);
            spray::LayCoverageRowBaseline(base.values.data(), w.data(), count, 7, &base.span);
        }
        EXPECT_EQ(chosen.values, base.values) << count << " cells";
        EXPECT_EQ(chosen.span.first, base.span.first) << count << " cells";
        EXPECT_EQ(chosen.span.last, base.span.last) << count << " cells";
        EXPECT_EQ(spray::AnyWeight(w.data(), count), std::any_of(w.begin(), w.end(), [](int32_t v) { return v > 0; }));
    }
}

} // namespace
