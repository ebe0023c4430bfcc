#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;

// Straight segments between float points for interface overlays (the outline of a quadrilateral being
// moved, scaled or rotated): clipping to an integer rectangle, marking the part of a widget a thick
// segment covers as dirty in narrow strips, and drawing an anti-aliased one-pixel segment as a dash
// pattern that switches between two colours every 8 pixels. Points are pairs of floats (x, y) that the
// functions rewrite in place (clipped, translated or swapped). Rectangles are right and bottom
// exclusive. Points that are not finite count as outside everything.
// Threads: stateless; the image or widget belongs to the calling (interface) thread.

// Cohen-Sutherland on floats with the edges at left, top, right - 1 and bottom - 1: 0 when part of the
// segment lies inside (the four values then hold the clipped segment), 2 when nothing is left.
[[nodiscard]] int32_t ClipSegmentToRect(float* x0, float* y0, float* x1, float* y1, const vCRect& rect);

// The strips that cover a segment of the given width inside an area of width x height: the segment is
// clipped to the area, then cut into strips along its major axis in which it moves 20 pixels across,
// each strip's rectangle bounding the segment there with a margin of width / 2 + 1. emit is called with
// each strip's rectangle; nothing is emitted for a segment outside the area or of length 0.
using SegmentStripProc = void (*)(void* context, const vCRect& strip);
void SegmentInvalidationStrips(
    float* p0, float* p1, float width, int32_t areaWidth, int32_t areaHeight, SegmentStripProc emit, void* context);

// Marks the part of a widget that a thick segment covers as dirty (InvalidateRect without an immediate
// redraw, per strip), then, when updateNow is set, redraws it (Update). Nothing happens for a null
// widget. A template so that the imaging library needs no widget code: any class with GetWidth,
// GetHeight, InvalidateRect (rect, redraw) and Update serves.
template<typename Widget> void InvalidateSegment(float* p0, float* p1, float width, Widget* widget, int32_t updateNow)
{
    if (!widget)
        return;
    SegmentInvalidationStrips(
        p0, p1, width, widget->GetWidth(), widget->GetHeight(),
        [](void* context, const vCRect& strip) { static_cast<Widget*>(context)->InvalidateRect(strip, 0); }, widget);
    if (updateNow)
        widget->Update();
}

// Draws an anti-aliased one-pixel segment into rect of a 32-bit image as 8-pixel dashes of colour A
// and colour B, each composited over the pixels with its alpha scaled by the coverage. 2 when nothing
// is left after clipping to rect grown by one pixel; otherwise 0 (also when the image cannot be locked
// or the segment has length 0, which draw nothing).
[[nodiscard]] int32_t DrawLineSegmentToImage(
    const uint32_t* colourA, const uint32_t* colourB, float* p0, float* p1, const vCRect& rect, CImage* image);
