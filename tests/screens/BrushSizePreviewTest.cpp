// The brush-size previews with the program's own preview canvas, in the whole application on a
// headless screen: the real backbone, its tools and compositor, the real interface manager, the painting
// screen over the main window, touches through the window's routing on the manual clock. The tool
// picker's size strip and the sizing gesture's preview show a real dab of the painting's tool, and
// nothing of it reaches the painting's cells, its undo history or its recording.
#include <programs/pinxora/ProgramPreviewCanvas.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <backbone/CBackboneScriptHost.h>
#include <imaging/CImage.h>
#include <tools/CToolBase.h>
#include <ui/views/CImageView.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>

#include <cstdlib>
#include <memory>

using namespace wholeapp;

namespace {

// A recording in progress that counts the stroke events the backbone's canvas host passes on.
class CountingRecording : public CBackboneScriptHost {
public:
    CLayerScriptRecorder* GetLayerRecorder() override { return nullptr; }
    int32_t GetScriptState() override { return 1; }
    int32_t RecordStrokeBegin(const CStrokePoint&, CToolBase*) override
    {
        ++strokeEvents;
        return kResultOK;
    }
    void RecordStrokePoint(const CStrokePoint&) override { ++strokeEvents; }
    void RecordStrokeEnd(const CStrokePoint&) override { ++strokeEvents; }
    void RecordToolSettingEffect(int32_t, int32_t, uint32_t, float) override { }
    void RecordPaintingResize(const LayerResizeRecord&, float, int32_t) override { }
    void RecordPaintingRotate90(int32_t) override { }
    int32_t WriteRecording(vCStream*) override { return kResultOK; }
    int32_t ReadRecording(vCStream*, int64_t) override { return kResultOK; }
    int32_t StopRecordingForLoad() override { return kResultOK; }
    int32_t ResumeRecordingAfterLoad(int32_t) override { return kResultOK; }
    void PassMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { }
    int32_t strokeEvents { 0 };
};

// The pixel at (x, y) of an image, 0 outside it.
uint32_t PixelAt(const ViewImage& image, int32_t x, int32_t y)
{
    if (!image || x < 0 || y < 0 || x >= image->Width() || y >= image->Height())
        return 0;
    void* pixels = nullptr;
    if (image->LockPixels(&pixels) != kResultOK || !pixels)
        return 0;
    const auto* row = reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * image->RowBytes();
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    (void)image->UnlockPixels();
    return pixel;
}

// How many pixels of the image's middle row stand clearly apart from its first one (the bare paper,
// whose grain and lighting vary it a little).
int32_t DabWidth(const ViewImage& image)
{
    const int32_t y = image->Height() / 2;
    const uint32_t paper = PixelAt(image, 0, y);
    int32_t width = 0;
    for (int32_t x = 0; x < image->Width(); ++x) {
        const uint32_t pixel = PixelAt(image, x, y);
        int32_t distance = 0;
        for (int32_t shift : { 0, 8, 16 })
            distance += std::abs(
                static_cast<int32_t>((pixel >> shift) & 0xFFu) - static_cast<int32_t>((paper >> shift) & 0xFFu));
        width += distance > 48 ? 1 : 0;
    }
    return width;
}

// Whether the pixel is darker than mid grey in every channel.
bool Dark(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFFu) < 0x80u && ((pixel >> 8) & 0xFFu) < 0x80u && (pixel & 0xFFu) < 0x80u;
}

class PreviewSession : public WholeSession {
public:
    explicit PreviewSession(const std::string& home, float scale)
        : WholeSession(home)
        , views(display, "")
    {
        if (!wholeapp::StartScreens(result, views))
            return;
        Backbone()->SetScriptHost(&recording);
        int32_t made = -1;
        preview = ProgramPreviewCanvas::Create(Backbone()->GetRenderer(), made);
        EXPECT_EQ(made, kResultOK);
        auto* manager = dynamic_cast<CPX3UIManager*>(app.GetUIManager());
        auto screenMade = std::make_unique<PXiPhone_CanvasView>(manager, &views.DocumentLock(), nullptr, scale);
        screen = screenMade.get();
        screen->SetToolPickerFactory([this] { return PXiPhone_ToolPicker::Create(screen, nullptr); });
        screen->SetPreviewCanvas(preview.get());
        stack = ShowPaintingScreen(*views.Window(), std::move(screenMade));
    }
    ~PreviewSession()
    {
        stack.reset();
        if (Backbone())
            Backbone()->SetScriptHost(nullptr);
    }

    CViewWindow& Window() { return *views.Window(); }
    void Pass(double seconds)
    {
        display.AdvanceTime(seconds);
        display.Loop().RunPending();
    }
    void Tap(CView* view)
    {
        screentest::TapCentre(Window(), view, nullptr);
        Pass(0.5);
    }
    int32_t CanUndo()
    {
        int32_t answer = 0;
        (void)Backbone()->OnMessage(ResourceIds::kMsgCanUndo, 0, reinterpret_cast<PXMsgWord>(&answer), 0, 0);
        return answer;
    }

    CountingRecording recording;
    CMainViewWindow views;
    std::unique_ptr<ProgramPreviewCanvas> preview;
    PXiPhone_CanvasView* screen { nullptr };
    std::unique_ptr<CNavigationController> stack;
};

} // namespace

// The tool picker's strip: the pencil's dab is black, the oil brush's grows with the size, two moves
// within 20 ms render one dab; the painting keeps no paint, no undo step and no stroke in its recording.
TEST(BrushSizePreview, TheStripShowsTheToolsDabAndNothingReachesThePainting)
{
    TempDir home;
    PreviewSession session(home.Path(), 1.0f);
    ASSERT_EQ(session.result, kResultOK);
    ASSERT_NE(session.preview, nullptr);
    session.Tap(session.screen->podTools);
    auto* picker = dynamic_cast<PXiPhone_ToolPicker*>(session.screen->toolPicker());
    ASSERT_NE(picker, nullptr);
    PXiPhone_BrushSizeDragView* strip = picker->brushSize;
    ASSERT_NE(strip, nullptr);
    const int32_t undoBefore = session.CanUndo();
    const vCPoint start = screentest::CentreOf(strip, nullptr);
    // A drag on the strip to the given size, its renders let through.
    auto dragTo = [&](float size) {
        session.Backbone()->GetCurrentTool()->SetSize(0.5f);
        session.Pass(0.05);
        session.Window().SendTouch(TouchPhase::Began, start);
        const vCPoint to { start.x + static_cast<int32_t>(std::lround((size - 0.5f) * 100.0f)), start.y };
        session.Window().SendTouch(TouchPhase::Moved, to);
        session.Window().SendTouch(TouchPhase::Ended, to);
        return strip->PreviewImage();
    };

    session.Tap(picker->ViewWithTag(102)); // the pencil
    ASSERT_EQ(session.Backbone()->GetCurrentTool()->GetToolID(), ResourceIds::kToolPencil);
    ViewImage dab = dragTo(1.0f);
    ASSERT_NE(dab, nullptr);
    EXPECT_EQ(dab->Width(), ProgramPreviewCanvas::kWidth);
    EXPECT_EQ(dab->Height(), ProgramPreviewCanvas::kHeight);
    EXPECT_TRUE(Dark(PixelAt(dab, dab->Width() / 2, dab->Height() / 2))) << std::hex << PixelAt(dab, 140, 40);
    EXPECT_FALSE(Dark(PixelAt(dab, 0, 0)));

    session.Tap(picker->ViewWithTag(100)); // the oil brush
    const int32_t small = DabWidth(dragTo(0.1f));
    const int32_t large = DabWidth(dragTo(0.9f));
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 2 * small);

    // Two moves within 20 ms render one dab, and each shown picture keeps its own pixels.
    session.Pass(0.05);
    const int32_t renders = strip->RenderCount();
    session.Window().SendTouch(TouchPhase::Began, start);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x - 30, start.y });
    const ViewImage first = strip->PreviewImage();
    session.Pass(0.01);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x - 40, start.y });
    EXPECT_EQ(strip->RenderCount(), renders + 1);
    session.Pass(0.02);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x - 45, start.y });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { start.x - 45, start.y });
    EXPECT_EQ(strip->RenderCount(), renders + 2);
    EXPECT_NE(strip->PreviewImage(), first);
    EXPECT_GT(DabWidth(first), DabWidth(strip->PreviewImage()));

    EXPECT_FALSE(session.PaintingHasPaint());
    EXPECT_EQ(session.CanUndo(), undoBefore);
    EXPECT_EQ(session.recording.strokeEvents, 0);
    // A stroke on the painting itself is recorded: the count above would have seen a sample's stroke.
    picker->closePicker();
    session.Pass(0.5);
    session.Stroke({ 300, 250 }, { 700, 310 });
    EXPECT_TRUE(session.PaintingHasPaint());
    EXPECT_GT(session.recording.strokeEvents, 0);
}

// While a finger paints on the painting, the preview draws nothing (22) and the stroke is the
// painting's alone; once it has ended the preview draws again.
TEST(BrushSizePreview, NoDabWhileThePaintingsStrokeIsOpen)
{
    TempDir home;
    PreviewSession session(home.Path(), 1.0f);
    ASSERT_EQ(session.result, kResultOK);
    ASSERT_NE(session.preview, nullptr);
    session.preview->SelectTool(ResourceIds::kToolOilBrush);
    session.display.Down(1, { 300, 250 });
    for (int i = 1; i <= 5; ++i) {
        session.Wait(kTick);
        session.display.Move(1, { 300.0f + 40 * i, 250.0f + 10 * i });
    }
    ASSERT_TRUE(session.Canvas()->IsStrokeActive());
    ViewImage dab;
    EXPECT_EQ(session.preview->RenderBrushSizePreview(&dab), kResultUnavailable);
    EXPECT_EQ(dab, nullptr);
    for (int i = 6; i <= 10; ++i) {
        session.Wait(kTick);
        session.display.Move(1, { 300.0f + 40 * i, 250.0f + 10 * i });
    }
    session.display.Up(1, { 700, 350 });
    session.Wait(0.2);
    session.WaitForStrokeEnd();
    ASSERT_FALSE(session.Canvas()->IsStrokeActive());
    EXPECT_GT(session.recording.strokeEvents, 0);
    const int32_t recorded = session.recording.strokeEvents;
    ASSERT_EQ(session.preview->RenderBrushSizePreview(&dab), kResultOK);
    EXPECT_NE(dab, nullptr);
    EXPECT_EQ(session.recording.strokeEvents, recorded);
    EXPECT_TRUE(session.PaintingHasPaint());
}

// The sizing gesture's preview on a screen of scale 2: the dab is rendered at half the tool's size and
// the size is back afterwards.
TEST(BrushSizePreview, TheSizingPreviewShowsTheDabAtTheScreensSize)
{
    TempDir home;
    PreviewSession session(home.Path(), 2.0f);
    ASSERT_EQ(session.result, kResultOK);
    CToolBase* tool = session.Backbone()->GetCurrentTool();
    ASSERT_NE(tool, nullptr);
    int32_t widths[2] = {};
    const float sizes[2] = { 0.4f, 0.8f };
    for (int32_t i = 0; i < 2; ++i) {
        tool->SetSize(sizes[i]);
        session.screen->sizingProxy->SetCanvasView(session.screen);
        session.screen->sizingProxy->prepareForShow();
        EXPECT_EQ(tool->GetSize(), sizes[i]);
        const ViewImage shown = session.screen->sizingProxy->brushProxy()->Image();
        ASSERT_NE(shown, nullptr);
        widths[i] = DabWidth(shown);
    }
    EXPECT_GT(widths[0], 0);
    EXPECT_GT(widths[1], widths[0]);
    // At half the size the dab of 0.8 is the dab of 0.4 on a screen of scale 1.
    tool->SetSize(0.4f);
    ViewImage direct;
    ASSERT_EQ(session.preview->RenderBrushSizePreview(&direct), kResultOK);
    EXPECT_EQ(DabWidth(direct), widths[1]);
    EXPECT_FALSE(session.PaintingHasPaint());
}
