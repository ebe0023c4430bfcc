// The file list and the prompts in the whole painting application on a headless screen: the real
// backbone, canvas and interface manager, with the view layer over the main window; the person's
// taps go through the view window's touch routing, time through the manual clock.
#include <screens/CFileListScreen.h>
#include <screens/CViewPromptHost.h>

#include <app/TextInputController.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3AddPresetDialog.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CModalView.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/FileListSession.h>
#include <tests/support/GoldenPNG.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

std::vector<std::string> Texts(const std::vector<vCString>& texts)
{
    std::vector<std::string> out;
    for (const vCString& text : texts)
        out.push_back(text.ToUTF8());
    return out;
}

// The whole application with the view layer, the program's file list and its prompts handed in.
struct ScreensSession : screentest::FileListSession {
    using FileListSession::FileListSession;
    // Time passes as in the window: due timers and posted tasks run, then the idle call.
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            display.AdvanceTime(kTick);
            display.Loop().RunPending();
            EXPECT_EQ(kResultOK, app.OnIdle(0));
        }
    }
    CModalTestDriver Driver() { return CModalTestDriver(*views.Window()); }
    // The last alert, sheet or popover the view window showed.
    ModalRecord LastModal() const
    {
        const std::vector<ModalRecord>& records = views.Window()->ModalRecords();
        return records.empty() ? ModalRecord {} : records.back();
    }
    // A tap on a row of the file list, as a finger would give it; then the tap's consequences run.
    bool TapRow(IndexPath path)
    {
        CTableView* table = files->Table();
        if (!table)
            return false;
        table->ScrollToRow(path, ScrollPosition::Top, false);
        CTableViewCell* cell = table->CellForRow(path);
        if (!cell)
            return false;
        const vCPoint point = cell->ConvertTo(vCPoint { 20, 10 }, views.Window());
        const bool taken = views.Window()->SendTouch(TouchPhase::Began, point)
            && views.Window()->SendTouch(TouchPhase::Ended, point);
        Pass(0.2);
        return taken;
    }
    bool Press(int32_t button)
    {
        const bool pressed = Driver().PressButton(button);
        Pass(0.2);
        return pressed;
    }
};

} // namespace

// The file in the list's first section (the folder the choice starts in) with that name.
bool TapFile(ScreensSession& session, const std::string& name)
{
    const std::vector<std::string> rows = Texts(session.files->RowTexts(0));
    const auto row = std::find(rows.begin(), rows.end(), name);
    return row != rows.end() && session.TapRow(IndexPath { 0, static_cast<int32_t>(row - rows.begin()) });
}

// Opening over a modified painting: the question shows on the view layer; "Save" saves, then the list
// opens the chosen painting; "Don't Save" opens it over the changes; Cancel leaves everything as it was.
TEST(FileListScreen, OpenOverAModifiedPaintingAsksAndEachAnswerDoesWhatItSays)
{
    enum Answer { kSave = 0, kDontSave = 1, kCancel = 2 };
    for (const int32_t answer : { kSave, kDontSave, kCancel }) {
        SCOPED_TRACE(answer);
        TempDir home;
        ScreensSession session(home.Path());
        ASSERT_TRUE(session.Ready());

        // A painting saved with one stroke, through the list's Save.
        session.Stroke({ 300, 300 }, { 700, 400 });
        EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileSaveAs, 0, 0, nullptr, 0), kResultOK);
        ASSERT_TRUE(session.files->IsShown());
        EXPECT_EQ(Texts(session.files->SectionTitles()).front(), "Name");
        const std::vector<std::string> name = Texts(session.files->RowTexts(0));
        ASSERT_EQ(name.size(), 1u);
        ASSERT_TRUE(session.Press(0)); // Save
        EXPECT_FALSE(session.files->IsShown());
        std::string saved = session.PaintingsFolder() + name[0];
        if (!saved.ends_with(".ptg"))
            saved += ".ptg";
        ASSERT_TRUE(std::filesystem::exists(saved)) << saved;
        EXPECT_EQ(session.Modified(), 0);
        const std::vector<uint8_t> withOne = session.Composite();

        // A second stroke: opening asks first, and nothing changes until the answer.
        session.Stroke({ 300, 600 }, { 700, 700 });
        ASSERT_EQ(session.Modified(), 1);
        const std::vector<uint8_t> withTwo = session.Composite();
        EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileOpen, 0, 0, nullptr, 0), kResultOK);
        const ModalRecord question = session.LastModal();
        EXPECT_EQ(question.kind, ModalKind::Alert);
        EXPECT_EQ(question.buttons, (std::vector<std::string> { "Save", "Don't Save", "Cancel" }));
        EXPECT_FALSE(session.files->IsShown());
        EXPECT_TRUE(session.Composite() == withTwo);
        ASSERT_TRUE(session.Press(answer));

        if (answer == kCancel) {
            EXPECT_FALSE(session.files->IsShown());
            EXPECT_EQ(session.Driver().Top(), nullptr);
            EXPECT_EQ(session.Modified(), 1);
            EXPECT_TRUE(session.Composite() == withTwo);
            continue;
        }
        // The list of paintings shows the saved one; a tap opens it.
        ASSERT_TRUE(session.files->IsShown());
        EXPECT_EQ(session.Modified(), answer == kSave ? 0 : 1);
        ASSERT_TRUE(TapFile(session, std::filesystem::path(saved).filename().string()));
        session.Pass(0.4);
        EXPECT_FALSE(session.files->IsShown());
        EXPECT_EQ(session.Modified(), 0);
        // Saved first, the painting opened holds both strokes; discarded, only the first.
        EXPECT_TRUE(session.Composite() == (answer == kSave ? withTwo : withOne));
    }
}

// Saving under the name of a file that exists asks first: No shows the list again and keeps the file,
// Yes replaces it. A cancelled list writes nothing and says nothing.
TEST(FileListScreen, SavingOverAnExistingFileAsksBeforeReplacingIt)
{
    TempDir home;
    ScreensSession session(home.Path());
    ASSERT_TRUE(session.Ready());
    const std::string kept = session.PaintingsFolder() + "Kept.ptg";
    ASSERT_TRUE(WriteWholeFile(kept, "an older painting"));
    session.Stroke({ 300, 300 }, { 700, 400 });
    const size_t alertsBefore = session.display.Alerts().size();

    // Cancel: nothing written, nothing told.
    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileSaveAs, 0, 0, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.Press(1));
    EXPECT_FALSE(session.files->IsShown());
    EXPECT_EQ(session.Modified(), 1);
    EXPECT_EQ(session.display.Alerts().size(), alertsBefore);

    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileSaveAs, 0, 0, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    // The suggestion never names a file that exists; a tap on the kept file takes its name.
    EXPECT_NE(Texts(session.files->RowTexts(0)), (std::vector<std::string> { "Kept.ptg" }));
    const std::vector<std::string> paintings = Texts(session.files->RowTexts(1));
    ASSERT_EQ(paintings, (std::vector<std::string> { "Kept.ptg" }));
    ASSERT_TRUE(session.TapRow(IndexPath { 1, 0 }));
    EXPECT_EQ(Texts(session.files->RowTexts(0)), (std::vector<std::string> { "Kept.ptg" }));

    struct Step {
        int32_t answer; // 0 yes, 1 no
        bool listAgain;
        bool replaced;
    };
    for (const Step step : { Step { 1, true, false }, Step { 0, false, true } }) {
        SCOPED_TRACE(step.answer);
        ASSERT_TRUE(session.Press(0)); // Save
        const ModalRecord question = session.LastModal();
        EXPECT_EQ(question.title, "A file of that name exists. Replace it?");
        EXPECT_EQ(question.message, "Kept.ptg");
        EXPECT_EQ(question.buttons, (std::vector<std::string> { "Yes", "No" }));
        ASSERT_TRUE(session.Press(step.answer));
        EXPECT_EQ(session.files->IsShown(), step.listAgain);
        EXPECT_EQ(ReadWholeFile(kept) != "an older painting", step.replaced);
        EXPECT_EQ(session.Modified(), step.replaced ? 0 : 1);
    }
}

// The list shows the paintings, exports and Pictures folders, each with only the files of the types
// offered (no hidden files); a choice asked by code that cannot wait for the list is refused (10) and
// shows nothing.
TEST(FileListScreen, ListsOnlyTheOfferedFilesOfItsFoldersAndRefusesAnAskerThatCannotWait)
{
    TempDir home;
    ScreensSession session(home.Path());
    ASSERT_TRUE(session.Ready());
    vCFolderRef exports;
    ASSERT_EQ(ResolveContentFolder(FileLocation::kExports, &exports, 1), kResultOK);
    vCString exportsPath;
    exports.GetPath(exportsPath);
    const std::string pictures = host::UserPicturesFolder();
    std::filesystem::create_directories(pictures);
    for (const std::string& path :
        { exportsPath.ToUTF8() + "b.png", exportsPath.ToUTF8() + "a.JPG", exportsPath.ToUTF8() + "notes.txt",
            exportsPath.ToUTF8() + ".hidden.png", pictures + "/photo.jpg", session.PaintingsFolder() + "Painting.ptg" })
        ASSERT_TRUE(WriteWholeFile(path, "x")) << path;

    // "Export Layer" offers pictures: the painting and the text file are not listed.
    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdExportLayer, 0, 0, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    EXPECT_EQ(Texts(session.files->SectionTitles()),
        (std::vector<std::string> { "Name", "Paintings", "Exports", "Pictures" }));
    EXPECT_EQ(Texts(session.files->RowTexts(1)), std::vector<std::string> {});
    EXPECT_EQ(Texts(session.files->RowTexts(2)), (std::vector<std::string> { "a.JPG", "b.png" }));
    EXPECT_EQ(Texts(session.files->RowTexts(3)), (std::vector<std::string> { "photo.jpg" }));
    ASSERT_TRUE(session.Press(1)); // Cancel
    EXPECT_FALSE(session.manager->GetFileLocations()->IsChoiceWaiting());

    // Code that asks without a way to take a later answer.
    vCFRef file;
    EXPECT_EQ(session.manager->GetFileLocations()->ChooseContentFile(FileLocation::kSamples, 1, &file, vCString(), 0),
        kResultBadFormat);
    EXPECT_FALSE(session.files->IsShown());
}

// The layer prompts go through the application's text dialog: the text left when the editing ends is
// the answer (opacity 50 gives 0.5).
TEST(FileListScreen, TheLayerOpacityPromptAnswersThroughTheTextDialog)
{
    TempDir home;
    ScreensSession session(home.Path());
    ASSERT_TRUE(session.Ready());
    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdSetLayerOpacity, 0, 0, nullptr, 0), kResultOK);
    TextInputController* dialog = TextInputController::GetPresented();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->labelTitle().IsEmpty());
    // A second prompt while the dialog is up is refused, not stacked.
    CPX3TextInputRequest second;
    EXPECT_EQ(session.prompts->ShowTextInput(second), kResultNotFound);
    dialog->textEdit() = vCString(u"50");
    EXPECT_FALSE(dialog->textFieldShouldReturn());
    session.Pass(1.0);
    EXPECT_EQ(TextInputController::GetPresented(), nullptr);
    CLayerManager* layers = session.Canvas()->GetLayerManager();
    CLayerBase* layer = layers->GetLayerAt(layers->GetCurrent());
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->GetOpacity(), 0.5f);
}

// "Save" for a painting that has no file yet (the start painting of a new home): the list asks where
// to save it first; once it is saved, the list of paintings follows and opens the one chosen.
TEST(FileListScreen, SaveFirstForAPaintingWithoutAFileAsksWhereThenOpens)
{
    TempDir home;
    ScreensSession session(home.Path());
    ASSERT_TRUE(session.Ready());
    session.Stroke({ 300, 300 }, { 700, 400 });
    ASSERT_EQ(session.Modified(), 1);
    const std::vector<uint8_t> painted = session.Composite();

    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileOpen, 0, 0, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.Press(0)); // Save
    ASSERT_TRUE(session.files->IsShown());
    ASSERT_EQ(Texts(session.files->SectionTitles()).front(), "Name"); // where to save
    const std::string name = Texts(session.files->RowTexts(0)).front();
    ASSERT_TRUE(session.Press(0)); // Save
    const std::string saved = session.PaintingsFolder() + (name.ends_with(".ptg") ? name : name + ".ptg");
    EXPECT_TRUE(std::filesystem::exists(saved)) << saved;
    EXPECT_EQ(session.Modified(), 0);
    // The answer is taken again: the list of paintings to open.
    ASSERT_TRUE(session.files->IsShown());
    ASSERT_TRUE(TapFile(session, std::filesystem::path(saved).filename().string()));
    session.Pass(0.4);
    EXPECT_FALSE(session.files->IsShown());
    EXPECT_EQ(session.Modified(), 0);
    EXPECT_TRUE(session.Composite() == painted);
}

namespace {

// The add-preset dialog's pane side, as far as a picture choice needs it.
class PictureOnlyView : public CAddPresetDialogView {
public:
    void SetNameLabel(const vCString& label) override { name = label; }
    vCString GetNameLabel() const override { return name; }
    void ShowPicture(const CImage* picture, int32_t) override { shown = picture != nullptr; }
    void Hide(int32_t) override { }
    void AskText(uint32_t, const vCString&) override { }
    void ShowPictureMenu() override { }

    vCString name;
    bool shown { false };
};

} // namespace

// The swatch files, the paper grain and the preset's picture are chosen in the list, which answers
// later: each command runs again with the painter's choice, and a dialog gone by then hears nothing.
TEST(FileListScreen, SwatchGrainAndPictureChoicesRunAgainWithTheChosenFile)
{
    TempDir home;
    ScreensSession session(home.Path());
    ASSERT_TRUE(session.Ready());
    CPX3SwatchManager* swatches = session.manager->GetSwatches();
    ASSERT_NE(swatches, nullptr);

    // Local swatches exported under the suggested name, then imported into the global list.
    for (uint32_t colour : { 0xFFFF8000u, 0xFF0080FFu }) {
        vCString name(u"swatch");
        ASSERT_EQ(swatches->AddSwatchTo(CPX3SwatchManager::kLocal, &colour, &name, 0, nullptr), kResultOK);
    }
    EXPECT_EQ(swatches->ExportSwatches(CPX3SwatchManager::kLocal, nullptr), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    ASSERT_EQ(Texts(session.files->SectionTitles()).front(), "Name");
    const std::string exported = Texts(session.files->RowTexts(0)).front();
    ASSERT_TRUE(session.Press(0)); // Save
    EXPECT_FALSE(session.files->IsShown());
    const int32_t globals = swatches->GetSwatchCount(CPX3SwatchManager::kGlobal);
    EXPECT_EQ(swatches->ImportSwatches(CPX3SwatchManager::kGlobal, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    ASSERT_TRUE(TapFile(session, exported));
    EXPECT_FALSE(session.files->IsShown());
    EXPECT_EQ(swatches->GetSwatchCount(CPX3SwatchManager::kGlobal), globals + 2);

    // A picture in the exports folder: the preset dialog takes it as its icon.
    vCFolderRef exports;
    ASSERT_EQ(ResolveContentFolder(FileLocation::kExports, &exports, 1), kResultOK);
    vCString exportsPath;
    exports.GetPath(exportsPath);
    std::vector<uint8_t> png;
    ASSERT_TRUE(goldenpng::EncodeARGB(std::vector<uint32_t>(16 * 16, 0xFF336699u), 16, 16, &png));
    ASSERT_TRUE(WriteWholeFile(exportsPath.ToUTF8() + "icon.png", std::string(png.begin(), png.end())));
    const auto choosePicture = [&](CPX3AddPresetDialog& dialog) {
        (void)dialog.OnMenuChoice(CPX3AddPresetDialog::kPictureMenu, CPX3AddPresetDialog::kItemPictureFile);
        return session.files->IsShown();
    };
    const auto tapPicture = [&] {
        const std::vector<std::string> titles = Texts(session.files->SectionTitles());
        const auto section = std::find(titles.begin(), titles.end(), "Exports");
        if (section == titles.end())
            return false;
        const auto s = static_cast<int32_t>(section - titles.begin());
        const std::vector<std::string> rows = Texts(session.files->RowTexts(s));
        const auto row = std::find(rows.begin(), rows.end(), "icon.png");
        return row != rows.end() && session.TapRow(IndexPath { s, static_cast<int32_t>(row - rows.begin()) });
    };
    {
        PictureOnlyView view;
        CPX3AddPresetDialog dialog(session.manager, &view);
        ASSERT_TRUE(choosePicture(dialog));
        ASSERT_TRUE(tapPicture());
        EXPECT_EQ(dialog.HasCustomIcon(), 1);
        EXPECT_TRUE(view.shown);
    }
    {
        auto view = std::make_unique<PictureOnlyView>();
        auto dialog = std::make_unique<CPX3AddPresetDialog>(session.manager, view.get());
        ASSERT_TRUE(choosePicture(*dialog));
        dialog.reset(); // the pane closed while the list was up (AddressSanitizer watches the answer)
        view.reset();
        ASSERT_TRUE(tapPicture());
        EXPECT_FALSE(session.manager->GetFileLocations()->IsChoiceWaiting());
    }

    // The paper grain: the list offers pictures and the load runs again with the one chosen, which
    // becomes the painting's paper grain (the 16 x 16 picture, in grey).
    CPX3CanvasPresetManager* canvasPresets = session.manager->GetCanvasPresets();
    ASSERT_NE(canvasPresets, nullptr);
    ASSERT_NE(session.Canvas(), nullptr);
    CLayerManager* layers = session.Canvas()->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    const CImage8* before = layers->GetPaperGrain();
    const int32_t widthBefore = before ? before->Width() : 0;
    ASSERT_NE(widthBefore, 16); // the default grain is another size, so the change shows
    const int32_t failuresBefore = session.app.GetErrorReporter().FailureCount();
    EXPECT_EQ(canvasPresets->LoadGrainFromStream(nullptr), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    ASSERT_TRUE(tapPicture());
    EXPECT_FALSE(session.files->IsShown());
    EXPECT_FALSE(session.manager->GetFileLocations()->IsChoiceWaiting());
    const CImage8* grain = layers->GetPaperGrain();
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain->Width(), 16);
    EXPECT_EQ(grain->Height(), 16);
    EXPECT_EQ(session.app.GetErrorReporter().FailureCount(), failuresBefore);

    // A stream that holds no picture changes nothing and is told.
    vCMemFile text;
    const char bytes[] = "not a picture";
    ASSERT_EQ(text.WriteBytes(bytes, sizeof bytes), kResultOK);
    ASSERT_EQ(text.Seek(0), kResultOK);
    EXPECT_EQ(session.manager->ExecuteStreamCommand(0xB2DFA1C7u, &text, 0), kResultOK);
    EXPECT_EQ(layers->GetPaperGrain(), grain);
    EXPECT_EQ(session.app.GetErrorReporter().FailureCount(), failuresBefore + 1);
}
