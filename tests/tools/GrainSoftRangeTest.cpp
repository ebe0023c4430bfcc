// The dab's soft grain range row by row: the AVX2 form (eight rows a step, one lane a row) against the
// baseline, row for row, over every grain strength with both scalings, any weights, and groups of rows
// of every extent (ragged, single cells, empty, a last group of fewer than eight), including rows built so
// that every sample moves a bound; and the chosen form against the baseline.

#include <imaging/SimdForms.h>
#include <tools/GrainSoftRange.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 80;
constexpr int32_t kRows = 19;

// Rows of one buffer (as the stroke's grain rows are), kWidth samples each and readable past the last.
struct RowSet {
    std::vector<uint8_t> samples = std::vector<uint8_t>(kRows * kWidth + 4);
    std::vector<float> dx2 = std::vector<float>(kWidth);
    std::vector<grainrange::Row> rows = std::vector<grainrange::Row>(kRows);
    std::vector<int32_t> weights = std::vector<int32_t>(10000);
};

// Random bytes, climbs and falls (every sample a new extreme), a flat row and the extremes alternating;
// extents anywhere in the row, a few empty or one cell wide; squared distances whose sums stay in the
// disc.
void Fill(RowSet& set, std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> byte(0, 255), column(0, kWidth), weight(0, 256), kind(0, 5);
    std::uniform_real_distribution<float> distance(0.0f, 4999.0f);
    for (float& d : set.dx2)
        d = distance(random);
    for (int32_t& w : set.weights)
        w = weight(random);
    for (int32_t r = 0; r < kRows; ++r) {
        uint8_t* row = set.samples.data() + r * kWidth;
        const int32_t form = kind(random);
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t values[6] = { byte(random), x * 3, 255 - x * 3, 90, x % 2 ? 255 : 0, byte(random) };
            row[x] = static_cast<uint8_t>(values[form]);
        }
        int32_t left = column(random), right = column(random);
        if (left > right)
            std::swap(left, right);
        if (form == 5) {
            left = std::min(left, kWidth - 1);
            right = left + (r % 2); // empty or one cell
        }
        set.rows[static_cast<size_t>(r)] = { row, left, right, distance(random) };
    }
}

void ExpectSameRanges(const std::vector<grainrange::SoftRange>& got, const std::vector<grainrange::SoftRange>& want,
    const RowSet& set, int32_t strength, bool shifted)
{
    for (int32_t r = 0; r < kRows; ++r) {
        if (set.rows[static_cast<size_t>(r)].right <= set.rows[static_cast<size_t>(r)].left)
            continue;
        ASSERT_EQ(got[static_cast<size_t>(r)].least, want[static_cast<size_t>(r)].least)
            << "row " << r << " strength " << strength << " shifted " << shifted;
        ASSERT_EQ(got[static_cast<size_t>(r)].most, want[static_cast<size_t>(r)].most)
            << "row " << r << " strength " << strength << " shifted " << shifted;
    }
}

TEST(GrainSoftRange, EightRowsAtATimeGiveTheBaselineRanges)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_GRAIN_RANGES_AVX2)
    std::mt19937 random(75u);
    RowSet set;
    for (int32_t strength = -256; strength <= 256; ++strength) {
        for (bool shifted : { true, false }) {
            Fill(set, random);
            const grainrange::Scale scale { strength, shifted };
            std::vector<int32_t> scaled(256);
            for (int32_t g = 0; g < 256; ++g)
                scaled[static_cast<size_t>(g)] = scale(g);
            const grainrange::Columns columns { set.dx2.data(), 0 };
            std::vector<grainrange::SoftRange> baseline(kRows), wide(kRows);
            grainrange::RowRangesBaseline(
                set.rows.data(), kRows, columns, scaled.data(), set.weights.data(), baseline.data());
            ASSERT_TRUE(
                grainrange::RowRangesAVX2(set.rows.data(), kRows, columns, scale, set.weights.data(), wide.data()));
            ExpectSameRanges(wide, baseline, set, strength, shifted);
            if (HasFatalFailure())
                return;
        }
    }
#endif
}

TEST(GrainSoftRange, TheChosenFormGivesTheBaselineRangesOnEveryGroupSize)
{
    std::mt19937 random(17u);
    RowSet set;
    Fill(set, random);
    const grainrange::Scale scale { -200, true };
    std::vector<int32_t> scaled(256);
    for (int32_t g = 0; g < 256; ++g)
        scaled[static_cast<size_t>(g)] = scale(g);
    const grainrange::Columns columns { set.dx2.data(), 0 };
    for (int32_t count = 1; count <= kRows; ++count) {
        std::vector<grainrange::SoftRange> baseline(kRows), chosen(kRows);
        grainrange::RowRangesBaseline(
            set.rows.data(), count, columns, scaled.data(), set.weights.data(), baseline.data());
        grainrange::RowRanges(set.rows.data(), count, columns, scale, scaled.data(), set.weights.data(), chosen.data());
        for (int32_t r = 0; r < count; ++r) {
            EXPECT_EQ(chosen[static_cast<size_t>(r)].least, baseline[static_cast<size_t>(r)].least)
                << count << " " << r;
            EXPECT_EQ(chosen[static_cast<size_t>(r)].most, baseline[static_cast<size_t>(r)].most) << count << " " << r;
        }
    }
}

} // namespace
