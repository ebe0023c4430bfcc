// The cell arithmetic and the gamma mixes: golden values from the formulas, exhaustive sweeps over the
// alpha pairs against a double-precision linear-light ideal, and the edge cases the rules single out.

#include <canvas/CPaintCellMap.h>
#include <canvas/PaintCell.h>

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const GammaTables* Tables()
{
    return &GetGammaTables();
}

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

PaintCell Cell(uint32_t colour, uint16_t thickness = 0, uint8_t sheen = 0, uint8_t metal = 0)
{
    return PaintCell { colour, thickness, sheen, metal };
}

// Linear light with the tables' exponent, as doubles.
double ToLinear(uint32_t v)
{
    return std::pow(v / 255.0, 1.7);
}
double FromLinear(double l)
{
    return std::pow(l, 1.0 / 1.7) * 255.0;
}

TEST(GammaTables, EndsAndKnownEntries)
{
    struct Case {
        const char* what;
        uint32_t got;
        uint32_t expected;
    };
    const GammaTables& t = *Tables();
    const Case cases[] = {
        { "to12[0]", t.to12[0], 0 },
        { "to12[255]", t.to12[255], 4095 },
        { "to12[128]", t.to12[128], 1269 }, // round(0.50196^1.7 x 4095) = round(1268.9)
        { "to8[0]", t.to8[0], 0 },
        { "to8[16]", t.to8[16], 10 }, // the one-step move of black toward white
        { "to8[4095]", t.to8[4095], 255 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // Both tables rise monotonically, and from 64 up (where the 12-bit steps are finer than the 8-bit
    // ones) every value survives the round trip.
    for (uint32_t v = 1; v < 256; ++v)
        EXPECT_LE(t.to12[v - 1], t.to12[v]) << v;
    for (uint32_t v = 1; v < 4096; ++v)
        EXPECT_LE(t.to8[v - 1], t.to8[v]) << v;
    for (uint32_t v = 64; v < 256; ++v)
        EXPECT_EQ(t.to8[t.to12[v]], v) << v;
}

TEST(GammaMix, EdgeCasesFromTheRules)
{
    const GammaTables* tables = Tables();
    // Same colour, 128 over 128: A = 65535 - 16255 = 49280, alpha byte 192, colour kept.
    uint32_t dst = Pack(128, 10, 20, 30);
    CPixel::BlendOverGamma(dst, Pack(128, 10, 20, 30), tables);
    EXPECT_EQ(dst, Pack(192, 10, 20, 30));
    // A transparent source leaves even a transparent destination untouched.
    dst = Pack(0, 1, 2, 3);
    CPixel::BlendOverGamma(dst, Pack(0, 200, 200, 200), tables);
    EXPECT_EQ(dst, Pack(0, 1, 2, 3));
    // MixColourGamma: equal colours keep alpha 200; another colour gives 255.
    dst = Pack(200, 50, 60, 70);
    CPixel::MixColourGamma(dst, Pack(100, 50, 60, 70), tables);
    EXPECT_EQ(dst, Pack(200, 50, 60, 70));
    CPixel::MixColourGamma(dst, Pack(100, 51, 60, 70), tables);
    EXPECT_EQ(CPixel::A(dst), 255u);
    // Black toward white: alpha 255 gives white, alpha 1 a 12-bit step of 16, so E(16) = 10.
    dst = Pack(255, 0, 0, 0);
    CPixel::MixColourGamma(dst, Pack(255, 255, 255, 255), tables);
    EXPECT_EQ(dst, Pack(255, 255, 255, 255));
    dst = Pack(255, 0, 0, 0);
    CPixel::MixColourGamma(dst, Pack(1, 255, 255, 255), tables);
    EXPECT_EQ(dst, Pack(255, 10, 10, 10));
}

// Every (source alpha, destination alpha) pair with two fixed colours against the double-precision
// ideal: alpha exactly 1 - (1 - a)(1 - b) on 16 bits, colour within 2 of the linear-light weighted mean
// (the 12-bit quantisation of the tables costs up to about 1.5 steps near black).
TEST(GammaMix, BlendOverGammaSweepAgainstIdeal)
{
    const GammaTables* tables = Tables();
    const uint32_t srcRGB[3] = { 240, 30, 128 };
    const uint32_t dstRGB[3] = { 10, 200, 129 };
    int worst = 0;
    for (uint32_t sa = 0; sa < 256; ++sa) {
        for (uint32_t da = 0; da < 256; ++da) {
            uint32_t dst = Pack(da, dstRGB[0], dstRGB[1], dstRGB[2]);
            uint32_t src = Pack(sa, srcRGB[0], srcRGB[1], srcRGB[2]);
            uint32_t out = dst;
            CPixel::BlendOverGamma(out, src, tables);
            if (sa == 0) {
                ASSERT_EQ(out, dst);
                continue;
            }
            if (sa == 255 || da == 0) {
                ASSERT_EQ(out, src);
                continue;
            }
            double a = sa / 255.0;
            double b = da / 255.0;
            double alpha = da == 255 ? 1.0 : 1.0 - (1.0 - a) * (1.0 - b);
            if (da != 255) {
                uint32_t a16 = 65535u - (((65535u - da * 257u) * (65535u - sa * 257u)) >> 16);
                ASSERT_EQ(CPixel::A(out), a16 >> 8) << sa << " " << da;
            }
            for (int c = 0; c < 3; ++c) {
                double l = (a * ToLinear(srcRGB[c]) + (1.0 - a) * b * ToLinear(dstRGB[c])) / alpha;
                if (da == 255)
                    l = ToLinear(dstRGB[c]) + a * (ToLinear(srcRGB[c]) - ToLinear(dstRGB[c]));
                uint32_t got = (out >> (16 - 8 * c)) & 0xFFu;
                int diff = std::abs(static_cast<int>(got) - static_cast<int>(std::lround(FromLinear(l))));
                worst = std::max(worst, diff);
                ASSERT_LE(diff, 2) << "sa " << sa << " da " << da << " channel " << c;
            }
        }
    }
    RecordProperty("worst", worst);
}

// The deposit, exhaustively over (deposit alpha, cell alpha): the rule's case split, the coverage that
// never drops, the thickness that never changes, the flag that is always kept, and the colour against
// the linear-light ideal.
TEST(PaintCellDeposit, SweepOverAlphaPairs)
{
    const GammaTables* tables = Tables();
    for (uint32_t da = 0; da < 256; ++da) {
        for (uint32_t ca = 0; ca < 256; ++ca) {
            PaintCell cell = Cell(Pack(ca, 20, 180, 90), 777, 0x41, 10);
            const PaintCell before = cell;
            uint32_t deposit = Pack(da, 230, 40, 90);
            PaintCellDeposit(&cell, deposit, 0x80, 200, tables);
            ASSERT_EQ(cell.thickness, 777) << da << " " << ca;
            ASSERT_EQ(cell.Flag(), 1u);
            if (da == 0) {
                ASSERT_EQ(cell, before);
                continue;
            }
            if (da == 255 || ca == 0) {
                ASSERT_EQ(cell.colour, deposit);
                ASSERT_EQ(cell.Sheen(), 0x80u);
                ASSERT_EQ(cell.metal, 200);
                continue;
            }
            ASSERT_GE(cell.Alpha(), ca) << "coverage never drops";
            uint32_t a = da * 257u;
            uint32_t c16 = ca * 257u;
            uint32_t b = ca == 255 ? 65535u : 65535u - (((65535u - a) * (65535u - c16)) >> 16);
            ASSERT_EQ(cell.Alpha(), b >> 8) << da << " " << ca;
            // Blue is equal in both colours: it stays exactly.
            ASSERT_EQ(CPixel::B(cell.colour), 90u);
            double wa = da / 255.0;
            double wc = ca == 255 ? 1.0 - wa : (1.0 - wa) * (ca / 255.0);
            double l = (wa * ToLinear(230) + wc * ToLinear(20)) / (wa + wc);
            int diff
                = std::abs(static_cast<int>(CPixel::R(cell.colour)) - static_cast<int>(std::lround(FromLinear(l))));
            ASSERT_LE(diff, 2) << "red, da " << da << " ca " << ca;
            // Metal and sheen land between the old and the deposited values.
            ASSERT_GE(cell.metal, 10);
            ASSERT_LE(cell.metal, 200);
            ASSERT_LE(cell.Sheen(), 0x80u);
            ASSERT_GE(cell.Sheen(), 0x40u);
        }
    }
}

TEST(PaintCellDeposit, GoldenValues)
{
    const GammaTables* tables = Tables();
    struct Case {
        const char* what;
        PaintCell cell;
        uint32_t deposit;
        uint8_t sheen;
        uint8_t metal;
        PaintCell expected;
    };
    // Opaque cell, half deposit of white on black: L = 0 + ((4095 x 32896 + 32767) >> 16) = 2055,
    // to8[2055] = 170; sheen 0 + floor(32896 x 254 / 65536) = 127 & 0xFE = 126; metal 127.
    // Half over half, same colour: b = 65535 - (32639 x 32639 >> 16) = 49280, alpha 192; sheen
    // (32896 x 254 + 16255 x 0) / 49280 = 169 & 0xFE = 168.
    const Case cases[] = {
        { "empty cell takes a partial deposit whole", Cell(0, 5, 1, 0), Pack(100, 1, 2, 3), 7, 9,
            Cell(Pack(100, 1, 2, 3), 5, 7, 9) },
        { "opaque deposit replaces colour, keeps thickness and flag", Cell(Pack(255, 9, 9, 9), 300, 0x11, 50),
            Pack(255, 1, 2, 3), 0x20, 60, Cell(Pack(255, 1, 2, 3), 300, 0x21, 60) },
        { "opaque cell moves halfway in linear light", Cell(Pack(255, 0, 0, 0), 0, 0, 0), Pack(128, 255, 255, 255), 254,
            254, Cell(Pack(255, 170, 170, 170), 0, 126, 127) },
        { "partial over partial", Cell(Pack(128, 50, 50, 50), 0, 0, 0), Pack(128, 50, 50, 50), 254, 0,
            Cell(Pack(192, 50, 50, 50), 0, 168, 0) },
        { "zero alpha changes nothing", Cell(Pack(30, 1, 1, 1), 3, 3, 3), Pack(0, 200, 200, 200), 100, 100,
            Cell(Pack(30, 1, 1, 1), 3, 3, 3) },
    };
    for (const Case& c : cases) {
        PaintCell cell = c.cell;
        PaintCellDeposit(&cell, c.deposit, c.sheen, c.metal, tables);
        EXPECT_EQ(cell, c.expected) << c.what;
    }
}

TEST(PaintCellOver, GoldenValuesAndCases)
{
    struct Case {
        const char* what;
        PaintCell cell;
        PaintCell upper;
        PaintCell expected;
    };
    // Opaque cell under a half upper: BlendOverKeepAlpha moves each channel by w = 129 of 256:
    // 0 + ((200 x 129 + 127) >> 8) = 101; sheen 0 + floor(32896 x 200 / 65536) = 100; metal 50.
    // Partial under partial (128 under 128): w = (32896 x 32639) >> 16 = 16383, b = 49280;
    // sheen = (100 x 16383 + 200 x 32896) / 49280 = 166; metal = (32896 x 10 + 16383 x 40) / 49280 = 19.
    const Case cases[] = {
        { "transparent upper changes nothing", Cell(Pack(10, 1, 2, 3), 4, 5, 6), Cell(Pack(0, 9, 9, 9), 9, 9, 9),
            Cell(Pack(10, 1, 2, 3), 4, 5, 6) },
        { "opaque upper copies all 8 bytes", Cell(Pack(10, 1, 2, 3), 4, 5, 6), Cell(Pack(255, 9, 9, 9), 9, 9, 9),
            Cell(Pack(255, 9, 9, 9), 9, 9, 9) },
        { "empty cell takes the upper whole", Cell(0, 0, 0, 0), Cell(Pack(5, 9, 9, 9), 9, 9, 9),
            Cell(Pack(5, 9, 9, 9), 9, 9, 9) },
        { "opaque cell keeps alpha, thickness and flag", Cell(Pack(255, 0, 0, 0), 70, 1, 0),
            Cell(Pack(128, 200, 200, 200), 999, 200, 100), Cell(Pack(255, 101, 101, 101), 70, 101, 50) },
        { "partial under partial", Cell(Pack(128, 0, 0, 0), 3, 100, 40), Cell(Pack(128, 0, 0, 0), 8, 200, 10),
            Cell(Pack(192, 0, 0, 0), 3, 166, 19) },
    };
    for (const Case& c : cases) {
        PaintCell cell = c.cell;
        PaintCellOver(&cell, &c.upper);
        EXPECT_EQ(cell, c.expected) << c.what;
    }
}

TEST(PaintCellLerp, WeightMappingAndFlags)
{
    const PaintCell other = Cell(Pack(200, 100, 100, 100), 1000, 0x81, 255);
    // Full weights copy all 8 bytes, the flag included.
    PaintCell cell = Cell(Pack(100, 0, 0, 0), 0, 0x00, 0);
    PaintCellLerp255(&cell, &other, 255);
    EXPECT_EQ(cell, other);
    cell = Cell(Pack(100, 0, 0, 0), 0, 0x00, 0);
    PaintCellLerp256(&cell, &other, 256);
    EXPECT_EQ(cell, other);
    // Any other weight keeps the cell's flag.
    for (uint32_t w = 1; w < 255; ++w) {
        PaintCell a = Cell(Pack(100, 0, 0, 0), 0, 0x00, 0);
        PaintCellLerp255(&a, &other, w);
        ASSERT_EQ(a.Flag(), 0u) << w;
        // The 255 weight equals the 256 weight w' = (w x 0x810101) >> 23.
        PaintCell b = Cell(Pack(100, 0, 0, 0), 0, 0x00, 0);
        PaintCellLerp256(&b, &other, (w * 0x810101u) >> 23);
        ASSERT_EQ(a, b) << w;
    }
    EXPECT_EQ((128u * 0x810101u) >> 23, 129u);
    EXPECT_EQ((254u * 0x810101u) >> 23, 255u);

    struct Case {
        const char* what;
        PaintCell cell;
        uint32_t w256;
        PaintCell expected;
    };
    // thickness 0 -> 1000 by 128: (1000 x 128 + 127) >> 8 = 500; metal 0 -> 255 by 128: 127;
    // sheen 0 -> 0x80 by 128: 64.
    const Case cases[] = {
        { "transparent cell takes other's colour at w' alpha", Cell(0, 0, 0, 0), 128,
            Cell(Pack(100, 100, 100, 100), 500, 64, 127) },
        { "transparent other thins the alpha", Cell(Pack(200, 7, 8, 9), 0, 0, 0), 128,
            Cell(Pack(100, 7, 8, 9), 500, 64, 127) },
    };
    const PaintCell half = Cell(Pack(200, 100, 100, 100), 1000, 0x81, 255);
    PaintCell transparentOther = half;
    transparentOther.colour = Pack(0, 50, 50, 50);
    for (const Case& c : cases) {
        PaintCell cell = c.cell;
        PaintCellLerp256(&cell, c.cell.Alpha() == 0 ? &half : &transparentOther, c.w256);
        EXPECT_EQ(cell, c.expected) << c.what;
    }
}

TEST(PaintCellBilinear, CornersFlagVoteAndThickness)
{
    const PaintCell c00 = Cell(Pack(255, 10, 20, 30), 1000, 0x41, 10);
    const PaintCell c10 = Cell(Pack(255, 50, 60, 70), 0, 0x80, 250);
    const PaintCell c01 = Cell(Pack(255, 90, 90, 90), 65535, 0x01, 0);
    const PaintCell c11 = Cell(Pack(255, 0, 0, 0), 3, 0xFE, 100);
    PaintCell out {};
    PaintCellBilinear(&out, &c00, &c10, &c01, &c11, 0, 0);
    EXPECT_EQ(out.thickness, c00.thickness);
    EXPECT_EQ(out.Sheen(), c00.Sheen());
    EXPECT_EQ(out.metal, c00.metal);
    EXPECT_EQ(out.Flag(), c00.Flag());
    EXPECT_EQ(out.colour, c00.colour);
    // Every fraction pair: the flag follows the vote, the thickness stays between the corners' range.
    for (uint32_t fx = 0; fx < 256; ++fx) {
        for (uint32_t fy = 0; fy < 256; ++fy) {
            PaintCellBilinear(&out, &c00, &c10, &c01, &c11, fx, fy);
            uint32_t vote = (255 - fx) * (255 - fy) + (255 - fx) * fy; // c00 and c01 are flagged
            ASSERT_EQ(out.Flag(), vote > 32768u ? 1u : 0u) << fx << " " << fy;
            // Floor steps: t0 = 1000 + floor(fx (0 - 1000) / 256), t1 = 65535 + floor(fx (3 - 65535) / 256).
            int32_t t0 = 1000 + static_cast<int32_t>(std::floor(fx * -1000.0 / 256.0));
            int32_t t1 = 65535 + static_cast<int32_t>(std::floor(fx * (3.0 - 65535.0) / 256.0));
            int32_t t = t0 + static_cast<int32_t>(std::floor(fy * static_cast<double>(t1 - t0) / 256.0));
            ASSERT_EQ(out.thickness, t) << fx << " " << fy;
        }
    }
}

TEST(SamplePaintCellImage, FadesOverTheLastCellAtEdges)
{
    CPaintCellMap::CPaintCellTile tile(4, 3);
    ASSERT_TRUE(tile.HasBuffer());
    CPaintCellMap::CPaintCellTileNav nav(&tile);
    const PaintCell red = Cell(Pack(255, 255, 0, 0), 9, 9, 9);
    FillPaintCellImage(&nav, &red);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            ASSERT_EQ(nav.CellRow(y)[x], red);
    struct Case {
        const char* what;
        int32_t x;
        int32_t y;
        uint32_t expected;
    };
    const Case cases[] = {
        { "inside", 1 << 16, 1 << 16, Pack(255, 255, 0, 0) },
        // CPixel::Bilinear of transparent black and red at a fraction of 128 (its float rounding
        // gives 128 along x and 127 along y).
        { "half a cell left of the left edge mixes transparent black", -(1 << 15), 1 << 16, Pack(128, 255, 0, 0) },
        { "two cells out gives 0", -(2 << 16), 1 << 16, 0 },
        { "below the last row", 1 << 16, 3 << 16, 0 },
        { "on the last row, half way down", 1 << 16, (2 << 16) + (1 << 15), Pack(127, 255, 0, 0) },
    };
    for (const Case& c : cases) {
        uint32_t out = 0xDEADBEEF;
        SamplePaintCellImage(&out, &nav, c.x, c.y);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(PaintCellTile, ResourceLoadsAreRefused)
{
    CPaintCellMap::CPaintCellTile tile;
    EXPECT_FALSE(tile.HasBuffer());
    EXPECT_EQ(tile.BitsPerPixel(), 64);
    EXPECT_EQ(tile.GetFromRes(1, nullptr, nullptr), 10);
    CPaintCellMap::CPaintCellTile sized(3, 2);
    EXPECT_EQ(sized.RowBytes(), 24);
    EXPECT_TRUE(sized.Cells()[5].IsEmpty());
}

} // namespace
