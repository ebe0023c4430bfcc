#include <tools/GloopRowWeights.h>

#if defined(PX_GLOOP_ROWS_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is RowWeightsBaseline's single-precision
// operation on eight lanes, in its order, so the weights are the same bit for bit. Both sides of each
// branch are worked out and the lane's side kept.
namespace gloop {

using lanes::Pick;
using lanes::Splat;

namespace {

    // The falloff index of eight squared distances d: nearest(d) where that is 0..9999 (a negative d or
    // NaN indexes 0, as the baseline's nearest(d) held to 0 does), and the lanes whose nearest(d) passes
    // 9999 (d >= 9999.5) in *outside, their index 0. Inside, d lies in [0, 9999.5), where NearestSmall
    // gives nearest(d).
    PX_TOOLS_AVX2 inline __m256i FalloffIndex(__m256 d, __m256i* outside)
    {
        *outside = _mm256_castps_si256(_mm256_cmp_ps(d, Splat(static_cast<float>(kLastDistance) + 0.5f), _CMP_GE_OQ));
        // max(d, 0) answers 0 for a NaN d (the second operand).
        const __m256 held = _mm256_min_ps(_mm256_max_ps(d, _mm256_setzero_ps()), Splat(16384.0f));
        return _mm256_andnot_si256(*outside, lanes::NearestSmall(held));
    }

} // namespace

PX_TOOLS_AVX2 int32_t RowWeightsAVX2(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    const int32_t whole = count & ~7;
    const __m256 k = Splat(in.k), sine = Splat(in.sine), cosine = Splat(in.cosine), t = Splat(in.tilt);
    const __m256 dyc = Splat(in.dyp * in.cosine), dys = Splat(in.dyp * in.sine);
    const __m256 t2 = Splat(in.tilt * in.tilt), px = Splat(in.px), amount = Splat(in.amount);
    const __m256 one = Splat(1.0f), zero = _mm256_setzero_ps();
    // v is held to 0..1, so with an amount in [0, 2^23) every v amount lies where NearestSmall holds.
    const bool smallAmount = in.amount >= 0.0f && in.amount < 8388608.0f;
    for (int32_t x = 0; x < whole; x += 8) {
        const __m256 dxp = _mm256_sub_ps(px, lanes::Columns(in.left, x));
        const __m256 a = _mm256_mul_ps(k, _mm256_add_ps(_mm256_mul_ps(dxp, sine), dyc));
        const __m256 b = _mm256_mul_ps(k, _mm256_sub_ps(_mm256_mul_ps(dxp, cosine), dys));
        __m256i outside;
        const __m256i index
            = FalloffIndex(_mm256_add_ps(_mm256_mul_ps(b, b), _mm256_mul_ps(_mm256_mul_ps(t, a), a)), &outside);
        const __m256 f = _mm256_i32gather_ps(in.falloff, index, 4);
        const __m256 shift = _mm256_div_ps(a, Splat(200.0f));
        __m256 g = _mm256_add_ps(shift, _mm256_mul_ps(t2, _mm256_sub_ps(Splat(0.5f), shift)));
        g = Pick(_mm256_cmp_ps(g, Splat(kMinBias), _CMP_GT_OQ), g, Splat(kMinBias));
        const __m256 divisor = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(one, f), _mm256_sub_ps(_mm256_div_ps(one, g), Splat(2.0f))), one);
        __m256 v = Pick(_mm256_cmp_ps(divisor, zero, _CMP_GT_OQ), _mm256_div_ps(f, divisor), one);
        if (in.grain)
            v = _mm256_sub_ps(v, _mm256_loadu_ps(in.grain + x));
        v = Pick(_mm256_cmp_ps(v, zero, _CMP_GT_OQ), v, zero);
        v = Pick(_mm256_cmp_ps(v, one, _CMP_GT_OQ), one, v);
        const __m256 laid = _mm256_mul_ps(v, amount);
        const __m256i weight
            = _mm256_andnot_si256(outside, smallAmount ? lanes::NearestSmall(laid) : lanes::Nearest(laid));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + x), weight);
    }
    return whole;
}

} // namespace gloop

#endif
