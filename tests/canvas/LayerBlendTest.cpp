// The layer blend modes: every separable mode's channel rule over all 256 x 256 (bottom, top) pairs
// against the rule written again with true floor divisions and against a double-precision ideal; the
// common frame (partial bottom pull, burn-and-cover pull, over variants) against an independent model
// over a table of pixels in every mode and variant; the modes that draw like others; the selector's
// rules; dissolve; the bump combines; row loops against single pixels.

#include <canvas/CompositeCellRows.h>
#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerOverRowsAVX512.h>
#include <canvas/PaintCell.h>

#include <foundation/CPixel.h>
#include <imaging/ColourCurves.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

int FloorDiv(int64_t n, int64_t d)
{
    return static_cast<int>(std::floor(static_cast<double>(n) / static_cast<double>(d)));
}

constexpr uint32_t kVariants[] = { kLayerOverCopy, kLayerOverGammaOpaque, kLayerOverGamma };

uint32_t Blend(int32_t mode, uint32_t variant, uint32_t bottom, uint32_t top, uint32_t position = 0)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, mode, variant);
    uint32_t out = 0xDEADBEEFu;
    LayerBlendPixel(&pair, &out, &bottom, &top, &GetGammaTables(), position);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The integer rules, written with floor divisions instead of shifts. -1 marks a mode without a
// per-channel rule.

int RuleChannel(int32_t mode, int b, int t, int at)
{
    switch (mode) {
    case 1:
        return std::min(b, t);
    case 2:
        return std::max(b, t);
    case 7:
    case 25:
        return FloorDiv(int64_t { b } * t * 66050, 1 << 24);
    case 8:
    case 23:
        return 255 - FloorDiv(int64_t { 255 - b } * (255 - t) * 66050, 1 << 24);
    case 10:
        return b < 128 ? FloorDiv((t + 1) * b, 128) : 255 - FloorDiv((256 - t) * (255 - b), 128);
    case 11:
        return t < 128 ? FloorDiv((t + 1) * b, 128) : 255 - FloorDiv((256 - t) * (255 - b), 128);
    case 12:
        return b - FloorDiv((b - FloorDiv(b * (b + 1), 256)) * (128 - t), 128);
    case 13:
        return std::abs(b - t);
    case 14:
        return b + t - FloorDiv(b * t, 128);
    case 15:
        return t == 255 ? 255 : std::min(255, FloorDiv(256 * b, 255 - t));
    case 16:
        return t == 0 ? 0 : std::max(0, 255 - FloorDiv(256 * (255 - b), t));
    case 17:
    case 24:
        return std::max(0, b + t - 255);
    case 18:
        return std::min(255, b + t);
    case 19:
        if (t < 128)
            return t == 0 ? 0 : std::max(0, 255 - FloorDiv(128 * (255 - b), t));
        return t == 255 ? 255 : std::min(255, FloorDiv(128 * b, 255 - t));
    case 20:
        return std::clamp(b + 2 * t - 255, 0, 255);
    case 21:
        return t < 128 ? std::min(b, 2 * t) : std::max(b, 2 * t - 255);
    case 22:
        return t < 255 - b ? 0 : 255;
    case 27:
        return std::max(0, b - (255 - t) - at / 4);
    }
    return -1;
}

// What each separable mode means on 0..1 channels, and how far the integer rule may stray from it.
struct Ideal {
    int32_t mode;
    double (*f)(double b, double t);
    int allowance;
    const char* why;
};

const Ideal kIdeals[] = {
    { 1, [](double b, double t) { return std::min(b, t); }, 0, "exact" },
    { 2, [](double b, double t) { return std::max(b, t); }, 0, "exact" },
    { 7, [](double b, double t) { return b * t; }, 1, "66050 / 2^24 for 1/255, truncated" },
    { 8, [](double b, double t) { return 1 - (1 - b) * (1 - t); }, 1, "as multiply, truncated from below" },
    { 10, [](double b, double t) { return b < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t); }, 2,
        "(t + 1) and (256 - t) stand for 2t and 2(1 - t): 1/128 steps" },
    { 11, [](double b, double t) { return t < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t); }, 2, "as overlay" },
    { 13, [](double b, double t) { return std::abs(b - t); }, 0, "exact" },
    { 14, [](double b, double t) { return b + t - 2 * b * t; }, 3,
        "b t / 128 for 2 b t / 255 (2 too low at white), truncated" },
    { 17, [](double b, double t) { return std::max(0.0, b + t - 1); }, 0, "exact" },
    { 18, [](double b, double t) { return std::min(1.0, b + t); }, 0, "exact" },
    { 20, [](double b, double t) { return std::clamp(b + 2 * t - 1, 0.0, 1.0); }, 0, "exact" },
    { 21, [](double b, double t) { return t < 0.5 ? std::min(b, 2 * t) : std::max(b, 2 * t - 1); }, 1,
        "2t - 255 for 2t - 1 at the midpoint" },
    { 22, [](double b, double t) { return b + t < 1 ? 0.0 : 1.0; }, 0, "exact" },
};

// Every separable mode, opaque over opaque with the copy variant, is its channel rule itself: all
// 256 x 256 (b, t) pairs, each channel position, and the ideal within its allowance.
TEST(LayerBlend, SeparableModesFollowTheirRulesOverEveryPair)
{
    for (int32_t mode = 1; mode < kLayerBlendModeCount; ++mode) {
        if (RuleChannel(mode, 0, 0, 255) < 0)
            continue;
        const Ideal* ideal = nullptr;
        for (const Ideal& i : kIdeals)
            ideal = i.mode == mode || (i.mode == 7 && mode == 25) || (i.mode == 8 && mode == 23)
                    || (i.mode == 17 && mode == 24)
                ? &i
                : ideal;
        int mismatches = 0;
        for (int b = 0; b < 256 && mismatches < 5; ++b) {
            for (int t = 0; t < 256 && mismatches < 5; ++t) {
                int expected = RuleChannel(mode, b, t, 255);
                ASSERT_TRUE(expected >= 0 && expected <= 255) << "mode " << mode << " b " << b << " t " << t;
                // Three different channel pairs so a swapped channel shows.
                uint32_t bottom = Pack(255, b, 255 - b, b ^ 0x55);
                uint32_t top = Pack(255, t, t ^ 0xAA, 255 - t);
                uint32_t want = Pack(255, expected, RuleChannel(mode, 255 - b, t ^ 0xAA, 255),
                    RuleChannel(mode, b ^ 0x55, 255 - t, 255));
                uint32_t got = Blend(mode, kLayerOverCopy, bottom, top);
                if (mode == 27) // the cover pull of an opaque top brings the top colour back
                    want = top;
                if (got != want) {
                    ADD_FAILURE() << "mode " << mode << " b " << b << " t " << t << std::hex << " got " << got
                                  << " want " << want;
                    ++mismatches;
                }
                if (ideal) {
                    double x = ideal->f(b / 255.0, t / 255.0) * 255.0;
                    EXPECT_LE(std::abs(expected - x), ideal->allowance + 0.5)
                        << "mode " << mode << " b " << b << " t " << t << ": " << ideal->why;
                }
            }
        }
    }
}

// Burn and cover keeps its own blended colour under a partly covering top: the cover pull and the rule.
TEST(LayerBlend, BurnCoverPullsTowardTheTopByItsAlpha)
{
    // k2 = round (aT / ((255 - aT) 0.0040404042 + 1)), k = (k2 0x810101) >> 23.
    struct Case {
        uint32_t at;
        uint32_t k2;
    };
    const Case cases[] = { { 255, 255 }, { 128, 85 }, { 2, 1 }, { 1, 0 }, { 200, 164 } };
    for (const Case& c : cases) {
        float k2f = static_cast<float>(c.at) / (static_cast<float>(255 - c.at) * 0.0040404042f + 1.0f);
        ASSERT_EQ(static_cast<uint32_t>(k2f + 0.5f), c.k2) << c.at;
        uint32_t k = (c.k2 * 0x810101u) >> 23;
        int b = 200;
        int t = 100;
        int ch = std::max(0, b - (255 - t) - static_cast<int>(c.at) / 4); // blended channel
        int pulled = ch <= t ? ch + FloorDiv(k * (t - ch), 256) : ch - FloorDiv(k * (ch - t), 256);
        uint32_t bottom = Pack(255, b, b, b);
        uint32_t top = Pack(c.at, t, t, t);
        uint32_t cOut = Blend(27, kLayerOverCopy, bottom, top);
        EXPECT_EQ(cOut, Pack(c.at, pulled, pulled, pulled)) << "aT " << c.at;
    }
    // An opaque top shows its own colour in every variant.
    for (uint32_t v : kVariants)
        EXPECT_EQ(Blend(27, v, Pack(255, 9, 200, 77), Pack(255, 12, 34, 56)), Pack(255, 12, 34, 56));
}

// ---------------------------------------------------------------------------------------------------
// An independent model of the common frame and the over variants.

int PullModel(int c, int t, int k)
{
    int moved = c <= t ? c + FloorDiv(k * (t - c), 256) : c - FloorDiv(k * (c - t), 256);
    return moved & 0xFF;
}

uint32_t OverModel(uint32_t variant, uint32_t b, uint32_t t)
{
    const GammaTables& g = GetGammaTables();
    int at = static_cast<int>(t >> 24);
    int ab = static_cast<int>(b >> 24);
    if (variant == kLayerOverCopy)
        return t;
    if (at == 255)
        return t;
    if (at == 0)
        return b;
    if (variant == kLayerOverGamma && ab == 0)
        return t;
    uint32_t out = 0;
    if (variant == kLayerOverGammaOpaque || ab == 255) {
        int64_t w = at * 257;
        out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            int lb = g.to12[(b >> shift) & 0xFF];
            int lt = g.to12[(t >> shift) & 0xFF];
            int l
                = lb <= lt ? lb + FloorDiv((lt - lb) * w + 32767, 65536) : lb - FloorDiv((lb - lt) * w + 32767, 65536);
            out |= static_cast<uint32_t>(g.to8[l]) << shift;
        }
        return out;
    }
    int64_t wt = at * 257;
    int64_t wb = ab * 257;
    int64_t under = FloorDiv(wb * (65536 - wt), 65536);
    int64_t a = (65535 - FloorDiv((65535 - wt) * (65535 - wb), 65536)) & 0xFFFF;
    out = static_cast<uint32_t>(a >> 8) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        int64_t l = (g.to12[(t >> shift) & 0xFF] * wt + g.to12[(b >> shift) & 0xFF] * under) / a;
        EXPECT_LE(l, 4095);
        out |= static_cast<uint32_t>(g.to8[std::min<int64_t>(l, 4095)]) << shift;
    }
    return out;
}

uint32_t FrameModel(int32_t mode, uint32_t variant, uint32_t b, uint32_t t)
{
    int at = static_cast<int>(t >> 24);
    int ab = static_cast<int>(b >> 24);
    if (at == 0)
        return b;
    if (ab == 0)
        return t;
    uint32_t c = static_cast<uint32_t>(at) << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        c |= static_cast<uint32_t>(RuleChannel(mode, (b >> shift) & 0xFF, (t >> shift) & 0xFF, at)) << shift;
    auto pull = [&c, t](int k) {
        uint32_t pulled = c & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
            pulled |= static_cast<uint32_t>(PullModel((c >> shift) & 0xFF, (t >> shift) & 0xFF, k)) << shift;
        c = pulled;
    };
    if (ab < 255 && (c & 0xFFFFFFu) != (t & 0xFFFFFFu))
        pull(FloorDiv(int64_t { 256 - ab } * 0x810101, 1 << 23));
    if (mode == 27 && (c & 0xFFFFFFu) != (t & 0xFFFFFFu)) {
        float k2 = static_cast<float>(at) / (static_cast<float>(255 - at) * 0.0040404042f + 1.0f);
        pull(FloorDiv(int64_t { static_cast<int>(k2 + 0.5f) } * 0x810101, 1 << 23));
    }
    return OverModel(variant, b, c);
}

// Bottom and top pixels that reach every branch: transparent, thin, half, nearly and fully opaque, equal
// colours, greys, saturated colours.
const uint32_t kPixels[] = {
    0x00000000u,
    0x00FF8040u,
    0x01FFFFFFu,
    0x10203040u,
    0x40FF0000u,
    0x7F00FF00u,
    0x800000FFu,
    0x80808080u,
    0x80C86432u,
    0xC0112233u,
    0xFE7F8081u,
    0xFEFFFFFFu,
    0xFF000000u,
    0xFFFFFFFFu,
    0xFF7F7F7Fu,
    0xFF3296C8u,
    0xFFC86432u,
    0xFF01FE80u,
};

TEST(LayerBlend, CommonFrameMatchesTheModelInEveryModeAndVariant)
{
    for (int32_t mode = 1; mode < kLayerBlendModeCount; ++mode) {
        if (RuleChannel(mode, 0, 0, 255) < 0)
            continue;
        for (uint32_t v : kVariants)
            for (uint32_t b : kPixels)
                for (uint32_t t : kPixels)
                    ASSERT_EQ(Blend(mode, v, b, t), FrameModel(mode, v, b, t))
                        << "mode " << mode << " variant " << v << std::hex << " bottom " << b << " top " << t;
    }
}

TEST(LayerBlend, OverVariantsMatchTheModelOverEveryAlphaPair)
{
    const uint32_t colours[][2] = { { 0x000000u, 0xFFFFFFu }, { 0xFFFFFFu, 0xFFFFFFu }, { 0x3296C8u, 0xC86432u } };
    for (const auto& pair : colours) {
        for (uint32_t ab = 0; ab < 256; ++ab) {
            for (uint32_t at = 0; at < 256; ++at) {
                uint32_t b = ab << 24 | pair[0];
                uint32_t t = at << 24 | pair[1];
                for (uint32_t v : kVariants)
                    ASSERT_EQ(Blend(0, v, b, t), OverModel(v, b, t)) << "variant " << v << " aB " << ab << " aT " << at;
            }
        }
    }
}

// Worked examples, computed by hand.
TEST(LayerBlend, WorkedExamples)
{
    struct Case {
        const char* what;
        int32_t mode;
        uint32_t variant;
        uint32_t bottom;
        uint32_t top;
        uint32_t expected;
    };
    const Case cases[] = {
        // min per channel (50, 100, 50); aB = 128 pulls by k = 129: green 100 + (129 x 50) >> 8 = 125.
        { "darken over a half bottom", 1, kLayerOverCopy, Pack(128, 200, 100, 50), Pack(255, 50, 150, 50),
            Pack(255, 50, 125, 50) },
        { "multiply white by a colour", 7, kLayerOverCopy, Pack(255, 255, 255, 255), Pack(255, 10, 128, 255),
            Pack(255, 10, 128, 255) },
        { "screen black by a colour", 8, kLayerOverCopy, Pack(255, 0, 0, 0), Pack(255, 10, 128, 255),
            Pack(255, 10, 128, 255) },
        { "dodge t = 255", 15, kLayerOverGamma, Pack(255, 0, 77, 255), Pack(255, 255, 255, 255),
            Pack(255, 255, 255, 255) },
        { "burn t = 0", 16, kLayerOverGamma, Pack(255, 0, 77, 255), Pack(255, 0, 0, 0), Pack(255, 0, 0, 0) },
        { "pin light t = 255 and t = 0", 21, kLayerOverGammaOpaque, Pack(255, 3, 128, 250), Pack(255, 255, 0, 255),
            Pack(255, 255, 0, 255) },
        { "hard mix opaque", 22, kLayerOverGamma, Pack(255, 100, 154, 155), Pack(255, 154, 100, 100),
            Pack(255, 0, 0, 255) },
        // variant 2, aT = aB = 128: A = 65535 - (32639^2 >> 16) = 49280, alpha 192; equal colours stay.
        { "variant 2 at half over half", 0, kLayerOverGamma, Pack(128, 40, 40, 40), Pack(128, 40, 40, 40),
            Pack(192, 40, 40, 40) },
        { "variant 1 is opaque", 0, kLayerOverGammaOpaque, Pack(10, 40, 40, 40), Pack(128, 40, 40, 40),
            Pack(255, 40, 40, 40) },
        { "hue: red's hue on green", 3, kLayerOverCopy, Pack(255, 0, 255, 0), Pack(255, 255, 0, 0),
            Pack(255, 255, 0, 0) },
        { "hue: a grey top returns the bottom, no over step", 3, kLayerOverGammaOpaque, Pack(77, 1, 2, 3),
            Pack(200, 90, 90, 90), Pack(77, 1, 2, 3) },
        { "saturation: a grey top greys the bottom", 4, kLayerOverCopy, Pack(255, 255, 0, 0), Pack(255, 9, 9, 9),
            Pack(255, 255, 255, 255) },
        { "luminosity: white lightness", 6, kLayerOverCopy, Pack(255, 128, 128, 128), Pack(255, 255, 255, 255),
            Pack(255, 255, 255, 255) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blend(c.mode, c.variant, c.bottom, c.top), c.expected) << c.what;
}

TEST(LayerBlend, ColourAndLuminosityKeepAColourOverItself)
{
    for (uint32_t p : kPixels) {
        uint32_t opaque = p | 0xFF000000u;
        for (int32_t mode : { 5, 6 }) {
            uint32_t out = Blend(mode, kLayerOverCopy, opaque, opaque);
            for (int shift = 0; shift <= 16; shift += 8)
                EXPECT_NEAR(static_cast<int>((out >> shift) & 0xFF), static_cast<int>((p >> shift) & 0xFF), 1)
                    << "mode " << mode << std::hex << " pixel " << p;
        }
    }
}

// A transparent top leaves the bottom (dissolve with the copy variant: transparent black); a transparent
// bottom gives the top, in every mode but dissolve and 26. Mode 26 draws as mode 0, the over variant
// itself: copy gives the top word whatever it holds, the opaque variant an opaque result.
TEST(LayerBlend, TransparentTopAndBottom)
{
    for (int32_t mode = 1; mode < kLayerBlendModeCount; ++mode) {
        for (uint32_t v : kVariants) {
            for (uint32_t p : kPixels) {
                uint32_t clear = p & 0x00FFFFFFu;
                uint32_t expectBottom = mode == 9 && v == kLayerOverCopy ? 0u : p;
                if (mode == 26 && v == kLayerOverCopy)
                    expectBottom = clear;
                EXPECT_EQ(Blend(mode, v, p, clear), expectBottom) << "mode " << mode << " variant " << v;
                if (mode != 9 && mode != 26 && (p >> 24) != 0) {
                    EXPECT_EQ(Blend(mode, v, clear, p), p) << "mode " << mode << " variant " << v;
                }
            }
        }
    }
}

// 23, 24 and 25 draw as 8, 17 and 7; 26 and out-of-range modes as 0: over a sweep of pixel pairs.
TEST(LayerBlend, ModesThatDrawLikeOthersGiveTheSameBits)
{
    const int32_t same[][2] = { { 23, 8 }, { 24, 17 }, { 25, 7 }, { 26, 0 }, { 28, 0 }, { -1, 0 }, { 1000, 0 } };
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state ^ (state >> 13);
    };
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = next();
        uint32_t t = next();
        if (i % 3 == 0)
            b |= 0xFF000000u;
        for (const auto& s : same)
            for (uint32_t v : kVariants)
                ASSERT_EQ(Blend(s[0], v, b, t), Blend(s[1], v, b, t)) << s[0] << " as " << s[1] << " variant " << v;
    }
}

// ---------------------------------------------------------------------------------------------------
// The selector.

TEST(LayerBlend, SelectorKeepsThePairsOwnVariant)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    EXPECT_EQ(pair.blend, &LayerOverGammaOpaque);
    EXPECT_EQ(pair.combine, &CombineMax);

    // Mode 0 with variant 3: the pair stays as it was.
    SelectLayerBlendProc(&pair, 0, kLayerOverGamma);
    LayerBlendPair before = pair;
    SelectLayerBlendProc(&pair, 0, 3);
    EXPECT_EQ(pair.blend, before.blend);
    EXPECT_EQ(pair.variant, before.variant);
    EXPECT_EQ(pair.blend, &LayerOverGamma);

    // Mode 5 with variant 3: the colour mode ending with the variant chosen before.
    SelectLayerBlendProc(&pair, 5, 3);
    EXPECT_EQ(pair.blend, &LayerBlendColour<kLayerOverGamma>);
    SelectLayerBlendProc(&pair, 5, kLayerOverCopy);
    EXPECT_EQ(pair.blend, &LayerBlendColour<kLayerOverCopy>);

    // Another pair's choice changes nothing here.
    LayerBlendPair other;
    InitLayerBlendPair(&other);
    SelectLayerBlendProc(&other, 7, kLayerOverGammaOpaque);
    EXPECT_EQ(pair.blend, &LayerBlendColour<kLayerOverCopy>);
    EXPECT_EQ(other.blend, &LayerBlendMultiply<kLayerOverGammaOpaque>);

    struct Case {
        int32_t mode;
        uint32_t variant;
        LayerBlendProc expected;
    };
    const Case cases[] = {
        { 26, kLayerOverCopy, LayerOverCopy },
        { 0, kLayerOverGammaOpaque, LayerOverGammaOpaque },
        { -5, kLayerOverGamma, LayerOverGamma },
        { 25, kLayerOverGamma, LayerBlendMultiply<kLayerOverGamma> },
        { 9, kLayerOverCopy, LayerBlendDissolve<kLayerOverCopy> },
        { 27, kLayerOverGammaOpaque, LayerBlendBurnCover<kLayerOverGammaOpaque> },
    };
    for (const Case& c : cases) {
        SelectLayerBlendProc(&pair, c.mode, c.variant);
        EXPECT_EQ(pair.blend, c.expected) << c.mode;
    }
}

TEST(LayerBlend, BumpCombines)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, 7, kLayerOverGamma);
    const struct {
        int32_t mode;
        LayerCombineProc expected;
    } selections[] = { { 1, CombineMix }, { 2, CombineAdd }, { 0, CombineMax }, { 3, CombineMax }, { -1, CombineMax } };
    for (const auto& s : selections) {
        SelectBumpCombineProc(&pair, s.mode);
        EXPECT_EQ(pair.combine, s.expected) << s.mode;
        EXPECT_EQ(pair.blend, &LayerBlendMultiply<kLayerOverGamma>);
    }

    struct Case {
        LayerCombineProc f;
        int32_t a, n, w, expected;
    };
    const Case cases[] = {
        { CombineMax, -5, -9, 0, -5 },
        { CombineMax, 100, 30000, 7, 30000 },
        { CombineMix, 100, 30000, 256, 30000 }, // full weight: the incoming height
        { CombineMix, 100, 30000, 255, 30000 },
        { CombineMix, 30000, 100, 256, 100 },
        { CombineMix, 100, 30000, 0, 100 },
        { CombineMix, 0, 1000, 128, 504 }, // w' = 129: (129000 + 127) >> 8
        { CombineMix, 1000, 0, 128, 496 },
        { CombineAdd, 60000, 60000, 0, 120000 }, // no clamp
        { CombineAdd, -7, 3, 0, -4 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.a, c.n, c.w), c.expected) << c.a << " " << c.n << " " << c.w;
}

// ---------------------------------------------------------------------------------------------------
// Dissolve.

uint32_t DissolveNoise(uint32_t p)
{
    uint32_t h = (p * 0x28908BD5u + 0x41C618B1u) * (p + 0x9E3779B9u);
    return (h ^ (h >> 16)) & 0xFFu;
}

TEST(LayerBlend, DissolveDecidesByPosition)
{
    const uint32_t bottom = Pack(90, 1, 2, 3);
    for (uint32_t at : { 1u, 64u, 128u, 254u }) {
        uint32_t top = Pack(at, 200, 100, 50);
        int shown = 0;
        for (uint32_t p = 0; p < 4096; ++p) {
            bool show = at + DissolveNoise(p) >= 256;
            shown += show;
            uint32_t solid = top | 0xFF000000u;
            EXPECT_EQ(Blend(9, kLayerOverCopy, bottom, top, p), show ? solid : 0u);
            EXPECT_EQ(Blend(9, kLayerOverGamma, bottom, top, p), show ? solid : bottom);
            EXPECT_EQ(Blend(9, kLayerOverGammaOpaque, bottom, top, p), show ? solid : bottom);
        }
        // The share shown follows the alpha.
        EXPECT_NEAR(shown / 4096.0, at / 256.0, 0.05) << at;
    }
    EXPECT_EQ(Blend(9, kLayerOverCopy, bottom, Pack(255, 4, 5, 6), 77), Pack(255, 4, 5, 6));
    // The bare function dissolves as position 0.
    uint32_t out = 0;
    uint32_t top = Pack(128, 200, 100, 50);
    LayerBlendDissolve<kLayerOverGamma>(&out, &bottom, &top, &GetGammaTables());
    EXPECT_EQ(out, Blend(9, kLayerOverGamma, bottom, top, 0));
}

// ---------------------------------------------------------------------------------------------------
// Rows.

TEST(LayerBlend, RowsGiveTheBitsOfSinglePixelsAlsoInPlace)
{
    constexpr int32_t kCount = 300;
    std::vector<uint32_t> bottom(kCount);
    std::vector<uint32_t> top(kCount);
    uint32_t state = 99;
    for (int32_t i = 0; i < kCount; ++i) {
        state = state * 1664525u + 1013904223u;
        bottom[static_cast<size_t>(i)] = i % 4 == 0 ? state | 0xFF000000u : state;
        state = state * 1664525u + 1013904223u;
        top[static_cast<size_t>(i)] = kPixels[static_cast<size_t>(i) % std::size(kPixels)] ^ (state & 0x00FFFFFFu);
    }
    const GammaTables* tables = &GetGammaTables();
    for (int32_t mode = 0; mode < kLayerBlendModeCount; ++mode) {
        for (uint32_t v : kVariants) {
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectLayerBlendProc(&pair, mode, v);
            std::vector<uint32_t> row(kCount);
            LayerBlendRow(&pair, row.data(), bottom.data(), top.data(), kCount, tables, 1000);
            std::vector<uint32_t> inPlace = bottom;
            LayerBlendRow(&pair, inPlace.data(), inPlace.data(), top.data(), kCount, tables, 1000);
            for (int32_t i = 0; i < kCount; ++i) {
                size_t k = static_cast<size_t>(i);
                uint32_t one = 0;
                LayerBlendPixel(&pair, &one, &bottom[k], &top[k], tables, 1000u + static_cast<uint32_t>(i));
                ASSERT_EQ(row[k], one) << "mode " << mode << " variant " << v << " pixel " << i;
                ASSERT_EQ(inPlace[k], one) << "mode " << mode << " variant " << v << " pixel " << i;
            }
        }
    }
    // A function installed by hand still blends, one call per pixel.
    LayerBlendPair hand;
    InitLayerBlendPair(&hand);
    hand.blend = LayerBlendDarken<kLayerOverGamma>;
    std::vector<uint32_t> row(kCount);
    LayerBlendRow(&hand, row.data(), bottom.data(), top.data(), kCount, tables, 0);
    for (int32_t i = 0; i < kCount; ++i) {
        size_t k = static_cast<size_t>(i);
        ASSERT_EQ(row[k], Blend(1, kLayerOverGamma, bottom[k], top[k]));
    }
}

// The wide rows (LayerBlendRowIn's AVX2 forms) against the baseline rows (which the tests above pin to
// single pixels), bit for bit and also in place, in rows of rowLength pixels: every (bottom, top) channel
// pair in every mode and variant at alpha pairs where the frame's rules differ, then every (top, bottom)
// alpha pair with varied colours.
void ExpectWideRowsGiveTheBaselineBits(size_t rowLength)
{
    const GammaTables* tables = &GetGammaTables();
    std::vector<uint32_t> bottom;
    std::vector<uint32_t> top;
    // Every channel pair (red every (b, t), green and blue other pairs of the same sweep) at the alpha
    // pairs (top, bottom); then every alpha pair.
    const uint32_t alphaPairs[][2] = { { 128, 255 }, { 77, 128 }, { 3, 255 }, { 255, 200 } };
    for (const auto& alphas : alphaPairs) {
        for (uint32_t t = 0; t < 256; ++t) {
            for (uint32_t b = 0; b < 256; ++b) {
                top.push_back(Pack(alphas[0], t, (t * 7) & 255, 255 - t));
                bottom.push_back(Pack(alphas[1], b, (b * 13 + 5) & 255, b ^ 0x5Au));
            }
        }
    }
    uint32_t state = 5;
    for (uint32_t at = 0; at < 256; ++at) {
        for (uint32_t ab = 0; ab < 256; ++ab) {
            state = state * 1664525u + 1013904223u;
            top.push_back((at << 24) | (state >> 8));
            state = state * 1664525u + 1013904223u;
            bottom.push_back((ab << 24) | (state >> 8));
        }
    }
    const size_t kRow = rowLength;
    for (int32_t mode = 0; mode < kLayerBlendModeCount; ++mode) {
        if (mode == kLayerBlendDissolveMode)
            continue; // no wide form: both forms run the baseline row
        for (uint32_t v : kVariants) {
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectLayerBlendProc(&pair, mode, v);
            std::vector<uint32_t> wide(bottom.size());
            std::vector<uint32_t> narrow(bottom.size());
            std::vector<uint32_t> inPlace = bottom;
            for (size_t i = 0; i < bottom.size(); i += kRow) {
                const auto position = static_cast<uint32_t>(i);
                const auto n = static_cast<int32_t>(std::min(kRow, bottom.size() - i));
                LayerBlendRowIn(SimdForms::AVX2, &pair, &wide[i], &bottom[i], &top[i], n, tables, position);
                LayerBlendRowIn(SimdForms::Baseline, &pair, &narrow[i], &bottom[i], &top[i], n, tables, position);
                LayerBlendRowIn(SimdForms::AVX2, &pair, &inPlace[i], &inPlace[i], &top[i], n, tables, position);
            }
            size_t mismatches = 0, first = 0;
            for (size_t i = 0; i < bottom.size(); ++i) {
                if (wide[i] != narrow[i] || inPlace[i] != narrow[i]) {
                    if (mismatches++ == 0)
                        first = i;
                }
            }
            EXPECT_EQ(mismatches, 0u) << "mode " << mode << " variant " << v << ": first bottom " << std::hex
                                      << bottom[first] << " top " << top[first] << " gave " << wide[first] << " / "
                                      << inPlace[first] << ", baseline " << narrow[first];
        }
    }
}

// Rows of 8 + 3 pixels: the eight-wide AVX2 part, then the baseline tail.
TEST(LayerBlend, AVX2RowsGiveTheBaselineBitsOverEveryChannelAndAlphaPair)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2: only the baseline rows exist here";
    ExpectWideRowsGiveTheBaselineBits(11);
}

// Rows of 16 + 5 pixels: where the AVX-512 extras are chosen, the sixteen-wide rows of the plain over and
// every separable mode (variants 1 and 2; the copy variant stays on AVX2), then the baseline tail. Then
// rows of 64 + 16 + 5, so that the rows' blocks of 64 pixels run too: over opaque bottoms every pixel of
// a block mixes (alpha pairs 128 and 3 over 255) and the whole block goes through the 64-pixel mix.
TEST(LayerBlend, AVX512ModeRowsGiveTheBaselineBitsOverEveryChannelAndAlphaPair)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor";
    ExpectWideRowsGiveTheBaselineBits(21);
    ExpectWideRowsGiveTheBaselineBits(85);
}

// The non-separable modes (hue, saturation, colour, luminosity) in float lanes against the baseline rows, bit for bit,
// out of place and in place: every colour of a grid of channel values (0, 1, 2, the steps of 17 and their neighbours,
// so every tie between channels and every grey) as the top over every colour of the same grid as the bottom, at alpha
// pairs where the frame differs (opaque bottom; partly covering bottom, which pulls and, in variant 2, divides; opaque
// top), each top over five bottoms; rows of 16 + 5 pixels so the baseline tail runs too.
TEST(LayerBlend, AVX512NonSeparableRowsGiveTheBaselineBitsOverAColourGrid)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor";
    std::vector<uint32_t> levels = { 0, 1, 2, 254, 255 };
    for (uint32_t v = 17; v < 255; v += 17) {
        levels.push_back(v - 1);
        levels.push_back(v);
    }
    std::vector<uint32_t> colours;
    for (uint32_t r : levels)
        for (uint32_t g : levels)
            for (uint32_t b : levels)
                colours.push_back(Pack(0, r, g, b));
    const GammaTables* tables = &GetGammaTables();
    constexpr size_t kRow = 21;
    const uint32_t alphaPairs[][2] = { { 200, 255 }, { 255, 255 }, { 90, 140 }, { 255, 1 } };
    std::vector<uint32_t> bottom(colours.size()), top(colours.size());
    std::vector<uint32_t> wide(colours.size()), narrow(colours.size()), inPlace(colours.size());
    for (int32_t mode : { 3, 4, 5, 6 }) {
        for (uint32_t variant : { kLayerOverGammaOpaque, kLayerOverGamma }) {
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectLayerBlendProc(&pair, mode, variant);
            size_t mismatches = 0;
            for (const auto& alphas : alphaPairs) {
                for (size_t shift = 0; shift < colours.size(); shift += colours.size() / 5 + 1) {
                    for (size_t i = 0; i < colours.size(); ++i) {
                        top[i] = (alphas[0] << 24) | colours[i];
                        bottom[i] = (alphas[1] << 24) | colours[(i * 7 + shift) % colours.size()];
                    }
                    inPlace = bottom;
                    for (size_t i = 0; i < colours.size(); i += kRow) {
                        const auto n = static_cast<int32_t>(std::min(kRow, colours.size() - i));
                        LayerBlendRowIn(SimdForms::AVX2, &pair, &wide[i], &bottom[i], &top[i], n, tables, 0);
                        LayerBlendRowIn(SimdForms::Baseline, &pair, &narrow[i], &bottom[i], &top[i], n, tables, 0);
                        LayerBlendRowIn(SimdForms::AVX2, &pair, &inPlace[i], &inPlace[i], &top[i], n, tables, 0);
                    }
                    for (size_t i = 0; i < colours.size(); ++i) {
                        if ((wide[i] != narrow[i] || inPlace[i] != narrow[i]) && mismatches++ < 3)
                            ADD_FAILURE() << "mode " << mode << " variant " << variant << std::hex << ": bottom "
                                          << bottom[i] << " top " << top[i] << " gave " << wide[i] << " / "
                                          << inPlace[i] << ", baseline " << narrow[i];
                    }
                }
            }
            EXPECT_EQ(mismatches, 0u) << "mode " << mode << " variant " << variant;
        }
    }
}

#if defined(PX_LAYER_OVER_AVX512)
// The curves the colour and luminosity lanes read instead of powers, against the powers themselves: the
// encoded byte of a value by the thresholds at every 4096th float from -1 to 2 and at the 64 floats on
// either side of every threshold; the Lab function's estimate (with its fallback near rounding
// boundaries) at every 64th float from the knee to 1.2.
TEST(LayerBlend, LabLanesCurvesGiveThePowersBits)
{
    if (!ProcessorRunsAVX512())
        GTEST_SKIP() << "this processor does not run AVX-512: the lanes do not exist here";
    auto encoded
        = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(EncodeSRGB(c) * 255.0f + 0.5f)) & 0xFFu; };
    size_t mismatches = 0;
    auto expectByte = [&](float c) {
        if (layerrows::LabEncodedByte(c) != encoded(c) && mismatches++ < 3)
            ADD_FAILURE() << "value " << c << " gave byte " << layerrows::LabEncodedByte(c) << ", the curve "
                          << encoded(c);
    };
    // Bit patterns: the negative floats down to -1, then the positive ones up to 2.
    for (uint32_t bits = 0x80000000u; bits <= std::bit_cast<uint32_t>(-1.0f); bits += 4096)
        expectByte(std::bit_cast<float>(bits));
    for (uint32_t bits = 0; bits <= std::bit_cast<uint32_t>(2.0f); bits += 4096)
        expectByte(std::bit_cast<float>(bits));
    for (uint32_t k = 1; k < 256; ++k) {
        float low = 0.0f, high = 2.0f;
        while (std::nextafter(low, high) < high) {
            const float middle
                = std::bit_cast<float>((std::bit_cast<uint32_t>(low) + std::bit_cast<uint32_t>(high)) / 2);
            (encoded(middle) >= k ? high : low) = middle;
        }
        for (int32_t offset = -64; offset <= 64; ++offset)
            expectByte(std::bit_cast<float>(std::bit_cast<uint32_t>(high) + static_cast<uint32_t>(offset)));
    }
    expectByte(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mismatches, 0u) << "encoded bytes";

    mismatches = 0;
    float u[16], out[16];
    int32_t filled = 0;
    auto flush = [&] {
        layerrows::LabFunctionAVX512(u, out);
        for (int32_t i = 0; i < filled; ++i) {
            const float expected = u[i] > 0.008856f
                ? static_cast<float>(std::pow(static_cast<double>(u[i]), static_cast<double>(1.0f / 3.0f)))
                : 7.787f * u[i] + 16.0f / 116.0f;
            if (std::bit_cast<uint32_t>(out[i]) != std::bit_cast<uint32_t>(expected) && mismatches++ < 3)
                ADD_FAILURE() << "Lab function of " << u[i] << " gave " << out[i] << ", the power " << expected;
        }
        filled = 0;
    };
    for (uint32_t bits = std::bit_cast<uint32_t>(0.008f); bits < std::bit_cast<uint32_t>(1.2f); bits += 64) {
        u[filled++] = std::bit_cast<float>(bits);
        if (filled == 16)
            flush();
    }
    std::fill(u + filled, u + 16, 0.5f);
    flush();
    EXPECT_EQ(mismatches, 0u) << "Lab function";
}
#endif

// The extra AVX-512 over rows against the baseline over, bit for bit, out of place and in place: every
// (bottom, top) channel pair at every top alpha over an opaque bottom (so every 12-bit value the mix
// reaches goes back through the split table), in variant 1 and in variant 2 (which mixes the same way
// there); then every (top, bottom) alpha pair with varied colours in variant 2 (its ends and the pixels
// it divides). Also through LayerBlendRowIn, with rows of 16 + 5 pixels so that the baseline tail runs.
// Each pass steps the alpha from pixel to pixel, so that neighbouring lanes never share one (a lane
// mixed at its neighbour's alpha shows) and clear and opaque tops fall among the mixing ones.
TEST(LayerBlend, AVX512OverRowsGiveTheBaselineBitsOverEveryChannelPairAndAlpha)
{
#if defined(PX_LAYER_OVER_AVX512)
    if (!ProcessorRunsAVX512())
        GTEST_SKIP() << "this processor does not run AVX-512 with byte permutes: the extra form does not exist here";
    const GammaTables* tables = &GetGammaTables();
    const layerrows::OverByteTables* bytes = layerrows::OverByteTablesFor(tables);
    ASSERT_NE(bytes, nullptr) << "the 12-bit to 8-bit table should split into blocks of at most two steps";
    GammaTables copy = *tables;
    EXPECT_EQ(layerrows::OverByteTablesFor(&copy), nullptr) << "other tables than the process's get no form";
    auto divide = [](uint32_t b, uint32_t t, const GammaTables* g) {
        uint32_t out;
        LayerOverGamma(&out, &b, &t, g);
        return out;
    };
    size_t mismatches = 0;
    auto check = [&](uint32_t variant, const std::vector<uint32_t>& bottom, const std::vector<uint32_t>& top) {
        const auto count = static_cast<int32_t>(bottom.size());
        std::vector<uint32_t> wide(bottom.size());
        std::vector<uint32_t> inPlace = bottom;
        ASSERT_EQ(
            layerrows::OverRowAVX512(variant, wide.data(), bottom.data(), top.data(), count, *bytes, divide, tables),
            count & ~15);
        ASSERT_EQ(layerrows::OverRowAVX512(
                      variant, inPlace.data(), inPlace.data(), top.data(), count, *bytes, divide, tables),
            count & ~15);
        for (size_t i = 0; i < static_cast<size_t>(count & ~15); ++i) {
            uint32_t expected;
            (variant == 1 ? LayerOverGammaOpaque : LayerOverGamma)(&expected, &bottom[i], &top[i], tables);
            if ((wide[i] != expected || inPlace[i] != expected) && mismatches++ < 3)
                ADD_FAILURE() << "variant " << variant << std::hex << ": bottom " << bottom[i] << " top " << top[i]
                              << " gave " << wide[i] << " / " << inPlace[i] << ", baseline " << expected;
        }
    };
    // Each pixel carries three of the 65536 (t, b) pairs, one per channel: pairs i, i + 21846, i + 43692.
    constexpr uint32_t kThird = 21846;
    std::vector<uint32_t> bottom(kThird + 10), top(kThird + 10); // 10 more: 16 x 1366
    for (uint32_t at = 0; at < 256; ++at) {
        for (uint32_t i = 0; i < bottom.size(); ++i) {
            const uint32_t r = i & 0xFFFF, g = (i + kThird) & 0xFFFF, bl = (i + 2 * kThird) & 0xFFFF;
            top[i] = Pack((at + i) & 255, r >> 8, g >> 8, bl >> 8);
            bottom[i] = Pack(255, r & 255, g & 255, bl & 255);
        }
        check(1, bottom, top);
        if (at % 15 == 1)
            check(2, bottom, top);
    }
    bottom.resize(65536);
    top.resize(65536);
    uint32_t state = 9;
    for (uint32_t at = 0; at < 256; ++at) {
        for (uint32_t ab = 0; ab < 256; ++ab) {
            state = state * 1664525u + 1013904223u;
            top[at << 8 | ab] = (at << 24) | (state >> 8);
            state = state * 1664525u + 1013904223u;
            bottom[at << 8 | ab] = (ab << 24) | (state >> 8);
        }
    }
    check(2, bottom, top);
    EXPECT_EQ(mismatches, 0u);
    if (ChosenAVX512Extras()) {
        constexpr size_t kRow = 21;
        for (uint32_t v : { kLayerOverGammaOpaque, kLayerOverGamma }) {
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectLayerBlendProc(&pair, kLayerBlendNormal, v);
            std::vector<uint32_t> wide(bottom.size()), narrow(bottom.size());
            for (size_t i = 0; i < bottom.size(); i += kRow) {
                const auto n = static_cast<int32_t>(std::min(kRow, bottom.size() - i));
                LayerBlendRowIn(SimdForms::AVX2, &pair, &wide[i], &bottom[i], &top[i], n, tables, 0);
                LayerBlendRowIn(SimdForms::Baseline, &pair, &narrow[i], &bottom[i], &top[i], n, tables, 0);
            }
            EXPECT_EQ(wide, narrow) << "variant " << v;
        }
    }
#else
    GTEST_SKIP() << "no AVX-512 form on this target";
#endif
}

// The opaque mix alone, as the benchmarks time it: every pair of channel values at every alpha between
// the ends gives the one-pixel opaque over, and with the add mode's colour the add mode's pixel. Each
// pass steps the alpha from pixel to pixel, so that a lane mixed at another lane's alpha shows.
TEST(LayerBlend, AVX512OpaqueMixAloneGivesTheOnePixelBitsOfTheOverAndOfAdd)
{
#if defined(PX_LAYER_OVER_AVX512)
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "this processor does not run AVX-512 with byte permutes: the extra form does not exist here";
    const GammaTables* tables = &GetGammaTables();
    const layerrows::OverByteTables* bytes = layerrows::OverByteTablesFor(tables);
    ASSERT_NE(bytes, nullptr);
    const LayerBlendProc add = GetLayerBlendProc(layermodes::kAdd, kLayerOverGammaOpaque);
    constexpr uint32_t kThird = 21846;
    std::vector<uint32_t> bottom(kThird + 10), top(kThird + 10);
    size_t mismatches = 0;
    for (uint32_t at = 1; at < 255; ++at) {
        for (uint32_t i = 0; i < bottom.size(); ++i) {
            const uint32_t r = i & 0xFFFF, g = (i + kThird) & 0xFFFF, bl = (i + 2 * kThird) & 0xFFFF;
            top[i] = Pack(1 + (at - 1 + i) % 254, r >> 8, g >> 8, bl >> 8);
            bottom[i] = Pack(255, r & 255, g & 255, bl & 255);
        }
        for (const bool addChannels : { false, true }) {
            std::vector<uint32_t> mixed = bottom;
            layerrows::MixOpaqueAVX512(
                mixed.data(), top.data(), static_cast<int32_t>(mixed.size()), *bytes, addChannels);
            for (size_t i = 0; i < mixed.size(); ++i) {
                uint32_t expected;
                (addChannels ? add : LayerOverGammaOpaque)(&expected, &bottom[i], &top[i], tables);
                if (mixed[i] != expected && mismatches++ < 3)
                    ADD_FAILURE() << (addChannels ? "add" : "over") << std::hex << ": bottom " << bottom[i] << " top "
                                  << top[i] << " gave " << mixed[i] << ", one pixel " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
#else
    GTEST_SKIP() << "no AVX-512 form on this target";
#endif
}

// The wide over mixes only the pixels that need the table mix, packing those of neighbouring groups
// together: rows whose every group holds clear, opaque and partly covering tops over opaque, clear and
// partly covering bottoms (and groups wholly of one kind), at lengths around the packing's runs of 1024
// pixels, give the one-pixel bits out of place, in place over the bottom and in place over the top. So do
// rows in blocks of 64 over opaque bottoms whose tops mostly mix (the whole block mixed, its ends laid
// after), are all clear or are of every kind (packed).
TEST(LayerBlend, AVX512OverRowsGiveTheBaselineBitsWherePixelsOfEveryKindShareAGroup)
{
#if defined(PX_LAYER_OVER_AVX512)
    if (!ProcessorRunsAVX512())
        GTEST_SKIP() << "this processor does not run AVX-512 with byte permutes: the extra form does not exist here";
    const GammaTables* tables = &GetGammaTables();
    const layerrows::OverByteTables* bytes = layerrows::OverByteTablesFor(tables);
    ASSERT_NE(bytes, nullptr);
    auto divide = [](uint32_t b, uint32_t t, const GammaTables* g) {
        uint32_t out;
        LayerOverGamma(&out, &b, &t, g);
        return out;
    };
    std::mt19937 random(2077);
    // A kind per pixel: 0 clear, 1 opaque, 2 partly covering; a run of one kind now and then.
    auto alphaOf = [&](uint32_t kind) { return kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u); };
    // With blocks, the bottoms of two blocks of 64 pixels in three are all opaque, and the tops of a block
    // are by turns of every kind, mostly partly covering (with clear and opaque ones among them), all clear,
    // and of every kind again: blocks the rows pack, mix whole and keep.
    auto topKindOf = [&](size_t i, bool blocks) {
        if (!blocks)
            return (i / 16) % 5 == 3 ? 2u : static_cast<uint32_t>(random() % 3u);
        const size_t style = (i / 64) % 4;
        if (style == 1)
            return random() % 8 != 0 ? 2u : static_cast<uint32_t>(random() % 2u);
        return style == 2 ? 0u : static_cast<uint32_t>(random() % 3u);
    };
    for (const bool blocks : { false, true }) {
        for (const int32_t count : { 16, 255, 256, 257, 16 * 16 * 2 + 21, 1000, 1023, 1024, 1025, 1024 * 2 + 21 }) {
            for (uint32_t variant : { kLayerOverGammaOpaque, kLayerOverGamma }) {
                std::vector<uint32_t> bottom(static_cast<size_t>(count)), top(bottom.size());
                for (size_t i = 0; i < bottom.size(); ++i) {
                    top[i] = (alphaOf(topKindOf(i, blocks)) << 24) | (random() & 0xFFFFFFu);
                    const bool opaque = variant == 1 || (blocks && (i / 64) % 3 != 2) || random() % 4;
                    bottom[i] = (alphaOf(opaque ? 1u : random() % 3u) << 24) | (random() & 0xFFFFFFu);
                }
                std::vector<uint32_t> out(bottom.size()), overBottom = bottom, overTop = top;
                const int32_t whole = count & ~15;
                ASSERT_EQ(layerrows::OverRowAVX512(
                              variant, out.data(), bottom.data(), top.data(), count, *bytes, divide, tables),
                    whole);
                ASSERT_EQ(layerrows::OverRowAVX512(
                              variant, overBottom.data(), overBottom.data(), top.data(), count, *bytes, divide, tables),
                    whole);
                ASSERT_EQ(layerrows::OverRowAVX512(
                              variant, overTop.data(), bottom.data(), overTop.data(), count, *bytes, divide, tables),
                    whole);
                for (size_t i = 0; i < static_cast<size_t>(whole); ++i) {
                    uint32_t expected;
                    (variant == 1 ? LayerOverGammaOpaque : LayerOverGamma)(&expected, &bottom[i], &top[i], tables);
                    ASSERT_EQ(out[i], expected)
                        << "length " << count << " variant " << variant << " blocks " << blocks << " pixel " << i
                        << std::hex << " bottom " << bottom[i] << " top " << top[i];
                    ASSERT_EQ(overBottom[i], expected) << "in place over the bottom, pixel " << i;
                    ASSERT_EQ(overTop[i], expected) << "in place over the top, pixel " << i;
                }
                for (size_t i = static_cast<size_t>(whole); i < bottom.size(); ++i)
                    ASSERT_EQ(overBottom[i], bottom[i]) << "the tail past the last whole group is left";
            }
        }
    }
#else
    GTEST_SKIP() << "no AVX-512 form on this target";
#endif
}

// The wide mode rows pack the pixels that mix, as the over does, and leave the pulls out of groups whose
// bottoms are all opaque: rows whose groups mix clear, opaque and partly covering tops (greys among them,
// which hue keeps the bottom under) over groups of opaque bottoms and groups with clear and partly
// covering ones, at lengths around the packing's runs of 1024 pixels, give the baseline bits in every mode
// with a wide form (the byte-wise ones, the 32-bit ones, the tabled ones, burn and cover and the four
// colour-model ones), out of place and in place over the bottom and over the top.
TEST(LayerBlend, WideModeRowsGiveTheBaselineBitsWherePixelsOfEveryKindShareAGroup)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2: only the baseline rows exist here";
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(4242);
    auto alphaOf = [&](uint32_t kind) { return kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u); };
    auto colourOf = [&] {
        const uint32_t colour = random() & 0xFFFFFFu;
        return random() % 8 == 0 ? (colour & 0xFFu) * 0x010101u : colour; // a grey now and then
    };
    const int32_t modes[] = { 1, 2, 3, 4, 5, 6, 7, 13, 15, 17, 18, 21, 22, 27 };
    // With blocks, every block of 64 pixels but each third has opaque bottoms, and every other block has
    // tops that mostly mix (so that the whole block mixes, its clear, opaque and grey tops laid after).
    for (const bool blocks : { false, true }) {
        for (const int32_t count : { 16, 257, 16 * 16 * 2 + 21, 700, 1025 }) {
            std::vector<uint32_t> bottom(static_cast<size_t>(count)), top(bottom.size());
            for (size_t i = 0; i < bottom.size(); ++i) {
                const bool thin = blocks && (i / 64) % 2 == 1 && random() % 8 != 0;
                top[i] = (alphaOf(thin ? 2u : static_cast<uint32_t>(random() % 3u)) << 24) | colourOf();
                // Every other group of opaque bottoms; the rest mostly opaque with clear and thin ones between.
                const bool opaqueGroup = blocks ? (i / 64) % 3 != 2 : (i / 16) % 2 == 0;
                bottom[i] = (alphaOf(opaqueGroup || random() % 3 ? 1u : random() % 3u) << 24) | colourOf();
            }
            for (const int32_t mode : modes) {
                for (uint32_t variant : { kLayerOverGammaOpaque, kLayerOverGamma }) {
                    LayerBlendPair pair;
                    InitLayerBlendPair(&pair);
                    SelectLayerBlendProc(&pair, mode, variant);
                    std::vector<uint32_t> expected(bottom.size()), wide(bottom.size());
                    std::vector<uint32_t> overBottom = bottom, overTop = top;
                    LayerBlendRowIn(
                        SimdForms::Baseline, &pair, expected.data(), bottom.data(), top.data(), count, tables, 0);
                    LayerBlendRowIn(SimdForms::AVX2, &pair, wide.data(), bottom.data(), top.data(), count, tables, 0);
                    LayerBlendRowIn(
                        SimdForms::AVX2, &pair, overBottom.data(), overBottom.data(), top.data(), count, tables, 0);
                    LayerBlendRowIn(
                        SimdForms::AVX2, &pair, overTop.data(), bottom.data(), overTop.data(), count, tables, 0);
                    for (size_t i = 0; i < bottom.size(); ++i) {
                        ASSERT_EQ(wide[i], expected[i])
                            << "mode " << mode << " variant " << variant << " length " << count << " blocks " << blocks
                            << " pixel " << i << std::hex << " bottom " << bottom[i] << " top " << top[i];
                        ASSERT_EQ(overBottom[i], expected[i])
                            << "in place over the bottom, mode " << mode << " pixel " << i;
                        ASSERT_EQ(overTop[i], expected[i]) << "in place over the top, mode " << mode << " pixel " << i;
                    }
                }
            }
        }
    }
}

// The plain over laid straight from cells against the compositor's two steps (the words gathered from the
// cells at the layer weight, then the row blended), bit for bit: random rows of cells (a quarter empty, a
// quarter opaque, the rest partly covering; then mostly partly covering) over opaque and partly covering
// destinations, at every layer weight 0..256 and some above, in every variant and in modes with and
// without the form. What the form leaves is left untouched, and it lays only whole groups of sixteen from
// the row's start.
TEST(LayerBlend, OverStraightFromCellsGivesTheBitsOfTheGatheredWords)
{
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(77);
    constexpr int32_t kCount = 16 * 6 + 9;
    auto gathered = [](const PaintCell& cell, uint32_t op256) -> uint32_t {
        const uint64_t q = static_cast<uint64_t>(cell.colour >> 8) * op256;
        if (q < (uint64_t { 1 } << 24))
            return 0u;
        return (static_cast<uint32_t>(std::min<uint64_t>(q >> 24, 255)) << 24) | (cell.colour & 0xFFFFFFu);
    };
    int32_t laidRows = 0;
    // The rows whose cells mostly cover partly (seven in eight) lay whole blocks of 64 over opaque
    // destinations through the mix.
    for (const bool thin : { false, true }) {
        for (uint32_t op256 = 0; op256 <= 300; ++op256) {
            for (int32_t mode : { kLayerBlendNormal, 26, 1 }) {
                for (uint32_t v : kVariants) {
                    LayerBlendPair pair;
                    InitLayerBlendPair(&pair);
                    SelectLayerBlendProc(&pair, mode, v);
                    std::vector<PaintCell> cells(kCount);
                    std::vector<uint32_t> dest(kCount), words(kCount);
                    for (int32_t i = 0; i < kCount; ++i) {
                        const uint32_t kind = thin && random() % 8 != 0 ? 2u : random() & 3u;
                        const uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u);
                        cells[i].colour = (alpha << 24) | (random() & 0xFFFFFFu);
                        cells[i].thickness = static_cast<uint16_t>(random());
                        const uint32_t destAlpha = (op256 & 1) ? 255u : random() & 0xFFu;
                        dest[i] = (destAlpha << 24) | (random() & 0xFFFFFFu);
                        words[i] = gathered(cells[i], op256);
                    }
                    std::vector<uint32_t> expected = dest;
                    LayerBlendRowIn(
                        SimdForms::Baseline, &pair, expected.data(), expected.data(), words.data(), kCount, tables, 0);
                    std::vector<uint32_t> straight = dest;
                    const int32_t done = LayerOverCellsRow(&pair, straight.data(), cells.data(), kCount, op256, tables);
                    ASSERT_EQ(done % 16, 0);
                    ASSERT_LE(done, kCount);
                    if (done == 0) {
                        EXPECT_EQ(straight, dest) << "a row the form does not take is left as it was";
                        continue;
                    }
                    ++laidRows;
                    EXPECT_TRUE(mode != 1 && v != kLayerOverCopy && op256 <= 256)
                        << "mode " << mode << " variant " << v;
                    for (int32_t i = 0; i < kCount; ++i) {
                        const uint32_t want = i < done ? expected[i] : dest[i];
                        ASSERT_EQ(straight[i], want)
                            << "op256 " << op256 << " mode " << mode << " variant " << v << " thin " << thin
                            << " pixel " << i << std::hex << " cell " << cells[i].colour << " under " << dest[i];
                    }
                }
            }
        }
    }
    if (ChosenAVX512Extras())
        EXPECT_GT(laidRows, 0) << "the processor runs the form, so some rows should have been laid straight";
}

// The side rows over every alpha 0..255 against the compositor's walks, bit for bit. The full weight
// folds its products away (the light weight steps at alpha 171), so every alpha is met there, and beside
// it weights that keep the products; the thicknesses run to 0xFFFF and the light words to both ends.
TEST(LayerBlend, OverStraightFromCellsTakesTheSideRowsOfEveryAlpha)
{
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(80);
    constexpr int32_t kCount = 256;
    int32_t laidRows = 0;
    for (const uint32_t op256 : { 256u, 255u, 171u, 1u }) {
        for (const uint32_t top : { 0xFFFFu, 0u, 1u }) { // thickness and the targets' sheen and metal
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectLayerBlendProc(&pair, kLayerBlendNormal, kLayerOverGamma);
            std::vector<PaintCell> cells(kCount);
            std::vector<uint32_t> dest(kCount), light(kCount);
            std::vector<int32_t> heights(kCount);
            for (int32_t i = 0; i < kCount; ++i) {
                cells[i].colour = (static_cast<uint32_t>(i) << 24) | (random() & 0xFFFFFFu);
                cells[i].thickness = static_cast<uint16_t>(top == 1u ? random() : top);
                cells[i].sheen = static_cast<uint8_t>(top == 1u ? random() : top);
                cells[i].metal = static_cast<uint8_t>(top == 1u ? random() : top);
                dest[i] = random();
                light[i] = (i & 1) ? (0x00FF00FFu & ~top) : random() & 0x00FF00FFu;
                heights[i] = (i & 2) ? 0 : static_cast<int32_t>(random() % 9000000u) - 1000000;
            }
            std::vector<uint32_t> lightOut = light;
            std::vector<int32_t> heightsOut = heights;
            const CellSideRows side { lightOut.data(), heightsOut.data() };
            const int32_t done = LayerOverCellsRow(&pair, dest.data(), cells.data(), kCount, op256, tables, &side);
            laidRows += done > 0 ? 1 : 0;
            std::vector<uint32_t> lightWant = light;
            std::vector<int32_t> heightsWant = heights;
            compositerows::LightWordsTowardCells(
                SimdForms::Baseline, lightWant.data(), cells.data(), done, static_cast<int32_t>(op256));
            compositerows::MaxHeightsOfCells(SimdForms::Baseline, heightsWant.data(), cells.data(), done, op256);
            for (int32_t i = 0; i < kCount; ++i) {
                ASSERT_EQ(lightOut[i], lightWant[i]) << "op256 " << op256 << " alpha " << i << " top " << top;
                ASSERT_EQ(heightsOut[i], heightsWant[i]) << "op256 " << op256 << " alpha " << i << " top " << top;
            }
        }
    }
    if (ChosenAVX512Extras())
        EXPECT_GT(laidRows, 0) << "the processor runs the form, so some rows should have taken their side rows";
}

// The side rows the straight over takes from the cells it lays (light words and maximum heights) against
// the compositor's own walks over the same cells, bit for bit: over the pixels it laid they are the
// walks' values, past them untouched, and the colour is the one laid without side rows. Every layer
// weight 0..256 (256 takes the colours as they are), in both over variants and in a mode without the
// form, with each side row alone and both, over light words and heights that must move both ways.
TEST(LayerBlend, OverStraightFromCellsTakesTheLightWordsAndHeightsOfTheWalks)
{
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(78);
    constexpr int32_t kCount = 16 * 5 + 11;
    struct Sides {
        bool light, heights;
    };
    constexpr Sides kSides[] = { { true, false }, { false, true }, { true, true } };
    int32_t laidRows = 0;
    for (uint32_t op256 = 0; op256 <= 256; ++op256) {
        for (int32_t mode : { kLayerBlendNormal, 1 }) {
            for (uint32_t v : { kLayerOverGammaOpaque, kLayerOverGamma }) {
                LayerBlendPair pair;
                InitLayerBlendPair(&pair);
                SelectLayerBlendProc(&pair, mode, v);
                std::vector<PaintCell> cells(kCount);
                std::vector<uint32_t> dest(kCount), light(kCount);
                std::vector<int32_t> heights(kCount);
                for (int32_t i = 0; i < kCount; ++i) {
                    const uint32_t kind = random() & 3u;
                    const uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u);
                    cells[i].colour = (alpha << 24) | (random() & 0xFFFFFFu);
                    cells[i].thickness = static_cast<uint16_t>(random());
                    cells[i].sheen = static_cast<uint8_t>(random());
                    cells[i].metal = static_cast<uint8_t>(random());
                    dest[i] = ((v == kLayerOverGamma ? random() & 0xFFu : 255u) << 24) | (random() & 0xFFFFFFu);
                    light[i] = random() & 0x00FF00FFu;
                    heights[i] = static_cast<int32_t>(random() % 9000000u) - 1000000;
                }
                std::vector<uint32_t> plain = dest;
                const int32_t plainDone = LayerOverCellsRow(&pair, plain.data(), cells.data(), kCount, op256, tables);
                for (const Sides& sides : kSides) {
                    std::vector<uint32_t> laid = dest, lightOut = light;
                    std::vector<int32_t> heightsOut = heights;
                    const CellSideRows side { sides.light ? lightOut.data() : nullptr,
                        sides.heights ? heightsOut.data() : nullptr };
                    const int32_t done
                        = LayerOverCellsRow(&pair, laid.data(), cells.data(), kCount, op256, tables, &side);
                    ASSERT_EQ(done, plainDone);
                    ASSERT_EQ(laid, plain) << "op256 " << op256 << ": side rows leave the colour as it is";
                    laidRows += done > 0 ? 1 : 0;
                    // The walks over the pixels laid, the rows as they were past them.
                    std::vector<uint32_t> lightWant = light;
                    std::vector<int32_t> heightsWant = heights;
                    if (sides.light) {
                        compositerows::LightWordsTowardCells(
                            SimdForms::Baseline, lightWant.data(), cells.data(), done, static_cast<int32_t>(op256));
                    }
                    if (sides.heights)
                        compositerows::MaxHeightsOfCells(
                            SimdForms::Baseline, heightsWant.data(), cells.data(), done, op256);
                    ASSERT_EQ(lightOut, lightWant) << "op256 " << op256 << " mode " << mode << " variant " << v;
                    ASSERT_EQ(heightsOut, heightsWant) << "op256 " << op256 << " mode " << mode << " variant " << v;
                }
            }
        }
    }
    if (ChosenAVX512Extras())
        EXPECT_GT(laidRows, 0) << "the processor runs the form, so some rows should have taken their side rows";
}

// The straight over from cells held in runs (a row across tiles) against the same cells laid end to end,
// bit for bit in colour, light words and heights and in the count laid: lengths below a run, at a run's
// end and across several runs with a tail; weights up to 256 and above; both over variants and a mode
// without the form. Every run lies apart between cells that would change the row if read, and the
// prefetch hints name other runs or none.
TEST(LayerBlend, OverFromCellRunsGivesTheBitsOfTheCellsEndToEnd)
{
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(79);
    constexpr int32_t kRun = kLayerCellRunCells;
    auto randomCell = [&random] {
        const uint32_t kind = random() & 3u;
        const uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u);
        PaintCell cell {};
        cell.colour = (alpha << 24) | (random() & 0xFFFFFFu);
        cell.thickness = static_cast<uint16_t>(random());
        cell.sheen = static_cast<uint8_t>(random());
        cell.metal = static_cast<uint8_t>(random());
        return cell;
    };
    int32_t laidRows = 0;
    for (const int32_t count : { 16, 40, kRun - 1, kRun, kRun + 16, 3 * kRun + 37, 8 * kRun }) {
        for (const uint32_t op256 : { 0u, 1u, 97u, 255u, 256u, 257u }) {
            for (const auto& [mode, variant] : { std::pair { kLayerBlendNormal, kLayerOverGammaOpaque },
                     std::pair { kLayerBlendNormal, kLayerOverGamma }, std::pair { 26, kLayerOverGamma },
                     std::pair { 1, kLayerOverGamma } }) {
                LayerBlendPair pair;
                InitLayerBlendPair(&pair);
                SelectLayerBlendProc(&pair, mode, variant);
                const int32_t runCount = (count + kRun - 1) / kRun;
                // Each run in a store of its own with opaque cells around it.
                std::vector<std::vector<PaintCell>> stores(static_cast<size_t>(runCount));
                std::vector<const PaintCell*> runs, ahead;
                std::vector<PaintCell> cells;
                for (int32_t k = 0; k < runCount; ++k) {
                    std::vector<PaintCell>& store = stores[static_cast<size_t>(k)];
                    store.assign(3 * kRun, PaintCell { 0xFF102030u, 0, 0, 0 });
                    for (int32_t i = 0; i < std::min(kRun, count - k * kRun); ++i) {
                        store[static_cast<size_t>(kRun + i)] = randomCell();
                        cells.push_back(store[static_cast<size_t>(kRun + i)]);
                    }
                    runs.push_back(store.data() + kRun);
                    ahead.push_back(k % 2 ? nullptr : stores[0].data());
                }
                std::vector<uint32_t> dest(static_cast<size_t>(count)), light(dest.size());
                std::vector<int32_t> heights(dest.size());
                for (size_t i = 0; i < dest.size(); ++i) {
                    dest[i] = ((variant == kLayerOverGamma ? random() & 0xFFu : 255u) << 24) | (random() & 0xFFFFFFu);
                    light[i] = random() & 0x00FF00FFu;
                    heights[i] = static_cast<int32_t>(random() % 9000000u) - 1000000;
                }
                std::vector<uint32_t> wantDest = dest, wantLight = light, gotDest = dest, gotLight = light;
                std::vector<int32_t> wantHeights = heights, gotHeights = heights;
                const CellSideRows wantSide { wantLight.data(), wantHeights.data() };
                const int32_t want
                    = LayerOverCellsRow(&pair, wantDest.data(), cells.data(), count, op256, tables, &wantSide);
                const CellSideRows gotSide { gotLight.data(), gotHeights.data() };
                const int32_t got = LayerOverCellRunsRow(
                    &pair, gotDest.data(), LayerCellRuns { runs.data(), ahead.data() }, count, op256, tables, &gotSide);
                ASSERT_EQ(got, want) << "count " << count << " op256 " << op256 << " mode " << mode;
                ASSERT_EQ(gotDest, wantDest) << "count " << count << " op256 " << op256 << " variant " << variant;
                ASSERT_EQ(gotLight, wantLight) << "count " << count << " op256 " << op256;
                ASSERT_EQ(gotHeights, wantHeights) << "count " << count << " op256 " << op256;
                laidRows += got > kRun ? 1 : 0;
            }
        }
    }
    if (ChosenAVX512Extras())
        EXPECT_GT(laidRows, 0) << "the processor runs the form, so some rows should have been laid across runs";
}

// A stack of layers laid by one call against each layer laid in turn by the straight over from runs, bit
// for bit and in the count laid: stacks of one layer, of several and of more than one call classes at once;
// rows of fewer pixels than a block of the mix and of many blocks, within one stretch and across
// stretches, with a tail; layers at the full weight (whose opaque cells hide those below), at part
// weights and above 256; both over variants and a mode without the form; bottoms of every alpha under
// the variant that divides. Each layer draws its cells from its own mix of kinds, some mostly opaque and
// in runs, so that pixels are hidden at every depth, their deepest mixing cells lie at every depth, and
// whole groups are hidden too.
TEST(LayerBlend, StackOverGivesTheBitsOfEachLayerLaidInTurn)
{
    const GammaTables* tables = &GetGammaTables();
    std::mt19937 random(83);
    constexpr int32_t kRun = kLayerCellRunCells;
    int32_t laidStacks = 0;
    for (const int32_t layerCount : { 1, 3, 10, 19 }) {
        for (const int32_t count : { 16, kRun + 16, 9 * kRun + 37 }) {
            for (const auto& [mode, variant] : { std::pair { kLayerBlendNormal, kLayerOverGammaOpaque },
                     std::pair { kLayerBlendNormal, kLayerOverGamma }, std::pair { 1, kLayerOverGamma } }) {
                for (const bool overweight : { false, true }) {
                    LayerBlendPair pair;
                    InitLayerBlendPair(&pair);
                    SelectLayerBlendProc(&pair, mode, variant);
                    const int32_t runCount = (count + kRun - 1) / kRun;
                    std::vector<std::vector<PaintCell>> stores;
                    std::vector<std::vector<const PaintCell*>> runs(static_cast<size_t>(layerCount));
                    std::vector<uint32_t> weights;
                    for (int32_t l = 0; l < layerCount; ++l) {
                        // Out of 16: clear, opaque and the rest partly covering; some layers in runs of one kind.
                        const uint32_t clear = random() % 8u, opaque = random() % (16u - clear);
                        const uint32_t runLength = random() % 2u ? 1u : 1u + random() % 40u;
                        uint32_t kind = 0;
                        for (int32_t k = 0; k < runCount; ++k) {
                            std::vector<PaintCell>& store = stores.emplace_back(static_cast<size_t>(kRun));
                            for (int32_t i = 0; i < kRun; ++i) {
                                if (i % static_cast<int32_t>(runLength) == 0)
                                    kind = random() % 16u;
                                const uint32_t alpha
                                    = kind < clear ? 0u : (kind < clear + opaque ? 255u : 1u + random() % 254u);
                                store[static_cast<size_t>(i)].colour = (alpha << 24) | (random() & 0xFFFFFFu);
                            }
                            runs[static_cast<size_t>(l)].push_back(store.data());
                        }
                        const uint32_t weight = random() % 3u ? 256u : random() % 257u;
                        weights.push_back(overweight && l == layerCount / 2 ? 257u : weight);
                    }
                    std::vector<uint32_t> dest(static_cast<size_t>(count));
                    for (uint32_t& pixel : dest)
                        pixel = ((variant == kLayerOverGamma && random() % 2u ? random() & 0xFFu : 255u) << 24)
                            | (random() & 0xFFFFFFu);
                    std::vector<LayerStackRow> stack;
                    std::vector<uint32_t> want = dest;
                    int32_t wantCount = count;
                    for (int32_t l = 0; l < layerCount; ++l) {
                        const LayerCellRuns cells { runs[static_cast<size_t>(l)].data() };
                        stack.push_back({ cells, weights[static_cast<size_t>(l)] });
                        wantCount = std::min(wantCount,
                            LayerOverCellRunsRow(
                                &pair, want.data(), cells, count, weights[static_cast<size_t>(l)], tables));
                    }
                    if (overweight || wantCount == 0) {
                        // Nothing is laid where one layer has no form.
                        wantCount = 0;
                        want = dest;
                    }
                    const int32_t got = LayerOverStackRow(&pair, dest.data(), stack.data(), layerCount, count, tables);
                    ASSERT_EQ(got, wantCount) << layerCount << " layers, count " << count << " mode " << mode;
                    // The pixels past the count laid are the caller's and are left as they were.
                    for (int32_t i = 0; i < count; ++i) {
                        ASSERT_EQ(dest[static_cast<size_t>(i)], want[static_cast<size_t>(i)])
                            << "pixel " << i << " of " << count << ", " << layerCount << " layers, variant " << variant;
                    }
                    laidStacks += got > 0 ? 1 : 0;
                }
            }
        }
    }
    if (ChosenAVX512Extras())
        EXPECT_GT(laidStacks, 0) << "the processor runs the form, so some stacks should have been laid";
}

// Every pixel's levels (the partly covering cells that show above its topmost opaque one) mixed in turn:
// against each layer laid in turn, a stack of seven layers with every sequence of kinds per pixel (clear,
// opaque, partly covering: 3^7 pixels, so every count of levels at every depth, under every depth of
// opaque cell), at the full weight and with part weights that turn some partly covering cells clear;
// and the deepest stacks of one call with every cell partly covering (sixteen levels per pixel), alone
// and under a second part, in both variants.
// With side rows, the light words and heights are moved by every layer in turn, hidden cells too (the
// baseline walks of each layer's cells are the reference): over every sequence of kinds, at full and part
// weights, in one and two parts, and over bottoms that are not all opaque, whose stretches variant 2 lays
// layer by layer.
TEST(LayerBlend, StackOverMixesEveryPixelsLevelsInTurn)
{
    const GammaTables* tables = &GetGammaTables();
    constexpr int32_t kRun = kLayerCellRunCells;
    struct Case {
        int32_t layerCount;
        bool everyKind;
        bool partWeights;
        uint32_t variant;
        bool side = false;
        bool clearBottoms = false;
    };
    const Case cases[] = {
        { 7, true, false, kLayerOverGammaOpaque },
        { 7, true, false, kLayerOverGamma },
        { 7, true, true, kLayerOverGamma },
        { 16, false, false, kLayerOverGamma },
        { 16, false, true, kLayerOverGammaOpaque },
        { 21, false, false, kLayerOverGamma },
        { 7, true, false, kLayerOverGammaOpaque, true },
        { 7, true, true, kLayerOverGamma, true },
        { 7, true, true, kLayerOverGamma, true, true },
        { 16, false, true, kLayerOverGamma, true },
        { 21, false, true, kLayerOverGammaOpaque, true },
    };
    int32_t laid = 0;
    for (const Case& c : cases) {
        const int32_t count = c.everyKind ? 2192 : 3 * kRun + 40; // 3^7 = 2187 pixels and a few more
        const int32_t runCount = (count + kRun - 1) / kRun;
        std::mt19937 random(static_cast<uint32_t>(c.layerCount * 4 + c.variant * 2 + (c.partWeights ? 1 : 0)));
        std::vector<std::vector<PaintCell>> layerCells(static_cast<size_t>(c.layerCount));
        std::vector<std::vector<const PaintCell*>> runs(static_cast<size_t>(c.layerCount));
        std::vector<LayerStackRow> stack;
        std::vector<uint32_t> dest(static_cast<size_t>(count));
        // Clear bottoms: one stretch of the row's first 512 pixels partly covering, the rest opaque.
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t alpha = c.clearBottoms && i < 512 && i % 5 == 0 ? random() & 0xFFu : 255u;
            dest[static_cast<size_t>(i)] = (alpha << 24) | (random() & 0xFFFFFFu);
        }
        std::vector<uint32_t> want = dest;
        std::vector<uint32_t> light(static_cast<size_t>(count)), wantLight;
        std::vector<int32_t> heights(static_cast<size_t>(count)), wantHeights;
        for (int32_t i = 0; i < count && c.side; ++i) {
            light[static_cast<size_t>(i)] = random(); // bits beside the two values too
            heights[static_cast<size_t>(i)] = static_cast<int32_t>(random() % 4000000u);
        }
        wantLight = light;
        wantHeights = heights;
        LayerBlendPair pair;
        InitLayerBlendPair(&pair);
        SelectLayerBlendProc(&pair, kLayerBlendNormal, c.variant);
        for (int32_t l = 0; l < c.layerCount; ++l) {
            std::vector<PaintCell>& cells = layerCells[static_cast<size_t>(l)];
            cells.assign(static_cast<size_t>(runCount * kRun), PaintCell {});
            int64_t digits = 1; // 3^l: past 32 bits for the deepest stacks
            for (int32_t k = 0; k < l; ++k)
                digits *= 3;
            for (int32_t i = 0; i < count; ++i) {
                // Layer l's kind at pixel i: digit l of i in base 3, or partly covering throughout.
                const int32_t kind = c.everyKind ? static_cast<int32_t>(i / digits % 3) : 2;
                const uint32_t alpha = kind == 0 ? 0u : (kind == 1 ? 255u : 1u + random() % 254u);
                PaintCell& cell = cells[static_cast<size_t>(i)];
                cell.colour = (alpha << 24) | (random() & 0xFFFFFFu);
                if (c.side) {
                    cell.thickness = static_cast<uint16_t>(random());
                    cell.sheen = static_cast<uint8_t>(random());
                    cell.metal = static_cast<uint8_t>(random());
                }
            }
            for (int32_t k = 0; k < runCount; ++k)
                runs[static_cast<size_t>(l)].push_back(cells.data() + k * kRun);
            const uint32_t weight = c.partWeights && l % 2 ? 40u + 50u * static_cast<uint32_t>(l % 4) : 256u;
            const LayerCellRuns layerRuns { runs[static_cast<size_t>(l)].data() };
            stack.push_back({ layerRuns, weight });
            LayerOverCellRunsRow(&pair, want.data(), layerRuns, count, weight, tables);
            compositerows::LightWordsTowardCells(
                SimdForms::Baseline, wantLight.data(), cells.data(), count & ~15, static_cast<int32_t>(weight));
            compositerows::MaxHeightsOfCells(
                SimdForms::Baseline, wantHeights.data(), cells.data(), count & ~15, weight);
        }
        const CellSideRows side { light.data(), heights.data() };
        const int32_t got = LayerOverStackRow(
            &pair, dest.data(), stack.data(), c.layerCount, count, tables, c.side ? &side : nullptr);
        if (got == 0)
            continue;
        ASSERT_EQ(got, count & ~15) << c.layerCount << " layers";
        for (int32_t i = 0; i < got; ++i) {
            ASSERT_EQ(dest[static_cast<size_t>(i)], want[static_cast<size_t>(i)])
                << "pixel " << i << ", " << c.layerCount << " layers, variant " << c.variant << ", part weights "
                << c.partWeights << ", side rows " << c.side;
        }
        if (c.side) {
            // The side rows of the pixels laid, and nothing past them.
            ASSERT_EQ(light, wantLight) << c.layerCount << " layers, part weights " << c.partWeights;
            ASSERT_EQ(heights, wantHeights) << c.layerCount << " layers, part weights " << c.partWeights;
        }
        ++laid;
    }
    if (ChosenAVX512Extras())
        EXPECT_EQ(laid, static_cast<int32_t>(std::size(cases))) << "the processor runs the form";
}

} // namespace
