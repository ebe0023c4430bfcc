#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>

#include <cstdint>
#include <span>

// One adjustable setting that a tool publishes: its property id (3000000000 + n, which is also the
// interface text that names it), the kind of value it holds and three value words that every tool
// leaves at 0. A settings pane lists a tool's records to show and label its settings without
// knowing the tool.
// Threads: main thread. Owned by the caller that asked for the list: it deletes every record
// (PXDelete) and then the list.
class CToolProperty : public vCBaseObject {
public:
    // How the property's float value is shown and edited.
    enum Kind : int32_t {
        kOnOff = 2, // 0.0 off, any other value on; read back as 0.0 or 1.0
        kChoice = 4, // an index into a named list
        kValue = 5, // a continuous value 0..1
        kToolSize = 6, // the tool size (always property 3000000100)
        kWholeMode = 12, // a whole-number mode, given as a float and rounded by the tool
    };

    CToolProperty(uint32_t propertyId, int32_t kind)
        : m_nPropertyID(propertyId)
        , m_nKind(kind)
    {
    }
    virtual ~CToolProperty() = default;

    uint32_t m_nPropertyID { 0 };
    int32_t m_nKind { 0 };
    uint32_t m_aValues[3] { 0, 0, 0 };
};

// The list that CToolBase::BuildPropertyList fills.
using CToolPropertyList = vCArray<CToolProperty*>;

// Creates a record and appends it to the list; 0, or 5 when memory runs out (the list is then
// unchanged and no record is left behind).
[[nodiscard]] int32_t AppendToolProperty(CToolPropertyList* list, uint32_t propertyId, int32_t kind);

// One record of a tool's property table: the property id and its kind.
struct ToolPropertyRecord {
    uint32_t propertyId;
    int32_t kind;
};

// Appends a record for each entry of the table, in order; 0, or the first failure (the records
// appended before it stay).
[[nodiscard]] int32_t AppendToolProperties(CToolPropertyList* list, std::span<const ToolPropertyRecord> records);

// Deletes every record of the list and empties it.
void DeleteToolProperties(CToolPropertyList* list);
