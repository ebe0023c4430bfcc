// The popup menu manager: menus built from lists (sub-menus by name, separators dropped and the row
// after them marked for a divider), their title and size, the routing of a choice, and the rules for
// check marks and disabled rows, against a backbone that answers the state queries from tables.
#include <ui/managers/CPX3MenuManager.h>

#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace uitest;

namespace {

// Answers state queries: plain words by message, layer records by (message, layer).
class StateBackbone : public vCCmdTarget {
public:
    // The constructor registers this object as the backbone target and the destructor clears it
    // again, so queries and notices reach it exactly as long as it lives. Two of these alive at
    // once would replace each other.
    StateBackbone() { SetBackboneTarget(this); }
    ~StateBackbone() override { SetBackboneTarget(nullptr); }
    // A nonzero set marks a message that changes something: it is only noted. A zero set is a
    // query, whose data word is the address of a record that gets filled in place. Records without
    // a table entry stay untouched, so the caller then goes on with its own starting values,
    // although the result is still kResultOK.
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (set) {
            // The command start notice is left out, so the list holds only the messages that the
            // command itself sends.
            if (id != ResourceIds::kMsgCommandStart)
                notices.push_back(id);
            // The record belongs to the sender, so the mode is copied out during the call instead
            // of keeping the pointer.
            if (id == ResourceIds::kMsgLayerBlendMode)
                blendSent = reinterpret_cast<const LayerPairRecord*>(data)->target;
            return kResultOK;
        }
        // This has to be handled before the general lookup at the end, which would write a plain
        // 32-bit word over the start of the record.
        if (id == ResourceIds::kMsgLayerGroupState) {
            // Layers below the count are paint layers at the top level unless the table says otherwise.
            auto* state = reinterpret_cast<LayerGroupState*>(data);
            // The record's nLeading is the input, the layer asked about; type and parent are the
            // answers. An index outside 0 to count - 1 changes nothing, which is how a test makes
            // a layer missing. With no count in the table, operator[] supplies 0 and no layer is
            // answered.
            if (state->nLeading >= 0 && state->nLeading < words[ResourceIds::kMsgLayerCount]) {
                const auto kind = kinds.find(state->nLeading);
                state->nType = kind != kinds.end() ? kind->second.first : 0;
                state->nParent = kind != kinds.end() ? kind->second.second : -1;
            }
            return kResultOK;
        }
        if (id == ResourceIds::kMsgRecentEntry) {
            // The recent-file query: an index and the path it fills.
            struct Query {
                // The caller's record is read through this local struct, so the order and types of
                // its two fields must match what the menu manager passes.
                int32_t index;
                vCString path;
            }* query = reinterpret_cast<Query*>(data);
            // An index outside the list leaves the path as the caller set it.
            if (query->index >= 0 && query->index < static_cast<int32_t>(recent.size()))
                EXPECT_EQ(query->path.SetFromUTF8(recent[static_cast<size_t>(query->index)]), kResultOK);
            return kResultOK;
        }
        if (isLayerQuery(id)) {
            auto* record = reinterpret_cast<LayerValueRecord*>(data);
            asked.push_back({ id, record->nIndex });
            // Flags are answered as floats and words as integers, from separate tables, because
            // the reader of each message expects one of the two forms. A layer found in neither
            // keeps the value the caller put in the record.
            if (auto it = layerFlags.find({ id, record->nIndex }); it != layerFlags.end())
                record->value.f = it->second;
            if (auto it = layerWords.find({ id, record->nIndex }); it != layerWords.end())
                record->value.i = it->second;
            return kResultOK;
        }
        // Any other query is taken to point at one 32-bit integer. An id that is not in the table
        // leaves that integer alone.
        if (auto it = words.find(id); it != words.end())
            *reinterpret_cast<int32_t*>(data) = it->second;
        return kResultOK;
    }
    // Lists the queries whose data is a LayerValueRecord. A new query per layer has to be added
    // here, or it falls through to the plain words and its layer index is ignored.
    static bool isLayerQuery(uint32_t id)
    {
        return id == ResourceIds::kMsgLayerLocked || id == ResourceIds::kMsgLayerPaintLock
            || id == ResourceIds::kMsgLayerPositionLock || id == ResourceIds::kMsgLayerLockAll
            || id == ResourceIds::kMsgLayerVisibility || id == ResourceIds::kMsgLayerCanDelete
            || id == ResourceIds::kMsgLayerHasClearable || id == ResourceIds::kMsgLayerBlendMode;
    }
    std::map<uint32_t, int32_t> words;
    // Keyed by message and layer, so one test can give the same question different answers for the
    // current layer and the popup's layer.
    std::map<std::pair<uint32_t, int32_t>, float> layerFlags;
    std::map<std::pair<uint32_t, int32_t>, int32_t> layerWords;
    std::map<int32_t, std::pair<int32_t, int32_t>> kinds; // layer: type, parent
    std::vector<std::string> recent;
    std::vector<std::pair<uint32_t, int32_t>> asked;
    // Messages that arrived with set nonzero, in order of arrival. Tests that reuse the backbone
    // for several cases clear it between them.
    std::vector<uint32_t> notices;
    // Stays -1 until a blend mode is set.
    int32_t blendSent { -1 };
};

// Stands in for the visible popup: it copies what it is given to show into plain strings, so the
// tests can compare it after the call.
class KeptMenu : public CPX3MenuPresenter {
public:
    int32_t ShowMenu(const CPX3MenuItem& root, const vCString& title, const vCPoint& size) override
    {
        // Only the top level of the latest menu is kept. Sub-menus have to be looked up through
        // GetShownRoot.
        rows.clear();
        for (const CPX3MenuItem& row : root.m_subMenu)
            rows.push_back(row.m_sText.ToUTF8());
        shownTitle = title.ToUTF8();
        shownSize = size;
        // Counts the calls, which lets a test prove that a refused menu never got as far as the
        // presenter.
        ++shown;
        return kResultOK;
    }
    std::vector<std::string> rows;
    std::string shownTitle;
    vCPoint shownSize;
    int shown { 0 };
};

// Builds a list from literals. The text is taken over unchanged, so "Size>Sizes" reaches the
// manager whole, and it is the manager that splits it into a row text and a list name.
std::vector<CPX3MenuEntry> Entries(std::initializer_list<std::pair<const char16_t*, int32_t>> entries)
{
    std::vector<CPX3MenuEntry> out;
    for (const auto& [text, id] : entries)
        out.push_back({ vCString(text), id });
    return out;
}

class MenuManagerTest : public ::testing::Test {
protected:
    BundleApp app;
    RecordingHost sink;
    // Declared before the two managers, so it is registered before they are built and goes away
    // only after they are destroyed.
    StateBackbone backbone;
    CPX3UIManager manager { &app };
    CPX3MenuManager menus { &manager };
    KeptMenu presenter;
    // The menu lists the loader finds by name, with their ids.
    std::map<std::u16string, std::pair<int32_t, std::vector<CPX3MenuEntry>>> named;

    void SetUp() override
    {
        ASSERT_EQ(kResultOK, app.InitResources());
        menus.SetPresenter(&presenter);
        // A name, when given, decides alone and the id is ignored; only an empty name falls back
        // to the id. On success the list is copied and the menu's own id is reported. On failure
        // both outputs stay as they were.
        menus.SetLoader([this](int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* found) {
            for (const auto& [key, menu] : named) {
                if ((!name.IsEmpty() && name.View() == key) || (name.IsEmpty() && menu.first == id)) {
                    *out = menu.second;
                    *found = menu.first;
                    return kResultOK;
                }
            }
            return kResultNotFound;
        });
    }
    // Shows the list built in code with menu id menuId and the layer of the popup (-1: none).
    int32_t Show(const std::vector<CPX3MenuEntry>& list, int32_t menuId, int32_t layer = -1)
    {
        CPX3MenuInfo info;
        // The list is handed over directly, so the loader is needed only for the sub-menus that
        // its rows name.
        info.m_pList = &list;
        info.m_nMenuId = menuId;
        if (layer != -1)
            EXPECT_EQ(info.m_customData.Add(ResourceIds::kDataLayerIndex, layer), kResultOK);
        // Without a layer in the custom data the rows are judged by the backbone's current layer.
        return menus.ShowPopupMenu(&info, nullptr);
    }
    // Searches the top level only and gives null when no row has the command. The pointer leads
    // into the menu manager's own rows, so it has to be fetched again after another menu is shown.
    const CPX3MenuItem* Row(uint32_t command) const
    {
        for (const CPX3MenuItem& row : menus.GetShownRoot().m_subMenu) {
            if (row.m_nCommandID == command)
                return &row;
        }
        return nullptr;
    }
};

} // namespace

// The top list has three entries but two rows: the separator goes, and the last entry becomes the
// row "Size", whose sub-menu is the list named "Sizes".
TEST_F(MenuManagerTest, SubMenusByNameSeparatorsDroppedTitleAndSize)
{
    named[u"Sizes"] = { 5001,
        Entries({ { u"Small", 1 }, { u"-", static_cast<int32_t>(ResourceIds::kMenuSeparator) }, { u"Large", 3 } }) };
    const auto list = Entries(
        { { u"One", 11 }, { u"-", static_cast<int32_t>(ResourceIds::kMenuSeparator) }, { u"Size>Sizes", 12 } });
    EXPECT_EQ(Show(list, -1), kResultOK);
    EXPECT_EQ(presenter.rows, (std::vector<std::string> { "One", "Size" }));
    const CPX3MenuItem& size = menus.GetShownRoot().m_subMenu[1];
    ASSERT_EQ(size.m_subMenu.size(), 2u);
    EXPECT_EQ(size.m_subMenu[1].m_sText.ToUTF8(), "Large");
    // The rows of a sub-menu carry the id that the loader reported for their list, not the -1 of
    // the menu they hang from.
    EXPECT_EQ(size.m_subMenu[1].m_nMenuID, 5001);
    EXPECT_EQ(presenter.shownTitle, "Menu"); // no text for -1 in either table
    // A row counts 44 in height, so two rows make 88. Had the separator been counted, the height
    // would be 132.
    EXPECT_EQ(presenter.shownSize, (vCPoint { 240, 88 }));

    struct Case {
        int32_t rows, height;
    };
    // Five rows give 5 x 44 = 220. Eleven would need 484, but the height stops at 420, and forty
    // rows get the same 420. The width stays 240.
    for (const Case& c : { Case { 5, 220 }, Case { 11, 420 }, Case { 40, 420 } }) {
        std::vector<CPX3MenuEntry> many;
        for (int32_t i = 0; i < c.rows; ++i)
            many.push_back({ vCString(u"Row"), 100 + i });
        EXPECT_EQ(Show(many, -1), kResultOK);
        EXPECT_EQ(presenter.shownSize, (vCPoint { 240, c.height })) << c.rows;
    }
}

TEST_F(MenuManagerTest, TheRowAfterSeparatorsIsMarkedForADivider)
{
    // Separators written by id (as the transform overlay writes them, with no text); the row after a
    // run of them is marked once, at every level of the menu.
    const CPX3MenuEntry byId { vCString(), static_cast<int32_t>(ResourceIds::kMenuSeparator) };
    const CPX3MenuEntry a { vCString(u"A"), 1 }, b { vCString(u"B"), 2 }, c { vCString(u"C"), 3 };
    struct Case {
        std::vector<CPX3MenuEntry> list;
        std::vector<bool> marked;
    };
    // A run of two separators marks the next row once, a separator at the start marks the first
    // row, and one at the end has no row to mark and leaves no trace.
    const Case cases[] = {
        { { a, byId, b, c }, { false, true, false } },
        { { a, byId, byId, b }, { false, true } },
        { { byId, a, b }, { true, false } },
        { { a, b, byId }, { false, false } },
        { { a, b, c }, { false, false, false } },
    };
    for (const Case& kase : cases) {
        ASSERT_EQ(Show(kase.list, -1), kResultOK);
        const std::vector<CPX3MenuItem>& rows = menus.GetShownRoot().m_subMenu;
        // The sizes must agree before the loop, which indexes both vectors by the row count.
        ASSERT_EQ(rows.size(), kase.marked.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].m_bAfterSeparator, kase.marked[i]) << kase.list.size() << " entries, row " << i;
    }

    // The inner list shows that a mark does not pass down: the row "More" is marked, yet its first
    // sub-row is not. Only the inner separator marks the second one.
    named[u"Inner"] = { 5003, { c, byId, a } };
    ASSERT_EQ(Show({ a, byId, { vCString(u"More>Inner"), 4 } }, -1), kResultOK);
    const CPX3MenuItem& more = menus.GetShownRoot().m_subMenu[1];
    EXPECT_TRUE(more.m_bAfterSeparator);
    ASSERT_EQ(more.m_subMenu.size(), 2u);
    EXPECT_FALSE(more.m_subMenu[0].m_bAfterSeparator);
    EXPECT_TRUE(more.m_subMenu[1].m_bAfterSeparator);
}

TEST_F(MenuManagerTest, MenusThatNameThemselvesOrAreMissingAreRefused)
{
    // The two lists name each other: "Start>Loop" opens Loop, its row opens Round, and Round's row
    // asks for Loop again while Loop is still being built. Without a check this would never end.
    named[u"Loop"] = { 6001, Entries({ { u"Again>Round", 1 } }) };
    named[u"Round"] = { 6002, Entries({ { u"Back>Loop", 2 } }) };
    struct Case {
        const char* what;
        std::vector<CPX3MenuEntry> list;
    };
    const Case cases[] = {
        { "through another menu", Entries({ { u"Start>Loop", 1 } }) },
        { "a missing sub-menu", Entries({ { u"Start>Nowhere", 1 } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the report examined below comes from this attempt and not from
        // the one before.
        sink.reports.clear();
        // Both failures come back as kResultCreateFailure, also the missing list, for which the
        // loader itself answers kResultNotFound.
        EXPECT_EQ(Show(c.list, -1), kResultCreateFailure);
        ASSERT_FALSE(sink.reports.empty());
        EXPECT_TRUE(sink.reports.back().alert);
        EXPECT_EQ(sink.reports.back().code, kResultCreateFailure);
    }
    // The refusal comes while the menu is being built, so the presenter is never called and no
    // half-built menu counts as shown.
    EXPECT_EQ(presenter.shown, 0);
    EXPECT_FALSE(menus.IsShown());
}

TEST_F(MenuManagerTest, AHandlerThatTakesTheChoiceStopsTheCommand)
{
    Listener handler(&manager, "handler", nullptr);
    struct Case {
        int32_t reply;
        bool commandRan;
    };
    // The handler is asked first. Its reply 2 is returned and the command is skipped; the reply 0
    // lets the command run, which shows as a layer-add notice at the backbone.
    for (const Case& c : { Case { 2, false }, Case { 0, true } }) {
        SCOPED_TRACE(c.reply);
        backbone.notices.clear();
        handler.answer = c.reply;
        EXPECT_EQ(menus.OnMenuItemSelected(-1, 0xB2DFA053u, &handler), c.reply); // "Add New Layer"
        ASSERT_FALSE(handler.heard.empty());
        EXPECT_EQ(handler.heard.back().id, ResourceIds::kMsgMenuItemChosen);
        // The data word is the command id itself, not the address of a record.
        EXPECT_EQ(handler.heard.back().data, static_cast<PXMsgWord>(0xB2DFA053u));
        const bool added = std::find(backbone.notices.begin(), backbone.notices.end(), ResourceIds::kMsgLayerAdd)
            != backbone.notices.end();
        EXPECT_EQ(added, c.commandRan);
    }
}

TEST_F(MenuManagerTest, LayerRowsJudgeThePopupsLayer)
{
    backbone.words[ResourceIds::kMsgLayerCurrent] = 1;
    backbone.words[ResourceIds::kMsgLayerCount] = 3;
    // Layer 0 gets no entry on purpose: its query is left unanswered, and the "bottom layer" case
    // shows that Delete is then enabled.
    backbone.layerWords[{ ResourceIds::kMsgLayerCanDelete, 1 }] = 1;
    backbone.layerWords[{ ResourceIds::kMsgLayerCanDelete, 2 }] = 0;
    backbone.layerFlags[{ ResourceIds::kMsgLayerVisibility, 2 }] = 1.0f;
    backbone.layerFlags[{ ResourceIds::kMsgLayerLockAll, 2 }] = 1.0f;
    const auto layerMenu = Entries({ { u"Delete", 0xB2DFA054 }, { u"Visible", 0xB2DFA067 },
        { u"Merge Down", 0xB2DFA05C }, { u"Merge All", 0xB2DFA05D }, { u"Transform", 0xB2DFA059 } });
    struct Case {
        const char* what;
        int32_t popupLayer, count;
        std::vector<bool> disabled; // Delete, Merge Down, Merge All, Transform
        bool visibleChecked;
    };
    // For layer 2, Delete is off because the layer cannot be deleted, and Transform is off because
    // everything on it is locked. Layer 0 has nothing below to merge onto. With a count of 1,
    // Delete is off although layer 1 is marked deletable, and Merge All has nothing to join.
    const Case cases[] = {
        { "the current layer", -1, 3, { false, false, false, false }, false },
        { "layer 2 from its popup", 2, 3, { true, false, false, true }, true },
        { "the bottom layer", 0, 3, { false, true, false, false }, false },
        { "a single layer", -1, 1, { true, false, true, false }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backbone.words[ResourceIds::kMsgLayerCount] = c.count;
        ASSERT_EQ(Show(layerMenu, 10057, c.popupLayer), kResultOK);
        std::vector<bool> disabled;
        // The order has to match the columns of the expected vector: Delete, Merge Down, Merge
        // All, Transform.
        for (uint32_t id : { 0xB2DFA054u, 0xB2DFA05Cu, 0xB2DFA05Du, 0xB2DFA059u })
            disabled.push_back(Row(id)->m_bDisabled);
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(Row(0xB2DFA067u)->m_bChecked, c.visibleChecked);
        (void)menus.OnMenuItemSelected(10057, 0, nullptr); // a choice empties the popup's values
    }
}

TEST_F(MenuManagerTest, SelectToolMenuNeverChecksRotateOrScale)
{
    // With 4900 as the current tool, the Oil row is the one that gets the check mark.
    backbone.words[ResourceIds::kMsgCurrentToolId] = 4900;
    const auto tools = Entries({ { u"Oil", 0xB2DFA06E }, { u"Rotate", 0xB2DFA080 }, { u"Scale", 0xB2DFA081 } });
    ASSERT_EQ(Show(tools, 100005), kResultOK);
    EXPECT_TRUE(Row(0xB2DFA06Eu)->m_bChecked);
    EXPECT_FALSE(Row(0xB2DFA080u)->m_bChecked);
    EXPECT_FALSE(Row(0xB2DFA081u)->m_bChecked);
}

TEST_F(MenuManagerTest, BlendMenusAreFilledAndMarkTheLayersMode)
{
    backbone.words[ResourceIds::kMsgLayerCurrent] = 0;
    // Blend mode ids are above the range of int32_t. The casts keep the same 32 bits, so comparing
    // with the unsigned command id of a row still works.
    backbone.layerWords[{ ResourceIds::kMsgLayerBlendMode, 0 }] = static_cast<int32_t>(0xB2D05EB2u);
    struct Case {
        int32_t menu;
        std::vector<CPX3MenuEntry> resource;
        size_t entries; // after the separators are dropped (36, 27, 3, 33 and 31 with them)
    };
    // A list with just the placeholder is replaced by the built-in one: menu 100014 gets 36
    // entries, of which 8 are separators, leaving 28 rows. The last case has two entries of its
    // own and is shown with those two.
    const Case cases[] = {
        { 100014, Entries({ { u"placeholder", 1 } }), 28 },
        { 100015, Entries({ { u"placeholder", 1 } }), 22 },
        { 100016, Entries({ { u"placeholder", 1 } }), 3 },
        { 100017, Entries({ { u"placeholder", 1 } }), 25 },
        { 100018, Entries({ { u"placeholder", 1 } }), 24 },
        { 100015, Entries({ { u"Normal", static_cast<int32_t>(0xB2D05EB2u) }, { u"Other", 2 } }), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // No list is set in the menu info here, so the manager asks the loader by id. Replacing
        // this one entry makes each case find its own list.
        named[u"blend"] = { c.menu, c.resource };
        CPX3MenuInfo info;
        info.m_nMenuId = c.menu;
        ASSERT_EQ(menus.ShowPopupMenu(&info, nullptr), kResultOK);
        EXPECT_EQ(menus.GetShownRoot().m_subMenu.size(), c.entries);
        if (c.menu != 100016) {
            ASSERT_NE(Row(0xB2D05EB2u), nullptr);
            EXPECT_TRUE(Row(0xB2D05EB2u)->m_bChecked);
        }
    }
    // Choosing a mode sets it on the menu's layer.
    EXPECT_EQ(menus.OnMenuItemSelected(100014, 0xB2D05EAAu, nullptr), kResultOK);
    // The chosen command id is itself the mode, and it arrives in the target field of the record.
    EXPECT_EQ(backbone.blendSent, static_cast<int32_t>(0xB2D05EAAu));
}

TEST_F(MenuManagerTest, MergeDownAndCloseGroupLookAtTheLayersTypes)
{
    backbone.words[ResourceIds::kMsgLayerCount] = 3;
    const auto layerMenu = Entries({ { u"Merge Down", 0xB2DFA05C }, { u"Close Group", 0xB2DFA060 } });
    struct Case {
        const char* what;
        std::map<int32_t, std::pair<int32_t, int32_t>> kinds; // of layers 0 and 1; layer 2 is asked about
        bool mergeDisabled, closeDisabled;
    };
    // The question is about layer 2, so merging looks at layer 1: type 1 there forbids it, types 4
    // and 5 do not. Close Group needs type 1 on layer 2 itself or on its parent; a parent of type
    // 2 is not enough. Layers not listed are paint layers with parent -1.
    const Case cases[] = {
        { "paint layers at the top", {}, false, true },
        { "a group below", { { 1, { 1, -1 } } }, true, true },
        { "a layer of type 4 below", { { 1, { 4, -1 } } }, false, true },
        { "a layer of type 5 below", { { 1, { 5, -1 } } }, false, true },
        { "inside an open group", { { 0, { 1, -1 } }, { 2, { 0, 0 } } }, false, false },
        { "inside a layer that is no group", { { 0, { 2, -1 } }, { 2, { 0, 0 } } }, false, true },
        { "a group itself", { { 2, { 1, -1 } } }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backbone.kinds = c.kinds;
        ASSERT_EQ(Show(layerMenu, 10057, 2), kResultOK);
        EXPECT_EQ(Row(0xB2DFA05Cu)->m_bDisabled, c.mergeDisabled);
        EXPECT_EQ(Row(0xB2DFA060u)->m_bDisabled, c.closeDisabled);
        (void)menus.OnMenuItemSelected(10057, 0, nullptr); // a choice empties the popup's values
    }
    // The layer below missing from the stack: nothing to merge onto.
    backbone.kinds.clear();
    // With a count of 1, layer 1 is out of range and the backbone leaves its record unanswered,
    // which disables Merge Down.
    backbone.words[ResourceIds::kMsgLayerCount] = 1;
    ASSERT_EQ(Show(layerMenu, 10057, 2), kResultOK);
    EXPECT_TRUE(Row(0xB2DFA05Cu)->m_bDisabled);
}

namespace {

// A script recorder in a given state.
class StateRecorder : public CScriptRecordHost {
public:
    // The state is whatever the test last wrote into the field. The recording calls do nothing, so
    // they cannot change it.
    State GetState() const override { return state; }
    void RecordCommand(const vCString&, const vCString&, const vCString&) override { }
    void StopAll() override { }
    State state { State::Idle };
};

} // namespace

TEST_F(MenuManagerTest, ContentRowsAreDisabledWhileThereIsNothingToActOn)
{
    StateRecorder recorder;
    // The recorder is a local object while the manager belongs to the fixture and outlives it, so
    // it must be detached again at the end of the test.
    manager.SetScriptRecorder(&recorder);
    struct Case {
        int32_t menu;
        uint32_t command;
        CScriptRecordHost::State state;
        bool disabled;
    };
    // No stencils are kept on this platform, no tool is current here, and the manager holds no swatch
    // lists before it starts.
    const Case cases[] = {
        { 100007, 0xB2DFA102u, CScriptRecordHost::State::Idle, true },
        { 100007, 0xB2DFA104u, CScriptRecordHost::State::Idle, true },
        { 100019, 0xB2DFA10Bu, CScriptRecordHost::State::Idle, true },
        { 100022, 0xB2DFA0D8u, CScriptRecordHost::State::Idle, true },
        { 100022, 0xB2DFA0E1u, CScriptRecordHost::State::Idle, true },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA149u, CScriptRecordHost::State::Idle, false },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA149u, CScriptRecordHost::State::Recording, true },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA14Au, CScriptRecordHost::State::Playing, true },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA14Au, CScriptRecordHost::State::Paused, false },
        // "Stop Script" only while a recording (running or paused) exists.
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA14Cu, CScriptRecordHost::State::Idle, true },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA14Cu, CScriptRecordHost::State::Recording, false },
        { static_cast<int32_t>(0xB2DFA148u), 0xB2DFA14Cu, CScriptRecordHost::State::Paused, false },
        { -1, 0xB2DFA149u, CScriptRecordHost::State::Recording, true },
        { -1, 0xB2DFA103u, CScriptRecordHost::State::Idle, true },
        { 100008, 0xB2DFA149u, CScriptRecordHost::State::Recording, false }, // another menu's row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menu) + " " + std::to_string(c.command));
        recorder.state = c.state;
        // The rule is asked directly, with no menu shown, so the cases need no lists and no
        // loader.
        EXPECT_EQ(menus.IsItemDisabled(c.menu, c.command), c.disabled);
    }
    manager.SetScriptRecorder(nullptr);
}

TEST_F(MenuManagerTest, RecentFilesFiltersAndTracingScaleMenusAreFilledInCode)
{
    named[u"Recent"] = { 100011, Entries({ { u"placeholder", 1 } }) };
    named[u"Filters"] = { 100012, Entries({ { u"Redo Last Filter", static_cast<int32_t>(0xB2DFA122u) } }) };
    named[u"Scale"] = { 100020,
        Entries({ { u"Fit", static_cast<int32_t>(0xB2DFA0FAu) }, { u"Fill", static_cast<int32_t>(0xB2DFA0FCu) } }) };
    // Only the id is given, so the list comes from the loader and the manager can then fill or
    // replace it.
    const auto show = [&](int32_t menu) {
        CPX3MenuInfo info;
        info.m_nMenuId = menu;
        return menus.ShowPopupMenu(&info, nullptr);
    };
    // Taken from the manager rather than written out, so the expected row follows the interface
    // text in the resources.
    const vCString clearText = manager.InterfaceText(0xB2DFA04Au);
    struct Case {
        std::vector<std::string> recent;
        std::vector<std::string> rows;
        bool clearDisabled;
    };
    const Case cases[] = {
        { {}, { clearText.ToUTF8() }, true },
        { { "/p/One.ptg", "/p/Two.ptg" }, { "One.ptg", "Two.ptg", clearText.ToUTF8() }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recent.size());
        backbone.recent = c.recent;
        // The number of files and the files themselves are separate queries, so both tables have
        // to be set to agree.
        backbone.words[ResourceIds::kMsgRecentCount] = static_cast<int32_t>(c.recent.size());
        ASSERT_EQ(show(100011), kResultOK);
        // A path is shown by its last part only: "/p/One.ptg" becomes "One.ptg". The clearing row
        // comes last and stays even when there are no files, but disabled.
        EXPECT_EQ(presenter.rows, c.rows);
        ASSERT_NE(Row(0xB2DFA04Au), nullptr);
        EXPECT_EQ(Row(0xB2DFA04Au)->m_bDisabled, c.clearDisabled);
    }
    // No filter menu items exist on this platform: nothing to redo.
    ASSERT_EQ(show(100012), kResultOK);
    EXPECT_TRUE(Row(0xB2DFA122u)->m_bDisabled);
    // The tracing scale's mode 1 checks its entry.
    backbone.words[ResourceIds::kMsgTracingMode] = 1;
    backbone.words[ResourceIds::kMsgTracingExists] = 1;
    ASSERT_EQ(show(100020), kResultOK);
    // Mode 1 belongs to the "Fill" row, so "Fit" has to stay unchecked beside it.
    EXPECT_FALSE(Row(0xB2DFA0FAu)->m_bChecked);
    EXPECT_TRUE(Row(0xB2DFA0FCu)->m_bChecked);
}
