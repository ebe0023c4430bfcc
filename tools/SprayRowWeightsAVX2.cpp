#include <tools/SprayRowWeights.h>

#if defined(PX_SPRAY_ROWS_AVX2)

#include <tools/LanesAVX2.h>
#include <tools/SprayShaping.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is SprayRowWeightsBaseline's single-precision
// operation on eight lanes, in its order, so the weights are the same bit for bit. Both sides of each
// branch are worked out and the lane's side kept.
#define PX_AVX2 PX_TOOLS_AVX2

namespace spray {

using lanes::Pick;
using lanes::Splat;

namespace {

    // Bias(x, b) given kb = 1 / b - 2 (b floored as Bias floors it): x / (kb (1 - x) + 1), 0 where the
    // divisor is not above 0.
    PX_AVX2 inline __m256 BiasLanes(__m256 x, __m256 kb)
    {
        const __m256 one = Splat(1.0f);
        const __m256 d = _mm256_add_ps(_mm256_mul_ps(kb, _mm256_sub_ps(one, x)), one);
        return Pick(_mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_div_ps(x, d), _mm256_setzero_ps());
    }

    // Gain(x, b) given kb = 1 / b - 2.
    PX_AVX2 inline __m256 GainLanes(__m256 x, __m256 kb)
    {
        const __m256 one = Splat(1.0f);
        const __m256 k = _mm256_mul_ps(kb, _mm256_sub_ps(one, _mm256_mul_ps(Splat(2.0f), x)));
        const __m256 below = _mm256_div_ps(x, _mm256_add_ps(k, one));
        const __m256 above = _mm256_div_ps(_mm256_sub_ps(k, x), _mm256_sub_ps(k, one));
        return Pick(_mm256_cmp_ps(x, Splat(0.5f), _CMP_LT_OQ), below, above);
    }

    // 1 / b - 2 for Bias's and Gain's b, floored as they floor it.
    float ShapeTerm(float b)
    {
        if (!(b > kMinShape))
            b = kMinShape;
        return 1.0f / b - 2.0f;
    }

} // namespace

PX_AVX2 int32_t SprayRowWeightsAVX2(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    const int32_t whole = count & ~7;
    const float h = in.hardness;
    const __m256 k = Splat(in.k), s = Splat(in.s), c = Splat(in.c), t = Splat(in.t);
    const __m256 dyc = Splat(in.dy * in.c), dys = Splat(in.dy * in.s), tt = Splat(in.t * in.t);
    const __m256 x0 = Splat(in.x0), edge = Splat(in.edge), flow = Splat(in.flow);
    const __m256 kb1 = Splat(ShapeTerm(0.5f + 0.495f * h)), kb2 = Splat(ShapeTerm(0.5f - 0.495f * h));
    const __m256i last = _mm256_set1_epi32(in.profileLast);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256 dx = _mm256_sub_ps(x0, lanes::Columns(in.left, i));
        const __m256 along = _mm256_mul_ps(k, _mm256_add_ps(_mm256_mul_ps(dx, s), dyc));
        const __m256 across = _mm256_mul_ps(k, _mm256_sub_ps(_mm256_mul_ps(dx, c), dys));
        const __m256i q = lanes::Nearest(
            _mm256_add_ps(_mm256_mul_ps(across, across), _mm256_mul_ps(_mm256_mul_ps(t, along), along)));
        const __m256i outside
            = _mm256_or_si256(_mm256_cmpgt_epi32(q, last), _mm256_cmpgt_epi32(_mm256_setzero_si256(), q));
        const __m256 shift = _mm256_div_ps(along, Splat(399.995f));
        __m256 g = _mm256_add_ps(shift, _mm256_mul_ps(tt, _mm256_sub_ps(Splat(0.5f), shift)));
        g = Pick(_mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_LT_OQ), _mm256_setzero_ps(), g);
        g = Pick(_mm256_cmp_ps(g, Splat(1.0f), _CMP_GT_OQ), Splat(1.0f), g);
        g = Pick(_mm256_cmp_ps(g, Splat(kMinShape), _CMP_NGT_UQ), Splat(kMinShape), g);
        const __m256 profile = _mm256_i32gather_ps(in.profile, _mm256_andnot_si256(outside, q), 4);
        const __m256 kg = _mm256_sub_ps(_mm256_div_ps(Splat(1.0f), g), Splat(2.0f));
        __m256 v = BiasLanes(_mm256_sub_ps(profile, edge), kg);
        if (h > 0) {
            v = GainLanes(BiasLanes(v, kb1), kb2);
            if (h == 1.0f)
                v = Pick(_mm256_cmp_ps(v, Splat(0.5f), _CMP_GE_OQ), Splat(1.0f), _mm256_setzero_ps());
        }
        const __m256i weight = _mm256_andnot_si256(outside, lanes::Nearest(_mm256_mul_ps(v, flow)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + i), weight);
    }
    return whole;
}

PX_AVX2 int32_t LayCoverageRowAVX2(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span)
{
    // stored + ((65535 - stored) w) >> 16 in unsigned 32-bit lanes: the product is at most 65535 x 65536,
    // and the sum never passes 65535. A lane whose weight is not above 0 keeps its value.
    const int32_t whole = count & ~7;
    const __m256i full = _mm256_set1_epi32(65535);
    int32_t first = INT32_MAX, last = -1;
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256i stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
        const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
        const __m256i added = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(full, stored), weight), 16);
        const __m256i laid = _mm256_cmpgt_epi32(weight, _mm256_setzero_si256());
        const __m256i value = _mm256_add_epi32(stored, _mm256_and_si256(laid, added));
        const uint32_t same
            = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(value, stored))));
        if (same == 0xFFu)
            continue;
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(value, value), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm256_castsi256_si128(packed));
        const uint32_t changed = ~same & 0xFFu;
        first = first < INT32_MAX ? first : x0 + i + __builtin_ctz(changed);
        last = x0 + i + 31 - __builtin_clz(changed);
    }
    span->first = first < span->first ? first : span->first;
    span->last = last > span->last ? last : span->last;
    return whole;
}

} // namespace spray

#endif
