// The sticker spray chosen in the whole application on a headless screen, as the program starts it
// with its sticker manager: its command "Sticker Spray", run through the interface manager as the tool
// picker runs its tools' commands, makes it the tool of the backbone and the canvas; the picker then
// names it and keeps its rows as they were, since the spray has no button of its own; a finger drag on
// the canvas through the touch pipeline places its stickers, and three fingers swiped left take them
// back. A tool button of the picker leaves the spray again.
#include <programs/pinxora/ProgramPreviewCanvas.h>
#include <resources/ResourceIds.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <ui/stickers/CStickerManager.h>
#include <ui/views/CLabel.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/stickers/StickerTestSupport.h>
#include <tests/support/TempDir.h>

#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// The painting's sticker part, made before the application that is handed it and gone after it.
struct StickerPart {
    CStickerManager stickers;
};

// The whole application with the painting screen over its main window and the sticker manager the
// program hands the start host.
class SpraySession : private StickerPart, public WholeSession {
public:
    explicit SpraySession(const std::string& home)
        : WholeSession(home, &stickers)
        , views(display, "")
    {
        if (!wholeapp::StartScreens(result, views))
            return;
        manager = dynamic_cast<CPX3UIManager*>(app.GetUIManager());
        auto made = std::make_unique<PXiPhone_CanvasView>(manager, &views.DocumentLock(), nullptr, 1.0f);
        screen = made.get();
        screen->SetToolPickerFactory([this] { return PXiPhone_ToolPicker::Create(screen, nullptr); });
        // The brush-size previews render with the painting's tool, as in the program.
        int32_t previewResult = kResultUnavailable;
        preview = ProgramPreviewCanvas::Create(Backbone()->GetRenderer(), previewResult);
        EXPECT_EQ(previewResult, kResultOK);
        if (preview) {
            screen->SetPreviewCanvas(preview.get());
            preview->SetReport([this](const std::string& line) { dabs.push_back(line); });
        }
        stack = ShowPaintingScreen(*views.Window(), std::move(made));
    }
    ~SpraySession() { stack.reset(); } // before the views, which go before the main window closes

    CStickerManager& Stickers() { return stickers; }
    PXiPhone_ToolPicker* Picker() { return dynamic_cast<PXiPhone_ToolPicker*>(screen->toolPicker()); }
    void Pass(double seconds)
    {
        display.AdvanceTime(seconds);
        display.Loop().RunPending();
    }
    void Tap(CView* view) { screentest::TapCentre(*views.Window(), view, nullptr); }
    // A tap of the tool pod shows the picker, prepared for the engine's current tool, or hides it.
    void TapPod()
    {
        Tap(screen->podTools);
        Pass(0.5); // the fade ends
    }
    int32_t BackboneTool()
    {
        CToolBase* tool = Backbone() ? Backbone()->GetCurrentTool() : nullptr;
        return tool ? tool->GetToolID() : -1;
    }
    int32_t CanvasTool()
    {
        CToolBase* tool = Canvas() ? Canvas()->GetCurrentTool() : nullptr;
        return tool ? tool->GetToolID() : -1;
    }

    CMainViewWindow views;
    CPX3UIManager* manager { nullptr };
    PXiPhone_CanvasView* screen { nullptr };
    std::unique_ptr<ProgramPreviewCanvas> preview;
    std::vector<std::string> dabs; // what the preview rendered
    std::unique_ptr<CNavigationController> stack;
};

class StickerSprayChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    }
    // The command as the picker runs a tool button's: through the interface manager, without a sender.
    int32_t ChooseSpray() { return session.manager->ExecuteCommand(ResourceIds::kCmdStickerSpray, 0, 0, nullptr, 0); }

    TempDir home;
    SpraySession session { home.Path() };
};

} // namespace

TEST_F(StickerSprayChoice, ItsCommandSelectsTheSprayWhichThePickerNamesWithoutMovingItsRows)
{
    session.TapPod();
    PXiPhone_ToolPicker* picker = session.Picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(session.BackboneTool(), ResourceIds::kToolOilBrush);
    const vCRect highlight = picker->toolSelected1->Frame();
    session.TapPod(); // hidden again

    ASSERT_EQ(ChooseSpray(), kResultOK);
    EXPECT_EQ(session.BackboneTool(), ResourceIds::kToolStickerSpray) << "the spray, not the oil brush";
    EXPECT_EQ(session.CanvasTool(), ResourceIds::kToolStickerSpray) << "the canvas strokes with it";
    EXPECT_EQ(session.screen->podTools->IconTool(), -1) << "the pod has no picture of the spray";

    // Shown again, the picker names the engine's tool; the spray has no button, so no button is
    // highlighted (the rows stay where they were).
    // Its size strip renders the spray on the preview canvas, and nothing of it reaches the painting.
    session.dabs.clear();
    session.TapPod();
    EXPECT_EQ(session.dabs, std::vector<std::string> { "dab of tool 4920" });
    EXPECT_FALSE(session.PaintingHasPaint());
    ASSERT_EQ(session.Picker(), picker);
    EXPECT_TRUE(picker->toolType->Text().ToUTF8().starts_with("Sticker Spray")) << picker->toolType->Text().ToUTF8();
    EXPECT_EQ(picker->toolSelected1->Alpha(), 0.0f);
    EXPECT_EQ(picker->toolSelected1->Frame().left, highlight.left);
    EXPECT_EQ(picker->toolSelected2->Alpha(), 0.0f);

    // A tool button leaves the spray.
    CView* pencil = picker->ViewWithTag(102);
    ASSERT_NE(pencil, nullptr);
    session.Tap(pencil);
    session.Pass(0.5);
    EXPECT_EQ(session.BackboneTool(), ResourceIds::kToolPencil);
    EXPECT_EQ(session.CanvasTool(), ResourceIds::kToolPencil);
}

TEST_F(StickerSprayChoice, TheSprayChosenByItsCommandPlacesStickersAlongAFingerAndUndoTakesThemBack)
{
    // The painting's sheet, which the spray follows.
    const uint32_t sheet = session.Stickers().SetCurrentSheet(stickertest::MakeTwoStickerSheet().release());
    ASSERT_NE(sheet, 0u);
    ASSERT_EQ(ChooseSpray(), kResultOK);
    ASSERT_EQ(session.CanvasTool(), ResourceIds::kToolStickerSpray);
    // Stickers a few pixels wide would not show at the spray's smallest size: the largest.
    session.Backbone()->GetCurrentTool()->SetSize(1.0f);
    const std::vector<uint8_t> before = session.Composite();
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(session.PaintingHasPaint());

    session.Stroke({ 300, 320 }, { 700, 300 });
    EXPECT_TRUE(session.PaintingHasPaint()) << "the spray placed nothing";
    EXPECT_NE(session.Composite(), before) << "the stroke did not change the painting";

    session.SwipeUndo();
    EXPECT_FALSE(session.PaintingHasPaint());
    EXPECT_TRUE(session.Composite() == before) << "undo did not take the stickers back";
}
