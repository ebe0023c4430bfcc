// The history plugged into a painting through its wiring: strokes reach it through the canvas's host
// (in front of the backbone's, which keeps answering the compositor) and layer commands through the
// stack's recorder; undo and redo then walk both kinds of step, and detaching puts everything back.

#include "UndoStepsSupport.h"

#include <canvas/LayerTransformHost.h>
#include <canvas/SStrokeTarget.h>
#include <document/CUndoCanvasHost.h>
#include <document/CUndoWiring.h>

#include <tests/canvas/LayerTransformTestSupport.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <string>
#include <vector>

using namespace undosteps;

namespace {

// Paints rect on layer index as the stroke road does: a pixel step opened and closed by the canvas,
// the blocks stored through the canvas before the cells change.
void CanvasStroke(Painting& p, int32_t index, const vCRect& rect, const PaintCell& cell)
{
    p.Stack()->SetCurrentLayer(index);
    p.CanvasStroke(rect, cell);
}

} // namespace

TEST(UndoWiring, StrokesAndLayerCommandsRecordThroughTheHostAndTheRecorder)
{
    Painting p(96, 64);
    p.Stack()->SetUndoRecorder(nullptr);
    CUndoCanvasHost host(&p.m_history);
    p.m_canvas.SetHosts({ .undo = &host });
    {
        CUndoWiring wiring(&p.m_history);
        wiring.Attach(&p.m_canvas);
        EXPECT_EQ(p.Stack()->GetUndoRecorder(), wiring.GetRecorder());

        std::vector<std::string> states { Describe(p.m_canvas) };
        CanvasStroke(p, 0, { 5, 5, 60, 40 }, Cell(0xFF3060A0u, 9, 2, 3));
        states.push_back(Describe(p.m_canvas));
        ASSERT_EQ(p.Stack()->AddLayer(true, true, 0, 1, false), kResultOK);
        states.push_back(Describe(p.m_canvas));
        CanvasStroke(p, 1, { 30, 20, 96, 64 }, Cell(0x80FFFFFFu, 1, 0, 0));
        states.push_back(Describe(p.m_canvas));
        ASSERT_NE(states[1], states[0]);
        ASSERT_NE(states[2], states[1]);
        ASSERT_NE(states[3], states[2]);

        for (size_t i = states.size() - 1; i > 0; --i) {
            EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
            EXPECT_TRUE(Describe(p.m_canvas) == states[i - 1]) << "undo to " << i - 1;
        }
        EXPECT_FALSE(p.m_history.CanUndo());
        for (size_t i = 1; i < states.size(); ++i) {
            EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
            EXPECT_TRUE(Describe(p.m_canvas) == states[i]) << "redo to " << i;
        }

        wiring.Detach(&p.m_canvas);
        EXPECT_EQ(p.Stack()->GetUndoRecorder(), nullptr);
    }
    p.m_canvas.SetHosts({});
}

// A layer turned, scaled and moved through the overlay is one pixel step: undo gives back the painting
// before it, redo the transformed one, bit for bit.
TEST(UndoWiring, AnAppliedLayerTransformUndoesAndRedoesBitForBit)
{
    transformtest::FakeHost overlay;
    Painting p(96, 64);
    // The history behind the canvas and the stand-in overlay in front of its layers (which outlives them).
    CUndoCanvasHost history(&p.m_history);
    overlay.canvas = { 96, 64 };
    p.m_canvas.SetHosts({ .undo = &history, .layerTransforms = &overlay });
    CanvasStroke(p, 0, { 10, 8, 40, 30 }, Cell(0xFF3060A0u, 9, 2, 3));
    CanvasStroke(p, 0, { 30, 20, 60, 44 }, Cell(0xC0FF8020u, 40, 6, 0));
    const std::string before = Describe(p.m_canvas);

    ASSERT_EQ(p.Stack()->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, 0, 0, 1), kResultOK);
    ASSERT_EQ(overlay.starts, 1);
    CXFormInfo record = overlay.started;
    (void)overlay.callback(overlay.target, 0, 0, &record, 0);
    record.fRotation = 0.125f;
    record.ptScale = { 0.75f, 1.25f };
    record.ptPosition = { 7.0f, -3.0f };
    (void)overlay.callback(overlay.target, 0, 0, &record, 3);
    (void)overlay.callback(overlay.target, 0, 0, &record, 11);
    const std::string after = Describe(p.m_canvas);
    ASSERT_NE(after, before);

    p.ExpectUndoRedoUndo(before, after);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_FALSE(p.m_history.CanUndo()) << "two strokes and the transform: three steps";
    p.m_canvas.SetHosts({});
}
