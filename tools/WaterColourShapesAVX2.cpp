#include <tools/WaterColourShapes.h>

#if defined(PX_WATER_SHAPES_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is the baseline's integer or single-precision
// operation on eight lanes, in its order, so the values are the same bit for bit. Both sides of each
// choice are worked out and the lane's side kept (the divisors never reach 0).
#define PX_AVX2 PX_TOOLS_AVX2

namespace watershape {

using lanes::Pick;
using lanes::Splat;

namespace {

    // F at distance delta: 1 within half, else 1 - min(1, 2 (delta - half) / r).
    PX_AVX2 inline __m256 FalloffLanes(__m256 delta, __m256 half, __m256 r)
    {
        const __m256 one = Splat(1.0f);
        const __m256 t = _mm256_div_ps(_mm256_mul_ps(Splat(2.0f), _mm256_sub_ps(delta, half)), r);
        // std::min(1, t) keeps 1 unless t < 1, as min_ps(t, 1) does.
        const __m256 outer = _mm256_sub_ps(one, _mm256_min_ps(t, one));
        return Pick(_mm256_cmp_ps(delta, half, _CMP_LE_OQ), one, outer);
    }

} // namespace

PX_AVX2 int32_t RowShapesAVX2(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count)
{
    const int32_t whole = count & ~7;
    const __m256 one = Splat(1.0f), half = Splat(0.5f);
    const __m256 cx = Splat(in.cx), dyy = Splat(in.dy * in.dy), r = Splat(in.r), reachHalf = Splat(in.r / 2.0f);
    const __m256 rim2 = Splat(in.rim2), rim3 = Splat(in.rim3);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256 dx = _mm256_sub_ps(lanes::Columns(in.left, i), cx);
        const __m256 delta = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dyy));
        const __m256 f = FalloffLanes(delta, reachHalf, r);
        __m256 w = one;
        if (!in.flat) {
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wet + i));
            w = _mm256_div_ps(_mm256_cvtepi32_ps(m), Splat(65535.0f));
        }
        const __m256 e = _mm256_mul_ps(_mm256_sub_ps(half, _mm256_mul_ps(Splat(0.38f), f)), half);
        const __m256 theta = _mm256_add_ps(half, e);
        const __m256 vBelow = _mm256_div_ps(_mm256_sub_ps(w, half), e);
        const __m256 span = _mm256_mul_ps(rim2, _mm256_sub_ps(one, theta));
        const __m256 rimAbove = _mm256_sub_ps(rim3, _mm256_div_ps(_mm256_mul_ps(rim3, _mm256_sub_ps(w, theta)), span));
        const __m256 below = _mm256_cmp_ps(w, theta, _CMP_LT_OQ);
        const __m256 onRim = _mm256_cmp_ps(w, _mm256_add_ps(theta, span), _CMP_LT_OQ);
        const __m256 rimW = Pick(below, _mm256_mul_ps(rim3, vBelow), Pick(onRim, rimAbove, _mm256_setzero_ps()));
        const __m256 v = Pick(below, vBelow, one);
        _mm256_storeu_ps(out.f + i, f);
        _mm256_storeu_ps(out.v + i, v);
        _mm256_storeu_ps(out.rimW + i, rimW);
        const __m256 f2 = _mm256_mul_ps(f, f);
        const __m256 fv = _mm256_mul_ps(f, v);
        _mm256_storeu_ps(out.tint + i, _mm256_mul_ps(_mm256_mul_ps(Splat(255.0f), _mm256_mul_ps(f2, f2)), rimW));
        _mm256_storeu_ps(out.scale + i, _mm256_mul_ps(f2, v));
        const __m256i weight = lanes::Nearest(_mm256_mul_ps(_mm256_mul_ps(Splat(255.0f), fv), fv));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.weight + i),
            _mm256_min_epi32(_mm256_max_epi32(weight, _mm256_setzero_si256()), _mm256_set1_epi32(256)));
    }
    return whole;
}

PX_AVX2 int32_t WetRowAVX2(const WetInputs& in, int32_t* wet, int32_t count)
{
    // The mask values are 0..65535 and fy below 256, so the step |b - a| fy + 127 stays below 2^24; m' D
    // is at most 65535 x 65536, below 2^32, so the product's low 32 bits shifted as unsigned are (m D) >> 16.
    const int32_t whole = count & ~7;
    const __m256i fy = _mm256_set1_epi32(in.fy), depletion = _mm256_set1_epi32(in.depletion);
    const __m256i rounding = _mm256_set1_epi32(127), zero = _mm256_setzero_si256();
    const __m256i strength = _mm256_set1_epi32(in.strength), lo = _mm256_set1_epi32(in.lo);
    const __m256i range = _mm256_set1_epi32(in.hi - in.lo), flip = _mm256_set1_epi32(in.strength < 0 ? 255 : 0);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.bottom + i));
        const __m256i step = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(b, a)), fy), rounding), 8);
        const __m256i up = _mm256_cmpgt_epi32(b, a);
        const __m256i m = _mm256_blendv_epi8(_mm256_sub_epi32(a, step), _mm256_add_epi32(a, step), up);
        __m256i w = _mm256_srli_epi32(_mm256_mullo_epi32(m, depletion), 16);
        if (in.grain) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.grain + i));
            const __m256i value = _mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), flip);
            const __m256i h = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(value, strength), 8), lo);
            // Between(h, 0, hi - lo): held below the range first, then above 0.
            w = _mm256_sub_epi32(w, _mm256_max_epi32(_mm256_min_epi32(h, range), zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(wet + i), w);
    }
    return whole;
}

} // namespace watershape

#endif
