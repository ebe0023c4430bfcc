#include <foundation/TaggedChunk.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kHeaderSize = 12;

int32_t WriteHeader(vCStream* stream, uint32_t tag, int64_t size)
{
    int32_t result = stream->WriteLong(static_cast<int32_t>(tag));
    return result ? result : stream->WriteInt64(size);
}

// Writes the header and then the payload through write, stopping at the first failure.
template<typename Payload> int32_t WriteChunk(vCStream* stream, uint32_t tag, int64_t size, Payload write)
{
    if (!stream)
        return kResultBadArgument;
    int32_t result = WriteHeader(stream, tag, size);
    return result ? result : write();
}

} // namespace

int32_t WriteFloatChunk(vCStream* stream, uint32_t tag, float value)
{
    return WriteChunk(stream, tag, 4, [&] { return stream->WriteFloat(value); });
}

int32_t WriteLongChunk(vCStream* stream, uint32_t tag, int32_t value)
{
    return WriteChunk(stream, tag, 4, [&] { return stream->WriteLong(value); });
}

int32_t WriteInt64Chunk(vCStream* stream, uint32_t tag, int64_t value)
{
    return WriteChunk(stream, tag, 8, [&] { return stream->WriteInt64(value); });
}

int32_t WriteULongChunk(vCStream* stream, uint32_t tag, uint32_t value)
{
    return WriteChunk(stream, tag, 4, [&] { return stream->WriteULong(value); });
}

int32_t WriteUInt64Chunk(vCStream* stream, uint32_t tag, uint64_t value)
{
    return WriteChunk(stream, tag, 8, [&] { return stream->WriteUInt64(value); });
}

int32_t WriteStringChunk(vCStream* stream, uint32_t tag, const vCString& string)
{
    if (!stream)
        return kResultBadArgument;
    // The size must equal what WriteString with a line end puts on this stream: the characters, CR LF
    // and, on a memory stream only, a terminator. In text mode the units are the bytes of the 8-bit
    // conversion, counted from the conversion itself so that the size matches what is written.
    int64_t extraUnits = stream->Kind() == vCStream::kKindMemory ? 3 : 2;
    int64_t size;
    if (stream->TextMode())
        size = (string.IsEmpty() ? 0 : static_cast<int64_t>(std::strlen(string.ToCString()))) + extraUnits;
    else
        size = (static_cast<int64_t>(string.Length()) + extraUnits) * 2;
    return WriteChunk(stream, tag, size, [&] { return stream->WriteString(string, 1); });
}

int32_t WritePointChunk(vCStream* stream, uint32_t tag, const vCPoint& point)
{
    return WriteChunk(stream, tag, 8, [&] { return stream->WritePoint(&point); });
}

int32_t WriteRPointChunk(vCStream* stream, uint32_t tag, const vCRPoint& point)
{
    return WriteChunk(stream, tag, 8, [&] { return stream->WriteRPoint(&point); });
}

int32_t WriteFloat3Chunk(vCStream* stream, uint32_t tag, const C3RPoint& values)
{
    return WriteChunk(stream, tag, 12, [&] {
        const float floats[3] = { values.x, values.y, values.z };
        return stream->WriteFloat3(floats);
    });
}

int32_t WriteBytesChunk(vCStream* stream, uint32_t tag, const void* data, int32_t n)
{
    if (!data || n < 0)
        return kResultBadArgument;
    return WriteChunk(stream, tag, n, [&] { return stream->WriteBytes(data, n); });
}

int32_t BeginGroupChunk(vCStream* stream, uint32_t tag, int64_t* sizeFieldPosition)
{
    if (!stream || !sizeFieldPosition)
        return kResultBadArgument;
    if (int32_t result = stream->WriteLong(static_cast<int32_t>(tag)))
        return result;
    int64_t position = 0;
    if (int32_t result = stream->GetPosition64(&position))
        return result;
    *sizeFieldPosition = position;
    return stream->WriteInt64(0);
}

int32_t EndGroupChunk(vCStream* stream, int64_t sizeFieldPosition)
{
    if (!stream || sizeFieldPosition < 0)
        return kResultBadArgument;
    int64_t end = 0;
    if (int32_t result = stream->GetPosition64(&end))
        return result;
    // The inner chunks follow the 8-byte size field; an end before them means the position was moved
    // elsewhere since BeginGroupChunk.
    if (end - sizeFieldPosition < 8)
        return kResultBadArgument;
    if (int32_t result = stream->Seek(sizeFieldPosition))
        return result;
    if (int32_t result = stream->WriteInt64(end - sizeFieldPosition - 8))
        return result;
    return stream->Seek(end);
}

int32_t ReadChunkHeader(vCStream* stream, ChunkHeader* header, int64_t limit)
{
    if (!stream || !header)
        return kResultBadArgument;
    int64_t start = 0;
    if (int32_t result = stream->GetPosition64(&start))
        return result;
    // Every chunk must end within the data and within its enclosing group. Both bounds and the start
    // are non-negative, so the differences below cannot overflow.
    int64_t bound = std::min(limit, stream->GetSize());
    if (start >= bound)
        return kResultEndOfData;
    if (bound - start < kHeaderSize)
        return kResultEndOfData;
    uint32_t tag = 0;
    int64_t size = 0;
    if (int32_t result = stream->ReadULong(&tag))
        return result;
    if (int32_t result = stream->ReadInt64(&size))
        return result;
    if (size < 0 || size > bound - start - kHeaderSize)
        return kResultEndOfData;
    header->tag = tag;
    header->size = size;
    header->start = start;
    header->payload = start + kHeaderSize;
    header->end = start + kHeaderSize + size;
    return kResultOK;
}

int32_t SkipChunk(vCStream* stream, const ChunkHeader& header)
{
    if (!stream)
        return kResultBadArgument;
    return stream->Seek(header.end);
}
