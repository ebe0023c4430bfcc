#pragma once

#include <imaging/SimdForms.h>

#include <cstdint>

class CImNav;

// Pieces of the sticker renderer that tests check against their formulas.

// The glow added to rows [first, end) of image: per channel with g the glow value (the glow image at
// (x / 2, y / 2), averaged with its right and lower neighbours on odd columns and rows), add =
// g x 2200 / 256 when g x 2200 / 512 < 135, else 270, less min(add, 15); a channel past 255 spills half
// its excess into the others. Pure white pixels and alpha stay as they are.
void AddStickerGlowRows(CImNav* image, const CImNav* glow, int32_t first, int32_t end);
// One pixel of the above with its glow values already averaged.
uint32_t AddStickerGlowToPixel(uint32_t pixel, uint32_t glowR, uint32_t glowG, uint32_t glowB);
// The colour with hue, lightness and saturation shifted: hue wrapped into [0, 1), the others held to
// [0, 1]; alpha kept.
uint32_t ShiftStickerColour(uint32_t colour, float hue, float lightness, float saturation);
// round(v) with halves away from zero, for values that fit in 32 bits after holding to +-2^31.
int32_t StickerRound(double v);
// The unit surface normals of lit sticker pixels from their slopes: (dx, dy, -112680) / sqrt(dx^2 + dy^2 +
// 112680^2) in single precision, (0, 0, -1) where both slopes are 0. With the AVX2 forms eight pixels a
// step with the same IEEE products, sums, square roots and divisions, so the same bits as the baseline.
void StickerNormals(SimdForms forms, float* nx, float* ny, float* nz, const float* dx, const float* dy, int32_t count);
// The direct bilinear walk over an 8-bit map of rows rowBytes apart, mapBytes readable from pixels: count
// pixels from the 16.16 position (u, v) stepping (du, dv), every position's four neighbours inside the
// map (the caller sees to it), each LerpChannel(LerpChannel(p00, p10, fx), LerpChannel(p01, p11, fx), fy)
// with the positions' 8-bit fractions. With the AVX2 forms eight pixels a step with the same integers.
struct StickerMapSteps {
    int64_t u, v, du, dv;
};
void StickerMapWalk(SimdForms forms, uint8_t* out, const uint8_t* pixels, int64_t rowBytes, int64_t mapBytes,
    StickerMapSteps walk, int32_t count);
// The shadow under count pixels of a rendered row: v = opacity16 x mask (32-bit); where v / 256 is not 0
// the shadow colour at alpha (shadow alpha x (v / 256)) / 2^24 with the existing pixel blended over it
// at its own alpha. With the AVX2 forms eight pixels a step, the same words.
void StickerShadowRow(
    SimdForms forms, uint32_t* row, const uint16_t* mask, int32_t count, uint32_t opacity16, uint32_t colour);
