// Real colour mixing: the table built from the nine mix colours, the pigment mix against a
// double-precision transcription of its rules, the early outs that decide which word is returned, and
// the three entry points the tools call, with the switch on and off.

#include <canvas/RealColourMix.h>

#include <foundation/CPixel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

RealMixTable MakeTable(int32_t enabled)
{
    RealMixTable table;
    BuildRealMixTable(&table);
    table.nEnabled = enabled;
    return table;
}

// --- A double-precision transcription of the mix, independent of the engine's colour conversions. ---

struct Hls {
    double h, l, s;
};

Hls ToHls(uint32_t p)
{
    const double r = CPixel::R(p) / 255.0, g = CPixel::G(p) / 255.0, b = CPixel::B(p) / 255.0;
    const double hi = std::max({ r, g, b }), lo = std::min({ r, g, b });
    Hls v { 0.0, (hi + lo) / 2.0, 0.0 };
    const double d = hi - lo;
    if (d == 0.0)
        return v;
    v.s = v.l < 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
    double h = hi == r ? (g - b) / d : hi == g ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
    h /= 6.0;
    v.h = h < 0.0 ? h + 1.0 : h;
    return v;
}

uint32_t FromHls(double h, double l, double s, uint32_t alpha)
{
    auto channel = [](double p, double q, double t) {
        t = t < 0.0 ? t + 1.0 : t >= 1.0 ? t - 1.0 : t;
        if (t < 1.0 / 6.0)
            return p + (q - p) * 6.0 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3.0)
            return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
        return p;
    };
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::round(v * 255.0), 0.0, 255.0)); };
    if (s == 0.0)
        return Pack(alpha, byte(l), byte(l), byte(l));
    const double q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    return Pack(alpha, byte(channel(p, q, h + 1.0 / 3.0)), byte(channel(p, q, h)), byte(channel(p, q, h - 1.0 / 3.0)));
}

uint32_t ReferenceMix(uint32_t a, uint32_t b)
{
    // Only cases past the early outs and the grey fallback reach this transcription.
    static const uint32_t kMix[9]
        = { 0x807010, 0x00F0A0, 0xB010A0, 0x2020C0, 0xC02020, 0x00F000, 0x606060, 0x608050, 0x00F020 };
    static const int kTri[6][3] = { { 0, 6, 2 }, { 5, 8, 4 }, { 1, 7, 0 }, { 3, 6, 5 }, { 2, 8, 1 }, { 4, 7, 3 } };
    static const double kPure[6][3] = { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 1 } };
    auto entry = [](int sextant, int k, double rgb[3]) {
        if (k == 3) {
            std::copy(kPure[sextant], kPure[sextant] + 3, rgb);
            return;
        }
        uint32_t c = kMix[kTri[sextant][k]];
        rgb[0] = CPixel::R(c) / 255.0, rgb[1] = CPixel::G(c) / 255.0, rgb[2] = CPixel::B(c) / 255.0;
    };
    const uint32_t aA = CPixel::A(a), bA = CPixel::A(b);
    const Hls ha = ToHls(a), hb = ToHls(b);
    const uint32_t ao16 = 65535u ^ (((65535u - aA * 257u) * (65535u - bA * 257u)) >> 16);
    const double u = 1.0 - (bA * 257.0) / ao16;
    const double L = hb.l + u * (ha.l - hb.l);
    const double ca = ha.s * (1 - 2 * std::fabs(0.5 - ha.l)), cb = hb.s * (1 - 2 * std::fabs(0.5 - hb.l));
    const double C = cb + u * (ca - cb);
    const double smix = hb.s + u * (ha.s - hb.s);
    const int ka = static_cast<int>(std::round(6 * ha.h)) % 6, kb = static_cast<int>(std::round(6 * hb.h)) % 6;
    const int d = std::abs(ka - kb);
    if (d < 2 || d == 5) {
        uint32_t pm = FromHls(ha.h, 0.5, 1.0, aA);
        CPixel::BlendOver(pm, bA, FromHls(hb.h, 0.5, 1.0, bA));
        const Hls m = ToHls(pm);
        const double l = m.l < 0.5 ? L * 2 * m.l : L;
        double h = ha.h < hb.h && hb.h - ha.h > 0.5 ? hb.h + u * (ha.h + 1 - hb.h)
            : ha.h > hb.h && ha.h - hb.h > 0.5      ? hb.h + 1 + u * (ha.h - hb.h - 1)
                                                    : hb.h + u * (ha.h - hb.h);
        h = h >= 1 ? h - 1 : h;
        return FromHls(h, l, std::min(1.0, C * m.s / (1 - 2 * std::fabs(0.5 - l))), ao16 >> 8);
    }
    double P[3], Q[3];
    entry(kb, ((ka - kb) % 6 + 6) % 6 - 2, P);
    double a6 = 6 * ha.h, b6 = 6 * hb.h;
    auto neighbour = [](int k, double& h6) {
        if (h6 > 5 && k == 0) {
            h6 -= 6;
            return 5;
        }
        return h6 > k ? (k + 1) % 6 : h6 < k ? (k + 5) % 6 : k;
    };
    const int na = neighbour(ka, a6), nb = neighbour(kb, b6);
    // Neighbours across the turn (a's neighbour 0, b's 5) would index entry -1: they take the pure hue
    // like every other pair of neighbours.
    const int k = (na < nb ? na + 6 : na) - nb - 2;
    if (std::abs(na - nb) <= 1 || k < 0)
        entry(na, 3, Q);
    else
        entry(nb, k, Q);
    const double f = std::fabs(b6 - kb) + u * (std::fabs(a6 - ka) - std::fabs(b6 - kb));
    uint32_t mixed = Pack(255, static_cast<uint32_t>(std::round((P[0] + (Q[0] - P[0]) * f) * 255)),
        static_cast<uint32_t>(std::round((P[1] + (Q[1] - P[1]) * f) * 255)),
        static_cast<uint32_t>(std::round((P[2] + (Q[2] - P[2]) * f) * 255)));
    const Hls m = ToHls(mixed);
    const double L2 = L + C * (2 * L * m.l - L);
    const uint32_t X = FromHls(m.h, L2, smix * m.s, 255);
    auto toward = [](uint32_t from, uint32_t to, uint32_t g) {
        auto ch = [g](uint32_t f0, uint32_t t0) {
            return t0 >= f0 ? f0 + (((t0 - f0) * g) >> 8) : f0 - (((f0 - t0) * g) >> 8);
        };
        return Pack(255, ch(CPixel::R(from), CPixel::R(to)), ch(CPixel::G(from), CPixel::G(to)),
            ch(CPixel::B(from), CPixel::B(to)));
    };
    uint32_t result;
    double Lt;
    if (u <= 0.5) {
        result = toward(b, X, static_cast<uint32_t>(std::round(u * 512)));
        Lt = hb.l + 2 * u * (L2 - hb.l);
    } else {
        result = toward(X, a, static_cast<uint32_t>(std::round((u - 0.5) * 512)));
        Lt = L2 + (2 * u - 1) * (ha.l - L2);
    }
    const Hls r = ToHls(result);
    if (r.l > Lt)
        result = FromHls(r.h, Lt, r.s, 255);
    return (result & 0xFFFFFFu) | ((ao16 >> 8) << 24);
}

uint32_t ChannelDistance(uint32_t p, uint32_t q)
{
    uint32_t worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t d = static_cast<int32_t>((p >> shift) & 255) - static_cast<int32_t>((q >> shift) & 255);
        worst = std::max(worst, static_cast<uint32_t>(std::abs(d)));
    }
    return worst;
}

TEST(RealMixTable, DefaultsAndTriangles)
{
    RealMixTable table;
    table.nEnabled = 1;
    BuildRealMixTable(&table);
    EXPECT_EQ(table.nEnabled, 0) << "the table is built with real mixing off";
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(table.aMixColours[i], kRealMixDefaults[i]) << i;

    // Each sextant's entries 0..2 are the mixes with the sextants two, three and four along.
    struct Case {
        int32_t sextant;
        uint32_t entries[3];
        float pure[3];
    };
    const Case cases[] = {
        { 0, { 0xFF807010, 0xFF606060, 0xFFB010A0 }, { 1, 0, 0 } },
        { 1, { 0xFF00F000, 0xFF00F020, 0xFFC02020 }, { 1, 1, 0 } },
        { 2, { 0xFF00F0A0, 0xFF608050, 0xFF807010 }, { 0, 1, 0 } },
        { 3, { 0xFF2020C0, 0xFF606060, 0xFF00F000 }, { 0, 1, 1 } },
        { 4, { 0xFFB010A0, 0xFF00F020, 0xFF00F0A0 }, { 0, 0, 1 } },
        { 5, { 0xFFC02020, 0xFF608050, 0xFF2020C0 }, { 1, 0, 1 } },
    };
    for (const Case& c : cases) {
        for (int32_t k = 0; k < 3; ++k) {
            const float* e = table.aTriangles[c.sextant][k];
            EXPECT_EQ(e[0], CPixel::R(c.entries[k]) / 255.0f) << c.sextant << "/" << k;
            EXPECT_EQ(e[1], CPixel::G(c.entries[k]) / 255.0f) << c.sextant << "/" << k;
            EXPECT_EQ(e[2], CPixel::B(c.entries[k]) / 255.0f) << c.sextant << "/" << k;
        }
        for (int32_t ch = 0; ch < 3; ++ch)
            EXPECT_EQ(table.aTriangles[c.sextant][3][ch], c.pure[ch]) << c.sextant;
    }

    // New colours rebuild the triangles: mix colour 8 (yellow + blue) feeds yellow's entry 1 and blue's 1.
    table.aMixColours[8] = 0xFF336699;
    BuildRealMixTriangles(&table);
    EXPECT_EQ(table.aTriangles[1][1][0], 0x33 / 255.0f);
    EXPECT_EQ(table.aTriangles[4][1][2], 0x99 / 255.0f);
}

TEST(RealMix, EarlyOutsDecideTheWord)
{
    const RealMixTable table = MakeTable(1);
    struct Case {
        const char* what;
        uint32_t a, b, expected;
    };
    const Case cases[] = {
        // Equal colours: b at full strength, a when b adds nothing, b over nothing, else combined alpha.
        { "same, b opaque", 0x40FF0000, 0xFFFF0000, 0xFFFF0000 },
        { "same, b empty", 0x40FF0000, 0x00FF0000, 0x40FF0000 },
        { "same, both empty", 0x00FF0000, 0x00FF0000, 0x00FF0000 },
        { "same, a empty", 0x00FF0000, 0x80FF0000, 0x80FF0000 },
        // 255 - ((65535 - 128 x 257)(65535 - 128 x 257) >> 24) = 255 - 63 = 192.
        { "same, half and half", 0x8000FF00, 0x8000FF00, 0xC000FF00 },
        { "same, quarter over half", 0x80123456, 0x40123456, 0xA0123456 },
        // Different colours: b opaque wins, b empty leaves a (both empty too), a empty takes b.
        { "b opaque", 0x80FF0000, 0xFF0000FF, 0xFF0000FF },
        { "b empty", 0x80FF0000, 0x000000FF, 0x80FF0000 },
        { "both empty", 0x00FF0000, 0x000000FF, 0x00FF0000 },
        { "a empty", 0x00FF0000, 0x400000FF, 0x400000FF },
    };
    for (const Case& c : cases) {
        uint32_t out = 0xDEADBEEF;
        RealMix(&out, &table, c.a, c.b);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(RealMix, HuelessColoursFallBackToCoverage)
{
    const RealMixTable table = MakeTable(1);
    // Grey, black or white on either side: plain BlendOver of b at its alpha over a.
    const uint32_t cases[][2] = {
        { 0xFF808080, 0x80FF0000 },
        { 0xFFFF0000, 0x80808080 },
        { 0xFF000000, 0x800000FF },
        { 0xFFFFFFFF, 0x6000FF00 },
        { 0x80FF0000, 0x40FFFFFF },
        { 0xC0336699, 0x70000000 },
    };
    for (const auto& c : cases) {
        uint32_t expected = c[0];
        CPixel::BlendOver(expected, CPixel::A(c[1]), c[1]);
        uint32_t out = 0;
        RealMix(&out, &table, c[0], c[1]);
        EXPECT_EQ(out, expected) << std::hex << c[0] << " + " << c[1];
    }
}

TEST(RealMix, BlueAndYellowMakeGreen)
{
    const RealMixTable table = MakeTable(1);
    // Yellow (sextant 1) and blue (sextant 4) lie three apart: the triangle path starts from mix
    // colour 8, a green.
    uint32_t out = 0;
    RealMix(&out, &table, 0xFFFFFF00, 0x800000FF);
    EXPECT_EQ(CPixel::A(out), 255u);
    EXPECT_GT(CPixel::G(out), CPixel::R(out) + 64) << std::hex << out;
    EXPECT_GT(CPixel::G(out), CPixel::B(out) + 64) << std::hex << out;
    EXPECT_LE(ChannelDistance(out, ReferenceMix(0xFFFFFF00, 0x800000FF)), 1u) << std::hex << out;
    // And the other way round, blue under yellow.
    RealMix(&out, &table, 0xFF0000FF, 0x80FFFF00);
    EXPECT_GT(CPixel::G(out), CPixel::R(out)) << std::hex << out;
    EXPECT_GT(CPixel::G(out), CPixel::B(out)) << std::hex << out;

    // A different mix colour for yellow + blue changes the result: the table is what the mix reads.
    RealMixTable red = table;
    red.aMixColours[8] = 0xFFF00000;
    BuildRealMixTriangles(&red);
    RealMix(&out, &red, 0xFFFFFF00, 0x800000FF);
    EXPECT_GT(CPixel::R(out), CPixel::G(out)) << std::hex << out;
}

TEST(RealMix, NearHuesStayBetweenAndDarkenOnlyBelowHalf)
{
    const RealMixTable table = MakeTable(1);
    // Two reds (same sextant): the hue lies between the two and the lightness between theirs.
    uint32_t out = 0;
    const uint32_t a = 0xFFFF2000, b = 0x80FF0040;
    RealMix(&out, &table, a, b);
    const Hls ha = ToHls(a), hb = ToHls(b), ho = ToHls(out);
    auto turn = [](double h) { return h > 0.5 ? h - 1.0 : h; };
    EXPECT_GT(turn(ho.h), turn(hb.h)) << std::hex << out;
    EXPECT_LT(turn(ho.h), turn(ha.h)) << std::hex << out;
    EXPECT_NEAR(ho.l, (ha.l + hb.l) / 2.0, 0.02) << "the pure hues mix at full lightness: no darkening";
}

TEST(RealMix, MatchesTheRulesAcrossHuesAndCoverages)
{
    const RealMixTable table = MakeTable(1);
    // Every sextant pair at several lightnesses, saturations and coverages, against the double-precision
    // transcription. Allowance: 2 per channel, since the engine runs the colour models in single
    // precision and rounds each stage; hues are kept a tenth of a sextant away from the sextant edges,
    // where single and double precision may round 6h to different sextants.
    int32_t compared = 0;
    for (int32_t ia = 0; ia < 12; ++ia) {
        for (int32_t ib = 0; ib < 12; ++ib) {
            for (double la : { 0.3, 0.6 }) {
                for (uint32_t bA : { 40u, 128u, 220u }) {
                    const double hueA = (ia + 0.2) / 12.0, hueB = (ib + 0.7) / 12.0;
                    const uint32_t a = FromHls(hueA, la, 0.8, 255);
                    const uint32_t b = FromHls(hueB, 0.45, 0.9, bA);
                    if (CPixel::SameColour(a, b))
                        continue;
                    uint32_t out = 0;
                    RealMix(&out, &table, a, b);
                    const uint32_t expected = ReferenceMix(a, b);
                    EXPECT_LE(ChannelDistance(out, expected), 2u)
                        << std::hex << a << " + " << b << ": " << out << " vs " << expected;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 12 * 12 * 2 * 3);
}

TEST(RealMix, CombinedCoverageForPartialColours)
{
    const RealMixTable table = MakeTable(1);
    struct Case {
        uint32_t aA, bA;
    };
    for (const Case& c : { Case { 255, 100 }, Case { 100, 100 }, Case { 30, 200 }, Case { 200, 1 } }) {
        const uint32_t a = (c.aA << 24) | 0xC03020u;
        const uint32_t b = (c.bA << 24) | 0x2040E0u;
        uint32_t out = 0;
        RealMix(&out, &table, a, b);
        const uint32_t ao16 = 65535u ^ (((65535u - c.aA * 257u) * (65535u - c.bA * 257u)) >> 16);
        EXPECT_EQ(CPixel::A(out), ao16 >> 8) << c.aA << "/" << c.bA;
    }
}

TEST(MixToolColours, SwitchOffInterpolatesSwitchOnMixes)
{
    struct Case {
        const char* what;
        int32_t enabled;
        uint32_t a, b;
        float t;
        uint32_t expected;
    };
    const Case cases[] = {
        { "both empty", 1, 0x00FF0000, 0x000000FF, 0.5f, 0x00000000 },
        { "a empty: b at round(bA t)", 1, 0x00FF0000, 0xC80000FF, 0.5f, 0x640000FF },
        { "b empty: a at round(aA (1 - t))", 0, 0xC8FF0000, 0x000000FF, 0.25f, 0x96FF0000 },
        // Lerp by round(256 t) = 64: 255 + 64 (0 - 255) / 256 = 191.25 -> 192 (toward zero of the move).
        { "off: lerp", 0, 0xFFFF0000, 0xFF0000FF, 0.25f, 0xFFC0003F },
    };
    for (const Case& c : cases) {
        RealMixTable table = MakeTable(c.enabled);
        uint32_t a = c.a, b = c.b, out = 0;
        MixToolColours(&out, &table, &a, &b, c.t);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(a, c.a) << c.what << ": only the real mix changes the caller's colours";
        EXPECT_EQ(b, c.b) << c.what;
    }

    // On: a and out become the mix at alpha round(aA + (bA - aA) t); b carries alpha round(255 t).
    RealMixTable table = MakeTable(1);
    uint32_t a = 0x80FFFF00, b = 0xFF0000FF, out = 0;
    MixToolColours(&out, &table, &a, &b, 0.3f);
    uint32_t expected = 0;
    RealMix(&expected, &table, 0xFFFFFF00, 0x4D0000FF);
    EXPECT_EQ(b, 0x4D0000FFu);
    EXPECT_EQ(out, (expected & 0xFFFFFFu) | (0xA6u << 24)) << "alpha round(128 + 127 x 0.3) = 166";
    EXPECT_EQ(a, out);
}

PaintCell Cell(uint32_t colour, uint16_t thickness, uint8_t sheen, uint8_t metal)
{
    return PaintCell { colour, thickness, sheen, metal };
}

TEST(MixPaintCellsSmudge, ThicknessColourAndTheWetCrossing)
{
    const RealMixTable table = MakeTable(1);
    struct Case {
        const char* what;
        PaintCell d, s;
        float t;
        PaintCell expected;
    };
    const Case cases[] = {
        { "t 0: nothing", Cell(0x80102030, 10, 0x21, 5), Cell(0xFF405060, 50, 0x80, 9), 0.0f,
            Cell(0x80102030, 10, 0x21, 5) },
        { "t 1: the source whole", Cell(0x80102030, 10, 0x21, 5), Cell(0xFF405060, 50, 0x80, 9), 1.0f,
            Cell(0xFF405060, 50, 0x80, 9) },
        // g 128: thickness 10 -> 30, no crossing (30 < 33): flag kept. Sheen 0x20 -> 0x50, metal 5 -> 7.
        { "half toward 50", Cell(0xFF000000, 10, 0x21, 5), Cell(0xFF000000, 50, 0x80, 9), 0.5f,
            Cell(0xFF000000, 30, 0x51, 7) },
        // Thickness 10 -> 50 crosses upward: the source's flag (0) replaces the cell's (1).
        { "half toward 90", Cell(0xFF000000, 10, 0x21, 5), Cell(0xFF000000, 90, 0x80, 9), 0.5f,
            Cell(0xFF000000, 50, 0x50, 7) },
        // Downward crossing keeps the flag.
        { "down across", Cell(0xFF000000, 90, 0x01, 0), Cell(0xFF000000, 10, 0x00, 0), 0.5f,
            Cell(0xFF000000, 50, 0x01, 0) },
        { "onto an empty colour", Cell(0x00000000, 0, 0, 0), Cell(0xC8FF0000, 0, 0, 0), 0.5f,
            Cell(0x64FF0000, 0, 0, 0) },
        { "from an empty colour", Cell(0xC8FF0000, 0, 0, 0), Cell(0x000000FF, 0, 0, 0), 0.25f,
            Cell(0x96FF0000, 0, 0, 0) },
        { "both colours: lerp", Cell(0xFFFF0000, 0, 0, 0), Cell(0xFF0000FF, 0, 0, 0), 0.25f,
            Cell(0xFFC0003F, 0, 0, 0) },
    };
    for (const Case& c : cases) {
        PaintCell d = c.d;
        MixPaintCellsSmudge(&table, &d, &c.s, c.t);
        EXPECT_EQ(d, c.expected) << c.what << std::hex << " got " << d.colour << " " << d.thickness << " "
                                 << int(d.sheen) << " " << int(d.metal);
    }
}

TEST(MixPaintCellsWatercolour, CoverageShareAndQuantities)
{
    struct Case {
        const char* what;
        int32_t enabled;
        PaintCell d, s;
        float t;
        PaintCell expected;
    };
    const Case cases[] = {
        { "t 1 copies", 0, Cell(0x80102030, 10, 0x21, 5), Cell(0xFF405060, 50, 0x80, 9), 1.0f,
            Cell(0xFF405060, 50, 0x80, 9) },
        { "both empty", 0, Cell(0x00102030, 0, 0, 0), Cell(0x00405060, 0, 0, 0), 0.5f, Cell(0, 0, 0, 0) },
        { "onto empty", 0, Cell(0x00102030, 0, 0, 0), Cell(0xC8405060, 0, 0, 0), 0.5f, Cell(0x64405060, 0, 0, 0) },
        // ad = as = 1: na = 1, ratio = 0.5, g 128: 0xFF + (0x00 - 0xFF) x 128 >> 8 -> 0xFF - 127 = 0x80.
        { "off: the share moves each channel", 0, Cell(0xFFFF0000, 20, 0x41, 0), Cell(0xFF0000FF, 40, 0x81, 10), 0.5f,
            Cell(0xFF80007F, 30, 0x61, 5) },
        // ad = 129 / 255, as = 1: na = 192 / 255, ratio = 0.664 -> g 170 (0xFF - 169, 169), alpha 192.
        { "off: partial coverage", 0, Cell(0x81FF0000, 0, 0, 0), Cell(0xFF0000FF, 0, 0, 0), 0.5f,
            Cell(0xC05600A9, 0, 0, 0) },
    };
    for (const Case& c : cases) {
        RealMixTable table = MakeTable(c.enabled);
        PaintCell d = c.d;
        MixPaintCellsWatercolour(&table, &d, &c.s, c.t);
        EXPECT_EQ(d, c.expected) << c.what << std::hex << " got " << d.colour << " " << d.thickness << " "
                                 << int(d.sheen) << " " << int(d.metal);
    }

    // On: the colour is RealMix of s at alpha round(ratio 255) into d made opaque, alpha round(na 255).
    RealMixTable table = MakeTable(1);
    PaintCell d = Cell(0x81FFFF00, 0, 0, 0);
    const PaintCell s = Cell(0xFF0000FF, 0, 0, 0);
    MixPaintCellsWatercolour(&table, &d, &s, 0.5f);
    uint32_t expected = 0;
    RealMix(&expected, &table, 0xFFFFFF00, 0xA90000FF);
    EXPECT_EQ(d.colour, (expected & 0xFFFFFFu) | (0xC0u << 24));
    EXPECT_GT(CPixel::G(d.colour), CPixel::B(d.colour)) << "yellow and blue water mix to green";
}

} // namespace
