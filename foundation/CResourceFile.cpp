#include <foundation/CResourceFile.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

namespace {

// What the scan looks for: an ID, or (when name is set) a name.
struct ResourceKey {
    uint32_t type;
    uint32_t id;
    const vCString* name;
};

// Walks the chunks from the stream's position to the end of the file, then once from the start back
// to where it began. At the chunk that matches, the object takes its identity and the stream is left
// at the payload.
int32_t Scan(vCStream* stream, const ResourceKey& key, vCResourceObject* object)
{
    if (!stream || !object)
        return kResultBadArgument;
    if (!vCResIndex::IsStreamOpen(stream))
        return kResultNotOpen;
    int64_t size = stream->GetSize();
    int64_t start = stream->Tell();
    bool wrapped = false;
    if (stream->IsEOF()) {
        if (int32_t result = stream->Rewind())
            return result;
        wrapped = true;
    }

    for (;;) {
        int64_t position = stream->Tell();
        if (wrapped && position >= start)
            return kResultUnavailable;
        // A chunk that starts within the file's last 8 bytes cannot be whole and is not a resource:
        // this is the end of the file. Go round to the start, or stop when that was done already.
        if (position < 0 || size - position <= vCResIndex::kHeaderSize) {
            if (wrapped)
                return kResultUnavailable;
            if (int32_t result = stream->Rewind())
                return result;
            wrapped = true;
            continue;
        }

        uint32_t tag = 0;
        uint32_t chunkSize = 0;
        if (int32_t result = stream->ReadULong(&tag))
            return result;
        if (int32_t result = stream->ReadULong(&chunkSize))
            return result;
        int64_t chunkEnd = position + vCResIndex::kHeaderSize + chunkSize;
        if (chunkEnd > size) {
            // A scan that started inside a payload rather than at a chunk reads a size that may run
            // anywhere: the rest of the file is then no use and the scan goes round. From the start
            // of the file it walks real chunk boundaries, and the file is damaged.
            if (wrapped || start == 0)
                return kResultEndOfData;
            if (int32_t result = stream->Rewind())
                return result;
            wrapped = true;
            continue;
        }

        // The version chunk has neither ID nor name and is never a resource.
        if (tag == key.type && tag != vCResIndex::kVersionTag) {
            if (chunkSize < vCResIndex::kMinResourceSize)
                return kResultEndOfData;
            uint32_t id = 0;
            if (int32_t result = stream->ReadULong(&id))
                return result;
            if (key.name) {
                vCString name;
                if (int32_t result = vCResIndex::ReadName(stream, chunkEnd, name))
                    return result;
                if (name == *key.name) {
                    object->SetID(id);
                    object->SetName(*key.name);
                    return kResultOK;
                }
            } else if (id == key.id) {
                vCString name;
                if (int32_t result = vCResIndex::ReadName(stream, chunkEnd, name))
                    return result;
                object->SetID(id);
                object->SetName(name);
                return kResultOK;
            }
        }
        // Chunks of other types are passed by their size without reading their names.
        if (int32_t result = stream->Seek(chunkEnd))
            return result;
    }
}

} // namespace

int32_t CResourceFile::LocateByID(vCStream* stream, uint32_t type, uint32_t id, vCResourceObject* object)
{
    return Scan(stream, { type, id, nullptr }, object);
}

int32_t CResourceFile::LocateByName(vCStream* stream, uint32_t type, const vCString& name, vCResourceObject* object)
{
    return Scan(stream, { type, 0, &name }, object);
}

int32_t CResourceFile::Open(const vCString& path)
{
    Close();
    vCFile* file = PXNew<vCFile>();
    if (!file)
        return kResultOutOfMemory;
    int32_t result = file->Open(path, vCFile::kModeRead);
    if (result == kResultOK)
        result = Attach(file);
    if (result != kResultOK) {
        PXDelete(file);
        return result;
    }
    m_pFile = file;
    return kResultOK;
}

int32_t CResourceFile::Attach(vCStream* stream)
{
    Close();
    m_index.SetVersion(1);
    if (int32_t result = m_index.Build(stream)) {
        m_index.Clear();
        return result;
    }
    m_pStream = stream;
    return kResultOK;
}

void CResourceFile::Close()
{
    m_pStream = nullptr;
    m_index.Clear();
    // A read-only file has nothing to flush, so closing it cannot lose data.
    PXDelete(m_pFile);
    m_pFile = nullptr;
}

int32_t CResourceFile::LocateByID(vCResourceObject* object, uint32_t type, uint32_t id)
{
    if (!m_pStream)
        return kResultNotOpen;
    if (int32_t result = vCResourceObject::SeekToIndexedByID(m_pStream, &m_index, id))
        return result;
    return LocateByID(m_pStream, type, id, object);
}

int32_t CResourceFile::LocateByName(vCResourceObject* object, uint32_t type, const vCString& name)
{
    if (!m_pStream)
        return kResultNotOpen;
    if (int32_t result = vCResourceObject::SeekToIndexedByName(m_pStream, &m_index, name))
        return result;
    return LocateByName(m_pStream, type, name, object);
}
