// Menu commands of the interface manager in the whole application on a headless screen: run by id
// through the real interface manager, with the painting screen in the view layer over the main window,
// the program's prompts (the application's text dialog, answered by typing as a painter would), the
// real collections, panel states and backdrop.
#include <screens/CViewPromptHost.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ToolPod.h>

#include <app/CHCRBackdrop.h>
#include <app/CMacWindow.h>
#include <app/TextInputController.h>
#include <canvas/CCanvas.h>
#include <foundation/FileSystemOps.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ResourceCollection.h>

#include <host/HostFileSystem.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/support/StandInOpener.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/TestPane.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

constexpr int32_t kPodColourPicker = 122300;

// The whole application with the painting screen and the program's prompts handed to the manager;
// failures reach the test's sink.
class InterfaceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        prompts = std::make_unique<CViewPromptHost>(session.Window(), *session.manager);
        session.manager->SetPromptHost(prompts.get());
        SetErrorHookHost(&sink);
    }
    void TearDown() override
    {
        SetErrorHookHost(nullptr);
        session.manager->SetPromptHost(nullptr);
        prompts.reset();
    }
    std::vector<std::string> Alerts() const
    {
        std::vector<std::string> out;
        for (const uitest::Report& report : sink.reports) {
            if (report.alert)
                out.push_back(report.text);
        }
        return out;
    }
    std::string Text(uint32_t id)
    {
        vCString text;
        vCStringTable::GetString(text, *session.app.GetStringTable(), id, 0);
        return text.ToUTF8();
    }
    // Types the answer into the text dialog that is up and ends the editing with Return; the answer
    // arrives once the dialog has faded.
    void Answer(const char16_t* typed)
    {
        TextInputController* dialog = TextInputController::GetPresented();
        ASSERT_NE(dialog, nullptr);
        dialog->textEdit() = vCString(typed);
        EXPECT_FALSE(dialog->textFieldShouldReturn());
        session.Pass(TextInputController::kFadeSeconds + 0.1);
        EXPECT_EQ(TextInputController::GetPresented(), nullptr);
    }
    int32_t Run(uint32_t command) { return session.manager->ExecuteCommand(command, 0, 0, nullptr, 0); }

    TempDir home;
    PaintingScreenSession session { home.Path() };
    std::unique_ptr<CViewPromptHost> prompts;
    uitest::RecordingHost sink;
};

// Each category command asks for a name in the text dialog; the name, made one folder name, becomes a
// category of the command's collection (a folder in the painter's own content). A name left blank is
// the painter giving up: nothing is added and nothing is told.
TEST_F(InterfaceCommands, TheCategoryCommandsAskForANameAndAddTheCategoryToTheirCollection)
{
    CPX3UIManager& manager = *session.manager;
    struct Case {
        const char* what;
        uint32_t command;
        std::function<CPX3ResourceCollection*()> collection;
    };
    const Case cases[] = {
        { "canvas presets", ResourceIds::kCmdAddCanvasPresetCategory,
            [&] { return manager.GetCanvasPresets()->GetPresetCollection(); } },
        { "paper grains", ResourceIds::kCmdAddPaperGrainCategory,
            [&] { return manager.GetCanvasPresets()->GetGrainCollection(); } },
        { "presets", ResourceIds::kCmdAddPresetCategory,
            [&] { return manager.GetPresets()->GetPresetCollection(-1, 1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPX3ResourceCollection* collection = c.collection();
        ASSERT_NE(collection, nullptr);
        const int32_t before = collection->GetCategoryCount();

        EXPECT_EQ(Run(c.command), kResultOK);
        TextInputController* dialog = TextInputController::GetPresented();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelTitle().ToUTF8(), Text(ResourceIds::kTextCategoryNameTitle));
        Answer(u"  Wet/Paper.One:Two\\  ");
        CPX3ResourceCategory* added = collection->FindCategoryByName(vCString(u"Wet-Paper-One-Two-"));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(collection->GetCategoryCount(), before + 1);
        EXPECT_TRUE(host::IsFolder(collection->GetUserRoot()->GetStoredPath().ToUTF8() + "/Wet-Paper-One-Two-"));

        // Given up: a blank answer adds nothing.
        EXPECT_EQ(Run(c.command), kResultOK);
        Answer(u"   ");
        EXPECT_EQ(collection->GetCategoryCount(), before + 1);
    }
    EXPECT_TRUE(Alerts().empty()) << Alerts().front();
}

// A kind of collection this program keeps none of asks nothing and says so; a prompt that cannot be
// shown (another text dialog is up) is told, and the dialog that is up answers only its own asker.
TEST_F(InterfaceCommands, ACategoryThatCannotBeAskedForOrKeptIsToldNeverSilent)
{
    EXPECT_EQ(Run(ResourceIds::kCmdAddSwatchCategory), kResultOK);
    EXPECT_EQ(TextInputController::GetPresented(), nullptr);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts().back(), Text(ResourceIds::kTextCategoryUnsupported));

    CPX3ResourceCollection* grains = session.manager->GetCanvasPresets()->GetGrainCollection();
    const int32_t before = grains->GetCategoryCount();
    EXPECT_EQ(Run(ResourceIds::kCmdAddCanvasPresetCategory), kResultOK);
    EXPECT_EQ(Run(ResourceIds::kCmdAddPaperGrainCategory), kResultOK);
    ASSERT_EQ(Alerts().size(), 2u);
    EXPECT_EQ(Alerts().back(), Text(ResourceIds::kTextCategoryAddFailed));
    Answer(u"Only For Canvases");
    EXPECT_EQ(grains->GetCategoryCount(), before);
    EXPECT_NE(
        session.manager->GetCanvasPresets()->GetPresetCollection()->FindCategoryByName(vCString(u"Only For Canvases")),
        nullptr);
}

// "Toggle Clear Canvas Mode" hides the painting screen's toolbar (the pods move down to the edge) and
// shows it again when the mode ends.
TEST_F(InterfaceCommands, TheHideAllModeHidesThePaintingScreensToolbarUntilItEnds)
{
    PXiPhone_CanvasView* screen = session.painting;
    ASSERT_NE(screen->m_pToolbar, nullptr);
    CPX3PanelStateManager* states = session.manager->GetPanelStates();
    const int32_t height = screen->View()->Bounds().Height();
    for (const bool hidden : { true, false, true, false }) {
        EXPECT_EQ(Run(ResourceIds::kCmdToggleClearCanvasMode), kResultOK);
        session.Pass(1.0);
        EXPECT_EQ(states->GetHideAll() != 0, hidden);
        EXPECT_EQ(screen->m_pToolbar->Alpha(), hidden ? 0.0f : 1.0f);
        EXPECT_EQ(screen->m_pToolbar->IsUserInteractionEnabled(), !hidden);
        EXPECT_EQ(screen->podTools->Frame().bottom, height - (hidden ? 0 : PXiPhone_CanvasView::kToolbarMargin));
    }
    EXPECT_TRUE(Alerts().empty());
}

// "Toggle Canvas Pane" closes the painting screen's canvas panes (the pod colour picker, when shown)
// and, the next time, opens again the ones it closed.
TEST_F(InterfaceCommands, ToggleCanvasPaneClosesThePodColourPickerAndTheNextToggleBringsItBack)
{
    uitest::TestPaneFactory panes;
    session.manager->Panes().SetPaneFactory(&panes);
    const auto pane = [&] { return session.manager->Panes().GetPane(kPodColourPicker, nullptr, 0, 0); };
    ASSERT_EQ(Run(ResourceIds::kCmdToggleColourPicker), kResultOK);
    ASSERT_NE(pane(), nullptr);
    ASSERT_EQ(pane()->IsShown(), 1);
    for (const int32_t shown : { 0, 1, 0, 1 }) {
        EXPECT_EQ(Run(ResourceIds::kCmdToggleCanvasPane), kResultOK);
        EXPECT_EQ(pane()->IsShown(), shown);
    }
    // A picker that was not showing stays closed when the panes open again.
    ASSERT_EQ(Run(ResourceIds::kCmdToggleColourPicker), kResultOK);
    ASSERT_EQ(pane()->IsShown(), 0);
    EXPECT_EQ(Run(ResourceIds::kCmdToggleCanvasPane), kResultOK);
    EXPECT_EQ(Run(ResourceIds::kCmdToggleCanvasPane), kResultOK);
    EXPECT_EQ(pane()->IsShown(), 0);
    EXPECT_EQ(panes.made.size(), 1u);
    (void)session.manager->Panes().RetirePane(pane()); // always 0
    (void)session.manager->Panes().DeleteRetiredPaneList(); // always 0
    session.manager->Panes().SetPaneFactory(nullptr);
    EXPECT_TRUE(Alerts().empty());
}

// "Toggle Window Size" runs the main backdrop's toggle: a window larger than the screen the interface
// was laid out for shrinks by a tenth, which becomes the interface's screen size; the window's title is
// set again. The painting's backdrop keeps its size: the main window has no frame of its own for a
// display state on this platform.
TEST_F(InterfaceCommands, ToggleWindowSizeRunsTheMainBackdropsToggle)
{
    CMacWindow* window = GetMainWindow();
    ASSERT_NE(window, nullptr);
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(window->GetRoot());
    ASSERT_NE(backdrop, nullptr);
    const vCPoint size { backdrop->GetWidth(), backdrop->GetHeight() };
    ASSERT_GT(size.x, 1024);
    window->SetZoomFlag(1);
    // A screen size larger than any work area: the window cannot take it and shrinks instead.
    session.manager->SetScreenSize(100000, 100000);
    EXPECT_EQ(Run(ResourceIds::kCmdToggleWindowSize), kResultOK);
    const vCPoint shrunk { std::max(static_cast<int32_t>(std::lround(size.x * 0.9)), 640),
        std::max(static_cast<int32_t>(std::lround(size.y * 0.9)), 480) };
    EXPECT_EQ(session.manager->GetScreenSize(), shrunk);
    EXPECT_FALSE(backdrop->GetLastTitle().IsEmpty());
    EXPECT_EQ((vCPoint { backdrop->GetWidth(), backdrop->GetHeight() }), size);
    EXPECT_TRUE(Alerts().empty());
}

// "Manage Presets" shows the current tool's preset folder: the opener gets the folder as its one
// argument (spaces and all). An opener that fails, or none installed, is told to the painter.
TEST_F(InterfaceCommands, ManagePresetsHandsThePresetFolderToTheOpenerOrTellsWhyNot)
{
    CPX3ResourceCollection* presets = session.manager->GetPresets()->GetPresetCollection(-1, 1);
    ASSERT_NE(presets, nullptr);
    const std::string folder = presets->GetUserRoot()->GetStoredPath().ToUTF8();
    ASSERT_NE(folder.find(' '), std::string::npos); // "Oil Brush": still one argument
    {
        StandInOpener opener(0);
        OpenerOnPath path(opener.folder.Path());
        EXPECT_EQ(Run(ResourceIds::kCmdManagePresets), kResultOK);
        EXPECT_EQ(opener.Args(), (std::vector<std::string> { folder }));
        EXPECT_TRUE(Alerts().empty());
    }
    {
        StandInOpener opener(3);
        OpenerOnPath path(opener.folder.Path());
        EXPECT_EQ(Run(ResourceIds::kCmdManagePresets), kResultOK);
        EXPECT_EQ(opener.Args().size(), 1u);
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_EQ(Alerts().back(), Text(ResourceIds::kTextFolderOpenFailed));
    }
    TempDir empty;
    {
        OpenerOnPath path(empty.Path());
        EXPECT_EQ(Run(ResourceIds::kCmdManagePresets), kResultOK);
    }
    ASSERT_EQ(Alerts().size(), 2u);
    EXPECT_EQ(Alerts().back(), Text(ResourceIds::kTextFolderOpenerMissing));
}

// A new painting the memory cannot hold is told with its text, for the size asked and again for the
// smaller size tried after it; the open painting stays.
TEST_F(InterfaceCommands, ANewPaintingThatCannotBeMadeIsToldWithItsText)
{
    CCanvas* canvas = session.Canvas();
    ASSERT_NE(canvas, nullptr);
    const vCPoint before { canvas->GetWidth(), canvas->GetHeight() };
    const int64_t budget = canvas->MemoryBudget();
    canvas->SetMemoryBudget(1024);
    CProjectInfo request;
    request.nWidth = 2000;
    request.nHeight = 1500;
    request.sName = vCString(u"Too Large");
    const int32_t r
        = session.manager->NotifyBackbone(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&request), 0);
    canvas->SetMemoryBudget(budget);
    EXPECT_EQ(r, kResultOutOfMemory);
    const std::string text = Text(ResourceIds::kTextNewPaintingFailed);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Alerts(), (std::vector<std::string> { text, text }));
    EXPECT_EQ((vCPoint { canvas->GetWidth(), canvas->GetHeight() }), before);
}

} // namespace
