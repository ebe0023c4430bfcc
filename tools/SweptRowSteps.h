#pragma once

#include <foundation/Rounding.h>

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The small steps every row of a swept strip takes (the dab road's FindSweptRow and SweptRowCells): the
// nearest whole column of a float and the strip parameters along a run of columns. Each gives what its
// plain form gives, bit for bit, for every input; they only do it without branches or several columns a
// step. Threads: pure functions; any thread.
namespace sweptrows {

// RoundHalfAwayByAdding(v) for every float v (NaN 0, saturated beyond the int32 range), without a branch.
// One half with v's sign is added in single precision, t = v + copysign(0.5, v), and t is truncated:
// for v >= 0 (and -0) floor(v + 0.5) is trunc(t), as t >= 0 (t = -0.5 for v = -0 truncates to 0 too);
// for v < 0 ceil(v - 0.5) is trunc(t), as t < 0. The truncation gives INT32_MIN for NaN and for t
// beyond the range on either side, which is the saturated answer below; at or above 2^31 (the float
// next to 2147483647) and for NaN the selects put INT32_MAX and 0 in its place.
inline int32_t NearestByAdding(float v)
{
#if defined(__SSE2__)
    const __m128 value = _mm_set_ss(v);
    const __m128 half = _mm_or_ps(_mm_and_ps(value, _mm_set_ss(-0.0f)), _mm_set_ss(0.5f));
    const __m128 t = _mm_add_ss(value, half);
    const int32_t whole = _mm_cvttss_si32(t);
    const float tf = _mm_cvtss_f32(t);
    const int32_t high = tf >= 2147483648.0f ? INT32_MAX : whole;
    return tf == tf ? high : 0;
#else
    return RoundHalfAwayByAdding(v);
#endif
}

// The strip's columns as a row hands them to its cells: for count columns from x on, each column c's
// place along and across the strip, along[i] = clamp(along0 + (c - lx) dAlong, 0, 1) and
// across[i] = clamp(across0 + (c - lx) dAcross, 0, 1), c = float(x + i), in single precision in that order
// (no fused multiply-add); and width[i] = stripWidth and coverage[i] = 256 (the caller puts the ramps and a
// changing width in after). Four columns a step with the same per-column operations; the clamp as
// std::clamp takes it (below 0 gives 0, above 1 gives 1, anything else, NaN too, itself), which is
// max(0, v) then min(1, v) with 0 and 1 as the first operands. A run of four or more ends with four
// columns overlapping the step before (the same values again).
struct Strip {
    float along0 { 0 };
    float across0 { 0 };
    float lx { 0 };
    float dAlong { 0 };
    float dAcross { 0 };
    float width { 0 };
};

inline void StripColumns(
    const Strip& strip, int32_t x, int32_t count, float* along, float* across, float* width, int32_t* coverage)
{
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128 a0 = _mm_set1_ps(strip.along0), c0 = _mm_set1_ps(strip.across0), left = _mm_set1_ps(strip.lx);
        const __m128 da = _mm_set1_ps(strip.dAlong), dc = _mm_set1_ps(strip.dAcross);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), wide = _mm_set1_ps(strip.width);
        const __m128i full = _mm_set1_epi32(256);
        const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
        auto step = [&](int32_t i) {
            const __m128 fx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x + i), steps)), left);
            const __m128 a = _mm_add_ps(a0, _mm_mul_ps(fx, da));
            const __m128 c = _mm_add_ps(c0, _mm_mul_ps(fx, dc));
            _mm_storeu_ps(along + i, _mm_min_ps(one, _mm_max_ps(zero, a)));
            _mm_storeu_ps(across + i, _mm_min_ps(one, _mm_max_ps(zero, c)));
            _mm_storeu_ps(width + i, wide);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + i), full);
        };
        for (int32_t i = 0; i < count - 4; i += 4)
            step(i);
        step(count - 4);
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i) {
        const float fx = static_cast<float>(x + i) - strip.lx;
        along[i] = std::clamp(strip.along0 + fx * strip.dAlong, 0.0f, 1.0f);
        across[i] = std::clamp(strip.across0 + fx * strip.dAcross, 0.0f, 1.0f);
        width[i] = strip.width;
        coverage[i] = 256;
    }
}

} // namespace sweptrows
