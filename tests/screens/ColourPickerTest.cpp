// The colour picker headless, through the widget tree on the manual clock: opened from the painting
// screen's colour pod, touched through the window's routing, against the real backbone's current colour
// and the real swatch list. The backbone is reached through a forwarder that records every message and
// answers for the tracing image, which the canvas does not hold yet.
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ColourPicker.h>
#include <screens/PXiPhone_ColourPickerPips.h>
#include <screens/PXiPhone_ColourPickerRing.h>
#include <screens/PXiPhone_ColourPickerSquare.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <host/HostRunLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgRGB = ResourceIds::kMsgForegroundColour + 1;
constexpr uint32_t kMsgHLS = ResourceIds::kMsgForegroundColour + 2;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The backbone target in front of the real backbone: records every message (with the value of each
// automatic-pick notice) and answers the tracing image's questions itself.
class ForwardingBackbone : public vCCmdTarget {
public:
    explicit ForwardingBackbone(CHCRBackbone* real)
        : m_real(real)
    {
    }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        seen.push_back({ id, set });
        if (set && id == ResourceIds::kMsgTracingAuto && data)
            autoPick.push_back(*reinterpret_cast<const uint32_t*>(data));
        if (!set && data && id == ResourceIds::kMsgTracingExists) {
            *reinterpret_cast<PXMsgWord*>(data) = tracingImage;
            return kResultOK;
        }
        if (!set && data && id == ResourceIds::kMsgTracingAuto) {
            *reinterpret_cast<int32_t*>(data) = autoAnswer;
            return kResultOK;
        }
        if (refuseColour && !set && id == kMsgHLS)
            return kResultUnavailable;
        return m_real->OnMessage(id, sender, data, extra, set);
    }
    int32_t Notices(uint32_t id) const
    {
        int32_t n = 0;
        for (const auto& [seenId, set] : seen)
            n += seenId == id && set ? 1 : 0;
        return n;
    }

    std::vector<std::pair<uint32_t, int32_t>> seen;
    std::vector<uint32_t> autoPick;
    PXMsgWord tracingImage { 0 };
    int32_t autoAnswer { 0 };
    bool refuseColour { false };

private:
    CHCRBackbone* m_real;
};

struct HLS {
    float h, l, s;
};

class ColourPicker : public screentest::ScreenParts<CHCRBackbone*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kResultOK, app.InitResources());
        ASSERT_EQ(kResultOK, RegisterScreenClasses());
        backbone = PXNew<CHCRBackbone>();
        app.SetBackbone(backbone);
        ASSERT_EQ(backbone->Init(), kResultOK);
        forward = std::make_unique<ForwardingBackbone>(backbone);
        SetBackboneTarget(forward.get());
        ASSERT_EQ(manager.Initialise(), kResultOK);
        window.SetFrame(MakeRect(0, 0, 1024, 768));
        auto made = std::make_unique<PXiPhone_CanvasView>(&manager, &lock, nullptr, 1.0f);
        screen = made.get();
        screen->SetColourPickerFactory([this] { return PXiPhone_ColourPicker::Make(pickerManager, 1.0f); });
        stack = ShowPaintingScreen(window, std::move(made));
    }
    void TearDown() override
    {
        stack.reset();
        SetBackboneTarget(backbone);
    }

    // Opens the picker with a tap of the colour pod.
    PXiPhone_ColourPicker* Open()
    {
        Tap(screen->podColour);
        auto* picker = dynamic_cast<PXiPhone_ColourPicker*>(screen->colourPicker());
        EXPECT_NE(picker, nullptr);
        if (picker) {
            EXPECT_EQ(picker->Alpha(), 1.0f);
            EXPECT_TRUE(picker->LayoutProblems().empty()) << picker->LayoutProblems();
        }
        return picker;
    }
    // A point of a view (its own space) in the window's.
    vCPoint At(CView* view, int32_t x, int32_t y) { return view->ConvertTo(vCPoint { x, y }, &window); }
    void Tap(CView* view)
    {
        const vCPoint at = At(view, view->Bounds().Width() / 2, view->Bounds().Height() / 2);
        window.SendTouch(TouchPhase::Began, at);
        window.SendTouch(TouchPhase::Ended, at);
    }
    // A finger down at each point in turn (moves after the first) and up at the last.
    void Drag(const std::vector<vCPoint>& path)
    {
        window.SendTouch(TouchPhase::Began, path.front());
        for (size_t i = 1; i < path.size(); ++i)
            window.SendTouch(TouchPhase::Moved, path[i]);
        window.SendTouch(TouchPhase::Ended, path.back());
    }
    void SetEngineHLS(const HLS& c)
    {
        float hls[3] = { c.h, c.l, c.s };
        ASSERT_EQ(manager.NotifyBackbone(kMsgHLS, 0, reinterpret_cast<PXMsgWord>(hls), 0), kResultOK);
    }
    void SetEngineRGB(float r, float g, float b)
    {
        float rgb[3] = { r, g, b };
        ASSERT_EQ(manager.NotifyBackbone(kMsgRGB, 0, reinterpret_cast<PXMsgWord>(rgb), 0), kResultOK);
    }
    HLS EngineHLS()
    {
        float hls[3] = { -1, -1, -1 };
        EXPECT_EQ(manager.QueryBackbone(kMsgHLS, 0, reinterpret_cast<PXMsgWord>(hls), 0), kResultOK);
        return HLS { hls[0], hls[1], hls[2] };
    }
    vCArray<CPX3SwatchInfo*>& Swatches() { return *manager.GetSwatches()->GetSwatchList(CPX3SwatchManager::kGlobal); }

    // backbone: the real one, owned by the application; forward stands in front of it until TearDown.
    std::unique_ptr<ForwardingBackbone> forward;
    CPX3UIManager* pickerManager { &manager };
};

// The turn (0..1 from straight down toward +x) of a point about a centre.
double TurnAbout(double dx, double dy)
{
    double t = std::atan2(dx, dy) / (2.0 * std::numbers::pi);
    return t < 0 ? t + 1.0 : t;
}

} // namespace

TEST_F(ColourPicker, TheRingSetsTheHueFromTheTouchAndKeepsLightnessAndSaturation)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    PXiPhone_HPickerView* ring = picker->hPicker;
    ASSERT_EQ(ring->Frame().Width(), 240);
    struct Case {
        int32_t dx, dy; // from the ring's centre, on the indicator's radius
        float hue;
    };
    const Case cases[] = {
        { 0, 105, 0.96875f }, // straight below: t = 0.875
        { 105, 0, 0.03125f }, // right: t = 0.125
        { 0, -105, 0.34375f }, // straight above: t = 0.375
        { -105, 0, 0.65625f }, // left: t = 0.625
        { 48, 94, 0.0626757f }, // in the fifth of the turn without hue (t about 0.95): above 0
    };
    for (const Case& c : cases) {
        SetEngineHLS({ 0.5f, 0.4f, 0.8f });
        const int32_t before = forward->Notices(kMsgHLS);
        window.SendTouch(TouchPhase::Began, At(ring, 120 + c.dx, 120 + c.dy));
        window.SendTouch(TouchPhase::Ended, At(ring, 120 + c.dx, 120 + c.dy));
        const HLS now = EngineHLS();
        EXPECT_NEAR(now.h, c.hue, 1e-6) << c.dx << " " << c.dy;
        EXPECT_NEAR(now.l, 0.4f, 1e-6);
        EXPECT_NEAR(now.s, 0.8f, 1e-6);
        EXPECT_EQ(forward->Notices(kMsgHLS), before + 1); // the colour is written as H, L, S
        EXPECT_EQ(picker->labelH->Text().ToUTF8(),
            PXiPhone_ColourPicker::PercentText("H", now.h).ToUTF8()); // and the panel follows
    }
}

TEST_F(ColourPicker, TouchesOnTheRingsTransparentPartsReachTheViewsBeneath)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    PXiPhone_HPickerView* ring = picker->hPicker;
    struct Case {
        int32_t x, y; // in the ring's view
        bool hueChanges, lightnessChanges;
    };
    const Case cases[] = {
        { 120, 225, true, false }, // on the ring
        { 100, 100, false, true }, // in its hole: the square beneath
        { 3, 3, false, false }, // a corner of its view: the panel's body, which does nothing
    };
    for (const Case& c : cases) {
        SetEngineHLS({ 0.5f, 0.3f, 0.3f });
        window.SendTouch(TouchPhase::Began, At(ring, c.x, c.y));
        window.SendTouch(TouchPhase::Ended, At(ring, c.x, c.y));
        const HLS now = EngineHLS();
        EXPECT_EQ(now.h != 0.5f, c.hueChanges) << c.x << " " << c.y;
        EXPECT_EQ(now.l != 0.3f, c.lightnessChanges) << c.x << " " << c.y;
    }
}

TEST_F(ColourPicker, TheRingsIndicatorSitsOnTheHue)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    struct Case {
        float hue;
        double turn;
    };
    const Case cases[] = {
        { 0.0f, 0.225 }, // hue 0 at 0.225 of a turn from straight down
        { 1.0f, 0.025 }, // hue 1 at 1.025 turns, where 0.025 is
        { 0.5f, 0.625 }, // half the hue, 0.4 of a turn on
        { kNaN, 0.225 }, // a colour without a number shows as hue 0
        { 3.0f, 0.025 }, // beyond the range: as 1
    };
    for (const Case& c : cases) {
        picker->hPicker->SetColour(C3RPoint { c.hue, 0.5f, 1.0f });
        const vCRect indicator = picker->hPicker->Indicator()->Frame();
        const double cx = (indicator.left + indicator.right) / 2.0 - 120.0;
        const double cy = (indicator.top + indicator.bottom) / 2.0 - 120.0;
        // Whole points on a radius of 105: within 0.003 of a turn.
        EXPECT_NEAR(TurnAbout(cx, cy), c.turn, 0.003) << c.hue;
        EXPECT_NEAR(std::hypot(cx, cy), 105.0, 1.0) << c.hue;
    }
}

TEST_F(ColourPicker, TheSquareSetsLightnessAcrossAndSaturationUpAndClampsAtItsEdges)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    PXiPhone_LSPickerView* square = picker->lsPicker;
    ASSERT_EQ(square->Frame().Width(), 120);
    struct Case {
        vCPoint press, release; // in the square's view; the release may lie beyond it
        float lightness, saturation;
    };
    const Case cases[] = {
        { { 0, 0 }, { 0, 0 }, 0.0f, 1.0f }, // top-left corner
        { { 110, 110 }, { 300, 300 }, 1.0f, 0.0f }, // dragged past the bottom-right corner
        { { 60, 30 }, { 60, 30 }, 0.5f, 0.75f },
        { { 10, 10 }, { -50, -40 }, 0.0f, 1.0f }, // dragged out past the top-left
    };
    for (const Case& c : cases) {
        SetEngineHLS({ 0.25f, 0.5f, 0.5f });
        Drag({ At(square, c.press.x, c.press.y), At(square, c.release.x, c.release.y) });
        const HLS now = EngineHLS();
        EXPECT_NEAR(now.h, 0.25f, 1e-6);
        EXPECT_NEAR(now.l, c.lightness, 1e-6) << c.release.x;
        EXPECT_NEAR(now.s, c.saturation, 1e-6) << c.release.y;
        // The indicator's centre sits on the colour's place; the current pip shows the colour.
        const vCRect indicator = square->Indicator()->Frame();
        EXPECT_NEAR((indicator.left + indicator.right) / 2.0, 120.0 * static_cast<double>(c.lightness), 1.0);
        EXPECT_NEAR((indicator.top + indicator.bottom) / 2.0, 120.0 * (1.0 - static_cast<double>(c.saturation)), 1.0);
        EXPECT_NEAR(picker->colourPip->PipColour().y, c.lightness, 1e-6);
    }
}

TEST_F(ColourPicker, TheSquaresImageIsRebuiltOnlyWhenTheHueChanges)
{
    SetEngineHLS({ 0.0f, 0.5f, 1.0f });
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    PXiPhone_LSPickerView* square = picker->lsPicker;
    const int32_t first = square->ImageBuilds();
    EXPECT_GE(first, 1);
    // Lightness and saturation dragged: the indicator moves, the image stays.
    Drag({ At(square, 10, 10), At(square, 50, 40), At(square, 90, 100), At(square, 119, 0) });
    EXPECT_EQ(square->ImageBuilds(), first);
    // The panel prepared again with the same hue: still the same image.
    picker->PrepareForShow(true, 44);
    EXPECT_EQ(square->ImageBuilds(), first);
    // A new hue on the ring: once per change, not again for the same hue.
    PXiPhone_HPickerView* ring = picker->hPicker;
    for (int i = 0; i < 2; ++i) {
        window.SendTouch(TouchPhase::Began, At(ring, 225, 120));
        window.SendTouch(TouchPhase::Ended, At(ring, 225, 120));
    }
    EXPECT_EQ(square->ImageBuilds(), first + 1);

    // What it shows: lightness across, saturation up (the image's row 0 at the bottom).
    square->UpdatePickerImage(0.0f); // pure red at (lightness 0.5, saturation 1)
    CImage shown(120, 120);
    ASSERT_EQ(square->Draw(MakeRect(0, 0, 120, 120), &shown, 255), kResultOK);
    CImNav nav(&shown);
    ASSERT_TRUE(nav.IsLocked());
    struct Case {
        int32_t x, y;
        uint32_t colour;
    };
    const Case cases[] = {
        { 0, 119, 0xFF000000u }, // lightness 0: black at the bottom-left
        { 0, 0, 0xFF000000u }, // and at the top-left
        { 119, 0, 0xFFFFFFFFu }, // lightness 1: white
        { 119, 119, 0xFFFFFFFFu }, // at both ends of saturation
        { 60, 119, 0xFF808080u }, // saturation 0 at the bottom: grey
    };
    for (const Case& c : cases) {
        const uint32_t pixel = nav.PixelRow(c.y)[c.x];
        for (int shift : { 16, 8, 0 })
            EXPECT_NEAR(static_cast<double>((pixel >> shift) & 0xFF), (c.colour >> shift) & 0xFF, 2.0)
                << c.x << " " << c.y << " " << std::hex << pixel;
    }
    const uint32_t top = nav.PixelRow(1)[60]; // saturation near 1 at the top: red
    EXPECT_GT((top >> 16) & 0xFF, 240u);
    EXPECT_LT((top >> 8) & 0xFF, 12u);
}

TEST_F(ColourPicker, TheLabelsShowWholePerCentsRoundedHalfAwayFromZero)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    struct Case {
        C3RPoint hls;
        const char *h, *l, *s;
    };
    const Case cases[] = {
        { { 0.999f, 0.004f, 0.5f }, "H: 100%", "L: 0%", "S: 50%" },
        { { 0.375f, 0.125f, 0.0f }, "H: 38%", "L: 13%", "S: 0%" }, // halves away from zero
        { { kNaN, -0.5f, 7.0f }, "H: 0%", "L: 0%", "S: 100%" }, // no number and out of range
        { { kInf, -kInf, 1.0f }, "H: 100%", "L: 0%", "S: 100%" },
    };
    for (const Case& c : cases) {
        picker->updateHLSLabels(c.hls);
        EXPECT_EQ(picker->labelH->Text().ToUTF8(), c.h);
        EXPECT_EQ(picker->labelL->Text().ToUTF8(), c.l);
        EXPECT_EQ(picker->labelS->Text().ToUTF8(), c.s);
    }
}

TEST_F(ColourPicker, PositionsBecomeValuesInsideTheRangeWhateverTheNumbers)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    // The hue of any point, NaN and infinities included, lies in 0..1.
    for (float d : { 0.0f, kNaN, kInf, -kInf, 1e30f, -1e-30f }) {
        for (float e : { 0.0f, kNaN, kInf, -5.0f }) {
            const float hue = PXiPhone_HPickerView::HueAt(d, e);
            EXPECT_TRUE(hue >= 0.0f && hue <= 1.0f) << d << " " << e << " " << hue;
        }
    }
    // A square of no size: every position is lightness 0, saturation 1, and its image is none.
    PXiPhone_LSPickerView* square = picker->lsPicker;
    square->SetFrame(MakeRect(0, 0, 0, 0));
    square->InitPicker();
    EXPECT_EQ(square->Image(), nullptr);
    for (float v : { 0.0f, 5.0f, kNaN }) {
        const C3RPoint ls = square->LightnessSaturationAt(v, v);
        EXPECT_EQ(ls.y, 0.0f);
        EXPECT_EQ(ls.z, 1.0f);
    }
    square->SetColour(C3RPoint { kNaN, kNaN, kInf }); // no image to make, no indicator beyond reason
    EXPECT_EQ(square->Indicator()->Frame().left, -PXiPhone_LSPickerView::kIndicatorSize / 2);
    // The byte conversions clamp before they round.
    struct Case {
        C3RPoint rgb;
        uint32_t packed;
    };
    const Case cases[] = {
        { { 1.0f, 0.5f, 0.0f }, 0xFFFF8000u },
        { { kNaN, 2.0f, -1.0f }, 0xFF00FF00u },
        { { kInf, 0.498f, 0.502f }, 0xFFFF7F80u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PXiPhone_ColourSwatch::PackedRGB(c.rgb), c.packed) << std::hex << c.packed;
    EXPECT_EQ(PXiPhone_ColourPicker::PackedFromHLS(C3RPoint { kNaN, 0.5f, 1.0f }), 0xFF0000u);
}

TEST_F(ColourPicker, AnEmptySwatchTakesTheCurrentColourAndThenMakesItCurrent)
{
    vCArray<CPX3SwatchInfo*>& list = Swatches();
    ASSERT_GE(list.GetCount(), 10);
    list[2]->m_colour = 0x00FFFFFFu; // alpha 0: empty
    list[3]->m_colour = 0xFF336699u;
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    PXiPhone_ColourSwatch* empty = picker->swatches[2];
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_FALSE(picker->swatches[3]->IsEmpty());
    EXPECT_NEAR(picker->swatches[3]->SwatchColour().x, 0x33 / 255.0f, 1e-6);

    SetEngineRGB(1.0f, 0.5f, 0.0f);
    Tap(empty);
    EXPECT_EQ(list[2]->m_colour, 0xFFFF8000u); // stored as an opaque packed word
    EXPECT_FALSE(empty->IsEmpty());
    EXPECT_EQ(forward->Notices(kMsgRGB), 1); // only the test's own setting: an empty swatch only reads

    SetEngineRGB(0.0f, 0.0f, 1.0f);
    Tap(empty);
    float rgb[3] = { 0, 0, 0 };
    ASSERT_EQ(manager.QueryBackbone(kMsgRGB, 0, reinterpret_cast<PXMsgWord>(rgb), 0), kResultOK);
    EXPECT_NEAR(rgb[0], 1.0f, 1e-6);
    EXPECT_NEAR(rgb[1], 0.5f, 1e-6);
    EXPECT_NEAR(rgb[2], 0.0f, 1e-6);
    EXPECT_EQ(list[2]->m_colour, 0xFFFF8000u);
    // The panel follows: its current pip now shows the swatch's colour.
    EXPECT_EQ(PXiPhone_ColourPicker::PackedFromHLS(picker->colourPip->PipColour()), 0xFF8000u);
}

TEST_F(ColourPicker, ASwatchBeyondTheListShowsItsFirstStateAndStoresNothing)
{
    vCArray<CPX3SwatchInfo*>& list = Swatches();
    while (list.GetCount() > 4) // the swatches tagged 504 to 509 have no entry
        (void)manager.GetSwatches()->RemoveSwatches(list[list.GetCount() - 1]->m_id, -1, 0);
    for (CPX3SwatchInfo* info : list)
        info->m_colour = 0x00000000u;
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    SetEngineRGB(0.0f, 1.0f, 0.0f);
    for (int32_t k = 0; k < PXiPhone_ColourPicker::kSwatchCount; ++k)
        Tap(picker->swatches[k]);
    EXPECT_EQ(list.GetCount(), 4);
    for (int32_t k = 0; k < PXiPhone_ColourPicker::kSwatchCount; ++k)
        EXPECT_EQ(picker->swatches[k]->IsEmpty(), k >= 4) << k;
    for (CPX3SwatchInfo* info : list)
        EXPECT_EQ(info->m_colour, 0xFF00FF00u);
}

TEST_F(ColourPicker, PipsRestoreTheOldColourAndDropTheirColourOnASwatch)
{
    SetEngineHLS({ 0.5f, 0.5f, 1.0f }); // cyan when the panel opens
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    window.SendTouch(TouchPhase::Began, At(picker->hPicker, 120, 225));
    window.SendTouch(TouchPhase::Ended, At(picker->hPicker, 120, 225));
    EXPECT_NE(EngineHLS().h, 0.5f);

    // The old pip dragged onto a swatch: the drag pip follows the finger, then goes; the swatch keeps the
    // colour and the current colour stays.
    PXiPhone_ColourPip* old = picker->oldPip;
    PXiPhone_ColourSwatch* target = picker->swatches[0];
    window.SendTouch(TouchPhase::Began, At(old, 20, 20));
    window.SendTouch(TouchPhase::Moved, At(target, 10, 10));
    EXPECT_EQ(picker->dragPip->Alpha(), 1.0f);
    EXPECT_EQ(PXiPhone_ColourPicker::PackedFromHLS(picker->dragPip->PipColour()), 0x00FFFFu);
    window.SendTouch(TouchPhase::Ended, At(target, 22, 22));
    EXPECT_EQ(picker->dragPip->Alpha(), 0.0f);
    EXPECT_EQ(Swatches()[0]->m_colour, 0xFF00FFFFu);
    EXPECT_NE(EngineHLS().h, 0.5f);

    // A tap on the old pip makes its colour current again.
    Tap(old);
    EXPECT_NEAR(EngineHLS().h, 0.5f, 1e-6);
    EXPECT_EQ(PXiPhone_ColourPicker::PackedFromHLS(picker->colourPip->PipColour()), 0x00FFFFu);
    EXPECT_EQ(picker->dragPip->Alpha(), 0.0f);
}

TEST_F(ColourPicker, APodDragActsWhereItIsReleasedAndClosesThePanelExceptOnItsBody)
{
    struct Case {
        const char* where;
        int32_t x, y; // the release, in the window
        bool stays;
        bool storesSwatch;
    };
    // The panel's body spans x 616..936 and y 284..724 with the toolbar shown; the pod's centre is at
    // (980, 688).
    const Case cases[] = {
        { "the body (tag 402)", 630, 300, true, false }, // stays whatever the drag asked
        { "a swatch (tag 500)", 658, 646, false, true }, // the empty swatch takes the colour
        { "the canvas beside the panel", 300, 300, false, false }, // nothing there: the panel goes
        { "the pod it began on", 980, 688, true, false }, // a drag brought back is no drag away
    };
    for (const Case& c : cases) {
        Swatches()[0]->m_colour = 0x00000000u;
        SetEngineHLS({ 0.5f, 0.5f, 1.0f });
        PXiPhone_ColourPicker* picker = dynamic_cast<PXiPhone_ColourPicker*>(screen->colourPicker());
        if (picker)
            picker->swatches[0]->InitSwatchForPicker(picker, C3RPoint { -1.0f, -1.0f, -1.0f });
        // Pressed on the pod (which opens the panel), dragged over the ring's bottom, released.
        const vCPoint pod = At(screen->podColour, 36, 36);
        window.SendTouch(TouchPhase::Began, pod);
        picker = dynamic_cast<PXiPhone_ColourPicker*>(screen->colourPicker());
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker->Alpha(), 1.0f) << c.where;
        window.SendTouch(TouchPhase::Moved, At(picker->hPicker, 120, 225));
        EXPECT_TRUE(picker->HideOnDragEnd());
        EXPECT_NEAR(EngineHLS().h, 0.96875f, 1e-6) << c.where; // the drag over the ring set the hue
        window.SendTouch(TouchPhase::Ended, { c.x, c.y });
        EXPECT_FALSE(picker->HideOnDragEnd());
        EXPECT_EQ(picker->Alpha() == 1.0f, c.stays) << c.where;
        EXPECT_EQ(Swatches()[0]->m_colour != 0, c.storesSwatch) << c.where;
        if (picker->Alpha() == 0.0f)
            continue;
        Tap(screen->podColour); // closed for the next case
        EXPECT_EQ(picker->Alpha(), 0.0f);
    }
    // A tap of the pod whose press reports a move that does not move opens the panel, which stays.
    const vCPoint pod = At(screen->podColour, 36, 36);
    Drag({ pod, pod, pod });
    EXPECT_EQ(screen->colourPicker()->Alpha(), 1.0f);
}

TEST_F(ColourPicker, TheTraceControlsShowWithATracingImageAndSwitchTheAutomaticPick)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    struct Case {
        PXMsgWord image;
        int32_t autoPick;
        float onPane, offButton;
    };
    const Case cases[] = {
        { 0, 1, 0.0f, 0.0f }, // no tracing image: both hidden
        { 0, 0, 0.0f, 0.0f }, // (either state)
        { 1, 1, 1.0f, 0.0f }, // on: the pane with the control that switches it off
        { 1, 0, 0.0f, 1.0f }, // off: the control that switches it on
        { 1, 2, 0.0f, 1.0f }, // anything but 1 is off
    };
    for (const Case& c : cases) {
        forward->tracingImage = c.image;
        forward->autoAnswer = c.autoPick;
        picker->PrepareForShow(true, 44);
        EXPECT_EQ(picker->traceOnPane->Alpha(), c.onPane) << c.image << " " << c.autoPick;
        EXPECT_EQ(picker->traceOffButton->Alpha(), c.offButton) << c.image << " " << c.autoPick;
    }
    // Off shows the control that switches it on (701), and the other way round.
    forward->tracingImage = 1;
    forward->autoAnswer = 0;
    picker->updateTraceControlsAnimated(false);
    Tap(picker->traceOffButton);
    forward->autoAnswer = 1;
    picker->updateTraceControlsAnimated(false);
    CView* offControl = picker->traceOnPane->ViewWithTag(PXiPhone_ColourPicker::kAutoOffTag);
    ASSERT_NE(offControl, nullptr);
    Tap(offControl);
    EXPECT_EQ(forward->autoPick, (std::vector<uint32_t> { 1u, 0u }));
    // The ring, the square and the swatches send the colour's messages; nothing here touches a layer's
    // position lock.
    Tap(picker->lsPicker);
    Swatches()[1]->m_colour = 0xFF102030u;
    picker->swatches[1]->InitSwatchForPicker(picker, C3RPoint { 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f });
    Tap(picker->swatches[1]);
    EXPECT_GE(forward->Notices(kMsgHLS), 1);
    EXPECT_EQ(forward->Notices(kMsgRGB), 1);
    EXPECT_EQ(forward->Notices(ResourceIds::kMsgLayerPositionLock), 0);
}

TEST_F(ColourPicker, AColourThatCannotBeReadLeavesTheRingAndTheSquareWithoutEffect)
{
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    SetEngineHLS({ 0.5f, 0.5f, 0.5f });
    forward->refuseColour = true;
    const int32_t before = forward->Notices(kMsgHLS);
    Drag({ At(picker->hPicker, 120, 225), At(picker->hPicker, 225, 120) });
    Drag({ At(picker->lsPicker, 10, 10), At(picker->lsPicker, 100, 100) });
    EXPECT_EQ(forward->Notices(kMsgHLS), before);
    forward->refuseColour = false;
    EXPECT_NEAR(EngineHLS().h, 0.5f, 1e-6);
}

TEST_F(ColourPicker, WithoutAnInterfaceManagerTouchesChangeNothingAndThePanelShowsWhite)
{
    pickerManager = nullptr;
    SetEngineHLS({ 0.25f, 0.5f, 0.75f });
    for (CPX3SwatchInfo* info : Swatches())
        info->m_colour = 0xFF123456u;
    PXiPhone_ColourPicker* picker = Open();
    ASSERT_NE(picker, nullptr);
    for (CLabel* label : { picker->labelH, picker->labelL, picker->labelS })
        EXPECT_NE(label->Text().ToUTF8().find("100%"), std::string::npos) << label->Text().ToUTF8();
    for (PXiPhone_ColourPip* pip : { picker->colourPip, picker->oldPip })
        EXPECT_EQ(PXiPhone_ColourPicker::PackedFromHLS(pip->PipColour()), 0xFFFFFFu);

    const size_t before = forward->seen.size();
    Drag({ At(picker->hPicker, 120, 225), At(picker->hPicker, 225, 120) });
    Drag({ At(picker->lsPicker, 10, 10), At(picker->lsPicker, 100, 100) });
    Drag({ At(picker->colourPip, 20, 20), At(picker->swatches[4], 20, 20) });
    Tap(picker->oldPip);
    Tap(picker->swatches[0]);
    picker->autoColourStateSelected(*picker->traceOffButton);
    EXPECT_EQ(forward->seen.size(), before); // nothing reached the engine
    const HLS now = EngineHLS();
    EXPECT_EQ(now.h, 0.25f);
    EXPECT_EQ(now.l, 0.5f);
    EXPECT_EQ(now.s, 0.75f);
    for (CPX3SwatchInfo* info : Swatches())
        EXPECT_EQ(info->m_colour, 0xFF123456u);
    for (PXiPhone_ColourSwatch* swatch : picker->swatches)
        EXPECT_TRUE(swatch->IsEmpty()); // no list to show
    EXPECT_EQ(picker->dragPip->Alpha(), 0.0f); // the drag pip does not stay behind after the release
}

TEST_F(ColourPicker, AMissingLayoutIsToldAndMakesNoPanel)
{
    vCMemFile empty;
    EXPECT_EQ(PXiPhone_ColourPicker::Make(&manager, 1.0f, &empty), nullptr);
    bool told = false;
    for (const uitest::Report& report : sink.reports)
        told = told || (report.alert && report.text.find("colour picker") != std::string::npos);
    EXPECT_TRUE(told);
}

// The ring's hit test on a view larger than its image: the mask index never leaves the mask.
TEST(ColourPickerAlphaView, AHitBeyondTheImageIsAMissAndTheIndexStaysInsideTheMask)
{
    // A 4 x 2 image at scale 2 (2 x 1 points): opaque except the pixel at column 1, row 0.
    ViewImage image = AdoptViewImage(PXNew<CImage>(4, 2));
    {
        CImNav nav(image.get());
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                nav.PixelRow(y)[x] = x == 1 && y == 0 ? 0x00000000u : 0xFF000000u;
    }
    PXiPhone_AlphaView view;
    view.SetFrame(MakeRect(0, 0, 10, 10)); // far larger than the image
    struct Case {
        float x, y;
        bool onMask;
        size_t index;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, true, 0 },
        { 0.5f, 0.0f, true, 1 }, // the transparent pixel
        { 1.9f, 0.9f, true, 7 }, // the last pixel: column 3, row 1
        { 2.0f, 0.0f, false, 0 }, // beyond the image's columns (would read the next row)
        { 0.0f, 1.0f, false, 0 }, // beyond its rows (would read past the end)
        { 9.0f, 9.0f, false, 0 },
        { -0.5f, 0.0f, false, 0 },
        { kNaN, 0.0f, false, 0 },
    };
    view.SetAlphaImage(image, 2);
    for (const Case& c : cases) {
        const std::optional<size_t> index = view.MaskIndexAt(c.x, c.y);
        EXPECT_EQ(index.has_value(), c.onMask) << c.x << " " << c.y;
        if (index && c.onMask) {
            EXPECT_EQ(*index, c.index) << c.x << " " << c.y;
        }
    }
    EXPECT_TRUE(view.PointInside({ 0, 0 }));
    EXPECT_FALSE(view.PointInside({ 5, 5 })); // inside the view, off the image: a miss
    EXPECT_FALSE(view.PointInside({ 10, 0 })); // outside the view
    // At scale 1 the 4 x 2 pixels are points: (1, 0) is the transparent one.
    view.SetAlphaImage(image, 1);
    EXPECT_FALSE(view.PointInside({ 1, 0 }));
    EXPECT_TRUE(view.PointInside({ 3, 1 }));
    // Without an image every point inside counts.
    view.SetAlphaImage(nullptr, 1);
    EXPECT_TRUE(view.PointInside({ 9, 9 }));
}
