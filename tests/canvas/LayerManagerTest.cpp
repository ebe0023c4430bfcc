/*
 * Exercises the layer stack by calling it directly: new documents, adding, removing and retyping
 * layers, group nesting, counting, naming, paging, and what reaches the undo recorder and the
 * notice host. Many tests are tables in which a row builds a stack from a string of letters, makes
 * a call and compares the outcome. Index 0 is the bottom layer, so a group reads upwards as end
 * marker, members, start: in "pepo" the group spans 1 to 3. Build clears both logs as its last
 * step, so entries found later come from the test's own calls. Opacity or visibility set on a
 * layer shows in the group states after Normalise.
 */
#include <canvas/CLayerManager.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <imaging/CImage8.h>
#include <tests/canvas/LayerManagerTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <string>
#include <vector>

using lmtest::Notice;
using lmtest::Utf8;

namespace {

// GoogleTest constructs a new fixture for each test, so no stack or log carries over between
// tests. Rows within one test do share the stack, which is why they call Build or NewDocument
// again.
class LayerManagerTest : public lmtest::StackFixture { };

// An opaque, non-empty cell. The tests that look at IsPagedIn paint it first, so that the layers
// concerned hold content.
PaintCell Wet()
{
    PaintCell cell {};
    cell.colour = 0xFF336699u;
    cell.thickness = 100;
    return cell;
}

TEST_F(LayerManagerTest, NewDocumentMakesOnePaintLayerFromThePaperRecord)
{
    struct Case {
        int32_t autoName;
        const char* name;
    };
    // With automatic naming off the first layer has an empty name; with it on, it gets the
    // first-layer text from the string table of NamesApp, not the plain "Layer" text.
    for (const Case& c : { Case { 0, "" }, Case { 1, "Background" } }) {
        SCOPED_TRACE(c.autoName);
        CColouredPaperInfo paper;
        paper.fStrength = 0.25f;
        CCanvasPresetInfo record;
        // The top byte is zero here, so the 0xFF123456 expected below shows that the stack sets
        // the alpha itself.
        record.nColour = 0x00123456u;
        record.nOpacity = 128;
        record.fScale = 0.25f;
        record.fDepth = -0.3f;
        record.fShine = 0.7f;
        record.fReflect = 0.1f;
        record.sName = vCString(u"Linen");
        record.pPaperInfo = &paper;
        CProjectInfo project { 40, 30, &record };
        stack.SetAutoName(c.autoName);
        // A stack that held layers is emptied first.
        Build("pop", 2);
        ASSERT_EQ(stack.NewDocument(&project), kResultOK);

        ASSERT_EQ(stack.GetCount(), 1);
        EXPECT_EQ(stack.GetCurrent(), 0);
        // Paper depth and scale are read through CLayer, so the cast depends on slot 0 holding a
        // paint layer. The count assertion above has already ended the test if the slot does not
        // exist.
        auto* layer = static_cast<CLayer*>(stack.GetLayers()[0]);
        EXPECT_EQ(layer->GetType(), kLayerTypePaint);
        EXPECT_EQ(layer->GetWidth(), 40);
        EXPECT_EQ(layer->GetHeight(), 30);
        EXPECT_EQ(Utf8(layer->GetName()), c.name);
        EXPECT_EQ(layer->GetFreshFlag(), 1);
        EXPECT_FLOAT_EQ(layer->GetPaperDepth(), -0.3f);
        EXPECT_FLOAT_EQ(layer->GetPaperScale(), 0.25f);
        // The paper colour is always opaque; the opacity is a fraction of 255.
        EXPECT_EQ(stack.GetPaperColour(), 0xFF123456u);
        EXPECT_FLOAT_EQ(stack.GetPaperOpacity(), 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(stack.GetPaperScale(), 0.25f);
        EXPECT_FLOAT_EQ(stack.GetPaperDepth(), -0.3f);
        EXPECT_FLOAT_EQ(stack.GetPaperShine(), 0.7f);
        EXPECT_FLOAT_EQ(stack.GetPaperReflect(), 0.1f);
        EXPECT_EQ(Utf8(stack.GetPaperName()), "Linen");
        EXPECT_FLOAT_EQ(stack.GetPaperInfo().fStrength, 0.25f);
        // Without a grain in the record and without the default grain resource there is none.
        EXPECT_EQ(stack.GetPaperGrain(), nullptr);
    }
}

TEST_F(LayerManagerTest, NewDocumentWithoutARecordTakesTheDefaultPaperAndCopiesAGrain)
{
    // With a null record the paper values come from the stack itself. The checks below pin those
    // defaults, so changing one in the stack means changing it here too.
    CProjectInfo plain { 8, 8, nullptr };
    ASSERT_EQ(stack.NewDocument(&plain), kResultOK);
    EXPECT_EQ(stack.GetPaperColour(), 0xFFFFFFFAu);
    EXPECT_FLOAT_EQ(stack.GetPaperShine(), 0.3f);
    EXPECT_FLOAT_EQ(stack.GetPaperDepth(), 0.5f);
    EXPECT_FLOAT_EQ(stack.GetPaperScale(), 0.5f);
    EXPECT_FLOAT_EQ(stack.GetPaperOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(stack.GetPaperInfo().fScale, 0.5f);
    EXPECT_FLOAT_EQ(stack.GetPaperInfo().fStrength, 1.0f);

    CImage8 grain(4, 4);
    ASSERT_TRUE(grain.IsValid());
    CCanvasPresetInfo record;
    // The record only points at this local image. The stack has to make its own copy during
    // NewDocument, because its paper outlives the image.
    record.pGrain = &grain;
    CProjectInfo project { 8, 8, &record };
    ASSERT_EQ(stack.NewDocument(&project), kResultOK);
    ASSERT_NE(stack.GetPaperGrain(), nullptr);
    EXPECT_NE(stack.GetPaperGrain(), &grain) << "the grain is copied, never shared";
    EXPECT_EQ(stack.GetPaperGrain()->Width(), 4);
    EXPECT_EQ(stack.NewDocument(nullptr), kResultBadArgument);
}

// The calls differ in their flags. The three with the second argument true and the last one false
// are logged as "new", the one with the last argument true as "inserted", and the one with the
// second argument false not at all. The log keeps the type as it was passed, hence -1 and not the
// paint type that results.
TEST_F(LayerManagerTest, AddedLayersAreNamedUniquelyAndRecordedForUndo)
{
    stack.SetAutoName(1);
    Build("p");
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(stack.AddLayer(true, true, -1, i, false), kResultOK);
    ASSERT_EQ(stack.AddLayer(false, true, kLayerTypeGroupOpen, 4, true), kResultOK);
    // Index 9 lies beyond the five layers present, so the layer goes on top at index 5. Its name
    // comes from the same "Group" text as the open start, which is already taken, so it becomes
    // "Group 1".
    ASSERT_EQ(stack.AddLayer(false, false, kLayerTypeGroupClosed, 9, false), kResultOK);

    const char* names[] = { "", "Layer", "Layer 1", "Layer 2", "Group", "Group 1" };
    ASSERT_EQ(stack.GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Utf8(stack.GetLayers()[i]->GetName()), names[i]) << i;
    EXPECT_EQ(stack.GetLayers()[1]->GetFreshFlag(), 1) << "type -1 asks for an update";
    EXPECT_EQ(stack.GetLayers()[4]->GetBlendMode(), CLayerManager::kGroupStartBlendMode);
    EXPECT_EQ(stack.GetCurrent(), 3) << "only makeCurrent moves the current layer";
    EXPECT_EQ(undo.calls, (std::vector<std::string> { "new 1 -1", "new 2 -1", "new 3 -1", "inserted 4 1" }));

    // Without autoName content layers stay unnamed; group starts are always named.
    stack.SetAutoName(0);
    ASSERT_EQ(stack.AddLayer(true, true, kLayerTypePaint, 0, false), kResultOK);
    EXPECT_EQ(Utf8(stack.GetLayers()[0]->GetName()), "");
    EXPECT_EQ(stack.GetCurrent(), 0);
}

TEST_F(LayerManagerTest, AddingTheOnlyLayerIsNotRecordedAndBadTypesFail)
{
    // Index 5 on an empty stack is also brought into range. Nothing is recorded for undo, although
    // the same flags do record a layer when others exist.
    Build("");
    ASSERT_EQ(stack.AddLayer(true, true, kLayerTypePaint, 5, false), kResultOK);
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_TRUE(undo.calls.empty());
    // Valid types run from 0 to 5, and AddLayer also takes -1, so 6 and -2 are the nearest values
    // outside. A failed call must leave the count as it was.
    EXPECT_EQ(stack.AddLayer(true, true, 6, 0, false), kResultOutOfMemory);
    EXPECT_EQ(stack.AddLayer(true, true, -2, 0, false), kResultOutOfMemory);
    EXPECT_EQ(stack.CreateLayer(0, 7), kResultOutOfMemory);
    EXPECT_EQ(stack.GetCount(), 1);
    ASSERT_EQ(stack.CreateLayer(0, kLayerTypeGroupEnd), kResultOK);
    EXPECT_EQ(Utf8(stack.GetLayers()[0]->GetName()), "</Layer group>");
}

TEST_F(LayerManagerTest, GroupStatesFollowTheMarkersAfterEveryChange)
{
    // Bottom up: paint, outer end, member, inner end, inner member, inner closed start, outer open
    // start, paint on top.
    Build("pepepcop");
    stack.GetLayers()[6]->SetOpacity(0.5f);
    stack.GetLayers()[5]->SetOpacity(0.5f);
    stack.GetLayers()[4]->SetOpacity(0.5f);
    // The pass multiplies opacities down through the groups. Layer 4 gets its own 0.5 times 0.5
    // for start 5 and 0.5 for start 6, which is 0.125; end marker 3 has opacity 1 and gets 0.25
    // from the two starts.
    stack.Normalise();
    struct Row {
        int32_t depth, parent;
        float opacity;
        int32_t listed, visible;
    };
    // A start marker has the depth and parent of the level it sits in, while its end marker counts
    // as inside: start 6 is at depth 0 without a parent, and end 1 is at depth 1 with parent 6.
    const Row rows[] = {
        { 0, -1, 1.0f, 1, 1 }, // 0 paint
        { 1, 6, 0.5f, 1, 1 }, // 1 outer end: listed when its start is
        { 1, 6, 0.5f, 1, 1 }, // 2 outer member
        { 2, 5, 0.25f, 1, 1 }, // 3 inner end: listed like the closed start
        { 2, 5, 0.125f, 0, 1 }, // 4 inside the closed group
        { 1, 6, 0.25f, 1, 1 }, // 5 closed start
        { 0, -1, 0.5f, 1, 1 }, // 6 open start
        { 0, -1, 1.0f, 1, 1 }, // 7 paint
    };
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        LayerGroupState s = StateOf(i);
        EXPECT_EQ(s.nType, stack.GetLayers()[i]->GetType());
        EXPECT_EQ(s.nDepth, rows[i].depth);
        EXPECT_EQ(s.nParent, rows[i].parent);
        EXPECT_FLOAT_EQ(s.fEffectiveOpacity, rows[i].opacity);
        EXPECT_EQ(s.bShown, rows[i].listed);
        EXPECT_EQ(s.bEffectivelyVisible, rows[i].visible);
    }

    // Hiding the outer start hides and pages out everything inside it at the next pass.
    layertest::PaintCellAt(*static_cast<CLayer*>(stack.GetLayers()[4]), 1, 1, Wet());
    // This layer lies outside the group and serves as the control: it must stay paged in while
    // layer 4, painted the same way, is paged out.
    layertest::PaintCellAt(*static_cast<CLayer*>(stack.GetLayers()[0]), 1, 1, Wet());
    stack.GetLayers()[6]->SetVisible(0);
    stack.Normalise();
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(StateOf(i).bEffectivelyVisible, i >= 1 && i <= 6 ? 0 : 1) << i;
    EXPECT_EQ(stack.GetLayers()[4]->IsPagedIn(), 0);
    EXPECT_EQ(stack.GetLayers()[0]->IsPagedIn(), 1);
}

TEST_F(LayerManagerTest, UnmatchedMarkersNeitherHideNorCloseTheRestOfTheStack)
{
    struct Case {
        const char* layers;
        // Depth and parent of every layer from the bottom up.
        std::vector<std::pair<int32_t, int32_t>> states;
    };
    const Case cases[] = {
        // A stray end marker: what lies below it stays at the top level, shown and paged in.
        { "ppep", { { 0, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 } } },
        // A start without an end keeps every layer below it as its member.
        { "pop", { { 1, 1 }, { 0, -1 }, { 0, -1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        Build(c.layers);
        // Only the bottom layer is painted, since it lies below the unmatched marker and would be
        // the one paged out if that marker wrongly hid what is under it.
        layertest::PaintCellAt(*static_cast<CLayer*>(stack.GetLayers()[0]), 2, 2, Wet());
        stack.Normalise();
        for (int32_t i = 0; i < stack.GetCount(); ++i) {
            LayerGroupState s = StateOf(i);
            EXPECT_EQ(s.nDepth, c.states[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(s.nParent, c.states[static_cast<size_t>(i)].second) << i;
            EXPECT_FLOAT_EQ(s.fEffectiveOpacity, 1.0f) << i;
            EXPECT_EQ(s.bShown, 1) << i;
            EXPECT_EQ(s.bEffectivelyVisible, 1) << i;
        }
        EXPECT_EQ(stack.GetLayers()[0]->IsPagedIn(), 1);
        EXPECT_EQ(Types(), c.layers) << "unmatched markers are kept";
    }
}

TEST_F(LayerManagerTest, NormaliseDropsEmptySlotsAndTellsTheInterface)
{
    Build("ppp", 2);
    // The array holds plain pointers, so the slot must be set to null straight after the delete;
    // otherwise Normalise would work on a freed layer.
    delete stack.GetLayers()[1];
    stack.GetLayers()[1] = nullptr;
    stack.Normalise();
    EXPECT_EQ(stack.GetCount(), 2);
    // The current index was 2 and the dropped slot lay below it, so it moves down by one and still
    // names the same layer.
    EXPECT_EQ(stack.GetCurrent(), 1);
    ASSERT_FALSE(notices.notices.empty());
    EXPECT_EQ(notices.notices[0], (Notice { LayerNoticeRoute::UI, ResourceIds::kMsgLayerDelete, 1, 0, 1 }));
}

TEST_F(LayerManagerTest, RemovingKeepsTheCurrentIndexOnALayer)
{
    struct Case {
        const char* layers;
        int32_t current;
        int32_t remove;
        const char* after;
        int32_t currentAfter;
    };
    // In "pepepoop" the markers nest: start 5 pairs with end 3 and start 6 with end 1. Removing 6
    // therefore takes 1 to 6 and leaves "pp", while removing 5 takes 3 to 5 and leaves "pepop".
    // After a plain removal the current index follows its layer, as in 2 to 1 when layer 0 goes;
    // after removing a start it is chosen afresh, so 7 becomes 0.
    const Case cases[] = {
        { "ppp", 2, 2, "pp", 1 },
        { "ppp", 0, 0, "pp", 0 },
        { "ppp", 2, 0, "pp", 1 },
        { "ppp", 0, 2, "pp", 0 },
        { "ppp", 1, 7, "pp", 1 }, // the index is clamped to the top
        { "p", 0, 0, "", 0 },
        // A group start takes its members and end marker with it; the current layer lands on the
        // lowest content layer at or below where it was.
        { "pepop", 4, 3, "pp", 0 },
        { "pepop", 2, 3, "pp", 0 },
        { "pepepoop", 7, 6, "pp", 0 },
        { "pepepoop", 7, 5, "pepop", 0 },
        // Nothing acceptable at or below: the highest content layer above.
        { "eoeop", 3, 3, "eop", 2 },
        // A start without an end marker goes alone: its would-be members stay.
        { "ppo", 2, 2, "pp", 0 },
        { "ppop", 3, 2, "ppp", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layers) + " remove " + std::to_string(c.remove));
        Build(c.layers, c.current);
        stack.RemoveLayerAt(c.remove);
        EXPECT_EQ(Types(), c.after);
        EXPECT_EQ(stack.GetCurrent(), c.currentAfter);
    }
}

TEST_F(LayerManagerTest, RemoveGroupIgnoresEverythingButAGroupStart)
{
    Build("pep", 2);
    // Index 1 is an end marker and index 0 a paint layer. Neither starts a group, so the layers
    // and the current index must stay as they are.
    stack.RemoveGroup(1);
    stack.RemoveGroup(0);
    EXPECT_EQ(Types(), "pep");
    EXPECT_EQ(stack.GetCurrent(), 2);
}

TEST_F(LayerManagerTest, CanDeleteLayerFollowsLocksAndWhatWouldRemain)
{
    struct Case {
        const char* layers;
        int32_t index;
        bool expected;
        const char* lock; // "" none, "all" or "paint" on the layer tested
    };
    // The rule depends on what is deleted. For a content layer, any other content layer is enough,
    // so the paint layer of "pt" may go. For a group start, a paint layer must remain outside the
    // group, so the text layer in "epot" does not help. In "ppo" the start has no end, so both
    // layers below count as inside and nothing is left above.
    const Case cases[] = {
        { "p", 0, false, "" }, // the only content layer
        { "pp", 1, true, "" }, { "ps", 0, true, "" }, // a sticker layer is content too
        { "pt", 0, true, "" }, { "pp", 1, false, "all" }, { "pp", 1, false, "paint" },
        { "pepo", 3, true, "" }, // a paint layer below the group's end
        { "epo", 2, false, "" }, // nothing outside the group
        { "epop", 2, true, "" }, // a paint layer above
        { "epot", 2, false, "" }, // only a paint layer counts
        { "ppo", 2, false, "" }, // no end marker: only layers above count
        { "pepo", 1, false, "" }, // an end marker alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layers) + " " + std::to_string(c.index) + " " + c.lock);
        // Build creates new layers for every row, so a lock set for one row does not reach the
        // next.
        Build(c.layers);
        CLayerBase* layer = stack.GetLayers()[c.index];
        if (std::string(c.lock) == "all")
            layer->SetLockAll(1);
        if (std::string(c.lock) == "paint")
            layer->SetPaintLocked(1);
        EXPECT_EQ(stack.CanDeleteLayer(c.index), c.expected);
    }
    Build("");
    EXPECT_FALSE(stack.CanDeleteLayer(0));
}

TEST_F(LayerManagerTest, CountLayersInAGroupOrTheWholeStack)
{
    // 0 paint, 1 outer end, 2 paint, 3 inner end, 4 text, 5 closed start, 6 open start, 7 paint.
    Build("pepetcop");
    struct Case {
        int32_t group, contentOnly, directOnly, expected;
    };
    // A group's own end marker is not counted, but that of a nested group is: group 6 gives 4 for
    // layers 2, 3, 4 and 5. Direct members are 2 and 5 only, because end 3 belongs to start 5. At
    // the top level the direct count is 3, for layers 0, 6 and 7.
    const Case cases[] = {
        { -1, 0, 0, 8 }, { -1, 0, 1, 3 }, { -1, 1, 0, 4 }, { 6, 0, 0, 4 }, { 6, 0, 1, 2 }, { 6, 1, 0, 2 },
        { 6, 1, 1, 1 }, { 5, 0, 0, 1 }, { 7, 0, 0, 0 }, // not a group start
        { 99, 0, 0, 0 }, // clamped onto the top paint layer
    };
    for (const Case& c : cases) {
        // The count starts at 77, which no row expects, so the rows expecting 0 pass only if
        // CountLayers writes the field.
        LayerCountQuery query { c.group, c.contentOnly, c.directOnly, 77 };
        stack.CountLayers(&query);
        EXPECT_EQ(query.count, c.expected) << c.group << " " << c.contentOnly << " " << c.directOnly;
    }
}

TEST_F(LayerManagerTest, UniqueNamesAndCopyNames)
{
    struct Case {
        std::vector<const char16_t*> names;
        const char16_t* base;
        bool copyMode;
        const char* expected;
    };
    // In copy mode a name already ending in the copy word, with or without a number, is counted on
    // from there even if no layer has that name: "Sky Copy 3" gives 4, or 5 when 4 is taken. Any
    // other ending gets the word appended, as with "Sky Copy x". The last row goes past the
    // largest signed 32-bit number, so the counter must not wrap.
    const Case cases[] = {
        { {}, u"  Sky\t\r\n", false, "Sky" },
        { { u"Sky" }, u"Sky", false, "Sky 1" },
        { { u"sky", u" SKY 1\t" }, u"Sky", false, "Sky 2" }, // trimmed, any case
        { { u"Sky" }, u" \t ", false, "" },
        { {}, u"Sky", true, "Sky Copy" },
        { { u"Sky Copy" }, u"Sky", true, "Sky Copy 1" },
        { {}, u"Copy", true, "Copy" }, // one word equal to the copy word
        { {}, u"copy", true, "copy Copy" }, // ... compared case-sensitively
        { {}, u"Sky Copy", true, "Sky Copy 1" },
        { { u"Sky copy 1" }, u"Sky copy", true, "Sky copy 2" },
        { {}, u"Sky Copy 3", true, "Sky Copy 4" },
        { { u"Sky Copy 4" }, u"Sky Copy 3", true, "Sky Copy 5" },
        { {}, u"Sky Copy x", true, "Sky Copy x Copy" },
        { {}, u"Sky Copy 2147483647", true, "Sky Copy 2147483648" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vCString(c.base).ToUTF8() + (c.copyMode ? " (copy)" : ""));
        // One layer more than there are names, so the stack holds a layer even for a row without
        // names.
        Build(std::string(c.names.size() + 1, 'p'));
        for (size_t i = 0; i < c.names.size(); ++i)
            stack.GetLayers()[static_cast<int32_t>(i)]->SetName(vCString(c.names[i]));
        // The output starts with text in it, so the row with a blank base shows that the old value
        // is replaced by an empty name.
        vCString out(u"stale");
        stack.MakeUniqueLayerName(out, vCString(c.base), c.copyMode);
        EXPECT_EQ(Utf8(out), c.expected);
    }
}

TEST_F(LayerManagerTest, FindPaintLayerSelectsTheNearestOneThroughTheBackbone)
{
    struct Case {
        const char* layers;
        int32_t index;
        bool withText;
        int32_t found; // -1 none
        bool selects;
    };
    const Case cases[] = {
        { "pp", 1, false, 1, false },
        { "pp", 9, false, 1, false }, // clamped
        { "po", 1, false, 0, true }, // below first
        { "tp", 0, false, 1, true }, // then above
        { "tp", 0, true, 0, false }, // text counts with the flag
        { "eso", 2, true, 1, true },
        { "eo", 1, true, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layers) + " " + std::to_string(c.index));
        Build(c.layers);
        CLayerBase* layer = stack.FindPaintLayerAtOrBelow(c.index, c.withText);
        EXPECT_EQ(layer, c.found < 0 ? nullptr : stack.GetLayers()[c.found]);
        // A notice is due only when the layer found is not the one asked for after clamping. The
        // current layer does not matter: Build sets it to 0, yet "pp" asked for 1 sends nothing
        // and "po", which finds 0, still sends.
        if (c.selects)
            EXPECT_EQ(notices.notices,
                (std::vector<Notice> { { LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerCurrent, c.found, 0, 1 } }));
        else
            EXPECT_TRUE(notices.notices.empty());
    }
}

TEST_F(LayerManagerTest, ChangeLayerTypeReplacesAContentLayerInPlace)
{
    Build("");
    EXPECT_EQ(stack.ChangeLayerType(0, kLayerTypeText), kResultNotFound);
    Build("pop");
    // Indices outside the stack are refused here, not clamped as in RemoveLayerAt or
    // SetCurrentLayer.
    EXPECT_EQ(stack.ChangeLayerType(-1, kLayerTypeText), kResultBadArgument);
    EXPECT_EQ(stack.ChangeLayerType(3, kLayerTypeText), kResultBadArgument);
    CLayerBase* before = stack.GetLayers()[0];
    EXPECT_EQ(stack.ChangeLayerType(0, kLayerTypePaint), kResultOK);
    // Index 1 is a group start. The call reports success but must leave the marker alone, since
    // replacing it would break up the group.
    EXPECT_EQ(stack.ChangeLayerType(1, kLayerTypePaint), kResultOK);
    EXPECT_EQ(Types(), "pop");
    EXPECT_EQ(stack.GetLayers()[0], before);

    EXPECT_EQ(stack.ChangeLayerType(0, kLayerTypeSticker), kResultOK);
    EXPECT_EQ(Types(), "sop");
    // The test does not call Normalise after the change, so ChangeLayerType itself has to leave
    // the group states up to date.
    EXPECT_EQ(StateOf(0).nParent, 1) << "the new layer takes the old one's place in the group";
}

TEST_F(LayerManagerTest, PagingAroundASave)
{
    Build("ppp");
    for (int32_t i = 0; i < 3; ++i)
        layertest::PaintCellAt(*static_cast<CLayer*>(stack.GetLayers()[i]), 3, 3, Wet());
    stack.GetLayers()[1]->SetVisible(0);
    stack.GetLayers()[2]->SetOpacity(0.0f);
    stack.Normalise();
    // Passing true pages out every layer; passing false brings back only those that can be seen.
    // Layers 1 and 2 cover the two reasons to stay out, hidden and fully transparent.
    ASSERT_EQ(stack.PageLayers(true), kResultOK);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(stack.GetLayers()[i]->IsPagedIn(), 0) << i;
    ASSERT_EQ(stack.PageLayers(false), kResultOK);
    EXPECT_EQ(stack.GetLayers()[0]->IsPagedIn(), 1);
    EXPECT_EQ(stack.GetLayers()[1]->IsPagedIn(), 0) << "hidden layers stay out";
    EXPECT_EQ(stack.GetLayers()[2]->IsPagedIn(), 0) << "layers of opacity 0 stay out";
}

TEST_F(LayerManagerTest, SetCurrentLayerClampsAndSendsNothing)
{
    Build("ppp", 1);
    for (auto [index, expected] : { std::pair { 7, 2 }, std::pair { -3, 0 }, std::pair { 1, 1 } }) {
        stack.SetCurrentLayer(index);
        EXPECT_EQ(stack.GetCurrent(), expected);
    }
    // This has to come before the next Build, which empties the notice log.
    EXPECT_TRUE(notices.notices.empty());
    Build("");
    // With no layers there is no top index to clamp to, and the current index must end at 0, not
    // -1.
    stack.SetCurrentLayer(4);
    EXPECT_EQ(stack.GetCurrent(), 0);
}

TEST_F(LayerManagerTest, SnapshotsAreRecordedForTheClampedIndex)
{
    Build("ppp");
    stack.SnapshotLayer(7);
    stack.SnapshotLayer(1);
    EXPECT_EQ(undo.calls, (std::vector<std::string> { "snapshot 2", "snapshot 1" }));
    Build("");
    // An empty stack has no layer to clamp to, so nothing may be recorded, not even for index 0.
    stack.SnapshotLayer(0);
    EXPECT_TRUE(undo.calls.empty());
}

} // namespace
