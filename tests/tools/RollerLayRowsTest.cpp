// The paint roller's lay terms in their wide form against the baseline: every cell's coverage, squeeze,
// gain and wet flag the same, over the values a cell can hold (every alpha, the deposit's and the
// thickness's ends and thresholds, both flags, places along at 0, 1, between and NaN, grain below,
// inside and above the paper range, profiles from negative to past 1) for dabs whose paper ranges move up,
// down, cross, stay flat and reach the wide form's bounds, at pressures rising, falling and full; and
// the bounds themselves keep the stretches past them on the baseline.

#include "LayRowsTestSupport.h"

#include <tools/RollerLayRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Stretch = layrowstest::Stretch<rollerlay::RowIn>;
using layrowstest::Next;

struct Terms {
    explicit Terms(size_t n)
        : fp(n)
        , removed(n)
        , gain(n)
        , wets(n)
    {
    }
    std::vector<int32_t> fp, removed;
    std::vector<int64_t> gain;
    std::vector<uint32_t> wets;
    rollerlay::RowOut Out() { return { fp.data(), removed.data(), gain.data(), wets.data() }; }
    bool SameAt(const Terms& other, size_t i) const
    {
        return fp[i] == other.fp[i] && removed[i] == other.removed[i] && gain[i] == other.gain[i]
            && wets[i] == other.wets[i];
    }
    // Every output set to a value no cell takes, to show which ones a form wrote.
    void Mark()
    {
        std::fill(fp.begin(), fp.end(), -7);
        std::fill(removed.begin(), removed.end(), -7);
        std::fill(gain.begin(), gain.end(), int64_t { -7 } << 40);
        std::fill(wets.begin(), wets.end(), 0xDEADu);
    }
    bool MarkedAt(size_t i) const
    {
        return fp[i] == -7 && removed[i] == -7 && gain[i] == (int64_t { -7 } << 40) && wets[i] == 0xDEADu;
    }
};

Stretch MakeStretch(size_t n, uint32_t seed, const rollerlay::Dab& dab)
{
    static const int32_t kDeposits[] = { 0, 1, 10, 11, 12, 21, 22, 32, 33, 64, 65, 2600, 65534, 65535 };
    // Profiles up to the wide bounds either way, and NaN (which the bounds let through).
    static const float kProfiles[]
        = { 0.0f, 1.0f, 0.5f, -0.25f, 1.5f, 63.0f, -64.0f, std::numeric_limits<float>::quiet_NaN() };
    Stretch s(n);
    uint32_t r = seed;
    for (size_t i = 0; i < n; ++i) {
        s.sa[i] = static_cast<uint32_t>(i % 256);
        s.f[i] = Next(&r) % 4 == 0 ? kProfiles[Next(&r) % 8] : static_cast<float>(Next(&r)) / 16777215.0f;
        s.deposit[i] = Next(&r) % 3 == 0 ? static_cast<int32_t>(Next(&r) % 65536) : kDeposits[Next(&r) % 14];
        layrowstest::DrawSharedInputs(s, i, &r, dab);
    }
    return s;
}

struct DabCase {
    const char* name;
    rollerlay::Dab dab;
};

const DabCase kDabs[] = {
    { "flat paper, light", { 0.75f, 0.2f, 0.3f, 0, 0, 0, 0 } },
    { "rising range, easing off", { 1.0f, 0.9f, 0.1f, 10, 90, 40, 200 } },
    { "falling range, thinned", { 0.5f, 0.0f, 0.6f, 100, 250, 5, 60 } },
    { "crossed bounds", { 0.6f, 0.4f, 0.4f, 150, 20, 120, 30 } },
    { "negative paper, full pressure", { 0.84f, 1.0f, 1.0f, -255, -3, -200, 0 } },
    { "wide bounds", { 1.0f, 0.05f, 0.5f, -(1 << 20), 1 << 20, 1 << 20, -(1 << 20) } },
    { "no deposit", { 0.0f, 0.3f, 0.7f, 3, 9, 3, 9 } },
};

} // namespace

TEST(RollerLayRows, WideFormGivesTheBaselineTerms)
{
#if defined(PX_ROLLER_LAY_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr size_t kCells = 256 * 160;
    for (const DabCase& c : kDabs) {
        SCOPED_TRACE(c.name);
        const Stretch s = MakeStretch(kCells, 0xB0B0u + static_cast<uint32_t>(c.dab.curMax), c.dab);
        ASSERT_TRUE(rollerlay::WideFits(c.dab, s.In(), static_cast<int32_t>(kCells)));
        Terms wide(kCells), baseline(kCells);
        EXPECT_EQ(
            static_cast<int32_t>(kCells), rollerlay::RowAVX2(c.dab, s.In(), wide.Out(), static_cast<int32_t>(kCells)));
        rollerlay::RowBaseline(c.dab, s.In(), baseline.Out(), 0, static_cast<int32_t>(kCells));
        int32_t squeezed = 0;
        for (size_t i = 0; i < kCells; ++i) {
            squeezed += baseline.removed[i] > 0 ? 1 : 0;
            ASSERT_TRUE(wide.SameAt(baseline, i))
                << "cell " << i << ": fp " << wide.fp[i] << "/" << baseline.fp[i] << " removed " << wide.removed[i]
                << "/" << baseline.removed[i] << " gain " << wide.gain[i] << "/" << baseline.gain[i];
        }
        EXPECT_GT(squeezed, 1000);
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(RollerLayRows, ChosenFormGivesTheBaselineOnEveryStretchLength)
{
    const rollerlay::Dab dab { 0.7f, 0.3f, 0.8f, 12, 80, 30, 140 };
    for (int32_t count = 0; count <= 28; ++count) {
        const size_t n = static_cast<size_t>(count) + 8;
        const Stretch s = MakeStretch(n, 91u + static_cast<uint32_t>(count), dab);
        Terms chosen(n), baseline(n);
        chosen.Mark();
        rollerlay::Row(dab, s.In(), chosen.Out(), count);
        rollerlay::RowBaseline(dab, s.In(), baseline.Out(), 0, count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(chosen.SameAt(baseline, static_cast<size_t>(i))) << count << " " << i;
        // The group's lanes past the stretch are left as they were.
        for (size_t i = static_cast<size_t>(count); i < n; ++i)
            EXPECT_TRUE(chosen.MarkedAt(i)) << count << " " << i;
    }
}

TEST(RollerLayRows, StretchesPastTheWideBoundsStayOnTheBaseline)
{
    struct Case {
        const char* name;
        int32_t range;
        float pressure;
        int32_t coverage;
        float f;
        int32_t deposit;
    };
    const Case cases[] = {
        { "paper past 2^20", (1 << 20) + 1, 0.5f, 256, 0.5f, 100 },
        { "pressure past 1", 10, 1.01f, 256, 0.5f, 100 },
        { "coverage past 256", 10, 0.5f, 257, 0.5f, 100 },
        { "negative coverage", 10, 0.5f, -1, 0.5f, 100 },
        { "profile past 64", 10, 0.5f, 256, 64.5f, 100 },
        { "deposit past a word", 10, 0.5f, 256, 0.5f, 65536 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rollerlay::Dab dab { 1.0f, 0.2f, c.pressure, 0, 10, 0, c.range };
        Stretch s = MakeStretch(16, 5u, { 1.0f, 0.2f, 0.2f, 0, 10, 0, 10 });
        s.coverage[9] = c.coverage;
        s.f[9] = c.f;
        s.deposit[9] = c.deposit;
        EXPECT_FALSE(rollerlay::WideFits(dab, s.In(), 16));
        Terms chosen(16), baseline(16);
        rollerlay::Row(dab, s.In(), chosen.Out(), 16);
        rollerlay::RowBaseline(dab, s.In(), baseline.Out(), 0, 16);
        for (size_t i = 0; i < 16; ++i)
            ASSERT_TRUE(chosen.SameAt(baseline, i)) << i;
    }
}

TEST(RollerLayRows, WideFormReportsACellPastItsBoundsWhereverItLies)
{
    // One cell set at or past a bound of the wide form's lanes, in a whole group, in the masked last group
    // or past the stretch (in the masked group's lanes, which must not be read): the wide form lays the
    // stretch only where WideFits holds, and reports it.
#if defined(PX_ROLLER_LAY_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    using Set = void (*)(Stretch&, size_t);
    struct Case {
        const char* name;
        Set set;
        bool inside;
    };
    static const Case cases[] = {
        { "deposit 65535", [](Stretch& s, size_t i) { s.deposit[i] = 65535; }, true },
        { "deposit past a word", [](Stretch& s, size_t i) { s.deposit[i] = 65536; }, false },
        { "negative deposit", [](Stretch& s, size_t i) { s.deposit[i] = -1; }, false },
        { "thickness 65535", [](Stretch& s, size_t i) { s.thickness[i] = 65535; }, true },
        { "thickness past a word", [](Stretch& s, size_t i) { s.thickness[i] = 65536; }, false },
        { "alpha 255", [](Stretch& s, size_t i) { s.sa[i] = 255; }, true },
        { "alpha past a byte", [](Stretch& s, size_t i) { s.sa[i] = 256; }, false },
        { "coverage 0 and 256", [](Stretch& s, size_t i) { s.coverage[i] = i % 2 == 0 ? 0 : 256; }, true },
        { "coverage past 256", [](Stretch& s, size_t i) { s.coverage[i] = 257; }, false },
        { "negative coverage", [](Stretch& s, size_t i) { s.coverage[i] = -1; }, false },
        { "profile at 64 either way", [](Stretch& s, size_t i) { s.f[i] = i % 2 == 0 ? 64.0f : -64.0f; }, true },
        { "profile past 64", [](Stretch& s, size_t i) { s.f[i] = 64.00001f; }, false },
        { "profile below -64", [](Stretch& s, size_t i) { s.f[i] = -64.00001f; }, false },
        { "infinite profile", [](Stretch& s, size_t i) { s.f[i] = -std::numeric_limits<float>::infinity(); }, false },
        { "NaN profile and place",
            [](Stretch& s, size_t i) { s.f[i] = s.u[i] = std::numeric_limits<float>::quiet_NaN(); }, true },
        { "places 0, -0 and 1", [](Stretch& s, size_t i) { s.u[i] = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? -0.0f : 1.0f); },
            true },
        { "place past 1", [](Stretch& s, size_t i) { s.u[i] = 1.0000001f; }, false },
        { "place below 0", [](Stretch& s, size_t i) { s.u[i] = -1e-30f; }, false },
    };
    const rollerlay::Dab dab { 0.7f, 0.3f, 0.8f, 12, 80, 30, 140 };
    // Two whole groups and a masked group of three; cells 19..23 lie past the stretch.
    constexpr int32_t kCount = 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t at : { 0, 5, 8, 15, 16, 18, 19, 21, 23 }) {
            Stretch s = MakeStretch(24, 7u + static_cast<uint32_t>(at), dab);
            c.set(s, at);
            const bool inside = c.inside || at >= static_cast<size_t>(kCount);
            EXPECT_EQ(inside, rollerlay::WideFits(dab, s.In(), kCount)) << at;
            Terms wide(24), baseline(24);
            EXPECT_EQ(inside ? kCount : 0, rollerlay::RowAVX2(dab, s.In(), wide.Out(), kCount)) << at;
            if (!inside)
                continue;
            rollerlay::RowBaseline(dab, s.In(), baseline.Out(), 0, kCount);
            for (size_t i = 0; i < static_cast<size_t>(kCount); ++i)
                ASSERT_TRUE(wide.SameAt(baseline, i)) << at << " " << i;
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(RollerLayRows, FinishRowLeavesEveryCellAsTheOneCellFinish)
{
    // Cells of every alpha with thicknesses, sheens (flag on and off) and metals at their ends, under
    // squeezes around the thickness (none, less, equal, one more, far more, past 2^31 when doubled),
    // gains that under- and overflow the word, and the wet flag set or not; every stretch length up to
    // three groups and a half, the cells past the stretch left as they were.
    static const uint16_t kThickness[] = { 0, 1, 2, 300, 65534, 65535 };
    static const uint8_t kBytes[] = { 0, 1, 2, 3, 127, 128, 254, 255 };
    static const int64_t kGains[]
        = { -(int64_t { 1 } << 40), -70000, -65535, -1, 0, 1, 300, 65535, 65536, int64_t { 1 } << 40 };
    constexpr size_t kCells = 256 * 48;
    std::vector<PaintCell> cells(kCells);
    std::vector<int32_t> fp(kCells), removed(kCells);
    std::vector<int64_t> gain(kCells);
    std::vector<uint32_t> wets(kCells);
    uint32_t r = 0xF1A15u;
    for (size_t i = 0; i < kCells; ++i) {
        PaintCell& cell = cells[i];
        cell.colour = (Next(&r) & 0x00FFFFFFu) | (static_cast<uint32_t>(i % 256) << 24);
        cell.thickness = Next(&r) % 3 == 0 ? static_cast<uint16_t>(Next(&r)) : kThickness[Next(&r) % 6];
        cell.sheen = Next(&r) % 2 == 0 ? static_cast<uint8_t>(Next(&r)) : kBytes[Next(&r) % 8];
        cell.metal = Next(&r) % 2 == 0 ? static_cast<uint8_t>(Next(&r)) : kBytes[Next(&r) % 8];
        const int32_t t0 = cell.thickness;
        const int32_t squeezes[] = { 0, t0 / 2, t0 - 1, t0, t0 + 1, t0 + 7, t0 + 200, (1 << 30) + 5, INT32_MAX,
            static_cast<int32_t>(Next(&r) % 70000) };
        removed[i] = std::max(0, squeezes[Next(&r) % 10]);
        gain[i] = Next(&r) % 3 == 0 ? static_cast<int64_t>(Next(&r) % 140000) - 70000 : kGains[Next(&r) % 10];
        wets[i] = Next(&r) % 3 == 0 ? 0 : Next(&r) % 2;
    }
    const rollerlay::RowOut out { fp.data(), removed.data(), gain.data(), wets.data() };
    auto oneByOne = [&](size_t count) {
        std::vector<PaintCell> expected = cells;
        for (size_t i = 0; i < count; ++i)
            rollerlay::Finish(&expected[i], removed[i], gain[i], wets[i]);
        return expected;
    };
    std::vector<PaintCell> chosen = cells;
    rollerlay::FinishRow(chosen.data(), out, static_cast<int32_t>(kCells));
    const std::vector<PaintCell> expected = oneByOne(kCells);
    for (size_t i = 0; i < kCells; ++i)
        ASSERT_EQ(chosen[i], expected[i])
            << "cell " << i << " thickness " << cells[i].thickness << " removed " << removed[i] << " gain " << gain[i];
    for (int32_t count = 0; count <= 28; ++count) {
        std::vector<PaintCell> part = cells;
        rollerlay::FinishRow(part.data(), out, count);
        const std::vector<PaintCell> partExpected = oneByOne(static_cast<size_t>(count));
        for (size_t i = 0; i < static_cast<size_t>(count) + 8; ++i)
            ASSERT_EQ(part[i], partExpected[i]) << count << " " << i;
    }
}
