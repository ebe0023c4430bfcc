// The floating colour picker (pane 122200) through its widget tree: the hue of the ring's points, the
// diamond's lightness and saturation with the projection just outside its sides, drags that stay on a
// pixel, the revert and new-colour swatches, and the commit to the owner or through the interface manager
// to the backbone.

#include <tests/ui/panels/PaneFixture.h>

#include <foundation/vCAppServices.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <ui/panels/CPX3FloatingColourPicker.h>
#include <widgets/CCoWidget.h>
#include <widgets/CImWidget.h>
#include <widgets/CXFormWidget.h>

#include <cmath>
#include <numbers>

using namespace panetest;

namespace {

TEST(FloatingPickerRing, AngleFractionsGiveTheRingsHues)
{
    // Angle fractions from straight down, growing to the right, at 100 pixels from the centre (120, 120).
    struct Case {
        double fraction;
        double hue;
    };
    for (const Case& c : { Case { 0.25, 0.1875 }, Case { 0.5, 0.5 }, Case { 0.75, 0.8125 }, Case { 0.1, 0.0 },
             Case { 0.9, 1.0 }, Case { 0.3, 0.25 } }) {
        SCOPED_TRACE(c.fraction);
        const double angle = 2.0 * std::numbers::pi * c.fraction;
        const float hue = CPX3FloatingColourPicker::HueAtRingPoint(
            120.0 + 100.0 * std::sin(angle), 120.0 + 100.0 * std::cos(angle), 1.0f);
        // Hue 0 and 1 are the same red: compare on the circle.
        const double apart = std::fabs(static_cast<double>(hue) - c.hue);
        EXPECT_LT(std::min(apart, 1.0 - apart), 1e-5);
        EXPECT_GE(hue, 0.0f);
        EXPECT_LE(hue, 1.0f);
    }
    // The centre and points off every scale stay inside 0..1.
    for (double v : { 120.0, -1e30, 1e30, std::nan("") })
        EXPECT_TRUE(CPX3FloatingColourPicker::HueAtRingPoint(v, 120.0, 1.0f) >= 0.0f
            && CPX3FloatingColourPicker::HueAtRingPoint(v, 120.0, 1.0f) <= 1.0f);
}

// What the application's broadcasts reach: a listener of its message hub.
class HubListener : public vCCmdTarget {
public:
    int32_t OnCommand(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override
    {
        heard.push_back({ id, sender, data, extra, 1 });
        return 0;
    }
    int32_t Count(uint32_t id) const { return CountOf(heard, id); }
    std::vector<uitest::Message> heard;
};

class FloatingPickerTest : public PaneFixture {
protected:
    void SetUp() override
    {
        PaneFixture::SetUp();
        manager->Options().SetAnimatePanes(0);
        ASSERT_EQ(app.AddMessageListener(&hub), kResultOK);
    }
    void TearDown() override
    {
        app.RemoveMessageListener(&hub);
        manager->Options().SetAnimatePanes(1);
        PaneFixture::TearDown();
    }
    // Opens the picker with a start colour of hue 0.3, lightness 0.4, saturation 0.6 for the owner.
    CPX3FloatingColourPicker* Open(vCCmdTarget* owner)
    {
        auto* pane = dynamic_cast<CPX3FloatingColourPicker*>(manager->Panes().CreatePane(122200, nullptr, 0));
        EXPECT_NE(pane, nullptr);
        if (!pane)
            return nullptr;
        CColourFloats start { 0.0f, 0.0f, 0.0f, 0.3f, 0.4f, 0.6f, 1.0f };
        HLSToRGB(start.H, start.L, start.S, &start.R, &start.G, &start.B);
        const float six[6] = { start.R, start.G, start.B, start.H, start.L, start.S };
        pane->SetStartColour(six);
        EXPECT_EQ(pane->Show(0, 1, 0, 0, owner), kResultOK);
        return pane;
    }
    int32_t Broadcasts() const { return hub.Count(ResourceIds::kMsgColourFromInterface); }
    static void Touch(CWidget* widget, vCPoint point, int32_t kind)
    {
        intptr_t handled = 0;
        (void)widget->CallPointerHook(&handled, point, kind);
    }
    CColourFloats BackboneColour()
    {
        CColourFloats colour {};
        (void)manager->QueryBackbone(ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(&colour), 0);
        return colour;
    }
    HubListener hub;
    RecordingOwner owner;
};

TEST_F(FloatingPickerTest, TheRingSetsTheHueOnItsPixelsOnlyAndAStillDragSendsNothingMore)
{
    CPX3FloatingColourPicker* pane = Open(&owner);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetRing(), nullptr);
    ASSERT_EQ(pane->GetControlCount(), 4);
    CImWidget* ring = pane->GetRing();
    // Straight right of the ring's centre, on the band: hue 0.1875 (an orange), lightness and
    // saturation kept.
    Touch(ring, { 226, 120 }, 0);
    EXPECT_NEAR(pane->GetPickedColour().H, 0.1875f, 0.01f);
    EXPECT_FLOAT_EQ(pane->GetPickedColour().L, 0.4f);
    EXPECT_FLOAT_EQ(pane->GetPickedColour().S, 0.6f);
    float r, g, b;
    HLSToRGB(pane->GetPickedColour().H, 0.4f, 0.6f, &r, &g, &b);
    EXPECT_NEAR(pane->GetPickedColour().R, r, 1e-6f);
    const int32_t afterPress = Broadcasts();
    EXPECT_EQ(afterPress, 1);
    // The same pixel again: nothing more.
    Touch(ring, { 226, 120 }, 1);
    EXPECT_EQ(Broadcasts(), afterPress);
    // The centre of the ring is no ring pixel: the hue stays.
    const float before = pane->GetPickedColour().H;
    Touch(ring, { 120, 120 }, 1);
    EXPECT_EQ(pane->GetPickedColour().H, before);
    EXPECT_EQ(Broadcasts(), afterPress);
    // Straight up: hue 0.5; the new swatch shows it.
    Touch(ring, { 120, 14 }, 1);
    EXPECT_NEAR(pane->GetPickedColour().H, 0.5f, 0.01f);
    EXPECT_EQ(pane->GetNewSwatch()->GetColour(), ColourPicker::PackOpaque(pane->GetPickedColour()));
    // The hue marker turned to 1.5 - (0.8 h + 0.1).
    EXPECT_NEAR(
        pane->GetHueMarker()->GetRotation(), std::fmod(1.5f - (0.8f * pane->GetPickedColour().H + 0.1f), 1.0f), 1e-4f);
}

TEST_F(FloatingPickerTest, TheDiamondGivesLightnessAcrossAndSaturationDownAndProjectsJustOutsideItsSides)
{
    CPX3FloatingColourPicker* pane = Open(&owner);
    ASSERT_NE(pane, nullptr);
    CImWidget* diamond = pane->GetDiamond();
    ASSERT_NE(diamond, nullptr);
    ASSERT_EQ(diamond->GetWidth(), 130); // half = 63 about the centre 64.5
    struct Case {
        const char* what;
        vCPoint point;
        float lightness; // -1: unchanged
        float saturation;
        float tolerance;
    };
    const Case cases[] = {
        { "centre", { 64, 64 }, 0.5f, 0.5f, 0.01f },
        { "left corner", { 3, 64 }, 0.0f, -2.0f, 0.02f },
        { "right corner", { 126, 65 }, 1.0f, -2.0f, 0.02f },
        { "top corner", { 64, 3 }, 0.5f, 1.0f, 0.02f },
        { "bottom corner", { 65, 126 }, 0.5f, 0.0f, 0.02f },
        // 2 pixels above the upper right side at dx = 31.5: projected, t = 0.484.
        { "2 px outside upper right", { 96, 31 }, 0.742f, 1.0f, 0.002f },
        // 2 pixels below the lower left side at dx = -31.5.
        { "2 px outside lower left", { 33, 98 }, 0.258f, 0.0f, 0.002f },
        { "3 px outside upper right", { 96, 30 }, -1.0f, -1.0f, 0.0f },
        { "far outside", { 0, 0 }, -1.0f, -1.0f, 0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CColourFloats before = pane->GetPickedColour();
        const int32_t sent = Broadcasts();
        Touch(diamond, c.point, 0);
        const CColourFloats& after = pane->GetPickedColour();
        // Every event refreshes swatch and markers and broadcasts, changed or not.
        EXPECT_EQ(Broadcasts(), sent + 1);
        if (c.lightness < 0.0f) {
            EXPECT_EQ(after.L, before.L);
            EXPECT_EQ(after.S, before.S);
        } else {
            EXPECT_NEAR(after.L, c.lightness, c.tolerance);
            if (c.saturation >= 0.0f)
                EXPECT_NEAR(after.S, c.saturation, c.tolerance);
        }
        // The hue never changes on the diamond, and nothing leaves 0..1.
        EXPECT_EQ(after.H, before.H);
        for (float v : { after.R, after.G, after.B, after.H, after.L, after.S }) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        Touch(diamond, c.point, 2);
    }
}

TEST_F(FloatingPickerTest, TheDiamondIsDrawnInThePickedHueAndTheMarkerSitsOnThePickedPoint)
{
    CPX3FloatingColourPicker* pane = Open(&owner);
    ASSERT_NE(pane, nullptr);
    CImWidget* diamond = pane->GetDiamond();
    CImNav nav(diamond->GetImage());
    ASSERT_TRUE(nav.IsLocked());
    // Pixels of the diamond against the formula: x = (col - 64.5) / 63, y = (row - 64.5) / (63 (1 - |x|)),
    // L = x / 2 + 0.5, S = 1 - (y / 2 + 0.5), at hue 0.3; outside the diamond transparent.
    for (vCPoint p :
        { vCPoint { 64, 64 }, vCPoint { 30, 64 }, vCPoint { 100, 70 }, vCPoint { 64, 20 }, vCPoint { 64, 110 } }) {
        SCOPED_TRACE(p.x * 1000 + p.y);
        const double x = (p.x - 64.5) / 63.0;
        const double y = (p.y - 64.5) / (63.0 * (1.0 - std::fabs(x)));
        uint32_t expected = 0xFF000000u;
        SetPackedColourFromHLS(&expected, 0.3f, static_cast<float>(x / 2 + 0.5), static_cast<float>(1 - (y / 2 + 0.5)));
        const uint32_t got = nav.PixelRow(p.y)[p.x];
        for (int shift : { 0, 8, 16 })
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 1);
        EXPECT_EQ(got >> 24, 255u);
    }
    EXPECT_EQ(nav.PixelRow(0)[0] >> 24, 0u);
    // The marker's centre on (left + 64.5 + 2 x 63 (L - 0.5), top + 64.5 + 2 (63 - |ox|)(0.5 - S)).
    const vCRect& frame = diamond->GetFrame();
    const double ox = 2.0 * 63.0 * (0.4 - 0.5);
    const double mx = frame.left + std::round(64.5 + ox);
    const double my = frame.top + std::round(64.5 + 2.0 * (63.0 - std::fabs(ox)) * (0.5 - 0.6));
    const vCRect& marker = pane->GetDiamondMarker()->GetFrame();
    EXPECT_NEAR(marker.left + marker.Width() / 2, mx, 1.0);
    EXPECT_NEAR(marker.top + marker.Height() / 2, my, 1.0);
}

TEST_F(FloatingPickerTest, TheStartSwatchRevertsAndTheNewSwatchCommitsAndHides)
{
    struct Case {
        const char* what;
        bool withOwner;
    };
    for (const Case& c : { Case { "to the owner", true }, Case { "through the manager to the backbone", false } }) {
        SCOPED_TRACE(c.what);
        owner.heard.clear();
        CPX3FloatingColourPicker* pane = nullptr;
        if (c.withOwner) {
            pane = Open(&owner);
        } else {
            // As the interface manager opens it: the manager is the owner.
            pane = Open(manager.get());
        }
        ASSERT_NE(pane, nullptr);
        const CColourFloats start = pane->GetStartColour();
        // A hue from the ring, then the start swatch takes it back.
        Touch(pane->GetRing(), { 226, 120 }, 0);
        ASSERT_NE(pane->GetPickedColour().H, start.H);
        Touch(pane->GetStartSwatch(), { 5, 5 }, 0);
        EXPECT_EQ(pane->GetPickedColour().H, start.H);
        EXPECT_EQ(pane->GetNewSwatch()->GetColour(), pane->GetStartSwatch()->GetColour() | 0xFF000000u);
        // Picked again, then the new swatch: hidden at once, the colour committed.
        Touch(pane->GetRing(), { 120, 14 }, 0);
        const CColourFloats picked = pane->GetPickedColour();
        Touch(pane->GetNewSwatch(), { 5, 5 }, 0);
        EXPECT_EQ(pane->IsShown(), 0);
        if (c.withOwner) {
            ASSERT_EQ(owner.Count(ResourceIds::kMsgColourFromInterface), 1);
            for (const uitest::Message& m : owner.heard) {
                if (m.id != ResourceIds::kMsgColourFromInterface)
                    continue;
                EXPECT_EQ(m.sender, reinterpret_cast<PXMsgWord>(&owner));
                EXPECT_EQ(m.set, 1);
            }
        } else {
            const CColourFloats now = BackboneColour();
            EXPECT_FLOAT_EQ(now.H, picked.H);
            EXPECT_FLOAT_EQ(now.R, picked.R);
            EXPECT_FLOAT_EQ(now.G, picked.G);
        }
        EXPECT_EQ(hub.Count(ResourceIds::kMsgColourPickerHidden), 1);
        (void)manager->Panes().DeleteRetiredPaneList();
        hub.heard.clear();
    }
}

} // namespace
