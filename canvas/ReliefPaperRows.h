#pragma once

#include <imaging/SimdForms.h>

#include <cstdint>

// The paper relief's heights along a composite row: each column samples the relief map bilinearly
// (wrapping) and the paper height there moves toward the sample times the depth by the paper weight.
// Threads: pure functions over a map nobody writes meanwhile, any thread. Nothing is owned.

// What one row samples: the two map rows it lies between (the second the first's successor, wrapping),
// the map width, the step per column (16.16, positive), the row fraction (8 bits), the depth and the
// paper weight k' (0..256).
struct ReliefSampling {
    const uint8_t* row0;
    const uint8_t* row1;
    int32_t width;
    int32_t step;
    uint32_t fy;
    int32_t depth;
    int32_t k;
};

// count columns from the map position u (16.16, 0 <= u < width x 65536), advancing by step and wrapping:
// texel ix = u >> 16 and the next (0 after the last), fraction fx = (u >> 8) & 0xFF; each lerp
// a + ((b - a) f + 127) >> 8 toward b, across then down by fy; a negative depth lowers the sample by 255;
// h = sample x depth; paper[i] moves toward h by (|h - P| k' + 127) >> 8. An extra AVX-512 form (sixteen
// columns a step, the same integers) where the forms are AVX2 and the extras are chosen and the map,
// step and depth fit its 32-bit lanes; else one column at a time.
void PaperReliefHeights(SimdForms forms, const ReliefSampling& sampling, int32_t* paper, int32_t count, int64_t u);
