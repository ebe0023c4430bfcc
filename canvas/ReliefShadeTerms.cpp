#include <canvas/ReliefShadeTerms.h>

#include <foundation/Rounding.h>
#include <imaging/SimdForms.h>

#if defined(PX_RELIEF_SHADE_TERMS_AVX2)
#include <canvas/ReliefLanes.h>
#include <immintrin.h>

#include <foundation/WideLaneWarnings.h>
#endif

namespace {

// Half away from zero for values known to be >= 0 (and below 2^31): the truncation is exact and so is
// the remainder, so this gives std::round's result without a library call per pixel.
inline int32_t RoundNonNegative(float v)
{
    const int32_t whole = static_cast<int32_t>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// Rounded half away from zero, the non-negative case without a library call.
inline int64_t RoundTerm(float v)
{
    return v >= 0.0f ? RoundNonNegative(v) : RoundHalfAway(v);
}

} // namespace

int64_t ReliefSpecularTerm(float nx, float ny, float nz, int32_t shine)
{
    if (shine == 0)
        return 0;
    const float d1 = -0.2842741f * (nx + ny) - 0.9156290f * nz;
    const float d2 = 0.5257311f * nx - 0.8506508f * nz;
    const float a1 = d1 > 0.0f ? d1 / (d1 + 208.0f - 208.0f * d1) : 0.0f;
    const float a2 = d2 > 0.0f ? d2 / (d2 + 255.0f - 255.0f * d2) : 0.0f;
    return a1 + a2 > 0.0f ? RoundTerm(static_cast<float>(shine + 1) * (a1 + a2) * 22.0f) : 0;
}

int64_t ReliefDiffuseTerm(float nx, float ny, float nz, int32_t mapWeight)
{
    const float e1 = -0.5205792f * (nx + ny) - 0.6767529f * nz;
    const float e2 = 0.8944272f * nx - 0.4472136f * nz;
    float sum = 0.0f;
    if (e1 > 0.0f)
        sum += 255.0f * e1;
    if (e2 > 0.0f)
        sum += 176.0f * e2;
    return sum > 0.0f ? RoundTerm(static_cast<float>(256 - mapWeight) * sum) : 0;
}

void ReliefShadeTermsBaseline(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        specular[i] = ReliefSpecularTerm(nx[i], ny[i], nz[i], static_cast<int32_t>(light[i] >> 16));
        diffuse[i] = ReliefDiffuseTerm(nx[i], ny[i], nz[i], static_cast<int32_t>(light[i] & 0xFF) + 1);
    }
}

#if defined(PX_RELIEF_SHADE_TERMS_AVX2)

namespace {

// RoundNonNegative on eight lanes (each >= 0 and below 2^31).
__attribute__((target("avx2"))) inline __m256i RoundNonNegative8(__m256 v)
{
    const __m256i whole = _mm256_cvttps_epi32(v);
    const __m256 half = _mm256_cmp_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    // A true lane is all ones, -1: subtracting it adds 1.
    return _mm256_sub_epi32(whole, _mm256_castps_si256(half));
}

// Eight 32-bit lanes widened into eight 64-bit values at out.
__attribute__((target("avx2"))) inline void Store64(int64_t* out, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
}

} // namespace

// Eight pixels per step: both sides of every choice are worked out and the lanes chosen by masks (the
// division of a lane whose D is not positive is dropped); the rest by the baseline form. The shine is
// 0..65535 and the map weight 1..256 here, so both products are non-negative.
__attribute__((target("avx2"))) void ReliefShadeTermsAVX2(int64_t* specular, int64_t* diffuse, const float* nx,
    const float* ny, const float* nz, const uint32_t* light, int32_t count)
{
    const __m256 zero = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(nx + i);
        const __m256 y = _mm256_loadu_ps(ny + i);
        const __m256 z = _mm256_loadu_ps(nz + i);
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(light + i));
        const __m256i shine = _mm256_srli_epi32(words, 16);
        const __m256i weight = _mm256_add_epi32(_mm256_and_si256(words, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(1));
        const __m256 xy = _mm256_add_ps(x, y);

        const __m256 d1 = _mm256_sub_ps(
            _mm256_mul_ps(_mm256_set1_ps(-0.2842741f), xy), _mm256_mul_ps(_mm256_set1_ps(0.9156290f), z));
        const __m256 d2
            = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(0.5257311f), x), _mm256_mul_ps(_mm256_set1_ps(0.8506508f), z));
        const __m256 e208 = _mm256_set1_ps(208.0f);
        const __m256 e255 = _mm256_set1_ps(255.0f);
        const __m256 a1 = _mm256_and_ps(_mm256_cmp_ps(d1, zero, _CMP_GT_OQ),
            _mm256_div_ps(d1, _mm256_sub_ps(_mm256_add_ps(d1, e208), _mm256_mul_ps(e208, d1))));
        const __m256 a2 = _mm256_and_ps(_mm256_cmp_ps(d2, zero, _CMP_GT_OQ),
            _mm256_div_ps(d2, _mm256_sub_ps(_mm256_add_ps(d2, e255), _mm256_mul_ps(e255, d2))));
        const __m256 a = _mm256_add_ps(a1, a2);
        const __m256 shineLit = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(shine, _mm256_set1_epi32(1))), a), _mm256_set1_ps(22.0f));
        const __m256i hasSpecular = _mm256_andnot_si256(
            _mm256_cmpeq_epi32(shine, _mm256_setzero_si256()), _mm256_castps_si256(_mm256_cmp_ps(a, zero, _CMP_GT_OQ)));
        Store64(specular + i,
            _mm256_and_si256(
                hasSpecular, RoundNonNegative8(_mm256_and_ps(_mm256_castsi256_ps(hasSpecular), shineLit))));

        const __m256 e1 = _mm256_sub_ps(
            _mm256_mul_ps(_mm256_set1_ps(-0.5205792f), xy), _mm256_mul_ps(_mm256_set1_ps(0.6767529f), z));
        const __m256 e2
            = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(0.8944272f), x), _mm256_mul_ps(_mm256_set1_ps(0.4472136f), z));
        // 0 + t = t for the t >= 0 here, so the sum of the positive parts is the scalar form's.
        const __m256 sum = _mm256_add_ps(
            _mm256_and_ps(_mm256_cmp_ps(e1, zero, _CMP_GT_OQ), _mm256_mul_ps(_mm256_set1_ps(255.0f), e1)),
            _mm256_and_ps(_mm256_cmp_ps(e2, zero, _CMP_GT_OQ), _mm256_mul_ps(_mm256_set1_ps(176.0f), e2)));
        const __m256 lit = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(256), weight)), sum);
        const __m256i hasDiffuse = _mm256_castps_si256(_mm256_cmp_ps(sum, zero, _CMP_GT_OQ));
        Store64(diffuse + i, _mm256_and_si256(hasDiffuse, RoundNonNegative8(lit)));
    }
    ReliefShadeTermsBaseline(specular + i, diffuse + i, nx + i, ny + i, nz + i, light + i, count - i);
}

namespace {

// Sixteen 32-bit lanes widened into sixteen 64-bit values at out.
__attribute__((target("avx512f"))) inline void Store64x16(int64_t* out, __m512i v)
{
    _mm512_storeu_si512(out, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)));
    _mm512_storeu_si512(out + 8, _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(v, 1)));
}

} // namespace

// Sixteen pixels per step (relieflanes::ShadeTerms, the AVX2 form's steps on sixteen lanes), the rest by
// the AVX2 form.
__attribute__((target("avx512f"))) void ReliefShadeTermsAVX512(int64_t* specular, int64_t* diffuse, const float* nx,
    const float* ny, const float* nz, const uint32_t* light, int32_t count)
{
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i s, d;
        relieflanes::ShadeTerms(_mm512_loadu_ps(nx + i), _mm512_loadu_ps(ny + i), _mm512_loadu_ps(nz + i),
            _mm512_loadu_si512(light + i), &s, &d);
        Store64x16(specular + i, s);
        Store64x16(diffuse + i, d);
    }
    ReliefShadeTermsAVX2(specular + i, diffuse + i, nx + i, ny + i, nz + i, light + i, count - i);
}

#endif

void ReliefShadeTerms(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count)
{
#if defined(PX_RELIEF_SHADE_TERMS_AVX2)
    static const auto form = ChosenSimdForms() != SimdForms::AVX2 ? ReliefShadeTermsBaseline
        : ChosenAVX512Extras()                                    ? ReliefShadeTermsAVX512
                                                                  : ReliefShadeTermsAVX2;
#else
    static const auto form = ReliefShadeTermsBaseline;
#endif
    form(specular, diffuse, nx, ny, nz, light, count);
}
