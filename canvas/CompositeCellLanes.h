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
// w d 256 exactly. That step lies between 0 and d, so the moved value lies between the value and the
// target, both 0..255: the one-pixel form's hold to 0..255 never acts, and the lanes leave it out. The
// step is taken by the weights already worked out, doubled, in both halves of each lane (w << 1 |
// w << 17); LightWordsByWeights doubles weights w of 0..256, LightWordsToward works them out from the
// cells' alphas and the layer weight.
PX_CELL_LANES inline __m512i LightWordsByTwiceWeights(__m512i words, __m512i seconds, __m512i twiceW)
{
    // The sheen (byte 6 & 0xFE) in the upper half and the metal (byte 7) in the lower.
    const __m512i targets = _mm512_ternarylogic_epi32(
        seconds, _mm512_set1_epi32(0x00FE0000), _mm512_srli_epi32(seconds, 24), 0xEA); // (a & b) | c
    const __m512i values = _mm512_and_si512(words, _mm512_set1_epi32(0x00FF00FF));
    const __m512i step = _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(targets, values), 7), twiceW);
    return _mm512_add_epi16(values, step);
}

PX_CELL_LANES inline __m512i LightWordsByWeights(__m512i words, __m512i seconds, __m512i w)
{
    return LightWordsByTwiceWeights(words, seconds, _mm512_or_si512(_mm512_slli_epi32(w, 1), _mm512_slli_epi32(w, 17)));
}

PX_CELL_LANES inline __m512i LightWordsToward(__m512i words, __m512i colours, __m512i seconds, __m512i weight)
{
    const __m512i alpha = _mm512_srli_epi32(colours, 24);
    const __m512i a16
        = _mm512_add_epi32(_mm512_mullo_epi32(alpha, _mm512_set1_epi32(257)), _mm512_srli_epi32(alpha, 1));
    return LightWordsByWeights(words, seconds, _mm512_srli_epi32(_mm512_mullo_epi32(a16, weight), 16));
}

// The constants of the side rows (light words, heights) at the full layer weight, made once for a row's
// groups: held in memory beside the row rather than made again in registers for every group.
struct SideRowsAtFullConstants {
    __m512i alphaBoth, above, two, sheen, values, thickness;
};

PX_CELL_LANES inline SideRowsAtFullConstants MakeSideRowsAtFullConstants()
{
    // Byte 3 of each lane into bytes 0 and 2, zeros into bytes 1 and 3 (the shuffle indexes within each
    // sixteen-byte block; an index with its top bit set gives zero).
    SideRowsAtFullConstants k { _mm512_set4_epi32(static_cast<int32_t>(0x800F800Fu), static_cast<int32_t>(0x800B800Bu),
                                    static_cast<int32_t>(0x80078007u), static_cast<int32_t>(0x80038003u)),
        _mm512_set1_epi16(170), _mm512_set1_epi16(2), _mm512_set1_epi32(0x00FE0000), _mm512_set1_epi32(0x00FF00FF),
        _mm512_set1_epi32(0xFFFF) };
    // Values the compiler cannot see through: it reads them where they are held instead of rebuilding
    // each from an immediate for every group (which it does where registers run short).
    asm("" : "+v"(k.alphaBoth), "+v"(k.above), "+v"(k.two), "+v"(k.sheen), "+v"(k.values), "+v"(k.thickness));
    return k;
}

// The same at the full layer weight 256, where the weight (a16 x 256) >> 16 is a16 >> 8, that is
// alpha + (alpha + alpha / 2) / 256: alpha, plus one where alpha + alpha / 2 reaches 256 (alpha above
// 170). No multiply is left: each colour's alpha byte is copied into both halves of its lane at once and
// doubled there, two more where it is above 170.
PX_CELL_LANES inline __m512i LightWordsTowardAtFull(
    __m512i words, __m512i colours, __m512i seconds, const SideRowsAtFullConstants& k)
{
    const __m512i alphaBoth = _mm512_shuffle_epi8(colours, k.alphaBoth);
    const __m512i twice = _mm512_add_epi16(alphaBoth, alphaBoth);
    const __m512i twiceW = _mm512_mask_add_epi16(twice, _mm512_cmpgt_epu16_mask(alphaBoth, k.above), twice, k.two);
    const __m512i targets = _mm512_ternarylogic_epi32(seconds, k.sheen, _mm512_srli_epi32(seconds, 24), 0xEA);
    const __m512i values = _mm512_and_si512(words, k.values);
    const __m512i step = _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(targets, values), 7), twiceW);
    return _mm512_add_epi16(values, step);
}

PX_CELL_LANES inline __m512i LightWordsTowardAtFull(__m512i words, __m512i colours, __m512i seconds)
{
    return LightWordsTowardAtFull(words, colours, seconds, MakeSideRowsAtFullConstants());
}

// Sixteen heights under the maximum combine: max(height, thickness x ((alpha x weight) >> 8)) at a layer
// weight of 0..256 (the products stay below 2^31, so the signed maximum is the baseline's).
PX_CELL_LANES inline __m512i MaxHeights(__m512i heights, __m512i colours, __m512i seconds, __m512i weight)
{
    const __m512i w = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(colours, 24), weight), 8);
    const __m512i thickness = _mm512_and_si512(seconds, _mm512_set1_epi32(0xFFFF));
    return _mm512_max_epi32(heights, _mm512_mullo_epi32(thickness, w));
}

// MaxHeights at the full layer weight 256, where the weight (alpha x 256) >> 8 is alpha itself; k's
// thickness mask held for the row.
PX_CELL_LANES inline __m512i MaxHeightsAtFull(
    __m512i heights, __m512i colours, __m512i seconds, const SideRowsAtFullConstants& k)
{
    const __m512i thickness = _mm512_and_si512(seconds, k.thickness);
    return _mm512_max_epi32(heights, _mm512_mullo_epi32(thickness, _mm512_srli_epi32(colours, 24)));
}

PX_CELL_LANES inline __m512i MaxHeightsAtFull(__m512i heights, __m512i colours, __m512i seconds)
{
    return MaxHeightsAtFull(heights, colours, seconds, MakeSideRowsAtFullConstants());
}

} // namespace compositerows::lanes

#endif
