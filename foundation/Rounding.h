#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Float-to-integer conversions with their rounding named, so that a difference on purpose shows at the
// call. Each is defined for every input: NaN gives 0 and values beyond the target's range saturate, so
// numbers from files, gestures or the platform never reach a conversion without a defined result.
//
// RoundHalfAway is std::round: exact, 0.49999997f rounds to 0. RoundHalfAwayByAdding adds or subtracts
// one half in the argument's own precision and then truncates, as some stored results were computed:
// 0.49999997f + 0.5f is 1.0f in single precision, so it rounds to 1 there. They differ only at such
// values just below a half.

// A value already without fraction (or any double) held inside the int32 range; NaN gives 0.
constexpr int32_t SaturateToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

constexpr int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

constexpr int16_t ClampToInt16(int32_t v)
{
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Toward zero.
inline int32_t TruncateToInt32(double v)
{
    return SaturateToInt32(std::trunc(v));
}

inline int32_t TruncateToInt32(float v)
{
    return TruncateToInt32(static_cast<double>(v));
}

// Halves away from zero, exactly (std::round) and saturated, without a library call: inside the
// int32 range (widened by one for the halves) the truncation to 64 bits is exact and so is the
// remainder v - whole, so comparing the remainder with one half decides as std::round does.
inline int32_t RoundHalfAway(double v)
{
    if (!(v == v))
        return 0;
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    const int64_t whole = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(whole);
    return ClampToInt32(whole + (rest >= 0.5 ? 1 : (rest <= -0.5 ? -1 : 0)));
}

inline int32_t RoundHalfAway(float v)
{
    return RoundHalfAway(static_cast<double>(v));
}

// Halves away from zero by adding one half in double precision, then truncating.
inline int32_t RoundHalfAwayByAdding(double v)
{
    if (!(v == v))
        return 0;
    return SaturateToInt32(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Halves away from zero by adding one half in single precision, then truncating.
inline int32_t RoundHalfAwayByAdding(float v)
{
    if (!(v == v))
        return 0;
    return SaturateToInt32(static_cast<double>(v < 0 ? std::ceil(v - 0.5f) : std::floor(v + 0.5f)));
}
