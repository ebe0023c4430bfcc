// The pod colour picker (pane 122300) with the real backbone and interface manager: its modes chosen by
// their commands, the colour-dependent redraw, the auto-trace label, the custom picker image (resampled,
// refused whole when bad), the drawn ring and areas against their formulas, the markers, the metallic
// label, and touches that commit the colour under the finger.

#include <tests/ui/panels/PaneFixture.h>

#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/panels/CDiamondPicker.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/CPX3PodColourPicker.h>
#include <widgets/CImWidget.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace panetest;

namespace {

// A pod picker whose backbone answers for automatic trace and the tracing image are the test's, and
// whose diamond picker can be refused.
class TestPod : public CPX3PodColourPicker {
public:
    using CPX3PodColourPicker::CPX3PodColourPicker;
    std::map<uint32_t, int32_t> answers;
    bool refuseDiamond { false };

protected:
    CDiamondPicker* NewDiamondPicker() override
    {
        return refuseDiamond ? nullptr : CPX3PodColourPicker::NewDiamondPicker();
    }
    int32_t AskBackboneInt(uint32_t id, int32_t start) override
    {
        auto found = answers.find(id);
        return found != answers.end() ? found->second : CPX3PodColourPicker::AskBackboneInt(id, start);
    }
};

// The pixels of an image widget (a copy: the pickers keep some images compressed).
std::unique_ptr<CImage> Pixels(CImWidget* widget)
{
    return std::make_unique<CImage>(widget->GetImage());
}

uint32_t At(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image);
    return nav.IsLocked() ? nav.PixelRow(y)[x] : 0;
}

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFFu);
}

class PodPickerTest : public PaneFixture {
protected:
    void SetUp() override
    {
        PaneFixture::SetUp();
        manager->Options().SetAnimatePanes(0);
    }
    void TearDown() override
    {
        pod.reset();
        manager->Options().SetAnimatePanes(1);
        PaneFixture::TearDown();
    }
    TestPod* Make()
    {
        pod = std::make_unique<TestPod>(manager.get());
        EXPECT_EQ(pod->CreatePane(nullptr, 0, 0, 0), kResultOK);
        EXPECT_NE(pod->GetArea(), nullptr);
        EXPECT_NE(pod->GetRing(), nullptr);
        return pod.get();
    }
    // The seven picker-mode commands follow "Use HLS Picker" in order.
    void Mode(int32_t mode)
    {
        ASSERT_EQ(
            manager->ExecuteCommand(ResourceIds::kCmdUseHLSPicker + static_cast<uint32_t>(mode), 0, 0, nullptr, 0),
            kResultOK);
    }
    void SetRGB(float r, float g, float b)
    {
        float rgb[3] = { r, g, b };
        (void)manager->NotifyBackbone(
            ColourPicker::kMsgColourRGB, 0, reinterpret_cast<PXMsgWord>(rgb), 0); // announces the change
    }
    void SetHLS(float h, float l, float s)
    {
        float hls[3] = { h, l, s };
        (void)manager->NotifyBackbone(ColourPicker::kMsgColourHLS, 0, reinterpret_cast<PXMsgWord>(hls), 0);
    }
    ColourPicker::SCurrentColour Current()
    {
        ColourPicker::SCurrentColour record;
        (void)manager->QueryBackbone(ResourceIds::kMsgColourRecord, 0, reinterpret_cast<PXMsgWord>(&record), 0);
        return record;
    }
    static void Touch(CWidget* widget, vCPoint point, int32_t kind)
    {
        intptr_t handled = 0;
        (void)widget->CallPointerHook(&handled, point, kind);
    }
    // The angle and radius parameters of a pixel of a quarter ring w wide.
    static double T(int32_t x, int32_t y, int32_t w)
    {
        return 2.0 * std::atan2(static_cast<double>(w - 1 - y), static_cast<double>(w - 1 - x)) / std::numbers::pi;
    }
    static double D(int32_t x, int32_t y, int32_t w)
    {
        return std::hypot(static_cast<double>(w - 1 - x), static_cast<double>(w - 1 - y));
    }
    std::unique_ptr<TestPod> pod;
};

TEST_F(PodPickerTest, EachModeCommandShowsItsPickerAndTheTintModeMakesTheDiamondOnce)
{
    TestPod* pane = Make();
    CDiamondPicker* first = nullptr;
    for (int32_t mode : { 0, 1, 2, 3, 4, 5, 6, 3, 6 }) {
        SCOPED_TRACE(mode);
        Mode(mode);
        EXPECT_EQ(pane->GetPickerMode(), mode);
        // The pane answers the mode when asked.
        int32_t asked = -1;
        EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgPickerModeNotice, 0, reinterpret_cast<PXMsgWord>(&asked), 0, 0), 0);
        EXPECT_EQ(asked, mode);
        const int32_t rings = mode == 6 ? 0 : 1;
        EXPECT_EQ(pane->GetArea()->IsVisible(), rings);
        EXPECT_EQ(pane->GetRing()->IsVisible(), rings);
        EXPECT_EQ(pane->GetAreaMarker()->IsVisible(), rings);
        if (mode == 6) {
            ASSERT_NE(pane->GetDiamondPicker(), nullptr);
            if (!first)
                first = pane->GetDiamondPicker();
            EXPECT_EQ(pane->GetDiamondPicker(), first); // made once
            EXPECT_EQ(pane->GetDiamondPicker()->GetContainer()->IsVisible(), 1);
        } else if (first) {
            EXPECT_EQ(first->GetContainer()->IsVisible(), 0);
        }
    }
}

TEST_F(PodPickerTest, ADiamondThatCannotBeMadeLeavesAWorkingPickerInMode2AndTellsThePainter)
{
    TestPod* pane = Make();
    pane->refuseDiamond = true;
    sink.reports.clear();
    EXPECT_EQ(pane->SetPickerMode(6, 0), kResultOK);
    EXPECT_EQ(pane->GetPickerMode(), 2);
    EXPECT_EQ(pane->GetArea()->IsVisible(), 1);
    EXPECT_EQ(pane->GetRing()->IsVisible(), 1);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_TRUE(sink.reports[0].alert);
    EXPECT_EQ(sink.reports[0].code, kResultCreateFailure);
}

TEST_F(PodPickerTest, AColourChangeRedrawsOnlyWhatDependsOnTheColourAndMovesTheMarkers)
{
    TestPod* pane = Make();
    struct Case {
        int32_t mode;
        bool ringRedrawn;
        bool areaRedrawn;
    };
    for (const Case& c :
        { Case { 0, true, false }, Case { 1, true, false }, Case { 2, false, true }, Case { 4, false, false } }) {
        SCOPED_TRACE(c.mode);
        Mode(c.mode);
        SetRGB(0.2f, 0.3f, 0.4f);
        // A sentinel pixel inside each band: a redraw writes over it.
        ASSERT_EQ(pane->GetRing()->DecompressImage(), kResultOK);
        ASSERT_EQ(pane->GetArea()->DecompressImage(), kResultOK);
        constexpr uint32_t kSentinel = 0x123456u;
        {
            CImNav ring(pane->GetRing()->GetImage());
            CImNav area(pane->GetArea()->GetImage());
            ASSERT_TRUE(ring.IsLocked() && area.IsLocked());
            ring.PixelRow(249)[10] = (ring.PixelRow(249)[10] & 0xFF000000u) | kSentinel;
            area.PixelRow(205)[10] = (area.PixelRow(205)[10] & 0xFF000000u) | kSentinel;
        }
        const vCRect areaMarker = pane->GetAreaMarker()->GetFrame();
        const vCRect ringMarker = pane->GetRingMarker()->GetFrame();
        SetRGB(0.9f, 0.1f, 0.6f); // the backbone announces it to the pane
        auto ring = Pixels(pane->GetRing());
        auto area = Pixels(pane->GetArea());
        EXPECT_EQ((At(ring.get(), 10, 249) & 0xFFFFFFu) != kSentinel, c.ringRedrawn);
        EXPECT_EQ((At(area.get(), 10, 205) & 0xFFFFFFu) != kSentinel, c.areaRedrawn);
        const bool moved = pane->GetAreaMarker()->GetFrame().left != areaMarker.left
            || pane->GetAreaMarker()->GetFrame().top != areaMarker.top
            || pane->GetRingMarker()->GetFrame().left != ringMarker.left
            || pane->GetRingMarker()->GetFrame().top != ringMarker.top;
        EXPECT_TRUE(moved);
    }
}

// Mode 2's area is drawn from the pixels' HLS ends kept per size: every pixel must be exactly what the
// colour models give for (H, t, u), at hues on and beside the borders of the six sectors, where the
// channels change their part (rising, top, falling, bottom) and a hair of rounding picks the side.
TEST_F(PodPickerTest, TheLightnessAreaIsExactlyTheColourModelsAtEveryHue)
{
    TestPod* pane = Make();
    Mode(2);
    const float hues[] = { 0.0f, 1.0f / 6.0f, std::nextafter(1.0f / 6.0f, 0.0f), 1.0f / 3.0f, 0.5f,
        std::nextafter(0.5f, 1.0f), 2.0f / 3.0f, 5.0f / 6.0f, 0.123f, 0.9999f, 1.0f };
    for (float hue : hues) {
        SCOPED_TRACE(hue);
        SetHLS(hue, 0.4f, 0.6f);
        auto image = Pixels(pane->GetArea());
        CImNav nav(image.get());
        ASSERT_TRUE(nav.IsLocked());
        const int32_t w = nav.Width();
        const int32_t h = nav.Height();
        const double inner = 96.0;
        int32_t checked = 0;
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const ColourPicker::QuarterPoint at = ColourPicker::Quarter(x, y, w, h);
                if (at.d2 < (inner - 2.0) * (inner - 2.0) || at.d2 > static_cast<double>(w) * w)
                    continue;
                double u = (std::sqrt(at.d2) - inner) / (w - inner);
                if (!(u > 0.0))
                    u = 0.0;
                uint32_t expected = nav.PixelRow(y)[x];
                SetPackedColourFromHLS(
                    &expected, Current().colour.H, static_cast<float>(at.t), ColourPicker::Unit(static_cast<float>(u)));
                wrong += nav.PixelRow(y)[x] != expected ? 1 : 0;
                ++checked;
            }
        }
        EXPECT_GT(checked, 20000);
        EXPECT_EQ(wrong, 0);
    }
}

// After a colour change the window draws again only the area's drawn pixels (and the markers'): a mark
// put into the window's picture beside the quarter annulus, inside the area's square, stays; one on the
// annulus is drawn over; and what shows is what a whole redraw of the window shows.
TEST_F(PodPickerTest, AColourChangeDrawsAgainOnlyTheAreasAnnulusInTheWindow)
{
    TestPod* pane = Make();
    Mode(2);
    SetHLS(0.2f, 0.5f, 0.5f);
    CBackdrop* root = pane->GetOwnWindow()->GetRoot();
    ASSERT_EQ(root->InvalidateAll(1), kResultOK);
    // Area pixels in the window's picture: its top-left corner (beyond the outer radius), its
    // bottom-right corner (inside the inner radius, under the metallic control) and one on the annulus.
    struct Case {
        const char* where;
        vCPoint inArea;
        bool drawnAgain;
    };
    const Case cases[] = {
        { "outer corner", { 0, 0 }, false },
        { "inner corner", { 205, 205 }, false },
        { "annulus", { 60, 150 }, true },
    };
    constexpr uint32_t kMark = 0xFF123456u;
    auto windowPixel = [&](vCPoint inArea) -> uint32_t& {
        pane->GetArea()->LocalToBackdrop(inArea);
        CImNav nav(root->GetOffscreenImage());
        return nav.PixelRow(inArea.y)[inArea.x];
    };
    for (const Case& c : cases)
        windowPixel(c.inArea) = kMark;
    SetHLS(0.7f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(windowPixel(c.inArea) != kMark, c.drawnAgain);
    }
    // The annulus shows what a whole redraw shows.
    const std::unique_ptr<CImage> partial = std::make_unique<CImage>(root->GetOffscreenImage());
    ASSERT_EQ(root->InvalidateAll(1), kResultOK);
    CImNav after(partial.get());
    CImNav whole(root->GetOffscreenImage());
    int32_t differ = 0;
    for (int32_t y = 0; y < whole.Height(); ++y)
        for (int32_t x = 0; x < whole.Width(); ++x)
            differ += after.PixelRow(y)[x] != whole.PixelRow(y)[x] ? 1 : 0;
    // Only the two marks left outside the annulus differ.
    EXPECT_EQ(differ, 2);
}

TEST_F(PodPickerTest, TheAutoTraceLabelShowsOnlyWithAutoTraceAndATracingImage)
{
    TestPod* pane = Make();
    CPX2Button* label = pane->FindControl(CPX3PodColourPicker::kAutoTraceLabelId);
    ASSERT_NE(label, nullptr);
    CWidget* cover = pane->GetLayout()->FindByID(CPX3PodColourPicker::kAutoTraceCoverId);
    ASSERT_NE(cover, nullptr);
    struct Case {
        int32_t mode;
        int32_t autoTrace;
        int32_t tracing;
        int32_t covered;
    };
    for (const Case& c : { Case { 2, 0, 0, 0 }, Case { 2, 1, 0, 0 }, Case { 2, 0, 1, 0 }, Case { 2, 1, 1, 1 },
             Case { 6, 1, 1, 1 }, Case { 6, 1, 0, 0 } }) {
        SCOPED_TRACE(c.mode * 100 + c.autoTrace * 10 + c.tracing);
        pane->answers[ResourceIds::kMsgTracingExists] = c.tracing;
        Mode(c.mode);
        int32_t on = c.autoTrace;
        EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgTracingAuto, 0, reinterpret_cast<PXMsgWord>(&on), 0, 1), 0);
        EXPECT_EQ(label->GetWidget()->IsVisible(), c.covered);
        EXPECT_EQ(cover->IsVisible(), c.covered);
        if (c.mode == 6)
            EXPECT_EQ(pane->GetDiamondPicker()->IsCoverOn(), c.covered);
        else
            EXPECT_EQ(pane->GetArea()->IsVisible(), 1 - c.covered);
    }
    // The tracing image goes: the colour widgets come back.
    pane->answers[ResourceIds::kMsgTracingExists] = 1;
    Mode(2);
    int32_t on = 1;
    (void)pane->OnMessage(ResourceIds::kMsgTracingAuto, 0, reinterpret_cast<PXMsgWord>(&on), 0, 1);
    ASSERT_EQ(pane->GetArea()->IsVisible(), 0);
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgNoTracing, 0, 0, 0, 1), 0);
    EXPECT_EQ(pane->GetArea()->IsVisible(), 1);
    EXPECT_EQ(label->GetWidget()->IsVisible(), 0);
}

TEST_F(PodPickerTest, TheLabelsReleaseTurnsAutoTraceOffAndOtherReleasesDoNothing)
{
    TestPod* pane = Make();
    uitest::RecordingBackbone recorder; // hears the command's notice
    CPX2Button* label = pane->FindControl(CPX3PodColourPicker::kAutoTraceLabelId);
    CPX2Button* ring = pane->FindControl(CPX3PodColourPicker::kRingId);
    ASSERT_TRUE(label && ring);
    int32_t at[2] = { 5, 5 };
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgControlClicked, reinterpret_cast<PXMsgWord>(ring),
                  reinterpret_cast<PXMsgWord>(at), 0, 1),
        0);
    EXPECT_TRUE(recorder.Seen(ResourceIds::kMsgTracingAuto).empty());
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgControlClicked, reinterpret_cast<PXMsgWord>(label),
                  reinterpret_cast<PXMsgWord>(at), 0, 1),
        0);
    const std::vector<uitest::Message> sent = recorder.Seen(ResourceIds::kMsgTracingAuto);
    ASSERT_EQ(sent.size(), 1u);
    // A press on the label is no drag: the pane leaves it to the control.
    int32_t press[3] = { 5, 5, 0 };
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgControlPointer, reinterpret_cast<PXMsgWord>(label),
                  reinterpret_cast<PXMsgWord>(press), 0, 1),
        0);
}

TEST_F(PodPickerTest, TheDrawnRingAndAreasFollowTheirFormulas)
{
    TestPod* pane = Make();
    SetHLS(0.6f, 0.3f, 0.7f);
    struct Case {
        const char* what;
        int32_t mode;
        bool ring; // else the area
    };
    for (const Case& c : { Case { "mode 2 ring: the hue circle", 2, true }, Case { "mode 0 ring: saturation", 0, true },
             Case { "mode 3 area: red by angle, green by radius", 3, false },
             Case { "mode 1 area: hue by angle, saturation by radius", 1, false },
             Case { "mode 2 area: lightness by angle, saturation by radius", 2, false } }) {
        SCOPED_TRACE(c.what);
        Mode(c.mode);
        CImWidget* widget = c.ring ? pane->GetRing() : pane->GetArea();
        auto image = Pixels(widget);
        CImNav nav(image.get());
        ASSERT_TRUE(nav.IsLocked());
        const int32_t w = nav.Width();
        const double inner = c.ring ? 214.0 : 94.0;
        int32_t checked = 0;
        int32_t grey = 0;
        for (int32_t y = 0; y < nav.Height(); y += 3) {
            for (int32_t x = 0; x < w; x += 3) {
                const double d = D(x, y, w);
                const uint32_t pixel = nav.PixelRow(y)[x];
                if (d < inner || d > w || (pixel >> 24) == 0)
                    continue;
                const auto t = static_cast<float>(T(x, y, w));
                const double raw = (d - 96.0) / (w - 96.0);
                const auto u = static_cast<float>(raw > 0.0 ? raw : 0.0);
                float r = 0, g = 0, b = 0;
                if (c.ring && c.mode == 2)
                    HLSToRGB(t, 0.5f, 1.0f, &r, &g, &b);
                else if (c.ring)
                    HLSToRGB(0.6f, 0.3f, t, &r, &g, &b);
                else if (c.mode == 3)
                    r = t, g = u;
                else if (c.mode == 1 && u == 0.0f)
                    r = g = b = 128.0f / 255.0f, ++grey;
                else if (c.mode == 1)
                    HLSToRGB(t, 0.5f, std::min(u, 1.0f), &r, &g, &b);
                else
                    HLSToRGB(0.6f, t, std::min(u, 1.0f), &r, &g, &b);
                if (c.mode == 2 && !c.ring && std::min(u, 1.0f) == 0.0f)
                    r = g = b = t;
                EXPECT_NEAR(Channel(pixel, 16), std::lround(r * 255), 1) << x << "," << y;
                EXPECT_NEAR(Channel(pixel, 8), std::lround(g * 255), 1) << x << "," << y;
                EXPECT_NEAR(Channel(pixel, 0), std::lround(b * 255), 1) << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 500);
        // Mode 1's innermost band (inside r_area) is the grey 0x808080.
        if (c.mode == 1)
            EXPECT_GT(grey, 5);
        // The red of the hue circle lies along the bottom edge and again up the right edge.
        if (c.ring && c.mode == 2) {
            EXPECT_EQ(At(image.get(), 10, 249) & 0xFFFFFFu, 0xFF0000u);
            EXPECT_EQ(At(image.get(), 249, 10) & 0xFFFFFFu, 0xFF0000u);
        }
    }
}

TEST_F(PodPickerTest, MarkersSitWhereTheModeSaysAndTheMetallicLabelRoundsItsPerCent)
{
    TestPod* pane = Make();
    Mode(3);
    SetRGB(1.0f, 0.0f, 0.0f);
    // Red 1, green 0: the area marker at 90 degrees on the inner edge, the ring marker (blue 0) at 0.
    const vCRect& area = pane->GetArea()->GetFrame();
    const vCRect& marker = pane->GetAreaMarker()->GetFrame();
    EXPECT_NEAR(marker.left + marker.Width() / 2.0, area.left + area.Width() - 1, 1.0);
    EXPECT_NEAR(marker.top + marker.Height() / 2.0, area.top + area.Width() - 1 - 96, 1.0);
    const vCRect& ringMarker = pane->GetRingMarker()->GetFrame();
    const double middle = (250 - 214) / 2.0 + 214;
    EXPECT_NEAR(ringMarker.left + ringMarker.Width() / 2.0, 249 - middle, 1.0);
    EXPECT_NEAR(ringMarker.top + ringMarker.Height() / 2.0, 249, 1.0);

    struct Case {
        float value;
        const char* ending;
    };
    for (const Case& c : { Case { 0.456f, " 46%" }, Case { 0.0f, " 0%" }, Case { 1.0f, " 100%" },
             Case { std::nanf(""), " 0%" }, Case { 7.0f, " 100%" } }) {
        SCOPED_TRACE(c.value);
        float value = c.value;
        EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgMetallicValue, 0, reinterpret_cast<PXMsgWord>(&value), 0, 1), 0);
        const std::string text = pane->GetMetallicText().ToUTF8();
        ASSERT_GE(text.size(), std::string(c.ending).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending);
    }
}

TEST_F(PodPickerTest, ATouchCommitsTheColourUnderTheFingerOnRelease)
{
    TestPod* pane = Make();
    struct Case {
        const char* what;
        int32_t mode;
        bool ring;
        vCPoint point;
        float r, g, b;
    };
    const Case cases[] = {
        // The hue circle's red along the bottom edge (t = 0) and up the right edge (t = 1).
        { "mode 2 ring, bottom edge", 2, true, { 20, 249 }, 1.0f, 0.0f, 0.0f },
        { "mode 2 ring, right edge", 2, true, { 249, 20 }, 1.0f, 0.0f, 0.0f },
        // Mode 0's area at its innermost radius (u = 0) is black whatever the hue.
        { "mode 0 area, inner edge", 0, false, { 205, 205 - 95 }, 0.0f, 0.0f, 0.0f },
        // Mode 3's area: red by angle, green by radius; a point outside is clamped into the area.
        { "mode 3 area, outer corner", 3, false, { 205, -40 }, 1.0f, 1.0f, 0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mode(c.mode);
        SetHLS(0.3f, 0.5f, 1.0f);
        CWidget* widget = c.ring ? pane->GetRing() : pane->GetArea();
        Touch(widget, c.point, 0);
        // Until the release the backbone keeps its colour.
        EXPECT_NEAR(Current().colour.H, 0.3f, 1e-6f);
        Touch(widget, c.point, 2);
        const CColourFloats now = Current().colour;
        EXPECT_NEAR(now.R, c.r, 0.01f);
        EXPECT_NEAR(now.G, c.g, 0.01f);
        EXPECT_NEAR(now.B, c.b, 0.01f);
    }
}

TEST_F(PodPickerTest, TheMetallicDragSetsTheValueByAngle)
{
    TestPod* pane = Make();
    CWidget* metallic = pane->GetMetallic();
    ASSERT_NE(metallic, nullptr);
    const int32_t w = metallic->GetWidth();
    struct Case {
        vCPoint point;
        float value;
    };
    for (const Case& c : { Case { { 0, w - 1 }, 0.0f }, Case { { w - 1, 0 }, 1.0f }, Case { { 0, 0 }, 0.5f },
             Case { { -50, 900 }, 0.0f } }) {
        SCOPED_TRACE(c.value);
        Touch(metallic, c.point, 0);
        EXPECT_NEAR(Current().metallic, c.value, 1e-5f);
        Touch(metallic, c.point, 2);
    }
}

TEST_F(PodPickerTest, ACustomPictureIsResampledToTheAreaAndItsTransparentPixelsPickNothing)
{
    TestPod* pane = Make();
    Mode(4);
    // 20 x 20: transparent on the left half, opaque green on the right.
    CImage picture(20, 20);
    {
        CImNav nav(&picture);
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 20; ++x)
                nav.PixelRow(y)[x] = x < 10 ? 0x00000000u : 0xFF00FF00u;
        }
    }
    ASSERT_EQ(pane->SetCustomPickerImage(&picture, 0), kResultOK);
    EXPECT_EQ(pane->HasCustomImage(), 1);
    EXPECT_EQ(pane->GetPickerMode(), 2);
    EXPECT_EQ(pane->GetAreaMarker()->IsVisible(), 0);
    auto area = Pixels(pane->GetArea());
    // Resampled to the area: green on the right, white (the picture over white) on the left.
    EXPECT_EQ(At(area.get(), 200, 60) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(At(area.get(), 20, 200) & 0xFFFFFFu, 0xFFFFFFu);
    // The area keeps its own shape: its corner pixel stays transparent.
    EXPECT_EQ(At(area.get(), 0, 0) >> 24, 0u);
    // A transparent picture pixel under the finger changes nothing; a green one picks green at once.
    SetRGB(0.1f, 0.2f, 0.3f);
    Touch(pane->GetArea(), { 20, 200 }, 0);
    EXPECT_NEAR(Current().colour.R, 0.1f, 1e-6f);
    Touch(pane->GetArea(), { 20, 200 }, 2);
    Touch(pane->GetArea(), { 200, 60 }, 0);
    EXPECT_EQ(Current().colour.G, 1.0f);
    EXPECT_EQ(Current().colour.R, 0.0f);
    Touch(pane->GetArea(), { 200, 60 }, 2);
    // A colour change redraws the ring (as in mode 1), never the custom area.
    SetRGB(0.9f, 0.1f, 0.2f);
    auto after = Pixels(pane->GetArea());
    EXPECT_EQ(At(after.get(), 200, 60) & 0xFFFFFFu, 0x00FF00u);
    // Choosing a mode ends the custom picture.
    Mode(3);
    EXPECT_EQ(pane->HasCustomImage(), 0);
}

TEST_F(PodPickerTest, ABadCustomPictureIsToldToThePainterAndChangesNothing)
{
    static constexpr char kCutPNG[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    TestPod* pane = Make();
    Mode(2);
    CImage picture(8, 8);
    {
        CImNav nav(&picture);
        ASSERT_TRUE(nav.IsLocked());
        const uint32_t blue = 0xFF0000FFu;
        nav.Fill(&blue);
    }
    ASSERT_EQ(pane->SetCustomPickerImage(&picture, 0), kResultOK);
    auto before = Pixels(pane->GetArea());
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "not a picture", "this is no picture at all" },
        { "a PNG cut after its header", std::string(kCutPNG, sizeof(kCutPNG) - 1) },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.reports.clear();
        vCMemFile stream;
        ASSERT_EQ(stream.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), kResultOK);
        EXPECT_EQ(
            pane->OnMessage(ResourceIds::kMsgCustomPickerStream, 0, reinterpret_cast<PXMsgWord>(&stream), 0, 1), 0);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_TRUE(sink.reports[0].alert);
        EXPECT_EQ(sink.reports[0].code, kResultCreateFailure);
        // Still the previous custom picture in mode 2, pixel for pixel.
        EXPECT_EQ(pane->GetPickerMode(), 2);
        EXPECT_EQ(pane->HasCustomImage(), 1);
        auto now = Pixels(pane->GetArea());
        EXPECT_EQ(At(now.get(), 200, 60), At(before.get(), 200, 60));
    }
    EXPECT_EQ(pane->LoadCustomPickerFromStream(nullptr), kResultBadArgument);
    EXPECT_EQ(pane->SetCustomPickerImage(nullptr, 0), kResultCreateFailure);
    EXPECT_EQ(pane->HasCustomImage(), 1);
}

} // namespace

// The pane as the painter meets it: opened by its command in its own palette window, and dragged with a
// finger on the screen, through the screen's view and the window to the ring's control.
TEST_F(PodPickerTest, AFingerDraggedOnTheRingOnTheScreenCommitsTheHueUnderItsLift)
{
    Mode(2);
    ASSERT_EQ(manager->ExecuteCommand(ResourceIds::kCmdToggleColourPicker, 0, 0, nullptr, 0), kResultOK);
    auto* pane = Listed<CPX3PodColourPicker>(CPX3PodColourPicker::kPaneId);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetOwnWindow(), nullptr);
    ASSERT_NE(pane->GetRing(), nullptr);
    EXPECT_EQ(pane->IsShown(), 1);
    SetHLS(0.3f, 0.5f, 1.0f);
    // Screen points (scale 1) on the middle of the ring's band, by the angle above its bottom edge.
    vCPoint corner { 0, 0 };
    pane->GetRing()->LocalToWindow(corner);
    const int32_t w = pane->GetRing()->GetWidth();
    const double band = w - (w - 214) / 2;
    auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return host::Point { static_cast<float>(corner.x + w - 1 - band * std::cos(a)),
            static_cast<float>(corner.y + w - 1 - band * std::sin(a)) };
    };
    m_display.Down(1, at(20));
    m_display.AdvanceTime(0.2); // held: the stroke starts where the finger landed
    for (int i = 1; i <= 10; ++i)
        m_display.Move(1, at(20 + 5 * i));
    // Until the lift the backbone keeps its colour.
    EXPECT_NEAR(Current().colour.H, 0.3f, 1e-6f);
    m_display.Up(1, at(70));
    // Mode 2's ring is the hue by angle: 70 of 90 degrees.
    EXPECT_NEAR(Current().colour.H, 70.0 / 90.0, 0.01);
    EXPECT_NEAR(Current().colour.L, 0.5f, 1e-6f);
}
