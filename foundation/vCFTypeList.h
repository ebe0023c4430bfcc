#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <initializer_list>

// The file types a file dialog's type menu offers: the list's own records first, then type ids added
// by group, and the type currently chosen. Names are compared in their normalised form
// (NormaliseTypeName), so "PNG" finds "PNG Image".
// Threads: the main thread, like the menus it serves. Created and deleted by the interface code that
// offers file types; the list owns its arrays.
class vCFTypeList : public vCBaseObject {
public:
    vCFTypeList() = default;
    vCFTypeList(const vCFTypeList&) = delete;
    vCFTypeList& operator=(const vCFTypeList&) = delete;

    // Appends the ids of a group: 8 -> 9; 11 -> 12; 14 -> 15, 16; 18 -> 19, 20; 22 -> 23; 0x10000 -> every
    // group-1 id, then group 8 and group 11; 0x20000 and 0x30000 -> every id of their group, then group 8.
    // 0, or 6 for an id that is not a group (nothing is appended). An append without memory is dropped.
    [[nodiscard]] int32_t AddGroup(int32_t id);
    // AddGroup for each id in order; 0, or the first failure (the later ids are still added).
    [[nodiscard]] int32_t AddTypes(std::initializer_list<int32_t> ids);
    // Appends a record of the list's own (the export menus' entries); 0, or 5 without memory.
    [[nodiscard]] int32_t AddRecord(const vCFileTypeInfo& record);

    // Makes id the list's current type; 0.
    [[nodiscard]] int32_t SetDefaultType(int32_t id);
    int32_t GetCurrentType() const { return m_nCurrentType; }

    // The position of the type in menu order (records, then ids). 0 and -1 stand for the end of the
    // list, as does type 1 (all files) when the list does not hold it; another missing type gives -1.
    int32_t IndexOfType(int32_t id) const;
    // Chooses the type whose description matches the name: first a built-in type among the list's
    // ids, else one of the list's records. The current type stays when nothing matches. Always 0.
    [[nodiscard]] int32_t FindTypeForName(const vCString& name);
    // The type's normalised description: the built-in table's for 1..24, the list's own record's for
    // 25..0xFFFF, the group entry's for a registered id; empty when unknown.
    void GetTypeDescription(int32_t id, vCString& description) const;

    const vCArray<uint32_t>& GetTypeIDs() const { return m_aTypeIDs; }
    const vCArray<vCFileTypeInfo>& GetRecords() const { return m_aTypes; }

private:
    void AppendID(int32_t id)
    {
        // A type that finds no memory is left out of the filter; the dialog still offers the others.
        (void)m_aTypeIDs.Add(static_cast<uint32_t>(id));
    }
    void AppendGroupIDs(int32_t group);

    vCArray<uint32_t> m_aTypeIDs;
    vCArray<vCFileTypeInfo> m_aTypes;
    int32_t m_nCurrentType { 0 };
};
