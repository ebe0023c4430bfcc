// Merge down, merge group, merge all, duplicate and rasterise, driven through the layer messages: which
// layers remain, their names, looks and cells (golden on small stacks), the current index, and the undo
// recorder told before each change.

#include "LayerCommandSupport.h"

#include <canvas/LayerMessages.h>

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using layercmd::Describe;
using layercmd::kHeight;
using layercmd::kWidth;
using layercmd::LayerCommandFixture;
using layercmd::Narrow;

// Opaque cells of three colours, with distinct thickness, sheen and metal.
const PaintCell kRed { 0xFFC01010u, 40, 0x20, 3 };
// Blue is thinner than red (30 against 40), so painting it over red shows which thickness
// survives. Its sheen 0x41 has bit 0 set, which lies outside the sheen bits 1-7 and carries the
// cell's flag, so the flag is followed through the merges too.
const PaintCell kBlue { 0xFF1020C0u, 30, 0x41, 5 };
const PaintCell kGreen { 0xFF10A020u, 50, 0x60, 7 };

// The cells expected at (x, y); every other cell empty.
using Golden = std::map<std::pair<int32_t, int32_t>, PaintCell>;

// Compares the whole layer, not just the painted cells, so a stray cell fails as surely as a
// missing one. An ASSERT in this helper returns only from the helper; the calling test carries on
// after it.
void ExpectCells(CLayer& layer, const Golden& golden, const char* what)
{
    // The size comes first because the loop below indexes by kWidth and kHeight; a smaller layer
    // would be read past the end of its cells.
    ASSERT_EQ(layer.GetWidth(), kWidth) << what;
    ASSERT_EQ(layer.GetHeight(), kHeight) << what;
    const std::vector<PaintCell> cells = layertest::AllCells(layer);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const PaintCell& cell = cells[static_cast<size_t>(y * kWidth + x)];
            // The golden map is const, so it is searched with find; operator[] would insert. A
            // position it does not name must hold a default PaintCell.
            auto found = golden.find({ x, y });
            const PaintCell expected = found == golden.end() ? PaintCell {} : found->second;
            EXPECT_EQ(cell.colour, expected.colour) << what << " at " << x << "," << y;
            EXPECT_EQ(cell.thickness, expected.thickness) << what << " at " << x << "," << y;
            EXPECT_EQ(cell.sheen, expected.sheen) << what << " at " << x << "," << y;
            EXPECT_EQ(cell.metal, expected.metal) << what << " at " << x << "," << y;
        }
    }
}

// Pair sends the two-layer messages and Paint places single cells. The four-argument Paint hides
// the fixture's Paint(index), which is why the tests spell out LayerCommandFixture::Paint when
// they want the layer itself.
class LayerMergeCommand : public LayerCommandFixture {
public:
    // The record goes by pointer because the handler writes the indices it settled on back into
    // it. The caller gets that copy through written whatever the result was.
    int32_t Pair(uint32_t id, int32_t source, int32_t target, LayerPairRecord* written = nullptr)
    {
        LayerPairRecord record { source, 0, target };
        int32_t result = SendRecord(id, &record);
        if (written)
            *written = record;
        return result;
    }
    void Paint(int32_t index, int32_t x, int32_t y, const PaintCell& cell)
    {
        layertest::PaintCellAt(*LayerCommandFixture::Paint(index), x, y, cell);
    }
};

TEST_F(LayerMergeCommand, MergeDownCompositesTheUpperLayerIntoTheLower)
{
    Build("P:Low P:High P:Top", 2);
    Paint(0, 1, 1, kRed);
    Paint(1, 1, 1, kBlue);
    Paint(1, 3, 2, kGreen);
    // Taken after painting and before the command. The recorder keeps its own description at the
    // moment it is called, so equality further down proves it was told while the stack was still
    // untouched.
    const std::string before = Describe(manager);

    // The record may name the layers either way round; it comes back upper first.
    LayerPairRecord written;
    // The lower layer is passed as the source here, so the 1 and 0 read back show that the two
    // were swapped.
    EXPECT_EQ(Pair(ResourceIds::kMsgLayerMergeDown, 0, 1, &written), 0);
    EXPECT_EQ(written.source, 1);
    EXPECT_EQ(written.target, 0);
    EXPECT_EQ(Describe(manager), "P:Low P:Top");
    // Top was current at index 2; afterwards the current index is the merged layer, not the layer
    // that used to be current.
    EXPECT_EQ(manager.GetCurrent(), 0);
    // Opaque blue over red keeps blue with the thicker paint; green alone passes through unchanged.
    const PaintCell blueOverRed { kBlue.colour, 40, kBlue.sheen, kBlue.metal };
    ExpectCells(
        *LayerCommandFixture::Paint(0), Golden { { { 1, 1 }, blueOverRed }, { { 3, 2 }, kGreen } }, "merge down");
    // An ASSERT, since the lines below index calls[0] and would read an empty vector otherwise.
    ASSERT_EQ(undo.calls.size(), 1u);
    EXPECT_EQ(undo.calls[0].name, "LayerMerge");
    EXPECT_EQ(undo.calls[0].a, 1);
    EXPECT_EQ(undo.calls[0].b, 0);
    EXPECT_EQ(undo.calls[0].stackBefore, before);
    EXPECT_EQ(sink.notices.back().id, ResourceIds::kMsgLayerStackChanged);
    EXPECT_EQ(sink.notices.back().extra, 1);
}

// Each refusal must leave the stack as it was and record no undo step. The result of Pair is not
// checked; a case is judged by the stack, the recorder and the locked notice.
TEST_F(LayerMergeCommand, MergeDownEdges)
{
    struct Case {
        const char* what;
        const char* stack;
        int32_t upper, lower;
        // Sets the paint lock on the lower layer before the merge; only this kind of refusal is
        // expected to send a locked notice, and exactly one.
        bool lockLower;
        const char* after;
        bool recorded;
    };
    const Case cases[] = {
        { "onto a group end marker", "P:A E P:M G:Grp", 2, 1, false, "P:A E P:M G:Grp", false },
        { "a group start onto its member", "P:A E P:M G:Grp", 3, 2, false, "P:A E P:M G:Grp", false },
        { "onto a locked layer", "P:A P:B", 1, 0, true, "P:A P:B", false },
        { "onto itself", "P:A P:B", 1, 1, false, "P:A P:B", false },
        // Text layers take part as pixels: the lower one is rasterised first, then the upper one.
        { "text onto paint", "P:A T:Words", 1, 0, false, "P:A", true },
        { "paint onto text", "T:Words P:B", 1, 0, false, "P:Words", true },
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so recorded steps and notices would add up from case to
        // case without this.
        Reset();
        Build(c.stack, 0);
        if (c.lockLower)
            Layer(c.lower)->SetPaintLocked(1);
        Pair(ResourceIds::kMsgLayerMergeDown, c.upper, c.lower);
        EXPECT_EQ(Describe(manager), c.after) << c.what;
        EXPECT_EQ(undo.calls.size(), c.recorded ? 1u : 0u) << c.what;
        EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerLockedNotice), c.lockLower ? 1 : 0) << c.what;
        // Merging onto text must leave a paint layer with the text's name, as in T:Words becoming
        // P:Words. The refused stacks hold no text, so the check matters for the last two cases.
        for (CLayerBase* layer : manager.GetLayers())
            EXPECT_NE(layer->GetType(), kLayerTypeText) << c.what;
    }
}

// Cells are painted into the text layer as well, once as the upper layer and once as the lower.
// The two cells do not overlap, so both must come through unchanged, with no blending involved.
TEST_F(LayerMergeCommand, MergeDownRasterisesTextFirst)
{
    const char* stacks[] = { "P:A T:Words", "T:Words P:B" };
    for (const char* stack : stacks) {
        Reset();
        Build(stack, 0);
        Paint(0, 0, 0, kRed);
        Paint(1, 5, 2, kGreen);
        Pair(ResourceIds::kMsgLayerMergeDown, 1, 0);
        ASSERT_EQ(manager.GetCount(), 1) << stack;
        EXPECT_EQ(Layer(0)->GetType(), kLayerTypePaint) << stack;
        ExpectCells(*LayerCommandFixture::Paint(0), Golden { { { 0, 0 }, kRed }, { { 5, 2 }, kGreen } }, stack);
    }
}

// The command takes the index of the group start, which lies above its members, with the end
// marker below them. For start 4 in the first case, entries 1 to 4 become one layer at index 1 and
// Top moves from 5 to 2. A group without members gives a layer without a name.
TEST_F(LayerMergeCommand, MergeGroupReplacesTheGroupByOneLayer)
{
    struct Case {
        const char* what;
        const char* stack;
        int32_t start;
        const char* after;
        int32_t current;
        // A null name marks a refused case: no step may be recorded.
        const char* undo;
    };
    const Case cases[] = {
        { "paint members", "P:Low E P:M1 P:M2 G:Grp P:Top", 4, "P:Low P:Grp P:Top", 1, "MergeLayerRange" },
        { "text members only", "P:Low E T:Words G:Grp", 3, "P:Low P:Grp", 1, "MergeLayerRange" },
        { "no members", "P:Low E G:Grp", 2, "P:Low P", 1, "MergeLayerRange" },
        { "not a group start", "P:Low E P:M G:Grp", 2, "P:Low E P:M G:Grp", 0, nullptr },
        { "a group without its end", "P:Low P:M G:Grp", 2, "P:Low P:M G:Grp", 0, nullptr },
    };
    for (const Case& c : cases) {
        Reset();
        // Layer 0 is current at the start, so an expected current of 1 shows the move to the
        // merged layer, and 0 shows that a refusal left it alone.
        Build(c.stack, 0);
        const std::string before = Describe(manager);
        SendIndex(ResourceIds::kMsgLayerMergeGroup, c.start);
        EXPECT_EQ(Describe(manager), c.after) << c.what;
        EXPECT_EQ(manager.GetCurrent(), c.current) << c.what;
        if (c.undo) {
            ASSERT_EQ(undo.calls.size(), 1u) << c.what;
            EXPECT_EQ(undo.calls[0].name, c.undo);
            EXPECT_EQ(undo.calls[0].a, c.start);
            EXPECT_EQ(undo.calls[0].stackBefore, before);
        } else {
            EXPECT_TRUE(undo.calls.empty()) << c.what;
        }
    }
}

// The group's opacity, visibility and bump blend move to the merged layer as settings and are not
// worked into the cells. Blue therefore keeps alpha 0xFF although the group stands at 0.5, and the
// cells are filled although the group is hidden.
TEST_F(LayerMergeCommand, MergeGroupKeepsTheGroupsLookAndCells)
{
    Build("P:Low E P:M1 P:M2 G:Grp P:Top", 0);
    Paint(2, 0, 0, kRed);
    Paint(3, 0, 0, kBlue);
    Paint(3, 4, 1, kGreen);
    Paint(0, 2, 2, kGreen);
    CLayerBase* group = Layer(4);
    group->SetOpacity(0.5f);
    group->SetVisible(0);
    group->SetBumpBlend(2);
    Layer(2)->SetBlendMode(0);
    SendIndex(ResourceIds::kMsgLayerMergeGroup, 4);
    // The checks below take index 1 as the merged layer, so the test stops here if the stack has
    // another shape.
    ASSERT_EQ(Describe(manager), "P:Low P:Grp P:Top");
    CLayer* merged = LayerCommandFixture::Paint(1);
    EXPECT_EQ(merged->GetOpacity(), 0.5f);
    EXPECT_EQ(merged->IsVisible(), 0);
    EXPECT_EQ(merged->GetBumpBlend(), 2);
    // The layer below the group is not part of the merge.
    const PaintCell blueOverRed { kBlue.colour, 40, kBlue.sheen, kBlue.metal };
    ExpectCells(*merged, Golden { { { 0, 0 }, blueOverRed }, { { 4, 1 }, kGreen } }, "merge group");
}

TEST_F(LayerMergeCommand, MergeGroupOfTextTakesTheTextLayersSize)
{
    Build("P:Low E T:Words G:Grp", 0);
    // Only the text layer gets this size, so finding 4 by 2 on the merged layer shows that the
    // size came from the member.
    ASSERT_EQ(Layer(2)->SetSize(4, 2), 0);
    SendIndex(ResourceIds::kMsgLayerMergeGroup, 3);
    ASSERT_EQ(Describe(manager), "P:Low P:Grp");
    EXPECT_EQ(Layer(1)->GetWidth(), 4);
    EXPECT_EQ(Layer(1)->GetHeight(), 2);
}

// The result has no name, full opacity and is visible, whatever the layers had. The cell painted
// at 1,1 belongs to the hidden layer and is absent from the golden cells, so hidden layers are
// dropped without leaving a trace.
TEST_F(LayerMergeCommand, MergeAllFlattensTheStack)
{
    Build("P:A E P:M G:Grp P:Top P:Hidden", 3);
    Paint(0, 0, 0, kRed);
    Paint(2, 2, 1, kGreen);
    Paint(4, 5, 2, kBlue);
    Paint(5, 1, 1, kGreen);
    Layer(5)->SetVisible(0);
    const std::string before = Describe(manager);
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerMergeAll, 0, 0, 0, 1), 0);
    ASSERT_EQ(Describe(manager), "P");
    EXPECT_EQ(manager.GetCurrent(), 0);
    CLayer* merged = LayerCommandFixture::Paint(0);
    EXPECT_EQ(merged->GetOpacity(), 1.0f);
    EXPECT_EQ(merged->IsVisible(), 1);
    ExpectCells(*merged, Golden { { { 0, 0 }, kRed }, { { 2, 1 }, kGreen }, { { 5, 2 }, kBlue } }, "merge all");
    ASSERT_EQ(undo.calls.size(), 1u);
    EXPECT_EQ(undo.calls[0].name, "MergeAllLayers");
    // Six entries were in the stack before the merge, both group markers counted.
    EXPECT_EQ(undo.calls[0].a, 6);
    EXPECT_EQ(undo.calls[0].stackBefore, before);
    EXPECT_EQ(sink.notices.back().id, ResourceIds::kMsgLayerStackChanged);

    // One layer: nothing to merge, nothing recorded.
    undo.calls.clear();
    EXPECT_EQ(manager.MergeAllLayers(true), kResultOK);
    EXPECT_TRUE(undo.calls.empty());
}

TEST_F(LayerMergeCommand, FailedMergeAllLeavesStackAndHistoryAsTheyWere)
{
    Build("P:A P:B", 1);
    // A stack whose top slot lost its layer cannot be composited.
    EXPECT_EQ(kResultOK, manager.GetLayers().Add(nullptr));
    // A copy of the pointers, not of the names, so the comparison after the failure also catches a
    // layer that was swapped for a similar one.
    std::vector<CLayerBase*> layers(manager.GetLayers().begin(), manager.GetLayers().end());
    EXPECT_NE(manager.MergeAllLayers(true), kResultOK);
    EXPECT_EQ(std::vector<CLayerBase*>(manager.GetLayers().begin(), manager.GetLayers().end()), layers);
    EXPECT_EQ(manager.GetCurrent(), 1);
    // The step kept before the composite is dropped again.
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "MergeAllLayers", "DiscardLastStep" }));
    EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerStackChanged), 0);
    // Slot 2 is the null entry added above; it is taken out before the fixture is torn down.
    manager.GetLayers().RemoveAt(2);
}

// The target is the position where the copy is inserted, and it is also the index written back.
// Source 0 to target 1 puts the copy straight above Sky and pushes the unnamed layer to 2.
TEST_F(LayerMergeCommand, DuplicateLayersWithCopyNames)
{
    Build("P:Sky P", 0);
    Paint(0, 3, 1, kBlue);
    LayerPairRecord written;
    EXPECT_EQ(Pair(ResourceIds::kMsgLayerDuplicate, 0, 1, &written), 0);
    EXPECT_EQ(Describe(manager), "P:Sky P:Sky copy P");
    EXPECT_EQ(manager.GetCurrent(), 1);
    EXPECT_EQ(written.target, 1);
    ExpectCells(*LayerCommandFixture::Paint(1), Golden { { { 3, 1 }, kBlue } }, "copy");
    ExpectCells(*LayerCommandFixture::Paint(0), Golden { { { 3, 1 }, kBlue } }, "source");
    ASSERT_EQ(undo.calls.size(), 1u);
    EXPECT_EQ(undo.calls[0].name, "LayersInserted");

    // A copy of a copy counts up; a layer without a name gives a copy without one.
    Pair(ResourceIds::kMsgLayerDuplicate, 1, 2);
    // Position 9 is past the four entries, so the copy goes on top. The source is again "Sky
    // copy", and since "Sky copy 1" is already taken the new name ends in 2.
    Pair(ResourceIds::kMsgLayerDuplicate, 1, 9);
    // By now the unnamed layer is at index 3; its copy goes to the bottom and moves every other
    // entry up by one.
    Pair(ResourceIds::kMsgLayerDuplicate, 3, 0);
    EXPECT_EQ(Describe(manager), "P P:Sky P:Sky copy P:Sky copy 1 P P:Sky copy 2");
}

// Duplicating a group start copies its whole range, end marker to start. The start's name gains
// "copy", while members get a number. The written target is the copied start: four entries
// inserted at 5 fill 5 to 8, giving 8; inserted at 0 they give 3. An end marker alone copies
// nothing and leaves the target as sent.
TEST_F(LayerMergeCommand, DuplicateGroupsKeepTheirOrder)
{
    struct Case {
        const char* what;
        int32_t source, target;
        const char* after;
        int32_t writtenTarget;
    };
    const Case cases[] = {
        { "above", 4, 5, "P:Low E P:M1 P:M2 G:Grp E P:M1 1 P:M2 1 G:Grp copy", 8 },
        { "at the bottom", 4, 0, "E P:M1 1 P:M2 1 G:Grp copy P:Low E P:M1 P:M2 G:Grp", 3 },
        { "an end marker alone", 1, 5, "P:Low E P:M1 P:M2 G:Grp", 5 },
    };
    for (const Case& c : cases) {
        Reset();
        Build("P:Low E P:M1 P:M2 G:Grp", 0);
        Paint(2, 1, 0, kRed);
        LayerPairRecord written;
        Pair(ResourceIds::kMsgLayerDuplicate, c.source, c.target, &written);
        EXPECT_EQ(Describe(manager), c.after) << c.what;
        EXPECT_EQ(written.target, c.writtenTarget) << c.what;
        // Describe shows an end marker as a bare E, so its name is checked here: copies keep the
        // fixed marker name with no suffix.
        for (CLayerBase* layer : manager.GetLayers()) {
            if (layer->GetType() == kLayerTypeGroupEnd) {
                EXPECT_EQ(Narrow(layer->GetName()), "</Layer group>") << c.what;
            }
        }
    }
    // The copied member carries the member's cells.
    ExpectCells(*LayerCommandFixture::Paint(2), Golden { { { 1, 0 }, kRed } }, "member");
}

TEST_F(LayerMergeCommand, RasteriseOnlyTheLayerOrTheGroupsOwnRange)
{
    struct Case {
        const char* what;
        // A group start covers its range down to the end marker, and -1 covers the whole stack.
        // Index 1 is the end marker itself, which replaces nothing and does not spread to the
        // group.
        int32_t index;
        const char* after;
        // The indices in the order they were recorded. Each text layer is replaced one for one, so
        // no index shifts while the stack is worked through.
        std::vector<int32_t> replaced;
    };
    const Case cases[] = {
        { "one layer", 1, "T:Below E T:In P:In2 G:Grp T:Above", {} },
        { "one text layer", 5, "T:Below E T:In P:In2 G:Grp P:Above", { 5 } },
        { "a group", 4, "T:Below E P:In P:In2 G:Grp T:Above", { 2 } },
        { "every layer", -1, "P:Below E P:In P:In2 G:Grp P:Above", { 0, 2, 5 } },
    };
    for (const Case& c : cases) {
        Reset();
        Build("T:Below E T:In P:In2 G:Grp T:Above", 0);
        Paint(2, 4, 2, kGreen);
        EXPECT_EQ(manager.RasteriseLayerOrGroup(c.index), 0) << c.what;
        EXPECT_EQ(Describe(manager), c.after) << c.what;
        std::vector<int32_t> recorded;
        for (const auto& call : undo.calls) {
            EXPECT_EQ(call.name, "LayerReplacement");
            recorded.push_back(call.a);
        }
        EXPECT_EQ(recorded, c.replaced) << c.what;
        // One notice for each call, carrying the index that was asked for, even when no layer was
        // replaced.
        ASSERT_EQ(sink.Count(ResourceIds::kMsgLayerRasterise), 1) << c.what;
        EXPECT_EQ(sink.notices.back().data, c.index) << c.what;
        ExpectCells(*LayerCommandFixture::Paint(2), Golden { { { 4, 2 }, kGreen } }, c.what);
    }
}

// A locked text layer and an index past the three entries both answer 0 yet change nothing, so the
// result alone does not tell whether a layer was rasterised. Just the first command leaves an undo
// step.
TEST_F(LayerMergeCommand, RasteriseCommandAndLocks)
{
    Build("P:A T:Words T:Locked", 0);
    Layer(2)->SetLockAll(1);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerRasterise, 1), 0);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerRasterise, 2), 0);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerRasterise, 7), 0);
    EXPECT_EQ(Describe(manager), "P:A P:Words T:Locked");
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "LayerReplacement" }));
    EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerLockedNotice), 1);
}

} // namespace
