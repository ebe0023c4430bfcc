// The tools' one-octave value noise, which the oil brush and the paint roller draw their streaks and
// grain from.

#include <tools/CToolBase.h>

#include <imaging/ValueNoise.h>
#include <tools/ToolNoiseRun.h>

uint32_t CToolBase::ToolValueNoise(uint32_t seed, int32_t x, int32_t y)
{
    // i = x >> 16, j = y >> 16 (arithmetic shifts), fx = x & 0xFFFF, fy = y & 0xFFFF;
    // v(c) = h(c, j) + (((h(c, j + 1) - h(c, j)) s(fy)) >> 16) for the columns c = i, i + 1;
    // result = (v(i) + (((v(i + 1) - v(i)) s(fx)) >> 16)) & 0xFFFF, s the 16-bit smoothstep.
    // The products of signed differences take 64 bits and shift toward minus infinity.
    const uint32_t i = static_cast<uint32_t>(x >> 16);
    const uint32_t j = static_cast<uint32_t>(y >> 16);
    const int64_t sx = SmoothStep16(static_cast<uint32_t>(x) & 0xFFFFu);
    const int64_t sy = SmoothStep16(static_cast<uint32_t>(y) & 0xFFFFu);
    auto column = [&](uint32_t c) {
        const int64_t top = LatticeHash(seed, c, j);
        const int64_t bottom = LatticeHash(seed, c, j + 1);
        return top + (((bottom - top) * sy) >> 16);
    };
    const int64_t v0 = column(i);
    const int64_t v1 = column(i + 1);
    return static_cast<uint32_t>(v0 + (((v1 - v0) * sx) >> 16)) & 0xFFFFu;
}

void ToolValueNoiseColumns(
    uint32_t seed, uint32_t column, const int32_t* ys, int32_t count, int64_t* left, int64_t* right)
{
    // hashes[c][r]: lattice column + c, row j + r of the row j kept.
    int64_t hashes[2][2] = { { 0, 0 }, { 0, 0 } };
    uint32_t keptRow = 0;
    bool kept = false;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t j = static_cast<uint32_t>(ys[k] >> 16);
        if (!kept || j != keptRow) {
            const bool next = kept && j == keptRow + 1;
            for (uint32_t c = 0; c < 2; ++c) {
                hashes[c][0] = next ? hashes[c][1] : LatticeHash(seed, column + c, j);
                hashes[c][1] = LatticeHash(seed, column + c, j + 1);
            }
            keptRow = j;
            kept = true;
        }
        const int64_t sy = SmoothStep16(static_cast<uint32_t>(ys[k]) & 0xFFFFu);
        left[k] = hashes[0][0] + (((hashes[0][1] - hashes[0][0]) * sy) >> 16);
        right[k] = hashes[1][0] + (((hashes[1][1] - hashes[1][0]) * sy) >> 16);
    }
}

void ToolValueNoiseAcross(int32_t x, const int64_t* left, const int64_t* right, int32_t count, uint32_t* out)
{
    const int64_t sx = SmoothStep16(static_cast<uint32_t>(x) & 0xFFFFu);
    for (int32_t k = 0; k < count; ++k)
        out[k] = static_cast<uint32_t>(left[k] + (((right[k] - left[k]) * sx) >> 16)) & 0xFFFFu;
}

void ToolValueNoiseRun(uint32_t seed, int32_t x, const int32_t* ys, int32_t count, uint32_t* out)
{
    // A chunk at a time; a chunk that starts a new lattice row only costs its first row's hashes again.
    constexpr int32_t kChunk = 128;
    int64_t left[kChunk], right[kChunk];
    for (int32_t from = 0; from < count; from += kChunk) {
        const int32_t n = count - from < kChunk ? count - from : kChunk;
        ToolValueNoiseColumns(seed, static_cast<uint32_t>(x >> 16), ys + from, n, left, right);
        ToolValueNoiseAcross(x, left, right, n, out + from);
    }
}
