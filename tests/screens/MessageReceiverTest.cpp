// The canvas message receiver: the eleven engine messages reach the painting screen as its operations, on
// the main thread, with their values read as each message carries them; anything else, or a receiver
// without a screen, changes nothing and never stops the broadcast.
#include <tests/screens/ScreenFixture.h>

#include <screens/CPXiPhone_CanvasMessageReceiver.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPod.h>

#include <app/CHCRBackdrop.h>
#include <foundation/vCMemory.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <thread>

using namespace screentest;

namespace {

class MessageReceiver : public ScreenFixture {
protected:
    MessageReceiver()
        : ScreenFixture(2) // a screen of scale 2: points are half the pixels
    {
    }
    int32_t Send(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra = 0)
    {
        return screen->MessageReceiver()->OnMessage(id, sender, data, extra, 1);
    }
};

struct Size {
    uint32_t property;
    float value;
};

} // namespace

TEST_F(MessageReceiver, TheViewScaleLabelShowsForEveryValueButMinusOne)
{
    struct Case {
        float value;
        float alpha;
        const char16_t* text;
    };
    const Case cases[] = { { 1.0f, 1, u"100%" }, { 0.0f, 1, u"0%" }, { -1.0f, 0, u"0%" }, { 2.345f, 1, u"235%" },
        { -1.0f, 0, u"235%" } };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&c.value)), 0);
        EXPECT_EQ(screen->canvasSize->Alpha(), c.alpha) << c.value;
        EXPECT_EQ(screen->canvasSize->Text(), vCString(c.text)) << c.value;
    }
}

TEST_F(MessageReceiver, TheSizingGestureShowsThePreviewOnlyForOneWithAZeroExtraWord)
{
    struct Case {
        PXMsgWord data, extra;
        float alpha;
    };
    const Case cases[] = { { 1, 0, 1 }, { 0, 0, 0 }, { 1, 0, 1 }, { 1, 7, 0 }, { 2, 0, 0 } };
    for (const Case& c : cases) {
        Send(ResourceIds::kMsgBrushSizePreview, 0, c.data, c.extra);
        EXPECT_EQ(screen->sizingProxy->Alpha(), c.alpha) << c.data << " " << c.extra;
    }
}

TEST_F(MessageReceiver, OnlyTheBrushSizeOfAShownPreviewChangesItsLabel)
{
    const Size other { ResourceIds::kPropSize + 1, 0.9f };
    const Size size { ResourceIds::kPropSize, 0.256f };
    Send(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size)); // hidden: nothing
    EXPECT_TRUE(screen->sizingProxy->sizeLabel()->Text().IsEmpty());
    Send(ResourceIds::kMsgBrushSizePreview, 0, 1, 0);
    Send(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size));
    EXPECT_EQ(screen->sizingProxy->sizeLabel()->Text(), vCString(u"26%"));
    Send(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&other));
    EXPECT_EQ(screen->sizingProxy->sizeLabel()->Text(), vCString(u"26%"));
}

TEST_F(MessageReceiver, SampledColoursComeInPixelsAndStrokePointsInPoints)
{
    const int32_t at[2] = { 400, 300 };
    const uint32_t colour = 0xFF336699u;
    Send(ResourceIds::kMsgColourAtPoint, reinterpret_cast<PXMsgWord>(at), reinterpret_cast<PXMsgWord>(&colour));
    const vCRect pip = screen->dragPip->Frame();
    EXPECT_EQ(vCPoint({ (pip.left + pip.right) / 2, (pip.top + pip.bottom) / 2 }), vCPoint({ 200, 150 }));
    EXPECT_EQ(screen->dragPip->Alpha(), 1.0f);
    EXPECT_EQ(screen->dragPip->BackgroundColour(), colour);
    Send(ResourceIds::kMsgSamplingEnded, 0, 0);
    EXPECT_EQ(screen->dragPip->Alpha(), 0.0f);

    // The colour pod lies at (944..1016, 652..724) points: the stroke's pixels are twice that.
    const float overPod[2] = { 1960.0f, 1380.0f };
    const float besidePod[2] = { 980.0f, 690.0f };
    Send(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(besidePod));
    EXPECT_FALSE(screen->podColour->IsHidden());
    Send(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(overPod));
    EXPECT_TRUE(screen->podColour->IsHidden());
}

TEST_F(MessageReceiver, MessagesOfAnotherThreadReachTheScreenOnTheMainQueue)
{
    backbone.words[ResourceIds::kMsgCanUndo] = 1;
    const float scale = 0.5f;
    std::thread job([this, scale] {
        (void)manager.OnMessage(ResourceIds::kMsgHistoryChanged, 0, 0, 0, 1);
        (void)manager.OnMessage(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&scale), 0, 1);
        (void)manager.OnMessage(ResourceIds::kMsgSelectTool, 0, 4906, 0, 1);
    });
    job.join();
    // Nothing has touched the screen off the main thread.
    EXPECT_FALSE(screen->bUndo->IsEnabled());
    EXPECT_EQ(screen->canvasSize->Alpha(), 0.0f);
    loop.RunPending();
    EXPECT_TRUE(screen->bUndo->IsEnabled());
    EXPECT_EQ(screen->canvasSize->Text(), vCString(u"50%")); // read when it was sent
    EXPECT_EQ(screen->podTools->IconTool(), 4906);
}

TEST_F(MessageReceiver, AReceiverWithoutAScreenOrAnUnknownMessageChangesNothing)
{
    EXPECT_EQ(Send(0xFF000001u, 0, 0), 0);
    screen->MessageReceiver()->SetScreen(nullptr, nullptr);
    backbone.words[ResourceIds::kMsgCanUndo] = 1;
    const float scale = 1.0f;
    for (uint32_t id : { ResourceIds::kMsgHistoryChanged, ResourceIds::kMsgZoomReadout, ResourceIds::kMsgStrokeEnded })
        EXPECT_EQ(Send(id, 0, reinterpret_cast<PXMsgWord>(&scale)), 0);
    EXPECT_FALSE(screen->bUndo->IsEnabled());
    EXPECT_EQ(screen->canvasSize->Alpha(), 0.0f);
}

// The clear-canvas mode of the panel states hides the toolbar with the rest of the interface and brings
// it back when the mode ends; asking for the mode it is already in changes nothing.
TEST_F(MessageReceiver, TheClearCanvasModeHidesTheToolbarAndBringsItBack)
{
    auto* backdrop = PXNew<CHCRBackdrop>();
    manager.SetMainBackdrop(backdrop);
    {
        CPX3PanelStateManager states(&manager);
        EXPECT_EQ(screen->m_pToolbar->Alpha(), 1.0f);
        for (int32_t on : { 1, 1, 0, 0, 1, 0 }) {
            SCOPED_TRACE(on);
            ASSERT_EQ(states.SetClearCanvas(on, 0), kResultOK);
            EXPECT_EQ(screen->m_pToolbar->Alpha(), on ? 0.0f : 1.0f);
            EXPECT_EQ(screen->m_pToolbar->IsUserInteractionEnabled(), on == 0);
            EXPECT_EQ(screen->podTools->Frame().bottom, 768 - (on ? 0 : 44)) << "the pods follow the toolbar";
        }
    }
    manager.SetMainBackdrop(nullptr);
    PXDelete(backdrop);
}
