#pragma once

// Lane helpers of the tools' AVX2 row forms; include only from files compiled for AVX2 forms (each
// helper carries the AVX2 target itself, and must be called only where the processor runs AVX2).
// Threads: pure functions; any thread.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <climits>

#define PX_TOOLS_AVX2 __attribute__((target("avx2")))

namespace lanes {

PX_TOOLS_AVX2 inline __m256 Splat(float v)
{
    return _mm256_set1_ps(v);
}

// Where mask is set, yes; else no.
PX_TOOLS_AVX2 inline __m256 Pick(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_blendv_ps(no, yes, mask);
}

// brushmath::Nearest on eight lanes: halves away from zero, NaN 0, saturating at the int32 range.
PX_TOOLS_AVX2 inline __m256i Nearest(__m256 x)
{
    __m256i i = _mm256_cvttps_epi32(x);
    const __m256 fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    i = _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(fraction, Splat(0.5f), _CMP_GE_OQ)));
    i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(fraction, Splat(-0.5f), _CMP_LE_OQ)));
    const __m256i high = _mm256_castps_si256(_mm256_cmp_ps(x, Splat(2147483648.0f), _CMP_GE_OQ));
    const __m256i low = _mm256_castps_si256(_mm256_cmp_ps(x, Splat(-2147483648.0f), _CMP_LE_OQ));
    const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(x, x, _CMP_UNORD_Q));
    i = _mm256_blendv_epi8(i, _mm256_set1_epi32(INT_MAX), high);
    i = _mm256_blendv_epi8(i, _mm256_set1_epi32(INT_MIN), low);
    return _mm256_andnot_si256(nan, i);
}

// brushmath::Nearest on eight lanes that lie in [0, 8388608) (no NaN): the truncation, plus one where
// the fraction left is at least one half. Below 2^23 the fraction x - trunc(x) is exact, so this is
// the same value in fewer steps.
PX_TOOLS_AVX2 inline __m256i NearestSmall(__m256 x)
{
    const __m256i i = _mm256_cvttps_epi32(x);
    const __m256 fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    return _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(fraction, Splat(0.5f), _CMP_GE_OQ)));
}

// The columns left + i .. left + i + 7 as floats.
PX_TOOLS_AVX2 inline __m256 Columns(int32_t left, int32_t i)
{
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(left + i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

} // namespace lanes

#endif
