#pragma once

// Lane helpers of the tools' AVX2 row forms; include only from files compiled for AVX2 forms (each
// helper carries the AVX2 target itself, and must be called only where the processor runs AVX2).
// Threads: pure functions; any thread.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <foundation/GammaTables.h>

#include <immintrin.h>

#include <climits>
#include <cstddef>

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

// max(0, brushmath::Nearest(x)) on eight lanes below 2^31: NearestSmall's steps, the lanes below 0 then
// raised to 0. From 2^23 on x has no fraction, so the truncation is the value; a negative x truncates to
// at most 0 and its fraction (at most 0) takes nothing off; a NaN truncates to INT_MIN.
PX_TOOLS_AVX2 inline __m256i NearestAtLeast0(__m256 x)
{
    return _mm256_max_epi32(NearestSmall(x), _mm256_setzero_si256());
}

// brushmath::Nearest on eight lanes within the int32 range (-2^31 <= x < 2^31): Nearest without the
// saturation, which such lanes never reach, nor its NaN case (a NaN gives INT_MIN, not 0).
PX_TOOLS_AVX2 inline __m256i NearestInRange(__m256 x)
{
    const __m256i i = _mm256_cvttps_epi32(x);
    const __m256 fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(fraction, Splat(0.5f), _CMP_GE_OQ));
    return _mm256_add_epi32(
        _mm256_sub_epi32(i, up), _mm256_castps_si256(_mm256_cmp_ps(fraction, Splat(-0.5f), _CMP_LE_OQ)));
}

// brushmath::Nearest(x) / 256 held to 0..255 on eight lanes, for any x: the coverage of a cell from its
// product. x is first held to 65536 (a NaN kept, as the minimum takes its second operand where one is
// NaN), where the quotient is 256 and held to 255 as any larger x's; then NearestAtLeast0's steps hold, and
// the quotient of a value at least 0 is its shift.
PX_TOOLS_AVX2 inline __m256i CoverageByte(__m256 x)
{
    const __m256i n = NearestSmall(_mm256_min_ps(Splat(65536.0f), x));
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(n, 8), _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Loads and stores of eight 32-bit values (four 64-bit ones for the 64-bit stores) at p; with kMasked only
// the lanes of mask are read and written, the others read as 0 and left as they are in memory: the last
// group of a row whose count is not a multiple of eight.
template<bool kMasked> struct GroupAt {
    __m256i mask;

    PX_TOOLS_AVX2 __m256i Ints(const void* p) const
    {
        if constexpr (kMasked)
            return _mm256_maskload_epi32(static_cast<const int*>(p), mask);
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    PX_TOOLS_AVX2 __m256 Floats(const float* p) const
    {
        if constexpr (kMasked)
            return _mm256_maskload_ps(p, mask);
        return _mm256_loadu_ps(p);
    }
    PX_TOOLS_AVX2 void Store(void* p, __m256i v) const
    {
        if constexpr (kMasked)
            _mm256_maskstore_epi32(static_cast<int*>(p), mask, v);
        else
            _mm256_storeu_si256(static_cast<__m256i*>(p), v);
    }
    PX_TOOLS_AVX2 void Store(float* p, __m256 v) const
    {
        if constexpr (kMasked)
            _mm256_maskstore_ps(p, mask, v);
        else
            _mm256_storeu_ps(p, v);
    }
    // Four 64-bit values from p, for the lanes of half (0 the low four, 1 the high four).
    PX_TOOLS_AVX2 __m256i Int64s(const void* p, int half) const
    {
        if constexpr (kMasked) {
            const __m128i part = half == 0 ? _mm256_castsi256_si128(mask) : _mm256_extracti128_si256(mask, 1);
            return _mm256_maskload_epi64(static_cast<const long long*>(p), _mm256_cvtepi32_epi64(part));
        }
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    // The four 64-bit values v to p, for the lanes of half (0 the low four, 1 the high four).
    PX_TOOLS_AVX2 void Store64(void* p, __m256i v, int half) const
    {
        if constexpr (kMasked) {
            const __m128i part = half == 0 ? _mm256_castsi256_si128(mask) : _mm256_extracti128_si256(mask, 1);
            _mm256_maskstore_epi64(static_cast<long long*>(p), _mm256_cvtepi32_epi64(part), v);
        } else {
            _mm256_storeu_si256(static_cast<__m256i*>(p), v);
        }
    }
};

// The columns left + i .. left + i + 7 as floats.
PX_TOOLS_AVX2 inline __m256 Columns(int32_t left, int32_t i)
{
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(left + i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// Eight 32-bit integers from p (any alignment), and stored to p.
PX_TOOLS_AVX2 inline __m256i LoadInts(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

PX_TOOLS_AVX2 inline void StoreInts(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

PX_TOOLS_AVX2 inline __m256i SplatInt(int32_t v)
{
    return _mm256_set1_epi32(v);
}

// The lanes below n (0..8) set, the others clear: the mask of a masked load or store of the first n of
// eight 32-bit values.
PX_TOOLS_AVX2 inline __m256i LanesBefore(int32_t n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// n / d truncated, for 0 <= n < 2^28 over 257 <= d < 2^24, or 0 <= n < 2^24 over d = 3: the float
// quotient is less than one away from n / d, so its truncation is the quotient or one off either way,
// which the remainder mends.
PX_TOOLS_AVX2 inline __m256i Quotient(__m256i n, __m256i d)
{
    __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
    // One less where the remainder is negative, one more where it reaches d.
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(SplatInt(0), r));
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, SplatInt(1))));
}

PX_TOOLS_AVX2 inline __m256 Float(__m256i v)
{
    return _mm256_cvtepi32_ps(v);
}

// v held to lo..hi.
PX_TOOLS_AVX2 inline __m256i Clamp(__m256i v, int32_t lo, int32_t hi)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(lo)), _mm256_set1_epi32(hi));
}

// brushmath::MoveToward on eight lanes: x moved toward y by (|y - x| s + 127) >> 8, for |y - x| s + 127
// below 2^31.
PX_TOOLS_AVX2 inline __m256i MoveToward(__m256i x, __m256i y, __m256i s)
{
    const __m256i step = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(y, x)), s), _mm256_set1_epi32(127)), 8);
    const __m256i up = _mm256_cmpgt_epi32(y, x);
    return _mm256_blendv_epi8(_mm256_sub_epi32(x, step), _mm256_add_epi32(x, step), up);
}

// brushmath::MoveToward from x toward y for many steps s: the distance |y - x| and the direction taken once
// (for |y - x| below 2^31).
struct Toward {
    __m256i from, distance, direction;
};

PX_TOOLS_AVX2 inline Toward TowardOf(int32_t x, int32_t y)
{
    const __m256i from = _mm256_set1_epi32(x), to = _mm256_set1_epi32(y);
    // +1 where y lies above x, else -1.
    const __m256i direction
        = _mm256_or_si256(_mm256_xor_si256(_mm256_cmpgt_epi32(to, from), _mm256_set1_epi32(-1)), _mm256_set1_epi32(1));
    return { from, _mm256_abs_epi32(_mm256_sub_epi32(to, from)), direction };
}

// MoveToward(x, y, s) on eight lanes, for |y - x| s + 127 below 2^31: the step given the direction's sign.
PX_TOOLS_AVX2 inline __m256i MoveToward(const Toward& t, __m256i s)
{
    const __m256i step
        = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t.distance, s), _mm256_set1_epi32(127)), 8);
    return _mm256_add_epi32(t.from, _mm256_sign_epi32(step, t.direction));
}

// The 8-to-12 gamma table's entries at the bytes (0..255) of v: 32-bit gathers at twice the byte, the
// entry the low half (the high half, the next entry or the 12-to-8 table's first, is dropped; both tables
// lie in one record, so every read stays inside it).
PX_TOOLS_AVX2 inline __m256i To12(const GammaTables* tables, __m256i v)
{
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tables->to12), v, 2);
    return _mm256_and_si256(words, _mm256_set1_epi32(0xFFFF));
}

// The 12-to-8 gamma table's entries at l (0..4095): 32-bit gathers ending at the entry, its high byte (the
// three bytes before the table's first entries are the 8-to-12 table's last).
PX_TOOLS_AVX2 inline __m256i To8(const GammaTables* tables, __m256i l)
{
    const char* end = reinterpret_cast<const char*>(tables) + offsetof(GammaTables, to8) - 3;
    return _mm256_srli_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(end), l, 1), 24);
}

} // namespace lanes

#endif
