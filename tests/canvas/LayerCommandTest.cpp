// The layer stack driven through its messages as the interface and script playback drive it: the
// notices and their order, select, add, delete, clear, move, the property commands and queries, the
// undo recorder called before each change, and the notices that share an id with a command.

#include "LayerCommandSupport.h"

#include <canvas/LayerMessages.h>

#include <foundation/ResultCode.h>
#include <foundation/vCResourceObject.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using layercmd::Describe;
using layercmd::LayerCommandFixture;
using layercmd::Str;

constexpr uint32_t kText = 3000000000u;

TEST(LayerBlendIds, ModesAndIdsMapBothWays)
{
    struct Case {
        int32_t mode;
        uint32_t id;
    };
    const Case blend[] = { { 0, kText + 169 }, { 1, kText + 170 }, { 13, kText + 182 }, { 25, kText + 194 },
        { 26, kText + 196 }, { 27, kText + 195 } };
    for (const Case& c : blend) {
        EXPECT_EQ(LayerBlendModeToId(c.mode), c.id) << c.mode;
        EXPECT_EQ(LayerBlendModeFromId(c.id), c.mode) << c.id;
    }
    for (int32_t mode = 0; mode <= kBlendModeMax; ++mode)
        EXPECT_EQ(LayerBlendModeFromId(LayerBlendModeToId(mode)), mode);
    const Case bump[] = { { 0, kText + 197 }, { 1, kText + 198 }, { 2, kText + 199 } };
    for (const Case& c : bump) {
        EXPECT_EQ(LayerBumpBlendModeToId(c.mode), c.id);
        EXPECT_EQ(LayerBumpBlendModeFromId(c.id), c.mode);
    }
    // Ids outside the tables set mode 0.
    for (uint32_t id : { kText + 168, kText + 200, 0u, kText + 197 })
        EXPECT_EQ(LayerBlendModeFromId(id), 0) << id;
    EXPECT_EQ(LayerBumpBlendModeFromId(kText + 196), 0);
}

class LayerCommand : public LayerCommandFixture {
public:
    int32_t SetValue(uint32_t id, int32_t index, float value)
    {
        LayerValueRecord record;
        record.nIndex = index;
        record.value.f = value;
        return SendRecord(id, &record);
    }
    LayerValueRecord Query(uint32_t id, int32_t index)
    {
        LayerValueRecord record;
        record.nIndex = index;
        SendRecord(id, &record, 0);
        return record;
    }
    int32_t Select(int32_t index) { return SendRecord(ResourceIds::kMsgLayerCurrent, &index); }
    int32_t Pair(uint32_t id, int32_t source, int32_t target)
    {
        LayerPairRecord record { source, 0, target };
        return SendRecord(id, &record);
    }
};

// Where each notice goes: the document and stack notices and the select request to the backbone,
// everything else to the interface.
LayerNoticeRoute RouteOf(uint32_t id)
{
    return id == ResourceIds::kMsgPaintingChanged || id == ResourceIds::kMsgLayerStackChanged
            || id == ResourceIds::kMsgLayerCurrent
        ? LayerNoticeRoute::Backbone
        : LayerNoticeRoute::UI;
}

TEST_F(LayerCommand, NoticesArriveInTheirOrder)
{
    struct Case {
        const char* what;
        std::function<void(LayerCommand&)> act;
        std::vector<uint32_t> expected;
        // The extra word of the last stack-changed notice: 1 structural, 0 property.
        int32_t structural;
    };
    const std::vector<Case> cases = {
        { "select another layer", [](LayerCommand& t) { t.Select(2); },
            { ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerCurrentChanged }, -1 },
        { "select the current layer again", [](LayerCommand& t) { t.Select(1); }, {}, -1 },
        { "add a paint layer", [](LayerCommand& t) { t.SendIndex(ResourceIds::kMsgLayerAdd, 0); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerStackChanged }, 1 },
        { "add a group", [](LayerCommand& t) { t.SendIndex(ResourceIds::kMsgLayerAdd, 1); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerStackChanged }, 1 },
        { "delete a layer", [](LayerCommand& t) { t.SendIndex(ResourceIds::kMsgLayerDelete, 0); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerStackChanged }, 1 },
        { "move a layer", [](LayerCommand& t) { t.Pair(ResourceIds::kMsgLayerMove, 0, 1); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerStackChanged }, 1 },
        // A content layer is redrawn by the canvas; a group marker's change goes out as a property change.
        { "opacity", [](LayerCommand& t) { t.SetValue(ResourceIds::kMsgLayerOpacity, 1, 0.5f); },
            { ResourceIds::kMsgPaintingChanged }, -1 },
        { "hide", [](LayerCommand& t) { t.SetValue(ResourceIds::kMsgLayerVisibility, 1, 0.0f); },
            { ResourceIds::kMsgPaintingChanged }, -1 },
        { "hide a group", [](LayerCommand& t) { t.SetValue(ResourceIds::kMsgLayerVisibility, 3, 0.0f); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgLayerStackChanged }, 0 },
        { "blend mode of a group", [](LayerCommand& t) { t.SetValue(ResourceIds::kMsgLayerBlendMode, 3, 0.0f); },
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgLayerStackChanged }, 0 },
        { "lock", [](LayerCommand& t) { t.SetValue(ResourceIds::kMsgLayerLockAll, 1, 1.0f); },
            { ResourceIds::kMsgPaintingChanged }, -1 },
        { "opacity of a locked layer",
            [](LayerCommand& t) {
                t.Layer(1)->SetPaintLocked(1);
                t.SetValue(ResourceIds::kMsgLayerOpacity, 1, 0.5f);
            },
            { ResourceIds::kMsgLayerLockedNotice }, -1 },
    };
    for (const Case& c : cases) {
        Reset();
        Build("P:A P:B E G:Grp P:C", 1);
        c.act(*this);
        EXPECT_EQ(sink.Ids(), c.expected) << c.what;
        for (const layercmd::Notice& notice : sink.notices) {
            EXPECT_EQ(notice.route, RouteOf(notice.id)) << c.what << " " << std::hex << notice.id;
            if (notice.id == ResourceIds::kMsgLayerStackChanged && c.structural >= 0) {
                EXPECT_EQ(notice.extra, c.structural) << c.what;
            }
        }
    }
}

TEST_F(LayerCommand, SelectMovesCurrentAndReportsIt)
{
    Build("P:A P:B P:C", 0);
    EXPECT_EQ(Select(7), 0); // clamped to the top
    EXPECT_EQ(manager.GetCurrent(), 2);
    ASSERT_EQ(sink.notices.size(), 2u);
    EXPECT_EQ(sink.notices[1].id, ResourceIds::kMsgLayerCurrentChanged);
    EXPECT_EQ(sink.notices[1].data, 2);
    EXPECT_EQ(sink.notices[1].extra, 0);

    sink.notices.clear();
    EXPECT_EQ(Select(9), 0); // clamps to the current layer: nothing is sent
    EXPECT_TRUE(sink.notices.empty());

    int32_t current = -5;
    SendRecord(ResourceIds::kMsgLayerCurrent, &current, 0);
    EXPECT_EQ(current, 2);

    // The quiet form changes current without a word.
    EXPECT_EQ(kResultOK, manager.OnMessage(ResourceIds::kMsgLayerSetCurrentQuietly, 0, 0, 0, 1));
    EXPECT_EQ(manager.GetCurrent(), 0);
    EXPECT_TRUE(sink.notices.empty());
}

TEST_F(LayerCommand, AddPutsLayersAboveCurrent)
{
    struct Case {
        int32_t type;
        uint32_t id;
        const char* after;
        int32_t current;
        const char* undo;
    };
    const Case cases[] = {
        { 0, ResourceIds::kMsgLayerAdd, "P:A P:B P P:C", 2, "NewLayer" },
        { -1, ResourceIds::kMsgLayerAdd, "P:A P:B P P:C", 2, "NewLayer" },
        { 0, ResourceIds::kMsgLayerInsert, "P:A P:B P P:C", 2, "InsertedLayer" },
        // A group comes empty: its end marker and its start above the current layer, which stays.
        { 1, ResourceIds::kMsgLayerAdd, "P:A P:B E G:Group P:C", 1, "NewLayer" },
        { 2, ResourceIds::kMsgLayerAdd, "P:A P:B E C:Group P:C", 1, "NewLayer" },
        // Types that are no layer of the command do nothing.
        { 3, ResourceIds::kMsgLayerAdd, "P:A P:B P:C", 1, nullptr },
        { 9, ResourceIds::kMsgLayerAdd, "P:A P:B P:C", 1, nullptr },
    };
    for (const Case& c : cases) {
        Reset();
        Build("P:A P:B P:C", 1);
        EXPECT_EQ(SendIndex(c.id, c.type), 0) << c.type;
        EXPECT_EQ(Describe(manager), c.after) << c.type;
        EXPECT_EQ(manager.GetCurrent(), c.current) << c.type;
        if (c.undo) {
            ASSERT_EQ(undo.calls.size(), 1u) << c.type;
            EXPECT_EQ(undo.calls[0].name, c.undo);
            EXPECT_EQ(undo.calls[0].b, c.type);
        } else {
            EXPECT_TRUE(undo.calls.empty());
        }
    }
}

TEST_F(LayerCommand, DeleteRemovesExactlyWhatUndoRecords)
{
    struct Case {
        const char* stack;
        int32_t current;
        int32_t index;
        const char* after;
        const char* undo; // the recorder call, with the recorded run
        int32_t a, b;
    };
    const Case cases[] = {
        { "P:A P:B P:C", 2, 1, "P:A P:C", "LayerRemoval", 1, 0 },
        // A whole group goes with one call: start, members and end.
        { "P:A E P:M G:Grp P:C", 4, 3, "P:A P:C", "LayerRangeRemoval", 3, 1 },
        // A start marker without an end marker: only the marker goes, as recorded, never the layers below.
        { "P:A P:B G:Grp P:C", 3, 2, "P:A P:B P:C", "LayerRangeRemoval", 2, 2 },
    };
    for (const Case& c : cases) {
        Reset();
        Build(c.stack, c.current);
        const std::string before = Describe(manager);
        EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerDelete, c.index), 0) << c.stack;
        EXPECT_EQ(Describe(manager), c.after) << c.stack;
        ASSERT_EQ(undo.calls.size(), 1u) << c.stack;
        EXPECT_EQ(undo.calls[0].name, c.undo);
        EXPECT_EQ(undo.calls[0].a, c.a);
        EXPECT_EQ(undo.calls[0].b, c.b);
        EXPECT_EQ(undo.calls[0].stackBefore, before) << "recorded before the change";
        EXPECT_GE(manager.GetCurrent(), 0);
        EXPECT_LT(manager.GetCurrent(), manager.GetCount());
    }
}

TEST_F(LayerCommand, DeleteRefusals)
{
    // The last content layer, a locked layer and a lone end marker stay, with no undo step.
    struct Case {
        const char* stack;
        int32_t index;
        bool lock;
    };
    const Case cases[]
        = { { "P:A", 0, false }, { "E P:M G:Grp", 1, false }, { "P:A P:B", 1, true }, { "P:A E P:M G:Grp", 1, false } };
    for (const Case& c : cases) {
        Reset();
        Build(c.stack, 0);
        if (c.lock)
            Layer(c.index)->SetLockAll(1);
        EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerDelete, c.index), 0) << c.stack;
        EXPECT_EQ(manager.DeleteLayer(c.index), kResultBadArgument) << c.stack;
        EXPECT_EQ(Describe(manager), std::string(c.stack)) << c.stack;
        EXPECT_TRUE(undo.calls.empty()) << c.stack;
        EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerStackChanged), 0) << c.stack;
    }
}

TEST_F(LayerCommand, CurrentStaysOnALayerAfterDeletes)
{
    // Deleting from the top down, whatever is current, always leaves current on an existing layer.
    for (int32_t current = 0; current < 5; ++current) {
        Reset();
        Build("P:A E P:M G:Grp P:C", current);
        while (manager.GetCount() > 1) {
            const int32_t before = manager.GetCount();
            SendIndex(ResourceIds::kMsgLayerDelete, manager.GetCount() - 1);
            if (manager.GetCount() == before)
                SendIndex(ResourceIds::kMsgLayerDelete, 0);
            if (manager.GetCount() == before)
                break;
            ASSERT_GE(manager.GetCurrent(), 0);
            ASSERT_LT(manager.GetCurrent(), manager.GetCount()) << Describe(manager);
        }
    }
}

TEST_F(LayerCommand, ClearEmptiesPaintAndReplacesText)
{
    Build("P:A T:Words P:C", 2);
    layertest::PaintCellAt(*Paint(0), 1, 1, PaintCell { 0xFF112233u, 40, 0, 0 });
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerClear, 0), 0);
    EXPECT_EQ(Paint(0)->IsEmpty(), 1);
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "LayerClearMark" }));
    EXPECT_EQ(sink.Ids(),
        std::vector<uint32_t>(
            { ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerStackChanged }));
    EXPECT_EQ(sink.notices.back().extra, 0);

    // A text layer becomes an empty paint layer at the same place; current stays.
    sink.notices.clear();
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerClear, 1), 0);
    EXPECT_EQ(Describe(manager), "P:A P P:C");
    EXPECT_EQ(manager.GetCurrent(), 2);
    EXPECT_EQ(sink.notices.back().id, ResourceIds::kMsgLayerStackChanged);
    EXPECT_EQ(sink.notices.back().extra, 1);

    // A group marker is no layer to clear; outside the stack nothing happens.
    Reset();
    Build("P:A E G:Grp", 0);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerClear, 2), kResultBadArgument);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerClear, 7), 0);
    EXPECT_EQ(Describe(manager), "P:A E G:Grp");
}

TEST_F(LayerCommand, MoveLayersAndGroups)
{
    struct Case {
        const char* stack;
        int32_t source, target;
        const char* after;
    };
    const Case cases[] = {
        { "P:A P:B P:C P:D", 0, 2, "P:B P:C P:A P:D" },
        { "P:A P:B P:C P:D", 3, 0, "P:D P:A P:B P:C" },
        { "P:A P:B P:C P:D", 1, 9, "P:A P:C P:D P:B" },
        // A group moves as one block: start 3, member 2, end 1 to target 2 puts the end at 0.
        { "P:Low E P:M G:Grp P:Top", 3, 2, "E P:M G:Grp P:Low P:Top" },
        { "P:Low E P:M G:Grp P:Top", 3, 4, "P:Low P:Top E P:M G:Grp" },
        // Down past the bottom: the block stops at the bottom.
        { "P:Low P:Mid E P:M G:Grp", 4, 0, "E P:M G:Grp P:Low P:Mid" },
    };
    for (const Case& c : cases) {
        Reset();
        Build(c.stack, 0);
        const std::string before = Describe(manager);
        EXPECT_EQ(Pair(ResourceIds::kMsgLayerMove, c.source, c.target), 0);
        EXPECT_EQ(Describe(manager), c.after) << c.stack << " " << c.source << " -> " << c.target;
        ASSERT_EQ(undo.calls.size(), 1u);
        EXPECT_EQ(undo.calls[0].name, "LayerReorder");
        EXPECT_EQ(undo.calls[0].stackBefore, before);
    }
}

TEST_F(LayerCommand, PropertiesSetQueryAndLocks)
{
    struct Case {
        uint32_t id;
        float value;
        bool refusedWhenLocked;
        std::function<float(CLayerBase*)> read;
        const char* undo;
    };
    const std::vector<Case> cases = {
        { ResourceIds::kMsgLayerOpacity, 0.25f, true, [](CLayerBase* l) { return l->GetOpacity(); }, "LayerSnapshot" },
        { ResourceIds::kMsgLayerVisibility, 0.0f, false, [](CLayerBase* l) { return float(l->IsVisible()); },
            "CaptureLayers" },
        { ResourceIds::kMsgLayerLocked, 1.0f, false, [](CLayerBase* l) { return float(l->IsLocked()); },
            "LayerSnapshot" },
        { ResourceIds::kMsgLayerPositionLock, 1.0f, false, [](CLayerBase* l) { return float(l->IsPositionLocked()); },
            "LayerSnapshot" },
        { ResourceIds::kMsgLayerPaintLock, 1.0f, false, [](CLayerBase* l) { return float(l->IsPaintLocked()); },
            "LayerSnapshot" },
    };
    for (bool locked : { false, true }) {
        for (const Case& c : cases) {
            Reset();
            Build("P:A P:B", 0);
            if (locked)
                Layer(1)->SetLockAll(1);
            const float before = c.read(Layer(1));
            SetValue(c.id, 1, c.value);
            const bool refused = locked && c.refusedWhenLocked;
            EXPECT_EQ(c.read(Layer(1)), refused ? before : c.value) << std::hex << c.id << " locked " << locked;
            EXPECT_EQ(Query(c.id, 1).value.f, refused ? before : c.value) << std::hex << c.id;
            if (refused) {
                EXPECT_TRUE(undo.calls.empty());
                EXPECT_EQ(sink.Ids(), std::vector<uint32_t>({ ResourceIds::kMsgLayerLockedNotice }));
            } else {
                ASSERT_EQ(undo.calls.size(), 1u) << std::hex << c.id;
                EXPECT_EQ(undo.calls[0].name, c.undo);
            }
        }
    }
}

TEST_F(LayerCommand, BlendModesNamesAndGroupsThroughRecords)
{
    Build("P:A E P:M G:Grp", 0);
    LayerValueRecord record;
    record.nIndex = 0;
    record.value.u = kText + 196;
    SendRecord(ResourceIds::kMsgLayerBlendMode, &record);
    EXPECT_EQ(Layer(0)->GetBlendMode(), 26);
    EXPECT_EQ(Query(ResourceIds::kMsgLayerBlendMode, 0).value.u, kText + 196);
    record.value.u = kText + 198;
    SendRecord(ResourceIds::kMsgLayerBumpBlendMode, &record);
    EXPECT_EQ(Layer(0)->GetBumpBlend(), 1);
    Layer(0)->SetPaintLocked(1);
    record.value.u = kText + 170;
    SendRecord(ResourceIds::kMsgLayerBlendMode, &record);
    EXPECT_EQ(Layer(0)->GetBlendMode(), 26) << "a locked layer keeps its mode";

    // Names are set on locked layers too; the query copies the name out.
    vCString name = Str(u"Sky");
    record.value.p = &name;
    SendRecord(ResourceIds::kMsgLayerName, &record);
    vCString read;
    record.value.p = &read;
    SendRecord(ResourceIds::kMsgLayerName, &record, 0);
    EXPECT_EQ(read, Str(u"Sky"));

    // Closing the group hides its members from the list; only a group start takes the command.
    record.nIndex = 3;
    record.value.i = 2;
    SendRecord(ResourceIds::kMsgLayerGroupOpen, &record);
    EXPECT_EQ(Layer(3)->GetType(), kLayerTypeGroupClosed);
    EXPECT_EQ(Query(ResourceIds::kMsgLayerGroupOpen, 3).value.i, 2);
    LayerGroupState state;
    state.nLeading = 2;
    SendRecord(ResourceIds::kMsgLayerGroupState, &state, 0);
    EXPECT_EQ(state.bShown, 0);
    EXPECT_EQ(state.nParent, 3);
    record.nIndex = 2;
    record.value.i = 2;
    SendRecord(ResourceIds::kMsgLayerGroupOpen, &record);
    EXPECT_EQ(Layer(2)->GetType(), kLayerTypePaint);

    // Reveal opens the closed group around a layer.
    EXPECT_EQ(kResultOK, manager.OnMessage(ResourceIds::kMsgLayerReveal, 0, 2, 0, 1));
    EXPECT_EQ(Layer(3)->GetType(), kLayerTypeGroupOpen);
}

TEST_F(LayerCommand, RenamingIsRecordedWhileAScriptIsRecorded)
{
    class NameRecorder : public CLayerScriptRecorder {
    public:
        int32_t IsRecording() override { return recording; }
        int32_t RecordLayerName(int32_t index, const vCString& name) override
        {
            names.push_back(std::to_string(index) + "=" + layercmd::Narrow(name));
            return 0;
        }
        int32_t recording { 0 };
        std::vector<std::string> names;
    };
    NameRecorder script;
    manager.SetScriptRecorder(&script);
    Build("P:A P:B", 0);
    vCString name = Str(u"Sea");
    LayerValueRecord record;
    record.nIndex = 1;
    record.value.p = &name;
    SendRecord(ResourceIds::kMsgLayerName, &record);
    script.recording = 1;
    name = Str(u"Sky");
    SendRecord(ResourceIds::kMsgLayerName, &record);
    EXPECT_EQ(Describe(manager), "P:A P:Sky");
    EXPECT_EQ(script.names, std::vector<std::string>({ "1=Sky" }));
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "LayerSnapshot", "LayerSnapshot" }));
    manager.SetScriptRecorder(nullptr);
}

TEST_F(LayerCommand, SoloHidesOthersThenShowsEverythingAgain)
{
    Build("P:A E P:M G:Grp P:C", 0);
    Layer(3)->SetVisible(0);
    SetValue(ResourceIds::kMsgLayerVisibility, 4, -1.0f);
    // Other content layers were visible: they are hidden, markers keep their state, the given one stays.
    EXPECT_EQ(Layer(0)->IsVisible(), 0);
    EXPECT_EQ(Layer(2)->IsVisible(), 0);
    EXPECT_EQ(Layer(3)->IsVisible(), 0);
    EXPECT_EQ(Layer(4)->IsVisible(), 1);
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "CaptureLayers" }));
    EXPECT_EQ(undo.calls[0].a, -1);
    // None visible now: every other layer is shown again, the group start included.
    SetValue(ResourceIds::kMsgLayerVisibility, 4, -1.0f);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Layer(i)->IsVisible(), 1) << i;
}

TEST_F(LayerCommand, QueriesAnswerWithoutChanging)
{
    Build("P:A T:Words E G:Grp", 0);
    layertest::PaintCellAt(*Paint(1), 0, 0, PaintCell { 0xFF0000FFu, 10, 0, 0 });
    int32_t count = 0;
    SendRecord(ResourceIds::kMsgLayerCount, &count, 0);
    EXPECT_EQ(count, 4);
    count = 0;
    SendRecord(ResourceIds::kMsgLayerCountB, &count, 0);
    EXPECT_EQ(count, 4);

    struct Case {
        uint32_t id;
        int32_t index;
        int32_t expected;
    };
    const Case cases[] = {
        { ResourceIds::kMsgLayerIsBlank, 0, 1 },
        { ResourceIds::kMsgLayerIsBlank, 1, 0 },
        { ResourceIds::kMsgLayerHasClearable, 0, 0 }, // a blank paint layer
        { ResourceIds::kMsgLayerHasClearable, 1, 1 },
        { ResourceIds::kMsgLayerHasClearable, 2, 0 }, // a marker
        { ResourceIds::kMsgLayerCanDelete, 1, 1 },
        { ResourceIds::kMsgLayerCanDelete, 2, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.id, c.index).value.i, c.expected) << std::hex << c.id << " " << c.index;

    // Serial numbers: of a layer, its index, the layer itself; none outside the stack.
    LayerValueRecord record;
    record.nIndex = 1;
    SendRecord(ResourceIds::kMsgLayerSerialOfLayer, &record, 0);
    const int32_t serial = record.nSecond;
    EXPECT_EQ(serial, Layer(1)->GetSerialNumber());
    record = LayerValueRecord {};
    record.nSecond = serial;
    SendRecord(ResourceIds::kMsgLayerIndexBySerial, &record, 0);
    EXPECT_EQ(record.value.i, 1);
    record.nIndex = 0;
    SendRecord(ResourceIds::kMsgLayerBySerial, &record, 0);
    EXPECT_EQ(record.value.p, Layer(1));
    record.nSecond = 0;
    record.nIndex = 9;
    SendRecord(ResourceIds::kMsgLayerBySerial, &record, 0);
    EXPECT_EQ(record.value.p, nullptr);
    record.nIndex = 9;
    SendRecord(ResourceIds::kMsgLayerSerialOfLayer, &record, 0);
    EXPECT_EQ(record.nSecond, 0);

    // No record: nothing written, 0.
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerOpacity, 0, 0, 0, 0), 0);
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerOpacity, 0, 0, 0, 1), 0);
    EXPECT_TRUE(sink.notices.empty());
    EXPECT_TRUE(undo.calls.empty());

    // The refused ids answer their codes after the edit notice.
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerRefused2a, 0, 0, 0, 1), kResultNotFound);
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerRefused5, 0, 0, 0, 1), kResultOutOfMemory);
    EXPECT_EQ(sink.Ids(), std::vector<uint32_t>({ ResourceIds::kMsgBeginChange, ResourceIds::kMsgBeginChange }));
}

TEST_F(LayerCommand, SecondColourKeepsFullAlpha)
{
    uint32_t colour = 0x12345678u;
    SendRecord(ResourceIds::kMsgLayerSecondColour, &colour);
    uint32_t read = 0;
    SendRecord(ResourceIds::kMsgLayerSecondColour, &read, 0);
    EXPECT_EQ(read, 0xFF345678u);
}

// The notices the stack sends the interface with a command's id never come back as that command,
// even through an interface that hands everything it receives back to the stack.
TEST_F(LayerCommand, NoticesAreNeverTakenAsCommands)
{
    sink.echoInterface = true;

    // An empty slot dropped by Normalise is reported with the delete command's id.
    Build("P:A P:B P:C", 0);
    EXPECT_EQ(kResultOK, manager.GetLayers().InsertAt(1, nullptr));
    manager.Normalise();
    EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerDelete), 1);
    EXPECT_EQ(Describe(manager), "P:A P:B P:C");
    EXPECT_TRUE(undo.calls.empty());

    // Rasterising reports with the rasterise command's id: one replacement each, recorded once.
    Reset();
    Build("P:A T:Words T:More", 0);
    EXPECT_EQ(manager.RasteriseLayerOrGroup(1), kResultOK);
    EXPECT_EQ(sink.Count(ResourceIds::kMsgLayerRasterise), 1);
    EXPECT_EQ(Describe(manager), "P:A P:Words T:More");
    EXPECT_EQ(undo.Names(), std::vector<std::string>({ "LayerReplacement" }));

    // Through the backbone the stack's own notices do come back: "stack changed" clears the shared
    // thumbnail flag, a select request makes the layer current.
    CLayer::SetPreviewRefresh(1);
    EXPECT_EQ(kResultOK,
        manager.OnMessage(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(&manager), 0, 1, 1));
    EXPECT_EQ(CLayer::GetPreviewRefresh(), 0);
    // A select request posted by the stack comes back through the backbone as the select command.
    Reset();
    Build("P:A E G:Grp", 0);
    manager.SetCurrentLayer(2);
    manager.Normalise();
    EXPECT_EQ(manager.GetCurrent(), 0);
    EXPECT_EQ(sink.Ids(),
        std::vector<uint32_t>(
            { ResourceIds::kMsgLayerCurrent, ResourceIds::kMsgBeginChange, ResourceIds::kMsgLayerCurrentChanged }));

    // The same ids from anyone else are commands.
    Reset();
    Build("P:A P:Words T:More", 0);
    sink.echoInterface = false;
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerRasterise, 2), 0);
    EXPECT_EQ(Describe(manager), "P:A P:Words P:More");
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerDelete, 2), 0);
    EXPECT_EQ(Describe(manager), "P:A P:Words");
}

TEST_F(LayerCommand, CellFlagMessagesReachPaintLayers)
{
    Build("P:A E G:Grp P:B", 0);
    const PaintCell cell { 0xFF102030u, 50, 0, 0 };
    layertest::PaintCellAt(*Paint(0), 2, 1, cell);
    layertest::PaintCellAt(*Paint(3), 4, 2, cell);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerFlagPaintedCells, -1), 0);
    EXPECT_EQ(layertest::AllCells(*Paint(0))[1 * layercmd::kWidth + 2].Flag(), 1);
    EXPECT_EQ(layertest::AllCells(*Paint(3))[2 * layercmd::kWidth + 4].Flag(), 1);
    EXPECT_EQ(SendIndex(ResourceIds::kMsgLayerClearCellFlags, 3), 0);
    EXPECT_EQ(layertest::AllCells(*Paint(3))[2 * layercmd::kWidth + 4].Flag(), 0);
    EXPECT_EQ(layertest::AllCells(*Paint(0))[1 * layercmd::kWidth + 2].Flag(), 1);
    EXPECT_EQ(sink.Ids(),
        std::vector<uint32_t>({ ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange,
            ResourceIds::kMsgPaintingChanged, ResourceIds::kMsgBeginChange }));
}

} // namespace

namespace {

// A layer that answers messages with a fixed value and logs them.
class AnsweringLayer : public CLayer {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        seen.push_back(id);
        return answer;
    }
    int32_t answer { 0 };
    std::vector<uint32_t> seen;
};

TEST_F(LayerCommand, TextAndStickerMessagesReachTheirLayers)
{
    // Bottom to top: a sticker layer answering 0, a text layer, a sticker layer answering 7, another
    // answering 9.
    const int32_t types[] = { kLayerTypeSticker, kLayerTypeText, kLayerTypeSticker, kLayerTypeSticker };
    const int32_t answers[] = { 0, 5, 7, 9 };
    std::vector<AnsweringLayer*> layers;
    for (size_t i = 0; i < 4; ++i) {
        auto* layer = new AnsweringLayer();
        layer->SetType(types[i]);
        EXPECT_EQ(kResultOK, layer->SetSize(layercmd::kWidth, layercmd::kHeight));
        layer->answer = answers[i];
        EXPECT_EQ(kResultOK, manager.GetLayers().Add(layer));
        layers.push_back(layer);
    }
    manager.SetCurrentLayer(1);
    manager.Normalise();

    struct Case {
        uint32_t id;
        int32_t expected;
        std::vector<size_t> reached;
    };
    const Case cases[] = {
        // Text editing goes to the current layer while it is a text layer.
        { ResourceIds::kMsgSelectTool, 5, { 1 } },
        { ResourceIds::kMsgLayerTextFirst, 5, { 1 } },
        { ResourceIds::kMsgTextSettings, 5, { 1 } },
        // Sticker messages go to the sticker layers from the bottom up until one answers.
        { ResourceIds::kMsgLayerStickerA, 7, { 0, 2 } },
        { ResourceIds::kMsgLayerStickerC, 7, { 0, 2 } },
    };
    for (const Case& c : cases) {
        for (AnsweringLayer* layer : layers)
            layer->seen.clear();
        EXPECT_EQ(manager.OnMessage(c.id, 0, 0, 0, 1), c.expected) << std::hex << c.id;
        for (size_t i = 0; i < layers.size(); ++i) {
            const bool reached = std::find(c.reached.begin(), c.reached.end(), i) != c.reached.end();
            EXPECT_EQ(layers[i]->seen.size(), reached ? 1u : 0u) << std::hex << c.id << " layer " << i;
        }
    }
    // With a sticker layer current, text editing reaches nobody.
    manager.SetCurrentLayer(0);
    for (AnsweringLayer* layer : layers)
        layer->seen.clear();
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerTextEdit, 0, 0, 0, 1), 0);
    for (AnsweringLayer* layer : layers)
        EXPECT_TRUE(layer->seen.empty());
}

TEST_F(LayerCommand, ResourcesImageSizeAndLayerImage)
{
    Build("P:A E G:Grp", 0);
    // A resource handed to the stack is kept in its pool and then known; another one is not.
    auto* kept = PXNew<vCResourceObject>();
    vCResourceObject other;
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerKeepResource, 0, reinterpret_cast<PXMsgWord>(kept), 0, 1), 0);
    int32_t known = -1;
    EXPECT_EQ(kResultOK,
        manager.OnMessage(ResourceIds::kMsgLayerIsKnownResource, reinterpret_cast<PXMsgWord>(kept),
            reinterpret_cast<PXMsgWord>(&known), 0, 0));
    EXPECT_EQ(known, 1);
    EXPECT_EQ(kResultOK,
        manager.OnMessage(ResourceIds::kMsgLayerIsKnownResource, reinterpret_cast<PXMsgWord>(&other),
            reinterpret_cast<PXMsgWord>(&known), 0, 0));
    EXPECT_EQ(known, 0);

    // The image size is kept process-wide and every content layer's preview takes it.
    const vCPoint saved = CLayer::GetPreviewSize();
    int32_t pair[2] = { 12, 8 };
    EXPECT_EQ(SendRecord(ResourceIds::kMsgLayerImageSize, pair), 0);
    int32_t read[2] = { 0, 0 };
    SendRecord(ResourceIds::kMsgLayerImageSize, read, 0);
    EXPECT_EQ(read[0], 12);
    EXPECT_EQ(read[1], 8);
    EXPECT_EQ(Paint(0)->GetImage()->Width(), 12);
    EXPECT_EQ(Paint(0)->GetImage()->Height(), 8);
    CLayer::SetPreviewSize(saved.x, saved.y);

    // The layer image of a content layer; none for a marker.
    CImage* image = nullptr;
    EXPECT_EQ(kResultOK, manager.OnMessage(ResourceIds::kMsgLayerImage, reinterpret_cast<PXMsgWord>(&image), 0, 0, 0));
    EXPECT_EQ(image, Paint(0)->GetImage());
    EXPECT_EQ(kResultOK, manager.OnMessage(ResourceIds::kMsgLayerImage, reinterpret_cast<PXMsgWord>(&image), 2, 0, 0));
    EXPECT_EQ(image, nullptr);
}

} // namespace
