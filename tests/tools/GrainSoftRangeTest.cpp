// The dab's soft grain range row by row: the AVX2 form (eight rows a step, one lane a row) against the
// baseline, row for row, over every grain strength with both scalings, any weights, and groups of rows
// of every extent (ragged, single cells, empty, a last group of fewer than eight), including rows built so
// that every sample moves a bound; the chosen form against the baseline; and a disc's range, which passes
// over rows that cannot widen what it has measured and measures any lead rows first, against every row
// measured. A disc's rows, each found from the row above it, against every column of the row tried in turn.

#include <imaging/SimdForms.h>
#include <tools/GrainSoftRange.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 80;
constexpr int32_t kRows = 19;

// Rows of one buffer (as the stroke's grain rows are), kWidth samples each and readable 8 bytes before the
// first and past the last.
struct RowSet {
    std::vector<uint8_t> samples = std::vector<uint8_t>(kRows * kWidth + 16);
    uint8_t* Row(int32_t r) { return samples.data() + 8 + r * kWidth; }
    std::vector<float> dx2 = std::vector<float>(kWidth);
    std::vector<grainrange::Row> rows = std::vector<grainrange::Row>(kRows);
    std::vector<int32_t> weights = std::vector<int32_t>(10000);
    std::vector<int32_t> bounds = std::vector<int32_t>(10001);
    // BoundWeights' table of the weights as they stand.
    const int32_t* Bounds()
    {
        grainrange::BoundWeights(weights.data(), bounds.data());
        return bounds.data();
    }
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
        uint8_t* row = set.Row(r);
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

TEST(GrainSoftRange, ADiscSpansWhatEveryRowMeasuredSpans)
{
    // Every strength, both scalings and every row count; the random sets put the widest row anywhere and
    // mix rows inside the first rows' span (the flat ones) with rows reaching past it at one end only.
    std::mt19937 random(2026u);
    RowSet set;
    for (int32_t strength = -256; strength <= 256; strength += 3) {
        for (bool shifted : { true, false }) {
            Fill(set, random);
            // Every other set falls off as a dab's weights do, so that rows far from the centre weigh too
            // little to move a bound by the little they reach past it.
            if (shifted) {
                for (int32_t i = 0; i < 10000; ++i)
                    set.weights[static_cast<size_t>(i)]
                        = static_cast<int32_t>(256.0 * std::pow(1.0 - i / 10000.0, 6.0) + 0.5);
            }
            const grainrange::Scale scale { strength, shifted };
            std::vector<int32_t> scaled(256);
            for (int32_t g = 0; g < 256; ++g)
                scaled[static_cast<size_t>(g)] = scale(g);
            const grainrange::Columns columns { set.dx2.data(), 0 };
            std::vector<grainrange::SoftRange> every(kRows);
            grainrange::RowRangesBaseline(
                set.rows.data(), kRows, columns, scaled.data(), set.weights.data(), every.data());
            for (int32_t count = 0; count <= kRows; ++count) {
                grainrange::DiscRange want { INT32_MAX, INT32_MIN, false };
                for (int32_t r = 0; r < count; ++r) {
                    const grainrange::Row& row = set.rows[static_cast<size_t>(r)];
                    if (row.right <= row.left)
                        continue;
                    want.any = true;
                    want.least = std::min(want.least, every[static_cast<size_t>(r)].least);
                    want.most = std::max(want.most, every[static_cast<size_t>(r)].most);
                }
                // No leads, leads anywhere (one row leading both ends, rows without cells, rows outside),
                // each giving the same span, and naming rows whose ranges reach its ends.
                std::uniform_int_distribution<int32_t> anyRow(-2, kRows + 1);
                const grainrange::DiscLeads leadSets[] = { {}, { count - 1, 0 }, { count / 2, count / 2 },
                    { anyRow(random), anyRow(random) }, { count, -5 } };
                for (const grainrange::DiscLeads& leads : leadSets) {
                    const grainrange::DiscRange got = grainrange::MeasureDisc(
                        set.rows.data(), count, columns, scale, scaled.data(), set.weights.data(), set.Bounds(), leads);
                    const std::string where = std::to_string(strength) + " " + std::to_string(shifted) + " "
                        + std::to_string(count) + " leads " + std::to_string(leads.least) + " "
                        + std::to_string(leads.most);
                    ASSERT_EQ(got.any, want.any) << where;
                    if (!want.any) {
                        EXPECT_EQ(got.leastRow, -1) << where;
                        EXPECT_EQ(got.mostRow, -1) << where;
                        continue;
                    }
                    ASSERT_EQ(got.least, want.least) << where;
                    ASSERT_EQ(got.most, want.most) << where;
                    ASSERT_TRUE(got.leastRow >= 0 && got.leastRow < count && got.mostRow >= 0 && got.mostRow < count)
                        << where;
                    EXPECT_EQ(every[static_cast<size_t>(got.leastRow)].least, want.least) << where;
                    EXPECT_EQ(every[static_cast<size_t>(got.mostRow)].most, want.most) << where;
                }
            }
        }
    }
}

TEST(GrainSoftRange, ADiscMeasuresARowThatReachesPastItsSpanAtOneCell)
{
    // Flat rows at 100, the widest first (so the first rows measured span 100 alone), and one later row
    // whose single cell at its start, middle or end lies above or below: with full weights the bound
    // moves onto it, so the disc must take it in. The later rows are 30 cells long, as long as one,
    // two or three groups of 16 cells and one cell either side of those, and 1, 7, 8 and 9 cells long
    // (a row tested a cell at a time, and one tested eight cells at a time).
    const grainrange::Scale scales[] = { { 256, true }, { -256, true } };
    for (const grainrange::Scale& scale : scales) {
        std::vector<int32_t> scaled(256);
        for (int32_t g = 0; g < 256; ++g)
            scaled[static_cast<size_t>(g)] = scale(g);
        for (const int32_t length : { 1, 7, 8, 9, 30, 15, 16, 17, 31, 32, 33, 47, 48, 49 }) {
            for (const int32_t cell : { 10, 10 + length / 2, 10 + length - 1 }) {
                for (const uint8_t odd : { uint8_t { 200 }, uint8_t { 10 } }) {
                    RowSet set;
                    std::fill(set.samples.begin(), set.samples.end(), uint8_t { 100 });
                    std::fill(set.weights.begin(), set.weights.end(), 256);
                    for (int32_t r = 0; r < kRows; ++r)
                        set.rows[static_cast<size_t>(r)]
                            = { set.Row(r), r == 0 ? 0 : 10, r == 0 ? kWidth : 10 + length, 0.0f };
                    set.Row(12)[cell] = odd;
                    const grainrange::Columns columns { set.dx2.data(), 0 };
                    const grainrange::DiscRange got = grainrange::MeasureDisc(
                        set.rows.data(), kRows, columns, scale, scaled.data(), set.weights.data(), set.Bounds());
                    const int32_t flat = scaled[100], reached = scaled[odd];
                    EXPECT_EQ(got.least, std::min(flat, reached))
                        << scale.strength << " " << length << " " << cell << " " << int { odd };
                    EXPECT_EQ(got.most, std::max(flat, reached))
                        << scale.strength << " " << length << " " << cell << " " << int { odd };
                }
            }
        }
    }
}

TEST(GrainSoftRange, ADiscPassesOverARowOnlyWhereItsWeightsCannotMoveABound)
{
    // Flat rows at 100 (the widest first), and one later row with a single sample reaching past them by
    // reach at its first cell or further on, where the weight is w (every other cell weighs 0 and lies at
    // the disc's centre column; the weights rise only past index 1000, so the row's greatest weight is
    // not the one at its centre). The bound moves by ((reach w + 127) >> 8) from reach w = 129 on, and a
    // first sample sets the row's range whatever it weighs.
    struct Case {
        int32_t reach;
        int32_t w;
        bool first;
    };
    const Case cases[] = { { 1, 128, false }, { 1, 129, false }, { 2, 64, false }, { 2, 65, false }, { 43, 3, false },
        { 64, 2, false }, { 100, 1, false }, { 100, 0, false }, { 100, 256, false }, { 5, 0, true }, { 1, 0, true } };
    const grainrange::Scale scale { 256, true };
    std::vector<int32_t> scaled(256);
    for (int32_t g = 0; g < 256; ++g)
        scaled[static_cast<size_t>(g)] = scale(g);
    for (const Case& c : cases) {
        for (const int32_t side : { 1, -1 }) {
            RowSet set;
            std::fill(set.samples.begin(), set.samples.end(), uint8_t { 100 });
            for (int32_t i = 0; i < 10000; ++i)
                set.weights[static_cast<size_t>(i)] = i < 1000 ? 0 : c.w;
            const int32_t cell = c.first ? 10 : 20;
            for (int32_t r = 0; r < kRows; ++r)
                set.rows[static_cast<size_t>(r)] = { set.Row(r), r == 0 ? 0 : 10, r == 0 ? kWidth : 40, 0.0f };
            set.Row(12)[cell] = static_cast<uint8_t>(100 + side * c.reach);
            set.dx2[static_cast<size_t>(cell)] = 2000.0f;
            const grainrange::Columns columns { set.dx2.data(), 0 };
            const grainrange::DiscRange got = grainrange::MeasureDisc(
                set.rows.data(), kRows, columns, scale, scaled.data(), set.weights.data(), set.Bounds());
            const int32_t moved = c.first ? c.reach : (c.reach * c.w + 127) >> 8;
            EXPECT_EQ(got.most, side > 0 ? 100 + moved : 100) << c.reach << " " << c.w << " " << c.first;
            EXPECT_EQ(got.least, side < 0 ? 100 - moved : 100) << c.reach << " " << c.w << " " << c.first;
        }
    }
}

// A disc's rows found one from another against every column of each row tried in turn: radii from below
// one pixel to past the clipping's 1000, centres on and between cells, the job's columns cut by the
// canvas's edges on either side or both, and jobs starting above the disc, at or past its centre row, and
// of a single row, so that runs grow, shrink, vanish and start afresh.
TEST(GrainSoftRange, ADiscsRowsFoundFromTheRowAboveAreEveryColumnInTheDisc)
{
    struct Case {
        float radius;
        float cx;
        float cy;
        int32_t left;
        int32_t right;
    };
    const Case cases[] = {
        { 0.5f, 10.0f, 10.0f, 0, 40 }, { 1.0f, 10.5f, 10.5f, 0, 40 }, { 3.2f, 10.37f, 9.81f, 0, 40 },
        { 8.0f, 30.0f, 30.0f, 0, 80 }, { 31.7f, 40.25f, 40.75f, 0, 120 },
        { 32.0f, 5.6f, 40.0f, 0, 120 }, // cut by the canvas's left edge
        { 32.0f, 60.0f, 40.0f, 0, 70 }, // and its right edge
        { 32.0f, 35.5f, 40.0f, 20, 50 }, // both
        { 128.0f, 130.1f, 129.9f, 0, 300 }, { 128.0f, -40.0f, 129.9f, 0, 100 }, // the centre off the canvas
        { 999.0f, 1000.3f, 1000.6f, 0, 2100 }, { 1500.0f, 700.2f, 1500.4f, 0, 1400 }, // unclipped
    };
    for (const Case& c : cases) {
        const float k = 100.0f / std::max(1.0f, c.radius);
        std::vector<float> dx2(static_cast<size_t>(c.right - c.left));
        for (int32_t x = c.left; x < c.right; ++x) {
            const float dx = (static_cast<float>(x) - c.cx) * k;
            dx2[static_cast<size_t>(x - c.left)] = dx * dx;
        }
        const grainrange::Disc disc { c.cx, c.cy, k, c.radius <= 1000.0f, c.left, c.right, { dx2.data(), c.left } };
        const int32_t top = static_cast<int32_t>(c.cy - c.radius) - 3,
                      bottom = static_cast<int32_t>(c.cy + c.radius) + 4;
        const int32_t centre = static_cast<int32_t>(c.cy);
        const int32_t starts[] = { top, top + 1, centre - 1, centre, centre + 1, bottom - 2 };
        for (const int32_t first : starts) {
            for (const int32_t count : { 1, 2, bottom - first }) {
                std::vector<grainrange::Row> rows(static_cast<size_t>(count));
                disc.Rows(first, count, rows.data());
                for (int32_t i = 0; i < count; ++i) {
                    const int32_t y = first + i;
                    const float dy = (static_cast<float>(y) - c.cy) * k;
                    int32_t from = INT32_MAX, to = INT32_MIN, cells = 0;
                    for (int32_t x = c.left; x < c.right; ++x) {
                        if (dx2[static_cast<size_t>(x - c.left)] + dy * dy + 0.5f < 10000.0f) {
                            from = std::min(from, x);
                            to = std::max(to, x + 1);
                            ++cells;
                        }
                    }
                    const grainrange::Row& row = rows[static_cast<size_t>(i)];
                    const std::string where = "radius " + std::to_string(c.radius) + " cx " + std::to_string(c.cx)
                        + " row " + std::to_string(y) + " first " + std::to_string(first);
                    if (cells == 0) {
                        EXPECT_LE(row.right, row.left) << where;
                        continue;
                    }
                    ASSERT_EQ(to - from, cells) << where << ": the disc's cells are not one run";
                    EXPECT_EQ(row.left, from) << where;
                    EXPECT_EQ(row.right, to) << where;
                    EXPECT_EQ(row.dy2, dy * dy) << where;
                    grainrange::Row fresh;
                    disc.RowAt(y, &fresh);
                    EXPECT_EQ(fresh.left, from) << where;
                    EXPECT_EQ(fresh.right, to) << where;
                }
            }
        }
    }
}

} // namespace
