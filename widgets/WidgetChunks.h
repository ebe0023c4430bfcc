#pragma once

#include <cstdint>
#include <optional>
#include <span>

class vCMemFile;
class vCString;

// The payload readers of widget data chunks, for the chunk parsers of every widget class. A block is
// read into memory first; a chunk's payload starts at the memory stream's position.
namespace WidgetChunks {

// A u32 payload, little-endian: a value that the end of the block cuts short takes the bytes that are
// there (the rest read as zero) and succeeds; only a read that starts at the very end fails (16).
[[nodiscard]] int32_t ReadValue(vCMemFile* data, uint32_t& value);
// A 32-bit float payload, read by the same rule; a failure leaves value as it was.
[[nodiscard]] int32_t ReadReal(vCMemFile* data, float& value);
// A stored string: UTF-16 up to a NUL, whose last character belongs to the stored form only and is
// dropped. The memory stream's reader stops at the end of the block (16) when no NUL comes first.
[[nodiscard]] int32_t ReadString(vCMemFile* data, vCString& text);
// The decimal number at the start of a text from the data: leading white space, an optional sign,
// digits with an optional point and exponent; it ends at the first character that does not fit. No
// number (also "inf" or "nan") gives 0; a value beyond the range of a double gives infinity, one below
// it (a negative exponent) 0, each with the sign.
double ParseLeadingDecimal(const vCString& text);

// A chunk that sets or clears one flag bit: its tag, the bit, and the line logged when its payload
// cannot be read.
struct FlagChunk {
    uint32_t tag;
    uint32_t flag;
    const char16_t* message;
};
// The outcome of ReadFlagChunk: the chunk found, and whether its payload set the flag (a payload of 1).
struct FlagChunkValue {
    const FlagChunk* chunk;
    bool set;
};
// Reads the payload of tag when one of chunks names it; nullopt for any other tag. A failed read is
// logged with the chunk's message and its result returned in result.
[[nodiscard]] std::optional<FlagChunkValue> ReadFlagChunk(
    vCMemFile* data, uint32_t tag, std::span<const FlagChunk> chunks, int32_t& result);

} // namespace WidgetChunks
