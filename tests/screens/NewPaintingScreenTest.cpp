// The new-painting screen in the whole application on a headless screen: the real backbone, documents,
// canvas presets and preview canvas, pushed from the gallery over the painting screen, with a private
// home and a canvas folder of its own that the tests fill, on the run loop's manual clock.
#include <screens/PXiPhone_GalleryView.h>
#include <screens/PXiPhone_NewFileView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <foundation/FileSystemOps.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CPageControl.h>
#include <ui/views/CScrollView.h>
#include <ui/views/CTextField.h>

#include <host/HostFileSystem.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// Two of the bundle's presets with different papers.
constexpr const char* kSketch = "Drawing/Sketch Paper.cpr";
constexpr const char* kToned = "Drawing/Toned Grey.cpr"; // colour 0xFF9C9A96

class NewPaintingScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        vCFolderRef documents;
        (void)GetDocumentsFolderPath(documents);
        ASSERT_TRUE(documents.IsValid());
        paintings = documents.GetStoredPath().ToUTF8();
        vCFolderRef bundle;
        ASSERT_EQ(bundle.SetFromAppRelative(vCString(u"Resources:Canvases"), 0), kResultOK);
        bundled = bundle.GetStoredPath().ToUTF8();
        ASSERT_TRUE(host::IsRegularFile(bundled + kSketch)) << bundled;
        SetErrorHookHost(&sink);
    }
    void TearDown() override { SetErrorHookHost(nullptr); }

    // A preset of the bundle copied into the test's canvas folder under name.
    void Preset(const std::string& name, const char* from = kSketch)
    {
        const std::string target = folder + "/" + name;
        ASSERT_EQ(host::CreateFolders(target.substr(0, target.rfind('/'))), host::HostError::None);
        ASSERT_EQ(host::CopyFile(bundled + from, target), host::HostError::None) << name;
    }
    // The gallery, then its sheet's first entry: the new-painting screen over the test's canvas folder.
    PXiPhone_NewFileView* Open(float scale = 1.0f)
    {
        auto made = std::make_unique<PXiPhone_GalleryView>(
            session.manager, &session.views.DocumentLock(), session.views.Services());
        gallery = made.get();
        const vCString presets = vCString::Concat(ToV(folder), vCString(u"/"));
        gallery->SetNewFileFactory([this, presets, scale]() -> std::unique_ptr<CViewController> {
            return std::make_unique<PXiPhone_NewFileView>(
                session.manager, &session.views.DocumentLock(), scale, presets);
        });
        EXPECT_TRUE(session.stack->Push(std::move(made), NavigationAnimation::None));
        session.Pass(0.5);
        CModalTestDriver driver(session.Window());
        screentest::TapCentre(session.Window(), gallery->bNew, nullptr);
        EXPECT_TRUE(driver.PressButton(0)); // "File New"
        session.Pass(1.0);
        screen = dynamic_cast<PXiPhone_NewFileView*>(session.stack->TopViewController());
        EXPECT_NE(screen, nullptr);
        if (screen)
            EXPECT_TRUE(screen->LayoutProblems().empty()) << screen->LayoutProblems();
        return screen;
    }
    static vCString ToV(const std::string& text)
    {
        vCString out;
        EXPECT_EQ(out.SetFromUTF8(text), kResultOK);
        return out;
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < screen->filePaths().size(); ++i)
            out.push_back(PXiPhone_NewFileCanvasPage::TitleOf(screen->filePaths()[i]).ToUTF8());
        return out;
    }
    std::vector<int32_t> MadePages()
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < static_cast<int32_t>(screen->filePaths().size()); ++i) {
            if (screen->PageAt(i))
                out.push_back(i);
        }
        return out;
    }
    // The pixel at (x, y) of a page's preview; 0 without one.
    uint32_t PreviewPixel(int32_t page, int32_t x, int32_t y)
    {
        PXiPhone_NewFileCanvasPage* made = screen->PageAt(page);
        const ViewImage& image = made && made->canvasPage ? made->canvasPage->Image() : ViewImage();
        void* pixels = nullptr;
        if (!image || image->LockPixels(&pixels) != kResultOK || !pixels)
            return 0;
        const uint32_t value = static_cast<const uint32_t*>(pixels)[y * image->RowPixels() + x];
        (void)image->UnlockPixels();
        return value;
    }
    size_t Alerts()
    {
        return static_cast<size_t>(
            std::count_if(sink.reports.begin(), sink.reports.end(), [](const uitest::Report& r) { return r.alert; }));
    }
    // OK, then the pane's fade, the job and the way back.
    void Create()
    {
        screentest::TapCentre(session.Window(), screen->bOK, nullptr);
        session.Pass(0.5);
        session.RunJobs();
        session.Pass(1.5);
    }
    CCanvasPresetInfo Paper()
    {
        CCanvasPresetInfo paper;
        constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
        (void)session.manager->QueryBackbone(
            ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&paper), kCanvas, kCanvas);
        return paper;
    }

    TempDir home;
    TempDir canvases;
    // The canvas folder the screen lists; a case of its own gives another.
    std::string folder { canvases.Path() + "/Canvases" };
    GallerySession session { home.Path() };
    uitest::RecordingHost sink;
    std::string paintings;
    std::string bundled;
    PXiPhone_GalleryView* gallery { nullptr };
    PXiPhone_NewFileView* screen { nullptr };
};

TEST_F(NewPaintingScreen, OnePagePerPresetFileWithItsPreviewRenderedOnceInTheBackground)
{
    const struct Case {
        std::vector<std::string> files;
        std::vector<std::string> titles;
    } cases[] = {
        { { "Oil.cpr", "Water.CPR", "readme.txt", ".cpr" }, { "Oil", "Water" } },
        // Categories one level down, in listing order; hidden files and deeper folders are passed over.
        { { "Paper/Deep.cpr", "Paper/.Hidden.cpr", "Paper/Sub/Lost.cpr", "Oil.cpr" }, { "Oil", "Deep" } },
        { {}, {} },
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        folder = canvases.File("case" + std::to_string(index++));
        ASSERT_EQ(host::CreateFolders(folder), host::HostError::None);
        for (const std::string& file : c.files) {
            if (file.size() > 4 && (file.substr(file.size() - 4) == ".cpr" || file.substr(file.size() - 4) == ".CPR"))
                Preset(file, file == "Water.CPR" ? kToned : kSketch);
            else
                ASSERT_TRUE(WriteWholeFile(folder + "/" + file, "not a preset"));
        }
        // The test holds the renders at the lock's mutex, to see them hold the painting's work off.
        std::unique_lock<std::mutex> renders(session.views.DocumentLock().Mutex());
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(session.views.DocumentLock().IsHeld(), !c.titles.empty());
        EXPECT_EQ(session.app.IsRunning(), c.titles.empty() ? 1 : 0);
        renders.unlock();
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(screen->pageControl->NumberOfPages(), static_cast<int32_t>(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(screen->PageAt(static_cast<int32_t>(i))->canvasName->Text().ToUTF8(), c.titles[i]);
        session.RunJobs();
        session.Pass(0.5);
        EXPECT_EQ(screen->RenderCount(), static_cast<int32_t>(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i) {
            const ViewImage& image = screen->PageAt(static_cast<int32_t>(i))->canvasPage->Image();
            ASSERT_TRUE(image) << c.titles[i];
            EXPECT_EQ(image->Width(), PXiPhone_NewFileView::kPreviewWidth);
            EXPECT_EQ(image->Height(), PXiPhone_NewFileView::kPreviewHeight);
        }
        EXPECT_EQ(Alerts(), 0u);
        ASSERT_TRUE(session.stack->PopToRoot(NavigationAnimation::None));
        session.Pass(0.5);
    }
}

TEST_F(NewPaintingScreen, EachPreviewShowsItsOwnPaperAndTheSampleStroke)
{
    Preset("Light.cpr", kSketch);
    Preset("Toned.cpr", kToned);
    ASSERT_NE(Open(), nullptr);
    session.RunJobs();
    session.Pass(0.5);
    // Far from the stroke (which runs down from x = 130 towards the lower left) each shows its paper.
    const uint32_t light = PreviewPixel(0, 10, 10);
    const uint32_t toned = PreviewPixel(1, 10, 10);
    EXPECT_NE(light, 0u);
    EXPECT_NE(light, toned);
    EXPECT_GT(light & 0xFF, toned & 0xFF); // the toned paper is the darker
    // Near the stroke's start the grey sample darkens the light paper.
    uint32_t darkest = 0xFF;
    for (int32_t x = 120; x <= 140; ++x)
        darkest = std::min(darkest, PreviewPixel(0, x, 3) & 0xFF);
    EXPECT_LT(darkest, light & 0xFF);
}

TEST_F(NewPaintingScreen, ThePageDotsScrollToTheirPageWithoutTheScrollMovingThemAgain)
{
    for (const char* name : { "A.cpr", "B.cpr", "C.cpr", "D.cpr", "E.cpr" })
        Preset(name);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(MadePages(), (std::vector<int32_t> { 0, 1 }));
    const int32_t width = screen->pageScroller->Bounds().Width();
    // A scroll to page 2 makes its neighbours.
    screen->pageScroller->SetContentOffset(vCPoint { 2 * width, 0 }, false);
    EXPECT_EQ(screen->pageControl->CurrentPage(), 2);
    EXPECT_EQ(MadePages(), (std::vector<int32_t> { 0, 1, 3 }));
    // The dots choose page 4 (through their value-changed action): the page and its neighbours are made
    // and the animated scroll to it leaves the dots where they were set.
    screen->pageControl->SetCurrentPage(4);
    screen->pageControl->SendActions(kControlValueChanged);
    EXPECT_TRUE(screen->pageControlUsed);
    EXPECT_EQ(MadePages(), (std::vector<int32_t> { 0, 1, 3, 4 }));
    session.Pass(0.1);
    EXPECT_EQ(screen->pageControl->CurrentPage(), 4);
    session.Pass(1.0);
    EXPECT_EQ(screen->pageScroller->ContentOffset().x, 4 * width);
    EXPECT_EQ(screen->pageControl->CurrentPage(), 4);
    session.RunJobs();
    EXPECT_EQ(screen->RenderCount(), 4); // each page made is rendered once
}

TEST_F(NewPaintingScreen, NamesBecomeOneUniquePaintingNameWithoutTheExtension)
{
    Preset("Oil.cpr");
    ASSERT_TRUE(WriteWholeFile(paintings + "Taken.ptg", "x"));
    ASSERT_TRUE(WriteWholeFile(paintings + "Untitled.ptg", "x"));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(screen->textName->Text(), vCString(u"Untitled")); // text 3000000260
    const struct Case {
        const char16_t* typed;
        const char* name;
    } cases[] = {
        { u"Sky.ptg", "Sky" },
        { u"  Sky \t", "Sky" },
        { u"Taken", "Taken_001" },
        { u"Taken.PTG", "Taken_001" },
        { u"TAKEN", "TAKEN" }, // file names differ by case here
        { u"", "Untitled_001" },
        { u" \r\n", "Untitled_001" },
        // No separator reaches the file name, nor a leading dot (a hidden file the gallery would not list).
        { u"../Away/Sky", "_Away_Sky" },
        { u".hidden", "hidden" },
    };
    for (const Case& c : cases) {
        screen->textName->SetText(vCString(c.typed));
        EXPECT_EQ(screen->NewPaintingName().ToUTF8(), c.name) << screen->textName->Text().ToUTF8();
    }
}

TEST_F(NewPaintingScreen, OKMakesThePaintingOfTheScreensPixelsFromTheCurrentPresetThenGoesBackToPainting)
{
    Preset("Light.cpr", kSketch);
    Preset("Toned.cpr", kToned);
    ASSERT_TRUE(WriteWholeFile(paintings + "Sky.ptg", "x"));
    ASSERT_NE(Open(2.0f), nullptr);
    session.RunJobs();
    screen->pageControl->SetCurrentPage(1);
    screen->changePage();
    session.Pass(1.0);
    screen->textName->SetText(vCString(u"Sky.ptg"));
    const vCRect window = session.Window().Bounds();

    screentest::TapCentre(session.Window(), screen->bOK, nullptr);
    EXPECT_FALSE(screen->createPane->IsHidden());
    EXPECT_TRUE(screen->createInd->IsAnimating());
    session.Pass(0.5); // the pane's fade ends: touches go off and the job starts
    EXPECT_TRUE(session.views.DocumentLock().IsHeld());
    EXPECT_EQ(session.app.IsRunning(), 0);
    EXPECT_TRUE(session.views.Runtime().IsIgnoringInteraction());
    session.RunJobs();
    session.Pass(1.5);
    EXPECT_FALSE(session.views.Runtime().IsIgnoringInteraction());
    EXPECT_EQ(session.stack->Depth(), 1); // back on the painting screen
    EXPECT_EQ(Alerts(), 0u);
    CProjectInfo* info = session.Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sName.ToUTF8(), "Sky_001");
    EXPECT_EQ(info->nWidth, window.Width() * 2);
    EXPECT_EQ(info->nHeight, window.Height() * 2);
    EXPECT_EQ(Paper().nColour, 0xFF9C9A96u); // the toned preset's paper
}

TEST_F(NewPaintingScreen, APhoneScreenOf320By480PointsAtScale2Makes640By960Pixels)
{
    Preset("Oil.cpr");
    ASSERT_NE(Open(2.0f), nullptr);
    const vCRect before = session.Window().Frame();
    session.Window().SetFrame(MakeRect(0, 0, 320, 480));
    const vCPoint size = screen->NewPaintingSize();
    session.Window().SetFrame(before);
    EXPECT_EQ(size.x, 640);
    EXPECT_EQ(size.y, 960);
}

TEST_F(NewPaintingScreen, WithoutPresetsOrWithAnUnreadableOneThePaintingGetsTheDefaultPaper)
{
    CPX3CanvasPreset fresh;
    const CCanvasPresetInfo defaults = *fresh.GetSettings();
    for (const bool unreadable : { false, true }) {
        folder = canvases.File(unreadable ? "torn" : "none");
        ASSERT_EQ(host::CreateFolders(folder), host::HostError::None);
        if (unreadable)
            ASSERT_TRUE(WriteWholeFile(folder + "/Torn.cpr", "Pinxora Canvas Preset, torn"));
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(screen->filePaths().size(), unreadable ? 1u : 0u);
        session.RunJobs();
        Create();
        EXPECT_EQ(session.stack->Depth(), 1) << unreadable;
        EXPECT_EQ(Paper().nColour, defaults.nColour) << unreadable;
        EXPECT_EQ(Alerts(), 0u);
    }
}

TEST_F(NewPaintingScreen, AChangedOpenPaintingIsSavedIntoThePaintingsBeforeTheNewOne)
{
    Preset("Oil.cpr");
    const struct Case {
        const char16_t* openName;
        bool saves; // false: a folder holds the painting's file name, so the save fails
    } cases[] = { { u"Harbour", true }, { u"Blocked", false } };
    ASSERT_EQ(host::CreateFolders(paintings + "Blocked.ptg"), host::HostError::None);
    for (const Case& c : cases) {
        session.Info()->sName = vCString(c.openName);
        int32_t unsaved = 0;
        (void)session.manager->NotifyBackbone(
            ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&unsaved), 0);
        ASSERT_NE(Open(), nullptr);
        session.RunJobs();
        screen->textName->SetText(vCString(u"Fresh"));
        const size_t alertsBefore = Alerts();
        Create();
        EXPECT_FALSE(session.views.Runtime().IsIgnoringInteraction());
        if (c.saves) {
            EXPECT_TRUE(host::IsRegularFile(paintings + "Harbour.ptg"));
            EXPECT_EQ(session.Info()->sName.ToUTF8(), "Fresh");
            EXPECT_EQ(session.stack->Depth(), 1);
            EXPECT_EQ(Alerts(), alertsBefore);
        } else {
            // The open painting stays, told unsaved; no new painting replaced it and the screen stays.
            EXPECT_EQ(session.Info()->sName, vCString(c.openName));
            EXPECT_EQ(session.stack->TopViewController(), screen);
            EXPECT_EQ(Alerts(), alertsBefore + 1);
            EXPECT_EQ(screen->createPane->Alpha(), 0.0f);
        }
        ASSERT_TRUE(session.stack->Depth() == 1 || session.stack->PopToRoot(NavigationAnimation::None));
        session.Pass(0.5);
    }
}

TEST_F(NewPaintingScreen, LeavingWhileAPreviewRendersLosesNothingAndTouchesNothingGone)
{
    Preset("Oil.cpr");
    Preset("Water.cpr");
    // The test holds the first render at the lock's mutex until its screen has gone.
    std::unique_lock<std::mutex> renders(session.views.DocumentLock().Mutex());
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(session.views.DocumentLock().IsHeld());
    screentest::TapCentre(session.Window(), screen->bBack, nullptr);
    session.Pass(1.0);
    renders.unlock();
    EXPECT_EQ(session.stack->TopViewController(), gallery);
    session.RunJobs(); // the render ends after its screen went
    session.Pass(0.5);
    EXPECT_FALSE(session.views.DocumentLock().IsHeld());
    EXPECT_EQ(Alerts(), 0u);
}

} // namespace
