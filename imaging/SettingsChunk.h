#pragma once

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCStream.h>

#include <cstdint>

// Reads a settings group chunk (a light's, a noise's): the group header, which must carry
// chunkTag, then each inner chunk in turn. readItem(stream, tag) reads one inner chunk's payload
// with the stream at it; afterwards the stream moves on to the chunk's end whatever it read, so
// unknown tags are skipped. Gives 6 for a null stream or another group tag, 16 for a group or an
// inner chunk that does not fit in the data, otherwise the first failing read's result, or 0. The
// end of the data ends the group early without an error.
// Threads: as the stream, one thread at a time.
template<typename ReadItem> int32_t ReadSettingsChunk(vCStream* stream, uint32_t chunkTag, ReadItem readItem)
{
    if (!stream)
        return kResultBadArgument;
    uint32_t tag = 0;
    if (int32_t result = stream->ReadULong(&tag))
        return result;
    if (tag != chunkTag)
        return kResultBadArgument;
    int64_t size = 0;
    if (int32_t result = stream->ReadInt64(&size))
        return result;
    // The chunk is outside data: its size must fit in what remains of the stream.
    const int64_t payload = stream->Tell();
    if (size < 0 || size > stream->GetSize() - payload)
        return kResultEndOfData;
    if (stream->IsEOF())
        return kResultOK;
    const int64_t end = payload + size;
    // Each sub-chunk must lie within the chunk; every step moves on by at least its 12-byte header.
    while (stream->Tell() < end) {
        ChunkHeader header;
        if (int32_t result = ReadChunkHeader(stream, &header, end))
            return result;
        if (int32_t result = readItem(stream, header.tag))
            return result;
        if (int32_t result = stream->Seek(header.end))
            return result;
        if (stream->IsEOF())
            return kResultOK;
    }
    return kResultOK;
}
