#pragma once

#include <cstdint>

class vCMemFile;
class vCStream;

// The steps of reading a whole stream into memory once and parsing it there, shared by the readers
// that index or parse a file whole (a resource index, a string table) and by the ones that copy a
// counted payload out of a larger stream.

// Rewinds stream and gives its size: the rewind's result, or 16 (end of data) when the stream cannot
// tell its size. The caller checks the size against its own limits before reading.
[[nodiscard]] int32_t RewindAndMeasure(vCStream* stream, int64_t& size);

// Grows the empty memory stream by size zero bytes and fills them with the next size bytes of stream,
// leaving memory's position at its start: 0, the grow's result or the read's (16 when the stream holds
// fewer bytes).
[[nodiscard]] int32_t ReadIntoMemory(vCStream* stream, int32_t size, vCMemFile& memory);
