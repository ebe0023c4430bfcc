#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>
#include <memory>

class CImage;

// Values shared by every view: the image handle views draw, and small geometry helpers.
//
// A view never owns an engine image alone: it holds a ViewImage, a shared handle, so an image handed to a
// view stays alive for as long as any view shows it, even when the engine code that made it lets go first.

using ViewImage = std::shared_ptr<CImage>;

// Takes ownership of an image made with PXNew: the last handle deletes it with PXDelete. Null gives null.
ViewImage AdoptViewImage(CImage* image);

// Whether point lies in the half-open rectangle.
inline bool RectContains(const vCRect& rect, vCPoint point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// A rectangle from origin and size.
inline vCRect MakeRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return vCRect { x, y, x + width, y + height };
}

// An animation's pacing: how progress t (0..1) of its time becomes progress of its values.
enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// The eased progress for t in 0..1 (clamped).
float ApplyCurve(AnimationCurve curve, float t);
