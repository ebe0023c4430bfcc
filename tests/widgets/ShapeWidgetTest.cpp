#include <widgets/CRoRectWidget.h>
#include <widgets/CShadWidget.h>
#include <widgets/CWidgetEffectShadow.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/PixelHooks.h>
#include <tests/support/ImagePixels.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/widgets/GoldenImage.h>
#include <tests/widgets/WidgetDataBytes.h>
#include <widgets/CWidgetFactory.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kFill = 0xFFFFFFFFu;
constexpr uint32_t kBorder = 0xFF000000u;

// The widget's generated picture, decoded when it is kept compressed.
CImage Picture(CRoRectWidget& widget)
{
    return CImage(widget.GetImage());
}

uint32_t Mix(uint32_t p, uint32_t q, uint32_t a)
{
    LerpPremultiplied(p, q, a);
    return p;
}

// A rounded rectangle of w x h with the given settings, rendered once.
void Make(CRoRectWidget& widget, int32_t w, int32_t h, float radius, float border, float band, uint32_t corners)
{
    widget.SetColour(kFill, 0);
    ASSERT_EQ(widget.SetRadius(radius, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetBorderWidth(border, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetTopBandHeight(band, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetCorners(corners, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetSize(w, h, 0), kResultOK);
    ASSERT_NE(widget.GetImage(), nullptr);
}

// Records the sources the pixel writer is given.
struct WriteSpy {
    static inline std::vector<uint32_t> sources;
    static void Write(uint32_t* destination, const uint32_t* source)
    {
        sources.push_back(*source);
        WritePixelKeepAlpha(destination, source);
    }
};

} // namespace

TEST(CRoRectWidget, StraightBorderWidths)
{
    CRoRectWidget widget;
    Make(widget, 100, 40, 0.0f, 2.0f, 0.0f, 15);
    CImage p = Picture(widget);
    EXPECT_EQ(widget.IsImageCompressed(), 0); // no rounded corner: kept plain
    for (int32_t y : { 0, 1, 38, 39 })
        EXPECT_EQ(At32(p, 50, y), kBorder) << y;
    for (int32_t x : { 0, 1, 98, 99 })
        EXPECT_EQ(At32(p, x, 20), kBorder) << x;
    EXPECT_EQ(At32(p, 2, 2), kFill);

    // Border width 1.5: column 1 (and W - 2) is the fill blended half way (a = 128) toward the border.
    ASSERT_EQ(widget.SetBorderWidth(1.5f, 1, 0), kResultOK);
    CImage half = Picture(widget);
    EXPECT_EQ(At32(half, 1, 20), Mix(kFill, kBorder, 128));
    EXPECT_EQ(At32(half, 98, 20), Mix(kFill, kBorder, 128));
    EXPECT_EQ(At32(half, 0, 20), kBorder);

    // Top band 10 over border 2: rows 0-9 border, row 10 fill.
    ASSERT_EQ(widget.SetBorderWidth(2.0f, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetTopBandHeight(10.0f, 1, 0), kResultOK);
    CImage band = Picture(widget);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(At32(band, 50, y), kBorder) << y;
    EXPECT_EQ(At32(band, 50, 10), kFill);
}

TEST(CRoRectWidget, Corners)
{
    CRoRectWidget widget;
    Make(widget, 100, 40, 20.0f, 0.0f, 0.0f, CRoRectWidget::kTopLeft | CRoRectWidget::kBottomLeft);
    EXPECT_EQ(widget.IsImageCompressed(), 1); // rounded corners: kept compressed
    CImage p = Picture(widget);
    EXPECT_EQ(At32(p, 0, 0), 0u);
    EXPECT_EQ(At32(p, 0, 39), 0u);
    EXPECT_EQ(At32(p, 99, 0), kFill); // the right corners stay square
    EXPECT_EQ(At32(p, 99, 39), kFill);
    // Border width 0: the arc is anti-aliased, colour unchanged, alpha between 0 and 255. Along the
    // (6, 5) lies at distance sqrt(14^2 + 15^2) = 20.52 from the centre (20, 20).
    const uint32_t edge = At32(p, 6, 5);
    const float distance = std::sqrt(14.0f * 14.0f + 15.0f * 15.0f);
    const uint32_t a = static_cast<uint32_t>(std::lround((20.0f + 1.0f - distance) * 255.0f));
    EXPECT_EQ(edge & 0x00FFFFFFu, kFill & 0x00FFFFFFu);
    EXPECT_EQ(edge >> 24, ((a + 1) * (kFill >> 8)) >> 24);
    EXPECT_EQ(At32(p, 20, 20), kFill);

    // A radius larger than half the shorter side: only rows and columns up to half of it are visited.
    CRoRectWidget big;
    Make(big, 40, 20, 30.0f, 0.0f, 0.0f, 15);
    CImage q = Picture(big);
    EXPECT_EQ(At32(q, 0, 0), 0u);
    // Beyond n = min(32, 10) rows and columns from each corner nothing is touched.
    EXPECT_EQ(At32(q, 11, 0), kFill);
    EXPECT_EQ(At32(q, 11, 9), kFill);
    EXPECT_EQ(At32(q, 5, 11) >> 24, 0u); // visited from the bottom-left corner, outside its arc
}

TEST(CRoRectWidget, GoldenAndFormula)
{
    CRoRectWidget widget;
    const uint32_t border = 0xFF2060A0u;
    ASSERT_EQ(widget.SetBorderColour(&border, 0, 0), kResultOK);
    Make(widget, 48, 32, 8.0f, 1.5f, 6.0f, 15);
    widget.SetColour(0xFFF0E0D0u, 0);
    ASSERT_EQ(widget.SetRadius(8.0f, 1, 0), kResultOK);
    CImage p = Picture(widget);
    // Away from the corners the bands follow the straight rules: top band 6, border 1.5.
    EXPECT_EQ(At32(p, 24, 5), border);
    EXPECT_EQ(At32(p, 24, 6), 0xFFF0E0D0u);
    EXPECT_EQ(At32(p, 1, 16), Mix(0xFFF0E0D0u, border, 128));
    EXPECT_EQ(At32(p, 24, 31), border);
    EXPECT_EQ(At32(p, 0, 0), 0u);
    EXPECT_TRUE(golden::Matches(p, "rorect"));
}

TEST(CRoRectWidget, ChunksAndImageSettersDoNothing)
{
    ResourceFileWriter file;
    file.AddResource('rrwg', 1, u"Panel",
        Chunks()
            .Real('xsiz', 30)
            .Real('ysiz', 20)
            .Tag('colr', 0xFF112233u)
            .Real('rrad', 5.0f)
            .Real('rbwd', 1.0f)
            .Real('rtbh', 4.0f)
            .Tag('rbcl', 0xFF445566u)
            .Tag('rctl', 0)
            .Tag('rcbr', 0)
            .Tag('rctr', 1)
            .Block());
    BytesStream stream(file.Bytes());
    CWidget* made = CreateWidgetByName(vCString(u"Panel"), stream.Get());
    ASSERT_NE(made, nullptr);
    auto* widget = static_cast<CRoRectWidget*>(made);
    EXPECT_EQ(widget->GetRadius(), 5.0f);
    EXPECT_EQ(widget->GetBorderWidth(), 1.0f);
    EXPECT_EQ(widget->GetTopBandHeight(), 4.0f);
    uint32_t colour = 0;
    widget->GetBorderColour(colour);
    EXPECT_EQ(colour, 0xFF445566u);
    EXPECT_EQ(widget->GetCorners(), CRoRectWidget::kTopRight | CRoRectWidget::kBottomLeft);
    CImage* before = widget->GetImage();
    EXPECT_EQ(widget->SetImage(nullptr, 0, 0), kResultOK);
    EXPECT_EQ(widget->SelectNextImage(0, 0), kResultOK);
    EXPECT_EQ(widget->GetImage(), before);
    PXDelete(made);
}

TEST(CShadWidget, Profiles)
{
    auto g = [](double s, int32_t d) {
        const float sd = static_cast<float>(s) * static_cast<float>(d);
        return static_cast<float>(std::exp(-0.5 * static_cast<double>(sd) * static_cast<double>(sd)));
    };
    {
        CShadWidget widget; // bottom only, whole height
        ASSERT_EQ(widget.SetSize(4, 8, 0), kResultOK);
        ASSERT_EQ(widget.ComputeProfiles(), kResultOK);
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(widget.GetVerticalProfile()[static_cast<uint32_t>(y)], g(0.5, y)) << y;
        EXPECT_EQ(widget.GetHorizontalProfile()[3], 1.0f);
    }
    {
        CShadWidget widget;
        ASSERT_EQ(widget.SetSides(CShadWidget::kRight, 0), kResultOK);
        ASSERT_EQ(widget.SetRadius(2.0f, 0), kResultOK);
        ASSERT_EQ(widget.SetSize(20, 3, 0), kResultOK);
        ASSERT_EQ(widget.ComputeProfiles(), kResultOK);
        const auto& h = widget.GetHorizontalProfile();
        for (uint32_t x = 0; x <= 12; ++x)
            EXPECT_EQ(h[x], 1.0f) << x;
        for (int32_t d = 0; d < 7; ++d)
            EXPECT_EQ(h[static_cast<uint32_t>(13 + d)], g(3.5 / 7.0, d)) << d;
        EXPECT_EQ(widget.SetRadius(0.0f, 0), kResultOK); // n = 0: no fade
        ASSERT_EQ(widget.ComputeProfiles(), kResultOK);
        EXPECT_EQ(widget.GetHorizontalProfile()[19], 1.0f);
        // Both sides with a radius beyond half the width: the two fades meet in the middle.
        EXPECT_EQ(widget.SetSides(CShadWidget::kLeft | CShadWidget::kRight, 0), kResultOK);
        EXPECT_EQ(widget.SetRadius(10.0f, 0), kResultOK);
        ASSERT_EQ(widget.ComputeProfiles(), kResultOK);
        const float s = 3.5f / 35.0f;
        for (int32_t d = 0; d < 10; ++d) {
            EXPECT_EQ(widget.GetHorizontalProfile()[static_cast<uint32_t>(9 - d)], g(s, d));
            EXPECT_EQ(widget.GetHorizontalProfile()[static_cast<uint32_t>(10 + d)], g(s, d));
        }
    }
    {
        // One pixel wide, fading across the whole width: there is no width to divide by; no fade.
        CShadWidget widget;
        ASSERT_EQ(widget.SetSides(CShadWidget::kLeft | CShadWidget::kRight | CShadWidget::kBottom, 0), kResultOK);
        ASSERT_EQ(widget.SetSize(1, 1, 0), kResultOK);
        ASSERT_EQ(widget.ComputeProfiles(), kResultOK);
        EXPECT_EQ(widget.GetHorizontalProfile()[0], 1.0f);
        EXPECT_EQ(widget.GetVerticalProfile()[0], 1.0f);
    }
    {
        CShadWidget widget;
        CImage target(4, 4);
        EXPECT_EQ(widget.Draw({ 0, 0, 4, 4 }, &target, 255), kResultOK); // 0 x 0: nothing
        EXPECT_TRUE(widget.AreProfilesStale());
    }
}

TEST(CShadWidget, DrawsThroughThePixelWriterAndGolden)
{
    CShadWidget widget;
    widget.SetColour(0x00203040u, 0);
    ASSERT_EQ(widget.SetSize(2, 8, 0), kResultOK);
    WriteSpy::sources.clear();
    PixelWriteProc saved = PixelWriteHook;
    PixelWriteHook = &WriteSpy::Write;
    CImage target(2, 8);
    ASSERT_EQ(widget.Draw({ 0, 0, 2, 8 }, &target, 200), kResultOK);
    PixelWriteHook = saved;
    ASSERT_EQ(WriteSpy::sources.size(), 16u);
    EXPECT_EQ(WriteSpy::sources[0], 0xC8203040u); // row 0 at the full opacity 200
    const float last = 200.0f * static_cast<float>(std::exp(-0.5 * 3.5 * 3.5));
    EXPECT_EQ(WriteSpy::sources[15] >> 24, static_cast<uint32_t>(std::lround(last)));

    CShadWidget shade;
    shade.SetColour(0xFF000040u, 0);
    ASSERT_EQ(shade.SetSides(CShadWidget::kBottom | CShadWidget::kRight | CShadWidget::kLeft, 0), kResultOK);
    ASSERT_EQ(shade.SetRadius(3.0f, 0), kResultOK);
    ASSERT_EQ(shade.SetSize(32, 16, 0), kResultOK);
    CImage picture(32, 16);
    {
        CImNav nav(&picture);
        const uint32_t white = 0xFFFFFFFFu;
        nav.Fill(&white);
    }
    ASSERT_EQ(shade.Draw({ 0, 0, 32, 16 }, &picture, 255), kResultOK);
    EXPECT_TRUE(golden::Matches(picture, "shade"));
}

namespace {

// A widget whose image cannot be rebuilt, as an image-making widget out of memory.
class FailingRebuild : public CCoWidget {
public:
    [[nodiscard]] int32_t RebuildImage() override { return kResultOutOfMemory; }
};

} // namespace

TEST(WidgetTree, AChildWhoseLayoutFailsIsNotKeptInTheList)
{
    // The factory deletes a child that could not be added; the parent must not list it any more (it
    // would delete it a second time).
    CWidget parent;
    ASSERT_EQ(parent.SetSize(50, 50, 0), kResultOK);
    auto* child = PXNew<FailingRebuild>();
    // Sized by its positioner only, as the data reader does: the frame is computed when it is added.
    child->GetPositioner().width = 10;
    child->GetPositioner().height = 10;
    EXPECT_EQ(parent.AddChild(child, 0), kResultOutOfMemory);
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_EQ(child->GetParent(), nullptr);
    PXDelete(child);
}

TEST(WidgetTree, ProfilesLongerThanAnyPictureAreRefused)
{
    // A frame from data may be 2^29 pixels long: its profiles would be gigabytes.
    CShadWidget shade;
    ASSERT_EQ(shade.SetSize(1 << 21, 4, 0), kResultOK);
    EXPECT_EQ(shade.ComputeProfiles(), kResultOutOfMemory);
    EXPECT_TRUE(shade.AreProfilesStale());
    CCoWidget owner;
    ASSERT_EQ(owner.SetSize(4, 1 << 21, 0), kResultOK);
    auto* shadow = PXNew<CWidgetEffectShadow>();
    EXPECT_EQ(owner.AttachUnderEffect(shadow, 0, 0), kResultOutOfMemory);
    owner.Effects().DeleteUnderEffect(0);
}
