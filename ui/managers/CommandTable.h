#pragma once

#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstdint>
#include <span>

// One row of the command table: every action a person, a panel, a popup menu or a script can ask of
// the engine has a 32-bit id and a name here. Names beginning with ">" head a category (the rows up
// to the next head or separator), "-" marks a separator. The names are the vocabulary of recorded
// scripts and of tool presets, so they stay exactly as they are, misspellings included.
struct CommandTableEntry {
    uint32_t m_nCommandID;
    const char16_t* m_pName;
    // The resource id (111000 to 111023) of the tool's icon image on the select-tool rows, else 0.
    uint32_t m_nIconImageID;
    uint32_t m_nReserved;
    // The id of the first row of the command's group of mutually exclusive choices, or 0.
    uint32_t m_nRadioGroupID;
};

// The command table, fixed at compile time and read-only: rows in id order from 0xB2DFA040, except
// that "Selection" (0xB2DFA082) stands between "Ink Pen" (0xB2DFA07E) and "Move" (0xB2DFA07F) so
// that the tools keep their order in menus. Four separator rows close the ranges: 0xB2DFA040 opens the
// table, 0xB2DFA167 ends the menu commands, 0xB2DFA1C5 the parameter commands, and 0xB2DFA1CD is the
// end row, which no search finds. The lookups answer as a walk of the rows in table order that stops
// at the end row would, the first matching row winning; they use indexes built once on first use.
// Threads: any thread may read; the indexes are function-local statics (initialised once).
namespace CommandTable {

constexpr uint32_t kFirstRowId = ResourceIds::kCmdTableStart;
constexpr uint32_t kMenuCommandsEnd = ResourceIds::kCmdMenuCommandsEnd;
constexpr uint32_t kFirstParamCommand = ResourceIds::kParamUserLoadReferenceImage;
constexpr uint32_t kParamCommandsEnd = ResourceIds::kCmdParamCommandsEnd;
constexpr uint32_t kFirstStreamCommand = ResourceIds::kCmdCreateReferenceFromStream;
constexpr uint32_t kLastCommand = ResourceIds::kCmdFileImportFromStream;
constexpr uint32_t kEndRowId = ResourceIds::kCmdTableEnd;
// The radio group of the 23 select-tool commands (its first row, "Oil Brush").
constexpr uint32_t kSelectToolGroup = ResourceIds::kCmdOilBrush;

// Every row in table order, the end row last.
std::span<const CommandTableEntry> Rows();
// The row with this id, or null when the id has no row (or is the end row).
const CommandTableEntry* FindById(uint32_t id);
// The first row whose name equals name without regard to case (as vCString::CompareNoCase compares),
// or null.
const CommandTableEntry* FindByName(const vCString& name);

} // namespace CommandTable
