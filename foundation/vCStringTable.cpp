#include <foundation/WholeStreamRead.h>
#include <foundation/vCStringTable.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>

#include <host/LoadBudget.h>

#include <climits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kLF = 0x000A;
constexpr char16_t kFieldSeparator = u'|';

// A closed file stream has nothing to read; a memory stream without data reports itself on Rewind.
bool IsClosedFile(vCStream* stream)
{
    auto* file = dynamic_cast<vCFile*>(stream);
    return file && !file->IsOpen();
}

// The line that the reader delivered, without its line break. A line that did not end in a break (cut
// off by the end of the data, or ended by a 0 unit) is refused with 16: dropping its "break" would cut
// a real character, and the record it belongs to is incomplete.
int32_t TakeLine(int32_t readResult, vCString& line)
{
    if (readResult != kResultOK)
        return readResult;
    int32_t length = line.Length();
    if (length == 0 || line[length - 1] != kLF)
        return kResultEndOfData;
    line.Delete(length - 1, 1);
    return kResultOK;
}

// out = field number field of text (fields are separated by '|'), or the error text when the text is
// empty or has no such field.
void SelectField(vCString& out, const vCString& text, int32_t field)
{
    out = vCStringTable::kErrorText;
    if (field < 0)
        return;
    int32_t length = text.Length();
    int32_t start = 0;
    if (field > 0) {
        int32_t separators = 0;
        while (start < length && separators < field) {
            if (text[start] == kFieldSeparator)
                ++separators;
            ++start;
        }
        if (separators < field)
            start = length;
    }
    // Also an empty text, or a separator as the last character.
    if (start >= length)
        return;
    int32_t end = start;
    while (end < length && text[end] != kFieldSeparator)
        ++end;
    // Short of memory the field reads as empty.
    (void)out.AssignUnits(text.Text() + start, end - start);
}

} // namespace

vCStringTable::~vCStringTable()
{
    Clear();
}

void vCStringTable::Clear()
{
    m_aIDs.Truncate(0);
    m_aTexts.Truncate(0);
    m_aKeys.Truncate(0);
}

int32_t vCStringTable::AppendEntry(uint32_t id, const vCString& key, const vCString& text)
{
    // The arrays stay the same length: an entry that cannot be added whole is not added at all. A copy
    // that came out shorter than its source ran out of memory too.
    int32_t index = m_aIDs.GetCount();
    if (m_aIDs.Add(id) != kResultOK)
        return kResultOutOfMemory;
    bool added = m_aTexts.Add(text) == kResultOK && m_aTexts[index].Length() == text.Length();
    if (added && m_fKeepKeys)
        added = m_aKeys.Add(key) == kResultOK && m_aKeys[index].Length() == key.Length();
    if (added)
        return kResultOK;
    m_aIDs.Truncate(index);
    if (m_aTexts.GetCount() > index)
        m_aTexts.Truncate(index);
    if (m_aKeys.GetCount() > index)
        m_aKeys.Truncate(index);
    return kResultOutOfMemory;
}

namespace {

// Where the entries with one id (or one key) sit in the table during a load, in rising order; those
// before first are known to be removed.
struct Slots {
    std::vector<int32_t> at;
    size_t first { 0 };
};

// The table's entries by id and by key for the length of one load, so that each record finds the entry
// it matches in constant time. Removing an entry only marks it; the table drops the marked entries in
// one pass at the end. Together a load stays linear in the size of the file.
class EntryIndex {
public:
    EntryIndex(const vCArray<uint32_t>& ids, const vCArray<vCString>& keys, bool keepKeys)
        : m_keepKeys(keepKeys)
    {
        for (int32_t i = 0; i < ids.GetCount(); ++i)
            Add(i, ids[i], i < keys.GetCount() ? keys[i] : vCString());
    }

    // The first entry that is not removed whose id is id or, with keys kept, whose key is key; -1.
    int32_t Find(uint32_t id, const vCString& key)
    {
        int32_t found = First(m_byID, id);
        if (m_keepKeys) {
            const int32_t byKey = First(m_byKey, std::u16string(key.View()));
            if (byKey >= 0 && (found < 0 || byKey < found))
                found = byKey;
        }
        return found;
    }

    void Add(int32_t index, uint32_t id, const vCString& key)
    {
        m_byID[id].at.push_back(index);
        if (m_keepKeys)
            m_byKey[std::u16string(key.View())].at.push_back(index);
        if (m_removed.size() <= static_cast<size_t>(index))
            m_removed.resize(static_cast<size_t>(index) + 1, false);
    }

    void Remove(int32_t index)
    {
        m_removed[static_cast<size_t>(index)] = true;
        m_anyRemoved = true;
    }
    bool IsRemoved(int32_t index) const
    {
        return static_cast<size_t>(index) < m_removed.size() && m_removed[static_cast<size_t>(index)];
    }
    bool AnyRemoved() const { return m_anyRemoved; }

private:
    template<typename Key> int32_t First(std::unordered_map<Key, Slots>& map, const Key& key)
    {
        auto it = map.find(key);
        if (it == map.end())
            return -1;
        Slots& slots = it->second;
        while (slots.first < slots.at.size() && IsRemoved(slots.at[slots.first]))
            ++slots.first;
        return slots.first < slots.at.size() ? slots.at[slots.first] : -1;
    }

    bool m_keepKeys;
    bool m_anyRemoved { false };
    std::unordered_map<uint32_t, Slots> m_byID;
    std::unordered_map<std::u16string, Slots> m_byKey;
    std::vector<bool> m_removed;
};

} // namespace

int32_t vCStringTable::ReadFromStream(vCStream* stream, int32_t replace)
{
    if (!stream || IsClosedFile(stream))
        return kResultBadArgument;
    int64_t size = 0;
    if (int32_t result = RewindAndMeasure(stream, size))
        return result;
    // A string file is read whole: one larger than a load may hold is refused before it is read.
    if (size > INT32_MAX || !host::WithinLoadBudget(size))
        return kResultOutOfMemory;

    // The whole file is read into memory once and parsed there. A stream that holds less than its size
    // claims is refused before anything is parsed.
    vCMemFile memory;
    if (int32_t result = ReadIntoMemory(stream, static_cast<int32_t>(size), memory))
        return result;
    if (int32_t result = memory.Rewind())
        return result;

    EntryIndex index(m_aIDs, m_aKeys, m_fKeepKeys != 0);
    int32_t result = kResultOK;
    while (memory.Tell() < size - 8) {
        uint32_t id = 0;
        int32_t unused = 0;
        vCString key;
        vCString text;
        if ((result = memory.ReadULong(&id)) != kResultOK || (result = memory.ReadLong(&unused)) != kResultOK
            || (result = TakeLine(memory.ReadTextLine(key), key)) != kResultOK
            || (result = TakeLine(memory.ReadTextLine(text), text)) != kResultOK)
            break;
        const int32_t existing = index.Find(id, key);
        if (existing >= 0) {
            if (!replace)
                continue;
            index.Remove(existing);
        }
        const int32_t added = m_aIDs.GetCount();
        if ((result = AppendEntry(id, key, text)) != kResultOK)
            break;
        index.Add(added, id, key);
    }
    if (index.AnyRemoved())
        DropEntries([&index](int32_t i) { return index.IsRemoved(i); });
    return result;
}

template<typename Removed> void vCStringTable::DropEntries(const Removed& removed)
{
    // One pass: every kept entry moves down over the removed ones before it, in order.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_aIDs.GetCount(); ++i) {
        if (removed(i))
            continue;
        if (kept != i) {
            m_aIDs[kept] = m_aIDs[i];
            std::swap(m_aTexts[kept], m_aTexts[i]);
            if (m_fKeepKeys)
                std::swap(m_aKeys[kept], m_aKeys[i]);
        }
        ++kept;
    }
    m_aIDs.Truncate(kept);
    m_aTexts.Truncate(kept);
    if (m_fKeepKeys)
        m_aKeys.Truncate(kept);
}

int32_t vCStringTable::LoadFromFile(const vCString& path, int32_t replace)
{
    vCFile file;
    if (int32_t result = vCFile::OpenAppRelative(&file, path, vCFile::kModeRead, 0))
        return result;
    int32_t result = ReadFromStream(&file, replace);
    (void)file.Close(); // read only: closing has nothing left to lose
    return result;
}

vCStringTable* vCStringTable::CreateFromStream(vCStream* stream, int32_t keepKeys)
{
    vCStringTable* table = PXNew<vCStringTable>(keepKeys);
    if (!table)
        return nullptr;
    if (table->ReadFromStream(stream, 1) != kResultOK) {
        PXDelete(table);
        return nullptr;
    }
    return table;
}

void vCStringTable::GetString(vCString& out, const vCStringTable& table, uint32_t id, int32_t field)
{
    for (int32_t i = 0; i < table.m_aIDs.GetCount(); ++i) {
        if (table.m_aIDs[i] == id) {
            SelectField(out, table.m_aTexts[i], field);
            return;
        }
    }
    out = kErrorText;
}

void vCStringTable::LookupKeyInStream(vCString& out, vCStream* stream, const vCString& key, int32_t field)
{
    out = kErrorText;
    if (!stream || IsClosedFile(stream) || stream->Rewind() != kResultOK)
        return;
    // The line reader that delivers lines ended by LF: ReadString on a file, ReadTextLine in memory
    // (a memory stream's ReadString reads up to a 0 unit instead).
    bool file = stream->Kind() == vCStream::kKindFile;
    auto readLine = [stream, file](vCString& line) {
        return TakeLine(file ? stream->ReadString(line) : stream->ReadTextLine(line), line);
    };
    while (!stream->IsEOF()) {
        uint32_t id = 0;
        int32_t unused = 0;
        vCString recordKey;
        vCString text;
        if (stream->ReadULong(&id) != kResultOK || stream->ReadLong(&unused) != kResultOK
            || readLine(recordKey) != kResultOK || readLine(text) != kResultOK)
            return;
        if (recordKey == key) {
            SelectField(out, text, field);
            return;
        }
    }
}
