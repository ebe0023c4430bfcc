/*
 * Applies one layer's row of cells to per-pixel light words, heights or cover bytes, which the
 * caller owns and which are updated in place. The three public functions share one shape: a vector
 * helper takes the leading whole groups of sixteen and returns how many pixels it dealt with, then
 * a scalar loop starts at that count. If the helper is not run the count stays 0 and the scalar
 * loop does the whole row. Both paths must give the same bits, so a change to one formula has to
 * be made in the other as well.
 */
#include <canvas/CompositeCellRows.h>

#include <canvas/CompositeCellLanes.h>

#if defined(PX_COMPOSITE_CELL_LANES)
#define PX_COMPOSITE_ROWS_AVX512 1
#endif

#include <foundation/WideLaneWarnings.h>

namespace compositerows {

namespace {

#if defined(PX_COMPOSITE_ROWS_AVX512)
// Enables the instructions for single functions rather than the whole file, so such a function may
// only be reached once Wide has answered true.
#define PX_AVX512 __attribute__((target("avx512f,avx512bw")))

    PX_AVX512 int32_t LightWordsAVX512(uint32_t* words, const PaintCell* cells, int32_t count, int32_t op256)
    {
        const __m512i weight = _mm512_set1_epi32(op256);
        const auto* cellWords = reinterpret_cast<const uint32_t*>(cells);
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            // A cell spans two 32-bit words, so sixteen cells fill two registers: cells i to i + 7
            // here, i + 8 to i + 15 in the next.
            const __m512i low = _mm512_loadu_si512(cellWords + 2 * i);
            const __m512i high = _mm512_loadu_si512(cellWords + 2 * i + 16);
            const __m512i moved = lanes::LightWordsToward(
                _mm512_loadu_si512(words + i), lanes::ColoursOf(low, high), lanes::SecondWordsOf(low, high), weight);
            _mm512_storeu_si512(words + i, moved);
        }
        // The count is a multiple of sixteen, and 0 for shorter rows; with 37 cells it is 32 and
        // the caller's loop does the last five.
        return i;
    }

    PX_AVX512 int32_t MaxHeightsAVX512(int32_t* heights, const PaintCell* cells, int32_t count, uint32_t op256)
    {
        const __m512i weight = _mm512_set1_epi32(static_cast<int32_t>(op256));
        const auto* cellWords = reinterpret_cast<const uint32_t*>(cells);
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m512i low = _mm512_loadu_si512(cellWords + 2 * i);
            const __m512i high = _mm512_loadu_si512(cellWords + 2 * i + 16);
            const __m512i raised = lanes::MaxHeights(
                _mm512_loadu_si512(heights + i), lanes::ColoursOf(low, high), lanes::SecondWordsOf(low, high), weight);
            _mm512_storeu_si512(heights + i, raised);
        }
        return i;
    }

    // Sixteen cover bytes widened to lanes.
    PX_AVX512 __m512i CoverLanes(const uint8_t* cover)
    {
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover)));
    }

    PX_AVX512 int32_t CoverOpaqueAVX512(
        uint8_t* cover, const PaintCell* cells, int32_t count, uint8_t rank, int32_t* set)
    {
        const __m512i opaque = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
        const __m512i ranks = _mm512_set1_epi32(rank);
        const auto* cellWords = reinterpret_cast<const uint32_t*>(cells);
        int32_t covered = 0, i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m512i lanes = CoverLanes(cover + i);
            // testn sets a bit where the lane is zero, so open marks the pixels no higher layer
            // has covered.
            const __mmask16 open = _mm512_testn_epi32_mask(lanes, lanes);
            // Pixels already covered from above do not read this layer's cells.
            if (open == 0)
                continue;
            const __m512i low = _mm512_loadu_si512(cellWords + 2 * i);
            const __m512i high = _mm512_loadu_si512(cellWords + 2 * i + 16);
            // Alpha is the top byte, so an unsigned compare of the whole word tests for alpha 255:
            // 0xFEFFFFFF falls short, 0xFF000000 passes.
            const __mmask16 hit = _mm512_mask_cmpge_epu32_mask(open, lanes::ColoursOf(low, high), opaque);
            covered += __builtin_popcount(hit);
            // Lanes that were not hit keep their old value, so storing all sixteen bytes changes
            // only the hit ones.
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(cover + i), _mm512_cvtepi32_epi8(_mm512_mask_mov_epi32(lanes, hit, ranks)));
        }
        *set = covered;
        return i;
    }
#endif

    // Whether the extra form runs for these forms.
    bool Wide(SimdForms forms)
    {
#if defined(PX_COMPOSITE_ROWS_AVX512)
        return forms == SimdForms::AVX2 && ChosenAVX512Extras();
#else
        (void)forms;
        return false;
#endif
    }

} // namespace

void LightWordsTowardCells(SimdForms forms, uint32_t* words, const PaintCell* cells, int32_t count, int32_t op256)
{
    int32_t done = 0;
    // At 256 the largest product is (255 x 257 + 127) x 256 = 16809472, which fits 32 bits and
    // gives a weight of 256, a full move to the target.
    const bool narrowProduct = op256 >= 0 && op256 <= 256;
#if defined(PX_COMPOSITE_ROWS_AVX512)
    if (narrowProduct && Wide(forms))
        done = LightWordsAVX512(words, cells, count, op256);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        words[i] = narrowProduct ? LightWordToward<int32_t>(words[i], cells[i], op256)
                                 : LightWordToward<int64_t>(words[i], cells[i], op256);
    }
}

void MaxHeightsOfCells(SimdForms forms, int32_t* heights, const PaintCell* cells, int32_t count, uint32_t op256)
{
    int32_t done = 0;
#if defined(PX_COMPOSITE_ROWS_AVX512)
    // Above 256 the weight product may pass 2^31 and the lanes' signed maximum would differ.
    if (op256 <= 256 && Wide(forms))
        done = MaxHeightsAVX512(heights, cells, count, op256);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        // Alpha 255 at op256 128 gives w = 32640 >> 8 = 127, so thickness 100 offers a height of
        // 12700.
        const int32_t w = static_cast<int32_t>((cells[i].Alpha() * op256) >> 8);
        heights[i] = std::max(heights[i], static_cast<int32_t>(cells[i].thickness) * w);
    }
}

int32_t CoverOpaqueCells(SimdForms forms, uint8_t* cover, const PaintCell* cells, int32_t count, uint8_t rank)
{
    int32_t done = 0, covered = 0;
#if defined(PX_COMPOSITE_ROWS_AVX512)
    if (Wide(forms))
        done = CoverOpaqueAVX512(cover, cells, count, rank, &covered);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        // The cover test comes first so that a covered pixel's cell is not read.
        if (cover[i] == 0 && cells[i].Alpha() == 255) {
            cover[i] = rank;
            ++covered;
        }
    }
    return covered;
}

} // namespace compositerows
