#pragma once

// Where the rows of a paint layer's channel records lie in their bytes, for tests that break one row.

#include <canvas/CPaintCellMap.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cellrows {

inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// The offset of row r of the channel record whose payload (W, H, the channel, the coding, then the rows)
// starts at payload; the rows before r must be whole.
inline size_t RowOffset(const std::vector<uint8_t>& bytes, size_t payload, int32_t r)
{
    const int64_t w = static_cast<int32_t>(U32(bytes, payload));
    const uint32_t c = U32(bytes, payload + 8);
    const int64_t vs = c == 0 ? 4 : c < 3 ? 2 : 1;
    size_t at = payload + 16;
    if (U32(bytes, payload + 12) == 0)
        return at + static_cast<size_t>(r * w * vs);
    for (int32_t row = 0; row < r; ++row) {
        for (int64_t cells = 0; cells < w;) {
            const uint32_t run = U32(bytes, at);
            const int64_t n = run & 0x7FFFFFFFu;
            at += static_cast<size_t>(4 + ((run & 0x80000000u) ? n : 1) * vs);
            cells += n;
        }
    }
    return at;
}

// The payload offsets of the five channel records of every layer whose cells lie in bytes [from, to),
// layer by layer: each layer's records follow its count item (a 4-byte count of 5).
inline std::vector<size_t> RecordPayloads(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    std::vector<size_t> payloads;
    for (size_t at = from; at + 16 <= to; ++at) {
        if (U32(bytes, at) != CPaintCellMap::kCellCountTag || U32(bytes, at + 4) != 4 || U32(bytes, at + 8) != 0
            || U32(bytes, at + 12) != CPaintCellMap::kChannelCount)
            continue;
        size_t record = at + 16;
        for (int32_t c = 0; c < CPaintCellMap::kChannelCount && record + 12 <= to; ++c) {
            payloads.push_back(record + 12);
            record += 12 + U32(bytes, record + 4);
        }
        at = record - 1;
    }
    return payloads;
}

} // namespace cellrows
