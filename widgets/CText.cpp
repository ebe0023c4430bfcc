#include <widgets/CText.h>

#include <foundation/CResourceFile.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCStream.h>

#include <utility>

namespace {

// The bytes of a resource chunk before its name: type tag, size and id.
constexpr int64_t kChunkHeadBytes = 12;
// The CR LF that ends a chunk's name.
constexpr int64_t kNameEndBytes = 4;

// The end of the chunk whose payload starts at the stream's position. The chunk's start follows from
// the name the locate scan read (its units and CR LF lie just before the payload); its size field then
// gives the end. When that header does not check out (another type at that place, or a size that does
// not cover the payload or runs past the stream), the end of the stream is the limit. The stream is put
// back at the payload; the result is that seek's.
int32_t FindChunkEnd(vCStream* stream, uint32_t type, const vCString& name, int64_t& chunkLimit)
{
    int64_t payload = stream->Tell();
    int64_t streamEnd = stream->GetSize();
    int64_t start = payload - kNameEndBytes - 2 * static_cast<int64_t>(name.Length()) - kChunkHeadBytes;
    int64_t end = streamEnd;
    if (start >= 0 && stream->Seek(start) == kResultOK) {
        uint32_t tag = 0;
        uint32_t size = 0;
        if (stream->ReadULong(&tag) == kResultOK && stream->ReadULong(&size) == kResultOK && tag == type) {
            int64_t chunkEnd = start + vCResIndex::kHeaderSize + size;
            if (chunkEnd >= payload && chunkEnd <= streamEnd)
                end = chunkEnd;
        }
    }
    chunkLimit = end;
    // The payload is read from here next: a stream that cannot go back would be read at the header.
    return stream->Seek(payload);
}

} // namespace

int32_t LocateTextResource(vCResourceObject* object, uint32_t type, uint32_t id, const vCString* name, vCStream* stream,
    const vCResIndex* index, LocatedChunk& out)
{
    out = LocatedChunk {};
    vCAppServices* app = GetGlobalApp();
    CResourceFile* appFile = app ? app->GetResourceFile() : nullptr;
    int32_t result = kResultOK;
    if (!stream || (appFile && stream == appFile->Stream())) {
        if (!app)
            return kResultBadArgument;
        if (!appFile)
            return kResultNotOpen;
        // The application's file is searched through its own index when that holds anything.
        if (appFile->Index().GetCount() > 0)
            out.indexVersion = appFile->GetVersion();
        result = name ? appFile->LocateByName(object, type, *name) : appFile->LocateByID(object, type, id);
        stream = appFile->Stream();
    } else {
        if (index) {
            int32_t offset = name ? index->FindOffsetByName(*name) : index->FindOffsetByID(id);
            if (offset != -1 && offset != stream->Tell()) {
                if (int32_t seek = stream->Seek(offset))
                    return seek;
            }
            out.indexVersion = index->GetVersion();
        }
        result = name ? CResourceFile::LocateByName(stream, type, *name, object)
                      : CResourceFile::LocateByID(stream, type, id, object);
    }
    if (result)
        return result;
    out.stream = stream;
    return FindChunkEnd(stream, type, object->GetName(), out.end);
}

CText::CText()
{
    SetType(kType);
}

CText::~CText() = default;

int32_t CText::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, kType, id, nullptr, stream, index, chunk))
        return result;
    return ReadChunk(chunk);
}

int32_t CText::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, kType, 0, &name, stream, index, chunk))
        return result;
    return ReadChunk(chunk);
}

int32_t CText::ReadChunk(const LocatedChunk& chunk)
{
    vCString text;
    int32_t result = chunk.stream->ReadString(text);
    // A string whose terminator lies beyond the chunk belongs to no text: it ran into the next chunk.
    if (result == kResultOK && chunk.stream->Tell() > chunk.end)
        result = kResultEndOfData;
    if (result) {
        LogError(kResultReadFailure, vCString(u"Error reading CText string."));
        return result;
    }
    m_text = std::move(text);
    return kResultOK;
}
