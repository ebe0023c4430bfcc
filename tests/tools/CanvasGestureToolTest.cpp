// The canvas's view input where it meets the tools: the move, rotate and zoom tools' presses reach the
// canvas's drags through the touch-stroke driver and leave the canvas idle, and an undo that starts
// finishes the stroke end a real tool deferred, through the tools' words.

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/CToolCanvasHost.h>
#include <tools/CTransToolBase.h>

#include <gtest/gtest.h>

#include <vector>

using namespace stroketest;

namespace {

// Records the notices sent to it and answers 0, or a set answer for the layer refusal.
class Recorder : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        ids.push_back(id);
        datas.push_back(data);
        return id == ResourceIds::kMsgLayerLockedNotice ? refusal : 0;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (uint32_t i : ids)
            n += i == id ? 1 : 0;
        return n;
    }
    std::vector<uint32_t> ids;
    std::vector<PXMsgWord> datas;
    int32_t refusal { 0 };
};

// The tools' driver and words; of the interface only the command executor matters here: it counts the
// clear-canvas toggles.
class CommandCounter : public CToolCanvasHost, public CCanvasInterfaceHost {
public:
    int32_t ExecuteCommand(uint32_t, PXMsgWord) override { return ++commands, 0; }
    int32_t commands { 0 };
};

// No compositor runs here: the recomposites of the stroke are skipped.
class QuietCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    int32_t RecompositeAndRedraw(const vCRect*, int32_t) override { return 0; }
};

class CanvasGestureTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fThreading = 0;
        SetBackboneTarget(&backbone);
        SetUITarget(&ui);
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(64, 48), kResultOK);
        canvas.SetViewOrigin(0, 0, 0);
        layer = new CLayer;
        ASSERT_EQ(layer->SetSize(64, 48), 0);
        EXPECT_EQ(kResultOK, canvas.GetLayerManager()->GetLayers().Add(layer));
        clock.AdvanceMs(1000);
    }
    void TearDown() override
    {
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
        g_fThreading = 1;
    }
    // A tap: the release starts the press.
    int32_t Tap(int32_t x, int32_t y)
    {
        intptr_t handled = 0;
        if (int32_t r = CCanvas::LeftDownHook(&canvas, nullptr, &handled, { x, y }))
            return r;
        return CCanvas::LeftUpHook(&canvas, nullptr, &handled, { x, y });
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    CommandCounter input;
    Recorder backbone;
    Recorder ui;
    QuietCanvas canvas { { .tools = &input, .ui = &input } };
    CLayer* layer { nullptr };
};

} // namespace

TEST_F(CanvasGestureTools, TransformToolPressesDragTheViewAndLeaveTheCanvasIdle)
{
    CMoveTool move;
    CRotateTool rotate;
    CZoomTool zoom;
    struct Case {
        const char* name;
        CToolBase* tool;
        int32_t positionLocked;
        int32_t result;
        int32_t viewChanges; // 0xFF001099 notices: before and after the drag
        int32_t refusals;
    };
    const Case cases[] = {
        { "move", &move, 0, 0, 2, 0 },
        { "rotate", &rotate, 0, 0, 2, 0 },
        { "zoom", &zoom, 0, 0, 2, 0 },
        { "move on a layer locked in place", &move, 1, 44, 0, 1 },
        { "rotate on a layer locked in place", &rotate, 1, 0, 2, 0 },
    };
    ui.refusal = 44;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.SetCurrentTool(c.tool);
        layer->SetPositionLocked(c.positionLocked);
        backbone.ids.clear();
        ui.ids.clear();
        EXPECT_EQ(Tap(30, 20), c.result);
        EXPECT_EQ(backbone.Count(ResourceIds::kMsgViewChange), c.viewChanges);
        EXPECT_EQ(ui.Count(ResourceIds::kMsgLayerLockedNotice), c.refusals);
        EXPECT_EQ(canvas.IsViewGesture(), 0);
        EXPECT_EQ(canvas.IsStrokeActive(), 0);
        // Idle again: a three-finger tap now toggles the clear-canvas mode.
        const int32_t commands = input.commands;
        intptr_t handled = 0;
        EXPECT_EQ(CCanvas::RightDownHook(&canvas, nullptr, &handled, { 30, 20 }), kResultOK);
        EXPECT_EQ(input.commands, commands + 1);
    }
    layer->SetPositionLocked(0);
}

TEST_F(CanvasGestureTools, AnUndoStartingFinishesTheStrokeEndTheToolDeferred)
{
    PaintTool tool;
    canvas.SetCurrentTool(&tool);
    intptr_t handled = 0;
    ASSERT_EQ(CCanvas::LeftDownHook(&canvas, nullptr, &handled, { 10, 20 }), kResultOK);
    for (int32_t x = 14; x <= 50; x += 4) {
        clock.AdvanceMs(20);
        ASSERT_EQ(CCanvas::MouseMoveHook(&canvas, nullptr, &handled, { x, 20 }), kResultOK);
    }
    ASSERT_EQ(CCanvas::LeftUpHook(&canvas, nullptr, &handled, { 50, 20 }), kResultOK);
    ASSERT_EQ(tool.HasDeferredEnd(), 1);
    ASSERT_EQ(tool.GetStrokeCounter(), 0);
    // The history tells the backbone an undo starts; the canvas sees it on the forwarding chain.
    EXPECT_EQ(canvas.OnMessage(ResourceIds::kMsgReplayStarts, 0, 0, 0, 1), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    EXPECT_EQ(tool.Kinds().back(), 1);
}
