#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class vCStream;
class vCString;

// Tagged chunks, the framing of every format the engine writes: a four-character tag as a 32-bit
// integer (so 'lght' appears in the file as 74 68 67 6C), a signed 64-bit count of the payload bytes
// that follow (the 12 header bytes not counted), then the payload. A group chunk's payload is itself
// a run of chunks. Readers skip every chunk by seeking to start + 12 + size, whether they knew its tag
// or not.
// Threads: free functions on a stream that the caller uses from one thread at a time.

// The writers: tag, size and payload. Each gives 6 for a null stream, otherwise the first failing
// stream operation's result (what was written stays written), or 0.
[[nodiscard]] int32_t WriteFloatChunk(vCStream* stream, uint32_t tag, float value);
[[nodiscard]] int32_t WriteLongChunk(vCStream* stream, uint32_t tag, int32_t value);
[[nodiscard]] int32_t WriteInt64Chunk(vCStream* stream, uint32_t tag, int64_t value);
[[nodiscard]] int32_t WriteULongChunk(vCStream* stream, uint32_t tag, uint32_t value);
[[nodiscard]] int32_t WriteUInt64Chunk(vCStream* stream, uint32_t tag, uint64_t value);
// The payload is what WriteString with a line end writes on this stream: the characters, CR LF and,
// on a memory stream, a terminator; in 2-byte units, or 1-byte units in text mode.
[[nodiscard]] int32_t WriteStringChunk(vCStream* stream, uint32_t tag, const vCString& string);
[[nodiscard]] int32_t WritePointChunk(vCStream* stream, uint32_t tag, const vCPoint& point);
[[nodiscard]] int32_t WriteRPointChunk(vCStream* stream, uint32_t tag, const vCRPoint& point);
[[nodiscard]] int32_t WriteFloat3Chunk(vCStream* stream, uint32_t tag, const C3RPoint& values);
// Also 6 for a null data pointer or a negative count.
[[nodiscard]] int32_t WriteBytesChunk(vCStream* stream, uint32_t tag, const void* data, int32_t n);

// Group chunks: BeginGroupChunk writes the tag and a size of 0 and reports where the size field is;
// after the inner chunks EndGroupChunk writes their total length there and returns to the end.
[[nodiscard]] int32_t BeginGroupChunk(vCStream* stream, uint32_t tag, int64_t* sizeFieldPosition);
[[nodiscard]] int32_t EndGroupChunk(vCStream* stream, int64_t sizeFieldPosition);

// A chunk header as read, with where the chunk starts, where its payload starts and where it ends.
struct ChunkHeader {
    uint32_t tag { 0 };
    int64_t size { 0 };
    int64_t start { 0 };
    int64_t payload { 0 };
    int64_t end { 0 };
};

// No enclosing group: the chunk must end within the stream's data.
constexpr int64_t kNoChunkLimit = INT64_MAX;

// Reads the header at the stream's position. limit is the end of the enclosing group (the group
// header's end), or kNoChunkLimit at the top level. A header that does not fit, a negative size or a
// chunk that runs past the end of the data or of the limit gives 16; a failing read gives its result.
// On success the stream is at the payload.
[[nodiscard]] int32_t ReadChunkHeader(vCStream* stream, ChunkHeader* header, int64_t limit = kNoChunkLimit);
// Moves to the end of the chunk, after its payload was read in whole, in part or not at all.
[[nodiscard]] int32_t SkipChunk(vCStream* stream, const ChunkHeader& header);
