// The glitter's square and disc flake rows: the AVX2 form against the baseline, value for value, over
// every row of the rectangles of a table of flakes (sizes, orientations including the axis-aligned ones,
// centres with their fractions, flattened corner heights from flat to steep and negative), and the
// chosen form against the baseline on every row length round the groups of eight and for corner
// heights past the wide form's range.

#include <imaging/SimdForms.h>
#include <tools/FlakeRows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct RowValues {
    std::vector<float> coverage;
    std::vector<int32_t> plane;
    bool operator==(const RowValues& other) const
    {
        // Coverage compared by its bits, so that a -0 or a NaN where the baseline has 0 shows.
        if (plane != other.plane || coverage.size() != other.coverage.size())
            return false;
        for (size_t i = 0; i < coverage.size(); ++i)
            if (std::memcmp(&coverage[i], &other.coverage[i], sizeof(float)) != 0)
                return false;
        return true;
    }
};

RowValues Row(void (*form)(const flakerows::SFlakeRow&, int32_t, int32_t, int32_t, float*, int32_t*),
    const flakerows::SFlakeRow& f, int32_t x0, int32_t y, int32_t count)
{
    RowValues row { std::vector<float>(static_cast<size_t>(count), -7.0f),
        std::vector<int32_t>(static_cast<size_t>(count), -7) };
    form(f, x0, y, count, row.coverage.data(), row.plane.data());
    return row;
}

// A flake of half-size s at (cx, cy) turned by phi, its corners rising from base by the steps.
flakerows::SFlakeRow Flake(float s, float phi, float cx, float cy, int32_t base, int32_t step, bool square)
{
    return { cx, cy, std::sin(phi), std::cos(phi), s, { base, base + step, base - 2 * step, base + 3 * step }, square };
}

TEST(FlakeRows, WideFormGivesTheBaselineValues)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_FLAKE_ROWS_AVX2)
    std::mt19937 random(7503u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float sizes[] = { 0.4f, 1.0f, 1.6f, 2.9f, 4.5f, 6.8f, 12.0f };
    const int32_t steps[] = { 0, 1, 37, 900, -5000, 60000 };
    int64_t lanes = 0, covered = 0, ramps = 0;
    for (bool square : { true, false })
        for (float s : sizes)
            for (int32_t turn = 0; turn < 8; ++turn) {
                const float phi = turn < 4 ? 1.5707964f * static_cast<float>(turn) : 6.2831853f * unit(random);
                const float cx = 300.0f + 40.0f * unit(random), cy = 200.0f + 40.0f * unit(random);
                const flakerows::SFlakeRow f
                    = Flake(s, phi, cx, cy, static_cast<int32_t>(random() % 3000), steps[random() % 6], square);
                const int32_t reach = static_cast<int32_t>(1.5f * s) + 3;
                const int32_t x0 = static_cast<int32_t>(cx) - reach, count = 2 * reach + 1;
                for (int32_t y = static_cast<int32_t>(cy) - reach; y <= static_cast<int32_t>(cy) + reach; ++y) {
                    const RowValues wide
                        = Row([](const flakerows::SFlakeRow& g, int32_t x, int32_t yy, int32_t n, float* c,
                                  int32_t* p) { ASSERT_EQ(flakerows::FlakeRowAVX2(g, x, yy, n, c, p), n); },
                            f, x0, y, count);
                    const RowValues base = Row(&flakerows::FlakeRowBaseline, f, x0, y, count);
                    ASSERT_TRUE(wide == base) << "size " << s << " angle " << phi << " row " << y;
                    for (float c : base.coverage) {
                        covered += c > 0 ? 1 : 0;
                        ramps += c > 0 && c < 1 ? 1 : 0;
                    }
                    lanes += count;
                }
            }
    // The table reaches the flakes' insides and their ramps, not only the empty corners.
    EXPECT_GT(covered, lanes / 8);
    EXPECT_GT(ramps, lanes / 40);
#endif
}

TEST(FlakeRows, ChosenFormGivesTheBaselineOnEveryRowLengthAndHeight)
{
    // Rows of 1 to 24 cells (the tail after the last group of eight), with corner heights inside the
    // wide form's range and past it (left to the baseline).
    for (int32_t step : { 45, flakerows::kMaxCornerHeight }) {
        const flakerows::SFlakeRow f = Flake(4.2f, 0.7f, 20.3f, 10.6f, 100, step, true);
        for (int32_t count = 1; count <= 24; ++count) {
            const int32_t x0 = 20 - count / 2;
            EXPECT_TRUE(
                Row(&flakerows::FlakeRow, f, x0, 11, count) == Row(&flakerows::FlakeRowBaseline, f, x0, 11, count))
                << count << " cells, step " << step;
        }
    }
}

} // namespace
