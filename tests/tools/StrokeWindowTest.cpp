// A finger on the headless screen, through the touch pipeline and the main window, to a real canvas
// attached to its view widget: the stroke paints the layer's cells under the finger (mapped through the
// view transform), the compositor recomposites the dirty rows, and the screen shows them.

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"
#include "TouchCanvasTestSupport.h"

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <tools/CSampleTool.h>

#include <gtest/gtest.h>

#include <vector>

using namespace stroketest;

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 200;
// Where the painting's top-left corner lies in the window.
constexpr int32_t kOriginX = 100;
constexpr int32_t kOriginY = 150;

class StrokeWindow : public touchtest::TouchCanvasTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenCanvas(kWidth, kHeight));
        SelectTool(&tool);
    }

    void FinishEnd() { touchtest::TouchCanvasTest::FinishEnd(tool); }
    PaintCell CellAt(int32_t x, int32_t y)
    {
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        nav.Position(x, y);
        const PaintCell* cell = nav.NextCell(1);
        return cell ? *cell : PaintCell {};
    }
    bool Painted(int32_t x, int32_t y) { return CellAt(x, y).HasPaint(); }

    PaintTool tool;
};

} // namespace

TEST_F(StrokeWindow, AttachingTakesTheWidgetOnceAndCompositesThePainting)
{
    EXPECT_EQ(canvas.AttachToWidget(nullptr), kResultBadArgument); // no interface manager's widget 5
    EXPECT_EQ(canvas.GetViewWidget(), nullptr);
    const int32_t before = renderer.composites;
    ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
    EXPECT_EQ(canvas.GetViewWidget(), rig.canvas);
    EXPECT_EQ(renderer.composites, before + 1);
    EXPECT_EQ(rig.canvas->IsVisible(), 1);
    // A later call fits the view instead; the widget stays and nothing is composited again.
    ASSERT_EQ(canvas.AttachToWidget(nullptr), kResultOK);
    EXPECT_EQ(canvas.GetViewWidget(), rig.canvas);
    EXPECT_EQ(renderer.composites, before + 1);
}

TEST_F(StrokeWindow, AFingerDragPaintsUnderTheFingerAndTheScreenShowsIt)
{
    rig.canvas->SetObltFlag(1);
    ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
    canvas.SetViewOrigin(kOriginX, kOriginY, 0);

    // Canvas row 60 from x = 40 to 160: down, a tenth of a second still, then moves 20 ms apart.
    rig.display.Down(1, { kOriginX + 40.0f, kOriginY + 60.0f });
    Advance(100);
    EXPECT_EQ(canvas.IsStrokeActive(), 0); // the canvas waits for more than 10 px
    for (int32_t x = 48; x <= 160; x += 8) {
        Advance(20);
        rig.display.Move(1, { static_cast<float>(kOriginX + x), kOriginY + 60.0f });
    }
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    rig.display.Up(1, { kOriginX + 160.0f, kOriginY + 60.0f });
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    FinishEnd();
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    ASSERT_FALSE(tool.dabs.empty());
    EXPECT_EQ(tool.Kinds().front(), 0);
    EXPECT_EQ(tool.Kinds().back(), 1);

    // The cells under the finger's path are painted; rows and columns away from it are not.
    struct Probe {
        int32_t x, y;
        bool painted;
    };
    const Probe probes[] = { { 60, 60, true }, { 100, 60, true }, { 150, 60, true }, { 100, 62, true },
        { 100, 20, false }, { 100, 120, false }, { 10, 60, false }, { 200, 60, false } };
    for (const Probe& p : probes)
        EXPECT_EQ(Painted(p.x, p.y), p.painted) << p.x << "," << p.y;
    // The test tool lays its colour opaque at full coverage.
    EXPECT_EQ(CellAt(100, 60).colour, 0xFF000000u | tool.colour);

    // The composite holds the stroke, and the screen shows the composite where the painting lies.
    CImage* composite = canvas.GetCompositeImage();
    const std::vector<uint32_t> pixels = canvastest::Pixels(composite);
    const uint32_t paper = pixels[static_cast<size_t>(20 * kWidth + 100)];
    EXPECT_NE(pixels[static_cast<size_t>(60 * kWidth + 100)], paper);
    ASSERT_EQ(kResultOK, rig.root->Update());
    ASSERT_TRUE(ScreenShows(pixels, kWidth, kOriginX, kOriginY, 20, 180, 40, 80));
    // The modal push of the stroke was undone: a second stroke starts the same way.
    rig.display.Down(1, { kOriginX + 40.0f, kOriginY + 150.0f });
    Advance(100);
    Advance(20);
    rig.display.Move(1, { kOriginX + 80.0f, kOriginY + 150.0f });
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    rig.display.Up(1, { kOriginX + 80.0f, kOriginY + 150.0f });
    FinishEnd();
    EXPECT_EQ(tool.GetStrokeCounter(), 2);
    // The stroke starts where the finger pressed and runs to where it lifted.
    EXPECT_TRUE(Painted(40, 150));
    EXPECT_TRUE(Painted(76, 150));
}

TEST_F(StrokeWindow, AFingerHeldStillSamplesTheCompositeUnderItAndGoesBack)
{
    // A painted square under the finger, composited before the press.
    PaintCell cell {};
    cell.colour = 0xFF2080C0u;
    {
        CPaintCellNav cells(layer->GetCellMap(), nullptr);
        for (int32_t y = 50; y < 70; ++y)
            for (int32_t x = 50; x < 70; ++x)
                cells.WriteCellAt(x, y, &cell);
    }
    rig.canvas->SetObltFlag(1);
    ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
    canvas.SetViewOrigin(kOriginX, kOriginY, 0);
    const uint32_t under = canvastest::Pixels(canvas.GetCompositeImage())[static_cast<size_t>(60 * kWidth + 60)];
    ASSERT_NE(canvas.GetSampledColour(), under | 0xFF000000u);

    // The backbone answers the current tool and selects the one named.
    // The real sampler: the canvas samples with the options its properties answer (the composite, lit).
    CSampleTool sampler;
    ASSERT_EQ(canvas.GetToolStore()->Add(&sampler), kResultOK); // the backbone lists its tools there
    RecordingTarget backbone;
    backbone.onMessage = [&](uint32_t id, PXMsgWord data, int32_t) {
        if (id == ResourceIds::kMsgCurrentTool) // answered with the tool itself, as the backbone does
            *reinterpret_cast<CToolBase**>(data) = canvas.GetCurrentTool();
        if (id == ResourceIds::kMsgSelectTool)
            canvas.SetCurrentTool(
                data == 4909 ? static_cast<CToolBase*>(&sampler) : (data == tool.GetToolID() ? &tool : nullptr));
    };
    TargetsScope targets(nullptr, &backbone);
    rig.display.Down(1, { kOriginX + 60.0f, kOriginY + 60.0f });
    for (int32_t i = 0; i < 40 && canvas.GetCurrentTool() != &sampler; ++i) {
        Advance(16);
        ASSERT_EQ(rig.Window()->Idle(), kResultOK);
    }
    ASSERT_EQ(canvas.GetCurrentTool(), &sampler);
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    EXPECT_EQ(canvas.GetSampledColour(), under | 0xFF000000u);
    rig.display.Up(1, { kOriginX + 60.0f, kOriginY + 60.0f });
    EXPECT_EQ(canvas.GetCurrentTool(), &tool);
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    EXPECT_TRUE(tool.dabs.empty());
}

TEST_F(StrokeWindow, CancelledTouchesEndTheStrokeAndTheNextOneStarts)
{
    rig.canvas->SetObltFlag(1);
    ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
    canvas.SetViewOrigin(kOriginX, kOriginY, 0);
    for (int32_t stroke = 0; stroke < 2; ++stroke) {
        SCOPED_TRACE(stroke);
        const float y = kOriginY + 40.0f + 60.0f * static_cast<float>(stroke);
        rig.display.Down(1, { kOriginX + 40.0f, y });
        Advance(100);
        for (int32_t x = 60; x <= 120; x += 10) {
            Advance(20);
            rig.display.Move(1, { static_cast<float>(kOriginX + x), y });
        }
        ASSERT_EQ(canvas.IsStrokeActive(), 1);
        // The system takes the touches away: the stroke ends as on a release, and is finished.
        rig.display.CancelAllTouches();
        EXPECT_EQ(canvas.IsStrokeActive(), 0);
        FinishEnd();
        EXPECT_EQ(tool.HasDeferredEnd(), 0);
        EXPECT_EQ(tool.GetStrokeCounter(), stroke + 1);
        EXPECT_TRUE(Painted(100, static_cast<int32_t>(y) - kOriginY));
    }
}
