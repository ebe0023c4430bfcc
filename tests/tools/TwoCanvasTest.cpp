// Two canvases in one process, a painting and a preview canvas, each with its own host: presses,
// strokes, pinches and undo steps on one never reach the other, even when they interleave.

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>
#include <tools/CToolCanvasHost.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <vector>

using namespace stroketest;

namespace {

// The tools' driver and words, with the undo steps the canvas opens and commits counted.
class StepHost : public CToolCanvasHost, public CCanvasUndoHost {
public:
    void BeginStep(int32_t, int32_t layerIndex, int32_t) override { begun.push_back(layerIndex); }
    int32_t CommitStep() override { return ++commits, kResultOK; }
    std::vector<int32_t> begun;
    int32_t commits { 0 };
};

// No compositor runs here: the recomposites of the stroke are skipped.
class QuietCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    int32_t RecompositeAndRedraw(const vCRect*, int32_t) override { return 0; }
};

// One canvas with its own host, layer and tool.
struct Side {
    explicit Side(float zoom)
    {
        EXPECT_EQ(canvas.Init(), kResultOK);
        EXPECT_EQ(canvas.SetCanvasSize(64, 48), kResultOK);
        canvas.SetViewOrigin(0, 0, 0); // window pixels are canvas pixels
        layer = new CLayer;
        EXPECT_EQ(layer->SetSize(64, 48), 0);
        EXPECT_EQ(kResultOK, canvas.GetLayerManager()->GetLayers().Add(layer));
        canvas.SetCurrentTool(&tool);
        canvas.SetZoom(zoom, 0);
    }
    int32_t Press(vCPoint at)
    {
        intptr_t handled = 0;
        return CCanvas::LeftDownHook(&canvas, nullptr, &handled, at);
    }
    int32_t Move(vCPoint at)
    {
        intptr_t handled = 0;
        return CCanvas::MouseMoveHook(&canvas, nullptr, &handled, at);
    }
    int32_t Release(vCPoint at)
    {
        intptr_t handled = 0;
        return CCanvas::LeftUpHook(&canvas, nullptr, &handled, at);
    }
    // Heartbeats (at most 20) until the tool has finished the end it deferred.
    void FinishEnd(ManualClock& clock)
    {
        for (int32_t i = 0; i < 20 && tool.HasDeferredEnd(); ++i) {
            clock.AdvanceMs(16);
            EXPECT_EQ(CCanvas::HeartbeatHook(&canvas, nullptr), kResultOK);
        }
    }
    int32_t Pinch(float scale, int32_t phase)
    {
        CGestureData data;
        data.scale = scale;
        intptr_t handled = 0;
        return CCanvas::GestureHook(&canvas, nullptr, &handled, { 32, 24 }, &data, phase);
    }
    // Painted cells in rows top .. bottom - 1.
    int32_t PaintedRows(int32_t top, int32_t bottom)
    {
        int32_t painted = 0;
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = top; y < bottom; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < 64; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                painted += (cell && cell->HasPaint()) ? 1 : 0;
            }
        }
        return painted;
    }

    StepHost host;
    QuietCanvas canvas { { .undo = &host, .tools = &host } };
    CLayer* layer { nullptr };
    PaintTool tool;
};

class TwoCanvases : public ::testing::Test {
protected:
    void SetUp() override { g_fThreading = 0; }
    void TearDown() override { g_fThreading = 1; }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    RecordingTarget ui;
    RecordingTarget backbone;
    TargetsScope targets { &ui, &backbone };
};

} // namespace

TEST_F(TwoCanvases, StrokesPinchesAndUndoStepsStayWithTheirCanvas)
{
    Side painting(1.0f);
    Side preview(2.0f);
    clock.AdvanceMs(1000); // well past the start guard

    // Interleaved strokes: the painting's along row 8, the preview's along row 40.
    ASSERT_EQ(painting.Press({ 4, 8 }), kResultOK);
    ASSERT_EQ(preview.Press({ 4, 40 }), kResultOK);
    for (int32_t x = 8; x <= 56; x += 4) {
        clock.AdvanceMs(20);
        ASSERT_EQ(painting.Move({ x, 8 }), kResultOK);
        ASSERT_EQ(preview.Move({ x, 40 }), kResultOK);
    }
    EXPECT_EQ(painting.canvas.IsStrokeActive(), 1);
    EXPECT_EQ(preview.canvas.IsStrokeActive(), 1);
    ASSERT_EQ(painting.Release({ 56, 8 }), kResultOK);
    EXPECT_EQ(painting.canvas.IsStrokeActive(), 0);
    EXPECT_EQ(preview.canvas.IsStrokeActive(), 1) << "the painting's release ends only its own stroke";
    ASSERT_EQ(preview.Release({ 56, 40 }), kResultOK);
    painting.FinishEnd(clock);
    preview.FinishEnd(clock);

    EXPECT_GT(painting.PaintedRows(0, 24), 0);
    EXPECT_EQ(painting.PaintedRows(24, 48), 0);
    EXPECT_EQ(preview.PaintedRows(0, 24), 0);
    EXPECT_GT(preview.PaintedRows(24, 48), 0);
    // Each stroke is one undo step, told to its own canvas's host.
    EXPECT_EQ(painting.host.begun, (std::vector<int32_t> { 0 }));
    EXPECT_EQ(painting.host.commits, 1);
    EXPECT_EQ(preview.host.begun, (std::vector<int32_t> { 0 }));
    EXPECT_EQ(preview.host.commits, 1);

    // Overlapping pinches: each ends from the zoom its own canvas had when it started.
    ASSERT_EQ(painting.Pinch(1.0f, 0), kResultOK);
    ASSERT_EQ(preview.Pinch(1.0f, 0), kResultOK);
    ASSERT_EQ(painting.Pinch(1.5f, 1), kResultOK);
    ASSERT_EQ(preview.Pinch(1.25f, 1), kResultOK);
    ASSERT_EQ(painting.Pinch(1.5f, 2), kResultOK);
    EXPECT_EQ(painting.canvas.GetZoom(), 1.5f);
    EXPECT_EQ(painting.canvas.IsViewGesture(), 0);
    EXPECT_EQ(preview.canvas.IsViewGesture(), 1) << "the preview's pinch goes on";
    ASSERT_EQ(preview.Pinch(1.25f, 2), kResultOK);
    EXPECT_EQ(preview.canvas.GetZoom(), 2.5f);
}
