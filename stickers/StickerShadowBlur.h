#pragma once

#include <foundation/vCGeometry.h>

#include <imaging/SimdForms.h>

#include <cstdint>

// The blur of a sticker's shadow mask, computed only where the blurred values can be non-zero.
//
// The mask's non-zero values lie in one span of columns per row; everything outside the spans counts
// as zero, whatever the memory there holds (a kept work image keeps an earlier render's values). The
// result is BlurNav16's over the whole mask with those zeros: the same three-tap passes at halving
// strides, first along every row, then along every column, in the same integer arithmetic. A pass of
// stride d spreads a value d places each way, so after every pass of a direction the non-zero values
// lie within the reach (the sum of that direction's strides) of where they were: lines and parts of
// lines further out stay zero and are neither read nor written. The line ends keep BlurNav16's rule
// (a neighbour past the end reads the end's value before the first pass).
// With the AVX2 forms sixteen values a step (the 1-2-1 passes in 16-bit lanes as averages without
// overflow, the fractional pass in 32-bit lanes), giving the same values.
// Threads: the row and column passes each run in row bands on the application's thread pool
// (RunStickerRowBands); every band writes its own lines.
struct StickerShadowMask {
    uint16_t* values; // the mask's row 0
    int64_t rowValues; // values from one row to the next
    int32_t width, height;
    const int32_t* spanFirst; // per row, the first column of its non-zero values
    const int32_t* spanEnd; // per row, the column after its last; spanFirst >= spanEnd: none
};

// Blurs the mask with radius (as BlurNav16) and gives in *support the rectangle that holds the blurred
// values: every value inside it is written, every blurred value outside it is zero (and its memory left
// as it was). An empty rectangle when every span is empty. False when the line buffers cannot be
// allocated (the mask is then partly blurred).
bool BlurStickerShadow(SimdForms forms, const StickerShadowMask& mask, float radius, vCRect* support);
