// Every kind of change the layer stack, the canvas and the paper record: one undo gives the painting
// back byte for byte (cells, layer looks, paper, size), redo gives the changed painting again, and a
// second undo the first state once more; the buttons' queries and the history notice follow.

#include "UndoStepsSupport.h"

#include <canvas/CTextLayer.h>
#include <canvas/LayerGeometry.h>

#include <foundation/ResultCode.h>

#include <functional>

namespace {

using undosteps::Cell;
using undosteps::Describe;
using undosteps::Painting;

constexpr int32_t kW = 150;
constexpr int32_t kH = 70;

// Three paint layers with paint (the middle one current), the bottom layer's paint reaching past the
// first tile column.
void ThreePaintedLayers(Painting& p)
{
    p.Stroke({ 5, 5, 140, 40 }, Cell(0xFF2040C0, 1200, 6, 3));
    p.Command(kLayerMsgAdd, 0);
    p.Stroke({ 20, 30, 60, 69 }, Cell(0x80C02010, 300, 2, 0));
    p.Command(kLayerMsgAdd, 0);
    p.Stroke({ 0, 0, 17, 17 }, Cell(0xFF10E010, 9000, 0, 200));
    p.Stack()->SetCurrentLayer(1);
}

// A group (start at 3, end at 1) holding one painted layer, over a painted bottom layer.
void PaintedGroup(Painting& p)
{
    p.Stroke({ 10, 10, 100, 50 }, Cell(0xFF2040C0, 700));
    p.Command(kLayerMsgAdd, 1);
    p.Stack()->SetCurrentLayer(1);
    p.Command(kLayerMsgAdd, 0);
    p.Stroke({ 30, 0, 80, 30 }, Cell(0xC0A0A000, 50));
    ASSERT_EQ(p.Stack()->GetLayerAt(3)->GetType(), kLayerTypeGroupOpen);
    ASSERT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeGroupEnd);
}

// A text layer above the painted bottom layer, current.
void TextAbovePaint(Painting& p)
{
    p.Stroke({ 4, 4, 40, 40 }, Cell(0xFF808080, 10));
    p.Command(kLayerMsgAdd, 4);
}

struct Case {
    const char* name;
    std::function<void(Painting&)> setup;
    std::function<void(Painting&)> change;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases {
        { "stroke", ThreePaintedLayers,
            [](Painting& p) {
                p.Stroke({ 10, 3, 130, 66 }, Cell(0x7F0000FF, 5, 4, 1));
            } },
        { "add paint layer", ThreePaintedLayers, [](Painting& p) { p.Command(kLayerMsgAdd, 0); } },
        { "add replaceable layer", ThreePaintedLayers, [](Painting& p) { p.Command(kLayerMsgAdd, -1); } },
        { "add group", ThreePaintedLayers, [](Painting& p) { p.Command(kLayerMsgAdd, 1); } },
        { "delete layer", ThreePaintedLayers, [](Painting& p) { p.Command(kLayerMsgDelete, 1); } },
        { "delete group", PaintedGroup, [](Painting& p) { p.Command(kLayerMsgDelete, 3); } },
        { "move layer up", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 0, 0, 2 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "move layer down", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 2, 0, 0 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "merge down", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 2, 0, 1 };
                p.Stack()->MergeLayerDown(&record, true);
            } },
        { "merge text down", TextAbovePaint,
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                p.Stack()->MergeLayerDown(&record, true);
            } },
        { "duplicate layer", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 0, 0, 3 };
                p.Stack()->DuplicateLayer(&record, true);
            } },
        { "merge all", ThreePaintedLayers, [](Painting& p) { p.Stack()->MergeAllLayers(true); } },
        { "merge group", PaintedGroup, [](Painting& p) { p.Stack()->MergeGroup(3, true); } },
        { "opacity", ThreePaintedLayers, [](Painting& p) { p.SetValue(kLayerMsgOpacity, 2, 0.25f); } },
        { "visibility", ThreePaintedLayers, [](Painting& p) { p.SetValue(kLayerMsgVisibility, 0, 0.0f); } },
        { "solo", ThreePaintedLayers, [](Painting& p) { p.SetValue(kLayerMsgVisibility, 1, -1.0f); } },
        { "clear paint layer", ThreePaintedLayers, [](Painting& p) { p.Command(kLayerMsgClear, 0); } },
        { "clear text layer", TextAbovePaint, [](Painting& p) { p.Command(kLayerMsgClear, 1); } },
        { "rasterise text layer", TextAbovePaint, [](Painting& p) { p.Command(kLayerMsgRasterise, 1); } },
        { "paper strength", ThreePaintedLayers,
            [](Painting& p) {
                const float strength = 0.375f;
                p.Stack()->OnMessage(LayerMessage::kPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1);
            } },
        { "paper offset", ThreePaintedLayers,
            [](Painting& p) {
                const vCRPoint offset { 12.0f, -7.0f };
                p.Stack()->OnMessage(LayerMessage::kPaperOffset, 0, reinterpret_cast<PXMsgWord>(&offset), 0, 1);
            } },
        { "grow canvas", ThreePaintedLayers,
            [](Painting& p) {
                LayerResizeRecord request;
                request.newWidth = kW + 40;
                request.newHeight = kH + 10;
                request.offsetX = 10;
                request.offsetY = -4;
                EXPECT_EQ(p.m_canvas.ResizePainting(&request, 1), 0);
            } },
        { "scale canvas down", ThreePaintedLayers,
            [](Painting& p) {
                LayerResizeRecord request;
                request.newWidth = kW / 2;
                request.newHeight = kH / 2;
                request.scaled = 1;
                EXPECT_EQ(p.m_canvas.ResizePainting(&request, 1), 0);
            } },
        { "quarter turn", ThreePaintedLayers, [](Painting& p) { EXPECT_EQ(p.m_canvas.RotatePainting90(0, 1), 0); } },
        { "quarter turn back", ThreePaintedLayers,
            [](Painting& p) { EXPECT_EQ(p.m_canvas.RotatePainting90(1, 1), 0); } },
    };
    return cases;
}

TEST(UndoSteps, EveryChangeUndoesAndRedoesByteForByte)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        c.setup(p);
        const std::string before = Describe(p.m_canvas);
        c.change(p);
        const std::string after = Describe(p.m_canvas);
        ASSERT_FALSE(before == after) << "the change must change the painting";
        ASSERT_TRUE(p.m_history.CanUndo());

        const int32_t notices = p.m_ui.Count(CHCRUndoManager::kMsgHistoryChanged);
        p.m_history.UndoRedo(true);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
        EXPECT_GT(p.m_ui.Count(CHCRUndoManager::kMsgHistoryChanged), notices);
        EXPECT_TRUE(p.m_history.CanRedo());

        p.m_history.UndoRedo(false);
        EXPECT_TRUE(Describe(p.m_canvas) == after);
        EXPECT_FALSE(p.m_history.CanRedo());

        p.m_history.UndoRedo(true);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
    }
}

TEST(UndoSteps, UndoingAGroupAddRemovesStartAndEndAndARedoPutsBothBack)
{
    Painting p(kW, kH);
    p.Command(kLayerMsgAdd, 0);
    p.Stack()->SetCurrentLayer(0);
    p.Command(kLayerMsgAdd, 2);
    ASSERT_EQ(p.Stack()->GetCount(), 4);
    p.m_history.UndoRedo(true);
    EXPECT_EQ(p.Stack()->GetCount(), 2);
    p.m_history.UndoRedo(false);
    ASSERT_EQ(p.Stack()->GetCount(), 4);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeGroupEnd);
    EXPECT_EQ(p.Stack()->GetLayerAt(2)->GetType(), kLayerTypeGroupClosed);
}

TEST(UndoSteps, UndoOfANewLayerOnTheLastLayerKeepsItAndTheRedoOnlySelectsIt)
{
    Painting p(kW, kH);
    p.Command(kLayerMsgAdd, 0);
    // Take the bottom layer away behind the history's back, as a stack in another state would be.
    p.Stack()->SetUndoRecorder(nullptr);
    p.Stack()->RemoveLayerAt(0);
    ASSERT_EQ(p.Stack()->GetCount(), 1);
    CLayerBase* only = p.Stack()->GetLayerAt(0);

    p.m_history.UndoRedo(true);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.Stack()->GetLayerAt(0), only);
    EXPECT_EQ(p.m_history.GetKeptLayerFlag(), 1);

    p.m_history.UndoRedo(false);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.m_history.GetKeptLayerFlag(), 0);
}

TEST(UndoSteps, ATextLayerClearedComesBackAsTextInOneUndoAndARedoClearsItAgain)
{
    Painting p(kW, kH);
    TextAbovePaint(p);
    p.Command(kLayerMsgClear, 1);
    ASSERT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypePaint);

    p.m_history.UndoRedo(true);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeText);
    // The clear mark went with its step: the next undo takes the text layer's addition back.
    EXPECT_EQ(p.m_history.GetCurrentHead().nType, static_cast<uint32_t>(CHCRUndoManager::kStepLayerCleared));
    p.m_history.UndoRedo(true);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    p.m_history.UndoRedo(false);

    p.m_history.UndoRedo(false);
    CLayerBase* layer = p.Stack()->GetLayerAt(1);
    EXPECT_EQ(layer->GetType(), kLayerTypePaint);
    EXPECT_EQ(layer->GetFreshFlag(), 1);
    EXPECT_FALSE(p.m_history.CanRedo());
}

TEST(UndoSteps, AMergedTextLayerComesBackAsTextAtItsIndex)
{
    Painting p(kW, kH);
    TextAbovePaint(p);
    LayerPairRecord record { 1, 0, 0 };
    p.Stack()->MergeLayerDown(&record, true);
    ASSERT_EQ(p.Stack()->GetCount(), 1);
    p.m_history.UndoRedo(true);
    ASSERT_EQ(p.Stack()->GetCount(), 2);
    EXPECT_EQ(p.Stack()->GetLayerAt(0)->GetType(), kLayerTypePaint);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeText);
    EXPECT_NE(dynamic_cast<CTextLayer*>(p.Stack()->GetLayerAt(1)), nullptr);
}

TEST(UndoSteps, ACanvasSizeUndoRebuildsTheBlockMapForTheOldSize)
{
    Painting p(kW, kH);
    LayerResizeRecord request;
    request.newWidth = 300;
    request.newHeight = 20;
    ASSERT_EQ(p.m_canvas.ResizePainting(&request, 1), 0);
    p.m_history.OpenStore(300, 20);
    p.m_history.UndoRedo(true);
    EXPECT_EQ(p.m_canvas.GetWidth(), kW);
    EXPECT_EQ(p.m_history.GetBlockColumns(), (kW + 15) >> 4);
    EXPECT_EQ(p.m_history.GetBlockRows(), (kH + 15) >> 4);
    EXPECT_GE(p.m_ui.Count(CHCRUndoManager::kMsgNewDocument), 1);
    p.m_history.UndoRedo(false);
    EXPECT_EQ(p.m_history.GetBlockColumns(), (300 + 15) >> 4);
    EXPECT_EQ(p.m_history.GetBlockRows(), (20 + 15) >> 4);
}

TEST(UndoSteps, AStepWhoseLayerIsGoneIsPassedOverWithoutANotice)
{
    Painting p(kW, kH);
    p.Command(kLayerMsgAdd, 0);
    p.Stroke({ 0, 0, 30, 30 }, Cell(0xFF000000, 1));
    // The layer becomes a text layer behind the history's back.
    p.Stack()->SetUndoRecorder(nullptr);
    ASSERT_EQ(p.Stack()->ChangeLayerType(1, kLayerTypeText), 0);
    const std::string before = Describe(p.m_canvas);
    const int32_t notices = p.m_ui.Count(CHCRUndoManager::kMsgHistoryChanged);
    const int64_t position = p.m_history.GetStepPosition();
    p.m_history.UndoRedo(true);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
    EXPECT_EQ(p.m_ui.Count(CHCRUndoManager::kMsgHistoryChanged), notices);
    EXPECT_LT(p.m_history.GetStepPosition(), position);
}

} // namespace
