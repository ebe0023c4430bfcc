#include <canvas/CompositeCellRows.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_COMPOSITE_ROWS_AVX512 1
#include <immintrin.h>
#endif

#include <foundation/WideLaneWarnings.h>

namespace compositerows {

namespace {

#if defined(PX_COMPOSITE_ROWS_AVX512)
#define PX_AVX512 __attribute__((target("avx512f,avx512bw")))

    // Sixteen cells as two vectors of words: the colours (bytes 0-3) and the second words (bytes 4-7).
    PX_AVX512 inline void LoadCells(const PaintCell* cells, __m512i* colours, __m512i* seconds)
    {
        const auto* words = reinterpret_cast<const uint32_t*>(cells);
        const __m512i low = _mm512_loadu_si512(words);
        const __m512i high = _mm512_loadu_si512(words + 16);
        *colours = _mm512_permutex2var_epi32(
            low, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), high);
        *seconds = _mm512_permutex2var_epi32(
            low, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), high);
    }

    // value + ((w (target - value)) >> 8) held to 0..255, on 32-bit lanes.
    PX_AVX512 inline __m512i Toward(__m512i value, __m512i target, __m512i w)
    {
        const __m512i moved
            = _mm512_add_epi32(value, _mm512_srai_epi32(_mm512_mullo_epi32(w, _mm512_sub_epi32(target, value)), 8));
        return _mm512_min_epi32(_mm512_max_epi32(moved, _mm512_setzero_si512()), _mm512_set1_epi32(255));
    }

    PX_AVX512 int32_t LightWordsAVX512(uint32_t* words, const PaintCell* cells, int32_t count, int32_t op256)
    {
        const __m512i weight = _mm512_set1_epi32(op256);
        const __m512i byte = _mm512_set1_epi32(0xFF);
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m512i colours, seconds;
            LoadCells(cells + i, &colours, &seconds);
            const __m512i alpha = _mm512_srli_epi32(colours, 24);
            const __m512i a16
                = _mm512_add_epi32(_mm512_mullo_epi32(alpha, _mm512_set1_epi32(257)), _mm512_srli_epi32(alpha, 1));
            const __m512i w = _mm512_srli_epi32(_mm512_mullo_epi32(a16, weight), 16);
            const __m512i word = _mm512_loadu_si512(words + i);
            const __m512i sheen = _mm512_and_si512(_mm512_srli_epi32(seconds, 16), _mm512_set1_epi32(0xFE));
            const __m512i metal = _mm512_srli_epi32(seconds, 24);
            const __m512i shine = Toward(_mm512_and_si512(_mm512_srli_epi32(word, 16), byte), sheen, w);
            const __m512i reflect = Toward(_mm512_and_si512(word, byte), metal, w);
            _mm512_storeu_si512(words + i, _mm512_or_si512(_mm512_slli_epi32(shine, 16), reflect));
        }
        return i;
    }

    PX_AVX512 int32_t MaxHeightsAVX512(int32_t* heights, const PaintCell* cells, int32_t count, uint32_t op256)
    {
        const __m512i weight = _mm512_set1_epi32(static_cast<int32_t>(op256));
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m512i colours, seconds;
            LoadCells(cells + i, &colours, &seconds);
            const __m512i w = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(colours, 24), weight), 8);
            const __m512i thickness = _mm512_and_si512(seconds, _mm512_set1_epi32(0xFFFF));
            const __m512i height = _mm512_mullo_epi32(thickness, w);
            _mm512_storeu_si512(heights + i, _mm512_max_epi32(_mm512_loadu_si512(heights + i), height));
        }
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
        const int32_t w = static_cast<int32_t>((cells[i].Alpha() * op256) >> 8);
        heights[i] = std::max(heights[i], static_cast<int32_t>(cells[i].thickness) * w);
    }
}

} // namespace compositerows
