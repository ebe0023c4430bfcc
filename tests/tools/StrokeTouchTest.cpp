// The canvas's touch strokes through the tools' driver, headless: the press protocol (the 10 px move,
// the tap, the 500 ms long press to the colour sampler, the first-99-ms guard), the stroke target, the
// synthetic pressure table, the deferred end finished by the heartbeat, and refusals that leave the
// canvas's modal and stroke-active state balanced.

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>
#include <tests/support/StandInApp.h>
#include <tools/CToolCanvasHost.h>
#include <widgets/CBackdrop.h>
#include <widgets/CPenSample.h>

#include <foundation/ResultCode.h>
#include <gtest/gtest.h>
#include <resources/ResourceIds.h>

using namespace stroketest;

namespace {

// A paint layer whose effective visibility the test sets.
class VisibilityLayer : public CLayer {
public:
    using CLayerBase::m_GroupState;
};

// The canvas with its recomposites counted (no compositor runs here).
class RecordingCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    int32_t RecompositeAndRedraw(const vCRect*, int32_t) override
    {
        ++recomposites;
        return 0;
    }
    int32_t recomposites { 0 };
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fThreading = 0;
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(64, 48), kResultOK);
        canvas.SetViewOrigin(0, 0, 0); // window pixels are canvas pixels
        layer = new VisibilityLayer;
        ASSERT_EQ(layer->SetSize(64, 48), 0);
        EXPECT_EQ(kResultOK, canvas.GetLayerManager()->GetLayers().Add(layer));
        canvas.SetCurrentTool(&tool);
        clock.AdvanceMs(1000); // well past the start guard
    }
    void TearDown() override { g_fThreading = 1; }

    int32_t Down(int32_t x, int32_t y)
    {
        intptr_t handled = 0;
        return CCanvas::LeftDownHook(&canvas, nullptr, &handled, { x, y });
    }
    int32_t MoveTo(int32_t x, int32_t y, uint64_t afterMs = 20)
    {
        clock.AdvanceMs(afterMs);
        intptr_t handled = 0;
        return CCanvas::MouseMoveHook(&canvas, nullptr, &handled, { x, y });
    }
    int32_t Up(int32_t x, int32_t y)
    {
        intptr_t handled = 0;
        return CCanvas::LeftUpHook(&canvas, nullptr, &handled, { x, y });
    }
    int32_t Beat(uint64_t afterMs = 16)
    {
        clock.AdvanceMs(afterMs);
        return CCanvas::HeartbeatHook(&canvas, nullptr);
    }
    int32_t Painted()
    {
        int32_t painted = 0;
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < 48; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < 64; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                painted += (cell && cell->HasPaint()) ? 1 : 0;
            }
        }
        return painted;
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    CToolCanvasHost host;
    RecordingCanvas canvas { { .tools = &host } };
    VisibilityLayer* layer { nullptr };
    PaintTool tool;
};

} // namespace

TEST(SyntheticPressure, TheTableOfTheToolsWithoutDevicePressure)
{
    struct Case {
        int32_t toolId;
        float a;
        float b;
        float atStart;
        float atPoints;
    };
    const Case cases[] = {
        { 4900, 0.5f, 0.5f, 0.75f, 0.75f },
        { 4901, 0.5f, 0.5f, 0.975f, 0.975f },
        { 4914, 0.5f, 0.5f, 0.65f, 0.65f },
        { 4923, 0.5f, 0.5f, 0.65f, 0.65f },
        { 4903, 0.5f, 0.5f, 1.0f, 1.0f },
        // A = 0.25, B = 0.5: k = 0.25.
        { 4903, 0.25f, 0.5f, 0.525f, 0.51f },
        { 4900, 0.25f, 0.5f, 0.4f, 0.4f },
        { 4901, 0.25f, 0.5f, 0.525f, 0.525f },
        { 4914, 0.25f, 0.5f, 0.35f, 0.35f },
        // k = 1 is capped.
        { 4903, 1.0f, 0.5f, 1.224f, 1.224f },
        { 4900, 1.0f, 0.5f, 1.0f, 1.0f },
        { 4901, 1.0f, 0.5f, 1.224f, 1.224f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.toolId << " a " << c.a);
        EXPECT_NEAR(SyntheticPressure(c.toolId, c.a, c.b, true), c.atStart, 1e-6);
        EXPECT_NEAR(SyntheticPressure(c.toolId, c.a, c.b, false), c.atPoints, 1e-6);
    }
}

TEST_F(TouchTest, AFingerDragPaintsWithTheCurrentTool)
{
    RecordingTarget ui;
    RecordingTarget backbone;
    TargetsScope targets(&ui, &backbone);
    ASSERT_EQ(Down(10, 20), 0);
    EXPECT_EQ(canvas.IsStrokeActive(), 0); // a press waits
    for (int32_t x = 12; x <= 50; x += 4)
        ASSERT_EQ(MoveTo(x, 20), 0);
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    ASSERT_EQ(Up(50, 20), 0);
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 1);
    EXPECT_EQ(tool.GetStrokeCounter(), 0);
    EXPECT_TRUE(backbone.messages.empty());
    for (int32_t i = 0; i < 10 && tool.HasDeferredEnd(); ++i)
        ASSERT_EQ(Beat(), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    // The finished stroke is told to the backbone (which marks the painting changed, so that leaving
    // saves it), once, with data and extra -1.
    ASSERT_EQ(backbone.Ids(), std::vector<uint32_t> { ResourceIds::kMsgStrokeEnded });
    EXPECT_EQ(backbone.messages[0].data, -1);
    EXPECT_EQ(backbone.messages[0].extra, -1);
    EXPECT_EQ(tool.Kinds().front(), 0);
    EXPECT_EQ(tool.Kinds().back(), 1);
    EXPECT_GT(Painted(), 200);
    EXPECT_GT(canvas.recomposites, 0);
    // The finger paints at the tool's synthetic pressure.
    EXPECT_FLOAT_EQ(tool.dabs[1].pressure, 1.0f);
}

// The position and pressure of a stroke are those that came with the pointer event (the window hands
// the event's sample to its root backdrop), not the widget's whole-pixel point; without an event sample
// the point stands, at the finger's synthetic pressure. The end marks the event's pressure used.
TEST_F(TouchTest, ATapPaintsAtThePositionAndPressureThatCameWithTheEvent)
{
    struct Case {
        const char* what;
        bool withSample;
        float x, y, pressure;
    };
    const Case cases[] = {
        { "the event's sample", true, 30.5f, 24.75f, 0.8f },
        { "no sample: the point", false, 30.0f, 24.0f, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBackdrop root;
        if (c.withSample) {
            CPenSample sample;
            sample.x = 30.5f;
            sample.y = 24.75f;
            sample.pressure = 0.8f;
            root.SetPointerSample(sample);
        }
        tool.dabs.clear();
        intptr_t handled = 0;
        ASSERT_EQ(CCanvas::LeftDownHook(&canvas, &root, &handled, { 30, 24 }), 0);
        ASSERT_EQ(CCanvas::LeftUpHook(&canvas, &root, &handled, { 30, 24 }), 0);
        for (int32_t i = 0; i < 10 && tool.HasDeferredEnd(); ++i)
            ASSERT_EQ(Beat(), 0);
        ASSERT_EQ(tool.Kinds(), std::vector<int32_t> { 4 });
        EXPECT_FLOAT_EQ(tool.dabs[0].x, c.x);
        EXPECT_FLOAT_EQ(tool.dabs[0].y, c.y);
        EXPECT_FLOAT_EQ(tool.dabs[0].pressure, c.pressure);
        if (c.withSample) {
            ASSERT_NE(root.GetPointerSample(), nullptr);
            EXPECT_EQ(root.GetPointerSample()->pressure, CPenSample::kStalePressure);
        }
    }
}

TEST_F(TouchTest, OnlyAMoveOfMoreThanTenPixelsStartsTheStroke)
{
    struct Case {
        vCPoint to;
        int32_t starts;
    };
    const Case cases[] = { { { 20, 20 }, 0 }, { { 18, 26 }, 0 }, { { 20, 21 }, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.to.x << ", " << c.to.y);
        ASSERT_EQ(Down(10, 20), 0);
        ASSERT_EQ(MoveTo(c.to.x, c.to.y), 0);
        EXPECT_EQ(canvas.IsStrokeActive(), c.starts);
        ASSERT_EQ(Up(c.to.x, c.to.y), 0);
        for (int32_t i = 0; i < 10 && tool.HasDeferredEnd(); ++i)
            ASSERT_EQ(Beat(), 0);
    }
}

TEST_F(TouchTest, AQuickTapPaintsOneDab)
{
    ASSERT_EQ(Down(30, 24), 0);
    ASSERT_EQ(Up(30, 24), 0);
    for (int32_t i = 0; i < 10 && tool.HasDeferredEnd(); ++i)
        ASSERT_EQ(Beat(), 0);
    EXPECT_EQ(tool.Kinds(), std::vector<int32_t> { 4 });
    EXPECT_GT(Painted(), 50);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
}

TEST_F(TouchTest, APressHeldStillGoesToTheColourSamplerAndBack)
{
    PaintTool sampler(4909);
    ASSERT_EQ(canvas.GetToolStore()->Add(&sampler), kResultOK); // the backbone lists its tools there
    RecordingTarget backbone;
    backbone.onMessage = [&](uint32_t id, PXMsgWord data, int32_t) {
        if (id == ResourceIds::kMsgCurrentTool) // answered with the tool itself, as the backbone does
            *reinterpret_cast<CToolBase**>(data) = canvas.GetCurrentTool();
        if (id == ResourceIds::kMsgSelectTool)
            canvas.SetCurrentTool(data == 4909 ? &sampler : (data == tool.GetToolID() ? &tool : nullptr));
    };
    TargetsScope targets(nullptr, &backbone);
    ASSERT_EQ(Down(30, 24), 0);
    ASSERT_EQ(Beat(500), 0); // 500 ms is not yet a long press
    EXPECT_TRUE(backbone.messages.empty());
    ASSERT_EQ(Beat(1), 0);
    EXPECT_EQ(canvas.GetCurrentTool(), &sampler);
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    ASSERT_EQ(Up(30, 24), 0);
    // The previous tool is selected again and nothing was painted.
    EXPECT_EQ(canvas.GetCurrentTool(), &tool);
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    EXPECT_EQ(Painted(), 0);
    EXPECT_EQ(backbone.Ids(),
        (std::vector<uint32_t> { ResourceIds::kMsgCurrentTool, ResourceIds::kMsgSelectTool,
            ResourceIds::kMsgStrokeEnded, ResourceIds::kMsgSelectTool }));
}

TEST_F(TouchTest, WithoutAColourSamplerALongPressPaintsNothingAndKeepsTheTool)
{
    RecordingTarget backbone;
    backbone.onMessage = [&](uint32_t id, PXMsgWord data, int32_t) {
        if (id == ResourceIds::kMsgCurrentTool)
            *reinterpret_cast<CToolBase**>(data) = canvas.GetCurrentTool();
    };
    RecordingTarget ui;
    TargetsScope targets(&ui, &backbone);
    ASSERT_EQ(Down(30, 24), 0);
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(Beat(), 0);
    // Moves after the long press and the release start no stroke.
    ASSERT_EQ(MoveTo(50, 24), 0);
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    ASSERT_EQ(Up(50, 24), 0);
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(Beat(), 0);
    EXPECT_EQ(canvas.GetCurrentTool(), &tool);
    EXPECT_EQ(backbone.Ids(), std::vector<uint32_t> { ResourceIds::kMsgCurrentTool }); // no tool selected, no stroke
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(tool.dabs.empty());
    EXPECT_EQ(Painted(), 0);
    // The next press is a stroke as usual.
    ASSERT_EQ(Down(10, 20), 0);
    ASSERT_EQ(MoveTo(40, 20), 0);
    EXPECT_EQ(canvas.IsStrokeActive(), 1);
    ASSERT_EQ(Up(40, 20), 0);
}

TEST_F(TouchTest, PressesInTheApplicationsFirst99MillisecondsAreDropped)
{
    StandInApp app;
    ASSERT_EQ(Down(30, 24), 0);
    ASSERT_EQ(Up(30, 24), 0);
    EXPECT_TRUE(tool.dabs.empty());
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    clock.AdvanceMs(100);
    ASSERT_EQ(Down(30, 24), 0);
    ASSERT_EQ(Up(30, 24), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 1);
}

TEST_F(TouchTest, APressWhileAnEndIsPendingFinishesThatStrokeFirst)
{
    ASSERT_EQ(Down(10, 20), 0);
    for (int32_t x = 22; x <= 50; x += 4)
        ASSERT_EQ(MoveTo(x, 20), 0);
    ASSERT_EQ(Up(50, 20), 0);
    ASSERT_EQ(tool.HasDeferredEnd(), 1);
    ASSERT_EQ(Down(10, 40), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    EXPECT_EQ(tool.Kinds().back(), 1);
}

TEST_F(TouchTest, ARefusedLayerSendsOneNoticeAndLeavesNoStrokeBehind)
{
    struct Case {
        const char* name;
        int32_t paintLocked;
        int32_t hidden;
        uint32_t notice;
    };
    const Case cases[] = {
        { "paint locked", 1, 0, ResourceIds::kMsgLayerLockedNotice },
        { "hidden", 0, 1, ResourceIds::kMsgLayerHidden },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget ui;
        TargetsScope targets(&ui, nullptr);
        layer->SetPaintLocked(c.paintLocked);
        layer->m_GroupState.bEffectivelyVisible = c.hidden ? 0 : 1;
        ASSERT_EQ(Down(10, 20), 0);
        ASSERT_EQ(MoveTo(30, 20), 0);
        ASSERT_EQ(Up(30, 20), 0);
        EXPECT_EQ(ui.Ids(), std::vector<uint32_t> { c.notice });
        EXPECT_EQ(canvas.IsStrokeActive(), 0);
        EXPECT_TRUE(tool.dabs.empty());
        EXPECT_EQ(Painted(), 0);
        layer->SetPaintLocked(0);
        layer->m_GroupState.bEffectivelyVisible = 1;
    }
}

TEST_F(TouchTest, ALayerThatIsNoPaintLayerGetsAPaintLayerMadeFirst)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t toolId;
        int32_t locked;
        std::vector<uint32_t> ui;
        int32_t made; // paint layers the backbone was asked for
        bool paints;
    };
    const Case cases[] = {
        { "group marker", 3, 4903, 0, {}, 1, true },
        { "locked group marker", 3, 4903, 1, { ResourceIds::kMsgLayerLockedNotice }, 0, false },
        { "sticker layer under the knife", 5, 4905, 0, { ResourceIds::kMsgToolNotForLayer }, 0, false },
        { "sticker layer under the eraser", 5, 4906, 0, {}, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* other = new VisibilityLayer;
        ASSERT_EQ(other->SetSize(64, 48), 0);
        other->SetType(c.type);
        other->SetPaintLocked(c.locked);
        CLayerManager* manager = canvas.GetLayerManager();
        EXPECT_EQ(kResultOK, manager->GetLayers().Add(other));
        manager->SetCurrentLayer(manager->GetCount() - 1);
        // The backbone makes a paint layer above and selects it.
        VisibilityLayer* made = nullptr;
        RecordingTarget backbone;
        backbone.onMessage = [&](uint32_t id, PXMsgWord, int32_t) {
            if (id != ResourceIds::kMsgLayerInsert)
                return;
            made = new VisibilityLayer;
            EXPECT_EQ(kResultOK, made->SetSize(64, 48));
            EXPECT_EQ(kResultOK, manager->GetLayers().Add(made));
            manager->SetCurrentLayer(manager->GetCount() - 1);
        };
        RecordingTarget ui;
        TargetsScope targets(&ui, &backbone);
        PaintTool painter(c.toolId);
        canvas.SetCurrentTool(&painter);
        ASSERT_EQ(Down(10, 20), 0);
        ASSERT_EQ(MoveTo(30, 20), 0);
        ASSERT_EQ(Up(30, 20), 0);
        for (int32_t i = 0; i < 10 && painter.HasDeferredEnd(); ++i)
            ASSERT_EQ(Beat(), 0);
        // The refusals among the interface's notices (the stroke's own notices aside).
        std::vector<uint32_t> refusals;
        for (uint32_t id : ui.Ids())
            if (id >= ResourceIds::kMsgRecentAdd)
                refusals.push_back(id);
        EXPECT_EQ(refusals, c.ui);
        EXPECT_EQ(made ? 1 : 0, c.made);
        EXPECT_EQ(canvas.IsStrokeActive(), 0);
        EXPECT_EQ(!painter.dabs.empty(), c.paints);
        if (made) {
            CPaintCellNav nav(made->GetCellMap(), nullptr);
            // The stroke starts where the finger pressed.
            nav.Position(10, 20);
            const PaintCell* cell = nav.NextCell(1);
            EXPECT_TRUE(cell && cell->HasPaint());
        }
        EXPECT_EQ(Painted(), 0); // the first paint layer was never the target
        canvas.SetCurrentTool(&tool);
    }
}
