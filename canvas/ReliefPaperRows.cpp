#include <canvas/ReliefPaperRows.h>

#include <foundation/CPixel.h>

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_PAPER_RELIEF_AVX512 1
#include <immintrin.h>
#endif

#include <foundation/WideLaneWarnings.h>

namespace {

#if defined(PX_PAPER_RELIEF_AVX512)
#define PX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq")))

// table[index] of a map row for sixteen lanes (indexes 0..width - 1, width >= 4), never reading past the
// row: a lane near the end reads the four bytes that end at the row's last and shifts its byte down.
PX_AVX512 inline __m512i RowBytes(const uint8_t* row, __m512i index, int32_t width)
{
    const __m512i safe = _mm512_min_epi32(index, _mm512_set1_epi32(width - 4));
    const __m512i words = _mm512_i32gather_epi32(safe, row, 1);
    const __m512i shift = _mm512_slli_epi32(_mm512_sub_epi32(index, safe), 3);
    return _mm512_and_si512(_mm512_srlv_epi32(words, shift), _mm512_set1_epi32(0xFF));
}

// Sixteen consecutive bytes of a map row as 32-bit lanes.
PX_AVX512 inline __m512i SixteenBytes(const uint8_t* bytes)
{
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// CPixel::LerpChannel on lanes: a + ((b - a) f + 127) >> 8 toward b, rounding the step's size.
PX_AVX512 inline __m512i Lerp(__m512i a, __m512i b, __m512i f)
{
    const __m512i d = _mm512_sub_epi32(b, a);
    const __m512i step
        = _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(d), f), _mm512_set1_epi32(127)), 8);
    return _mm512_mask_sub_epi32(_mm512_add_epi32(a, step), _mm512_movepi32_mask(d), a, step);
}

// Sixteen paper heights moved toward the relief heights h by k' (0..256): P + sign(h - P) ((|h - P| k' + 127)
// >> 8). With |h| below 2^30, |h - P| is below 2^32 and is held unsigned; split at its low byte the step is
// (|h - P| >> 8) k' + ((|h - P| & 0xFF) k' + 127) >> 8, no larger than |h - P|, so every term and the new
// height (between P and h) fit the 32-bit lanes.
PX_AVX512 inline __m512i TowardRelief(__m512i paper, __m512i relief, __m512i k)
{
    const __mmask16 up = _mm512_cmpge_epi32_mask(relief, paper);
    const __m512i d = _mm512_mask_sub_epi32(_mm512_sub_epi32(paper, relief), up, relief, paper);
    const __m512i low = _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(d, _mm512_set1_epi32(0xFF)), k), _mm512_set1_epi32(127)),
        8);
    const __m512i step = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(d, 8), k), low);
    return _mm512_mask_add_epi32(_mm512_sub_epi32(paper, step), up, paper, step);
}

// Sixteen texels in order from texels[0] mixed across toward their right neighbours by fx; where the
// fraction is 0 (across false) the texels themselves, as the lerp by 0 keeps them.
PX_AVX512 inline __m512i TexelsInOrder(const uint8_t* texels, bool across, __m512i fx)
{
    const __m512i here = SixteenBytes(texels);
    return across ? Lerp(here, SixteenBytes(texels + 1), fx) : here;
}

// Sixteen paper heights moved toward their samples of the relief map (lowered by 255 for a negative
// depth) times the depth.
PX_AVX512 inline void StoreTowardRelief(const ReliefSampling& s, int32_t* paper, __m512i sample, __m512i k)
{
    if (s.depth < 0)
        sample = _mm512_sub_epi32(sample, _mm512_set1_epi32(255));
    const __m512i h = _mm512_mullo_epi32(sample, _mm512_set1_epi32(s.depth));
    _mm512_storeu_si512(paper, TowardRelief(_mm512_loadu_si512(paper), h, k));
}

// The paper relief of count columns sixteen a step from the column position *u (16.16, below the map's
// span), which it advances; returns how many columns it did. None where the lanes' 32-bit arithmetic
// cannot hold the positions or the heights (a map 16384 wide or more, a step past a sixteenth of the
// span, a depth past 2^22, a paper weight outside 0..256) or the map is narrower than 4.
PX_AVX512 int32_t PaperReliefAVX512(const ReliefSampling& s, int32_t* paper, int32_t count, int64_t* u)
{
    const int64_t span = static_cast<int64_t>(s.width) * 65536;
    if (s.width < 4 || s.width >= 16384 || static_cast<int64_t>(s.step) * 16 > span || s.depth > (1 << 22)
        || s.depth < -(1 << 22) || s.k < 0 || s.k > 256)
        return 0;
    const __m512i lanes = _mm512_mullo_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(s.step));
    const __m512i spanLanes = _mm512_set1_epi32(static_cast<int32_t>(span));
    const __m512i last = _mm512_set1_epi32(s.width - 1);
    const __m512i fy = _mm512_set1_epi32(static_cast<int32_t>(s.fy));
    const __m512i k = _mm512_set1_epi32(s.k);
    // A texel a column: each row's sixteen texels and their right neighbours lie in order in the row, at
    // one fraction, unless they wrap. Rows up to kLongest texels are read from copies continued by their
    // first texels (texel i of a copy is texel i mod width), where groups that wrap lie in order too.
    constexpr int32_t kLongest = 2048;
    const bool inOrder = s.step == 65536;
    alignas(64) uint8_t continued[2][kLongest + 17];
    const uint8_t* row0 = s.row0;
    const uint8_t* row1 = s.row1;
    // Copied only where the columns reach the row's end.
    if (inOrder && s.width <= kLongest && (*u >> 16) + count + 1 > s.width) {
        for (int32_t r = 0; r < 2; ++r) {
            const uint8_t* row = r == 0 ? s.row0 : s.row1;
            std::copy(row, row + s.width, continued[r]);
            for (int32_t j = 0; j <= 16; ++j)
                continued[r][s.width + j] = row[j % s.width];
        }
        row0 = continued[0];
        row1 = continued[1];
    }
    const bool continuedRows = row0 != s.row0;
    // Lerps by a fraction of 0 keep their first values: at whole texel positions, on a row at a whole texel,
    // the texels are read themselves.
    const bool across = ((*u >> 8) & 0xFF) != 0;
    const bool down = s.fy != 0;
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const int32_t ix0 = static_cast<int32_t>(*u >> 16);
        __m512i sample;
        if (inOrder && (continuedRows || ix0 + 16 < s.width)) {
            const __m512i fx = _mm512_set1_epi32(static_cast<int32_t>((*u >> 8) & 0xFF));
            const __m512i top = TexelsInOrder(row0 + ix0, across, fx);
            sample = down ? Lerp(top, TexelsInOrder(row1 + ix0, across, fx), fy) : top;
        } else {
            __m512i position = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(*u)), lanes);
            position
                = _mm512_mask_sub_epi32(position, _mm512_cmpge_epi32_mask(position, spanLanes), position, spanLanes);
            const __m512i ix = _mm512_srli_epi32(position, 16);
            const __m512i ix1 = _mm512_maskz_add_epi32(_mm512_cmplt_epi32_mask(ix, last), ix, _mm512_set1_epi32(1));
            const __m512i fx = _mm512_and_si512(_mm512_srli_epi32(position, 8), _mm512_set1_epi32(0xFF));
            const __m512i top = Lerp(RowBytes(s.row0, ix, s.width), RowBytes(s.row0, ix1, s.width), fx);
            const __m512i bottom = Lerp(RowBytes(s.row1, ix, s.width), RowBytes(s.row1, ix1, s.width), fx);
            sample = Lerp(top, bottom, fy);
        }
        StoreTowardRelief(s, paper + i, sample, k);
        *u += static_cast<int64_t>(s.step) * 16;
        if (*u >= span)
            *u -= span;
    }
    return i;
}
#undef PX_AVX512
#endif

} // namespace

void PaperReliefHeights(SimdForms forms, const ReliefSampling& s, int32_t* paper, int32_t count, int64_t u)
{
    const int64_t span = static_cast<int64_t>(s.width) * 65536;
    int32_t x = 0;
#if defined(PX_PAPER_RELIEF_AVX512)
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras())
        x = PaperReliefAVX512(s, paper, count, &u);
#else
    (void)forms;
#endif
    const int64_t depth = s.depth;
    const int64_t k = s.k;
    for (; x < count; ++x) {
        const int32_t ix = static_cast<int32_t>(u >> 16);
        const int32_t ix1 = ix + 1 < s.width ? ix + 1 : 0;
        const uint32_t fx = static_cast<uint32_t>((u >> 8) & 0xFF);
        const uint32_t top = CPixel::LerpChannel(s.row0[ix], s.row0[ix1], fx);
        const uint32_t bottom = CPixel::LerpChannel(s.row1[ix], s.row1[ix1], fx);
        int64_t sample = CPixel::LerpChannel(top, bottom, s.fy);
        if (depth < 0)
            sample -= 255;
        const int64_t h = sample * depth;
        const int64_t p = paper[x];
        const int64_t step = ((h > p ? h - p : p - h) * k + 127) >> 8;
        paper[x] = static_cast<int32_t>(h >= p ? p + step : p - step);
        u += s.step;
        if (u >= span)
            u -= span;
    }
}
