#pragma once

// The lane arithmetic of the compositor's per-layer walks over cells, sixteen cells at a time, shared by
// the walks' own wide forms (CompositeCellRows.cpp) and the plain over that lays the cells and takes the
// same walks in its pass (LayerOverRowsAVX512.cpp), so that both give the same bits from one definition.
// Every function is compiled for AVX-512 (foundation and byte/word lanes) alone: call only where the
// processor runs it. Threads: pure functions. Nothing is owned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_COMPOSITE_CELL_LANES 1

#include <cstdint>
#include <immintrin.h>

#define PX_CELL_LANES __attribute__((target("avx512f,avx512bw")))

namespace compositerows::lanes {

// Sixteen cells loaded as two vectors of words (cells 0-7 and 8-15) split into their colours (bytes 0-3)
// and their second words (bytes 4-7).
PX_CELL_LANES inline __m512i ColoursOf(__m512i low, __m512i high)
{
    return _mm512_permutex2var_epi32(
        low, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), high);
}

PX_CELL_LANES inline __m512i SecondWordsOf(__m512i low, __m512i high)
{
    return _mm512_permutex2var_epi32(
        low, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), high);
}

// Sixteen light words moved toward their cells at a layer weight of 0..256 (LightWordToward with 32-bit
// products). Shine and reflect move together in sixteen-bit lanes (the shine in each word's upper half,
// the reflect in its lower): floor(w d / 256) for d = target - value in -255..255 and w in 0..256 is the
// high half of the signed product (d << 7)(w << 1), whose factors fit sixteen bits and whose product is
// w d 256 exactly. The step is taken by weights w of 0..256 already worked out; LightWordsToward works them
// out from the cells' alphas and the layer weight.
PX_CELL_LANES inline __m512i LightWordsByWeights(__m512i words, __m512i seconds, __m512i w)
{
    const __m512i twiceW = _mm512_or_si512(_mm512_slli_epi32(w, 1), _mm512_slli_epi32(w, 17));
    // The sheen (byte 6 & 0xFE) in the upper half and the metal (byte 7) in the lower.
    const __m512i targets = _mm512_ternarylogic_epi32(
        seconds, _mm512_set1_epi32(0x00FE0000), _mm512_srli_epi32(seconds, 24), 0xEA); // (a & b) | c
    const __m512i values = _mm512_and_si512(words, _mm512_set1_epi32(0x00FF00FF));
    const __m512i step = _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(targets, values), 7), twiceW);
    const __m512i moved = _mm512_add_epi16(values, step);
    return _mm512_min_epi16(_mm512_max_epi16(moved, _mm512_setzero_si512()), _mm512_set1_epi16(255));
}

PX_CELL_LANES inline __m512i LightWordsToward(__m512i words, __m512i colours, __m512i seconds, __m512i weight)
{
    const __m512i alpha = _mm512_srli_epi32(colours, 24);
    const __m512i a16
        = _mm512_add_epi32(_mm512_mullo_epi32(alpha, _mm512_set1_epi32(257)), _mm512_srli_epi32(alpha, 1));
    return LightWordsByWeights(words, seconds, _mm512_srli_epi32(_mm512_mullo_epi32(a16, weight), 16));
}

// The same at the full layer weight 256, where the weight (a16 x 256) >> 16 is a16 >> 8, that is
// alpha + (alpha + alpha / 2) / 256: alpha, plus one where alpha + alpha / 2 reaches 256 (alpha above
// 170). No multiply is left.
PX_CELL_LANES inline __m512i LightWordsTowardAtFull(__m512i words, __m512i colours, __m512i seconds)
{
    const __m512i alpha = _mm512_srli_epi32(colours, 24);
    const __m512i w = _mm512_mask_add_epi32(
        alpha, _mm512_cmpgt_epu32_mask(alpha, _mm512_set1_epi32(170)), alpha, _mm512_set1_epi32(1));
    return LightWordsByWeights(words, seconds, w);
}

// Sixteen heights under the maximum combine: max(height, thickness x ((alpha x weight) >> 8)) at a layer
// weight of 0..256 (the products stay below 2^31, so the signed maximum is the baseline's).
PX_CELL_LANES inline __m512i MaxHeights(__m512i heights, __m512i colours, __m512i seconds, __m512i weight)
{
    const __m512i w = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(colours, 24), weight), 8);
    const __m512i thickness = _mm512_and_si512(seconds, _mm512_set1_epi32(0xFFFF));
    return _mm512_max_epi32(heights, _mm512_mullo_epi32(thickness, w));
}

// MaxHeights at the full layer weight 256, where the weight (alpha x 256) >> 8 is alpha itself.
PX_CELL_LANES inline __m512i MaxHeightsAtFull(__m512i heights, __m512i colours, __m512i seconds)
{
    const __m512i thickness = _mm512_and_si512(seconds, _mm512_set1_epi32(0xFFFF));
    return _mm512_max_epi32(heights, _mm512_mullo_epi32(thickness, _mm512_srli_epi32(colours, 24)));
}

} // namespace compositerows::lanes

#endif
