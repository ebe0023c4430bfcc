#pragma once

#include <imaging/SimdForms.h>

#include <cstdint>

class CImNav8;

// The reflection map value under a surface normal, as relief lighting reads it: a bilinear lookup of the
// 8-bit map at ((n + 1) / 2) of its size, 16.16 positions, 16-bit fractions, giving 0..65280 (32768
// neutral). A map narrower or lower than 2 texels reads its last texel twice.
// Threads: pure functions over a map nobody writes meanwhile, any thread. Nothing is owned.
int32_t ReliefMapValue(const CImNav8* map, float nx, float ny);

// ReliefMapValue for count normals into values, in the given forms: an extra AVX-512 form (eight normals
// a step, the same double products and roundings, so the same values) where the forms are AVX2 and the
// extras are chosen, else one normal at a time. The map has at least one texel.
void ReliefMapValues(
    SimdForms forms, int32_t* values, const CImNav8* map, const float* nx, const float* ny, int32_t count);
