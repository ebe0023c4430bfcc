// The oil brush's lay terms in their wide form against the baseline: every cell's coverage, deposit, thin
// share, thickness and flag the same bits, over the values a cell can hold (every alpha, the deposit's
// and the thickness's ends and thresholds, both flags, places along at 0, 1, between and NaN, grain
// below, inside and above the paper range) for dabs whose paper ranges move up, down, cross and reach the
// wide form's bounds; and the bounds themselves keep the stretches past them on the baseline.

#include "LayRowsTestSupport.h"

#include <tools/OilLayRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A stretch's inputs and both forms' outputs.
using Stretch = layrowstest::Stretch<oillay::RowIn>;
using layrowstest::Next;

struct Terms {
    explicit Terms(size_t n)
        : fp(n)
        , dPrime(n)
        , kd(n)
        , thickness(n)
        , flag(n)
    {
    }
    std::vector<int32_t> fp, dPrime;
    std::vector<float> kd;
    std::vector<uint32_t> thickness, flag;
    oillay::RowOut Out() { return { fp.data(), dPrime.data(), kd.data(), thickness.data(), flag.data() }; }
    bool SameAt(const Terms& other, size_t i) const
    {
        return fp[i] == other.fp[i] && dPrime[i] == other.dPrime[i]
            && std::memcmp(&kd[i], &other.kd[i], sizeof(float)) == 0 && thickness[i] == other.thickness[i]
            && flag[i] == other.flag[i];
    }
    // Every output set to a value no cell takes, to show which ones a form wrote.
    void Mark()
    {
        std::fill(fp.begin(), fp.end(), -7);
        std::fill(dPrime.begin(), dPrime.end(), -7);
        std::fill(kd.begin(), kd.end(), -7.0f);
        std::fill(thickness.begin(), thickness.end(), 0xDEADu);
        std::fill(flag.begin(), flag.end(), 0xDEADu);
    }
    bool MarkedAt(size_t i) const
    {
        return fp[i] == -7 && dPrime[i] == -7 && kd[i] == -7.0f && thickness[i] == 0xDEADu && flag[i] == 0xDEADu;
    }
};

// Every alpha 0..255 in turn, the other inputs drawn from their ends, thresholds and ranges. The profile
// mostly lies in 0..1; the wide form takes any, so some lie past it (the coverage's product past 65535,
// where it is held to 255, and below 0), infinite or NaN.
Stretch MakeStretch(size_t n, uint32_t seed, const oillay::Dab& dab)
{
    static const int32_t kDeposits[] = { 0, 1, 13, 14, 40, 41, 42, 43, 400, 2600, 65534, 65535 };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    static const float kProfiles[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.9999f, 1.0001f, 1.5f, -1.0f, 3e4f, 1e9f, kInf,
        -kInf, std::numeric_limits<float>::quiet_NaN() };
    Stretch s(n);
    uint32_t r = seed;
    for (size_t i = 0; i < n; ++i) {
        s.sa[i] = static_cast<uint32_t>(i % 256);
        s.f[i] = Next(&r) % 5 == 0 ? kProfiles[Next(&r) % 14] : static_cast<float>(Next(&r)) / 16777215.0f;
        s.deposit[i] = Next(&r) % 3 == 0 ? static_cast<int32_t>(Next(&r) % 65536) : kDeposits[Next(&r) % 12];
        layrowstest::DrawSharedInputs(s, i, &r, dab);
    }
    return s;
}

struct DabCase {
    const char* name;
    oillay::Dab dab;
};

const DabCase kDabs[] = {
    { "flat paper", { 1.0f, 0, 0, 0, 0, false } },
    { "rising range", { 1.0f, 10, 90, 40, 200, false } },
    { "falling range, thinned", { 0.2f, 100, 250, 5, 60, false } },
    { "crossed bounds", { 0.6f, 150, 20, 120, 30, false } },
    { "negative paper", { 0.84f, -255, -3, -200, 0, false } },
    { "wet ignored", { 0.52f, 10, 90, 40, 200, true } },
    { "wide bounds", { 1.0f, -(1 << 20), 1 << 20, 1 << 20, -(1 << 20), false } },
    { "no deposit", { 0.0f, 3, 9, 3, 9, false } },
};

} // namespace

TEST(OilLayRows, WideFormGivesTheBaselineTerms)
{
#if defined(PX_OIL_LAY_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr size_t kCells = 256 * 160;
    for (const DabCase& c : kDabs) {
        SCOPED_TRACE(c.name);
        const Stretch s = MakeStretch(kCells, 0x5EEDu + static_cast<uint32_t>(c.dab.curMax), c.dab);
        ASSERT_TRUE(oillay::WideFits(c.dab, s.In(), static_cast<int32_t>(kCells)));
        Terms wide(kCells), baseline(kCells);
        EXPECT_EQ(
            static_cast<int32_t>(kCells), oillay::RowAVX2(c.dab, s.In(), wide.Out(), static_cast<int32_t>(kCells)));
        oillay::RowBaseline(c.dab, s.In(), baseline.Out(), 0, static_cast<int32_t>(kCells));
        int32_t thin = 0;
        for (size_t i = 0; i < kCells; ++i) {
            thin += baseline.dPrime[i] <= 32 ? 1 : 0;
            ASSERT_TRUE(wide.SameAt(baseline, i))
                << "cell " << i << ": fp " << wide.fp[i] << "/" << baseline.fp[i] << " thickness " << wide.thickness[i]
                << "/" << baseline.thickness[i] << " flag " << wide.flag[i] << "/" << baseline.flag[i];
        }
        // The thin deposits' coverage is reached.
        EXPECT_GT(thin, 1000);
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(OilLayRows, ChosenFormGivesTheBaselineOnEveryStretchLength)
{
    // Whole groups of eight and the cells after them: every length up to three groups and a half.
    const oillay::Dab dab { 0.68f, 12, 80, 30, 140, false };
    for (int32_t count = 0; count <= 28; ++count) {
        const size_t n = static_cast<size_t>(count) + 8;
        const Stretch s = MakeStretch(n, 77u + static_cast<uint32_t>(count), dab);
        Terms chosen(n), baseline(n);
        chosen.Mark();
        oillay::Row(dab, s.In(), chosen.Out(), count);
        oillay::RowBaseline(dab, s.In(), baseline.Out(), 0, count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(chosen.SameAt(baseline, static_cast<size_t>(i))) << count << " " << i;
        // The group's lanes past the stretch are left as they were.
        for (size_t i = static_cast<size_t>(count); i < n; ++i)
            EXPECT_TRUE(chosen.MarkedAt(i)) << count << " " << i;
    }
}

TEST(OilLayRows, StretchesPastTheWideBoundsStayOnTheBaseline)
{
    // One value past a bound makes the whole stretch the baseline's; the chosen form still gives its terms.
    struct Case {
        const char* name;
        int32_t range; // the current dab's highest paper
        float factor;
        int32_t deposit;
        uint32_t thickness;
        uint32_t sa;
        float u;
    };
    const Case cases[] = {
        { "paper past 2^20", (1 << 20) + 1, 1.0f, 100, 100, 200, 0.5f },
        { "factor past 1", 10, 1.0001f, 100, 100, 200, 0.5f },
        { "negative factor", 10, -0.1f, 100, 100, 200, 0.5f },
        { "deposit past a word", 10, 1.0f, 65536, 100, 200, 0.5f },
        { "negative deposit", 10, 1.0f, -1, 100, 200, 0.5f },
        { "thickness past a word", 10, 1.0f, 100, 65536, 200, 0.5f },
        { "alpha past a byte", 10, 1.0f, 100, 100, 256, 0.5f },
        { "place past 1", 10, 1.0f, 100, 100, 200, 1.0001f },
        { "place below 0", 10, 1.0f, 100, 100, 200, -0.0001f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oillay::Dab dab { c.factor, 0, 10, 0, c.range, false };
        Stretch s = MakeStretch(16, 5u, { 1.0f, 0, 10, 0, 10, false });
        s.deposit[11] = c.deposit;
        s.thickness[11] = c.thickness;
        s.sa[11] = c.sa;
        s.u[11] = c.u;
        EXPECT_FALSE(oillay::WideFits(dab, s.In(), 16));
        Terms chosen(16), baseline(16);
        oillay::Row(dab, s.In(), chosen.Out(), 16);
        oillay::RowBaseline(dab, s.In(), baseline.Out(), 0, 16);
        for (size_t i = 0; i < 16; ++i)
            ASSERT_TRUE(chosen.SameAt(baseline, i)) << i;
    }
}

TEST(OilLayRows, WideFormFillsAsTheBaselineForEveryDepositAndCoverage)
{
    // The fill D' fp / 1900 over every deposit 0..65535 at the coverages that bring its products closest
    // to each multiple of 1900 (the wide form divides in single precision and mends the quotient).
#if defined(PX_OIL_LAY_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const oillay::Dab dab { 1.0f, 0, 0, 0, 0, false };
    constexpr size_t kCells = 65536;
    for (uint32_t sa : { 1u, 19u, 127u, 251u, 253u, 254u, 255u }) {
        SCOPED_TRACE(sa);
        Stretch s(kCells);
        for (size_t i = 0; i < kCells; ++i) {
            // f 1 and an edge coverage of 256 make fp the alpha; the factor 1 makes D' the deposit.
            s.f[i] = 1.0f;
            s.sa[i] = sa;
            s.coverage[i] = 256;
            s.deposit[i] = static_cast<int32_t>(i);
            s.u[i] = 0.5f;
        }
        Terms wide(kCells), baseline(kCells);
        oillay::RowAVX2(dab, s.In(), wide.Out(), static_cast<int32_t>(kCells));
        oillay::RowBaseline(dab, s.In(), baseline.Out(), 0, static_cast<int32_t>(kCells));
        for (size_t i = 0; i < kCells; ++i)
            ASSERT_TRUE(wide.SameAt(baseline, i))
                << "deposit " << i << ": thickness " << wide.thickness[i] << "/" << baseline.thickness[i];
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(OilLayRows, StoreRowSetsOnlyTheThicknessAndFlag)
{
    // Cells with every sheen byte (flag on and off) under thicknesses past a word and flags of any
    // value; every stretch length up to three groups and a half, the cells past the stretch left as they
    // were.
    constexpr size_t kCells = 256 * 4;
    std::vector<PaintCell> cells(kCells);
    std::vector<uint32_t> thickness(kCells), flag(kCells);
    uint32_t r = 0x5701Eu;
    for (size_t i = 0; i < kCells; ++i) {
        cells[i] = { Next(&r) | (Next(&r) << 24), static_cast<uint16_t>(Next(&r)), static_cast<uint8_t>(i % 256),
            static_cast<uint8_t>(Next(&r)) };
        thickness[i] = Next(&r) % 2 == 0 ? Next(&r) % 65536 : Next(&r) << 8;
        flag[i] = Next(&r) % 3 == 0 ? 0 : (Next(&r) % 2 == 0 ? 1 : Next(&r) << 8);
    }
    auto oneByOne = [&](size_t count) {
        std::vector<PaintCell> expected = cells;
        for (size_t i = 0; i < count; ++i) {
            expected[i].thickness = static_cast<uint16_t>(thickness[i]);
            expected[i].SetFlag(flag[i]);
        }
        return expected;
    };
    std::vector<PaintCell> chosen = cells;
    oillay::StoreRow(chosen.data(), thickness.data(), flag.data(), static_cast<int32_t>(kCells));
    EXPECT_EQ(chosen, oneByOne(kCells));
    for (int32_t count = 0; count <= 28; ++count) {
        std::vector<PaintCell> part = cells;
        oillay::StoreRow(part.data(), thickness.data(), flag.data(), count);
        const std::vector<PaintCell> expected = oneByOne(static_cast<size_t>(count));
        for (size_t i = 0; i < static_cast<size_t>(count) + 8; ++i)
            ASSERT_EQ(part[i], expected[i]) << count << " " << i;
    }
}
