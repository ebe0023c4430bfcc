#include <imaging/ColourModels.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every 15th byte value, 0..255, as channel floats.
constexpr int kGridStep = 15;

float Channel(int byte)
{
    return static_cast<float>(byte) / 255.0f;
}

struct Rgb {
    float r, g, b;
};

float MaxDifference(Rgb x, Rgb y)
{
    return std::max({ std::fabs(x.r - y.r), std::fabs(x.g - y.g), std::fabs(x.b - y.b) });
}

template<typename There, typename Back> float WorstRoundTrip(There there, Back back)
{
    float worst = 0.0f;
    for (int r = 0; r <= 255; r += kGridStep)
        for (int g = 0; g <= 255; g += kGridStep)
            for (int b = 0; b <= 255; b += kGridStep) {
                Rgb in { Channel(r), Channel(g), Channel(b) };
                float m0, m1, m2;
                there(in.r, in.g, in.b, &m0, &m1, &m2);
                Rgb out {};
                back(m0, m1, m2, &out.r, &out.g, &out.b);
                worst = std::max(worst, MaxDifference(in, out));
            }
    return worst;
}

} // namespace

TEST(ColourModels, RoundTripsOverAGrid)
{
    EXPECT_LE(WorstRoundTrip(RGBToHLS, HLSToRGB), 1e-6f);
    EXPECT_LE(WorstRoundTrip(RGBToHSV, HSVToRGB), 1e-6f);
    // Lab goes through powers and a 3 x 3 matrix with four-digit coefficients.
    EXPECT_LE(WorstRoundTrip(RGBToLab, LabToRGB), 5e-4f); // an eighth of a byte step
}

TEST(ColourModels, RGBToHLSExamples)
{
    constexpr float kSixth = 1.0f / 6.0f;
    struct Case {
        Rgb in;
        float h, l, s;
    };
    const Case cases[] = {
        { { 0.5f, 0.5f, 0.5f }, 0.0f, 0.5f, 0.0f }, // grey
        { { 0.0f, 0.0f, 0.0f }, 0.0f, 0.0f, 0.0f }, // black
        { { 1.0f, 1.0f, 1.0f }, 0.0f, 1.0f, 0.0f }, // white
        { { 1.0f, 0.0f, 0.0f }, 0.0f, 0.5f, 1.0f }, // red
        { { 0.0f, 1.0f, 0.0f }, 2.0f * kSixth, 0.5f, 1.0f }, // green
        { { 0.0f, 0.0f, 1.0f }, 4.0f * kSixth, 0.5f, 1.0f }, // blue
        { { 1.0f, 1.0f, 0.0f }, kSixth, 0.5f, 1.0f }, // red and green tie: the red case wins
        { { 1.0f, 0.0f, 0.5f }, -0.5f * kSixth + 1.0f, 0.5f, 1.0f }, // negative sixth wraps
        { { 0.75f, 0.25f, 0.25f }, 0.0f, 0.5f, 0.5f },
        { { 0.8f, 0.6f, 0.6f }, 0.0f, 0.7f, 0.2f / 0.6f }, // light: s = delta / (2 - max - min)
    };
    for (const Case& c : cases) {
        float h = -1, l = -1, s = -1;
        RGBToHLS(c.in.r, c.in.g, c.in.b, &h, &l, &s);
        EXPECT_FLOAT_EQ(h, c.h) << c.in.r << " " << c.in.g << " " << c.in.b;
        EXPECT_FLOAT_EQ(l, c.l) << c.in.r << " " << c.in.g << " " << c.in.b;
        EXPECT_NEAR(s, c.s, 1e-6f) << c.in.r << " " << c.in.g << " " << c.in.b;
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
    float h, l, s;
    RGBToHLS(1.0f, 0.0f, 0.5f, &h, &l, &s);
    EXPECT_EQ(h, -0.5f * (1.0f / 6.0f) + 1.0f); // bit-exact
}

TEST(ColourModels, HLSToRGBEdges)
{
    for (float h : { 0.0f, 0.3f, 0.99f }) {
        float r, g, b;
        HLSToRGB(h, 0.4f, 0.0f, &r, &g, &b);
        EXPECT_EQ(r, 0.4f);
        EXPECT_EQ(g, 0.4f);
        EXPECT_EQ(b, 0.4f);
    }
    // Pure red: blue's hue position h - 1/3 + 1 lands one step below the 2/3 threshold.
    float r, g, b;
    HLSToRGB(0.0f, 0.5f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_GE(b, 0.0f);
    EXPECT_LT(b, 1e-6f);

    // Black and white whatever the hue and saturation.
    HLSToRGB(0.7f, 0.0f, 0.6f, &r, &g, &b);
    EXPECT_EQ(std::max({ r, g, b }), 0.0f);
    HLSToRGB(0.7f, 1.0f, 0.6f, &r, &g, &b);
    EXPECT_NEAR(std::min({ r, g, b }), 1.0f, 1e-6f);

    // Hue 1 is the same as hue 0 (one wrap step).
    float r1, g1, b1;
    HLSToRGB(1.0f, 0.5f, 1.0f, &r1, &g1, &b1);
    HLSToRGB(0.0f, 0.5f, 1.0f, &r, &g, &b);
    EXPECT_NEAR(r1, r, 1e-6f);
    EXPECT_NEAR(g1, g, 1e-6f);
    EXPECT_NEAR(b1, b, 1e-6f);
}

TEST(ColourModels, HSVPureHuesAndEdges)
{
    // Hue k/6 at full saturation and value: red, yellow, green, cyan, blue, magenta.
    const Rgb expected[6] = { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 1 } };
    for (int k = 0; k < 6; ++k) {
        Rgb out {};
        HSVToRGB(static_cast<float>(k) / 6.0f, 1.0f, 1.0f, &out.r, &out.g, &out.b);
        EXPECT_LE(MaxDifference(out, expected[k]), 1e-6f) << "sector " << k;
        float h, s, v;
        RGBToHSV(expected[k].r, expected[k].g, expected[k].b, &h, &s, &v);
        EXPECT_NEAR(h, static_cast<float>(k) / 6.0f, 1e-6f) << "sector " << k;
        EXPECT_EQ(s, 1.0f);
        EXPECT_EQ(v, 1.0f);
    }

    Rgb atOne {}, atZero {};
    HSVToRGB(1.0f, 0.8f, 0.6f, &atOne.r, &atOne.g, &atOne.b);
    HSVToRGB(0.0f, 0.8f, 0.6f, &atZero.r, &atZero.g, &atZero.b);
    EXPECT_EQ(MaxDifference(atOne, atZero), 0.0f);

    float r, g, b;
    HSVToRGB(0.4f, 0.0f, 0.3f, &r, &g, &b);
    EXPECT_EQ(r, 0.3f);
    EXPECT_EQ(g, 0.3f);
    EXPECT_EQ(b, 0.3f);

    float h = -1, s = -1, v = -1;
    RGBToHSV(0.25f, 0.25f, 0.25f, &h, &s, &v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.25f);
    RGBToHSV(1.0f, 0.0f, 0.5f, &h, &s, &v); // negative hue wraps
    EXPECT_NEAR(h, 1.0f - 1.0f / 12.0f, 1e-6f);

    // A hue far outside 0..1 or not a number must not be an undefined conversion.
    HSVToRGB(1e30f, 0.5f, 0.5f, &r, &g, &b);
    HSVToRGB(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, &r, &g, &b);
}

TEST(ColourModels, LabExamples)
{
    float l, a, b;
    RGBToLab(1.0f, 1.0f, 1.0f, &l, &a, &b);
    EXPECT_EQ(l, 1.0f);
    EXPECT_NEAR(a, 0.0f, 1e-4f);
    EXPECT_NEAR(b, 0.0f, 1e-4f);

    RGBToLab(0.0f, 0.0f, 0.0f, &l, &a, &b);
    EXPECT_EQ(l, 0.0f); // 16/116 * 1.16 - 0.16 in single precision
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);

    // sRGB red is L* 53.24, a* 80.09, b* 67.20; scaled by 1/100, 1/500 and 1/200.
    RGBToLab(1.0f, 0.0f, 0.0f, &l, &a, &b);
    EXPECT_NEAR(l, 0.5324f, 1e-3f);
    EXPECT_NEAR(a, 0.8009f / 5.0f, 1e-3f);
    EXPECT_NEAR(b, 0.6720f / 2.0f, 1e-3f);

    // Greys have no chroma.
    RGBToLab(0.5f, 0.5f, 0.5f, &l, &a, &b);
    EXPECT_NEAR(a, 0.0f, 1e-4f);
    EXPECT_NEAR(b, 0.0f, 1e-4f);

    const float whiteXYZ[3] = { 0.95047f, 1.0f, 1.08883f };
    Rgb white {};
    XYZToRGB(whiteXYZ, &white.r, &white.g, &white.b);
    EXPECT_LE(MaxDifference(white, { 1, 1, 1 }), 1e-3f);
}

TEST(ColourModels, LabToRGBClampsOutOfGamut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lab[][3] = {
        { 1.0f, 1.0f, -1.0f },
        { 0.5f, -1.0f, 1.0f },
        { 2.0f, 0.0f, 0.0f },
        { -1.0f, 0.0f, 0.0f },
        { 0.0f, 0.5f, 0.5f },
        { 1e30f, -1e30f, 1e30f },
    };
    for (const auto& c : lab) {
        float r, g, b;
        LabToRGB(c[0], c[1], c[2], &r, &g, &b);
        for (float channel : { r, g, b }) {
            EXPECT_GE(channel, 0.0f) << c[0] << " " << c[1] << " " << c[2];
            EXPECT_LE(channel, 1.0f) << c[0] << " " << c[1] << " " << c[2];
        }
    }
    // A result that is not a number becomes 1.
    float r, g, b;
    LabToRGB(nan, 0.0f, 0.0f, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

TEST(ColourModels, SetPackedColourFromHLS)
{
    struct Case {
        uint32_t before;
        float h, l, s;
        uint32_t after;
    };
    const Case cases[] = {
        { 0x80123456, 0.3f, 1.0f, 0.0f, 0x80FFFFFF }, // grey path keeps alpha
        { 0xFF000000, 0.0f, 0.5f, 0.0f, 0xFF808080 }, // 127.5 rounds away from zero
        { 0x00FFFFFF, 0.0f, 0.5f, 1.0f, 0x00FF0000 }, // red
        { 0x12345678, 2.0f / 3.0f, 0.5f, 1.0f, 0x120000FF }, // blue
        // Dark cyan: green is 0.50000006 and rounds to 128, but blue's hue position 0.5 - 1/3 falls one step
        // below 1/6 in single precision, giving 0.49999997 and 127.
        { 0x7F000000, 0.5f, 0.25f, 1.0f, 0x7F00807F },
        { 0xFF000000, 0.0f, 1.0001f, 0.0f, 0xFFFFFFFF }, // a hair above 1 stays white
        { 0xFF000000, 0.0f, -0.01f, 0.0f, 0xFF000000 }, // a hair below 0 stays black
    };
    for (const Case& c : cases) {
        uint32_t colour = c.before;
        SetPackedColourFromHLS(&colour, c.h, c.l, c.s);
        EXPECT_EQ(colour, c.after) << std::hex << c.before << " h " << c.h << " l " << c.l << " s " << c.s;
    }
}

TEST(ColourModels, SetColourFloatsFromPacked)
{
    const CColourFloats start { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f };

    CColourFloats black = start;
    SetColourFloatsFromPacked(&black, 0xFF000000);
    EXPECT_EQ(black.R, 0.0f);
    EXPECT_EQ(black.A, 1.0f);
    EXPECT_EQ(black.L, 0.0f);
    EXPECT_EQ(black.H, 0.4f);
    EXPECT_EQ(black.S, 0.6f);

    CColourFloats white = start;
    SetColourFloatsFromPacked(&white, 0x00FFFFFF);
    EXPECT_EQ(white.L, 1.0f);
    EXPECT_EQ(white.A, 0.0f);
    EXPECT_EQ(white.H, 0.4f);
    EXPECT_EQ(white.S, 0.6f);

    CColourFloats grey = start;
    SetColourFloatsFromPacked(&grey, 0xFF808080);
    EXPECT_EQ(grey.L, 128.0f / 255.0f);
    EXPECT_EQ(grey.S, 0.0f);
    EXPECT_EQ(grey.H, 0.4f);
    EXPECT_EQ(grey.G, 128.0f / 255.0f);

    CColourFloats red = start;
    SetColourFloatsFromPacked(&red, 0x80FF0000);
    EXPECT_EQ(red.A, 128.0f / 255.0f);
    EXPECT_EQ(red.R, 1.0f);
    EXPECT_EQ(red.G, 0.0f);
    EXPECT_EQ(red.H, 0.0f);
    EXPECT_EQ(red.L, 0.5f);
    EXPECT_EQ(red.S, 1.0f);
}

TEST(ColourModels, PackedColoursSurviveHLS)
{
    // Packed -> floats -> packed gives back the same bytes, from any starting record.
    CColourFloats floats { 0, 0, 0, 0.3f, 0, 0.9f, 0 };
    for (int r = 0; r <= 255; r += 3)
        for (int g = 0; g <= 255; g += 3)
            for (int b = 0; b <= 255; b += 3) {
                uint32_t colour = 0x5A000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
                SetColourFloatsFromPacked(&floats, colour);
                uint32_t back = 0x5A000000u;
                SetPackedColourFromHLS(&back, floats.H, floats.L, floats.S);
                ASSERT_EQ(back, colour) << std::hex << colour;
            }
}
