#pragma once

#include <foundation/Rounding.h>

#include <cstdint>

// Small arithmetic shared by the brushes that carry paint in their head (the oil brush and the paint
// roller). Every float-to-integer conversion goes through RoundHalfAway, which is defined for NaN and
// for values beyond the int32 range, so no formula can reach an undefined conversion.
// Threads: stateless; any thread.
namespace brushmath {

// nearest(x): the integer nearest to x, halves away from zero; exactly RoundHalfAway (NaN gives 0,
// values beyond the int32 range saturate) without a library call in the per-cell loops: x minus its
// truncation is exact in float (for |x| >= 2^23 x has no fraction and the difference is 0).
inline int32_t Nearest(float x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483648.0f)
        return 2147483647;
    if (x <= -2147483648.0f)
        return -2147483647 - 1;
    // The step away from zero is added as two comparisons rather than taken by branches, which the
    // fractions of neighbouring cells would send either way.
    const int32_t i = static_cast<int32_t>(x);
    const float fraction = x - static_cast<float>(i);
    return i + static_cast<int32_t>(fraction >= 0.5f) - static_cast<int32_t>(fraction <= -0.5f);
}

// a + b around the 32-bit range (noise coordinates plus the pattern offset, which wraps).
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A value limited to 0..1; anything not above 0 (NaN included) gives 0.
inline float Unit(float x)
{
    if (!(x > 0))
        return 0;
    return x > 1.0f ? 1.0f : x;
}

// x wrapped into 0..1 (fmod, plus 1 when negative); NaN gives 0.
float WrapTurns(float x);

// The factor of an input-effect strength m on an input x: m x for m > 0, else 1 + m x.
inline float Factor(float m, float x)
{
    return m > 0 ? m * x : 1.0f + m * x;
}

// x moved toward y by s / 256: x + ((|y - x| s + 127) >> 8) toward y, on the magnitude, so it never
// passes y for s up to 256. 64-bit, so any pair of 32-bit values moves.
inline int32_t MoveToward(int32_t x, int32_t y, int32_t s)
{
    const int64_t step
        = (static_cast<int64_t>(y > x ? y - static_cast<int64_t>(x) : x - static_cast<int64_t>(y)) * s + 127) >> 8;
    return static_cast<int32_t>(y > x ? x + step : x - step);
}

// h limited to lo..hi (lo first, so crossed bounds give lo).
inline int32_t Between(int32_t h, int32_t lo, int32_t hi)
{
    if (h > hi)
        h = hi;
    return h < lo ? lo : h;
}

// A 32-bit amount held within 0..65535.
inline uint32_t Word16(int64_t v)
{
    return v <= 0 ? 0u : (v >= 65535 ? 65535u : static_cast<uint32_t>(v));
}

} // namespace brushmath
