#pragma once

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
