#pragma once

#include <cstdint>

class vCStream;

// The head of every sheet, sticker and instance record and sub-record: a 32-bit tag and a 64-bit
// count of the payload bytes that follow, little-endian (the lengths are read unsigned: a value above
// what remains is refused by the readers, never used).
constexpr int64_t kStickerRecordHead = 12;

struct StickerRecordHead {
    uint32_t tag { 0 };
    uint64_t length { 0 };
};

// Reads a head at the stream's position: 0, or the stream's failure.
[[nodiscard]] int32_t ReadStickerRecordHead(vCStream* stream, StickerRecordHead* head);
// Writes a head of a known length.
[[nodiscard]] int32_t WriteStickerRecordHead(vCStream* stream, uint32_t tag, uint64_t length);

class CImageBase;
// A sub-record holding image encoded as PNG: the head, the encoded bytes, the length patched.
[[nodiscard]] int32_t WriteStickerImageRecord(vCStream* stream, uint32_t tag, CImageBase* image);
