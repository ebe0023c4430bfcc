// A sticker layer cleared through the real backbone, layer stack and undo history (undo brings its
// stickers back, redo clears them again), and the sticker manager's answers from the shadow editor and
// the colour picker applied to the instance its popup selected, with their undo steps.

#include "StickerSessionSupport.h"
#include "StickerTestSupport.h"

#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <document/CHCRUndoManager.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <stickers/CStickerLayer.h>
#include <stickers/StickerSheetTable.h>
#include <ui/stickers/CStickerManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stickertest::MakeTwoStickerSheet;
using stickertest::Placement;
using stickertest::StepTypes;

// Compares the raw bytes, so every field of the record counts, including any a test does not name.
// Unlike ==, it takes two identical NaN patterns as equal and tells 0.0 from -0.0.
bool SamePlacement(const SStickerPlacement& a, const SStickerPlacement& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The shadow editor's answer: enabled (not read), colour, opacity, softness, offsets.
struct ShadowAnswer {
    // The tests pass this struct by address inside a message word, so no type check guards it:
    // order and width of the fields must stay as the manager reads them. The second shadow case
    // sends 0 here and still expects its shadow to be applied.
    int32_t nEnabled;
    uint32_t nColour;
    float fOpacity;
    float fSoftness;
    int32_t nOffsetX;
    int32_t nOffsetY;
};

// Every test starts on a painting with one sticker layer, current and still empty, and a sheet of
// two stickers. The loops call Restart for each case, so neither the undo steps nor the selection
// of one case reach the next.
class StickerAnswers : public stickertest::StickerSession<uitest::BundleApp> {
protected:
    void SetUp() override
    {
        // The manager has to exist before StartPainting, which takes it by reference.
        stickers = std::make_unique<CStickerManager>();
        StartPainting(*stickers);
        // A fatal assertion inside StartPainting returns only from that function, so SetUp has to
        // ask for itself before it uses a painting that may not be there.
        if (HasFatalFailure())
            return;
        // release() gives up ownership of the sheet here; from then on the test knows it only by
        // its handle, which Sheet() resolves anew at each use. 0 is the handle that means failure.
        m_nSheet = stickers->SetCurrentSheet(MakeTwoStickerSheet().release());
        ASSERT_NE(m_nSheet, 0u);
        ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker, 0), kResultOK);
        ASSERT_NE(Layer(), nullptr);
        // The layer just added is the current one, so its index is kept. The tests go on using
        // that index after a clear, because the layer that replaces it stands at the same place.
        m_nLayer = Stack()->GetCurrent();
    }
    // The sticker manager goes after the backbone it served and before the home (Restart makes a fresh
    // one, with nothing selected).
    void TearDown() override
    {
        app.SetBackbone(nullptr);
        stickers.reset();
        StickerSession::TearDown();
    }
    CLayerBase* LayerBaseAt(int32_t index) { return Stack()->GetLayerAt(index); }
    // Null when the layer at the index is of another type, which is how the tests see that a
    // cleared layer no longer holds stickers.
    CStickerLayer* StickersAt(int32_t index) { return dynamic_cast<CStickerLayer*>(Stack()->GetLayerAt(index)); }
    CStickerSheet* Sheet() { return StickerSheetTable::Resolve(m_nSheet); }
    // count stickers, alternating between the sheet's two, each at its own place and scale.
    void Place(int32_t count)
    {
        // For three stickers: sheet sticker 0 at 40 with scale 1, sticker 1 at 65 with scale 1.25,
        // sticker 0 again at 90 with scale 1.5. No two records are alike, so a swapped order shows
        // up in SamePlacement. A count of 0 leaves the layer empty.
        for (int32_t i = 0; i < count; ++i) {
            SStickerPlacement p = Placement(*Sheet(), i % 2, 40.0f + 25.0f * static_cast<float>(i), 60.0f);
            p.fSize = 16.0f;
            p.fScale = 1.0f + 0.25f * static_cast<float>(i);
            ASSERT_EQ(Layer()->AddInstance(p, nullptr, 1), kResultOK);
        }
    }
    // Returns copies, so a list taken before a clear or an undo stays valid when the layer object
    // is replaced. A missing layer or one of another type gives an empty list, which is why
    // callers compare sizes before elements.
    std::vector<SStickerPlacement> Placements(int32_t index)
    {
        std::vector<SStickerPlacement> list;
        if (CStickerLayer* layer = StickersAt(index))
            for (int32_t i = 0; i < layer->InstanceCount(); ++i)
                list.push_back(layer->InstanceAt(i)->placement);
        return list;
    }
    // The layer index travels split over the last two message words, low part first.
    int32_t Clear(int32_t index)
    {
        return GetBackboneTarget()->NotifyBackbone(
            ResourceIds::kMsgLayerClear, 0, LayerIndexLowWord(index), LayerIndexHighWord(index));
    }
    // The popup's entry chosen for an instance of the sticker layer: the instance becomes the selected one.
    int32_t Choose(uint32_t entry, int32_t instance)
    {
        return stickers->OnMenuCommand(CStickerManager::kInstanceMenuId, entry, m_nLayer, instance);
    }
    // The editors answer the manager, which they were given as their target.
    int32_t AnswerShadow(const ShadowAnswer& answer)
    {
        // The message carries only the address of the answer, which lives in the caller for as
        // long as the call runs. The answer does not name a sticker: the manager applies it to the
        // instance that Choose selected before.
        return stickers->OnMessage(ResourceIds::kMsgShadowEdited, 0, PXMsgWord(&answer), 0, 1);
    }
    int32_t AnswerColour(const CColourFloats& colour)
    {
        return stickers->OnMessage(ResourceIds::kMsgItemColourPicked, 0, PXMsgWord(&colour), 0, 1);
    }

    std::unique_ptr<CStickerManager> stickers;
    uint32_t m_nSheet { 0 };
    int32_t m_nLayer { -1 };
};

// Runs with several stickers, one and none, since the steps and the restored layer must have the
// same form even when there is nothing to remove.
TEST_F(StickerAnswers, ClearingAStickerLayerIsUndoneWithItsStickersAndRedoneAsAnEmptyPaintLayer)
{
    for (int32_t count : { 3, 1, 0 }) {
        SCOPED_TRACE(count);
        Restart();
        Place(count);
        const std::vector<SStickerPlacement> placed = Placements(m_nLayer);
        // Counted after Place, so that the steps recorded while placing do not mix with those of
        // the clear.
        const size_t stepsBefore = StepTypes(backbone->GetUndoManager()).size();

        ASSERT_EQ(Clear(m_nLayer), kResultOK);
        ASSERT_NE(LayerBaseAt(m_nLayer), nullptr);
        EXPECT_EQ(LayerBaseAt(m_nLayer)->GetType(), kLayerTypePaint) << "an empty paint layer takes its place";
        const std::vector<uint32_t> steps = StepTypes(backbone->GetUndoManager());
        // Two steps are recorded even for an empty layer: the mark first, then the removal. The
        // single Undo below has to take back both, or the layer would stay a paint layer or return
        // without its stickers.
        ASSERT_EQ(steps.size(), stepsBefore + 2);
        EXPECT_EQ(steps[steps.size() - 2], 10u) << "the clear mark";
        EXPECT_EQ(steps.back(), 28u) << "one removal step holds every sticker";

        // One undo gives the sticker layer back with its stickers in their order, rendered again.
        ASSERT_EQ(Undo(), kResultOK);
        // The layer is looked up again by index after each undo and redo, because a pointer from
        // before the clear may no longer be the layer in the stack.
        ASSERT_NE(StickersAt(m_nLayer), nullptr);
        EXPECT_EQ(LayerBaseAt(m_nLayer)->GetType(), kLayerTypeSticker);
        const std::vector<SStickerPlacement> back = Placements(m_nLayer);
        ASSERT_EQ(back.size(), placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(SamePlacement(back[i], placed[i])) << i;
            EXPECT_NE(StickersAt(m_nLayer)->InstanceAt(static_cast<int32_t>(i))->pRendered, nullptr) << i;
        }
        EXPECT_EQ(StickersAt(m_nLayer)->IsEmpty(), count == 0 ? 1 : 0);

        // Redo clears it again, and a second undo still brings the same stickers back.
        ASSERT_EQ(Redo(), kResultOK);
        // The redo must leave the removal step able to give the stickers back once more; the undo
        // that follows checks this.
        EXPECT_EQ(LayerBaseAt(m_nLayer)->GetType(), kLayerTypePaint);
        EXPECT_EQ(StickersAt(m_nLayer), nullptr);
        ASSERT_EQ(Undo(), kResultOK);
        const std::vector<SStickerPlacement> again = Placements(m_nLayer);
        ASSERT_EQ(again.size(), placed.size());
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_TRUE(SamePlacement(again[i], placed[i])) << i;
    }
}

// The answer goes to the middle one of three stickers, so a change that spills over to either
// neighbour is noticed.
TEST_F(StickerAnswers, TheShadowEditorsAnswerChangesTheSelectedStickerHeldToItsRanges)
{
    struct Case {
        ShadowAnswer answer;
        // The stored colour has the opacity in its top byte and the answer's colour in the lower
        // three. 0.5 gives 127.5, rounded to 0x80; 0.002 gives 0.51, rounded to 0x01; 1.7 is held
        // to 1 and gives 0xFF; a NaN gives 0.
        uint32_t colour;
        // Softness is held to 0 to 50, so 80 becomes 50 and -3 becomes 0, and a NaN becomes 0.
        // Offsets are held to -20 to 20, so 500 and -500 become 20 and -20.
        float softness;
        int32_t x, y;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { { 1, 0x00336699u, 0.5f, 7.0f, 3, -4 }, 0x80336699u, 7.0f, 3, -4 },
        // The answer's own alpha is not the opacity; opacity above 1, softness and offsets beyond
        // their ranges are held.
        { { 0, 0xFF112233u, 1.7f, 80.0f, 500, -500 }, 0xFF112233u, 50.0f, 20, -20 },
        { { 1, 0x00123456u, nan, -3.0f, 0, 0 }, 0x00123456u, 0.0f, 0, 0 },
        { { 1, 0x00ABCDEFu, 0.002f, nan, 1, 1 }, 0x01ABCDEFu, 0.0f, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        Restart();
        Place(3);
        const std::vector<SStickerPlacement> before = Placements(m_nLayer);
        EXPECT_EQ(Choose(CStickerManager::kEntryShadow, 1), 2);
        EXPECT_EQ(stickers->SelectedInstance(), 1);
        // Counted after the popup entry is chosen, so the one step expected below is the answer's
        // own.
        const size_t steps = StepTypes(backbone->GetUndoManager()).size();
        ASSERT_EQ(AnswerShadow(c.answer), kResultOK);

        const std::vector<SStickerPlacement> after = Placements(m_nLayer);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[1].nShadowColour, c.colour);
        // An exact comparison also catches a NaN that got through, since a NaN equals nothing.
        EXPECT_EQ(after[1].fShadowSoftness, c.softness);
        EXPECT_EQ(after[1].nShadowOffsetX, c.x);
        EXPECT_EQ(after[1].nShadowOffsetY, c.y);
        EXPECT_EQ(after[1].fX, before[1].fX) << "only the shadow changes";
        EXPECT_TRUE(SamePlacement(after[0], before[0]));
        EXPECT_TRUE(SamePlacement(after[2], before[2]));
        const std::vector<uint32_t> types = StepTypes(backbone->GetUndoManager());
        ASSERT_EQ(types.size(), steps + 1);
        EXPECT_EQ(types.back(), 29u) << "a change step, the sticker keeping its place";

        // Undo must restore the whole record byte for byte, not just the shadow fields, and redo
        // must give exactly the held values rather than the raw answer.
        ASSERT_EQ(Undo(), kResultOK);
        EXPECT_TRUE(SamePlacement(Placements(m_nLayer)[1], before[1]));
        ASSERT_EQ(Redo(), kResultOK);
        EXPECT_TRUE(SamePlacement(Placements(m_nLayer)[1], after[1]));
    }
}

// Hue is taken over as it is, while lightness and saturation are measured from 0.5, so a picker
// left in the middle changes nothing.
TEST_F(StickerAnswers, TheColourPickersAnswerShiftsTheSelectedStickersColourAroundTheMiddle)
{
    struct Case {
        CColourFloats colour;
        // The shift is computed first and held afterwards: lightness 2.0 gives 1.5, held to 1, and
        // saturation -1.0 gives -1.5, held to -1. A NaN becomes a shift of 0 for its own component
        // only; the 0.75 beside it still gives 0.25.
        float hue, lightness, saturation;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { { 0, 0, 0, 0.25f, 0.8f, 0.1f, 1 }, 0.25f, 0.8f - 0.5f, 0.1f - 0.5f },
        { { 0, 0, 0, 0.0f, 0.5f, 0.5f, 1 }, 0.0f, 0.0f, 0.0f }, // the middle: no shift
        // Shifts are held to [-1, 1]; a value that is not a number shifts nothing.
        { { 0, 0, 0, 1.5f, 2.0f, -1.0f, 1 }, 1.0f, 1.0f, -1.0f },
        { { 0, 0, 0, nan, nan, 0.75f, 1 }, 0.0f, 0.0f, 0.25f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        Restart();
        Place(2);
        const std::vector<SStickerPlacement> before = Placements(m_nLayer);
        // The first sticker is selected here, and the second must keep its bytes.
        EXPECT_EQ(Choose(CStickerManager::kEntryColour, 0), 2);
        const size_t steps = StepTypes(backbone->GetUndoManager()).size();
        ASSERT_EQ(AnswerColour(c.colour), kResultOK);

        const std::vector<SStickerPlacement> after = Placements(m_nLayer);
        EXPECT_EQ(after[0].fHue, c.hue);
        EXPECT_EQ(after[0].fLightness, c.lightness);
        EXPECT_EQ(after[0].fSaturation, c.saturation);
        EXPECT_EQ(after[0].nShadowColour, before[0].nShadowColour) << "only the colour shifts change";
        EXPECT_TRUE(SamePlacement(after[1], before[1]));
        const std::vector<uint32_t> types = StepTypes(backbone->GetUndoManager());
        ASSERT_EQ(types.size(), steps + 1);
        EXPECT_EQ(types.back(), 29u);
        ASSERT_EQ(Undo(), kResultOK);
        EXPECT_TRUE(SamePlacement(Placements(m_nLayer)[0], before[0]));
    }
}

// An answer can arrive when nothing was selected, or after the selected sticker or its whole layer
// has gone. The manager has to accept it and leave both the stickers and the undo history alone.
TEST_F(StickerAnswers, AnAnswerWithoutItsStickerChangesNothing)
{
    // These values would show if they were applied: the shadow colour would become 0xFFFF0000, and
    // the colour answer would shift hue by 0.5 and lightness and saturation by 0.4 each.
    const ShadowAnswer shadow { 1, 0x00FF0000u, 1.0f, 9.0f, 5, 5 };
    const CColourFloats colour { 0, 0, 0, 0.5f, 0.9f, 0.9f, 1 };
    enum class Gone { NeverSelected, StickerDeleted, LayerCleared };
    for (Gone gone : { Gone::NeverSelected, Gone::StickerDeleted, Gone::LayerCleared }) {
        SCOPED_TRACE(static_cast<int>(gone));
        Restart();
        Place(2);
        // The selection is made first and its sticker or layer removed afterwards, so the manager
        // has had a target that no longer exists. Deleting instance 1 of two leaves only instance
        // 0.
        if (gone != Gone::NeverSelected)
            EXPECT_EQ(Choose(CStickerManager::kEntryShadow, 1), 2);
        if (gone == Gone::StickerDeleted)
            EXPECT_EQ(Choose(CStickerManager::kEntryDelete, 1), 2);
        if (gone == Gone::LayerCleared)
            ASSERT_EQ(Clear(m_nLayer), kResultOK);
        // Taken after the removal, so that the removal's own changes and steps are not blamed on
        // the answers. For a cleared layer the list is empty both times, and the step count is
        // what can reveal a change.
        const std::vector<SStickerPlacement> before = Placements(m_nLayer);
        const size_t steps = StepTypes(backbone->GetUndoManager()).size();

        // A late answer is no error to the editors: both messages still return kResultOK.
        EXPECT_EQ(AnswerShadow(shadow), kResultOK);
        EXPECT_EQ(AnswerColour(colour), kResultOK);
        const std::vector<SStickerPlacement> after = Placements(m_nLayer);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(SamePlacement(after[i], before[i])) << i;
        EXPECT_EQ(StepTypes(backbone->GetUndoManager()).size(), steps) << "no step recorded";
    }
}

} // namespace
