// The three small panes made by the interface manager through this library's factory: the per-cent
// texts, the brush size following the size property while it shows, the magnifier placed above and left
// of the touch, and the zoom indicator shown by a zoom change and closing 900 ms after the last one,
// also across the wrap of the millisecond clock.

#include <tests/ui/panels/PaneFixture.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <preview/CProxyCanvas.h>
#include <tools/CToolBase.h>
#include <ui/panels/CPX3SmallPanes.h>
#include <widgets/CCoWidget.h>
#include <widgets/CTxWidget.h>

using namespace panetest;

namespace {

std::u16string Text(CTxWidget* widget)
{
    return std::u16string(widget->GetTextString().View());
}

TEST(PercentText, IsTheFactorTimesAHundredRoundedUp)
{
    struct Case {
        float factor;
        const char16_t* text;
    };
    for (const Case& c : { Case { 0.004f, u"0%" }, Case { 0.354f, u"35%" }, Case { 0.995f, u"100%" },
             Case { 1.0f, u"100%" }, Case { 2.345f, u"235%" }, Case { 0.125f, u"13%" } }) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(PercentText(c.factor).View(), std::u16string_view(c.text));
    }
}

class SmallPanesTest : public PaneFixture {
protected:
    explicit SmallPanesTest(float scale = 1)
        : PaneFixture(scale)
    {
    }
    void SetUp() override
    {
        PaneFixture::SetUp();
        closes = std::make_unique<uitest::Listener>(manager.get(), "closes", nullptr);
    }
    void TearDown() override
    {
        closes.reset();
        PaneFixture::TearDown();
    }
    int32_t Closed(int32_t paneId) const
    {
        int32_t n = 0;
        for (const uitest::Message& m : closes->heard)
            n += m.id == ResourceIds::kMsgPaneClosed && m.data == paneId ? 1 : 0;
        return n;
    }
    // Hears what the interface manager broadcasts (the panes' closing among it).
    std::unique_ptr<uitest::Listener> closes;
};

// Pixels of the preview's composite that differ from its corner (the paper, far from the dab).
int32_t PaintedPixels(CProxyCanvas* preview)
{
    CImNav nav(preview->GetCompositeImage(), nullptr);
    EXPECT_TRUE(nav.IsLocked());
    const uint32_t paper = nav.PixelRow(0)[0];
    int32_t n = 0;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x)
            n += nav.PixelRow(y)[x] != paper ? 1 : 0;
    }
    return n;
}

// The preview widget shows one dab of the painting's current tool at its size: painted when the pane
// shows, painted larger when the size grows, and drawn into the widget's pixels by its hook. Nothing of
// it reaches the painting.
TEST_F(SmallPanesTest, TheBrushSizeShowsADabOfTheCurrentToolInItsPreview)
{
    auto* pane = dynamic_cast<CPX3BrushSize*>(manager->Panes().CreatePane(CPX3BrushSize::kPaneId, nullptr, 0));
    ASSERT_NE(pane, nullptr);
    CProxyCanvas* preview = pane->GetPreviewCanvas();
    ASSERT_NE(preview, nullptr);
    CWidget* widget = pane->GetLayout()->FindByID(CPX3BrushSize::kPreviewId);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(preview->GetViewWidget(), widget);
    ASSERT_NE(preview->GetCompositeImage(), nullptr);
    EXPECT_EQ(preview->GetCompositeImage()->Width(), widget->GetWidth());
    EXPECT_EQ(preview->GetCompositeImage()->Height(), widget->GetHeight());
    EXPECT_EQ(PaintedPixels(preview), 0); // the bare paper until the pane shows

    // The oil brush is the painting's tool.
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4900, 0), kResultOK);
    CToolBase* tool = nullptr;
    ASSERT_EQ(
        GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgCurrentTool, 0, reinterpret_cast<PXMsgWord>(&tool), 0),
        kResultOK);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->SetProperty(ResourceIds::kPropSize, 0.1f), kResultOK);
    ASSERT_EQ(manager->Panes().ShowPane(CPX3BrushSize::kPaneId, 0, 0, nullptr, 0, 0, 0), kResultOK);
    EXPECT_EQ(preview->GetPreviewTool(), tool);
    const int32_t small = PaintedPixels(preview);
    EXPECT_GT(small, 0);
    ASSERT_EQ(tool->SetProperty(ResourceIds::kPropSize, 0.3f), kResultOK);
    CToolPropertyValue size { ResourceIds::kPropSize, 0.3f };
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size), 0, 1), 0);
    EXPECT_GT(PaintedPixels(preview), small);
    EXPECT_EQ(tool->GetProperty(ResourceIds::kPropSize), 0.3f);

    // The hook draws the composite into the widget's pixels (a plain widget: all of it shows).
    auto* target = PXNew<CImage>(widget->GetWidth(), widget->GetHeight());
    ASSERT_TRUE(target->IsValid());
    const vCRect all { 0, 0, widget->GetWidth(), widget->GetHeight() };
    ASSERT_EQ(widget->DrawWithHook(all, target, 255), kResultOK);
    {
        CImNav drawn(target, nullptr);
        CImNav composite(preview->GetCompositeImage(), nullptr);
        const int32_t cx = widget->GetWidth() / 2;
        const int32_t cy = widget->GetHeight() / 2;
        EXPECT_EQ(drawn.PixelRow(cy)[cx], composite.PixelRow(cy)[cx]);
        EXPECT_EQ(drawn.PixelRow(0)[0], composite.PixelRow(0)[0]);
    }
    PXDelete(target);
}

TEST_F(SmallPanesTest, TheBrushSizeFollowsOnlyTheSizePropertyWhileItShows)
{
    auto* pane = dynamic_cast<CPX3BrushSize*>(manager->Panes().CreatePane(CPX3BrushSize::kPaneId, nullptr, 0));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetSizeText(), nullptr);
    const std::u16string before = Text(pane->GetSizeText());
    CToolPropertyValue size { ResourceIds::kPropSize, 0.354f };
    CToolPropertyValue other { ResourceIds::kPropSize + 1, 0.5f };
    // Hidden: nothing changes.
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size), 0, 1), 0);
    EXPECT_EQ(Text(pane->GetSizeText()), before);
    ASSERT_EQ(manager->Panes().ShowPane(CPX3BrushSize::kPaneId, 0, 0, nullptr, 0, 0, 0), kResultOK);
    EXPECT_EQ(pane->IsShown(), 1);
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&other), 0, 1), 0);
    EXPECT_NE(Text(pane->GetSizeText()), u"50%");
    EXPECT_EQ(pane->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size), 0, 1), 0);
    EXPECT_EQ(Text(pane->GetSizeText()), u"35%");
    // Centred on x = 160 at the top.
    EXPECT_EQ(pane->GetOwnWindow()->GetPosition(), (vCPoint { 160 - pane->GetLayout()->GetWidth() / 2, 10 }));
}

TEST_F(SmallPanesTest, TheZoomIndicatorShowsAChangeAndClosesNineHundredMillisecondsAfterTheLast)
{
    struct Case {
        const char* what;
        uint64_t startMs; // of the engine's clock
    };
    // The second starts 700 ms before the 32-bit millisecond clock wraps.
    for (const Case& c : { Case { "mid-range", 5000 }, Case { "across the wrap", (uint64_t { 1 } << 32) - 700 } }) {
        SCOPED_TRACE(c.what);
        clockUs = c.startMs * 1000;
        m_clock.Set(clockUs);
        const int32_t closedBefore = Closed(CPX3ZoomIndicator::kPaneId);
        CPX3PaneDriver driver(manager.get());
        float zoom = 2.345f;
        manager->OnMessage(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&zoom), 0, 1);
        auto* pane = Listed<CPX3ZoomIndicator>(CPX3ZoomIndicator::kPaneId);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->IsShown(), 1);
        EXPECT_EQ(Text(pane->GetZoomText()), u"235%");
        // The end of a pinch (-1) is no zoom.
        float end = -1.0f;
        manager->OnMessage(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&end), 0, 1);
        EXPECT_EQ(Text(pane->GetZoomText()), u"235%");
        Advance(500);
        zoom = 0.125f;
        manager->OnMessage(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&zoom), 0, 1);
        EXPECT_EQ(Text(pane->GetZoomText()), u"13%");
        Advance(500);
        Advance(400); // 900 ms after the last change
        EXPECT_EQ(pane->IsShown(), 1);
        Advance(1);
        EXPECT_EQ(pane->IsShown(), 0); // fading out
        Advance(250);
        EXPECT_EQ(Closed(CPX3ZoomIndicator::kPaneId), closedBefore + 1);
        EXPECT_EQ(Listed<CPX3ZoomIndicator>(CPX3ZoomIndicator::kPaneId), nullptr);
        (void)manager->Panes().DeleteRetiredPaneList(); // always 0
    }
}

class MagnifierTest : public SmallPanesTest {
protected:
    MagnifierTest()
        : SmallPanesTest(2)
    {
    }
};

TEST_F(MagnifierTest, TheWindowSitsAboveAndLeftOfTheTouchAndTheColourIsShownOpaque)
{
    ASSERT_EQ(manager->Panes().ShowPane(CPX3SampleMagnifier::kPaneId, 0, 0, nullptr, 0, 0, 0), kResultOK);
    auto* pane = Listed<CPX3SampleMagnifier>(CPX3SampleMagnifier::kPaneId);
    ASSERT_NE(pane, nullptr);
    vCPoint at { 400, 600 };
    uint32_t colour = 0x00123456u;
    ASSERT_EQ(pane->ShowSampleAt(&at, &colour, 0, 0), kResultOK);
    EXPECT_EQ(at, (vCPoint { 400, 600 })); // portrait: unchanged
    EXPECT_EQ(pane->GetOwnWindow()->GetPosition(), (vCPoint { 252, 404 }));
    EXPECT_EQ(colour, 0xFF123456u);
    EXPECT_EQ(pane->GetSwatch()->GetColour(), 0xFF123456u);
    // The point turned into each interface orientation of a 1536 x 2048 portrait screen.
    struct Case {
        int32_t orientation;
        vCPoint turned;
    };
    for (const Case& c : { Case { 1, { 400, 600 } }, Case { 2, { 1136, 1448 } }, Case { 3, { 600, 1136 } },
             Case { 4, { 1448, 400 } } }) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(CPX3SampleMagnifier::TurnToOrientation({ 400, 600 }, c.orientation, 1536, 2048), c.turned);
    }
}

} // namespace
