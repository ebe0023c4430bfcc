/*
 * Holds a list of texts with optional ids in two parallel arrays, filled by AddEntry or from a
 * resource chunk. Loading runs from LocateTextResource, which positions the stream and reports the
 * chunk's end and index version, to ReadChunk, which reads the header and appends what ReadEntry
 * decodes in the form that version calls for. The FindOrLoad functions put the application's
 * resource pool 0 in front of this, so a list already there is returned without touching the
 * stream.
 */
#include <widgets/CTextList.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>
#include <widgets/CText.h>

#include <utility>

CTextList::CTextList()
{
    SetType(kType);
}

CTextList::~CTextList()
{
    m_ids.Truncate(0);
    m_strings.Truncate(0);
}

int32_t CTextList::AddEntry(const vCString& text, int32_t id)
{
    if (m_strings.Add(text))
        return kResultOutOfMemory;
    // If the id cannot be stored, the text just added is taken back, so the two arrays stay in
    // step.
    if (m_ids.Add(id)) {
        m_strings.RemoveAt(m_strings.GetCount() - 1);
        return kResultOutOfMemory;
    }
    return kResultOK;
}

// An index out of range returns an empty string and leaves the current selection as it was.
vCString CTextList::SelectAt(int32_t n)
{
    if (n < 0 || n >= m_strings.GetCount())
        return vCString();
    m_currentIndex = n;
    return m_strings[n];
}

vCString CTextList::GetTextAt(int32_t n) const
{
    if (n < 0 || n >= m_strings.GetCount())
        return vCString();
    return m_strings[n];
}

// Gives -1 for a bad index or a list without ids, such as one read in the first form. When there
// are fewer ids than texts, the last id answers for the rest: with ids 7 and 9 and three texts,
// index 2 gives 9.
int32_t CTextList::GetIDAt(int32_t n) const
{
    if (n < 0 || n >= m_strings.GetCount() || m_ids.GetCount() == 0)
        return -1;
    if (n >= m_ids.GetCount())
        return m_ids[m_ids.GetCount() - 1];
    return m_ids[n];
}

int32_t CTextList::RemoveAt(int32_t n)
{
    if (n < 0 || n >= m_strings.GetCount())
        return kResultBadArgument;
    m_strings.RemoveAt(n);
    // A list read without ids has nothing to remove here, so the shorter array is checked
    // separately.
    if (n < m_ids.GetCount())
        m_ids.RemoveAt(n);
    return kResultOK;
}

// Removes every entry with this id, duplicates included, and returns 0 even when none matches.
int32_t CTextList::RemoveByID(int32_t id)
{
    // Going from the end means a removal shifts only entries already visited, so none is skipped.
    for (int32_t i = m_ids.GetCount() - 1; i >= 0; --i) {
        if (m_ids[i] != id)
            continue;
        m_ids.RemoveAt(i);
        if (i < m_strings.GetCount())
            m_strings.RemoveAt(i);
    }
    return kResultOK;
}

int32_t CTextList::RemoveAll()
{
    // Every index is in range, so no removal can fail.
    for (int32_t i = m_strings.GetCount() - 1; i >= 0; --i)
        (void)RemoveAt(i);
    // Ids beyond the texts (none are made here, but the arrays are separate) go too.
    m_ids.Truncate(0);
    return kResultOK;
}

int32_t CTextList::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index, const vCStringTable* table)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, kType, id, nullptr, stream, index, chunk))
        return result;
    return ReadChunk(chunk, table);
}

int32_t CTextList::GetFromResByName(
    const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, kType, 0, &name, stream, index, chunk))
        return result;
    return ReadChunk(chunk, table);
}

// Appends to the entries already in the list. If an entry fails, those read before it remain, so a
// caller that needs all or nothing must discard the list, as CreateFromResByName and AddToPool do.
int32_t CTextList::ReadChunk(const LocatedChunk& chunk, const vCStringTable* table)
{
    vCStream* stream = chunk.stream;
    uint32_t exclusivity = 0;
    // This word comes first in the payload and has to be consumed to reach the count.
    if (int32_t result = stream->ReadULong(&exclusivity)) {
        LogError(kResultReadFailure, vCString(u"Error reading exclusivity"));
        return result;
    }
    int32_t count = 0;
    if (int32_t result = stream->ReadLong(&count)) {
        LogError(kResultReadFailure, vCString(u"Error reading number of entries"));
        return result;
    }
    // The two words must lie inside the chunk too.
    if (stream->Tell() > chunk.end) {
        LogError(kResultReadFailure, vCString(u"Error reading number of entries"));
        return kResultEndOfData;
    }
    // An index version outside 1 to 3 has no entry form here: the list gets no entries and the
    // result is still 0.
    if (chunk.indexVersion < 1 || chunk.indexVersion > 3)
        return kResultOK;

    // Entries of the third form name texts of a string table: the caller's, else the application's.
    vCStringTable emptyTable;
    if (!table) {
        vCAppServices* app = GetGlobalApp();
        table = app ? app->GetStringTable() : nullptr;
    }
    // ReadEntry dereferences the table, so an empty one stands in when neither the caller nor the
    // application has any.
    if (!table)
        table = &emptyTable;

    // The count is not trusted alone: one that is too large ends with an error at the first entry
    // that fails to read or passes the chunk's end, and a negative one reads nothing.
    for (int32_t i = 0; i < count; ++i) {
        vCString text;
        int32_t id = 0;
        bool hasID = false;
        if (int32_t result = ReadEntry(chunk, table, text, id, hasID))
            return result;
        if (m_strings.Add(text))
            return kResultOutOfMemory;
        // Entries of the first form have no id, so only their texts are added.
        if (hasID && m_ids.Add(id)) {
            m_strings.RemoveAt(m_strings.GetCount() - 1);
            return kResultOutOfMemory;
        }
    }
    return kResultOK;
}

// Reads one entry: a string in the first form, a string and an id in the second, a string id and a
// field number in the third. The outputs are meaningful only when the result is 0.
int32_t CTextList::ReadEntry(
    const LocatedChunk& chunk, const vCStringTable* table, vCString& text, int32_t& id, bool& hasID)
{
    vCStream* stream = chunk.stream;
    int32_t result = kResultOK;
    if (chunk.indexVersion == 3) {
        uint32_t stringID = 0;
        int32_t field = 0;
        result = stream->ReadULong(&stringID);
        if (result == kResultOK)
            result = stream->ReadLong(&field);
        // A cut-off entry is not looked up, since its words may belong to the next chunk; the
        // check at the end turns it into an error.
        if (result == kResultOK && stream->Tell() <= chunk.end) {
            vCStringTable::GetString(text, *table, stringID, field);
            // In the third form the string's id also serves as the entry's id.
            id = static_cast<int32_t>(stringID);
            hasID = true;
        }
    } else {
        result = stream->ReadString(text);
        // The stored string carries one storage character at its end.
        if (result == kResultOK && text.Length() > 0)
            text.Delete(text.Length() - 1, 1);
        if (result == kResultOK && chunk.indexVersion == 2) {
            uint32_t storedID = 0;
            result = stream->ReadULong(&storedID);
            id = static_cast<int32_t>(storedID);
            hasID = true;
        }
    }
    // An entry that ends beyond the chunk was cut off: what lies there is another chunk's.
    if (result == kResultOK && stream->Tell() > chunk.end)
        result = kResultEndOfData;
    return result;
}

// The new list is not put in a pool, so the caller owns it. Any failure gives null, and the result
// code is lost.
CTextList* CTextList::CreateFromResByName(
    const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table)
{
    CTextList* list = PXNew<CTextList>();
    if (!list)
        return nullptr;
    if (list->GetFromResByName(name, stream, index, table)) {
        PXDelete(list);
        return nullptr;
    }
    return list;
}

// Takes over the list whatever happens: it ends up in pool 0 or is deleted, so callers must use
// only the returned pointer.
CTextList* CTextList::AddToPool(CTextList* list, int32_t result)
{
    vCAppServices* app = GetGlobalApp();
    CResourcePool* pool = app ? app->GetResourcePool(0) : nullptr;
    // The load result is tested first, so a list that failed to load never reaches the pool.
    if (result || !pool || pool->Add(list)) {
        PXDelete(list);
        return nullptr;
    }
    return list;
}

// The returned list belongs to the pool, so the caller must not delete it. Without an application
// object there is no pool, and the result is null even if the load succeeds.
CTextList* CTextList::FindOrLoadFromRes(
    uint32_t id, vCStream* stream, const vCResIndex* index, const vCStringTable* table)
{
    vCAppServices* app = GetGlobalApp();
    if (app) {
        // Pool 0 holds text lists and 8-bit image lists: only a text list answers.
        if (auto* found = dynamic_cast<CTextList*>(app->FindResource(0, id)))
            return found;
    }
    CTextList* list = PXNew<CTextList>();
    if (!list)
        return nullptr;
    return AddToPool(list, list->GetFromRes(id, stream, index, table));
}

CTextList* CTextList::FindOrLoadFromResByName(
    const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table)
{
    vCAppServices* app = GetGlobalApp();
    if (app) {
        // A resource of another type under this name gives null from the cast, and the list is
        // then loaded from the stream.
        if (auto* found = dynamic_cast<CTextList*>(app->FindResourceByName(0, name)))
            return found;
    }
    CTextList* list = PXNew<CTextList>();
    if (!list)
        return nullptr;
    return AddToPool(list, list->GetFromResByName(name, stream, index, table));
}
