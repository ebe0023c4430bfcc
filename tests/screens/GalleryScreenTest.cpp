// The gallery in the whole application on a headless screen: the real backbone, documents and
// previews, the painting screen in the view layer over the main window with the gallery pushed on it, a
// private home whose paintings folder the tests fill, touches through the window's routing and the run
// loop's manual clock.
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GalleryView.h>
#include <screens/PXiPhone_NewFileView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <document/DocumentNames.h>
#include <foundation/FileSystemOps.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <programs/pinxora/PaintingHandOver.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CTextField.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewImages.h>

#include <host/HostAtomicFile.h>
#include <host/HostFileSystem.h>
#include <host/HostKeys.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace wholeapp;

namespace {

// What the duplicate's target looked like at each step of its write: absent, or as long as its source.
std::string g_duplicateSource;
std::string g_duplicateTarget;
std::vector<std::string> g_duplicateSteps;

void NoteDuplicateStep(host::AtomicStep step)
{
    static const char* const kNames[] = { "created", "written", "synced", "closed", "renamed", "folder synced" };
    if (step == host::AtomicStep::FolderSynced)
        return;
    int64_t source = -1;
    int64_t target = -2;
    (void)host::FileSize(g_duplicateSource, source);
    const bool whole = host::FileSize(g_duplicateTarget, target) == host::HostError::None && target == source;
    const std::string state = !host::Exists(g_duplicateTarget) ? "target absent"
        : whole                                                ? "target whole"
                                                               : "target cut";
    g_duplicateSteps.push_back(std::string(kNames[static_cast<int>(step)]) + ": " + state);
}

class GalleryScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        vCFolderRef documents;
        (void)GetDocumentsFolderPath(documents);
        ASSERT_TRUE(documents.IsValid());
        folder = documents.GetStoredPath().ToUTF8();
        SetErrorHookHost(&sink);
    }
    void TearDown() override { SetErrorHookHost(nullptr); }

    // The open painting saved once as "Cat.ptg" (a real document of the screen's size), then copied
    // under the other names.
    void MakePaintings(const std::vector<std::string>& names)
    {
        if (!host::IsRegularFile(folder + "Cat.ptg")) {
            const vCString info = session.Info()->sName;
            ASSERT_EQ(SavePaintingAs(vCString(u"Cat"), document_names::PaintingFolder::Documents), kResultOK);
            session.Info()->sName = info;
        }
        for (const std::string& name : names) {
            if (name != "Cat.ptg")
                ASSERT_EQ(host::CopyFile(folder + "Cat.ptg", folder + name), host::HostError::None) << name;
        }
        if (std::find(names.begin(), names.end(), "Cat.ptg") == names.end())
            ASSERT_EQ(host::RemoveFile(folder + "Cat.ptg"), host::HostError::None);
    }
    // The files in the paintings folder, sorted (the installed presets' folder is not one).
    std::vector<std::string> Files()
    {
        std::vector<host::FolderEntry> entries;
        EXPECT_EQ(host::ListFolder(folder, entries), host::HostError::None);
        std::vector<std::string> out;
        for (const host::FolderEntry& entry : entries) {
            if (!entry.isFolder)
                out.push_back(entry.name);
        }
        return out;
    }
    void EmptyFolder()
    {
        for (const std::string& name : Files())
            ASSERT_EQ(host::RemoveFile(folder + name), host::HostError::None);
    }
    PXiPhone_GalleryView* Open()
    {
        auto made = std::make_unique<PXiPhone_GalleryView>(
            session.manager, &session.views.DocumentLock(), session.views.Services());
        gallery = made.get();
        EXPECT_TRUE(session.stack->Push(std::move(made), NavigationAnimation::None));
        session.Pass(0.5);
        return gallery;
    }
    // Lists the folder again, as a new appearance does.
    void Relist()
    {
        gallery->ViewWillAppear(false);
        session.Pass(0.5);
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> out;
        for (int32_t row = 0; row < gallery->tvTable->NumberOfRows(0); ++row) {
            CTableViewCell* cell = gallery->tvTable->CellForRow(IndexPath { 0, row });
            out.push_back(cell ? cell->TextLabel()->Text().ToUTF8() : "(out of sight)");
        }
        return out;
    }
    int32_t Selected() { return gallery->tvTable->SelectedRow().row; }
    bool GalleryOnTop() { return session.stack->TopViewController() == gallery; }
    size_t Alerts()
    {
        return static_cast<size_t>(
            std::count_if(sink.reports.begin(), sink.reports.end(), [](const uitest::Report& r) { return r.alert; }));
    }
    // A picture of w x h written as a PNG file.
    std::string Picture(const std::string& name, int32_t w, int32_t h)
    {
        const std::string path = pictures.File(name);
        CImage image(w, h);
        EXPECT_TRUE(image.HasBuffer());
        vCString hostPath;
        EXPECT_EQ(hostPath.SetFromUTF8(path), kResultOK);
        vCFile file;
        EXPECT_EQ(file.Open(hostPath, vCFile::kModeWrite), kResultOK);
        EXPECT_EQ(WriteImageToStream(&file, &image, vCString(u"PNG"), nullptr), kResultOK);
        EXPECT_EQ(file.Close(), kResultOK);
        return path;
    }

    TempDir home;
    TempDir pictures;
    GallerySession session { home.Path() };
    uitest::RecordingHost sink;
    std::string folder;
    PXiPhone_GalleryView* gallery { nullptr };
};

TEST_F(GalleryScreen, OnlyPaintingDocumentsAreListedTitledWithoutTheirExtensionWithTheirPreviews)
{
    MakePaintings({ "Cat.ptg", "A.PTG" });
    ASSERT_TRUE(WriteWholeFile(folder + "notes.txt", "notes"));
    ASSERT_TRUE(WriteWholeFile(folder + ".DS_Store", "x"));
    ASSERT_TRUE(WriteWholeFile(folder + ".ptg", "x"));
    ASSERT_TRUE(WriteWholeFile(folder + "broken.ptg", "not a painting at all"));
    ASSERT_EQ(host::CreateFolders(folder + "X.ptg"), host::HostError::None);
    Open();
    ASSERT_EQ(Titles(), (std::vector<std::string> { "A", "Cat", "broken" }));
    struct Case {
        int32_t row;
        int32_t width, height; // the preview's size: the painting's (2048 x 1536) fitted into 64 x 96
        bool broken;
    };
    const Case cases[] = { { 0, 64, 48, false }, { 1, 64, 48, false }, { 2, 64, 96, true } };
    const ViewImage brokenImage = ViewImageNamed("Broken Painting", 1);
    ASSERT_NE(brokenImage, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CTableViewCell* cell = gallery->tvTable->CellForRow(IndexPath { 0, c.row });
        ASSERT_NE(cell, nullptr);
        const ViewImage& image = cell->ImageView()->Image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
        EXPECT_EQ(cell->ImageView()->Frame().Width(), c.width);
        EXPECT_FALSE(cell->DetailTextLabel()->Text().IsEmpty()); // the file's date
        EXPECT_EQ(cell->Accessory(), CellAccessory::DetailDisclosureButton);
    }
    // No painting of the list is open: nothing is selected, and there is nothing to export.
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(gallery->bExport->IsEnabled());
}

TEST_F(GalleryScreen, AnEmptyFolderListsNothingAndDisablesExport)
{
    EmptyFolder();
    Open();
    EXPECT_EQ(gallery->tvTable->NumberOfRows(0), 0);
    EXPECT_FALSE(gallery->bExport->IsEnabled());
    gallery->doFileExportSelector(); // does nothing: no painting to export
    gallery->doPaintSelected();
    session.Pass(1.0);
    EXPECT_EQ(Alerts(), 0u);
    EXPECT_TRUE(GalleryOnTop());
    // Without a selection the new-painting sheet offers no duplicate.
    CModalTestDriver driver(session.Window());
    screentest::TapCentre(session.Window(), gallery->bNew, nullptr);
    ASSERT_NE(driver.Top(), nullptr);
    std::vector<uint32_t> ids;
    for (const auto& entry : gallery->NewList())
        ids.push_back(entry.second);
    EXPECT_EQ(ids, (std::vector<uint32_t> { 0xB2DFA042u, ResourceIds::kTextNewFromPicture, ResourceIds::kTextCancel }));
    EXPECT_EQ(driver.Top()->ButtonCount(), 3);
    EXPECT_EQ(driver.Top()->CancelButtonIndex(), 2);
}

TEST_F(GalleryScreen, TheOpenPaintingIsSelectedAndOpeningItFlipsBackAtOnce)
{
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    session.Info()->sName = vCString(u"  Cat  ");
    Open();
    EXPECT_EQ(Selected(), -1); // the row whose file name is the painting's name and ".ptg"
    session.Info()->sName = vCString(u"Cat");
    Relist();
    ASSERT_EQ(Selected(), 0);
    EXPECT_TRUE(gallery->bExport->IsEnabled());
    gallery->doPaintSelected();
    EXPECT_FALSE(session.views.DocumentLock().IsHeld()); // nothing to load
    EXPECT_TRUE(gallery->loadPane->IsHidden());
    session.Pass(1.0);
    EXPECT_EQ(session.stack->Depth(), 1);
    EXPECT_EQ(session.Info()->sName, vCString(u"Cat"));
}

TEST_F(GalleryScreen, OpeningAnotherPaintingLoadsItInABackgroundJobThenFlipsBack)
{
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    session.Info()->sName = vCString(u"Cat");
    Open();
    // The row's detail button selects it and opens it.
    CTableViewCell* dog = gallery->tvTable->CellForRow(IndexPath { 0, 1 });
    ASSERT_NE(dog, nullptr);
    screentest::TapCentre(session.Window(), dog->AccessoryButton(), nullptr);
    EXPECT_EQ(Selected(), 1);
    EXPECT_FALSE(gallery->loadPane->IsHidden());
    EXPECT_TRUE(gallery->loadInd->IsAnimating());
    session.Pass(0.5); // the pane's fade ends: touches go off and the job starts
    EXPECT_TRUE(session.views.DocumentLock().IsHeld());
    EXPECT_EQ(session.app.IsRunning(), 0); // the idle loop is held off engine work meanwhile
    EXPECT_TRUE(session.views.Runtime().IsIgnoringInteraction());
    session.RunJobs();
    EXPECT_FALSE(session.views.DocumentLock().IsHeld());
    session.Pass(1.0);
    EXPECT_FALSE(session.views.Runtime().IsIgnoringInteraction());
    EXPECT_EQ(session.stack->Depth(), 1);
    EXPECT_EQ(session.Info()->sName, vCString(u"Dog.ptg"));
    EXPECT_EQ(Alerts(), 0u);
}

TEST_F(GalleryScreen, APaintingThatCannotBeOpenedIsToldAndTheGalleryStays)
{
    MakePaintings({ "Cat.ptg" });
    ASSERT_TRUE(WriteWholeFile(folder + "Torn.ptg", "not a painting at all"));
    session.Info()->sName = vCString(u"Cat");
    Open();
    ASSERT_EQ(Titles(), (std::vector<std::string> { "Cat", "Torn" }));
    gallery->tvTable->SelectRow(IndexPath { 0, 1 }, false, ScrollPosition::None);
    gallery->doPaintSelected();
    session.Pass(0.5);
    session.RunJobs();
    session.Pass(1.0);
    EXPECT_TRUE(GalleryOnTop());
    EXPECT_EQ(Alerts(), 1u);
    EXPECT_FALSE(session.views.Runtime().IsIgnoringInteraction());
    EXPECT_EQ(gallery->loadPane->Alpha(), 0.0f);
    EXPECT_EQ(session.Info()->sName, vCString(u"Cat"));
}

TEST_F(GalleryScreen, OpeningByFileNameEndsNoHoldOnTouchesItDidNotBegin)
{
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    session.Info()->sName = vCString(u"Cat");
    Open();
    // Another job holds touches off; the open by name (as a painting handed over arrives) begins none.
    const CViewRuntime::InteractionToken other = session.views.Runtime().BeginIgnoringInteraction();
    EXPECT_EQ(gallery->doBackgroundFileLoadWithPath(vCString(u"Dog.ptg")), kResultOK);
    session.Pass(0.1);
    EXPECT_EQ(session.Info()->sName, vCString(u"Dog.ptg"));
    EXPECT_TRUE(session.views.Runtime().IsIgnoringInteraction());
    EXPECT_TRUE(session.views.Runtime().EndIgnoringInteraction(other)); // still its own to end
    session.Pass(1.0);
    EXPECT_EQ(session.stack->Depth(), 1);
    EXPECT_FALSE(session.views.Runtime().IsIgnoringInteraction());
}

// A painting handed over while the gallery is the top screen is taken into the paintings and loaded by
// the gallery (which then flips back to it), without the delegate's note; one that does not open is
// told once by the gallery, its copy goes again and the open painting stays. With the painting screen
// on top the delegate opens it itself and shows its note.
TEST_F(GalleryScreen, APaintingHandedOverWhileTheGalleryShowsIsLoadedByTheGallery)
{
    MakePaintings({ "Cat.ptg" });
    session.Info()->sName = vCString(u"Cat");
    const std::string whole = ReadWholeFile(folder + "Cat.ptg");
    ASSERT_FALSE(whole.empty());
    Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
    LetGalleryTakeHandOvers(delegate, *session.stack);
    struct Case {
        const char* name;
        bool damaged;
        bool galleryShows;
        const char16_t* opened; // the open painting's name afterwards (null: as before), when the gallery shows
    };
    const Case cases[] = {
        { "Dog.ptg", false, true, u"Dog.ptg" },
        { "Torn.ptg", true, true, nullptr },
        { "Fox.ptg", false, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = pictures.File(c.name);
        ASSERT_TRUE(WriteWholeFile(source, c.damaged ? whole.substr(0, whole.size() / 3) : whole));
        if (c.galleryShows)
            Open();
        const vCString before = session.Info()->sName;
        const size_t alerts = Alerts();
        bool concluded = false;
        HandOverPainting(delegate, source, [&concluded] { concluded = true; });
        EXPECT_TRUE(concluded);
        session.Pass(1.0);
        EXPECT_EQ(delegate.GetLastHandOverMessage().IsEmpty(), c.galleryShows); // the delegate's note
        EXPECT_EQ(delegate.GetLastHandOverResult() != kResultOK, c.damaged);
        EXPECT_EQ(host::IsRegularFile(folder + c.name), !c.damaged) << "the copy taken in";
        if (c.galleryShows)
            EXPECT_EQ(session.Info()->sName.ToUTF8(), (c.opened ? vCString(c.opened) : before).ToUTF8());
        EXPECT_EQ(Alerts(), alerts + (c.damaged ? 1u : 0u));
        // A loaded painting flips the gallery back; one that did not open leaves it showing.
        EXPECT_EQ(GalleryOnTop(), c.damaged);
        if (GalleryOnTop()) {
            ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
            session.Pass(0.5);
        }
        EXPECT_TRUE(host::IsRegularFile(source)); // the original is never touched
    }
    delegate.SetGalleryHandOver(nullptr);
}

TEST_F(GalleryScreen, ALoadWithoutASelectedRowDoesNothing)
{
    MakePaintings({ "Cat.ptg" });
    Open();
    ASSERT_EQ(Selected(), -1);
    const int32_t holds = session.views.Runtime().IgnoreCount();
    gallery->doPaintItemAtRow(0);
    session.Pass(0.5); // the pane's fade ends and the load finds no selected row
    session.RunJobs();
    session.Pass(1.0);
    EXPECT_TRUE(GalleryOnTop());
    EXPECT_EQ(session.views.Runtime().IgnoreCount(), holds);
    EXPECT_EQ(gallery->loadPane->Alpha(), 0.0f);
    EXPECT_NE(session.Info()->sName, vCString(u"Cat.ptg"));
    gallery->doPaintItemAtRow(5); // out of range: nothing at all
    EXPECT_TRUE(gallery->loadPane->Alpha() == 0.0f);
}

TEST_F(GalleryScreen, RenamingGivesOneUniqueFileNameInThePaintingsFolder)
{
    struct Case {
        std::u16string typed;
        std::vector<std::string> files; // the folder afterwards
        bool renamed;
    };
    const Case cases[] = {
        { u"cat", { "Cat.ptg", "Dog.ptg" }, false }, // a change of case alone is no rename
        { u" CAT.ptg ", { "Cat.ptg", "Dog.ptg" }, false },
        { u"Dog", { "Dog.ptg", "Dog_001.ptg" }, true }, // taken: the unique name
        { u"Sea", { "Dog.ptg", "Sea.ptg" }, true }, // four characters or fewer gain ".ptg"
        { u".ptg", { "Dog.ptg", "ptg.ptg" }, true }, // never a hidden file
        { u"  Bay \t", { "Bay.ptg", "Dog.ptg" }, true },
        { u"Bay.ptg", { "Bay.ptg", "Dog.ptg" }, true },
        { u"../../Out", { "Dog.ptg", "_.._Out.ptg" }, true }, // never a path
        { u"a/b", { "Dog.ptg", "a_b.ptg" }, true },
        { u"   ", { "Dog.ptg", "Untitled.ptg" }, true },
    };
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        EmptyFolder();
        MakePaintings({ "Cat.ptg", "Dog.ptg" });
        Relist();
        // A swipe across the row of Cat.ptg opens the name pane with its title.
        CTableViewCell* cat = gallery->tvTable->CellForRow(IndexPath { 0, 0 });
        ASSERT_NE(cat, nullptr);
        const vCPoint at = screentest::CentreOf(cat, nullptr);
        session.Window().SendTouch(TouchPhase::Began, at);
        session.Window().SendTouch(TouchPhase::Moved, vCPoint { at.x + 40, at.y });
        session.Window().SendTouch(TouchPhase::Ended, vCPoint { at.x + 120, at.y + 4 });
        session.Pass(0.5);
        ASSERT_EQ(gallery->rowToEdit(), 0);
        EXPECT_EQ(gallery->namePane->Alpha(), 1.0f);
        EXPECT_EQ(gallery->nameEdit->Text(), vCString(u"Cat"));
        gallery->nameEdit->SetText(vCString());
        ASSERT_TRUE(session.Window().SendText(c.typed));
        ASSERT_TRUE(session.Window().SendKey(host::keys::kReturn, false, false));
        session.Pass(0.5);
        EXPECT_EQ(gallery->namePane->Alpha(), 0.0f);
        EXPECT_EQ(Files(), c.files);
        EXPECT_EQ(Selected(), 0);
        if (c.renamed) {
            const std::string renamed = gallery->filePaths()[0].ToUTF8();
            EXPECT_NE(renamed, "Cat.ptg");
            EXPECT_TRUE(std::find(c.files.begin(), c.files.end(), renamed) != c.files.end()) << renamed;
        }
    }
    EXPECT_EQ(Alerts(), 0u);
}

// A name made of dots and blanks would leave a file whose name begins with a dot, which the list never
// shows: the rename is refused and the painter told, and the painting keeps its name.
TEST_F(GalleryScreen, ANameTheGalleryCouldNotShowIsRefusedAndTold)
{
    const std::u16string refused[] = { u". .", u" . . . ", u". .ptg", u".\t.x", u"..  .." };
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    Open();
    for (const std::u16string& typed : refused) {
        SCOPED_TRACE(std::string(typed.begin(), typed.end()));
        const size_t before = Alerts();
        gallery->doLongTouchRenameForRow(IndexPath { 0, 0 });
        gallery->nameEdit->SetText(vCString(typed.c_str()));
        EXPECT_TRUE(gallery->textFieldShouldReturn());
        session.Pass(0.5);
        EXPECT_EQ(Files(), (std::vector<std::string> { "Cat.ptg", "Dog.ptg" }));
        EXPECT_EQ(gallery->filePaths()[0], vCString(u"Cat.ptg"));
        ASSERT_EQ(Alerts(), before + 1);
        EXPECT_NE(sink.reports.back().text.find("cannot name a painting"), std::string::npos)
            << sink.reports.back().text;
    }
}

TEST_F(GalleryScreen, RenamingTheOpenPaintingRenamesItInTheEngine)
{
    MakePaintings({ "Cat.ptg" });
    session.Info()->sName = vCString(u"Cat");
    Open();
    gallery->doLongTouchRenameForRow(IndexPath { 0, 0 });
    gallery->nameEdit->SetText(vCString(u"Fox"));
    EXPECT_TRUE(gallery->textFieldShouldReturn());
    EXPECT_EQ(Files(), (std::vector<std::string> { "Fox.ptg" }));
    EXPECT_EQ(session.Info()->sName, vCString(u"Fox.ptg"));
    // Opening it now is opening the open painting.
    gallery->doPaintSelected();
    EXPECT_FALSE(session.views.DocumentLock().IsHeld());
}

TEST_F(GalleryScreen, DuplicatingSelectsTheCopyAndDeletingRemovesTheFile)
{
    MakePaintings({ "Cat.ptg", "Dog.ptg" });
    session.Info()->sName = vCString(u"Dog");
    Open();
    ASSERT_EQ(Selected(), 1);
    CModalTestDriver driver(session.Window());
    screentest::TapCentre(session.Window(), gallery->bNew, nullptr);
    ASSERT_NE(driver.Top(), nullptr);
    const auto& list = gallery->NewList();
    ASSERT_EQ(list.size(), 4u); // new, from a picture, duplicate, cancel
    EXPECT_EQ(list[2].second, ResourceIds::kTextDuplicatePainting);
    // The copy is made under a temporary name and renamed whole: its own name never holds part of it.
    g_duplicateSource = folder + "Dog.ptg";
    g_duplicateTarget = folder + "Dog_001.ptg";
    g_duplicateSteps.clear();
    host::detail::SetAtomicStepHook(NoteDuplicateStep);
    ASSERT_TRUE(driver.PressButton(2));
    session.Pass(0.5);
    host::detail::SetAtomicStepHook(nullptr);
    EXPECT_EQ(g_duplicateSteps,
        (std::vector<std::string> { "created: target absent", "written: target absent", "synced: target absent",
            "closed: target absent", "renamed: target whole" }));
    EXPECT_EQ(Files(), (std::vector<std::string> { "Cat.ptg", "Dog.ptg", "Dog_001.ptg" }));
    ASSERT_EQ(gallery->tvTable->NumberOfRows(0), 3);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(Titles()[2], "Dog_001");

    // The open painting's row deleted through its delete control: a blank painting of another name
    // takes its place on a document job, then the file goes.
    CTableViewCell* dog = gallery->tvTable->CellForRow(IndexPath { 0, 1 });
    ASSERT_NE(dog, nullptr);
    ASSERT_FALSE(dog->DeleteControl()->IsHidden());
    screentest::TapCentre(session.Window(), dog->DeleteControl(), nullptr);
    ASSERT_TRUE(dog->IsConfirmationShown());
    screentest::TapCentre(session.Window(), dog->ConfirmButton(), nullptr);
    session.RunJobs();
    session.Pass(0.5);
    EXPECT_EQ(Files(), (std::vector<std::string> { "Cat.ptg", "Dog_001.ptg" }));
    EXPECT_EQ(Titles(), (std::vector<std::string> { "Cat", "Dog_001" }));
    EXPECT_FALSE(PXiPhone_GalleryView::KeysMatch(session.Info()->sName, vCString(u"Dog")));
    EXPECT_EQ(gallery->indexOfCurrentLoadedPainting(), -1);
    EXPECT_EQ(Alerts(), 0u);
}

TEST_F(GalleryScreen, TheNewPaintingEntryOpensThePresetScreenAndExportsNeedTheirHandler)
{
    MakePaintings({ "Cat.ptg" });
    session.Info()->sName = vCString(u"Cat");
    Open();
    CModalTestDriver driver(session.Window());
    screentest::TapCentre(session.Window(), gallery->bNew, nullptr);
    ASSERT_TRUE(driver.PressButton(0)); // "File New"
    session.Pass(1.5);
    EXPECT_EQ(Alerts(), 0u);
    EXPECT_NE(dynamic_cast<PXiPhone_NewFileView*>(session.stack->TopViewController()), nullptr);
    ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
    session.RunJobs(); // the previews' renders end
    session.Pass(0.5);
    ASSERT_TRUE(GalleryOnTop());

    screentest::TapCentre(session.Window(), gallery->bExport, nullptr);
    EXPECT_EQ(Alerts(), 1u);
    std::string path, title;
    gallery->SetExportHandler([&](const std::string& p, const std::string& t) {
        path = p;
        title = t;
    });
    screentest::TapCentre(session.Window(), gallery->bExport, nullptr);
    EXPECT_EQ(path, folder + "Cat.ptg");
    EXPECT_EQ(title, "Cat");
    EXPECT_EQ(Alerts(), 1u);
}

TEST_F(GalleryScreen, APictureBecomesANewPaintingFittedInto960Pixels)
{
    struct Case {
        int32_t w, h;
        int32_t paintingW, paintingH;
    };
    const Case cases[] = { { 2000, 1500, 960, 720 }, { 500, 400, 500, 400 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Open();
        const std::string picture = Picture("photo.png", c.w, c.h);
        ASSERT_EQ(gallery->newPaintingFromPicture(picture), kResultOK);
        session.Pass(1.5); // the delay after the picker, then the flip
        EXPECT_EQ(session.stack->Depth(), 1);
        EXPECT_EQ(session.Canvas()->GetWidth(), c.paintingW);
        EXPECT_EQ(session.Canvas()->GetHeight(), c.paintingH);
    }
    // Through the sheet: a dropped picture is offered and taken.
    Open();
    const std::string dropped = Picture("dropped.png", 300, 200);
    ASSERT_EQ(session.views.Services()->AcceptDroppedFile(dropped), kResultOK);
    CModalTestDriver driver(session.Window());
    screentest::TapCentre(session.Window(), gallery->bNew, nullptr);
    ASSERT_TRUE(driver.PressButton(1)); // from a picture
    session.Pass(0.5);
    ASSERT_NE(driver.Top(), nullptr);
    ASSERT_GE(driver.Top()->ButtonCount(), 2);
    ASSERT_TRUE(driver.PressButton(driver.Top()->ButtonCount() - 2)); // the dropped picture, before cancel
    session.Pass(1.5);
    EXPECT_EQ(session.stack->Depth(), 1);
    EXPECT_EQ(session.Canvas()->GetWidth(), 300);
    EXPECT_EQ(Alerts(), 0u);

    // A file that is no picture is told, and the gallery stays.
    Open();
    ASSERT_TRUE(WriteWholeFile(pictures.File("bad.png"), "not a picture"));
    EXPECT_NE(gallery->newPaintingFromPicture(pictures.File("bad.png")), kResultOK);
    session.Pass(1.5);
    EXPECT_TRUE(GalleryOnTop());
    EXPECT_EQ(Alerts(), 1u);
    EXPECT_EQ(session.Canvas()->GetWidth(), 300);
}

} // namespace
