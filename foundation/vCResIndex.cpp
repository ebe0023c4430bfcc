#include <foundation/WholeStreamRead.h>
#include <foundation/vCResIndex.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>

#include <algorithm>
#include <climits>

namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;

// Units of a name read per piece; names are short, so one piece nearly always holds the whole name.
constexpr int32_t kNamePieceUnits = 256;

} // namespace

bool vCResIndex::IsStreamOpen(vCStream* stream)
{
    // Both stream kinds refuse to report a position when they have nothing to read: a memory stream
    // without data, a file stream without an open file.
    int64_t position = 0;
    return stream && stream->GetPosition64(&position) == kResultOK;
}

int32_t vCResIndex::ReadName(vCStream* stream, int64_t chunkEnd, vCString& name)
{
    name.Clear();
    int64_t start = stream->Tell();
    if (start < 0 || chunkEnd - start < 4)
        return kResultEndOfData;
    // Only whole units before the chunk's end can belong to the name or its CR LF.
    int64_t unitCount = (chunkEnd - start) / 2;
    unsigned char bytes[kNamePieceUnits * 2];
    char16_t units[kNamePieceUnits];
    int64_t examined = 0;
    bool afterCR = false;
    while (examined < unitCount) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(unitCount - examined, kNamePieceUnits));
        if (int32_t result = stream->ReadExact(bytes, n * 2))
            return result;
        for (int32_t i = 0; i < n; ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        for (int32_t i = 0; i < n; ++i) {
            if (afterCR && units[i] == kLF) {
                // The units before this LF are the name and its CR; the CR may have come with the
                // previous piece, so it is dropped after appending.
                if (name.AppendUnits(units, i))
                    return kResultOutOfMemory;
                name.Delete(name.Length() - 1, 1);
                return stream->Seek(start + (examined + i + 1) * 2);
            }
            afterCR = units[i] == kCR;
        }
        if (name.AppendUnits(units, n))
            return kResultOutOfMemory;
        examined += n;
    }
    return kResultEndOfData;
}

int32_t vCResIndex::Build(vCStream* stream)
{
    if (!IsStreamOpen(stream))
        return kResultBadArgument;
    int64_t size = 0;
    if (int32_t result = RewindAndMeasure(stream, size))
        return result;
    // Entries hold 32-bit offsets and the copy is read in one int32-sized piece.
    if (size > INT32_MAX)
        return kResultBadFormat;

    // The whole file is read once into memory and indexed there, never by seeking in the file.
    vCMemFile copy;
    if (int32_t result = ReadIntoMemory(stream, static_cast<int32_t>(size), copy))
        return result;
    return IndexMemoryCopy(&copy, size);
}

int32_t vCResIndex::IndexMemoryCopy(vCStream* copy, int64_t size)
{
    int64_t position = 0;
    // A chunk that starts within the last 8 bytes is not indexed.
    while (position < size - kHeaderSize) {
        uint32_t tag = 0;
        uint32_t chunkSize = 0;
        if (int32_t result = copy->ReadULong(&tag))
            return result;
        if (int32_t result = copy->ReadULong(&chunkSize))
            return result;

        if (tag == kVersionTag) {
            // The version chunk is read as tag, size and version word, whatever its size says.
            uint32_t version = 0;
            if (int32_t result = copy->ReadULong(&version))
                return result;
            m_nVersion = version;
            position += kHeaderSize + 4;
            continue;
        }

        // The size is checked against what remains before anything of the chunk is read.
        int64_t chunkEnd = position + kHeaderSize + chunkSize;
        if (chunkSize < kMinResourceSize || chunkEnd > size)
            return kResultEndOfData;

        vCResIndexEntry* entry = PXNew<vCResIndexEntry>();
        if (!entry)
            return kResultOutOfMemory;
        entry->m_nOffset = static_cast<uint32_t>(position);
        int32_t result = copy->ReadULong(&entry->m_nID);
        if (result == kResultOK)
            result = ReadName(copy, chunkEnd, entry->m_sName);
        if (result == kResultOK)
            result = copy->Seek(chunkEnd);
        if (result == kResultOK && m_entries.Add(entry))
            result = kResultOutOfMemory;
        if (result != kResultOK) {
            PXDelete(entry);
            return result;
        }
        position = chunkEnd;
    }
    return kResultOK;
}

void vCResIndex::Clear()
{
    for (vCResIndexEntry* entry : m_entries)
        PXDelete(entry);
    m_entries.Truncate(0);
}

int32_t vCResIndex::FindOffsetByID(uint32_t id) const
{
    for (const vCResIndexEntry* entry : m_entries) {
        if (entry->m_nID == id)
            return static_cast<int32_t>(entry->m_nOffset);
    }
    return -1;
}

int32_t vCResIndex::FindOffsetByName(const vCString& name) const
{
    for (const vCResIndexEntry* entry : m_entries) {
        if (entry->m_sName == name)
            return static_cast<int32_t>(entry->m_nOffset);
    }
    return -1;
}

const vCResIndexEntry* vCResIndex::GetAt(int32_t index) const
{
    if (index < 0 || index >= m_entries.GetCount())
        return nullptr;
    return m_entries[index];
}
