/*
 * Checks the shadow, glow, border, gradient, texture and cutout effects, the pixel arithmetic
 * under them and their loading from data chunks. A drawing test usually attaches an effect to an
 * owner widget, renders it into a prepared image and compares pixels with values worked out from
 * the formula, with a simple bound or with a golden image. Where the bounds start at negative
 * coordinates, the target's origin is shifted before Render and set back to (0, 0) before pixels
 * are read. The data tests write fields in chunk order, pass them to CreateEffectFromData or
 * ReadData and check the slot and settings that result. Others use undersized images and extreme
 * numbers to check that ranges hold.
 */
#include <widgets/CWidgetEffectBorder.h>
#include <widgets/CWidgetEffectCutout.h>
#include <widgets/CWidgetEffectGlow.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CWidgetEffectTexture.h>
#include <widgets/WidgetEffectData.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/BlendModes.h>
#include <imaging/Blur.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE8.h>
#include <imaging/PixelHooks.h>
#include <tests/support/ImagePixels.h>
#include <tests/widgets/GoldenImage.h>
#include <tests/widgets/WidgetDataBytes.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>
#include <widgets/CImWidget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A root colour widget of the given size: its frame is (0, 0, w, h), so owner-local coordinates are
// the target image's coordinates.
struct Owner {
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    explicit Owner(int32_t w, int32_t h)
    {
        EXPECT_EQ(widget.SetVisible(1, 0), kResultOK);
        EXPECT_EQ(widget.SetSize(w, h, 0), kResultOK);
    }
    CCoWidget widget;
};

// The shadow's fall-off for a profile of count entries at radius r, in double precision as a check.
double ProfileReference(int32_t count, float radius, int32_t index)
{
    // The fall-off is r = 3.5 x radius entries long, and s scales it so that its far end lies 3.5
    // deviations out. Radius 7 gives r = 24.5, n = 25 and s = 1/7; the outermost entry has i = 24
    // and is about 0.003. The floor of 0.5 avoids a division by zero at radius 0.
    const double r = static_cast<double>(radius) * 3.5;
    const int32_t n = static_cast<int32_t>(std::lround(static_cast<float>(r)));
    const double s = 3.5 / std::max(r, 0.5);
    // Both ends taper, so a short profile gives each only half its entries. With 9 entries and
    // radius 7, k is 5: the middle entry is 1.0 and the outer ones, with i = 4, are about 0.85.
    const int32_t k = std::min((count + 1) / 2, n);
    // Distance to the nearer end, which makes the profile symmetric.
    const int32_t depth = std::min(index, count - 1 - index);
    if (depth >= k)
        return 1.0;
    const double i = k - 1 - depth;
    return std::exp(-0.5 * (s * i) * (s * i));
}

} // namespace

TEST(EffectPixels, LerpPremultiplied)
{
    struct Case {
        uint32_t into, from, t, expected;
    };
    // At t = 128 the two weights are 32897 and 32639, which add up to 65536; that is why fading in
    // gives alpha 0x80 but fading out 0x7E. When one side is transparent the other's colour is
    // kept whole and only the alpha is scaled.
    const Case cases[] = {
        { 0x00000000u, 0xFF102030u, 128, 0x80102030u }, // transparent into: alpha (255 x 32897) >> 16
        { 0xFF102030u, 0x00000000u, 128, 0x7E102030u }, // transparent from: (255 x 32639) >> 16
        { 0xFF000000u, 0xFFFFFFFFu, 128, 0xFF808080u }, // (32767 + 255 x 32897) >> 16 = 128 per channel
        { 0x12345678u, 0xFFFFFFFFu, 0, 0x12345678u }, // t = 0 leaves the destination
        { 0x12345678u, 0x87654321u, 255, 0x87654321u }, // t = 255 copies
    };
    for (const Case& c : cases) {
        uint32_t p = c.into;
        LerpPremultiplied(p, c.from, c.t);
        EXPECT_EQ(p, c.expected) << std::hex << c.into << " " << c.from << " " << std::dec << c.t;
    }
}

TEST(ShadowEffect, BoundsMarginAndClipInside)
{
    Owner owner(100, 40);
    auto* shadow = PXNew<CWidgetEffectShadow>();
    EXPECT_EQ(shadow->Margin(), 15); // 7 x 2.2 = 15.4 truncated
    ASSERT_EQ(owner.widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
    // The margin of 15 is moved by the default offset of 8 in both directions: -15 + 8 = -7 on the
    // left, 100 + 15 + 8 = 123 on the right and 40 + 15 + 8 = 63 at the bottom.
    EXPECT_EQ(shadow->GetBounds(), (vCRect { -7, -7, 123, 63 }));
    EXPECT_EQ(owner.widget.GetExtent(), (vCRect { -7, -7, 123, 63 }));
    // Clip value 1 keeps the shadow inside the frame, so the bounds shrink to the frame itself.
    ASSERT_EQ(shadow->SetClip(1, 0), kResultOK);
    EXPECT_EQ(shadow->GetBounds(), (vCRect { 0, 0, 100, 40 }));
    EXPECT_EQ(shadow->GetOpacity(), 200u);
}

TEST(ShadowEffect, ProfilesFollowTheGaussianFallOff)
{
    CWidgetEffectShadow shadow;
    // A single entry is both ends and the middle at once and has to be full strength.
    ASSERT_EQ(shadow.BuildProfiles(1, 1), kResultOK);
    EXPECT_EQ(shadow.GetHorizontalProfile()[0], 1.0f);
    struct Case {
        float radius;
        int32_t width;
    };
    // The cases are a profile with room for two full tapers, one too short for them, a small
    // radius, and radius 0, which has no taper at all. The last width, 5, is what the check after
    // the loop expects to find.
    for (const Case c : { Case { 7.0f, 130 }, Case { 7.0f, 9 }, Case { 1.5f, 40 }, Case { 0.0f, 5 } }) {
        ASSERT_EQ(shadow.SetRadius(c.radius, 0), kResultOK);
        ASSERT_EQ(shadow.BuildProfiles(c.width, 3), kResultOK);
        const auto& profile = shadow.GetHorizontalProfile();
        ASSERT_EQ(profile.GetCount(), static_cast<uint32_t>(c.width));
        for (int32_t i = 0; i < c.width; ++i)
            EXPECT_NEAR(profile[static_cast<uint32_t>(i)], ProfileReference(c.width, c.radius, i), 1e-6)
                << c.radius << " " << c.width << " " << i;
    }
    // Too small: nothing changes.
    EXPECT_EQ(shadow.BuildProfiles(0, 5), kResultOK);
    EXPECT_EQ(shadow.GetHorizontalProfile().GetCount(), 5u);
}

TEST(ShadowEffect, FullStrengthInTheMiddleAndColourAlphaIgnored)
{
    // The two colours differ only in alpha and must give the same opaque result.
    for (uint32_t colour : { 0xFF102030u, 0x00102030u }) {
        Owner owner(60, 40);
        auto* shadow = PXNew<CWidgetEffectShadow>();
        ASSERT_EQ(shadow->SetColour(colour, 0), kResultOK);
        ASSERT_EQ(shadow->SetOpacity(255, 0), kResultOK);
        ASSERT_EQ(owner.widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
        CImage target(200, 200);
        FillSolid32(target, 0xFFFFFFFFu);
        // The bounds start at (-7, -7); with this origin they begin at pixel (43, 43), inside the
        // image. Owner-local (30, 20) becomes pixel (80, 70), which is 37 columns and 27 rows into
        // the bounds and so beyond the 25-entry taper of radius 7.
        target.SetOrigin({ 50, 50 });
        ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
        target.SetOrigin({ 0, 0 });
        // Owner-local (30, 20) lies where both profiles are 1.0: alpha 256 clamped to 255 copies the colour.
        EXPECT_EQ(At32(target, 80, 70), 0xFF102030u);
        // The outer corner is only touched faintly, never fully.
        EXPECT_NE(At32(target, 50 - 7, 50 - 7), 0xFF102030u);
        // Outside the bounds nothing is written.
        EXPECT_EQ(At32(target, 50 - 8, 50 - 8), 0xFFFFFFFFu);
    }
}

TEST(ShadowEffect, ClipOutsideDrawsNothingInsideTheFrame)
{
    Owner owner(30, 20);
    auto* shadow = PXNew<CWidgetEffectShadow>();
    ASSERT_EQ(shadow->SetClip(2, 0), kResultOK);
    ASSERT_EQ(owner.widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
    CImage target(100, 100);
    FillSolid32(target, 0xFFFFFFFFu);
    target.SetOrigin({ 20, 20 });
    ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
    target.SetOrigin({ 0, 0 });
    // With the origin at (20, 20), the 30 x 20 frame takes up columns 20 to 49 and rows 20 to 39.
    for (int32_t y = 20; y < 40; ++y)
        for (int32_t x = 20; x < 50; ++x)
            ASSERT_EQ(At32(target, x, y), 0xFFFFFFFFu) << x << " " << y;
    EXPECT_NE(At32(target, 50, 40), 0xFFFFFFFFu); // just outside the frame, inside the shadow
}

TEST(ShadowEffect, CastersStopTheShadow)
{
    Owner owner(20, 20);
    auto* shadow = PXNew<CWidgetEffectShadow>();
    ASSERT_EQ(owner.widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
    // The index does not matter while the list is empty: 0 stands for no caster, even for a
    // negative index.
    EXPECT_EQ(shadow->GetCaster(0), 0u); // an empty list answers none
    EXPECT_EQ(shadow->GetCaster(-3), 0u);
    ASSERT_EQ(shadow->AddCaster(7, 0), kResultOK);
    ASSERT_EQ(shadow->AddCaster(9, 0), kResultOK);
    // Adding 7 again makes it the last id, which is what an index past the end returns. A single
    // RemoveCaster(7) must still leave only 9, hence the count of 1 further down.
    ASSERT_EQ(shadow->AddCaster(7, 0), kResultOK);
    EXPECT_EQ(shadow->GetCaster(5), 7u); // past the end: the last id
    CImage target(60, 60);
    FillSolid32(target, 0xFFFFFFFFu);
    // With casters listed, Render succeeds but writes nothing. Once the last one is removed, the
    // same call darkens the same pixel.
    ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 12, 12), 0xFFFFFFFFu);
    shadow->RemoveCaster(7, 0);
    EXPECT_EQ(shadow->GetCasterCount(), 1);
    shadow->RemoveCaster(9, 0);
    ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
    EXPECT_NE(At32(target, 12, 12), 0xFFFFFFFFu);
}

TEST(GlowEffect, AddLight)
{
    struct Case {
        uint32_t pixel, colour, amount, expected;
    };
    // In the last case red is 0xF0 = 240 and gains (65280 x 64) >> 16 = 63, making 303. It is held
    // at 255 and the excess of 48 is halved, so green and blue each rise by 24 = 0x18. Light that
    // is really added also sets alpha to 0xFF, while an amount of 0 leaves it alone.
    const Case cases[] = {
        { 0x80FFFFFFu, 0xFFFFFF00u, 500, 0x80FFFFFFu }, // white is left alone, alpha too
        { 0x00000000u, 0xFF000000u, 0, 0x00000000u }, // amount 0
        { 0x00102030u, 0x00FFFFFFu, 300, 0x00102030u }, // colour alpha 0
        // k = 255 x 256; each channel gains (k x c) >> 16 = 255 c / 256.
        { 0x00000000u, 0xFF804020u, 256, 0xFF7F3F1Fu },
        // Red overflows by 2 (0xFF + 0xFF x 255 x 2 / 256 ...): spill moves (R - 255) >> 1 to green and blue.
        { 0xFFFF0000u, 0xFF020000u, 256, 0xFFFF0000u },
        { 0xFFF00000u, 0xFF400000u, 256, 0xFFFF1818u },
    };
    for (const Case& c : cases) {
        uint32_t p = c.pixel;
        CWidgetEffectGlow::AddLight(p, c.colour, c.amount);
        EXPECT_EQ(p, c.expected) << std::hex << c.pixel << " " << c.colour << std::dec << " " << c.amount;
    }
}

TEST(GlowEffect, DefaultsAndOpaqueResult)
{
    Owner owner(10, 10);
    auto* glow = PXNew<CWidgetEffectGlow>();
    EXPECT_EQ(glow->GetType(), static_cast<uint32_t>('glfx'));
    EXPECT_EQ(glow->GetColour(), 0xFFFFFF00u);
    EXPECT_EQ(glow->GetRadius(), 10.0f);
    EXPECT_EQ(glow->GetOpacity(), 100u);
    ASSERT_EQ(owner.widget.AttachOverEffect(glow, 0, 0), kResultOK);
    // Radius 10 gives a margin of 10 x 2.2 = 22 on each side with no offset, so a 54 x 54 target
    // holds the bounds exactly.
    EXPECT_EQ(glow->GetBounds(), (vCRect { -22, -22, 32, 32 }));
    CImage target(54, 54);
    // Alpha starts at 0, so the later check for 0xFF can only be met by the glow.
    FillSolid32(target, 0x00204060u);
    {
        // The inner scope ends the navigator before the effect draws into the same image.
        CImNav nav(&target);
        nav.PixelRow(27)[27] = 0xFFFFFFFFu;
    }
    target.SetOrigin({ 22, 22 });
    ASSERT_EQ(glow->Render(glow->GetBounds(), &target, 100), kResultOK);
    target.SetOrigin({ 0, 0 });
    EXPECT_EQ(At32(target, 27, 27), 0xFFFFFFFFu);
    EXPECT_EQ(At32(target, 26, 27) >> 24, 0xFFu);
    EXPECT_GT(CPixel::R(At32(target, 26, 27)), 0x20u);
}

TEST(BorderEffect, EdgesBlendInOrderAndSplitAreasDrawEachEdgeOnce)
{
    Owner owner(10, 10);
    auto* border = PXNew<CWidgetEffectBorder>();
    ASSERT_EQ(owner.widget.AttachOverEffect(border, 0, 0), kResultOK);
    EXPECT_EQ(border->GetBounds(), (vCRect { 0, 0, 10, 10 }));
    CImage whole(10, 10);
    FillSolid32(whole, 0xFF336699u);
    ASSERT_EQ(border->Render({ 0, 0, 10, 10 }, &whole, 255), kResultOK);

    // Edges are blended in the order left, top, right, bottom, and a corner gets both of its
    // edges. Two translucent blends differ from one, so the corners reveal a missing or repeated
    // edge.
    uint32_t corner = 0xFF336699u;
    CPixel::BlendOverKeepAlpha(corner, 0xA0FFFFFFu); // left
    CPixel::BlendOverKeepAlpha(corner, 0xA0FFFFFFu); // then top
    EXPECT_EQ(At32(whole, 0, 0), corner);
    uint32_t far = 0xFF336699u;
    CPixel::BlendOverKeepAlpha(far, 0x80000000u); // right
    CPixel::BlendOverKeepAlpha(far, 0x80000000u); // then bottom
    EXPECT_EQ(At32(whole, 9, 9), far);
    EXPECT_EQ(At32(whole, 5, 5), 0xFF336699u);

    // Two halves drawn separately give the same picture.
    CImage halves(10, 10);
    FillSolid32(halves, 0xFF336699u);
    // The renderer may split an area into pieces. An edge placed along the piece instead of the
    // owner's frame would appear at column 5, where the halves meet.
    ASSERT_EQ(border->Render({ 0, 0, 5, 10 }, &halves, 255), kResultOK);
    ASSERT_EQ(border->Render({ 5, 0, 10, 10 }, &halves, 255), kResultOK);
    EXPECT_EQ(golden::PixelsOf(halves), golden::PixelsOf(whole));

    // Width and dash patterns are kept but change nothing in the drawing.
    ASSERT_EQ(border->SetWidth(3.0f, 0), kResultOK);
    ASSERT_EQ(border->SetEdgePattern(15, 0x55555555u, 0), kResultOK);
    EXPECT_EQ(border->GetWidth(), 3.0f);
    CImage again(10, 10);
    FillSolid32(again, 0xFF336699u);
    ASSERT_EQ(border->Render({ 0, 0, 10, 10 }, &again, 255), kResultOK);
    EXPECT_EQ(golden::PixelsOf(again), golden::PixelsOf(whole));
}

TEST(BorderEffect, Golden)
{
    CFrameWidget frame;
    ASSERT_EQ(frame.SetVisible(1, 0), kResultOK);
    ASSERT_EQ(frame.SetSize(24, 16, 0), kResultOK);
    frame.SetColour(0xFF4080C0u, 0);
    auto* border = PXNew<CWidgetEffectBorder>();
    ASSERT_EQ(border->SetEdgeColour(CWidgetEffectBorder::kTop, 0xFFFF0000u, 0), kResultOK);
    ASSERT_EQ(border->SetEdgeColour(CWidgetEffectBorder::kBottom, 0x8000FF00u, 0), kResultOK);
    ASSERT_EQ(frame.AttachOverEffect(border, 0, 0), kResultOK);
    CImage target(24, 16);
    // Drawing through the widget puts the content down first and then the effect, so the golden
    // image covers both. The left and right edges keep their default colours.
    ASSERT_EQ(frame.DrawChild({ 0, 0, 24, 16 }, &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 5, 0), 0xFFFF0000u); // the top edge opaque red, over the left colour
    EXPECT_TRUE(golden::Matches(target, "border"));
}

TEST(GradientEffect, LinearRules)
{
    Owner owner(64, 8);
    auto* gradient = PXNew<CWidgetEffectGradient>();
    ASSERT_EQ(owner.widget.AttachOverEffect(gradient, 0, 0), kResultOK);
    // Angle 0: one colour per row, from the first point at the top to the last at the bottom.
    CImage target(64, 8);
    FillSolid32(target, 0xFF000000u);
    ASSERT_EQ(gradient->Render({ 0, 0, 64, 8 }, &target, 255), kResultOK);
    // The colour depends on the row alone, so one column is enough to check.
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(At32(target, 17, y), gradient->GetGradient().GetColourAt(y, 8)) << y;
    EXPECT_EQ(At32(target, 0, 0), 0xFF000000u);

    // Angle 0.25: from the end of the table at the left toward its start at the right.
    ASSERT_EQ(gradient->SetAngle(0.25f, 0), kResultOK);
    // At this angle only the column matters. stepY is 0, so row 3 stands for every row.
    const auto rule = gradient->MakeRule(64, 8, 0x7FF8000);
    EXPECT_LT(rule.stepX, 0);
    EXPECT_EQ(rule.stepY, 0);
    // The limits are loose because the first and last columns need not hit the ends of the 0 to
    // 4095 range; the loop after them only asks that entries never rise from left to right.
    EXPECT_GE(CWidgetEffectGradient::Entry(rule, 0, 3), 4000);
    EXPECT_LE(CWidgetEffectGradient::Entry(rule, 63, 3), 100);
    for (int32_t x = 1; x < 64; ++x)
        EXPECT_LE(CWidgetEffectGradient::Entry(rule, x, 3), CWidgetEffectGradient::Entry(rule, x - 1, 3));
}

TEST(GradientEffect, RadialAndAngularEntriesStayInTheTable)
{
    CWidgetEffectGradient gradient;
    ASSERT_EQ(gradient.SetGradientType(CWidgetEffectGradient::kRadial, 0), kResultOK);
    // In a 64 x 40 area the centre is (32, 20). The distance is scaled so that the farthest corner
    // uses up the whole table.
    auto rule = gradient.MakeRule(64, 40, 0x7FF8000);
    // Centred: the corners reach the last entry, the centre the first.
    EXPECT_EQ(CWidgetEffectGradient::Entry(rule, 0, 0), 4095);
    EXPECT_EQ(CWidgetEffectGradient::Entry(rule, 32, 20), 0);

    struct Case {
        int32_t type;
        float angle, cx, cy;
        int32_t w, h;
    };
    // Centres outside the area, angles of more than a turn, negative angles and values no integer
    // can hold. Converting NaN or 1e30 to an integer is undefined in C++, so such angles have to
    // be dealt with before the conversion.
    const Case cases[] = {
        { CWidgetEffectGradient::kRadial, 0.0f, 0.37f, 0.5f, 7, 5 },
        { CWidgetEffectGradient::kRadial, 0.0f, -3.0f, 7.0f, 9, 9 },
        { CWidgetEffectGradient::kAngular, 0.0f, 0.5f, 0.5f, 16, 16 },
        { CWidgetEffectGradient::kAngular, 2.5f, 0.1f, 0.9f, 15, 7 },
        { CWidgetEffectGradient::kAngular, -1.75f, 0.5f, 0.5f, 8, 8 },
        { CWidgetEffectGradient::kLinear, 1e30f, 0.5f, 0.5f, 8, 8 },
        { CWidgetEffectGradient::kLinear, NAN, 0.5f, 0.5f, 8, 8 },
    };
    for (const Case& c : cases) {
        CWidgetEffectGradient g;
        ASSERT_EQ(g.SetGradientType(c.type, 0), kResultOK);
        ASSERT_EQ(g.SetAngle(c.angle, 0), kResultOK);
        ASSERT_EQ(g.SetCentre(c.cx, c.cy, 0), kResultOK);
        const auto r = g.MakeRule(c.w, c.h, 0x7FF8000);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // The entry indexes a table of 4096 colours, so a single value outside 0 to 4095
                // would read beyond it.
                const int32_t e = CWidgetEffectGradient::Entry(r, x, y);
                ASSERT_TRUE(e >= 0 && e <= 4095) << c.type << " " << c.angle << " " << x << " " << y << " " << e;
            }
    }
}

TEST(GradientEffect, UnknownTypeAndBlendModeDrawNothing)
{
    Owner owner(8, 8);
    auto* gradient = PXNew<CWidgetEffectGradient>();
    ASSERT_EQ(owner.widget.AttachOverEffect(gradient, 0, 0), kResultOK);
    // A refused mode leaves the current one in place, which is still the default 0.
    EXPECT_EQ(gradient->SetBlendMode(28, 0), kResultBadArgument);
    EXPECT_EQ(gradient->GetBlendMode(), 0u);
    // Unlike the blend mode, an unknown type is accepted by its setter. Render then has to succeed
    // without touching the target.
    EXPECT_EQ(gradient->SetGradientType(3, 0), kResultOK);
    CImage target(8, 8);
    FillSolid32(target, 0xFF123456u);
    ASSERT_EQ(gradient->Render({ 0, 0, 8, 8 }, &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 4, 4), 0xFF123456u);
}

TEST(GradientEffect, Golden)
{
    struct Case {
        const char* name;
        int32_t type;
        float angle;
        float cx, cy;
    };
    const Case cases[] = {
        { "gradient-linear", CWidgetEffectGradient::kLinear, 0.125f, 0.5f, 0.5f },
        { "gradient-radial", CWidgetEffectGradient::kRadial, 0.0f, 0.25f, 0.5f },
        { "gradient-angular", CWidgetEffectGradient::kAngular, 0.1f, 0.5f, 0.5f },
    };
    for (const Case& c : cases) {
        Owner owner(32, 24);
        auto* gradient = PXNew<CWidgetEffectGradient>();
        // Adds an opaque red point halfway between the two default points, so the table is more
        // than a plain two-colour ramp.
        gradient->GetGradient().SetPoint(0xFFFF0000u, 0.5f);
        ASSERT_EQ(gradient->SetGradientType(c.type, 0), kResultOK);
        ASSERT_EQ(gradient->SetAngle(c.angle, 0), kResultOK);
        ASSERT_EQ(gradient->SetCentre(c.cx, c.cy, 0), kResultOK);
        ASSERT_EQ(owner.widget.AttachOverEffect(gradient, 0, 0), kResultOK);
        CImage target(32, 24);
        FillSolid32(target, 0xFF808080u);
        ASSERT_EQ(gradient->Render({ 0, 0, 32, 24 }, &target, 255), kResultOK);
        // Each pixel is the table colour of its entry (normal blend, opaque ramp).
        const auto rule = gradient->MakeRule(32, 24, 0x7FF8000);
        // This ties Render to Entry and the table; the golden image then pins down the rule
        // itself, which this loop would not notice changing.
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(
                    At32(target, x, y), gradient->GetGradient().GetTable()[CWidgetEffectGradient::Entry(rule, x, y)])
                    << c.name << " " << x << " " << y;
        EXPECT_TRUE(golden::Matches(target, c.name));
    }
}

TEST(TextureEffect, TintFillsInMultiplyAndTexturesTile)
{
    Owner owner(8, 6);
    auto* texture = PXNew<CWidgetEffectTexture>();
    ASSERT_EQ(owner.widget.AttachOverEffect(texture, 0, 0), kResultOK);
    CImage target(8, 6);
    FillSolid32(target, 0xFF8080C0u);
    ASSERT_EQ(texture->Render({ 0, 0, 8, 6 }, &target, 255), kResultOK);
    uint32_t expected = 0;
    const uint32_t tint = 0xFFFFFF00u;
    const uint32_t bottom = 0xFF8080C0u;
    // Without a texture the effect is a plain fill. The expected value uses the default tint and
    // the default multiply mode on the target's own colour.
    BlendMultiply(&expected, &tint, &bottom);
    EXPECT_EQ(At32(target, 3, 3), expected);

    // An 8-bit 3 x 2 texture, centred and repeating: (x + (3 - 8) / 2) mod 3, (y + (2 - 6) / 2) mod 2.
    auto* small = PXNew<CImage8>(3, 2);
    {
        CImNav8 nav(small);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(40 * (x + 3 * y));
    }
    ASSERT_EQ(texture->SetTexture(small, 0), kResultOK);
    ASSERT_EQ(texture->SetBlendMode(0, 0), kResultOK);
    FillSolid32(target, 0xFF000000u);
    ASSERT_EQ(texture->Render({ 0, 0, 8, 6 }, &target, 255), kResultOK);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // (3 - 8) / 2 is cut to -2 in integer division. C++ remainders can be negative, so 3
            // is added before the second one: x = 0 gives -2, then 1, which is the texture's
            // middle column.
            const int32_t tx = ((x - 2) % 3 + 3) % 3;
            const int32_t ty = ((y - 2) % 2 + 2) % 2;
            const uint32_t t = static_cast<uint32_t>(40 * (tx + 3 * ty));
            // The tint's alpha is scaled by the texel. The tint is opaque, so the alpha equals t:
            // for t = 200, (0xFFFFFF x 201) >> 24 = 200. Shifting the tint down by 8 first keeps
            // the product within 32 bits.
            const uint32_t top = 0x00FFFF00u | ((((tint >> 8) * (t + 1)) >> 24) << 24);
            uint32_t want = 0;
            const uint32_t black = 0xFF000000u;
            BlendNormal(&want, &top, &black);
            ASSERT_EQ(At32(target, x, y), want) << x << " " << y;
        }
}

TEST(EffectData, ChunksBuildAndAttachEffects)
{
    struct Case {
        const char* what;
        uint32_t tag;
        Bytes fields;
        int32_t group; // -1: refused
        int32_t position;
    };
    // Fields go in the order position, colour, radius, offset x, offset y, opacity, clip and
    // overlay. The radius is copied bit by bit into an integer because the writer takes 32-bit
    // words.
    const auto shad = [](int32_t position, uint32_t colour, int32_t clip, int32_t overlay) {
        Chunks c;
        float radius = 3.0f;
        uint32_t bits = 0;
        std::memcpy(&bits, &radius, 4);
        c.U32(static_cast<uint32_t>(position)).U32(colour).U32(bits).U32(2).U32(4).U32(180);
        c.U32(static_cast<uint32_t>(clip)).U32(static_cast<uint32_t>(overlay));
        return c.Get();
    };
    const Bytes whole = shad(0, 0, 0, 0);
    // Ten bytes hold the position, the colour and only half of the radius, so the read fails in
    // the middle of a field.
    const Bytes cut(whole.begin(), whole.begin() + 10);
    // The overlay field picks the group: 0 is under, 1 is top, and other values such as 2 and 5
    // mean over. Positions outside 0 to 3 refuse the chunk.
    const Case cases[] = {
        { "under", 'shad', shad(1, 0x00112233u, 0, 0), 0, 1 },
        { "top", 'glow', shad(2, 0x00112233u, 1, 1), 2, 2 },
        { "over for 2", 'shad', shad(3, 0x00112233u, 2, 2), 1, 3 },
        { "over for 5", 'shad', shad(0, 0x00112233u, 9, 5), 1, 0 },
        { "position 4", 'shad', shad(4, 0x00112233u, 0, 0), -1, 0 },
        { "position -1", 'glow', shad(-1, 0x00112233u, 0, 0), -1, 0 },
        { "cut short", 'shad', cut, -1, 0 },
        { "texture", 'txtr', {}, 0, 0 },
    };
    for (const Case& c : cases) {
        CCoWidget owner;
        ASSERT_EQ(owner.SetSize(20, 10, 0), kResultOK);
        BytesStream stream(c.fields);
        CWidgetEffectBase* effect = CreateEffectFromData(c.tag, &owner, c.tag == 'txtr' ? nullptr : stream.Get());
        if (c.group < 0) {
            // A refusal must leave nothing behind, so all four positions of all three groups are
            // checked, not just the one named in the chunk.
            EXPECT_EQ(effect, nullptr) << c.what;
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_TRUE(!owner.Effects().GetUnderEffect(i) && !owner.Effects().GetOverEffect(i)
                    && !owner.Effects().GetTopEffect(i))
                    << c.what;
            continue;
        }
        ASSERT_NE(effect, nullptr) << c.what;
        EXPECT_EQ(effect->GetGroup(), c.group) << c.what;
        CWidgetEffectBase* slot = c.group == 0 ? owner.Effects().GetUnderEffect(c.position)
            : c.group == 1                     ? owner.Effects().GetOverEffect(c.position)
                                               : owner.Effects().GetTopEffect(c.position);
        EXPECT_EQ(slot, effect) << c.what;
        if (c.tag == 'shad' || c.tag == 'glow') {
            // The cast is unchecked and relies on the glow effect being a kind of shadow effect.
            auto* s = static_cast<CWidgetEffectShadow*>(effect);
            // The chunk's red, green and blue; the class default alpha stays.
            EXPECT_EQ(s->GetColour(), 0xFF112233u) << c.what;
            EXPECT_EQ(s->GetRadius(), 3.0f);
            EXPECT_EQ(s->GetOffset(), (vCPoint { 2, 4 }));
            EXPECT_EQ(s->GetOpacity(), 180u);
        }
    }
    // Clip values: 1 inside, 2 outside, others unchanged.
    CCoWidget owner;
    ASSERT_EQ(owner.SetSize(20, 10, 0), kResultOK);
    BytesStream inside(shad(0, 0, 1, 0));
    auto* clipped = static_cast<CWidgetEffectShadow*>(CreateEffectFromData('shad', &owner, inside.Get()));
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->GetClipInside(), 1);
    // Position 1 rather than 0: taking the slot of the first effect would delete it.
    BytesStream other(shad(1, 0, 9, 0));
    auto* unchanged = static_cast<CWidgetEffectShadow*>(CreateEffectFromData('shad', &owner, other.Get()));
    ASSERT_NE(unchanged, nullptr);
    // The sum is 0 only if neither clip flag was set by the unknown value 9.
    EXPECT_EQ(unchanged->GetClipInside() + unchanged->GetClipOutside(), 0);

    EXPECT_EQ(CreateEffectFromData('xyzw', &owner, nullptr), nullptr);
}

TEST(EffectData, WithoutStreamDefaultsAttachUnderAtZero)
{
    for (uint32_t tag : { 'shad', 'glow', 'ctot', 'grdf', 'brde', 'txtr' }) {
        CCoWidget owner;
        ASSERT_EQ(owner.SetSize(20, 10, 0), kResultOK);
        // With no stream there is no position or overlay to read, so every kind ends up in the
        // same slot.
        CWidgetEffectBase* effect = CreateEffectFromData(tag, &owner, nullptr);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(owner.Effects().GetUnderEffect(0), effect);
    }
    // Without an owner the effect comes back unattached.
    CWidgetEffectBase* loose = CreateEffectFromData('brde', nullptr, nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetOwner(), nullptr);
    PXDelete(loose);
}

TEST(EffectData, BorderStylesAndActiveEdges)
{
    struct Case {
        int32_t active[4]; // top, left, right, bottom
        int32_t style;
        uint32_t top, left, right, bottom;
    };
    // An edge takes the pattern of the style only when it is active; an inactive one keeps
    // 0xFFFFFFFF. Styles 7 and -1 have no pattern of their own and give 0xFFFFFFFF on active edges
    // too.
    const Case cases[] = {
        { { 1, 0, 1, 0 }, 1, 0x55555555u, 0xFFFFFFFFu, 0x55555555u, 0xFFFFFFFFu },
        { { 1, 1, 1, 1 }, 4, 0xFCCCFCCCu, 0xFCCCFCCCu, 0xFCCCFCCCu, 0xFCCCFCCCu },
        { { 1, 1, 2, 1 }, 7, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu },
        { { 1, 1, 1, 1 }, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu },
        { { 0, 0, 0, 1 }, 3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xF0F0F0F0u },
    };
    for (const Case& c : cases) {
        Chunks fields;
        float width = 2.5f;
        uint32_t bits = 0;
        std::memcpy(&bits, &width, 4);
        // Position, then the colours for top, left, right and bottom, and the active flags in the
        // same order. Four different colours make any swapped pair visible. Style, width, opacity
        // and overlay follow.
        fields.U32(0).U32(0x11111111u).U32(0x22222222u).U32(0x33333333u).U32(0x44444444u);
        for (int32_t a : c.active)
            fields.U32(static_cast<uint32_t>(a));
        fields.U32(static_cast<uint32_t>(c.style)).U32(bits).U32(99).U32(1);
        BytesStream stream(fields.Get());
        CCoWidget owner;
        ASSERT_EQ(owner.SetSize(20, 10, 0), kResultOK);
        auto* border = static_cast<CWidgetEffectBorder*>(CreateEffectFromData('brde', &owner, stream.Get()));
        ASSERT_NE(border, nullptr);
        // The overlay value 1 selects the top group, and position 0 comes from the first field.
        EXPECT_EQ(owner.Effects().GetTopEffect(0), border);
        EXPECT_EQ(border->GetEdgePattern(CWidgetEffectBorder::kTop), c.top) << c.style;
        EXPECT_EQ(border->GetEdgePattern(CWidgetEffectBorder::kLeft), c.left) << c.style;
        EXPECT_EQ(border->GetEdgePattern(CWidgetEffectBorder::kRight), c.right) << c.style;
        EXPECT_EQ(border->GetEdgePattern(CWidgetEffectBorder::kBottom), c.bottom) << c.style;
        EXPECT_EQ(border->GetEdgeColour(CWidgetEffectBorder::kTop), 0x11111111u);
        EXPECT_EQ(border->GetEdgeColour(CWidgetEffectBorder::kLeft), 0x22222222u);
        EXPECT_EQ(border->GetEdgeColour(CWidgetEffectBorder::kRight), 0x33333333u);
        EXPECT_EQ(border->GetEdgeColour(CWidgetEffectBorder::kBottom), 0x44444444u);
        EXPECT_EQ(border->GetWidth(), 2.5f);
        EXPECT_EQ(border->GetOpacity(), 99u);
    }
}

TEST(EffectData, GradientPointsModesAndCounts)
{
    // The count is passed apart from the points so that a chunk can claim more points than it
    // holds.
    auto gradient = [](int32_t blend, int32_t count, const std::vector<std::pair<uint32_t, float>>& points) {
        Chunks c;
        auto real = [&c](float v) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, 4);
            c.U32(bits);
        };
        // Position, angle, blend mode, type, centre x and centre y come first, then the count and
        // its points, then opacity and overlay. Overlay 2 puts the effect in the over group.
        c.U32(2);
        real(0.25f);
        c.U32(static_cast<uint32_t>(blend)).U32(1);
        real(0.5f);
        real(0.75f);
        c.U32(static_cast<uint32_t>(count));
        for (const auto& [colour, location] : points) {
            c.U32(colour);
            real(location);
        }
        c.U32(128).U32(2);
        return c.Get();
    };
    CCoWidget owner;
    ASSERT_EQ(owner.SetSize(20, 10, 0), kResultOK);
    {
        BytesStream stream(gradient(5, 0, {}));
        auto* g = static_cast<CWidgetEffectGradient*>(CreateEffectFromData('grdf', &owner, stream.Get()));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(owner.Effects().GetOverEffect(2), g);
        EXPECT_EQ(g->GetGradient().GetPointCount(), 2); // the two default points kept
        EXPECT_EQ(g->GetBlendMode(), 5u);
        EXPECT_EQ(g->GetGradientType(), 1);
        EXPECT_EQ(g->GetAngle(), 0.25f);
        EXPECT_EQ(g->GetCentreY(), 0.75f);
        EXPECT_EQ(g->GetOpacity(), 128u);
    }
    {
        // This chunk names the same position on the same owner, so the gradient of the previous
        // block is deleted. The separate scopes keep its pointer from being used again.
        BytesStream stream(gradient(0, 2, { { 0xFF0000FFu, 0.0f }, { 0xFF00FF00u, 0.5f } }));
        auto* g = static_cast<CWidgetEffectGradient*>(CreateEffectFromData('grdf', &owner, stream.Get()));
        ASSERT_NE(g, nullptr);
        // The point at 0.0 takes the place of the first default, the one at 0.5 goes in between
        // and the last default stays, which makes three.
        ASSERT_EQ(g->GetGradient().GetPointCount(), 3);
        EXPECT_EQ(g->GetGradient().GetPoint(0).colour, 0xFF0000FFu); // location 0 replaces the first
        EXPECT_EQ(g->GetGradient().GetPoint(1).colour, 0xFF00FF00u);
    }
    // Refused: a blend mode without a procedure, a count beyond the data.
    for (const Bytes& bad : { gradient(28, 0, {}), gradient(-1, 0, {}), gradient(0, 0x10000000, {}) }) {
        CCoWidget fresh;
        ASSERT_EQ(fresh.SetSize(20, 10, 0), kResultOK);
        BytesStream stream(bad);
        EXPECT_EQ(CreateEffectFromData('grdf', &fresh, stream.Get()), nullptr);
        EXPECT_EQ(fresh.Effects().GetOverEffect(2), nullptr);
    }
}

TEST(EffectData, ColourAndFrameWidgetDataWithEffectChunksLoad)
{
    Chunks border;
    float width = 1.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &width, 4);
    // In a widget's block the effect's fields are preceded by its tag. Position 1 and overlay 2
    // lead to the second over slot.
    border.U32('brde').U32(1).U32(0xFFFF0000u).U32(0xFF00FF00u).U32(0xFF0000FFu).U32(0xFFFFFFFFu);
    border.U32(1).U32(1).U32(1).U32(1).U32(0).U32(bits).U32(255).U32(2);
    Chunks block;
    block.Tag('colr', 0xFF202020u).Raw(border.Get());
    for (int32_t kind = 0; kind < 2; ++kind) {
        BytesStream stream(block.Block());
        CCoWidget colour;
        CFrameWidget frame;
        // Both kinds are read through the base reference, so the frame widget has to accept the
        // same block as the colour widget.
        CCoWidget& widget = kind == 0 ? colour : frame;
        ASSERT_EQ(widget.ReadData(stream.Get()), kResultOK);
        EXPECT_EQ(widget.GetColour(), 0xFF202020u);
        ASSERT_NE(widget.Effects().GetOverEffect(1), nullptr);
        // The tag in the data, 'brde', is not the type the effect reports.
        EXPECT_EQ(widget.Effects().GetOverEffect(1)->GetType(), static_cast<uint32_t>('bdfx'));
    }
    // A block whose effect chunk names position 7 is refused.
    Chunks badBorder;
    badBorder.U32('brde').U32(7);
    // Eleven zeros and the overlay complete the chunk to its full length, so the position is the
    // reason for the refusal and not missing data.
    for (int32_t i = 0; i < 11; ++i)
        badBorder.U32(0);
    badBorder.U32(1);
    Chunks badBlock;
    badBlock.Raw(badBorder.Get());
    BytesStream bad(badBlock.Block());
    CCoWidget refused;
    EXPECT_NE(refused.ReadData(bad.Get()), kResultOK);
}

namespace {

// The blurred, shifted shape the cutout's coverage is made of, computed here from the formula: work
// (x + m, y + m) = 255 x 257 over the frame, blurred; coverage = ((255 + 1) x (0xFFFF - work (x + m -
// 1, y + m - 1))) >> 16 for the default offset (1, 1).
std::vector<uint8_t> CutoutReference(int32_t w, int32_t h, float radius)
{
    // The radius must give a margin of at least 1, since the shifted read below starts at column
    // and row m - 1. Radius 1 gives 2.
    const int32_t m = static_cast<int32_t>(radius * 2.2f);
    CImage work(w + 2 * m, h + 2 * m);
    {
        CImNav nav(&work);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                nav.PixelRow(y + m)[x + m] = 255u * 257u;
    }
    EXPECT_NE(BlurImage(&work, radius, WordHalf::Low), 0u);
    std::vector<uint8_t> out;
    CImNav nav(&work);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Only the low half of each word was blurred. Where the shape is still solid the
            // difference is 0 and so is the coverage; where nothing is left, (256 x 0xFFFF) >> 16
            // gives 255.
            const uint32_t blurred = nav.PixelRow(y + m - 1)[x + m - 1] & 0xFFFFu;
            out.push_back(static_cast<uint8_t>((256u * (0xFFFFu - blurred)) >> 16));
        }
    return out;
}

} // namespace

TEST(CutoutEffect, DarkensTheInnerTopAndLeftEdges)
{
    Owner owner(20, 12);
    auto* cutout = PXNew<CWidgetEffectCutout>();
    ASSERT_EQ(owner.widget.AttachOverEffect(cutout, 0, 0), kResultOK);
    // Attaching has already built the mask, before any drawing.
    ASSERT_NE(cutout->GetCoverageMask(), nullptr);
    CImage target(20, 12);
    FillSolid32(target, 0xFFFFFFFFu);
    ASSERT_EQ(cutout->Render({ 0, 0, 20, 12 }, &target, 255), kResultOK);
    const std::vector<uint8_t> coverage = CutoutReference(20, 12, 1.0f);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            uint32_t want = 0xFFFFFFFFu;
            // Opacity 255 counts as 256, so after the shift the coverage itself is the mixing
            // amount.
            CPixel::MixColour(want, (256u * coverage[static_cast<size_t>(y * 20 + x)]) >> 8, 0xFF000000u);
            ASSERT_EQ(At32(target, x, y), want) << x << " " << y;
        }
    // Column 0 looks up work column 1, just outside the shape that starts at 2, and so is
    // darkened. Column 19 looks up column 20, still within the shape, whose last column is 21.
    EXPECT_LT(CPixel::R(At32(target, 0, 6)), 0xFFu); // the left edge darkened
    EXPECT_EQ(At32(target, 19, 6), 0xFFFFFFFFu); // the right edge not
    EXPECT_EQ(At32(target, 10, 6), 0xFFFFFFFFu);
    EXPECT_TRUE(golden::Matches(target, "cutout"));
}

TEST(ShadowEffect, ImageShapedShadowFollowsTheAlpha)
{
    // An image widget whose image is a 12 x 12 opaque square in a 20 x 20 frame, the rest transparent.
    CImWidget widget;
    ASSERT_EQ(widget.SetVisible(1, 0), kResultOK);
    ASSERT_EQ(widget.SetSize(20, 20, 0), kResultOK);
    auto* image = PXNew<CImage>(20, 20);
    {
        CImNav nav(image);
        for (int32_t y = 4; y < 16; ++y)
            for (int32_t x = 4; x < 16; ++x)
                nav.PixelRow(y)[x] = 0xFF000000u;
    }
    // The image is filled and set before the shadow is attached, so its alpha is there when the
    // mask is built.
    ASSERT_EQ(widget.SetImage(image, 0, 0), kResultOK);
    auto* shadow = PXNew<CWidgetEffectShadow>();
    ASSERT_EQ(shadow->SetOffset({ 0, 0 }, 0), kResultOK);
    ASSERT_EQ(shadow->SetRadius(2.0f, 0), kResultOK);
    ASSERT_EQ(shadow->SetOpacity(255, 0), kResultOK);
    ASSERT_EQ(widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
    ASSERT_NE(shadow->GetShadowMask(), nullptr);
    // Radius 2 gives a margin of 4, from 4.4 cut off, on both sides.
    EXPECT_EQ(shadow->GetShadowMask()->Width(), 20 + 2 * 4);
    CImage target(28, 28);
    FillSolid32(target, 0xFFFFFFFFu);
    target.SetOrigin({ 4, 4 });
    ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
    target.SetOrigin({ 0, 0 });
    // With the origin at (4, 4) this is owner-local (10, 10), inside the square that spans 4 to
    // 15. The pixel at (7, 14) is local (3, 10), one column to the left of it.
    EXPECT_EQ(At32(target, 14, 14), 0xFF000000u); // under the square's middle: full coverage
    EXPECT_EQ(At32(target, 4, 4), 0xFFFFFFFFu); // far from the square: none
    EXPECT_NE(At32(target, 7, 14), 0xFFFFFFFFu); // the blurred edge reaches out

    // Clip outside removes the shadow under the owner's opaque pixels.
    EXPECT_EQ(shadow->SetClip(2, 0), kResultOK);
    FillSolid32(target, 0xFFFFFFFFu);
    target.SetOrigin({ 4, 4 });
    ASSERT_EQ(shadow->Render(shadow->GetBounds(), &target, 255), kResultOK);
    target.SetOrigin({ 0, 0 });
    EXPECT_EQ(At32(target, 14, 14), 0xFFFFFFFFu);
    // This pixel is within the frame but the image is transparent there, so the shadow stays. For
    // an image the clip follows the alpha, not the frame's rectangle.
    EXPECT_NE(At32(target, 7, 14), 0xFFFFFFFFu);
}

TEST(ImageEffects, AnImageSmallerThanTheFrameIsReadOnlyWhereItIs)
{
    // The frame is 16 x 12 but the image only 5 x 3: every effect reads the image inside its size and
    // treats the rest of the frame as transparent (the address sanitizer checks the reads).
    CImWidget widget;
    ASSERT_EQ(widget.SetVisible(1, 0), kResultOK);
    ASSERT_EQ(widget.SetSize(16, 12, 0), kResultOK);
    ASSERT_EQ(widget.SetImage(PXNew<CImage>(5, 3), 0, 0), kResultOK);
    {
        CImNav nav(widget.GetImage());
        const uint32_t opaque = 0xFF000000u;
        // Makes the whole small image opaque before the effects are attached, so alpha 0 in the
        // cached pictures can only come from outside the 5 x 3 area.
        nav.Fill(&opaque);
    }
    auto* shadow = PXNew<CWidgetEffectShadow>();
    auto* cutout = PXNew<CWidgetEffectCutout>();
    auto* gradient = PXNew<CWidgetEffectGradient>();
    auto* texture = PXNew<CWidgetEffectTexture>();
    ASSERT_EQ(widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
    ASSERT_EQ(widget.AttachOverEffect(cutout, 0, 0), kResultOK);
    ASSERT_EQ(widget.AttachOverEffect(gradient, 1, 0), kResultOK);
    ASSERT_EQ(widget.AttachOverEffect(texture, 2, 0), kResultOK);
    ASSERT_NE(gradient->GetCachedImage(), nullptr);
    // (10, 10) is in the frame but beyond the image; (2, 2) is within both. The casts are needed
    // because At32 is given a changeable image.
    EXPECT_EQ(At32(*const_cast<CImage*>(gradient->GetCachedImage()), 10, 10) >> 24, 0u);
    EXPECT_EQ(At32(*const_cast<CImage*>(gradient->GetCachedImage()), 2, 2) >> 24, 0xFFu);
    ASSERT_NE(texture->GetShapeImage(), nullptr);
    CImage target(60, 60);
    target.SetOrigin({ 20, 20 });
    // The area reaches 20 pixels and more beyond the frame, enough for the default shadow, so
    // every effect is drawn in full.
    EXPECT_EQ(widget.DrawChild({ -20, -20, 40, 40 }, &target, 255), kResultOK);
}

TEST(ShadowEffect, RadiiFromDataThatCannotBeUsedAreHeld)
{
    // NaN, huge and negative radii, as a chunk may carry them: the margin stays within 0..32767, the
    // taper within the profile, and drawing reads only inside the profiles.
    for (float radius : { NAN, 1e30f, -1e30f, -5.0f, 0.0f }) {
        for (int32_t shaped = 0; shaped < 2; ++shaped) {
            CImWidget owner;
            ASSERT_EQ(owner.SetVisible(1, 0), kResultOK);
            ASSERT_EQ(owner.SetSize(12, 8, 0), kResultOK);
            // Each radius is tried on an owner marked opaque and on one that is not.
            if (!shaped)
                owner.SetObltFlag(1);
            auto* shadow = PXNew<CWidgetEffectShadow>();
            EXPECT_EQ(shadow->SetRadius(radius, 0), kResultOK);
            // Converting NaN or 1e30 to an integer is undefined, so the radius has to be limited
            // before the margin is computed from it.
            EXPECT_GE(shadow->Margin(), 0);
            EXPECT_LE(shadow->Margin(), 32767);
            const int32_t result = owner.AttachUnderEffect(shadow, 0, 0);
            if (result != kResultOK)
                continue; // refused cleanly: the work image could not be made
            CImage target(40, 40);
            target.SetOrigin({ 10, 10 });
            // The area is the whole 40 x 40 target seen from its origin. Only the result is
            // checked, as the pixels depend on how the radius was limited.
            EXPECT_EQ(shadow->Render({ -10, -10, 30, 30 }, &target, 255), kResultOK) << radius;
            auto* cutout = PXNew<CWidgetEffectCutout>();
            EXPECT_EQ(cutout->SetRadius(radius, 0), kResultOK);
            if (owner.AttachOverEffect(cutout, 0, 0) == kResultOK) {
                EXPECT_EQ(cutout->Render({ 0, 0, 12, 8 }, &target, 255), kResultOK) << radius;
            }
        }
    }
}

TEST(ShadowEffect, OffsetsFromDataAreHeldWithinFrameRange)
{
    // INT32_MIN + 2 can still be negated without overflow, which INT32_MIN itself could not. The
    // last value is only 5 beyond the limit of 2 to the power of 29.
    for (int32_t offset : { INT32_MIN + 2, INT32_MAX, -(1 << 29) - 5 }) {
        Owner owner(16, 8);
        auto* shadow = PXNew<CWidgetEffectShadow>();
        ASSERT_EQ(shadow->SetOffset({ offset, -offset }, 0), kResultOK);
        // Widened to 64 bits first, so that taking the absolute value cannot overflow even if the
        // offset was not limited.
        EXPECT_LE(std::abs(static_cast<int64_t>(shadow->GetOffset().x)), int64_t { 1 } << 29);
        ASSERT_EQ(owner.widget.AttachUnderEffect(shadow, 0, 0), kResultOK);
        auto* cutout = PXNew<CWidgetEffectCutout>();
        ASSERT_EQ(owner.widget.AttachOverEffect(cutout, 0, 0), kResultOK);
        // Set after attaching, so the cutout has to cope with a new offset while it already has an
        // owner.
        ASSERT_EQ(cutout->SetOffset({ offset, 4 }, 0), kResultOK);
        CImage target(16, 8);
        FillSolid32(target, 0xFFFFFFFFu);
        EXPECT_EQ(cutout->Render({ 0, 0, 16, 8 }, &target, 255), kResultOK);
        EXPECT_EQ(shadow->Render({ 0, 0, 16, 8 }, &target, 255), kResultOK);
    }
}
