#pragma once

#include <foundation/vCGeometry.h>

#include <algorithm>
#include <cstdint>

// Small rectangle helpers of the widget code. Rectangles are half-open (right and bottom exclusive); a
// rectangle with zero or negative width or height is empty.
// Threads: stateless; any thread.
namespace WidgetRects {

inline bool IsEmpty(const vCRect& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// The common part; may come out empty (then not normalised).
inline vCRect Intersect(const vCRect& a, const vCRect& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

inline bool Meets(const vCRect& a, const vCRect& b)
{
    return !IsEmpty(Intersect(a, b));
}

// The bounding rectangle; an empty side gives the other one.
inline vCRect Union(const vCRect& a, const vCRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

inline vCRect Offset(const vCRect& r, int32_t dx, int32_t dy)
{
    return { r.left + dx, r.top + dy, r.right + dx, r.bottom + dy };
}

} // namespace WidgetRects
