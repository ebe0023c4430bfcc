// The painting screen headless: undo and redo and their shortcuts, the pods' places and pickers, the
// tool icon, the engine interface closed and reopened around the interface manager's panes, and the way
// out to the gallery with its background save, against a backbone that answers the screen's questions.
#include <tests/screens/ScreenFixture.h>
#include <tests/ui/managers/TestPane.h>

#include <resources/ResourceIds.h>
#include <screens/CPXiPhone_CanvasMessageReceiver.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GalleryView.h>
#include <screens/PXiPhone_PodPicker.h>
#include <screens/PXiPhone_ToolPod.h>

#include <foundation/ResultCode.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <imaging/CImNav.h>

#include <algorithm>
#include <imaging/CImage.h>

using namespace screentest;

namespace {

// A picker that records what the screen and the pods ask of it.
class RecordingPicker : public PXiPhone_PodPicker {
public:
    explicit RecordingPicker(std::vector<std::string>* log)
        : m_log(log)
    {
    }
    void PrepareForShow(bool hasToolbar, int32_t toolbarHeight) override
    {
        m_log->push_back("prepare " + std::to_string(hasToolbar) + " " + std::to_string(toolbarHeight));
    }
    void PodTouchesMoved(vCPoint) override { m_log->push_back("moved"); }
    void PodTouchesEnded(vCPoint) override { m_log->push_back("ended"); }
    void SetHideOnDragEnd(bool hide) override { m_log->push_back(hide ? "hide on end" : "stay on end"); }

private:
    std::vector<std::string>* m_log;
};

using PaintingScreen = ScreenFixture;

uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image);
    return nav.IsLocked() ? nav.PixelRow(y)[x] : 0;
}

} // namespace

TEST_F(PaintingScreen, UndoAndRedoAreEnabledOnlyOnAnAnswerOfOne)
{
    struct Case {
        int32_t canUndo, canRedo;
        bool undoEnabled, redoEnabled;
    };
    const Case cases[]
        = { { 1, 0, true, false }, { 0, 1, false, true }, { 2, 1, false, true }, { -1, 2, false, false } };
    for (const Case& c : cases) {
        backbone.words[ResourceIds::kMsgCanUndo] = c.canUndo;
        backbone.words[ResourceIds::kMsgCanRedo] = c.canRedo;
        // The undo history's notice reaches the screen through its receiver.
        (void)manager.OnMessage(ResourceIds::kMsgHistoryChanged, 0, 0, 0, 1);
        EXPECT_EQ(screen->bUndo->IsEnabled(), c.undoEnabled) << c.canUndo;
        EXPECT_EQ(screen->bRedo->IsEnabled(), c.redoEnabled) << c.canRedo;
    }
}

TEST_F(PaintingScreen, TheButtonsAndTheShortcutsUndoAndRedoOnlyWhileEnabled)
{
    backbone.words[ResourceIds::kMsgCanUndo] = 0;
    backbone.words[ResourceIds::kMsgCanRedo] = 0;
    screen->updateUndoStateButtons();
    EXPECT_TRUE(window.SendKey('z', true, false));
    EXPECT_TRUE(window.SendKey('z', true, true));
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgUndo) + backbone.Count(ResourceIds::kMsgRedo), 0);

    backbone.words[ResourceIds::kMsgCanUndo] = 1;
    backbone.words[ResourceIds::kMsgCanRedo] = 1;
    screen->updateUndoStateButtons();
    EXPECT_TRUE(window.SendKey('z', true, false));
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgUndo), 1);
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgRedo), 0);
    EXPECT_TRUE(window.SendKey('z', true, true));
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgRedo), 1);
    Tap(screen->bUndo);
    Tap(screen->bRedo);
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgUndo), 2);
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgRedo), 2);
}

TEST_F(PaintingScreen, PodsSitAboveAShownToolbarAndOnTheBottomEdgeWithoutIt)
{
    for (bool shown : { false, true, false }) {
        screen->setToolbarVisibility(shown);
        for (CView* pod : { static_cast<CView*>(screen->podTools), static_cast<CView*>(screen->podColour) })
            EXPECT_EQ(pod->Frame().bottom, 768 - (shown ? 44 : 0)) << shown;
        EXPECT_EQ(screen->m_pToolbar->IsUserInteractionEnabled(), shown);
    }
}

TEST_F(PaintingScreen, APodTapTogglesItsPickerAndADragGoesOnToIt)
{
    std::vector<std::string> tools;
    std::vector<std::string> colours;
    screen->SetToolPickerFactory([&tools] { return PXNew<RecordingPicker>(&tools); });
    screen->SetColourPickerFactory([&colours] { return PXNew<RecordingPicker>(&colours); });
    for (int i = 0; i < 2; ++i) {
        Tap(screen->podTools);
        Tap(screen->podColour);
        Advance(1);
    }
    // The tool picker is prepared only on the tap that shows it, the colour picker on every tap.
    const auto prepared
        = [](const std::vector<std::string>& log) { return std::count(log.begin(), log.end(), "prepare 1 44"); };
    EXPECT_EQ(prepared(tools), 1);
    EXPECT_EQ(prepared(colours), 2);
    EXPECT_EQ(screen->toolPicker()->Alpha(), 0.0f);
    EXPECT_EQ(screen->colourPicker()->Alpha(), 0.0f);

    // A press on the pod opens the picker, and the drag that follows goes on to it.
    tools.clear();
    const vCPoint pod = screen->podTools->ConvertTo({ 36, 36 }, &window);
    window.SendTouch(TouchPhase::Began, pod);
    window.SendTouch(TouchPhase::Moved, { pod.x + 200, pod.y - 200 });
    window.SendTouch(TouchPhase::Ended, { pod.x + 200, pod.y - 200 });
    EXPECT_EQ(tools, (std::vector<std::string> { "prepare 1 44", "moved", "hide on end", "ended", "stay on end" }));
    EXPECT_EQ(screen->toolPicker()->Alpha(), 1.0f);
}

TEST_F(PaintingScreen, APodWithoutItsPickerSaysSoAndChangesNothing)
{
    Tap(screen->podTools);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].code, kResultUnavailable);
    EXPECT_NE(Alerts()[0].text.find("tool picker"), std::string::npos);
    EXPECT_EQ(screen->toolPicker(), nullptr);
}

TEST_F(PaintingScreen, TheToolPodFollowsTheToolAndShowsNothingForAToolWithoutAnIcon)
{
    struct Case {
        int32_t tool;
        int32_t icon;
    };
    const Case cases[] = {
        { 4900, 4900 }, // the oil brush
        { 4905, 4905 }, // the palette knife
        { 4921, 4921 }, // the fill
        { 4913, -1 }, // the glitter tool has no icon
        { 4907, -1 }, // the smudge base has no command at all
    };
    for (const Case& c : cases) {
        (void)manager.OnMessage(ResourceIds::kMsgSelectTool, 0, c.tool, 0, 1);
        EXPECT_EQ(screen->podTools->IconTool(), c.icon) << c.tool;
        EXPECT_EQ(screen->podTools->IconView()->Image() != nullptr, c.icon != -1) << c.tool;
    }
    // Coming back to the screen asks for the current tool.
    backbone.words[ResourceIds::kMsgCurrentToolId] = 4917;
    screen->ViewWillAppear(false);
    EXPECT_EQ(screen->podTools->IconTool(), 4917);
}

TEST_F(PaintingScreen, TheColourPodIsTintedWithTheCurrentColourInsideItsShape)
{
    PXiPhone_ColourPod* pod = screen->podColour;
    ASSERT_NE(pod->StoredImage(), nullptr);
    const PXiPhone_ColourPod::Colour black = PXiPhone_ColourPod::CurrentColour(nullptr);
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
    backbone.rgb[0] = 1.0f;
    backbone.rgb[1] = 0.5f;
    backbone.rgb[2] = 0.0f;
    const PXiPhone_ColourPod::Colour colour = PXiPhone_ColourPod::CurrentColour(&manager);
    EXPECT_EQ(colour.g, 0.5f);
    ViewImage tinted = pod->TintedImage(colour);
    ASSERT_NE(tinted, nullptr);
    // The centre lies inside the shape: red kept, green halved, blue gone.
    CImage* base = pod->StoredImage().get();
    const uint32_t before = PixelAt(base, base->Width() / 2, base->Height() / 2);
    const uint32_t after = PixelAt(tinted.get(), tinted->Width() / 2, tinted->Height() / 2);
    EXPECT_EQ((after >> 16) & 0xFF, (before >> 16) & 0xFF);
    EXPECT_NEAR(static_cast<double>((after >> 8) & 0xFF), ((before >> 8) & 0xFF) / 2.0, 1.0);
    EXPECT_EQ(after & 0xFF, 0u);
}

TEST_F(PaintingScreen, PodsHideUnderAStrokeAndComeBackWhenItEnds)
{
    // The stroke's point comes in screen pixels; the pods' frames are points (scale 1 here).
    const float over[2] = { 40.0f, 700.0f };
    (void)manager.OnMessage(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(over), 0, 1);
    EXPECT_TRUE(screen->podTools->IsHidden());
    EXPECT_FALSE(screen->podColour->IsHidden());
    (void)manager.OnMessage(ResourceIds::kMsgStrokeEnded, 0, 0, 0, 1);
    EXPECT_FALSE(screen->podTools->IsHidden());
}

TEST_F(PaintingScreen, ClosingTheEngineInterfaceHidesThePodColourPickerAndReopeningBringsItBackOnlyIfShown)
{
    // The pod colour picker pane is made, shown and toggled by the interface manager, as its panel
    // command makes it.
    constexpr int32_t kPodColourPicker = 122300;
    uitest::TestPaneFactory panes;
    manager.Panes().SetPaneFactory(&panes);
    const auto pane
        = [this] { return dynamic_cast<uitest::TestPane*>(manager.Panes().GetPane(kPodColourPicker, nullptr, 0, 0)); };

    // Never opened: closing and reopening makes no pane.
    screen->doCanvasUIClose();
    screen->doCanvasUIOpen();
    EXPECT_TRUE(panes.made.empty());

    struct Case {
        bool shownBefore;
        bool shownAfterReopen;
    };
    for (const Case& c : { Case { true, true }, Case { false, false }, Case { true, true } }) {
        if ((pane() && pane()->IsShown()) != c.shownBefore)
            ASSERT_EQ(manager.ExecuteCommand(ResourceIds::kCmdToggleColourPicker, 0, 0, nullptr, 0), kResultOK);
        ASSERT_NE(pane(), nullptr);
        ASSERT_EQ(pane()->IsShown() != 0, c.shownBefore);
        const int32_t hidesBefore = pane()->hides;
        screen->doCanvasUIClose();
        EXPECT_EQ(pane()->IsShown(), 0) << c.shownBefore;
        EXPECT_EQ(pane()->hides, hidesBefore + 1) << c.shownBefore;
        screen->doCanvasUIOpen();
        EXPECT_EQ(pane()->IsShown() != 0, c.shownAfterReopen) << c.shownBefore;
    }
    EXPECT_EQ(panes.made.size(), 1u); // one pane throughout, found again each time
    EXPECT_TRUE(Alerts().empty());

    // A pane shown when the interface closed but gone meanwhile is made again on reopening.
    screen->doCanvasUIClose();
    (void)manager.Panes().RetirePane(pane()); // always 0
    (void)manager.Panes().DeleteRetiredPaneList(); // always 0
    ASSERT_EQ(pane(), nullptr);
    screen->doCanvasUIOpen();
    ASSERT_NE(pane(), nullptr);
    EXPECT_EQ(pane()->IsShown(), 1);
    EXPECT_EQ(panes.made.size(), 2u);
    // The panes go before their factory, which hears of each.
    (void)manager.Panes().RetirePane(pane()); // always 0
    (void)manager.Panes().DeleteRetiredPaneList(); // always 0
    manager.Panes().SetPaneFactory(nullptr);
}
