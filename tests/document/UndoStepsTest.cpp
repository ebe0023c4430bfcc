// Every kind of change the layer stack, the canvas and the paper record: one undo gives the painting
// back byte for byte (cells, layer looks, paper, size), redo gives the changed painting again, and a
// second undo the first state once more; the buttons' queries and the history notice follow.

#include "UndoStepsSupport.h"

#include <tests/document/TextLayerTestSupport.h>
#include <tests/support/StandInApp.h>
#include <tools/CTextTool.h>
#include <tools/CTextToolText.h>

#include <canvas/CTextLayer.h>
#include <canvas/LayerGeometry.h>
#include <document/CUndoCanvasHost.h>

#include <foundation/ResultCode.h>
#include <host/HostChildProcess.h>
#include <resources/ResourceIds.h>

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
    undosteps::TwoPaintedLayers(p);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 0, 0, 17, 17 }, Cell(0xFF10E010, 9000, 0, 200));
    p.Stack()->SetCurrentLayer(1);
}

// A group (start at 3, end at 1) holding one painted layer, over a painted bottom layer.
void PaintedGroup(Painting& p)
{
    p.Stroke({ 10, 10, 100, 50 }, Cell(0xFF2040C0, 700));
    p.Command(ResourceIds::kMsgLayerAdd, 1);
    p.Stack()->SetCurrentLayer(1);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 30, 0, 80, 30 }, Cell(0xC0A0A000, 50));
    ASSERT_EQ(p.Stack()->GetLayerAt(3)->GetType(), kLayerTypeGroupOpen);
    ASSERT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeGroupEnd);
}

// Two hidden paint layers under a group with one painted member and an empty group on top. Layer 1
// holds a transparent colour with thickness, sheen and metal in its first rows, so its tile is first
// reached at a transparent cell, and transparent cells of another colour share its rows: its record
// keeps such cells' alpha, thickness, sheen and metal but not their red, green and blue.
void TransparentPaintUnderGroups(Painting& p)
{
    p.Stroke({ 10, 10, 100, 50 }, Cell(0xFF2040C0, 700));
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 0, 0, 70, 33 }, Cell(0x00BC1C0F, 15237, 144, 170));
    p.Stroke({ 40, 20, 90, 60 }, Cell(0xFFC02010, 300));
    p.Command(ResourceIds::kMsgLayerAdd, 1);
    p.Stack()->SetCurrentLayer(2);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 30, 5, 120, 45 }, Cell(0x90A0A000, 50, 4, 0));
    p.Stack()->SetCurrentLayer(4);
    p.Command(ResourceIds::kMsgLayerAdd, 1);
    p.SetValue(ResourceIds::kMsgLayerVisibility, 0, 0.0f);
    p.SetValue(ResourceIds::kMsgLayerVisibility, 1, 0.0f);
    const int32_t types[] = { kLayerTypePaint, kLayerTypePaint, kLayerTypeGroupEnd, kLayerTypePaint,
        kLayerTypeGroupOpen, kLayerTypeGroupEnd, kLayerTypeGroupOpen };
    ASSERT_EQ(p.Stack()->GetCount(), static_cast<int32_t>(std::size(types)));
    for (int32_t i = 0; i < p.Stack()->GetCount(); ++i)
        ASSERT_EQ(p.Stack()->GetLayerAt(i)->GetType(), types[i]) << "layer " << i;
    ASSERT_FALSE(p.Stack()->GetLayerAt(1)->IsVisible());
}

// A text layer above the painted bottom layer, current.
void TextAbovePaint(Painting& p)
{
    p.Stroke({ 4, 4, 40, 40 }, Cell(0xFF808080, 10));
    p.Command(ResourceIds::kMsgLayerAdd, 4);
}

// A committed transform as the stack's transform command makes it: the step first, then every paint
// layer of the run (indices from high to low) transformed.
void Transform(Painting& p, uint32_t type, int32_t high, int32_t low)
{
    LayerTransformRecord transform;
    transform.fOffsetX = 7.0f;
    transform.fOffsetY = -3.0f;
    transform.fRotation = 0.25f;
    const LayerArray* layers = &p.Stack()->GetLayers();
    int32_t recorded = 0;
    if (type == CHCRUndoManager::kStepLayerTransform)
        recorded = p.m_history.RecordLayerTransform(high, &transform, nullptr);
    else if (type == CHCRUndoManager::kStepGroupTransform)
        recorded = p.m_history.RecordLayerGroupTransform(layers, high, &transform, nullptr);
    else
        recorded = p.m_history.RecordAllLayersTransform(layers, &transform, nullptr);
    ASSERT_EQ(recorded, 0);
    const vCPoint size { p.m_canvas.GetWidth(), p.m_canvas.GetHeight() };
    for (int32_t i = high; i >= low; --i) {
        if (CLayer* layer = p.PaintLayer(i); layer && layer->GetType() == kLayerTypePaint) {
            ASSERT_EQ(layer->TransformCells(transform, size), kResultOK);
        }
    }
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
        { "add paint layer", ThreePaintedLayers, [](Painting& p) { p.Command(ResourceIds::kMsgLayerAdd, 0); } },
        { "add replaceable layer", ThreePaintedLayers, [](Painting& p) { p.Command(ResourceIds::kMsgLayerAdd, -1); } },
        { "add group", ThreePaintedLayers, [](Painting& p) { p.Command(ResourceIds::kMsgLayerAdd, 1); } },
        { "delete layer", ThreePaintedLayers, [](Painting& p) { p.Command(ResourceIds::kMsgLayerDelete, 1); } },
        { "delete group", PaintedGroup, [](Painting& p) { p.Command(ResourceIds::kMsgLayerDelete, 3); } },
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
        { "move group to the bottom", PaintedGroup,
            [](Painting& p) {
                LayerPairRecord record { 3, 0, 0 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "move group past the top",
            [](Painting& p) {
                PaintedGroup(p);
                p.Stack()->SetCurrentLayer(3);
                p.Command(ResourceIds::kMsgLayerAdd, 0);
            },
            [](Painting& p) {
                ASSERT_EQ(p.Stack()->GetLayerAt(3)->GetType(), kLayerTypeGroupOpen);
                LayerPairRecord record { 3, 0, 9 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "move a group without an end marker up",
            [](Painting& p) {
                PaintedGroup(p);
                // The end marker moved alone above its start: the group runs down to the bottom.
                LayerPairRecord record { 1, 0, 3 };
                p.Stack()->MoveLayer(&record, false);
            },
            [](Painting& p) {
                ASSERT_EQ(p.Stack()->GetLayerAt(2)->GetType(), kLayerTypeGroupOpen);
                LayerPairRecord record { 2, 0, 3 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "move a nested group past the bottom",
            [](Painting& p) {
                PaintedGroup(p);
                p.Stack()->SetCurrentLayer(2);
                p.Command(ResourceIds::kMsgLayerAdd, 1);
            },
            [](Painting& p) {
                // The outer group (start 5 down to end 1) asked to land at 3 stops at 4, where the inner
                // group's start comes to lie at 3.
                ASSERT_EQ(p.Stack()->GetLayerAt(4)->GetType(), kLayerTypeGroupOpen);
                LayerPairRecord record { 5, 0, 3 };
                p.Stack()->MoveLayer(&record, true);
                EXPECT_EQ(record.target, 4);
                ASSERT_EQ(p.Stack()->GetLayerAt(3)->GetType(), kLayerTypeGroupOpen);
            } },
        { "merge down", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 2, 0, 1 };
                EXPECT_EQ(kResultOK, p.Stack()->MergeLayerDown(&record, true));
            } },
        { "merge text down", TextAbovePaint,
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                EXPECT_EQ(kResultOK, p.Stack()->MergeLayerDown(&record, true));
            } },
        { "duplicate layer", ThreePaintedLayers,
            [](Painting& p) {
                LayerPairRecord record { 0, 0, 3 };
                EXPECT_EQ(kResultOK, p.Stack()->DuplicateLayer(&record, true));
            } },
        { "duplicate group upwards", PaintedGroup,
            [](Painting& p) {
                LayerPairRecord record { 3, 0, 4 };
                EXPECT_EQ(kResultOK, p.Stack()->DuplicateLayer(&record, true));
            } },
        { "duplicate group downwards", PaintedGroup,
            [](Painting& p) {
                LayerPairRecord record { 3, 0, 0 };
                EXPECT_EQ(kResultOK, p.Stack()->DuplicateLayer(&record, true));
            } },
        { "merge all", ThreePaintedLayers, [](Painting& p) { EXPECT_EQ(kResultOK, p.Stack()->MergeAllLayers(true)); } },
        { "merge all over transparent paint", TransparentPaintUnderGroups,
            [](Painting& p) { EXPECT_EQ(kResultOK, p.Stack()->MergeAllLayers(true)); } },
        { "delete a layer of transparent paint", TransparentPaintUnderGroups,
            [](Painting& p) { p.Command(ResourceIds::kMsgLayerDelete, 1); } },
        { "merge transparent paint down", TransparentPaintUnderGroups,
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                EXPECT_EQ(kResultOK, p.Stack()->MergeLayerDown(&record, true));
            } },
        { "merge group", PaintedGroup, [](Painting& p) { EXPECT_EQ(kResultOK, p.Stack()->MergeGroup(3, true)); } },
        { "opacity", ThreePaintedLayers, [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerOpacity, 2, 0.25f); } },
        { "visibility", ThreePaintedLayers,
            [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerVisibility, 0, 0.0f); } },
        { "solo", ThreePaintedLayers, [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerVisibility, 1, -1.0f); } },
        { "clear paint layer", ThreePaintedLayers, [](Painting& p) { p.Command(ResourceIds::kMsgLayerClear, 0); } },
        { "clear text layer", TextAbovePaint, [](Painting& p) { p.Command(ResourceIds::kMsgLayerClear, 1); } },
        { "rasterise text layer", TextAbovePaint, [](Painting& p) { p.Command(ResourceIds::kMsgLayerRasterise, 1); } },
        { "paper strength", ThreePaintedLayers,
            [](Painting& p) {
                const float strength = 0.375f;
                EXPECT_EQ(kResultOK,
                    p.Stack()->OnMessage(
                        ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1));
            } },
        { "paper offset", ThreePaintedLayers,
            [](Painting& p) {
                const vCRPoint offset { 12.0f, -7.0f };
                EXPECT_EQ(kResultOK,
                    p.Stack()->OnMessage(ResourceIds::kMsgPaperOffset, 0, reinterpret_cast<PXMsgWord>(&offset), 0, 1));
            } },
        { "grow canvas", ThreePaintedLayers,
            [](Painting& p) {
                LayerResizeRecord request;
                request.newWidth = kW + 40;
                request.newHeight = kH + 10;
                request.offsetX = 10;
                request.offsetY = -4;
                EXPECT_EQ(p.m_canvas.ResizePainting(&request, 1), kResultOK);
            } },
        { "scale canvas down", ThreePaintedLayers,
            [](Painting& p) {
                LayerResizeRecord request;
                request.newWidth = kW / 2;
                request.newHeight = kH / 2;
                request.scaled = 1;
                EXPECT_EQ(p.m_canvas.ResizePainting(&request, 1), kResultOK);
            } },
        { "layer brought in with its content", ThreePaintedLayers,
            [](Painting& p) {
                // As an imported picture arrives: the layer is made and filled, then recorded whole.
                ASSERT_EQ(p.Stack()->AddLayer(true, false, kLayerTypePaint, 2, false), kResultOK);
                CLayer* layer = p.PaintLayer(2);
                CPaintCellNav nav(layer->GetCellMap(), nullptr);
                const PaintCell cell = Cell(0xFF00FF00, 321, 8, 9);
                for (int32_t y = 10; y < 60; ++y)
                    for (int32_t x = 100; x < 149; ++x)
                        nav.WriteCellAt(x, y, &cell);
                EXPECT_EQ(kResultOK, nav.Release());
                ASSERT_EQ(p.m_history.RecordLayerImage(layer, 2), kResultOK);
            } },
        { "transform layer", ThreePaintedLayers,
            [](Painting& p) { Transform(p, CHCRUndoManager::kStepLayerTransform, 0, 0); } },
        { "transform group", PaintedGroup,
            [](Painting& p) { Transform(p, CHCRUndoManager::kStepGroupTransform, 3, 1); } },
        { "transform all layers", ThreePaintedLayers,
            [](Painting& p) { Transform(p, CHCRUndoManager::kStepAllTransform, 2, 0); } },
        { "quarter turn", ThreePaintedLayers, [](Painting& p) { EXPECT_EQ(p.m_canvas.RotatePainting90(0, 1), 0); } },
        { "quarter turn back", ThreePaintedLayers,
            [](Painting& p) { EXPECT_EQ(p.m_canvas.RotatePainting90(1, 1), 0); } },
    };
    return cases;
}

// One change: undo gives the painting before it, redo the painting after it, a second undo the first
// once more; the replay notices follow.
void ExpectUndoneAndRedone(const Case& c)
{
    SCOPED_TRACE(c.name);
    Painting p(kW, kH);
    c.setup(p);
    const std::string before = Describe(p.m_canvas);
    c.change(p);
    const std::string after = Describe(p.m_canvas);
    ASSERT_FALSE(before == after) << "the change must change the painting";
    ASSERT_TRUE(p.m_history.CanUndo());

    const int32_t notices = p.m_ui.Count(ResourceIds::kMsgHistoryChanged);
    const int32_t starts = p.m_backbone.Count(ResourceIds::kMsgReplayStarts);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_GT(p.m_backbone.Count(ResourceIds::kMsgReplayStarts), starts);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
    EXPECT_GT(p.m_ui.Count(ResourceIds::kMsgHistoryChanged), notices);
    EXPECT_TRUE(p.m_history.CanRedo());

    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_TRUE(Describe(p.m_canvas) == after);
    EXPECT_FALSE(p.m_history.CanRedo());

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
}

TEST(UndoSteps, EveryChangeUndoesAndRedoesByteForByte)
{
    for (const Case& c : Cases())
        ExpectUndoneAndRedone(c);
}

CTextLayer* TextLayerAt(Painting& p, int32_t index)
{
    return dynamic_cast<CTextLayer*>(p.Stack()->GetLayerAt(index));
}

// The text the tool places on the text layer of TextAbovePaint (index 1).
void PlaceText(Painting& p)
{
    CTextLayer* layer = TextLayerAt(p, 1);
    ASSERT_NE(layer, nullptr);
    LayerTextState state;
    state.settings.text = vCString(u"Undo me\ntwice");
    state.anchor = vCRPoint { 12.0f, 9.0f };
    state.colour = 0xFF8020C0u;
    state.defaultPixelSize = 19;
    ASSERT_EQ((new CTextToolText(&p.m_canvas, state))->Place(layer), 0);
    ASSERT_EQ(layer->GetCellMap()->HasNoPaint(), 0);
}

void PlacedText(Painting& p)
{
    TextAbovePaint(p);
    PlaceText(p);
}

// An edit of the placed text as the text tool makes it.
void EditText(Painting& p, void (*edit)(LayerTextState&))
{
    CTextLayer* layer = TextLayerAt(p, 1);
    auto* text = dynamic_cast<CTextToolText*>(layer->GetText());
    ASSERT_NE(text, nullptr);
    LayerTextState state = text->GetState();
    edit(state);
    ASSERT_EQ(text->Change(layer, state), kResultOK);
}

const std::vector<Case>& TextCases()
{
    static const std::vector<Case> cases {
        { "place text", TextAbovePaint, PlaceText },
        { "retype through the settings notice", PlacedText,
            [](Painting& p) {
                CTextSettings settings = TextLayerAt(p, 1)->GetText()->GetState().settings;
                settings.text = vCString(u"Other words");
                EXPECT_EQ(TextLayerAt(p, 1)->OnMessage(
                              ResourceIds::kMsgTextSettings, 0, reinterpret_cast<PXMsgWord>(&settings), 0, 1),
                    0);
            } },
        { "move text", PlacedText,
            [](Painting& p) { EditText(p, [](LayerTextState& s) {
                                  s.anchor = vCRPoint { 90.0f, 40.0f };
                              }); } },
        { "resize text", PlacedText,
            [](Painting& p) { EditText(p, [](LayerTextState& s) { s.settings.textSize = 31.0f; }); } },
        { "recolour text", PlacedText,
            [](Painting& p) { EditText(p, [](LayerTextState& s) { s.colour = 0x80FF0000u; }); } },
        { "empty the text", PlacedText,
            [](Painting& p) { EditText(p, [](LayerTextState& s) { s.settings.text = vCString(); }); } },
        { "text opacity", PlacedText, [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerOpacity, 1, 0.25f); } },
        { "text visibility", PlacedText, [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerVisibility, 1, 0.0f); } },
        { "delete text layer", PlacedText, [](Painting& p) { p.Command(ResourceIds::kMsgLayerDelete, 1); } },
        { "clear placed text", PlacedText, [](Painting& p) { p.Command(ResourceIds::kMsgLayerClear, 1); } },
        { "rasterise placed text", PlacedText, [](Painting& p) { p.Command(ResourceIds::kMsgLayerRasterise, 1); } },
        { "merge placed text down", PlacedText,
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                EXPECT_EQ(kResultOK, p.Stack()->MergeLayerDown(&record, true));
            } },
        { "move text layer down", PlacedText,
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                p.Stack()->MoveLayer(&record, true);
            } },
    };
    return cases;
}

// A text layer's changes give back its text and its cells as well: the text drawn again from the
// layer's header, or its whole record read back.
TEST(UndoSteps, EveryTextLayerChangeUndoesAndRedoesTextAndCells)
{
    WithTextFont<StandInApp> app;
    for (const Case& c : TextCases())
        ExpectUndoneAndRedone(c);
}

TEST(UndoSteps, UndoingAGroupAddRemovesStartAndEndAndARedoPutsBothBack)
{
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stack()->SetCurrentLayer(0);
    p.Command(ResourceIds::kMsgLayerAdd, 2);
    ASSERT_EQ(p.Stack()->GetCount(), 4);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), 2);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    ASSERT_EQ(p.Stack()->GetCount(), 4);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeGroupEnd);
    EXPECT_EQ(p.Stack()->GetLayerAt(2)->GetType(), kLayerTypeGroupClosed);
}

TEST(UndoSteps, UndoOfANewLayerOnTheLastLayerKeepsItAndTheRedoOnlySelectsIt)
{
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    // Take the bottom layer away behind the history's back, as a stack in another state would be.
    p.Stack()->SetUndoRecorder(nullptr);
    p.Stack()->RemoveLayerAt(0);
    ASSERT_EQ(p.Stack()->GetCount(), 1);
    CLayerBase* only = p.Stack()->GetLayerAt(0);

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.Stack()->GetLayerAt(0), only);
    EXPECT_EQ(p.m_history.GetKeptLayerFlag(), 1);

    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.m_history.GetKeptLayerFlag(), 0);
}

TEST(UndoSteps, ATextLayerClearedComesBackAsTextInOneUndoAndARedoClearsItAgain)
{
    Painting p(kW, kH);
    TextAbovePaint(p);
    p.Command(ResourceIds::kMsgLayerClear, 1);
    ASSERT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypePaint);

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeText);
    // The clear mark went with its step: the next undo takes the text layer's addition back.
    EXPECT_EQ(p.m_history.GetCurrentHead().nType, static_cast<uint32_t>(CHCRUndoManager::kStepLayerCleared));
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);

    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    CLayerBase* layer = p.Stack()->GetLayerAt(1);
    EXPECT_EQ(layer->GetType(), kLayerTypePaint);
    EXPECT_EQ(layer->GetFreshFlag(), 1);
    EXPECT_FALSE(p.m_history.CanRedo());
}

// Text placed on a text layer that holds paint of its own saves that paint as a step, then empties
// the layer. When the history cannot keep the step (in a child whose files may not grow), the place is
// refused with the failure and the paint stays: emptied, it could never be taken back.
TEST(UndoSteps, APlaceWhosePaintStepCannotBeKeptLeavesThePaintAndIsRefused)
{
    WithTextFont<StandInApp> app;
    Painting p(kW, kH);
    CUndoCanvasHost undo(&p.m_history);
    p.m_canvas.SetHosts({ .undo = &undo });
    TextAbovePaint(p);
    CTextLayer* layer = TextLayerAt(p, 1);
    ASSERT_NE(layer, nullptr);
    {
        CPaintCellNav cells(layer->GetCellMap(), nullptr);
        const PaintCell paint = Cell(0xFF30A050, 7);
        // Over the whole layer, so that its step needs more blocks than the files hold already.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                cells.WriteCellAt(x, y, &paint);
    }
    const std::string before = Describe(p.m_canvas);
    const int64_t position = p.m_history.GetStepPosition();
    CTextTool tool;
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            EXPECT_NE(tool.PressOnTextLayer(&p.m_canvas, layer, vCRPoint { 12.0f, 9.0f }), kResultOK);
            EXPECT_EQ(layer->GetText(), nullptr);
            EXPECT_TRUE(Describe(p.m_canvas) == before) << "the paint stays";
            EXPECT_EQ(p.m_history.GetStepPosition(), position);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        CHCRUndoManager::kBlockRecordSize);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);

    // Where the step is kept, the same press places the text over the emptied layer.
    EXPECT_EQ(tool.PressOnTextLayer(&p.m_canvas, layer, vCRPoint { 12.0f, 9.0f }), kResultOK);
    EXPECT_NE(layer->GetText(), nullptr);
    EXPECT_FALSE(Describe(p.m_canvas) == before);
}

TEST(UndoSteps, AMergedTextLayerComesBackAsTextAtItsIndex)
{
    Painting p(kW, kH);
    TextAbovePaint(p);
    LayerPairRecord record { 1, 0, 0 };
    EXPECT_EQ(kResultOK, p.Stack()->MergeLayerDown(&record, true));
    ASSERT_EQ(p.Stack()->GetCount(), 1);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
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
    ASSERT_EQ(p.m_canvas.ResizePainting(&request, 1), kResultOK);
    EXPECT_EQ(kResultOK, p.m_history.OpenStore(300, 20));
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_canvas.GetWidth(), kW);
    EXPECT_EQ(p.m_history.GetBlockColumns(), (kW + 15) >> 4);
    EXPECT_EQ(p.m_history.GetBlockRows(), (kH + 15) >> 4);
    EXPECT_GE(p.m_ui.Count(ResourceIds::kMsgNewPainting), 1);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_EQ(p.m_history.GetBlockColumns(), (300 + 15) >> 4);
    EXPECT_EQ(p.m_history.GetBlockRows(), (20 + 15) >> 4);
}

TEST(UndoSteps, AStepWhoseLayerIsGoneIsPassedOverWithoutANotice)
{
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 0, 0, 30, 30 }, Cell(0xFF000000, 1));
    // The layer becomes a text layer behind the history's back.
    p.Stack()->SetUndoRecorder(nullptr);
    ASSERT_EQ(p.Stack()->ChangeLayerType(1, kLayerTypeText), kResultOK);
    const std::string before = Describe(p.m_canvas);
    const int32_t notices = p.m_ui.Count(ResourceIds::kMsgHistoryChanged);
    const int64_t position = p.m_history.GetStepPosition();
    // Passed over, but not in silence: the caller learns that the step was not replayed.
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultNotFound);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
    EXPECT_EQ(p.m_ui.Count(ResourceIds::kMsgHistoryChanged), notices);
    EXPECT_LT(p.m_history.GetStepPosition(), position);
}

TEST(UndoSteps, ACompanionStepIsUndoneAndRedoneWithTheStepAfterIt)
{
    struct Case {
        const char* name;
        // Records the companion (and makes its change); the stroke that follows is the step it belongs to.
        void (*companion)(Painting&);
    };
    const Case cases[] = {
        { "layer made by a tool",
            [](Painting& p) {
                p.Stack()->GetLayerAt(1)->SetFreshFlag(1);
                ASSERT_EQ(p.m_history.RecordLayerCreatedAt(1, kLayerTypePaint), kResultOK);
            } },
        { "layer inserted", [](Painting& p) { p.Command(ResourceIds::kMsgLayerInsert, 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        p.Command(ResourceIds::kMsgLayerAdd, 0);
        const std::string before = Describe(p.m_canvas);
        const int64_t position = p.m_history.GetStepPosition();
        c.companion(p);
        p.Stroke({ 3, 3, 50, 50 }, Cell(0xFF123456, 77));
        const std::string after = Describe(p.m_canvas);

        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_EQ(p.m_history.GetStepPosition(), position) << "one undo takes the step and its companion";
        EXPECT_TRUE(Describe(p.m_canvas) == before);
        EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
        EXPECT_FALSE(p.m_history.CanRedo()) << "one redo gives the companion and its step";
        EXPECT_TRUE(Describe(p.m_canvas) == after);
    }
}

TEST(UndoSteps, ACompanionAtTheEndOfAStepFileGoesWithItsStepInTheNextFile)
{
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    // A step of a type that replays nothing fills the first file up to the roll-over size exactly.
    const int64_t fill = CHCRUndoManager::kStepFileLimit - p.m_history.GetStepPosition() - 32;
    vCStream* stream = p.m_history.OpenRecordStep(20, 0, 0);
    ASSERT_NE(stream, nullptr);
    const std::string piece(1 << 16, 'f');
    for (int64_t done = 0; done < fill; done += static_cast<int64_t>(piece.size()))
        ASSERT_EQ(
            stream->WriteBytes(piece.data(), static_cast<int32_t>(std::min<int64_t>(piece.size(), fill - done))), 0);
    ASSERT_EQ(p.m_history.FinishStep(), kResultOK);
    ASSERT_EQ(p.m_history.GetStepPosition(), CHCRUndoManager::kStepFileLimit);

    const std::string before = Describe(p.m_canvas);
    p.Stack()->GetLayerAt(1)->SetFreshFlag(1);
    ASSERT_EQ(p.m_history.RecordLayerCreatedAt(1, kLayerTypePaint), kResultOK);
    p.Stroke({ 3, 3, 50, 50 }, Cell(0xFF123456, 77));
    ASSERT_EQ(p.m_history.GetStepFileIndex(), 1);
    const std::string after = Describe(p.m_canvas);

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_history.GetStepFileIndex(), 0);
    EXPECT_EQ(p.m_history.GetStepPosition(), CHCRUndoManager::kStepFileLimit);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetFreshFlag(), 1);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_EQ(p.m_history.GetStepFileIndex(), 1);
    EXPECT_FALSE(p.m_history.CanRedo());
    EXPECT_TRUE(Describe(p.m_canvas) == after);
}

TEST(UndoSteps, StickerStepsAreWalkedBothWaysOnTheirLayer)
{
    // Until sticker layers keep instances, a sticker step's replay checks its layer and moves over
    // its records (last first for an undo) without changing the painting.
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, kLayerTypeSticker);
    uint8_t instance[88] = {};
    p.m_history.BeginStep(CHCRUndoManager::kStepStickerAdded, 1, 0);
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(p.m_history.RecordStickerAdded(1, i, instance), kResultOK);
    ASSERT_EQ(p.m_history.CommitStep(), kResultOK);
    const int64_t end = p.m_history.GetStepPosition();
    const std::string painting = Describe(p.m_canvas);

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_history.GetStepPosition(), end - 5 * 72 - 32);
    EXPECT_TRUE(Describe(p.m_canvas) == painting);
    EXPECT_EQ(p.Stack()->GetLayerAt(1)->GetType(), kLayerTypeSticker);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_EQ(p.m_history.GetStepPosition(), end);
    EXPECT_TRUE(Describe(p.m_canvas) == painting);
}

} // namespace
