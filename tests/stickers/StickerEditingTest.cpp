// Placed stickers edited through the real backbone, layer stack and undo history, with the sticker
// manager handed in as the program hands it: instance requests (order, clamping), undo and redo of the
// steps they record, the eraser's dabs through the canvas's host, sheets replaced under their
// instances, and handles of deleted sheets that resolve to nothing.

#include "StickerSessionSupport.h"
#include "StickerTestSupport.h"

#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerTransformHost.h>
#include <document/CHCRUndoManager.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <stickers/CStickerGun.h>
#include <stickers/CStickerLayer.h>
#include <stickers/StickerSheetTable.h>
#include <tools/CStrokePoint.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/stickers/CStickerManager.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stickertest::MakeTwoStickerSheet;
using stickertest::Placement;
using stickertest::StepTypes;

// The application, whose shift key the test holds down.
class ShiftApp : public uitest::BundleApp {
public:
    int32_t IsShiftDown() override { return shift; }
    int32_t shift { 0 };
};

// Every test begins with a current sheet of two stickers and an empty sticker layer as the current
// layer. The helpers work on whichever layer is current when they are called, so a test that
// changes the current layer must keep its own pointer to the earlier one.
class StickerEditing : public stickertest::StickerSession<ShiftApp> {
protected:
    void SetUp() override
    {
        StartPainting(manager);
        // A fatal assertion inside StartPainting only leaves that function, so the failure has to
        // be asked for here before the painting is used.
        if (HasFatalFailure())
            return;
        // The manager takes the sheet over. The fixture keeps just the handle, because the manager
        // may delete the sheet during a test and a stored pointer would then dangle.
        m_nSheet = manager.SetCurrentSheet(MakeTwoStickerSheet().release());
        ASSERT_NE(m_nSheet, 0u);
        ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker, 0), kResultOK);
        ASSERT_NE(Layer(), nullptr);
    }
    int32_t LayerIndex() { return Stack()->GetCurrent(); }
    // Looks the sheet up anew on each call and gives null once it has been deleted, so Place and
    // the other users that dereference the result need a living sheet.
    CStickerSheet* Sheet() { return StickerSheetTable::Resolve(m_nSheet); }
    // Places count copies of sticker 0 from (x, y) on, step pixels apart, with their undo steps.
    void Place(int32_t count, float step = 1.0f, float x = 60.0f, float y = 50.0f)
    {
        // Place(2) puts stickers at x 60 and 61, and a step of 0 stacks them all on one spot. A
        // failed assertion here ends only this helper; the calling test goes on.
        for (int32_t i = 0; i < count; ++i) {
            SStickerPlacement p = Placement(*Sheet(), 0, x + step * static_cast<float>(i), y);
            p.fSize = 16.0f;
            ASSERT_EQ(Layer()->AddInstance(p, nullptr, 1), kResultOK);
        }
    }
    // Fills a request with the instance's present values, so a test can alter one or two fields
    // and send the others back unchanged. The layer index is taken at the time of the call.
    SStickerRequest Query(int32_t instance)
    {
        SStickerRequest request {};
        request.nLayer = LayerIndex();
        request.nInstance = instance;
        EXPECT_EQ(GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgLayerStickerA, 0, PXMsgWord(&request), 0), 0);
        return request;
    }
    // The request works in both directions: the position actually used is written back into
    // nOrder, which is why it is passed by pointer.
    int32_t Apply(SStickerRequest* request)
    {
        return GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerStickerA, 0, PXMsgWord(request), 0);
    }

    CStickerManager manager;
    uint32_t m_nSheet { 0 };
};

TEST_F(StickerEditing, AnOrderPositionMovesTheStickerWithAReorderStepElseAChangeStep)
{
    struct Case {
        int32_t order, expectIndex;
        uint32_t expectStep;
    };
    // With stickers 0 to 2, order 99 is held to 2 and order -5 to 0, and both moves record step
    // 30. Order 0 asked of sticker 0 moves nothing, so it records the change step, 29.
    for (const Case& c : { Case { 99, 2, 30u }, Case { 0, 0, 29u }, Case { -5, 0, 30u } }) {
        SCOPED_TRACE(c.order);
        Restart();
        Place(3);
        // The three stickers stand at x 60, 61 and 62, so x tells which one is where after the
        // move. The negative case moves sticker 2, the other two cases sticker 0.
        const float movedX = Layer()->InstanceAt(c.order == 0 ? 0 : (c.order > 0 ? 0 : 2))->placement.fX;
        SStickerRequest request = Query(c.order < 0 ? 2 : 0);
        request.nOrder = c.order;
        ASSERT_EQ(Apply(&request), kResultOK);
        EXPECT_EQ(request.nOrder, c.expectIndex) << "the order position is held to the list";
        EXPECT_EQ(Layer()->InstanceAt(c.expectIndex)->placement.fX, movedX);
        // Calling back() on an empty vector is undefined, so an empty history has to end the test
        // first.
        ASSERT_FALSE(StepTypes(backbone->GetUndoManager()).empty());
        EXPECT_EQ(StepTypes(backbone->GetUndoManager()).back(), c.expectStep);
        // Undo puts the order back.
        ASSERT_EQ(Undo(), kResultOK);
        EXPECT_EQ(Layer()->InstanceAt(c.order < 0 ? 2 : 0)->placement.fX, movedX);
    }
}

TEST_F(StickerEditing, UndoThenRedoReturnsTheEditedPlacementAndRequestsAreHeldToTheirRanges)
{
    Place(2);
    SStickerRequest request = Query(1);
    // All but the position lie outside their ranges: scale 5000 is held to 1000, opacity 1.5 and
    // hue 7 to 1, shadow offset 500 to 20 and softness -3 to 0. Rotation is wrapped instead of
    // held: 1.25 turns become 0.25.
    request.fX = 90.0f;
    request.fScale = 5000.0f;
    request.fRotation = 1.25f;
    request.fOpacity = 1.5f;
    request.fHue = 7.0f;
    request.nShadowOffsetX = 500;
    request.fShadowSoftness = -3.0f;
    ASSERT_EQ(Apply(&request), kResultOK);
    // A copy and not a reference, since undo and redo below rewrite the stored placement and the
    // redo is compared with this state.
    const SStickerPlacement edited = Layer()->InstanceAt(1)->placement;
    EXPECT_EQ(edited.fScale, 1000.0f);
    EXPECT_EQ(edited.fRotation, 0.25f);
    EXPECT_EQ(edited.fOpacity, 1.0f);
    EXPECT_EQ(edited.fHue, 1.0f);
    EXPECT_EQ(edited.nShadowOffsetX, 20);
    EXPECT_EQ(edited.fShadowSoftness, 0.0f);

    ASSERT_EQ(Undo(), kResultOK);
    // One undo takes back the whole request. 61 is where Place(2) put its second sticker.
    EXPECT_EQ(Layer()->InstanceAt(1)->placement.fX, 61.0f);
    ASSERT_EQ(Redo(), kResultOK);
    EXPECT_EQ(std::memcmp(&Layer()->InstanceAt(1)->placement, &edited, sizeof(edited)), 0);
}

TEST_F(StickerEditing, TheEraserRemovesOneStickerPerDabPlusItsAmountsShare)
{
    // Pressure 0 gives trunc(0.5) = 0 more, so 1 goes; 0.1 gives trunc(5.5) = 5 more, so 6 of 8
    // go; 1.5 is held to 1 and gives trunc(50.5) = 50 more, so 51 of 60 go. Each case places more
    // than it removes, so the formula sets the count and not an emptied layer.
    struct Case {
        float pressure;
        int32_t placed, removed;
    };
    // The amount is the eraser's average pressure, held to at most 1: trunc(amount x 50 + 0.5) more.
    for (const Case& c : { Case { 0.0f, 8, 1 }, Case { 0.1f, 8, 6 }, Case { 1.5f, 60, 51 } }) {
        SCOPED_TRACE(c.pressure);
        Restart();
        // Step 0 stacks all the stickers at (60, 50), so the single dab at (62, 50) touches every
        // one of them.
        Place(c.placed, 0.0f);
        CStrokePoint sample {};
        sample.x = 62.0f;
        sample.y = 50.0f;
        vCRect changed {};
        ASSERT_EQ(backbone->GetCanvas()->StickerHost().EraseStickerInstances(
                      Layer(), sample, 2.0f, 0.0f, c.pressure, &changed),
            kResultOK);
        EXPECT_EQ(Layer()->InstanceCount(), c.placed - c.removed);
        // The rectangle started out empty, so a positive width shows that the eraser reported the
        // area it changed.
        EXPECT_LT(changed.left, changed.right);
        // The removals join one step only inside a stroke; alone each is a step of its own.
        ASSERT_EQ(Undo(), kResultOK);
        // In the last case 9 of 60 stickers remain, and a single undo makes them 10.
        EXPECT_EQ(Layer()->InstanceCount(), c.placed - c.removed + 1);
    }
}

TEST_F(StickerEditing, DeletingNamesItsLayerAndAMissEraseOnAnotherLayerRefuses)
{
    Place(2);
    // Names the layer below the current one. The request is answered with OK although nothing is
    // deleted, so the result alone does not tell a caller whether a sticker went.
    SStickerDeleteRequest other { LayerIndex() - 1, 0 };
    ASSERT_EQ(Notify(ResourceIds::kMsgLayerStickerB, &other), kResultOK);
    EXPECT_EQ(Layer()->InstanceCount(), 2) << "a request for another layer changes nothing";
    SStickerDeleteRequest mine { LayerIndex(), 1 };
    ASSERT_EQ(Notify(ResourceIds::kMsgLayerStickerB, &mine), kResultOK);
    EXPECT_EQ(Layer()->InstanceCount(), 1);
    EXPECT_EQ(StepTypes(backbone->GetUndoManager()).back(), 28u);

    // The eraser on a sticker layer that is not the current one.
    CStickerLayer* layer = Layer();
    Stack()->SetCurrentLayer(0);
    vCRect changed {};
    // The point lies on the remaining sticker, so the refusal comes from the layer not being
    // current and not from a miss.
    EXPECT_EQ(layer->EraseInstancesAt(vCRPoint { 60.0f, 50.0f }, 4.0f, 1.0f, &changed), kResultBadArgument);
    EXPECT_EQ(layer->InstanceCount(), 1);
}

TEST_F(StickerEditing, ASheetWithFewerStickersRemovesTheOrphanedInstances)
{
    SStickerPlacement first = Placement(*Sheet(), 0, 40.0f, 40.0f);
    SStickerPlacement second = Placement(*Sheet(), 1, 90.0f, 40.0f);
    ASSERT_EQ(Layer()->AddInstance(first, nullptr, 0), kResultOK);
    ASSERT_EQ(Layer()->AddInstance(second, nullptr, 0), kResultOK);
    // Only sticker 0 is set, so an instance showing sticker 1 has nothing left to draw once this
    // sheet takes the place of the old one.
    CStickerSheet replacement;
    ASSERT_EQ(
        replacement.SetStickerImage(0, 4, stickertest::MakeImage(4, 4, [](int32_t, int32_t) { return 0xFF00FF00u; })),
        kResultOK);
    replacement.UpdateLargestSticker();
    // The message carries the old sheet and then its replacement. Instances of the old sheet whose
    // index still exists are moved to the new handle; the others are removed.
    ASSERT_EQ(Layer()->OnMessage(ResourceIds::kMsgLayerStickerC, PXMsgWord(Sheet()), PXMsgWord(&replacement), 0, 1),
        kResultOK);
    ASSERT_EQ(Layer()->InstanceCount(), 1);
    EXPECT_EQ(Layer()->InstanceAt(0)->placement.nSheet, replacement.Handle());
    EXPECT_EQ(Layer()->InstanceAt(0)->placement.nStickerIndex, 0);
    // The layer outlives the replacement here: its handle then resolves to nothing.
}

TEST_F(StickerEditing, HandlesOfSheetsANewPaintingDeletedResolveToNothing)
{
    Place(1);
    // The number is copied before the new painting, so it can still be looked up after the sheet
    // behind it is gone.
    const uint32_t current = manager.CurrentSheetHandle();
    ASSERT_NE(StickerSheetTable::Resolve(current), nullptr);
    CStickerLayer* old = Layer();
    // Steps that name the sheet stay in the old layer's placements.
    (void)old;
    CProjectInfo request;
    request.nWidth = 120;
    request.nHeight = 90;
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
    EXPECT_EQ(StickerSheetTable::Resolve(current), nullptr) << "the new painting deleted the document sheets";
    EXPECT_EQ(manager.SheetCount(), 0);

    // A placement naming the deleted sheet places nothing and says so (22); no freed sheet is read.
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker, 0), kResultOK);
    // Built by hand because the Placement helper needs a living sheet to refer to.
    SStickerPlacement stale;
    InitStickerPlacement(&stale);
    stale.nSheet = current;
    EXPECT_NE(Layer()->AddInstance(stale, nullptr, 1), kResultOK);
    EXPECT_EQ(Layer()->InstanceCount(), 0);
    // Adding by the old identifier finds no sheet.
    SStickerAddRecord add {};
    const uint8_t id[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    std::memcpy(add.aIdentifier, id, 16);
    add.fX = 50.0f;
    add.fScale = 1.0f;
    EXPECT_EQ(manager.AddStickerToLayer(add), kResultBadArgument);
}

TEST_F(StickerEditing, ATransformToolPressTakesOnlyATouchedStickerAndClearNeedsOne)
{
    const auto clearable = [this] {
        LayerValueRecord record;
        record.nIndex = LayerIndex();
        // Starts at -1, a value neither check expects, so a query that leaves the record untouched
        // cannot pass for an answer of 0 or 1.
        record.value.i = -1;
        EXPECT_EQ(GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgLayerHasClearable, 0, PXMsgWord(&record), 0), 0);
        return record.value.i;
    };
    EXPECT_EQ(clearable(), 0) << "a sticker layer without stickers has nothing to clear";
    Place(1);
    EXPECT_EQ(clearable(), 1);
    CCanvasStickerHost* host = &backbone->GetCanvas()->StickerHost();
    struct Case {
        vCRPoint at;
        int32_t taken;
    };
    // The first point is the centre of the sticker and is answered with 2; the second is far from
    // it and is answered with 0, which leaves the press untaken.
    for (const Case& c : { Case { { 60.0f, 50.0f }, 2 }, Case { { 150.0f, 120.0f }, 0 } })
        EXPECT_EQ(host->PressStickerInstance(Layer(), 4910, c.at), c.taken);
    // The same point was taken a moment ago, so the lock alone accounts for the 0.
    Layer()->SetPositionLocked(1);
    EXPECT_EQ(host->PressStickerInstance(Layer(), 4910, vCRPoint { 60.0f, 50.0f }), 0)
        << "a locked layer drags the view";
    // New sheets under the layer: its stickers render again and stay.
    EXPECT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerRenderStickers, 0, 0, 0), kResultOK);
    EXPECT_EQ(Layer()->InstanceCount(), 1);
}

TEST_F(StickerEditing, TheOverlayTurnsInStepsOfOneTwentyFourthWhileShiftIsHeld)
{
    Place(1);
    struct Case {
        int32_t shift;
        float turn, expect;
    };
    // With shift held, 0.13 x 24 = 3.12 rounds to 3 steps, or 0.125. 0.99 x 24 = 23.76 rounds to
    // 24 steps, a whole turn, which is stored as 0. Without shift, 0.13 stays as it is.
    for (const Case& c : { Case { 0, 0.13f, 0.13f }, Case { 1, 0.13f, 0.125f }, Case { 1, 0.99f, 0.0f } }) {
        app.shift = c.shift;
        const SStickerPlacement& p = Layer()->InstanceAt(0)->placement;
        // Position and scale repeat the sticker's own values, so the turn is all that changes. The
        // turn is absolute: the second case ends at 0.125 although the first left 0.13 behind.
        CXFormInfo record;
        record.ptPosition = vCRPoint { p.fX, p.fY };
        record.ptScale = vCRPoint { p.fScale, p.fScale };
        // The overlay counts its rotation the other way round from the placement, so a record of
        // -0.13 is stored as 0.13.
        record.fRotation = -c.turn;
        ASSERT_EQ(CStickerLayer::ApplyOverlayTransform(Layer(), 0, 0, &record, 3), kResultOK);
        EXPECT_NEAR(Layer()->InstanceAt(0)->placement.fRotation, c.expect, 1e-6f);
    }
    app.shift = 0;
}

// Each sticker layer keeps whether its own overlay change recorded a step: a cancel on another layer,
// which changed nothing, leaves the first layer's step (and so its undo) alone.
TEST_F(StickerEditing, AnOverlayCancelDropsOnlyItsOwnLayersStep)
{
    Place(1);
    CStickerLayer* first = Layer();
    const float startX = first->InstanceAt(0)->placement.fX;
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker, 0), kResultOK);
    // Adding a layer makes it current, so Layer() now gives the new one while first keeps pointing
    // at the old.
    CStickerLayer* second = Layer();
    ASSERT_NE(second, first);
    Place(1);

    const SStickerPlacement& p = first->InstanceAt(0)->placement;
    CXFormInfo record;
    // Computed once, before the sticker moves. The record holds a target position and not an
    // offset, so applying it twice below still moves the sticker by 7 and not by 14.
    record.ptPosition = vCRPoint { p.fX + 7.0f, p.fY };
    record.ptScale = vCRPoint { p.fScale, p.fScale };
    ASSERT_EQ(CStickerLayer::ApplyOverlayTransform(first, 0, 0, &record, 0), kResultOK);
    ASSERT_EQ(CStickerLayer::ApplyOverlayTransform(first, 0, 0, &record, 3), kResultOK);
    ASSERT_EQ(first->InstanceAt(0)->placement.fX, startX + 7.0f);
    // Counted after the move and before the cancel. The move is then the newest step, which is why
    // the single undo below has to bring back startX.
    const size_t steps = StepTypes(backbone->GetUndoManager()).size();

    // The cancel needs no record, so null is passed. It goes to the second layer, whose overlay
    // has changed nothing.
    ASSERT_EQ(CStickerLayer::ApplyOverlayTransform(second, 0, 0, nullptr, 10), kResultOK);
    EXPECT_EQ(StepTypes(backbone->GetUndoManager()).size(), steps) << "the other layer's step stays";
    ASSERT_EQ(Undo(), kResultOK);
    EXPECT_EQ(first->InstanceAt(0)->placement.fX, startX) << "the move undoes";
}

TEST_F(StickerEditing, AStepWhoseSheetWasDeletedReplaysAsNothing)
{
    Place(1);
    ASSERT_EQ(Undo(), kResultOK); // the added sticker goes
    EXPECT_EQ(Layer()->InstanceCount(), 0);
    // Deletes the sheet while the undone step still names it, so the redo meets a handle that no
    // longer resolves.
    manager.DropDocumentSheets();
    // The redo's placement names a deleted sheet: nothing is inserted, no freed memory read.
    (void)Redo();
    // The redo's result is deliberately ignored; what matters is that no instance appears.
    EXPECT_EQ(Layer()->InstanceCount(), 0);
}

// The sticker spray sprays the manager's current sheet: the spray the backbone made at its start takes
// each sheet the manager makes current.
TEST_F(StickerEditing, TheSprayFollowsTheManagersCurrentSheet)
{
    // The request goes out with a null tool, which the backbone fills in. The cast then gives null
    // both for a tool not found and for one of another class, so one assertion covers both.
    CHCRBackbone::SFindTool find { ResourceIds::kToolStickerSpray, 1, nullptr };
    (void)GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgFindTool, 0, PXMsgWord(&find), 0);
    auto* spray = dynamic_cast<CStickerGun*>(find.pTool);
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->GetCurrentSheet(), m_nSheet);
    // Both sheets come from the same helper, so this one is given an identifier of its own to tell
    // it apart from the first. Ownership passes to the manager with the message.
    auto other = MakeTwoStickerSheet();
    const uint8_t id[16] = { 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    other->SetIdentifier(id);
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerAddSheet, other.release()), kResultOK);
    // Checked first, because if the current sheet had not changed, the comparison below would hold
    // even for a spray that never follows.
    EXPECT_NE(manager.CurrentSheetHandle(), m_nSheet);
    EXPECT_EQ(spray->GetCurrentSheet(), manager.CurrentSheetHandle());
}

TEST_F(StickerEditing, AddingPlacesOnTheCurrentStickerLayerAndMakesOneWhenNeeded)
{
    SStickerAddRecord add {};
    std::memcpy(add.aIdentifier, Sheet()->Identifier(), 16);
    // This value in fX asks the manager to choose both coordinates: fY is left at 0, yet the
    // placement is expected in a band of the height as well.
    add.fX = CStickerManager::kRandomPosition;
    add.bShadow = 1;
    struct Case {
        int32_t current; // the layer current before the add
        int32_t layersAdded;
    };
    // -1 leaves the fixture's sticker layer current, so the sticker joins it. 0 selects the bottom
    // layer, which holds no stickers, so a new sticker layer has to be made.
    for (const Case& c : { Case { -1, 0 }, Case { 0, 1 } }) {
        SCOPED_TRACE(c.current);
        if (c.current >= 0)
            Stack()->SetCurrentLayer(c.current);
        const int32_t layers = Stack()->GetCount();
        ASSERT_EQ(manager.AddStickerToLayer(add), kResultOK);
        EXPECT_EQ(Stack()->GetCount(), layers + c.layersAdded);
        ASSERT_NE(Layer(), nullptr);
        // A new sticker goes to the end of the list, so the last instance is the one just added.
        const SStickerPlacement& p = Layer()->InstanceAt(Layer()->InstanceCount() - 1)->placement;
        // On this 200 x 150 canvas the bands are 140 to 190 across and 30 to 67.5 down. The
        // position is random, so only its limits can be checked.
        EXPECT_GE(p.fX, 200.0f * 0.7f);
        EXPECT_LE(p.fX, 200.0f * 0.95f);
        EXPECT_GE(p.fY, 150.0f * 0.2f);
        EXPECT_LE(p.fY, 150.0f * 0.45f);
        EXPECT_EQ(p.nShadowColour, 0x80000000u);
    }
    // An import always makes its own layer, between 0.2 and 0.4 of the width, 0.4 and 0.6 of the height.
    const int32_t layers = Stack()->GetCount();
    ASSERT_EQ(manager.CreateSheetFromImage(stickertest::MakeImage(6, 6, [](int32_t, int32_t) { return 0xFF0000FFu; })),
        kResultOK);
    EXPECT_EQ(Stack()->GetCount(), layers + 1);
    ASSERT_EQ(Layer()->InstanceCount(), 1);
    const SStickerPlacement& p = Layer()->InstanceAt(0)->placement;
    // The same 200 x 150 canvas gives 40 to 80 across and 60 to 90 down for an import.
    EXPECT_GE(p.fX, 40.0f);
    EXPECT_LE(p.fX, 80.0f);
    EXPECT_GE(p.fY, 60.0f);
    EXPECT_LE(p.fY, 90.0f);
    // The fixture's sheet and the imported one; the two adds before it reused the existing sheet.
    EXPECT_EQ(manager.SheetCount(), 2);
}

} // namespace

namespace {

// The popups and prompts the interface manager is asked to show, kept instead of shown.
class KeptMenu : public CPX3MenuPresenter {
public:
    // Records the command of each top-level row in menu order. Disabled rows appear in both lists,
    // so the number of rows does not depend on what is greyed out. Both lists are cleared first
    // because one presenter serves several popups in a test.
    int32_t ShowMenu(const CPX3MenuItem& root, const vCString&, const vCPoint&) override
    {
        rows.clear();
        disabled.clear();
        for (const CPX3MenuItem& row : root.m_subMenu) {
            rows.push_back(row.m_nCommandID);
            if (row.m_bDisabled)
                disabled.push_back(row.m_nCommandID);
        }
        return kResultOK;
    }
    std::vector<uint32_t> rows, disabled;
};

class KeptPrompts : public CPX3PromptHost {
public:
    int32_t ShowTextInput(const CPX3TextInputRequest&) override { return kResultOK; }
    int32_t ShowStringPrompt(const CPX3StringPromptSetup& setup) override
    {
        // The answer is sent after this call has returned, so the setup is copied and not pointed
        // to. The constructor does not take the custom data, which therefore needs a copy of its
        // own that can fail.
        shown = std::make_unique<CPX3StringPromptSetup>(setup.m_nA, setup.m_sText1, setup.m_nC);
        EXPECT_EQ(shown->m_customData.CopyFrom(setup.m_customData), kResultOK);
        return kResultOK;
    }
    int32_t ShowYesNo(const CPX3YesNoDialogSetup&) override { return kResultOK; }
    std::unique_ptr<CPX3StringPromptSetup> shown;
};

class StickerMenus : public StickerEditing {
protected:
    void SetUp() override
    {
        StickerEditing::SetUp();
        ASSERT_EQ(kResultOK, app.InitResources());
        ui = std::make_unique<CPX3UIManager>(&app);
        SetUITarget(ui.get());
        ASSERT_EQ(ui->Initialise(), kResultOK);
        // The interface manager is given the addresses of two fixture members. They are declared
        // after ui and would be destroyed before it, so TearDown must reset ui while they still
        // exist.
        ui->GetMenuManager()->SetPresenter(&menu);
        ui->SetPromptHost(&prompts);
    }
    void TearDown() override
    {
        // The target is cleared before the manager is destroyed, so no message can be sent to a
        // dead object, and both happen before the session underneath is taken down.
        SetUITarget(nullptr);
        ui.reset();
        StickerEditing::TearDown();
    }
    // The request is a local that is gone when this returns, so a later Choose works from what the
    // popup kept for itself.
    void ShowMenuOf(int32_t instance)
    {
        SStickerRequest request = Query(instance);
        ASSERT_EQ(Notify(ResourceIds::kMsgStickerInstanceMenu, &request), kResultOK);
    }
    // Stands in for the user's click by sending the chosen command under the sticker popup's menu
    // id. The tests expect 2 when the manager has handled it.
    int32_t Choose(uint32_t command)
    {
        return GetBackboneTarget()->NotifyBackbone(
            ResourceIds::kMsgMenuItemChosen, CStickerManager::kInstanceMenuId, command, 0);
    }

    std::unique_ptr<CPX3UIManager> ui;
    KeptMenu menu;
    KeptPrompts prompts;
};

TEST_F(StickerMenus, StackingEntriesFollowTheCountAndThePosition)
{
    using M = CStickerManager;
    Place(1);
    ShowMenuOf(0);
    EXPECT_EQ(menu.rows,
        (std::vector<uint32_t> {
            M::kEntryTransform, M::kEntryColour, M::kEntryShadow, M::kEntryOpacity, M::kEntryDelete }))
        << "one sticker offers no stacking entries";
    // Adds to the sticker already there, which makes three: index 0 is the bottom and index 2 the
    // top.
    Place(2);
    ShowMenuOf(0);
    // The five entries from before and the four stacking ones.
    EXPECT_EQ(menu.rows.size(), 9u);
    // Entries that cannot apply are greyed and not left out: the bottom sticker cannot go further
    // back, the top one no further forward.
    EXPECT_EQ(menu.disabled, (std::vector<uint32_t> { M::kEntryToBack, M::kEntryBackward }));
    ShowMenuOf(2);
    EXPECT_EQ(menu.disabled, (std::vector<uint32_t> { M::kEntryToFront, M::kEntryForward }));
    // Bring forward from the bottom through the popup's own data.
    const float bottom = Layer()->InstanceAt(0)->placement.fX;
    ShowMenuOf(0);
    EXPECT_EQ(Choose(M::kEntryForward), 2);
    EXPECT_EQ(Layer()->InstanceAt(1)->placement.fX, bottom);
}

TEST_F(StickerMenus, DeletingTheOnlyStickerDeletesItsLayerAndAnotherOnlyTheSticker)
{
    Place(2);
    const int32_t layers = Stack()->GetCount();
    ShowMenuOf(1);
    EXPECT_EQ(Choose(CStickerManager::kEntryDelete), 2);
    ASSERT_EQ(Stack()->GetCount(), layers);
    EXPECT_EQ(Layer()->InstanceCount(), 1);
    ShowMenuOf(0);
    EXPECT_EQ(Choose(CStickerManager::kEntryDelete), 2);
    // The layer is gone, so the stack's count is checked and not Layer(), which would no longer
    // give the layer the sticker was on.
    EXPECT_EQ(Stack()->GetCount(), layers - 1) << "the last sticker went with its layer";
}

TEST_F(StickerMenus, TheOpacityPromptShowsPercentAndItsAnswerIsHeldToOne)
{
    // Answers are percentages: 50 becomes 0.5, 150 is held to 1 and -20 to 0. A text that is no
    // number leaves the sticker at the opacity of 1 it was placed with.
    struct Case {
        const char16_t* answer;
        float opacity;
    };
    for (const Case& c :
        { Case { u"50", 0.5f }, Case { u"150", 1.0f }, Case { u"-20", 0.0f }, Case { u"many", 1.0f } }) {
        SCOPED_TRACE(vCString(c.answer).ToUTF8());
        Restart();
        Place(1);
        ShowMenuOf(0);
        EXPECT_EQ(Choose(CStickerManager::kEntryOpacity), 2);
        ASSERT_NE(prompts.shown, nullptr);
        // A freshly placed sticker has opacity 1, which the prompt offers as 100.
        EXPECT_EQ(prompts.shown->m_sText1.ToUTF8(), "100");
        // The dialog answers the interface manager, which hands the answer on to its asker.
        const vCString entered(c.answer);
        (void)ui->OnMessage(ResourceIds::kMsgPromptAnswered, PXMsgWord(prompts.shown.get()), PXMsgWord(&entered), 0, 1);
        EXPECT_EQ(Layer()->InstanceAt(0)->placement.fOpacity, c.opacity);
    }
}

} // namespace
