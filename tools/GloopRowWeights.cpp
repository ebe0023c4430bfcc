#include <tools/GloopRowWeights.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gloop {

void RowWeightsBaseline(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    using brushmath::Nearest;
    const float k = in.k, t = in.tilt, t2 = in.tilt * in.tilt;
    for (int32_t x = 0; x < count; ++x) {
        w[x] = 0;
        // a = K (dxp s + dyp c) along the tilt, b = K (dxp c - dyp s) across; q = nearest(b^2 + T a^2);
        // beyond 9999 the pixel is outside the dab.
        const float dxp = in.px - static_cast<float>(in.left + x);
        const float a = k * (dxp * in.sine + in.dyp * in.cosine);
        const float b = k * (dxp * in.cosine - in.dyp * in.sine);
        const int32_t q = Nearest(b * b + t * a * a);
        if (q > kLastDistance)
            continue;
        // The falloff f bent by the bias position G = a / 200 + T^2 (0.5 - a / 200) (held at least
        // kMinBias): v = f / ((1 - f) (1 / G - 2) + 1). G = 0.5 leaves f, a larger G thickens. With G
        // above 0.5 the divisor falls to 0 and below as f falls: v then saturates at 1.
        const float f = in.falloff[q < 0 ? 0 : q];
        float g = a / 200.0f + t2 * (0.5f - a / 200.0f);
        g = g > kMinBias ? g : kMinBias;
        const float divisor = (1.0f - f) * (1.0f / g - 2.0f) + 1.0f;
        float v = divisor > 0 ? f / divisor : 1.0f;
        if (in.grain)
            v -= in.grain[x];
        v = !(v > 0) ? 0.0f : (v > 1.0f ? 1.0f : v);
        w[x] = Nearest(v * in.amount);
    }
}

void RowReach(const RowWeightInputs& in, int32_t count, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = count;
    // With d = px - column: b^2 + T a^2 = k^2 (A d^2 + B d + C), A = c^2 + T s^2 (at least kMinTilt),
    // B = 2 dyp s c (T - 1), C = dyp^2 (s^2 + T c^2); inside when that is at most the limit.
    const double s = in.sine, c = in.cosine, t = in.tilt, dyp = in.dyp, k = in.k;
    const double a = c * c + t * s * s;
    const double b = 2.0 * dyp * s * c * (t - 1.0);
    const double limit = (kLastDistance + 1) * 1.01 / (k * k);
    const double discriminant = b * b - 4.0 * a * (dyp * dyp * (s * s + t * c * c) - limit);
    if (!std::isfinite(discriminant) || !(a > 0))
        return;
    if (discriminant < 0) {
        *end = 0;
        return;
    }
    const double root = std::sqrt(discriminant);
    const double nearest = static_cast<double>(in.px) - (-b + root) / (2.0 * a) - static_cast<double>(in.left);
    const double farthest = static_cast<double>(in.px) - (-b - root) / (2.0 * a) - static_cast<double>(in.left);
    if (!std::isfinite(nearest) || !std::isfinite(farthest))
        return;
    *first = static_cast<int32_t>(std::clamp(std::floor(nearest) - 2.0, 0.0, static_cast<double>(count)));
    *end = static_cast<int32_t>(std::clamp(std::ceil(farthest) + 3.0, 0.0, static_cast<double>(count)));
    if (*end < *first)
        *end = *first;
}

void CoverValuesBaseline(uint16_t* v, const int32_t* w, int32_t count, int32_t threshold, int32_t* first, int32_t* last)
{
    *first = INT32_MAX;
    *last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t before = v[i];
        if (w[i] <= 0)
            continue;
        int64_t value = before + (((65535 - before) * w[i]) >> 16);
        value = value > 65535 ? 65535 : value;
        if (value == before)
            continue;
        v[i] = static_cast<uint16_t>(value);
        if (value >= threshold) {
            *first = std::min(*first, i);
            *last = i;
        }
    }
}

void CoverValues(uint16_t* v, const int32_t* w, int32_t count, int32_t threshold, int32_t* first, int32_t* last)
{
#if defined(__SSE2__)
    if (threshold < 0 || threshold > 65535) {
        CoverValuesBaseline(v, w, count, threshold, first, last);
        return;
    }
    // Eight values a step in 16-bit lanes: (65535 - v) w >> 16 is the high half of the unsigned product,
    // a weight above 65535 sets the lane to 65535 (it would pass 65535 and be held there), one not above
    // 0 multiplies by 0. v >= threshold is (threshold - v, saturating) == 0.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1);
    const __m128i limit = _mm_set1_epi32(65535);
    const __m128i level = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(threshold)));
    int32_t low = INT32_MAX, high = -1;
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
        __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 4));
        w0 = _mm_andnot_si128(_mm_cmpgt_epi32(zero, w0), w0);
        w1 = _mm_andnot_si128(_mm_cmpgt_epi32(zero, w1), w1);
        const __m128i full = _mm_packs_epi32(_mm_cmpgt_epi32(w0, limit), _mm_cmpgt_epi32(w1, limit));
        // The low 16 bits of each weight, sign-extended so that the signed pack keeps them.
        const __m128i weight
            = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(w0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(w1, 16), 16));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i share = _mm_mulhi_epu16(_mm_xor_si128(before, ones), weight);
        const __m128i value = _mm_or_si128(_mm_add_epi16(before, share), full);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), value);
        const __m128i reached = _mm_cmpeq_epi16(_mm_subs_epu16(level, value), zero);
        const __m128i counts = _mm_andnot_si128(_mm_cmpeq_epi16(value, before), reached);
        const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(counts));
        if (bits) {
            low = std::min(low, i + std::countr_zero(bits) / 2);
            high = i + (31 - std::countl_zero(bits)) / 2;
        }
    }
    int32_t restFirst = 0, restLast = -1;
    CoverValuesBaseline(v + whole, w + whole, count - whole, threshold, &restFirst, &restLast);
    if (restLast >= 0) {
        low = std::min(low, whole + restFirst);
        high = whole + restLast;
    }
    *first = low;
    *last = high;
#else
    CoverValuesBaseline(v, w, count, threshold, first, last);
#endif
}

void RowWeights(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    int32_t done = 0;
#if defined(PX_GLOOP_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2) {
        done = RowWeightsAVX2(in, w, count);
        // A row of eight or more ends with the group of its last eight cells: each weight depends on its
        // own column alone, so the cells that group shares with the one before come out the same.
        if (done < count && count >= 8) {
            RowWeightInputs last = in;
            last.left = in.left + count - 8;
            last.grain = in.grain ? in.grain + count - 8 : nullptr;
            if (RowWeightsAVX2(last, w + count - 8, 8) == 8)
                done = count;
        }
    }
#endif
    if (done == count)
        return;
    RowWeightInputs rest = in;
    rest.left = in.left + done;
    rest.grain = in.grain ? in.grain + done : nullptr;
    RowWeightsBaseline(rest, w + done, count - done);
}

} // namespace gloop
