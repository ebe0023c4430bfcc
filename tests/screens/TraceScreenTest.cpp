// The tracing screen in the whole application on a headless screen: the real backbone, canvas and
// tracing image, the real interface manager, the painting screen in the view layer over the main window
// with the tracing screen pushed on it from its toolbar, touches through the window's routing and the
// run loop's manual clock.
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_HelpPage.h>
#include <screens/PXiPhone_TraceView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <canvas/CTracingManager.h>
#include <foundation/vCFile.h>
#include <imaging/CImage.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CSegmentedControl.h>
#include <ui/views/CSlider.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

std::string TestData()
{
    const char* data = std::getenv("PX_TEST_DATA");
    return data ? data : "tests/data";
}

// The whole application with the painting screen; the tracing screen is opened from its toolbar.
class TracingSession : public PaintingScreenSession {
public:
    explicit TracingSession(const std::string& home)
        : PaintingScreenSession(home, false)
    {
        if (result == kResultOK)
            ShowPainting([this](PXiPhone_CanvasView& screen) { screen.SetPlatformServices(views.Services()); });
    }

    CTracingManager* Tracing() { return Canvas()->GetTracingManager(); }
    void Tap(CView* view) { screentest::TapCentre(Window(), view, nullptr); }
    // The tracing screen pushed without the flip (the flip over the whole screen is slow under the
    // sanitizers; one test takes the toolbar's way).
    PXiPhone_TraceView* Open()
    {
        auto made = std::make_unique<PXiPhone_TraceView>(manager, views.Services());
        PXiPhone_TraceView* screen = made.get();
        EXPECT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
        Pass(0.1);
        return screen;
    }
    // Taps the painting screen's Tracing button and lets the flip end; the screen on top.
    PXiPhone_TraceView* OpenFromToolbar()
    {
        CView* button = screentest::ButtonTitled(painting->View(), "Tracing");
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        Tap(button);
        Pass(1.0);
        return dynamic_cast<PXiPhone_TraceView*>(stack->TopViewController());
    }
};

class TraceScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        SetErrorHookHost(&sink);
        screen = session.Open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->LayoutProblems().empty()) << screen->LayoutProblems();
    }
    void TearDown() override { SetErrorHookHost(nullptr); }
    // Hands the engine a blank picture of that size, as a document or a script would.
    void InstallPicture(int32_t width, int32_t height)
    {
        auto* picture = new (std::nothrow) CImage(width, height);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(
            session.manager->NotifyBackbone(ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(picture), 0),
            1);
    }
    // Whether the controls stand as they do with (has) and without a picture.
    void ExpectControlsFor(bool has)
    {
        const float shown = has ? 1.0f : 0.0f;
        EXPECT_EQ(screen->bRemove->Alpha(), shown);
        EXPECT_EQ(screen->bLoad->Alpha(), 1.0f - shown);
        EXPECT_EQ(screen->bPhoto->Alpha(), 0.0f); // no camera: never shown
        for (CView* view :
            std::vector<CView*> { screen->sOpacity, screen->scAspect, screen->imEyeOff, screen->imEyeOn })
            EXPECT_EQ(view->Alpha(), shown);
        EXPECT_EQ(screen->sOpacity->IsEnabled(), has);
        EXPECT_EQ(screen->scAspect->IsEnabled(), has);
        if (!has)
            EXPECT_EQ(screen->imPreview->Alpha(), 0.0f);
    }

    TempDir home;
    TracingSession session { home.Path() };
    uitest::RecordingHost sink;
    PXiPhone_TraceView* screen { nullptr };
};

TEST(TracePreviewFrame, PlacesThePictureAsTheEngineDoes)
{
    struct Case {
        int32_t boxWidth, boxHeight, imageWidth, imageHeight, mode;
        vCRect expected;
    };
    const Case cases[] = {
        // Covering: the larger ratio, centred, overflowing on one axis.
        { 200, 200, 100, 50, 2, { -100, 0, 300, 200 } },
        { 200, 200, 50, 100, 2, { 0, -100, 200, 300 } },
        // 10 / 3 scales 7 to 23.33, rounded to 23; the halving of 23 truncates.
        { 10, 10, 3, 7, 2, { 0, -6, 10, 17 } },
        // Fitting: at its own size when it fits, else scaled down with its aspect kept.
        { 200, 200, 100, 50, 1, { 50, 75, 150, 125 } },
        { 200, 200, 400, 100, 1, { 0, 75, 200, 125 } },
        // Stretched, and the engine's hand-placed modes: the whole box whatever the shape.
        { 200, 200, 100, 50, 0, { 0, 0, 200, 200 } },
        { 200, 200, 7, 300, 0, { 0, 0, 200, 200 } },
        { 200, 200, 100, 50, 3, { 0, 0, 200, 200 } },
        { 200, 200, 100, 50, -1, { 0, 0, 200, 200 } },
        // No picture: nothing.
        { 200, 200, 0, 50, 2, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.imageWidth << " x " << c.imageHeight << " mode " << c.mode);
        const vCRect frame
            = PXiPhone_TraceView::PreviewFrame(c.boxWidth, c.boxHeight, c.imageWidth, c.imageHeight, c.mode);
        EXPECT_EQ(frame.left, c.expected.left);
        EXPECT_EQ(frame.top, c.expected.top);
        EXPECT_EQ(frame.right, c.expected.right);
        EXPECT_EQ(frame.bottom, c.expected.bottom);
    }
}

TEST_F(TraceScreen, OpensFromThePaintingScreenWithoutAPictureOrACamera)
{
    // From the painting screen's toolbar, in place of the one the fixture pushed.
    ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
    session.Pass(0.1);
    screen = session.OpenFromToolbar();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(session.stack->Depth(), 2);
    EXPECT_EQ(screen->Title().ToUTF8(), "Tracing Image");
    EXPECT_FALSE(session.stack->IsBarHidden());
    EXPECT_EQ(screen->LeftBarButton(), screen->bBack);
    EXPECT_EQ(screen->RightBarButton(), screen->bHelp);
    ExpectControlsFor(false);
    // No camera: the load button sits half a button lower than laid out, and the photo button refuses.
    vCFile file;
    ASSERT_EQ(vCFile::OpenAppRelative(&file, vCString(kTraceLayoutFile), vCFile::kModeRead, 0), kResultOK);
    std::unique_ptr<CView, void (*)(CView*)> laidOut(
        LoadLayout(u"PXiPhone_TraceView", &file), [](CView* v) { PXDelete(v); });
    ASSERT_NE(laidOut, nullptr);
    CView* original = nullptr;
    for (int32_t i = 0; i < laidOut->SubviewCount(); ++i) {
        if (laidOut->SubviewAt(i)->LayoutOutlet().ToUTF8() == "bLoad")
            original = laidOut->SubviewAt(i);
    }
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(screen->bLoad->Frame().top, original->Frame().top + original->Frame().Height() / 2);
    EXPECT_EQ(screen->bLoad->Frame().left, original->Frame().left);
    screen->doTakeTracingPhoto();
    EXPECT_FALSE(sink.reports.empty());
    EXPECT_EQ(session.Tracing()->GetImage(), nullptr);
    // Back goes to the painting.
    session.Tap(screen->bBack);
    session.Pass(1.0);
    EXPECT_EQ(session.stack->Depth(), 1);
}

TEST_F(TraceScreen, LoadsAPictureFromThePhotoListAndRemovesIt)
{
    CModalTestDriver driver(session.Window());
    // No pictures: the painter is told, nothing changes.
    session.Tap(screen->bLoad);
    EXPECT_EQ(driver.Top(), nullptr);
    EXPECT_FALSE(sink.reports.empty());
    EXPECT_EQ(session.Tracing()->GetImage(), nullptr);

    ASSERT_EQ(session.views.Services()->AcceptDroppedFile(TestData() + "/widgets/swirl.png"), kResultOK);
    session.Tap(screen->bLoad);
    ASSERT_NE(driver.Top(), nullptr);
    ASSERT_EQ(driver.Top()->ButtonCount(), 2); // the picture, then cancel
    EXPECT_EQ(driver.Top()->Button(0)->CurrentTitle().ToUTF8(), "swirl.png");
    ASSERT_TRUE(driver.PressButton(0));
    session.Pass(0.5);
    CImage* picture = session.Tracing()->GetImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 40);
    EXPECT_EQ(picture->Height(), 20);
    EXPECT_EQ(session.Tracing()->GetEnabled(), 1);
    ExpectControlsFor(true);
    // The preview: placed in the box in the engine's mode (1 by default: fitted, here at its own size),
    // at half the tracing opacity (0.4 by default).
    const vCRect box = screen->imCanvas->Frame();
    const vCRect expected = PXiPhone_TraceView::PreviewFrame(box.Width(), box.Height(), 40, 20, 1);
    EXPECT_EQ(screen->imPreview->Frame().left, expected.left);
    EXPECT_EQ(screen->imPreview->Frame().top, expected.top);
    EXPECT_EQ(screen->imPreview->Frame().Width(), 40);
    EXPECT_EQ(screen->imPreview->Frame().Height(), 20);
    ASSERT_NE(screen->imPreview->Image(), nullptr);
    EXPECT_FLOAT_EQ(screen->imPreview->Alpha(), 0.2f);

    // Remove: the engine forgets the picture and the controls fade back over 0.2 s.
    session.Tap(screen->bRemove);
    EXPECT_EQ(session.Tracing()->GetImage(), nullptr);
    ExpectControlsFor(false);
    EXPECT_LT(screen->bLoad->ShownAlpha(), 1.0f); // fading in
    session.Pass(0.25);
    EXPECT_EQ(screen->bLoad->ShownAlpha(), 1.0f);
    EXPECT_EQ(screen->bRemove->ShownAlpha(), 0.0f);
}

TEST_F(TraceScreen, BadPicturesAreToldAndChangeNothing)
{
    InstallPicture(30, 10);
    CImage* before = session.Tracing()->GetImage();
    const std::string broken = home.File("broken.png");
    std::ofstream(broken) << "\x89PNG\r\n\x1a\n not really";
    const std::string empty = home.File("empty.jpg");
    std::ofstream(empty).flush();
    for (const std::string& path : { home.Path(), broken, empty, home.File("missing.png"), std::string("/dev/zero") }) {
        SCOPED_TRACE(path);
        sink.reports.clear();
        EXPECT_NE(screen->loadTracingPicture(path), kResultOK);
        EXPECT_FALSE(sink.reports.empty());
        EXPECT_EQ(session.Tracing()->GetImage(), before);
    }
}

TEST_F(TraceScreen, OpacitySetsTheEngineAndShowsThePreviewAtHalfOfIt)
{
    InstallPicture(100, 50);
    screen->updateUIForTracingImageState(false);
    // A finger on the slider sets the engine's opacity as it moves.
    const vCRect track = screen->sOpacity->Bounds();
    const vCPoint start = screen->sOpacity->ConvertTo(vCPoint { 0, track.Height() / 2 }, nullptr);
    session.Window().SendTouch(TouchPhase::Began, start);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + track.Width() / 4, start.y });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { start.x + track.Width() / 4, start.y });
    EXPECT_NEAR(session.Tracing()->GetOpacity(), 0.25f, 0.01f);
    EXPECT_EQ(session.Tracing()->GetOpacity(), screen->sOpacity->Value());
    EXPECT_FLOAT_EQ(screen->imPreview->Alpha(), screen->sOpacity->Value() * 0.5f);

    screen->sOpacity->SetValue(0.6f);
    screen->doOpacitySliderChange();
    EXPECT_FLOAT_EQ(session.Tracing()->GetOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(screen->imPreview->Alpha(), 0.3f);
    // Coming back to the screen shows the engine's opacity on the slider and in the preview.
    screen->imPreview->SetAlpha(0);
    screen->ViewWillAppear(false);
    EXPECT_FLOAT_EQ(screen->sOpacity->Value(), 0.6f);
    EXPECT_FLOAT_EQ(screen->imPreview->Alpha(), 0.3f);
}

TEST_F(TraceScreen, TheSegmentsSetTheModeAndPlaceThePreview)
{
    InstallPicture(100, 50);
    screen->updateUIForTracingImageState(false);
    const vCRect box = screen->imCanvas->Frame();
    screen->imCanvas->SetFrame(MakeRect(box.left, box.top, 200, 200));
    struct Case {
        int32_t segment;
        int32_t segments; // how many the control has
        int32_t mode; // what the engine is told
        vCRect frame; // the preview's frame in the box
    };
    const Case cases[] = {
        { 2, 3, 2, { -100, 0, 300, 200 } }, { 1, 3, 1, { 50, 75, 150, 125 } }, { 0, 3, 0, { 0, 0, 200, 200 } },
        { 2, 3, 2, { -100, 0, 300, 200 } }, { -1, 3, 0, { 0, 0, 200, 200 } }, // none selected
        { 3, 4, 0, { 0, 0, 200, 200 } }, // a segment the engine has no mode for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        if (screen->scAspect->SegmentCount() != c.segments) {
            std::vector<vCString> titles;
            for (int32_t i = 0; i < c.segments; ++i)
                titles.push_back(vCString(u"mode"));
            screen->scAspect->SetSegments(titles);
        }
        screen->scAspect->SetSelectedSegment(c.segment);
        screen->doSetTraceScaleMode();
        EXPECT_EQ(session.Tracing()->GetScalingMode(), c.mode);
        const vCRect frame = screen->imPreview->Frame();
        EXPECT_EQ(frame.left, c.frame.left);
        EXPECT_EQ(frame.top, c.frame.top);
        EXPECT_EQ(frame.right, c.frame.right);
        EXPECT_EQ(frame.bottom, c.frame.bottom);
    }
    // A tap on a segment goes the same way.
    screen->scAspect->SetSegments({ vCString(u"Stretch"), vCString(u"Fit"), vCString(u"Cover") });
    screen->scAspect->SetSelectedSegment(0);
    const vCRect segments = screen->scAspect->Bounds();
    const vCPoint fit = screen->scAspect->ConvertTo(vCPoint { segments.Width() / 2, segments.Height() / 2 }, nullptr);
    session.Window().SendTouch(TouchPhase::Began, fit);
    session.Window().SendTouch(TouchPhase::Ended, fit);
    EXPECT_EQ(session.Tracing()->GetScalingMode(), 1);
    // The engine's mode selects its segment when the screen comes back; a hand-placed mode leaves it.
    for (const int32_t mode : { 2, 4 }) {
        int32_t told = mode;
        ASSERT_EQ(
            session.manager->NotifyBackbone(ResourceIds::kMsgTracingMode, 0, reinterpret_cast<PXMsgWord>(&told), 0),
            kResultOK);
        screen->ViewWillAppear(false);
        EXPECT_EQ(screen->scAspect->SelectedSegment(), 2);
    }
}

TEST_F(TraceScreen, APictureTheEngineAlreadyHasShowsWhenTheScreenOpens)
{
    // A very long, thin picture covering the box: the preview's frame overflows far, its image does not.
    InstallPicture(960, 1);
    int32_t cover = 2;
    ASSERT_EQ(session.manager->NotifyBackbone(ResourceIds::kMsgTracingMode, 0, reinterpret_cast<PXMsgWord>(&cover), 0),
        kResultOK);
    ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
    session.Pass(0.1);
    screen = session.Open();
    ASSERT_NE(screen, nullptr);
    ExpectControlsFor(true);
    const vCRect box = screen->imCanvas->Frame();
    EXPECT_EQ(screen->imPreview->Frame().Height(), box.Height());
    EXPECT_EQ(screen->imPreview->Frame().Width(), 960 * box.Height());
    ASSERT_NE(screen->imPreview->Image(), nullptr);
    EXPECT_LE(screen->imPreview->Image()->Width(), 2 * box.Width());
    EXPECT_EQ(screen->imPreview->Image()->Height(), box.Height());
    EXPECT_EQ(screen->scAspect->SelectedSegment(), 2);
}

TEST_F(TraceScreen, HelpOpensTheTracingPageAndAClosedScreenIgnoresItsList)
{
    session.Tap(screen->bHelp);
    session.Pass(1.0);
    auto* page = dynamic_cast<PXiPhone_HelpPage*>(session.stack->TopViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageName().ToUTF8(), "PXiPhone_HelpTrace");
    session.stack->Pop(NavigationAnimation::None);
    session.Pass(0.5);

    // The photo list outlives the screen that showed it: a picture chosen then changes nothing.
    ASSERT_EQ(session.views.Services()->AcceptDroppedFile(TestData() + "/widgets/swirl.png"), kResultOK);
    CModalTestDriver driver(session.Window());
    session.Tap(screen->bLoad);
    ASSERT_NE(driver.Top(), nullptr);
    session.stack->Pop(NavigationAnimation::None);
    session.Pass(0.5);
    EXPECT_EQ(session.stack->Depth(), 1);
    ASSERT_TRUE(driver.PressButton(0));
    session.Pass(0.5);
    EXPECT_EQ(session.Tracing()->GetImage(), nullptr);
}

// --- Without an interface manager. ---

class TraceWithoutManager : public screentest::ScreenFixture { };

TEST_F(TraceWithoutManager, SendsNothingAndKeepsTheControlsAsLaidOut)
{
    auto made = std::make_unique<PXiPhone_TraceView>(nullptr, nullptr);
    PXiPhone_TraceView* screen = made.get();
    ASSERT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
    Advance(0.5);
    ASSERT_TRUE(screen->LayoutProblems().empty()) << screen->LayoutProblems();
    EXPECT_EQ(screen->bRemove->Alpha(), 1.0f); // as laid out
    Tap(screen->bLoad);
    Tap(screen->bRemove);
    screen->doOpacitySliderChange();
    screen->doSetTraceScaleMode();
    EXPECT_EQ(screen->loadTracingPicture("/nonexistent.png"), kResultUnavailable);
    const vCRect frame = screen->getPreviewFrame(nullptr);
    EXPECT_EQ(frame.right - frame.left, 0);
    EXPECT_EQ(CModalTestDriver(window).Top(), nullptr);
    EXPECT_TRUE(backbone.notices.empty());
}

} // namespace
