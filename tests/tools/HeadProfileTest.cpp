// The head samplers against their formulas: point sampling in 8-bit fractions, the box window with
// its edges, the two record tables mixed by t, and the head smoothing.

#include "ToolTestSupport.h"

#include <foundation/CPixel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// table[k] = k^2, so that a wrong index or fraction shows.
struct Squares {
    float entries[kHeadCells];
    Squares()
    {
        for (int32_t k = 0; k < kHeadCells; ++k)
            entries[k] = static_cast<float>(k * k);
    }
};

float Sq(int32_t k)
{
    return static_cast<float>(k * k);
}

} // namespace

TEST(HeadProfile, SampleCurveMatchesItsFormula)
{
    CTestTool tool;
    const Squares table;
    float ones[kHeadCells];
    for (float& one : ones)
        one = 1.0f;
    struct Case {
        const char* what;
        const float* table;
        float position, width, expected;
    };
    const Case cases[] = {
        // Point sampling (n = 120 / width at most 1.7): q = nearest((119 p - 0.5) x 256).
        { "p = 0 is entry 0", table.entries, 0, 120, 0 },
        { "p = 1 is halfway between 118 and 119", table.entries, 1, 120,
            Sq(118) + (Sq(119) - Sq(118)) * (128.0f / 255.0f) },
        { "p = 0.5 lands on entry 59", table.entries, 0.5f, 120, Sq(59) },
        { "n = 1.2 still points", table.entries, 0.5f, 100, Sq(59) },
        { "n = 1.7 still points", table.entries, 0.5f, 120.0f / 1.7f, Sq(59) },
        // The window [x - n/2, x + n/2], divided by n.
        { "n = 2 centred on 59.5", table.entries, 0.5f, 60, (0.5f * Sq(58) + Sq(59) + 0.5f * Sq(60)) / 2 },
        { "n = 4 centred on 59.5", table.entries, 0.5f, 30,
            (0.5f * Sq(57) + Sq(58) + Sq(59) + Sq(60) + 0.5f * Sq(61)) / 4 },
        { "centred on 0 covers half: n = 2", ones, 0, 60, 0.5f },
        { "centred on 0 covers half: n = 1.8", ones, 0, 120.0f / 1.8f, 0.5f },
        { "centred on 119 reaching past the edge", ones, 1, 30, 3.0f / 4.0f },
        { "ending exactly at the edge", ones, 1, 60, 1.0f },
        { "the whole head from 0 to 119.5", ones, 0.5f, 1, 119.5f / 120.0f },
        { "width 0 covers everything, divided by infinity", ones, 0.5f, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(tool.SampleCurve(c.table, c.position, c.width), c.expected, 1e-3f);
    }
    // Outside 0..1, NaN and negative widths stay on the table.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tool.SampleCurve(table.entries, nan, 120), 0.0f);
    EXPECT_EQ(tool.SampleCurve(table.entries, -5, 30), tool.SampleCurve(table.entries, 0, 30));
    EXPECT_EQ(tool.SampleCurve(table.entries, 7, nan), tool.SampleCurve(table.entries, 1, 120));
    EXPECT_EQ(tool.SampleCurve(table.entries, 0.5f, -3), Sq(59));
}

TEST(HeadProfile, SampleHeadProfileWindowAddsToWhatTheOutputsHold)
{
    CTestTool tool;
    for (int32_t k = 0; k < kHeadCells; ++k)
        tool.m_aHeadProfile[k] = CProfilePair { static_cast<float>(k), static_cast<float>(2 * k) };
    float a = 100, b = 100;
    tool.SampleHeadProfile(&a, &b, 1, 120); // point: the outputs are replaced
    EXPECT_NEAR(a, 118 + 128.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(b, 236 + 256.0f / 255.0f, 1e-4f);

    a = 0;
    b = 0;
    tool.SampleHeadProfile(&a, &b, 0.5f, 60);
    EXPECT_FLOAT_EQ(a, (0.5f * 58 + 59 + 0.5f * 60) / 2);
    EXPECT_FLOAT_EQ(b, (0.5f * 116 + 118 + 0.5f * 120) / 2);
    a = 1;
    b = 2;
    tool.SampleHeadProfile(&a, &b, 0.5f, 60);
    EXPECT_FLOAT_EQ(a, (1 + 0.5f * 58 + 59 + 0.5f * 60) / 2);
    EXPECT_FLOAT_EQ(b, (2 + 0.5f * 116 + 118 + 0.5f * 120) / 2);
}

TEST(HeadProfile, HeadRecordsPointCase)
{
    CTestTool tool;
    // An empty head samples to an empty record.
    CHeadRecord out { 1, 2, 3, 4 };
    float a = -1;
    tool.SampleHeadRecord(&out, &a, 0.5f, 0.5f, 120);
    EXPECT_EQ(out, CHeadRecord {});
    EXPECT_EQ(a, 0.0f);

    // The loaded head at t = 1: the colour and thickness 5.
    for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
        r = CHeadRecord { 0xFF2080C0u, 5, 0, 0 };
    for (float p : { 0.0f, 0.3f, 1.0f }) {
        tool.SampleHeadRecord(&out, &a, 1.0f, p, 120);
        EXPECT_EQ(out, (CHeadRecord { 0xFF2080C0u, 5, 0, 0 })) << p;
    }

    // Along the head by the 8-bit fraction, then between the tables by nearest(255 t):
    // c + ((d - c) x w + 127) / 256 for the values.
    CTestTool mix;
    mix.m_PrevHead.m_aHeadCells[118] = CHeadRecord { 0xFF000000u, 100, 10, 0 };
    mix.m_PrevHead.m_aHeadCells[119] = CHeadRecord { 0xFF000000u, 300, 30, 255 };
    mix.m_CurHead.m_aHeadCells[118] = CHeadRecord { 0xFF000000u, 1000, 200, 0 };
    mix.m_CurHead.m_aHeadCells[119] = CHeadRecord { 0xFF000000u, 1000, 200, 0 };
    mix.m_aHeadProfile[118].a = 2;
    mix.m_aHeadProfile[119].a = 4;
    mix.SampleHeadRecord(&out, &a, 0.5f, 1.0f, 120); // along 128, across nearest(127.5) = 128
    auto step = [](uint32_t c, uint32_t d, uint32_t w) {
        return d >= c ? c + (((d - c) * w + 127) >> 8) : c - (((c - d) * w + 127) >> 8);
    };
    EXPECT_EQ(out.thickness, step(step(100, 300, 128), 1000, 128));
    EXPECT_EQ(out.sheen, step(step(10, 30, 128), 200, 128));
    EXPECT_EQ(out.metal, step(step(0, 255, 128), 0, 128));
    EXPECT_EQ(out.colour, 0xFF000000u);
    EXPECT_NEAR(a, 2 + 2 * (128.0f / 255.0f), 1e-5f);

    // A blended colour without alpha carries no thickness.
    CTestTool clear;
    clear.m_CurHead.m_aHeadCells[59] = CHeadRecord { 0x00FFFFFFu, 800, 0, 0 };
    clear.SampleHeadRecord(&out, &a, 1.0f, 59.5f / 119.0f, 120);
    EXPECT_EQ(out.thickness, 0u);
}

TEST(HeadProfile, HeadRecordsWindowCase)
{
    // n = 1.2 (width 100) takes the window for head records.
    CTestTool tool;
    for (int32_t k = 0; k < kHeadCells; ++k) {
        tool.m_PrevHead.m_aHeadCells[k] = CHeadRecord { 0x80FF0000u, 40, 20, 8 }; // red, half covered
        tool.m_CurHead.m_aHeadCells[k] = CHeadRecord {};
    }
    CHeadRecord out;
    float a = 0;
    // Only the first table has paint: its channels, alpha and amounts scaled by 1 - t.
    tool.SampleHeadRecord(&out, &a, 0.25f, 0.5f, 100);
    // The window weighs 1.2 positions; divided by the weight sum the averages stay as they are.
    EXPECT_EQ(out.colour, CPixel::Pack(96, 255, 0, 0)); // nearest(128 x 0.75)
    EXPECT_EQ(out.thickness, 30u);
    EXPECT_EQ(out.sheen, 15u);
    EXPECT_EQ(out.metal, 6u);

    // Both tables: every channel (1 - t) x first + t x second.
    for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
        r = CHeadRecord { 0xFF0000FFu, 100, 60, 0 };
    tool.SampleHeadRecord(&out, &a, 0.25f, 0.5f, 100);
    EXPECT_EQ(out.colour, CPixel::Pack(160, 191, 0, 64)); // alpha 0.75 x 128 + 0.25 x 255 = 159.75
    EXPECT_EQ(out.thickness, 55u);
    EXPECT_EQ(out.sheen, 30u);
    EXPECT_EQ(out.metal, 6u);

    // Colours weigh by alpha inside one table: a half-covered white beside an opaque black.
    CTestTool weighted;
    for (int32_t k = 0; k < kHeadCells; ++k)
        weighted.m_CurHead.m_aHeadCells[k] = CHeadRecord { k % 2 ? 0xFF000000u : 0x55FFFFFFu, 10, 0, 0 };
    weighted.SampleHeadRecord(&out, &a, 1.0f, 0.5f, 60); // n = 2: 58 (0.5), 59 (1), 60 (0.5)
    // Alpha sum 0.5 x 85 + 255 + 0.5 x 85 = 340 over weight 2: alpha 170; white share 85 / 340.
    EXPECT_EQ(out.colour, CPixel::Pack(170, 64, 64, 64));

    // An all-transparent head gives an all-zero record.
    CTestTool empty;
    empty.SampleHeadRecord(&out, &a, 0.5f, 0.5f, 10);
    EXPECT_EQ(out, CHeadRecord {});
}

TEST(HeadProfile, SmoothHeadFiltersAcrossTheHead)
{
    CTestTool tool;
    CHeadRecord* head = tool.m_CurHead.m_aHeadCells;
    // Three painted records in the middle, the rest empty.
    head[10] = CHeadRecord { 0xFF000000u, (100u << 16) | 7, 40, 0 };
    head[11] = CHeadRecord { 0x80FFFFFFu, (300u << 16) | 9, 80, 12 };
    head[12] = CHeadRecord { 0xFF000000u, (500u << 16) | 11, 0, 0 };
    tool.SmoothHead();
    // Record 11: both neighbours, weights 1, 2, 1 over 4; colours weigh by w x alpha.
    const uint32_t alpha11 = (255 + 2 * 128 + 255 + 2) / 4;
    const uint32_t white
        = (2 * 128 * 257 * 255 + (255 * 257 + 2 * 128 * 257 + 255 * 257) / 2) / (255 * 257 + 2 * 128 * 257 + 255 * 257);
    EXPECT_EQ(head[11].colour, CPixel::Pack(alpha11, white, white, white));
    EXPECT_EQ(head[11].thickness, (((100u + 600u + 500u + 2) / 4) << 16) | 9) << "the low 16 bits are kept";
    EXPECT_EQ(head[11].sheen, (40u + 160u + 0u + 2) / 4);
    EXPECT_EQ(head[11].metal, (24u + 2) / 4);
    // Record 10: only its next neighbour has paint: 2, 1 over 3.
    EXPECT_EQ(CPixel::A(head[10].colour), (2 * 255 + 128 + 1) / 3u);
    EXPECT_EQ(head[10].thickness & 0xFFFF, 7u);
    EXPECT_EQ(head[10].thickness >> 16, (200u + 300u + 1) / 3);
    // Record 9: its next neighbour was painted; record 8: no painted neighbour, unchanged.
    EXPECT_EQ(CPixel::A(head[9].colour), (0 + 255 + 1) / 3u);
    EXPECT_EQ(head[8], CHeadRecord {});
    // From the old records: record 12 sees record 11 as it was.
    EXPECT_EQ(head[12].thickness >> 16, (300u + 1000u + 1) / 3);

    // The last record is its own next neighbour.
    CTestTool last;
    last.m_CurHead.m_aHeadCells[119] = CHeadRecord { 0xFF102030u, 0, 90, 0 };
    last.m_CurHead.m_aHeadCells[118] = CHeadRecord { 0xFF102030u, 0, 30, 0 };
    last.SmoothHead();
    EXPECT_EQ(last.m_CurHead.m_aHeadCells[119].sheen, (30u + 180u + 90u + 2) / 4);
}

namespace {

// The smoothing as first written, with 64-bit sums and divisions throughout: the reference for the
// form with constant and 32-bit divisors.
void ReferenceSmoothHead(CHeadRecord* head)
{
    CHeadRecord old[kHeadCells];
    for (int32_t i = 0; i < kHeadCells; ++i)
        old[i] = head[i];
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const CHeadRecord* neighbours[2]
            = { i > 0 ? &old[i - 1] : nullptr, i < kHeadCells - 1 ? &old[i + 1] : &old[i] };
        const CHeadRecord* taking[3] = { &old[i], nullptr, nullptr };
        uint64_t weights[3] = { 2, 0, 0 };
        int32_t count = 1;
        for (const CHeadRecord* neighbour : neighbours) {
            if (neighbour && CPixel::A(neighbour->colour) != 0) {
                taking[count] = neighbour;
                weights[count++] = 1;
            }
        }
        if (count == 1)
            continue;
        uint64_t weightSum = 0, colourWeight = 0, alpha = 0, red = 0, green = 0, blue = 0, load = 0, sheen = 0,
                 metal = 0;
        for (int32_t k = 0; k < count; ++k) {
            const CHeadRecord& r = *taking[k];
            const uint64_t w = weights[k];
            const uint64_t cw = w * CPixel::A(r.colour) * 257u;
            weightSum += w;
            colourWeight += cw;
            alpha += w * CPixel::A(r.colour);
            red += cw * CPixel::R(r.colour);
            green += cw * CPixel::G(r.colour);
            blue += cw * CPixel::B(r.colour);
            load += w * (r.thickness >> 16);
            sheen += w * r.sheen;
            metal += w * r.metal;
        }
        auto divide = [](uint64_t sum, uint64_t by) { return by == 0 ? 0 : (sum + by / 2) / by; };
        head[i].colour = CPixel::Pack(static_cast<uint32_t>(divide(alpha, weightSum)),
            static_cast<uint32_t>(divide(red, colourWeight)), static_cast<uint32_t>(divide(green, colourWeight)),
            static_cast<uint32_t>(divide(blue, colourWeight)));
        head[i].thickness = (static_cast<uint32_t>(divide(load, weightSum)) << 16) | (old[i].thickness & 0xFFFF);
        head[i].sheen = static_cast<uint32_t>(divide(sheen, weightSum));
        head[i].metal = static_cast<uint32_t>(divide(metal, weightSum));
    }
}

} // namespace

// Heads of drawn records, with every alpha from 0 (no paint, a neighbour left out) to 255 and whole
// 32-bit sheen and metal words, smooth exactly as the reference does.
TEST(HeadProfile, SmoothHeadGivesTheReferenceOnDrawnHeads)
{
    RandomState draws { 31337, 5 };
    for (int32_t trial = 0; trial < 400; ++trial) {
        CTestTool tool;
        CHeadRecord expected[kHeadCells];
        for (int32_t i = 0; i < kHeadCells; ++i) {
            const uint32_t shape = draws.Next() % 4;
            const uint32_t alpha = shape == 0 ? 0 : (shape == 1 ? 255 : draws.Next() % 256);
            const uint32_t wide = trial % 2 ? draws.Next() : draws.Next() % 256;
            tool.m_CurHead.m_aHeadCells[i] = CHeadRecord { (alpha << 24) | (draws.Next() & 0xFFFFFFu), draws.Next(),
                wide, wide ^ draws.Next() % 256 };
            expected[i] = tool.m_CurHead.m_aHeadCells[i];
        }
        ReferenceSmoothHead(expected);
        tool.SmoothHead();
        for (int32_t i = 0; i < kHeadCells; ++i)
            ASSERT_EQ(tool.m_CurHead.m_aHeadCells[i], expected[i]) << "trial " << trial << " record " << i;
    }
}

// Heads made of runs of records that smooth alike, where a record between equal neighbours keeps its
// values: runs that differ from the next in one word only (colour, paint load, sheen or metal), runs
// that differ in the thickness's low bits only (which the smoothing keeps per record), transparent
// gaps, and one colour across the whole head. Each smooths exactly as the reference does.
TEST(HeadProfile, SmoothHeadGivesTheReferenceOnHeadsOfRuns)
{
    const CHeadRecord base { 0xC0406080u, (700u << 16) | 21, 90, 3 };
    struct Case {
        const char* what;
        CHeadRecord other; // the record of every other run
        int32_t run; // records per run (kHeadCells: one run)
    };
    const Case cases[] = {
        { "one colour", base, kHeadCells },
        { "colour", { 0xC04060F0u, base.thickness, base.sheen, base.metal }, 7 },
        { "alpha", { 0x40406080u, base.thickness, base.sheen, base.metal }, 5 },
        { "paint load", { base.colour, (1700u << 16) | 21, base.sheen, base.metal }, 6 },
        { "sheen", { base.colour, base.thickness, 250, base.metal }, 9 },
        { "metal", { base.colour, base.thickness, base.sheen, 200 }, 4 },
        { "thickness only", { base.colour, (700u << 16) | 22, base.sheen, base.metal }, 3 },
        { "transparent gaps", { 0x00406080u, base.thickness, base.sheen, base.metal }, 8 },
        { "single records", { 0x20FFFFFFu, 5, 0xFFFFFFFFu, 0 }, 1 },
    };
    for (const Case& c : cases) {
        CTestTool tool;
        CHeadRecord expected[kHeadCells];
        for (int32_t i = 0; i < kHeadCells; ++i) {
            tool.m_CurHead.m_aHeadCells[i] = (i / c.run) % 2 ? c.other : base;
            expected[i] = tool.m_CurHead.m_aHeadCells[i];
        }
        ReferenceSmoothHead(expected);
        tool.SmoothHead();
        for (int32_t i = 0; i < kHeadCells; ++i)
            ASSERT_EQ(tool.m_CurHead.m_aHeadCells[i], expected[i]) << c.what << ", record " << i;
    }
}
