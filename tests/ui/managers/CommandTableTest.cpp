/*
 * Holds a table of 382 commands, and the lookups CPX3UIManager answers from it, to fixed values,
 * so that a moved, renamed or renumbered row shows up as a failure. The first two tests read the
 * rows directly and check order, separators, radio groups and icons. The other two ask the static
 * lookups, first with literal questions and answers, then with names made from the rows
 * themselves. Those last answers are compared with WalkForName, a plain linear search over the
 * same rows.
 */
#include <ui/managers/CommandTable.h>

#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The reference the indexes must agree with: walk the rows in table order, stop at the end row, the
// first row whose name compares equal without regard to case wins.
int32_t WalkForName(const vCString& name)
{
    for (const CommandTableEntry& row : CommandTable::Rows()) {
        // The id ends the walk, not the name: the end row is called "-" just like the separators
        // before it.
        if (row.m_nCommandID > CommandTable::kLastCommand)
            return -1;
        if (name.CompareNoCase(vCString(row.m_pName)) == 0)
            return static_cast<int32_t>(row.m_nCommandID);
    }
    // Ids such as 0xB2DFA06E are negative once cast to int32_t, so "not found" has to be tested as
    // -1 and not as any value below zero.
    return -1;
}

std::string Name(uint32_t id)
{
    return CPX3UIManager::GetCommandName(id).ToUTF8();
}

} // namespace

TEST(CommandTable, RangesSeparatorsAndOrder)
{
    const auto rows = CommandTable::Rows();
    // Stops the test when the count is wrong, since rows 62 to 64 are indexed directly at the end.
    ASSERT_EQ(rows.size(), 382u);
    int menu = 0, param = 0, stream = 0, heads = 0;
    std::set<uint32_t> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CommandTableEntry& row = rows[i];
        // The order check further down leaves two ids out, so uniqueness is checked here on its
        // own: insert reports false for an id already in the set.
        EXPECT_TRUE(ids.insert(row.m_nCommandID).second) << std::hex << row.m_nCommandID;
        EXPECT_EQ(row.m_nReserved, 0u);
        const std::u16string name(row.m_pName);
        EXPECT_FALSE(name.empty());
        const bool separator = name == u"-";
        const uint32_t id = row.m_nCommandID;
        const bool closes = id == 0xB2DFA040u || id == 0xB2DFA167u || id == 0xB2DFA1C5u || id == 0xB2DFA1CDu;
        // Works in both directions: a "-" at another id fails, and so does one of these four ids
        // under another name.
        EXPECT_EQ(separator, closes) << std::hex << id;
        // Heads are counted first, whatever their id. The tests after it can use strict bounds
        // because the boundary ids 0xB2DFA167 and 0xB2DFA1C5 are themselves separators.
        if (name[0] == u'>')
            ++heads;
        else if (!separator && id < 0xB2DFA167u)
            ++menu;
        else if (!separator && id < 0xB2DFA1C5u)
            ++param;
        else if (!separator)
            ++stream;
        // Parameter and stream names carry their prefix; only menu commands are grouped under heads.
        if (!separator && id > 0xB2DFA167u) {
            EXPECT_TRUE(name.starts_with(u"CID_") || name.starts_with(u"esCID_")) << std::hex << id;
        }
        // Increasing ids, except that "Selection" stands before "Move".
        if (i > 0 && id != 0xB2DFA07Fu && id != 0xB2DFA082u) {
            // The step down from Selection (0xB2DFA082) to Move (0xB2DFA07F) is what the condition
            // lets pass; the row after Move is compared with Move's id again.
            EXPECT_GT(id, rows[i - 1].m_nCommandID);
        }
    }
    // The four counts and the four "-" rows make up the whole table: 31 + 253 + 87 + 7 + 4 = 382.
    // A new command changes one of these counts and the size checked above.
    EXPECT_EQ(heads, 31);
    EXPECT_EQ(menu, 253);
    EXPECT_EQ(param, 87);
    EXPECT_EQ(stream, 7);
    // The loop skips the two ids that stand out of order, so their places are fixed here by index.
    EXPECT_EQ(rows[62].m_nCommandID, 0xB2DFA07Eu);
    EXPECT_EQ(rows[63].m_nCommandID, 0xB2DFA082u) << "Selection stands between Ink Pen and Move";
    EXPECT_EQ(rows[64].m_nCommandID, 0xB2DFA07Fu);
}

TEST(CommandTable, SelectToolRowsAndRadioGroups)
{
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t icon;
        int32_t tool;
    };
    // Listed in table order. Neither icons nor tool numbers follow the ids (Rotate has 111021,
    // Scale after it 111020), so both must be spelled out for each tool.
    const Case tools[] = { { 0xB2DFA06E, "Oil Brush", 111007, 4900 }, { 0xB2DFA06F, "Pencil", 111011, 4901 },
        { 0xB2DFA070, "Knife", 111010, 4905 }, { 0xB2DFA071, "Airbrush", 111000, 4914 },
        { 0xB2DFA072, "Roller", 111008, 4915 }, { 0xB2DFA073, "Glitter", 111006, 4913 },
        { 0xB2DFA074, "Pastel", 111002, 4902 }, { 0xB2DFA075, "Pen", 111005, 4904 },
        { 0xB2DFA076, "Tube", 111009, 4908 }, { 0xB2DFA077, "Chalk", 111001, 4903 },
        { 0xB2DFA078, "Eraser", 111003, 4906 }, { 0xB2DFA079, "Text", 111013, 4919 },
        { 0xB2DFA07A, "Sticker Spray", 111012, 4920 }, { 0xB2DFA07B, "Fill", 111014, 4921 },
        { 0xB2DFA07C, "Gloop Pen", 111015, 4918 }, { 0xB2DFA07D, "Watercolor", 111016, 4916 },
        { 0xB2DFA07E, "Ink Pen", 111017, 4917 }, { 0xB2DFA082, "Selection", 111018, 4922 },
        { 0xB2DFA07F, "Move", 111019, 4910 }, { 0xB2DFA080, "Rotate", 111021, 4911 },
        { 0xB2DFA081, "Scale", 111020, 4912 }, { 0xB2DFA083, "Sampler", 111022, 4909 },
        { 0xB2DFA084, "Cloner", 111023, 4923 } };
    std::set<int32_t> toolIds;
    for (const Case& c : tools) {
        const CommandTableEntry* row = CommandTable::FindById(c.id);
        // The row is dereferenced below, so a missing one ends the test.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(Name(c.id), c.name);
        EXPECT_EQ(row->m_nIconImageID, c.icon) << c.name;
        EXPECT_EQ(row->m_nRadioGroupID, 0xB2DFA06Eu) << c.name;
        EXPECT_EQ(CPX3UIManager::ToolTypeFromCommand(c.id), c.tool) << c.name;
        // Together with the line before, this makes the mapping a round trip: 0xB2DFA070 gives
        // 4905, and 4905 gives 0xB2DFA070 back.
        EXPECT_EQ(CPX3UIManager::CommandFromToolType(c.tool), static_cast<int32_t>(c.id)) << c.name;
        toolIds.insert(c.tool);
    }
    // One distinct tool number for each id from 0xB2DFA06E to 0xB2DFA084; a shared number would
    // leave the way back from tool to command ambiguous.
    EXPECT_EQ(toolIds.size(), 23u);

    // Every grouped row names its group's first row; only the select-tool rows have icons.
    const std::pair<uint32_t, uint32_t> groups[]
        = { { 0xB2DFA0C3, 0xB2DFA0C9 }, { 0xB2DFA0F9, 0xB2DFA0FD }, { 0xB2DFA124, 0xB2DFA126 } };
    int grouped = 0;
    for (const CommandTableEntry& row : CommandTable::Rows()) {
        // Zero stands for a row outside the groups, and such rows must carry exactly that value.
        uint32_t expected = 0;
        if (row.m_nCommandID >= 0xB2DFA06E && row.m_nCommandID <= 0xB2DFA084)
            expected = 0xB2DFA06E;
        for (const auto& [first, last] : groups) {
            if (row.m_nCommandID >= first && row.m_nCommandID <= last)
                expected = first;
        }
        EXPECT_EQ(row.m_nRadioGroupID, expected) << std::hex << row.m_nCommandID;
        if (expected != 0xB2DFA06E) {
            EXPECT_EQ(row.m_nIconImageID, 0u) << std::hex << row.m_nCommandID;
        }
        grouped += expected != 0;
    }
    // Select tools, then the three ranges above with both ends counted: 0xB2DFA0C3 to 0xB2DFA0C9
    // is 7 rows. A row missing inside a range lowers the sum.
    EXPECT_EQ(grouped, 23 + 7 + 5 + 3);
}

TEST(CommandLookups, NamesIdsIconsAndTools)
{
    struct NameCase {
        const char16_t* name;
        int32_t id;
    };
    // Letter case is ignored but nothing else is forgiven: a trailing blank or a corrected
    // spelling finds no row.
    const NameCase names[] = {
        { u"Oil Brush", static_cast<int32_t>(0xB2DFA06E) },
        { u"OIL BRUSH", static_cast<int32_t>(0xB2DFA06E) },
        { u"oil brush", static_cast<int32_t>(0xB2DFA06E) },
        { u">File Commands", static_cast<int32_t>(0xB2DFA041) },
        { u"-", static_cast<int32_t>(0xB2DFA040) }, // the first separator, never a later one
        { u"Auto-Detect Lanugage", static_cast<int32_t>(0xB2DFA120) }, // the recorded spelling
        { u"Auto-Detect Language", -1 },
        { u"CID_SetSymmetryUIVisiblity", static_cast<int32_t>(0xB2DFA1C2) },
        { u"esCID_CanvasLoadGrainFromStream", static_cast<int32_t>(0xB2DFA1C7) },
        { u"CID_FileImportFromStream", static_cast<int32_t>(0xB2DFA1CC) },
        { u"Oil Brush ", -1 },
        { u"No Such Command", -1 },
        { u"", -1 },
    };
    for (const NameCase& c : names) {
        const vCString name(c.name);
        EXPECT_EQ(CPX3UIManager::CommandIdFromName(name), c.id) << name.ToUTF8();
    }

    struct IdCase {
        uint32_t id;
        const char* name;
        int32_t icon;
    };
    // An icon of 0 means the command exists without one, while -1 means there is no such command.
    // Separators are found by id, each under its own.
    const IdCase ids[] = {
        { 0xB2DFA082, "Selection", 111018 },
        { 0xB2DFA042, "File New", 0 },
        { 0xB2DFA078, "Eraser", 111003 },
        { 0xB2DFA040, "-", 0 },
        { 0xB2DFA167, "-", 0 },
        { 0xB2DFA1C5, "-", 0 },
        { 0xB2DFA1CD, "", -1 }, // the end row is never found
        { 0xB2DFA0A2, "", -1 }, // an id the table skips
        { 0xB2DFA193, "", -1 },
        { 0xB2DFA03F, "", -1 },
        { 0, "", -1 },
        { 0xFFFFFFFF, "", -1 },
    };
    for (const IdCase& c : ids) {
        EXPECT_EQ(Name(c.id), c.name) << std::hex << c.id;
        EXPECT_EQ(CPX3UIManager::GetCommandIconImageID(c.id), c.icon) << std::hex << c.id;
    }

    struct ToolCase {
        uint32_t command;
        int32_t tool;
    };
    // The first two ids lie directly below and above the select-tool range.
    for (const ToolCase& c : { ToolCase { 0xB2DFA06D, -1 }, ToolCase { 0xB2DFA085, -1 }, ToolCase { 0xB2DFA084, 4923 },
             ToolCase { 0xB2DFA070, 4905 }, ToolCase { 0xB2DFA07B, 4921 }, ToolCase { 0, -1 },
             ToolCase { 0xFFFFFFFF, -1 } })
        EXPECT_EQ(CPX3UIManager::ToolTypeFromCommand(c.command), c.tool) << std::hex << c.command;
    struct CommandCase {
        int32_t tool;
        int32_t command;
    };
    // 4899 and 4924 lie just outside the tool numbers, and 4907 is the one gap between 4900 and
    // 4923.
    for (const CommandCase& c : { CommandCase { 4922, static_cast<int32_t>(0xB2DFA082) }, CommandCase { 4899, -1 },
             CommandCase { 4907, -1 }, CommandCase { 4924, -1 }, CommandCase { -1, -1 }, CommandCase { 0, -1 } })
        EXPECT_EQ(CPX3UIManager::CommandFromToolType(c.tool), c.command) << c.tool;
}

// The name index answers as the walk does for every row's name in three letter cases, and for names
// that are one unit short or long.
TEST(CommandLookups, TheNameIndexAgreesWithATableWalk)
{
    for (const CommandTableEntry& row : CommandTable::Rows()) {
        vCString name(row.m_pName);
        // The end row takes part as well: its name "-" must lead to the first separator. Cutting
        // one unit off "-" leaves the empty name, which must find nothing.
        vCString upper(name), lower(name), shorter(name.Left(name.Length() - 1)), longer(name);
        upper.MakeUpper();
        lower.MakeLower();
        ASSERT_EQ(kResultOK, longer.AppendChars(u"x"));
        for (const vCString* probe : { &name, &upper, &lower, &shorter, &longer })
            EXPECT_EQ(CPX3UIManager::CommandIdFromName(*probe), WalkForName(*probe)) << probe->ToUTF8();
    }
}
