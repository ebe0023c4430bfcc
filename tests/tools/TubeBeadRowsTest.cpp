// The paint tube's bead steps over stretches of cells: the wide forms against the baseline bit for bit over
// dense tables of their inputs (every alpha, coverage and a dense sweep of the profiles, thicknesses across
// 0..65535, wet and dry cells, thin paint either side of the grain catch, paper ranges near, crossed, far
// apart and at the ends of the int32 range, NaN and infinite floats), and the chosen forms on every stretch
// length with the cells and values past the stretch untouched.

#include <imaging/SimdForms.h>
#include <tools/TubeBeadRows.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameFloat(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

bool SameCell(const PaintCell& a, const PaintCell& b)
{
    return std::memcmp(&a, &b, sizeof(PaintCell)) == 0;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A stretch's inputs and cells for both steps, one value per cell.
struct Stretch {
    std::vector<float> u, a, b, height;
    std::vector<int32_t> coverage, grain, thickness, amount, alpha;
    std::vector<PaintCell> cells;

    void Resize(size_t n)
    {
        for (auto* v : { &u, &a, &b, &height })
            v->resize(n);
        for (auto* v : { &coverage, &grain, &thickness, &amount, &alpha })
            v->resize(n);
        cells.resize(n);
    }
    tubebead::PlainCells Plain() const { return { u.data(), a.data(), b.data(), coverage.data() }; }
    tubebead::LayCells Lay() const
    {
        return { u.data(), grain.data(), thickness.data(), amount.data(), b.data(), coverage.data(), height.data(),
            alpha.data() };
    }
};

// The paper ranges of the lay: (previous min, max) -> (current min, max).
struct Range {
    const char* name;
    int32_t prevMin, prevMax, curMin, curMax;
};
const Range kRanges[] = {
    { "steady", 20, 180, 20, 180 },
    { "moving", 0, 90, 60, 255 },
    { "crossed", 200, 40, 150, 10 },
    { "negative", -300, -20, -500, 40 },
    { "a long move", 0, 10, 5000000, 6000000 },
    { "far out", (1 << 29), (1 << 29) + 50, (1 << 29) + 10, (1 << 29) + 90 },
    { "the int32 ends", INT_MIN, INT_MAX, INT_MIN + 7, INT_MAX - 3 },
};

// Cells of every alpha with a random paint under each (wet or dry), grains around and beyond the ranges,
// thicknesses over 0..65535 and their ends, amounts either side of the catch (32) and far beyond, u over
// 0..1 and past it, heights in 0..1 and a few that no bead profile gives.
Stretch LayTable(std::mt19937& random, int32_t round)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float oddHeights[] = { kNaN, kInf, -kInf, 1e9f, -3.0f };
    const float oddU[] = { -0.5f, 1.5f, kNaN, 1e12f, -0.0f };
    const int32_t amounts[] = { 0, 1, 31, 32, 33, 200, 19000, 20000, 21000, 100000000 };
    const int32_t thicknesses[] = { 0, 1, 2, 3, 255, 32767, 32768, 65534, 65535 };
    Stretch s;
    s.Resize(256 * 8);
    for (size_t i = 0; i < s.u.size(); ++i) {
        s.alpha[i] = static_cast<int32_t>(i % 256);
        s.u[i] = round % 5 == 4 && random() % 8 == 0 ? oddU[random() % 5] : unit(random);
        s.grain[i] = static_cast<int32_t>(random() % 700) - 200;
        if (random() % 64 == 0)
            s.grain[i] = random() % 2 ? INT_MAX : INT_MIN;
        s.thickness[i] = random() % 4 ? static_cast<int32_t>(random() % 65536) : thicknesses[random() % 9];
        s.amount[i] = round % 3 == 0 ? amounts[random() % 10] : 20000 + static_cast<int32_t>(random() % 1500) - 500;
        s.b[i] = round % 5 == 3 && random() % 8 == 0 ? kNaN : unit(random);
        s.coverage[i] = static_cast<int32_t>(random() % 257);
        s.height[i] = round % 4 == 3 && random() % 8 == 0 ? oddHeights[random() % 5] : unit(random);
        PaintCell& cell = s.cells[i];
        cell.colour = static_cast<uint32_t>(random());
        cell.thickness = static_cast<uint16_t>(random());
        cell.sheen = static_cast<uint8_t>(random());
        cell.metal = static_cast<uint8_t>(random());
    }
    return s;
}

} // namespace

#if defined(PX_TUBE_BEAD_AVX2)

TEST(TubeBeadRows, WidePlainPreparationGivesTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    // Every coverage 0..256 against a dense sweep of the profiles a and b over 0..1 (b also where the
    // bias's divisor is 0, 5.5, and beyond), thicknesses across their range, the pressure ramp through 0
    // and 1 and NaN, and coverages past 256.
    std::vector<float> profiles;
    for (int32_t k = 0; k <= 512; ++k)
        profiles.push_back(static_cast<float>(k) / 512.0f);
    for (float odd : { 5.5f, std::nextafter(5.5f, 0.0f), -0.25f, 2.0f, kNaN, kInf, -kInf, 1e30f })
        profiles.push_back(odd);
    const int32_t thicknesses[] = { 0, 1, 2, 284, 285, 286, 1000, 32768, 65534, 65535 };
    const tubebead::PlainDab dabs[] = {
        { 0.2f, 0.6f, 255.0f },
        { 1.0f, 0.0f, 255.0f },
        { -0.5f, 2.0f, 128.0f },
        { kNaN, 0.0f, 255.0f },
        { 0.3f, kInf, 1.0f },
    };
    std::mt19937 random(5);
    int64_t differ = 0, cells = 0;
    for (const tubebead::PlainDab& dab : dabs) {
        for (int32_t coverage = 0; coverage <= 260; ++coverage) {
            Stretch s;
            s.Resize(profiles.size() & ~size_t { 7 });
            for (size_t i = 0; i < s.u.size(); ++i) {
                s.u[i] = static_cast<float>(i) / static_cast<float>(s.u.size() - 1);
                s.a[i] = profiles[(i * 37 + static_cast<size_t>(coverage)) % s.u.size()];
                s.b[i] = profiles[i];
                s.coverage[i] = coverage <= 256 ? coverage : 1 << (coverage - 250);
                s.thickness[i] = thicknesses[(i + static_cast<size_t>(coverage)) % 10];
            }
            const int32_t n = static_cast<int32_t>(s.u.size());
            std::vector<float> wideP(s.u.size(), -1.0f), baseP(wideP);
            std::vector<int32_t> wideT(s.thickness), baseT(s.thickness), wideA(s.u.size(), -1), baseA(wideA);
            ASSERT_EQ(tubebead::PreparePlainAVX2(dab, s.Plain(), n, { wideP.data(), wideT.data(), wideA.data() }), n);
            tubebead::PreparePlainBaseline(dab, s.Plain(), 0, n, { baseP.data(), baseT.data(), baseA.data() });
            for (size_t i = 0; i < s.u.size(); ++i)
                differ += SameFloat(wideP[i], baseP[i]) && wideT[i] == baseT[i] && wideA[i] == baseA[i] ? 0 : 1;
            cells += n;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << cells << " cells";
}

TEST(TubeBeadRows, WideLayGivesTheBaselineOverEveryRangeAndCell)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    std::mt19937 random(75);
    int64_t differ = 0, cells = 0;
    for (const Range& r : kRanges) {
        SCOPED_TRACE(r.name);
        for (int32_t round = 0; round < 12; ++round) {
            const Stretch s = LayTable(random, round);
            const tubebead::LayDab dab { r.prevMin, r.prevMax, r.curMin, r.curMax, round % 6 == 5 };
            const int32_t n = static_cast<int32_t>(s.cells.size());
            std::vector<PaintCell> wide(s.cells), base(s.cells);
            std::vector<int32_t> wideAlpha(s.cells.size(), -1), baseAlpha(wideAlpha);
            ASSERT_EQ(tubebead::LayAVX2(dab, s.Lay(), n, wide.data(), wideAlpha.data()), n);
            tubebead::LayBaseline(dab, s.Lay(), 0, n, base.data(), baseAlpha.data());
            for (size_t i = 0; i < s.cells.size(); ++i)
                differ += SameCell(wide[i], base[i]) && wideAlpha[i] == baseAlpha[i] ? 0 : 1;
            cells += n;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << cells << " cells";
}

#endif

TEST(TubeBeadRows, ChosenFormsGiveTheBaselineOnEveryStretchLength)
{
    // Both steps by the chosen forms (the last few cells a padded group) against the baseline, the
    // stretch one cell shorter than the arrays so that the cell and values past it must stay as they were.
    std::mt19937 random(78);
    for (int32_t count = 0; count <= 40; ++count) {
        Stretch s = LayTable(random, count);
        s.Resize(static_cast<size_t>(count) + 1);
        const tubebead::LayDab dab { 10, 200, 30, 240, false };
        std::vector<PaintCell> chosen(s.cells), base(s.cells);
        std::vector<int32_t> chosenAlpha(s.cells.size(), -1), baseAlpha(chosenAlpha);
        tubebead::Lay(dab, s.Lay(), count, chosen.data(), chosenAlpha.data());
        tubebead::LayBaseline(dab, s.Lay(), 0, count, base.data(), baseAlpha.data());
        for (size_t i = 0; i < s.cells.size(); ++i) {
            ASSERT_TRUE(SameCell(chosen[i], base[i])) << count << " " << i;
            ASSERT_EQ(chosenAlpha[i], baseAlpha[i]) << count << " " << i;
        }
        ASSERT_TRUE(SameCell(chosen.back(), s.cells.back())) << count;

        const tubebead::PlainDab plain { 0.1f, 0.9f, 255.0f };
        std::vector<float> chosenP(s.cells.size(), -1.0f), baseP(chosenP);
        std::vector<int32_t> chosenT(s.thickness), baseT(s.thickness), chosenA(s.cells.size(), -1), baseA(chosenA);
        tubebead::PreparePlain(plain, s.Plain(), count, { chosenP.data(), chosenT.data(), chosenA.data() });
        tubebead::PreparePlainBaseline(plain, s.Plain(), 0, count, { baseP.data(), baseT.data(), baseA.data() });
        for (size_t i = 0; i < s.cells.size(); ++i)
            ASSERT_TRUE(SameFloat(chosenP[i], baseP[i]) && chosenT[i] == baseT[i] && chosenA[i] == baseA[i])
                << count << " " << i;
        ASSERT_EQ(chosenT.back(), s.thickness.back()) << count;
        ASSERT_EQ(chosenA.back(), -1) << count;
    }
}
