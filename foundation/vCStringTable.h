#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>

#include <cstdint>

class vCStream;

// The interface texts by numeric id (3000000000 + n), filled from string files (".vsf"). A text may
// hold several fields separated by '|', asked for by number (0 = the first). A missing id, a missing
// field or an empty text gives the text "%%String Table Error"; a lookup never fails.
// A string file is a run of records with no header: a 32-bit id, a second 32-bit value (not used), a
// key line and a text line, each line UTF-16 ended by CR LF. Reading a file adds its records; an id
// (or, when keys are kept, a key) already present is either left alone or replaced, the new entry then
// going to the end. Entries keep the order in which they were added.
// Threads: none of its own; the application's table is filled and read on the main thread. Owned by
// its holder: the application object embeds one, CreateFromStream hands a new one to its caller.
class vCStringTable : public vCBaseObject {
public:
    static constexpr uint32_t kInterfaceTextBase = 3000000000u;
    static constexpr const char16_t* kErrorText = u"%%String Table Error";

    // keepKeys 1: keys are stored and used to match entries; 0: keys are read and dropped.
    explicit vCStringTable(int32_t keepKeys = 0)
        : m_fKeepKeys(keepKeys ? 1 : 0)
    {
    }
    vCStringTable(const vCStringTable&) = delete;
    vCStringTable& operator=(const vCStringTable&) = delete;
    virtual ~vCStringTable();

    // Adds the records of a string file read whole from the stream, from its start. With replace 0 an
    // entry already present keeps its text; with replace 1 the record replaces it. 6 for a null stream
    // or a closed file stream, 5 when memory runs out, 16 for a record cut off or not ended by a line
    // break (reading stops there; the records before it stay), else the stream's own failure. A trailing
    // piece of eight bytes or fewer is ignored.
    [[nodiscard]] int32_t ReadFromStream(vCStream* stream, int32_t replace);
    // Reads the string file at a path relative to the application's base folder (':' and '\' count as
    // '/'); 6 for an empty path, 14 when it cannot be opened, else the result of ReadFromStream.
    [[nodiscard]] int32_t LoadFromFile(const vCString& path, int32_t replace);
    // A new table with keepKeys, filled from the stream with replacing on; null on any failure.
    static vCStringTable* CreateFromStream(vCStream* stream, int32_t keepKeys);
    // Drops every entry.
    void Clear();

    // out = field number field of the text stored under id, or the error text.
    static void GetString(vCString& out, const vCStringTable& table, uint32_t id, int32_t field);
    // out = field number field of the text whose key equals key in a string file read straight from
    // the stream (from its start), or the error text.
    static void LookupKeyInStream(vCString& out, vCStream* stream, const vCString& key, int32_t field);

    int32_t GetCount() const { return m_aIDs.GetCount(); }
    uint32_t GetID(int32_t index) const { return m_aIDs[index]; }
    const vCString& GetText(int32_t index) const { return m_aTexts[index]; }
    int32_t KeepsKeys() const { return m_fKeepKeys; }

private:
    // Drops the entries for which removed(index) is true, keeping the order of the others.
    template<typename Removed> void DropEntries(const Removed& removed);
    // Appends one entry to every array, or to none; 0 or 5.
    [[nodiscard]] int32_t AppendEntry(uint32_t id, const vCString& key, const vCString& text);

    vCArray<uint32_t> m_aIDs;
    vCArray<vCString> m_aTexts;
    vCArray<vCString> m_aKeys;
    int32_t m_fKeepKeys;
};
