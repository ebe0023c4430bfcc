#pragma once

#include <canvas/PaintCell.h>

#include <imaging/SimdForms.h>

#include <algorithm>
#include <cstdint>

// The compositor's per-layer walks over a row of cells, with an extra AVX-512 form each (sixteen cells a
// step, the same bits) beside the baseline loops:
// - the light words: per pixel the shine (bits 16-23) and reflect (bits 0-7) reaching the light move
//   toward each layer's cells (LightWordToward);
// - the paint heights under the maximum combine: each pixel keeps the larger of its height and the cell's
//   thickness at the cell's weight;
// - the cover of a row: per pixel the rank of the highest layer whose opaque cell hides every layer below
//   it there.
// Threads: pure functions, any thread. Nothing is owned.
namespace compositerows {

// A pixel's light word moved toward a cell: a16 = alpha x 257 + (alpha >> 1), w = (a16 op256) >> 16;
// shine and reflect move by floor(w (target - value) / 256) toward the cell's sheen (byte 6 & 0xFE) and
// metal (byte 7), held to 0..255. Product is the type of a16 op256: 32 bits hold it exactly while op256
// is 0..256 (below 2^25).
template<typename Product> inline uint32_t LightWordToward(uint32_t word, const PaintCell& cell, int32_t op256)
{
    const int32_t alpha = static_cast<int32_t>(cell.Alpha());
    const Product a16 = alpha * 257 + (alpha >> 1);
    const int32_t w = static_cast<int32_t>((a16 * op256) >> 16);
    const int32_t shine = static_cast<int32_t>((word >> 16) & 0xFF);
    const int32_t reflect = static_cast<int32_t>(word & 0xFF);
    const int32_t newShine = shine + ((w * (static_cast<int32_t>(cell.Sheen()) - shine)) >> 8);
    const int32_t newReflect = reflect + ((w * (static_cast<int32_t>(cell.metal) - reflect)) >> 8);
    return (static_cast<uint32_t>(std::clamp(newShine, 0, 255)) << 16)
        | static_cast<uint32_t>(std::clamp(newReflect, 0, 255));
}

// The light words of count cells (LightWordToward each), in the given forms: the AVX-512 extra where the
// forms are AVX2, the extras are chosen and op256 is 0..256, else the baseline loop.
void LightWordsTowardCells(SimdForms forms, uint32_t* words, const PaintCell* cells, int32_t count, int32_t op256);

// heights[i] = max(heights[i], thickness x ((alpha x op256) >> 8)) over count cells (32-bit unsigned
// weight product, as the compositor's maximum combine takes it), in the given forms as above.
void MaxHeightsOfCells(SimdForms forms, int32_t* heights, const PaintCell* cells, int32_t count, uint32_t op256);

// The cover of a row, walked from the top layer down: cover[i] = rank where cover[i] is still 0 and cell
// i is opaque (alpha 255); other bytes stay, and the cells under them are not read. rank is a layer's
// index + 1 (1..255), 0 meaning uncovered. Returns how many bytes it set. In the given forms as above.
int32_t CoverOpaqueCells(SimdForms forms, uint8_t* cover, const PaintCell* cells, int32_t count, uint8_t rank);

} // namespace compositerows
