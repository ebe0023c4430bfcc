#pragma once

#include <cmath>
#include <cstdint>

// Float-to-integer conversions of the transform widget. Positions come from gestures, listeners and
// callers' arithmetic, so a conversion never trusts its float: NaN becomes 0 and values are held
// within +-kXFormIntLimit first (so that sums and differences of two converted values still fit in
// 32 bits), then rounded half away from zero or truncated toward zero.
// Threads: stateless; any thread.
namespace XFormRounding {

inline constexpr float kXFormIntLimit = 536870912.0f; // 2^29

inline float Held(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return v < -kXFormIntLimit ? -kXFormIntLimit : (v > kXFormIntLimit ? kXFormIntLimit : v);
}

// Half away from zero.
inline int32_t RoundToInt(float v)
{
    return static_cast<int32_t>(std::round(Held(v)));
}

// Toward zero.
inline int32_t TruncToInt(float v)
{
    return static_cast<int32_t>(Held(v));
}

inline bool IsFinite(float v)
{
    return std::isfinite(v);
}

} // namespace XFormRounding
