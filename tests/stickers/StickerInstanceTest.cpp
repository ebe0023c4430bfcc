// Placements and their renders: the stored ranges, the geometry of the bounds, hit tests, the pixels
// of plain, shifted and shadowed stickers checked against their formulas, the glow's arithmetic, and
// what happens to placements whose sheet is gone or whose size is absurd.

#include "StickerTestSupport.h"

#include <foundation/CPixel.h>

#include <imaging/Blur.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/ColourModels.h>

#include <stickers/StickerRender.h>

#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stickertest::MakeImage;
using stickertest::MakeTwoStickerSheet;
using stickertest::Pixels;
using stickertest::Placement;
using stickertest::WideTarget;

TEST(StickerPlacement, StoredRangesAndDefaults)
{
    struct Case {
        float in, rotation, scale;
    };
    const Case cases[] = { { 2.5f, 0.5f, 2.5f }, { -0.1f, 0.9f, 0.001f }, { 1.0f, 0.0f, 1.0f },
        { -0.25f, 0.75f, 0.001f }, { 0.0f, 0.0f, 0.001f }, { 5000.0f, 0.0f, 1000.0f }, { NAN, 0.0f, 0.001f } };
    for (const Case& c : cases) {
        EXPECT_NEAR(WrapStickerRotation(c.in), c.rotation, 1e-6) << c.in;
        EXPECT_FLOAT_EQ(ClampStickerScale(c.in), c.scale) << c.in;
    }
    struct OpacityCase {
        float in, out;
    };
    for (const OpacityCase& c : { OpacityCase { -1.0f, 0.0f }, { 0.4f, 0.4f }, { 7.0f, 1.0f }, { NAN, 0.0f } })
        EXPECT_FLOAT_EQ(ClampStickerOpacity(c.in), c.out) << c.in;

    SStickerPlacement p;
    InitStickerPlacement(&p);
    EXPECT_EQ(p.nShadowColour, 0xA0000000u);
    EXPECT_FLOAT_EQ(p.fSize, 100.0f);
    EXPECT_EQ(p.nShadowOffsetX, 2);

    // The whole-record setter stores its words as they are; the field setters hold them.
    SStickerInstance instance;
    p.fScale = 5000.0f;
    p.fRotation = -3.0f;
    ASSERT_EQ(SetStickerPlacement(&instance, p, 0, 0, WideTarget()), kResultOK);
    EXPECT_FLOAT_EQ(instance.placement.fScale, 5000.0f);
    ASSERT_EQ(SetStickerScale(&instance, 0.0f, 0, WideTarget()), kResultOK);
    ASSERT_EQ(SetStickerRotation(&instance, -0.1f, 0, WideTarget()), kResultOK);
    EXPECT_FLOAT_EQ(instance.placement.fScale, 0.001f);
    EXPECT_NEAR(instance.placement.fRotation, 0.9f, 1e-6);
}

TEST(StickerPlacement, GeometryOfTheBounds)
{
    // The sheet's largest sticker is 8 pixels wide: at size 100 and scale 1 a 4 x 4 sticker is drawn
    // 50 x 50 (f = 12.5); at (100, 100) the unrotated rectangle is 75..125.
    auto sheet = MakeTwoStickerSheet();
    struct Case {
        const char* name;
        float rotation, scale, softness;
        uint32_t shadow;
        vCRect sticker, bounds;
        int32_t margin;
    };
    const Case cases[] = {
        { "softness 3 gives margin 8", 0.0f, 1.0f, 3.0f, 0xA0000000u, { 74, 74, 126, 126 }, { 68, 68, 136, 136 }, 8 },
        { "no shadow alpha, no margin", 0.0f, 1.0f, 3.0f, 0x00FFFFFFu, { 74, 74, 126, 126 }, { 74, 74, 126, 126 }, 0 },
        { "half scale", 0.0f, 0.5f, 0.0f, 0x80000000u, { 86, 86, 114, 114 }, { 86, 86, 116, 116 }, 0 },
        // An eighth of a turn: the 50 x 50 square's bounds grow to 50 sqrt 2.
        { "turned", 0.125f, 1.0f, 3.0f, 0, { 63, 63, 136, 136 }, { 63, 63, 136, 136 }, 0 },
    };
    for (const Case& c : cases) {
        SStickerPlacement p = Placement(*sheet, 0, 100.0f, 100.0f);
        p.fRotation = c.rotation;
        p.fScale = c.scale;
        p.fShadowSoftness = c.softness;
        p.nShadowColour = c.shadow;
        StickerGeometry g;
        ASSERT_TRUE(ComputeStickerGeometry(p, *sheet, *sheet->GetSticker(0), &g)) << c.name;
        EXPECT_EQ(g.sticker, c.sticker) << c.name;
        EXPECT_EQ(g.bounds, c.bounds) << c.name;
        EXPECT_EQ(g.margin, c.margin) << c.name;
    }
    // A sheet whose largest sticker is 200 pixels draws at size 100 at half the pixel size.
    CStickerSheet big;
    ASSERT_EQ(big.SetStickerImage(0, 0, MakeImage(200, 100, [](int32_t, int32_t) { return 0xFF000000u; })), kResultOK);
    big.UpdateLargestSticker();
    StickerGeometry g;
    ASSERT_TRUE(ComputeStickerGeometry(Placement(big, 0, 0, 0), big, *big.GetSticker(0), &g));
    EXPECT_FLOAT_EQ(g.drawnWidth, 100.0f);
    EXPECT_FLOAT_EQ(g.drawnHeight, 50.0f);
}

TEST(StickerRender, PlainShadowedStickerFollowsTheFormulas)
{
    auto sheet = MakeTwoStickerSheet();
    SStickerInstance instance;
    instance.placement = Placement(*sheet, 0, 100.0f, 100.0f);
    instance.placement.fOpacity = 0.5f;
    instance.placement.nShadowOffsetX = 20;
    instance.placement.nShadowOffsetY = 20;
    ASSERT_EQ(RenderStickerInstance(&instance, 0, WideTarget()), kResultOK);
    const vCRect b = instance.rBounds;
    EXPECT_EQ(b, (vCRect { 74, 74, 154, 154 }));
    const std::vector<uint32_t> pixels = Pixels(instance.pRendered);
    auto at = [&](int32_t x, int32_t y) {
        return pixels[static_cast<size_t>((y - b.top) * (b.right - b.left) + (x - b.left))];
    };
    // Inside the sticker, away from the shadow: red at rnd(0.5 x 255) = 128 over nothing.
    uint32_t red = 0;
    CPixel::BlendOver(red, 128, 0xFFFF0000u);
    EXPECT_EQ(at(85, 85), red);
    // The shadow mask as the renderer builds it: the sticker's own alpha (a render at opacity 1 without
    // shadow) x 257 at (x + M, y + M) of a mask M = 8 wider on each side, blurred with radius 3.
    SStickerInstance footprint;
    footprint.placement = instance.placement;
    footprint.placement.fOpacity = 1.0f;
    footprint.placement.nShadowColour = 0;
    ASSERT_EQ(RenderStickerInstance(&footprint, 0, WideTarget()), kResultOK);
    ASSERT_EQ(footprint.rBounds, (vCRect { 74, 74, 126, 126 }));
    const auto alphas = Pixels(footprint.pRendered);
    CImage16 mask(52 + 16, 52 + 16);
    ASSERT_EQ(mask.Clear(), kResultOK);
    {
        CImNav16 nav(&mask);
        for (int32_t y = 0; y < 52; ++y)
            for (int32_t x = 0; x < 52; ++x)
                nav.PixelRow(y + 8)[x + 8]
                    = static_cast<uint16_t>((alphas[static_cast<size_t>(y * 52 + x)] >> 24) * 257);
    }
    (void)BlurImage16(&mask, 3.0f); // a flag, not a result code
    CImNav16 blurred(&mask);
    // The shadow rectangle starts at (74 + 20 - 8) = 86; its pixel (x, y) reads mask (x - 86, y - 86).
    auto shadowAlpha = [&](int32_t x, int32_t y) {
        const uint32_t v = 32768u * blurred.PixelRow(y - 86)[x - 86];
        return static_cast<uint32_t>((0xA0ull * (v / 256)) >> 24);
    };
    // Shadow only: the shadow colour (black) at the shadow alpha.
    EXPECT_EQ(at(130, 130), shadowAlpha(130, 130) << 24);
    EXPECT_EQ(at(150, 120), shadowAlpha(150, 120) << 24);
    // Where both meet, the sticker lies over its shadow.
    uint32_t both = shadowAlpha(110, 110) << 24;
    CPixel::BlendOver(both, CPixel::A(red), red);
    EXPECT_EQ(at(110, 110), both);
}

TEST(StickerRender, OpacityZeroDrawsNothingAndHueShiftsWrap)
{
    auto sheet = MakeTwoStickerSheet();
    SStickerInstance instance;
    instance.placement = Placement(*sheet, 1, 50.0f, 50.0f);
    instance.placement.fOpacity = 0.0f;
    ASSERT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultOK);
    for (uint32_t p : Pixels(instance.pRendered))
        ASSERT_EQ(p, 0u);
    // Hue 0.5 (cyan) shifted by 0.75 lands on 0.25.
    float h = 0, l = 0, s = 0;
    const uint32_t shifted = ShiftStickerColour(0xFF00FFFFu, 0.75f, 0.0f, 0.0f);
    RGBToHLS(CPixel::R(shifted) / 255.0f, CPixel::G(shifted) / 255.0f, CPixel::B(shifted) / 255.0f, &h, &l, &s);
    EXPECT_NEAR(h, 0.25f, 0.003f);
    EXPECT_EQ(shifted >> 24, 0xFFu);
}

TEST(StickerRender, ThreadedAndInlineRendersAreTheSame)
{
    auto sheet = MakeTwoStickerSheet();
    // A lit set: a height map beside the colours, so the lit composite runs too (unlit without lights).
    ASSERT_EQ(sheet->SetStickerImage(
                  1, 1, stickertest::MakeImage8(8, 4, [](int32_t x, int32_t y) { return x * 20 + y * 9; })),
        kResultOK);
    std::vector<uint32_t> expected[2];
    for (int32_t workers : { 1, 8 }) {
        WorkerPoolScope pool(8, workers);
        for (int32_t index : { 0, 1 }) {
            SStickerInstance instance;
            instance.placement = Placement(*sheet, index, 80.0f, 60.0f);
            instance.placement.fRotation = 0.1f;
            instance.placement.fScale = 1.7f;
            instance.placement.fHue = 0.2f;
            ASSERT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultOK);
            const auto pixels = Pixels(instance.pRendered);
            if (workers == 1)
                expected[index] = pixels;
            else
                EXPECT_EQ(pixels, expected[index]) << "sticker " << index;
        }
    }
}

TEST(StickerRender, HitTestsReadTheRenderedAlpha)
{
    SStickerInstance instance;
    EXPECT_FALSE(StickerInstanceContains(instance, { 0, 0 })) << "never rendered";
    instance.pRendered = MakeImage(3, 1, [](int32_t x, int32_t) { return x == 0 ? 0x10000000u : 0x11000000u; });
    instance.rBounds = vCRect { 10, 20, 13, 21 };
    for (int32_t compressed : { 0, 1 }) {
        if (compressed)
            ASSERT_EQ(instance.pRendered->Compress(), kResultOK);
        EXPECT_FALSE(StickerInstanceContains(instance, { 10, 20 })) << "alpha 16";
        EXPECT_TRUE(StickerInstanceContains(instance, { 11, 20 })) << "alpha 17";
        EXPECT_TRUE(StickerInstanceContains(instance, { 12, 20 }));
        EXPECT_FALSE(StickerInstanceContains(instance, { 13, 20 })) << "right edge";
        EXPECT_FALSE(StickerInstanceContains(instance, { 11, 21 })) << "bottom edge";
    }
}

TEST(StickerRender, GlowLeavesWhiteAndSpillsTheExcess)
{
    struct Case {
        uint32_t pixel, r, g, b, expected;
    };
    // add(g) = g x 2200 / 256 less 15 (below the knee at g x 2200 / 512 = 135), else 270 - 15 = 255.
    const Case cases[] = {
        { 0xFFFFFFFFu, 255, 255, 255, 0xFFFFFFFFu }, // white is left alone
        { 0x80102030u, 0, 0, 0, 0x80102030u }, // no glow adds nothing
        { 0xFF000000u, 2, 0, 0, 0xFF020000u }, // 2 x 2200 / 256 = 17, less 15
        { 0xFFF00000u, 40, 0, 0, 0xFFFF7878u }, // red 240 + 255 = 495: 120 each to green and blue
        { 0xFF00F000u, 0, 40, 0, 0xFF78FF78u }, // green 495: 120 to red, 120 to blue
        { 0xFFF0F000u, 40, 40, 0, 0xFFFFFFFFu }, // both spill; blue then spills too
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddStickerGlowToPixel(c.pixel, c.r, c.g, c.b), c.expected) << std::hex << c.pixel;
}

TEST(StickerRender, DeletedSheetDrawsNothingAndSaysSo)
{
    auto sheet = MakeTwoStickerSheet();
    SStickerInstance instance;
    instance.placement = Placement(*sheet, 0, 30.0f, 30.0f);
    ASSERT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultOK);
    const vCRect before = instance.rBounds;
    const auto pixels = Pixels(instance.pRendered);
    sheet.reset();
    // The handle no longer resolves: nothing is read of the freed sheet, the old render stays.
    EXPECT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultUnavailable);
    EXPECT_EQ(instance.rBounds, before);
    EXPECT_EQ(Pixels(instance.pRendered), pixels);
    // An index outside the sheet or no sheet at all: nothing to draw, 0.
    auto other = MakeTwoStickerSheet();
    instance.placement = Placement(*other, 5, 30.0f, 30.0f);
    EXPECT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultOK);
    instance.placement.nSheet = 0;
    EXPECT_EQ(RenderStickerInstance(&instance, 1, WideTarget()), kResultOK);
    EXPECT_EQ(instance.rBounds, before);
}

TEST(StickerRender, HugePlacementsAreCutToTheLimit)
{
    auto sheet = MakeTwoStickerSheet();
    SStickerInstance instance;
    // Size 2000 at scale 1000 would be 2,000,000 pixels wide.
    instance.placement = Placement(*sheet, 0, 50.0f, 40.0f);
    instance.placement.fSize = 2000.0f;
    instance.placement.fScale = 1000.0f;
    instance.placement.nShadowColour = 0;
    StickerRenderTarget target;
    target.limit = vCRect { -16, -16, 116, 96 };
    ASSERT_EQ(RenderStickerInstance(&instance, 1, target), kResultOK);
    EXPECT_EQ(instance.rBounds, target.limit);
    // Wholly outside: no image, no bounds.
    instance.placement.fSize = 10.0f;
    instance.placement.fScale = 1.0f;
    instance.placement.fX = 1e6f;
    ASSERT_EQ(RenderStickerInstance(&instance, 1, target), kResultOK);
    EXPECT_EQ(instance.pRendered, nullptr);
    EXPECT_EQ(instance.rBounds, (vCRect {}));
}

} // namespace
