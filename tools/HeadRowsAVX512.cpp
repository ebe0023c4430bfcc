#include <tools/HeadRows.h>

#if defined(PX_HEAD_ROWS_AVX512)

#include <immintrin.h>

#include <foundation/WideLaneWarnings.h>

// Compiled for AVX-512 foundation alone (no fused multiply-add). The window mix of eight cells a step in
// eight double lanes, with the AVX2 form's operations in its order lane by lane, so each lane rounds as the
// scalar does; the words are put together in 32-bit lanes as the AVX2 form does, eight instead of four.
#define PX_AVX512 __attribute__((target("avx512f,avx2")))

namespace headrows {

namespace {

    PX_AVX512 inline __m512d Splat(double v)
    {
        return _mm512_set1_pd(v);
    }

    // Whether both tables' values but the weight lie in 0 <= v < 2^30 (the AVX2 form's plain values):
    // each table's eight values are one register. Ordered compares, so NaN is not plain.
    PX_AVX512 bool PlainTables(const Window& window)
    {
        static_assert(sizeof(TableValues) == 8 * sizeof(double));
        __mmask8 plain = 0xFF;
        for (const TableValues& table : window.values) {
            const __m512d v = _mm512_loadu_pd(&table.weight);
            plain &= _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GE_OQ)
                & _mm512_cmp_pd_mask(v, Splat(1073741824.0), _CMP_LT_OQ);
        }
        // Lane 0 is the weight, which mixing does not read.
        return (plain | 0x01) == 0xFF;
    }

    // Plain bytes and words of eight lanes: trunc(min(v + 0.5, 255)) and trunc(v + 0.5).
    PX_AVX512 inline __m256i Bytes(__m512d value)
    {
        return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_add_pd(value, Splat(0.5)), Splat(255.0)));
    }

    PX_AVX512 inline __m256i Words(__m512d value)
    {
        return _mm512_cvttpd_epi32(_mm512_add_pd(value, Splat(0.5)));
    }

    // keep x first + take x second.
    PX_AVX512 inline __m512d Lerp(__m512d keep, __m512d take, double first, double second)
    {
        return _mm512_add_pd(_mm512_mul_pd(keep, Splat(first)), _mm512_mul_pd(take, Splat(second)));
    }

} // namespace

PX_AVX512 int32_t MixWindowAVX512(CHeadRecord* out, const Window& window, const float* t, int32_t count)
{
    if (!PlainTables(window))
        return 0;
    const TableValues& a = window.values[0];
    const TableValues& b = window.values[1];
    const bool both = window.has[0] && window.has[1];
    const bool one = window.has[0] != window.has[1];
    const TableValues& only = window.values[window.has[0] ? 0 : 1];
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // The mix limited to 0..1, NaN 0; and its two weights.
        __m256 mix = _mm256_loadu_ps(t + i);
        mix = _mm256_and_ps(_mm256_cmp_ps(mix, _mm256_setzero_ps(), _CMP_GT_OQ), mix);
        mix = _mm256_min_ps(mix, _mm256_set1_ps(1.0f));
        const __m512d take = _mm512_cvtps_pd(mix);
        const __m512d keep = _mm512_sub_pd(Splat(1.0), take);
        __m512d alpha = _mm512_setzero_pd(), red = alpha, green = alpha, blue = alpha, thickness = alpha, sheen = alpha,
                metal = alpha;
        if (both) {
            alpha = Lerp(keep, take, a.alpha, b.alpha);
            red = Lerp(keep, take, a.red, b.red);
            green = Lerp(keep, take, a.green, b.green);
            blue = Lerp(keep, take, a.blue, b.blue);
            thickness = Lerp(keep, take, a.thickness, b.thickness);
            sheen = Lerp(keep, take, a.sheen, b.sheen);
            metal = Lerp(keep, take, a.metal, b.metal);
        } else if (one) {
            const __m512d k = window.has[0] ? keep : take;
            alpha = _mm512_mul_pd(Splat(only.alpha), k);
            red = Splat(only.red);
            green = Splat(only.green);
            blue = Splat(only.blue);
            thickness = _mm512_mul_pd(Splat(only.thickness), k);
            sheen = _mm512_mul_pd(Splat(only.sheen), k);
            metal = _mm512_mul_pd(Splat(only.metal), k);
        }
        const __m256i alphaBytes = Bytes(alpha);
        const __m256i colour
            = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alphaBytes, 24), _mm256_slli_epi32(Bytes(red), 16)),
                _mm256_or_si256(_mm256_slli_epi32(Bytes(green), 8), Bytes(blue)));
        const __m256i noAlpha = _mm256_cmpeq_epi32(alphaBytes, _mm256_setzero_si256());
        const __m256i thick
            = _mm256_andnot_si256(noAlpha, _mm256_and_si256(Words(thickness), _mm256_set1_epi32(0xFFFF)));
        // Eight records of four words: the value vectors transposed in each half (cells 0..3 and 4..7), then
        // the halves' records put in order.
        const __m256i sheens = Words(sheen), metals = Words(metal);
        const __m256i cs0 = _mm256_unpacklo_epi32(colour, thick), cs1 = _mm256_unpackhi_epi32(colour, thick);
        const __m256i sm0 = _mm256_unpacklo_epi32(sheens, metals), sm1 = _mm256_unpackhi_epi32(sheens, metals);
        const __m256i r0 = _mm256_unpacklo_epi64(cs0, sm0), r1 = _mm256_unpackhi_epi64(cs0, sm0);
        const __m256i r2 = _mm256_unpacklo_epi64(cs1, sm1), r3 = _mm256_unpackhi_epi64(cs1, sm1);
        __m256i* records = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(records, _mm256_permute2x128_si256(r0, r1, 0x20));
        _mm256_storeu_si256(records + 1, _mm256_permute2x128_si256(r2, r3, 0x20));
        _mm256_storeu_si256(records + 2, _mm256_permute2x128_si256(r0, r1, 0x31));
        _mm256_storeu_si256(records + 3, _mm256_permute2x128_si256(r2, r3, 0x31));
    }
    return i;
}

} // namespace headrows

#endif
