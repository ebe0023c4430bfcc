// The diamond picker inside a plain parent: touches on the diamond give lightness across and saturation
// down (projected onto the nearest edge above or below it), the ring gives the hue, the auto-trace cover
// turns automatic trace off instead of picking, and the markers stay put while the picker is hidden.

#include <tests/ui/panels/PaneFixture.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <ui/panels/CDiamondPicker.h>
#include <widgets/CImWidget.h>
#include <widgets/CXFormWidget.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace panetest;

namespace {

class DiamondPickerTest : public PaneFixture {
protected:
    void SetUp() override
    {
        PaneFixture::SetUp();
        parent = PXNew<CWidget>();
        ASSERT_EQ(parent->SetSize(300, 300, 0), kResultOK);
        ASSERT_EQ(main->AddChild(parent, 0), kResultOK);
        ASSERT_EQ(picker.Create(parent, { 0, 0, 200, 200 }, &owner), kResultOK);
        ASSERT_NE(picker.GetDiamond(), nullptr);
    }
    // The colour the picker sent last to its owner.
    const CColourFloats* Sent() const
    {
        for (auto it = owner.heard.rbegin(); it != owner.heard.rend(); ++it) {
            if (it->id == ResourceIds::kMsgDiamondColour)
                return reinterpret_cast<const CColourFloats*>(it->data);
        }
        return nullptr;
    }
    void Press(CWidget* widget, vCPoint point)
    {
        intptr_t handled = 0;
        EXPECT_EQ(widget->CallPointerHook(&handled, point, 0), 0);
        EXPECT_EQ(handled, reinterpret_cast<intptr_t>(widget)); // the picker claims its widgets' touches
    }

    CWidget* parent { nullptr };
    RecordingOwner owner;
    CDiamondPicker picker;
};

TEST_F(DiamondPickerTest, DiamondTouchesGiveLightnessAndSaturationAndProjectOntoTheNearestEdge)
{
    CImWidget* diamond = picker.GetDiamond();
    // 200 x 200: the diamond is 131 pixels wide about 65, R = 17/26 x 100 - 2 = 63.38.
    ASSERT_EQ(diamond->GetWidth(), 131);
    const float radius = picker.DiamondRadius();
    ASSERT_NEAR(radius, 63.3846f, 1e-3f);
    struct Case {
        const char* what;
        vCPoint point;
        float lightness;
        float saturation;
    };
    const auto l = [&](double dx) { return static_cast<float>(0.5 + dx / static_cast<double>(radius) / 2.0); };
    const Case cases[] = {
        { "centre", { 65, 65 }, 0.5f, 0.5f },
        // At the side corners the half height is 0: above the centre line full saturation, below none.
        { "left corner, above", { 65 - 64, 64 }, 0.0f, 1.0f },
        { "left corner, on the line", { 65 - 64, 65 }, 0.0f, 0.0f },
        { "right corner, below", { 65 + 64, 66 }, 1.0f, 0.0f },
        { "just above the top corner", { 65, 1 }, 0.5f, 1.0f },
        { "just below the bottom corner", { 65, 129 }, 0.5f, 0.0f },
        { "inside, right of centre", { 95, 65 }, l(30), 0.5f },
        // Above the top-right edge at dx = 20, v = -50: the edge's nearest point, t = (20 x 63.38 + 13.38 x
        // 63.38) / (2 x 63.38^2).
        { "above the top-right edge", { 85, 15 },
            static_cast<float>(0.5 + (20.0 + (63.3846 - 50.0)) / (2 * 63.3846) / 2), 1.0f },
        { "below the bottom-left edge", { 45, 115 },
            static_cast<float>(0.5 - (20.0 + (63.3846 - 50.0)) / (2 * 63.3846) / 2), 0.0f },
        { "far above, beyond the top corner", { 65, -500 }, 0.5f, 1.0f },
        { "far to the right", { 900, 40 }, 1.0f, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.heard.clear();
        Press(diamond, c.point);
        const CColourFloats* sent = Sent();
        ASSERT_NE(sent, nullptr);
        EXPECT_NEAR(sent->L, c.lightness, 0.002f);
        EXPECT_NEAR(sent->S, c.saturation, 0.002f);
        EXPECT_EQ(sent->A, 1.0f);
        for (float v : { sent->R, sent->G, sent->B, sent->H, sent->L, sent->S }) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST_F(DiamondPickerTest, TheRingGivesTheHueAndTheHuePointerFollowsIt)
{
    CImWidget* ring = picker.GetHueRing();
    ASSERT_NE(ring, nullptr);
    // The hue from straight up (0) turning left (0.25), down (0.5) and right (0.75), about the
    // widget's half size.
    struct Case {
        vCPoint offset;
        float hue;
    };
    const vCPoint centre { ring->GetWidth() / 2, ring->GetHeight() / 2 };
    for (const Case& c : { Case { { -80, 0 }, 0.25f }, Case { { 0, 80 }, 0.5f }, Case { { 80, 0 }, 0.75f } }) {
        SCOPED_TRACE(c.hue);
        owner.heard.clear();
        Press(ring, { centre.x + c.offset.x, centre.y + c.offset.y });
        ASSERT_NE(Sent(), nullptr);
        EXPECT_NEAR(Sent()->H, c.hue, 0.005f); // the touch lies half a pixel off the axis
    }
    // Hue 0.25 puts the pointer left of the centre, turned by 0.75.
    ASSERT_EQ(picker.PlaceMarkers(0.25f, 0.5f, 0.5f, 0), kResultOK);
    CXFormWidget* pointer = picker.GetHuePointer();
    EXPECT_NEAR(pointer->GetRotation(), 0.75f, 1e-6f);
    EXPECT_LT(pointer->GetPivot().x, 100.0f - 50.0f);
    EXPECT_NEAR(pointer->GetPivot().y, 100.0f, 1e-3f);
    // The ring's colours: hue by angle from straight up, at lightness 0.5 and full saturation.
    CImage pixels(ring->GetImage()); // the ring keeps its image compressed
    CImNav nav(&pixels);
    ASSERT_TRUE(nav.IsLocked());
    const double mid = (nav.Width() - 1) / 2.0;
    const int32_t left = static_cast<int32_t>(mid) - 80;
    const uint32_t pixel = nav.PixelRow(static_cast<int32_t>(mid))[left];
    float r, g, b;
    HLSToRGB(static_cast<float>(std::atan2(left - mid, 0.0) / (2.0 * std::numbers::pi) + 0.5), 0.5f, 1.0f, &r, &g, &b);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), std::lround(r * 255), 1);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), std::lround(g * 255), 1);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), std::lround(b * 255), 1);
}

TEST_F(DiamondPickerTest, TheCoverTurnsAutomaticTraceOffInsteadOfPicking)
{
    uitest::RecordingBackbone backboneTarget; // hears the command's notice
    picker.SetAutoTraceCover(1, 0);
    EXPECT_EQ(picker.IsCoverOn(), 1);
    EXPECT_EQ(picker.GetMarker()->IsVisible(), 0);
    // Ring and diamond are greyed.
    CImage pixels(picker.GetHueRing()->GetImage()); // the ring keeps its image compressed
    CImNav ring(&pixels);
    ASSERT_TRUE(ring.IsLocked());
    const int32_t mid = ring.Height() / 2;
    EXPECT_EQ(ring.PixelRow(mid)[3] & 0xFFFFFFu, CDiamondPicker::kCoverGrey);
    // A touch on the ring does nothing while the cover is on.
    Press(picker.GetHueRing(), { 3, mid });
    EXPECT_EQ(Sent(), nullptr);
    // A press on the diamond: no colour, automatic trace off (the command's value 0).
    Press(picker.GetDiamond(), { 65, 65 });
    EXPECT_EQ(Sent(), nullptr);
    const std::vector<uitest::Message> notices = backboneTarget.Seen(ResourceIds::kMsgTracingAuto);
    ASSERT_EQ(notices.size(), 1u);
    // A move on the diamond with the cover on clears it at once: marker back, colours back, no colour sent.
    intptr_t handled = 0;
    EXPECT_EQ(picker.GetDiamond()->CallPointerHook(&handled, { 66, 65 }, 1), 0);
    EXPECT_EQ(picker.IsCoverOn(), 0);
    EXPECT_EQ(picker.GetMarker()->IsVisible(), 1);
    EXPECT_EQ(Sent(), nullptr);
    EXPECT_EQ(backboneTarget.Seen(ResourceIds::kMsgTracingAuto).size(), 2u);
}

TEST_F(DiamondPickerTest, MarkersStayWhileHiddenAndFollowTheColourWhenShown)
{
    ASSERT_EQ(picker.PlaceMarkers(0.1f, 0.5f, 0.5f, 0), kResultOK);
    const vCRect before = picker.GetMarker()->GetFrame();
    picker.SetVisible(0);
    ASSERT_EQ(picker.PlaceMarkers(0.6f, 1.0f, 1.0f, 0), kResultOK);
    EXPECT_EQ(picker.GetMarker()->GetFrame().left, before.left);
    EXPECT_EQ(picker.GetHue(), 0.1f);
    picker.SetVisible(1);
    // Shown: lightness 1 puts the marker's centre on the right corner; values out of range and NaN are
    // held to 0..1.
    ASSERT_EQ(picker.PlaceMarkers(std::nanf(""), 7.0f, -3.0f, 0), kResultOK);
    EXPECT_EQ(picker.GetHue(), 0.0f);
    EXPECT_EQ(picker.GetLightness(), 1.0f);
    EXPECT_EQ(picker.GetSaturation(), 0.0f);
    const vCRect& diamond = picker.GetDiamond()->GetFrame();
    const vCRect& marker = picker.GetMarker()->GetFrame();
    EXPECT_NEAR(marker.left + marker.Width() / 2, diamond.left + 65 + picker.DiamondRadius(), 1.0);
    EXPECT_NEAR(marker.top + marker.Height() / 2, diamond.top + 65, 1.0);
}

} // namespace
