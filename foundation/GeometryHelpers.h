#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// Free helpers on the framework's geometry values shared by the widget toolkit, the canvas, the tools
// and the stickers: rectangle subtraction for dirty-area bookkeeping, fitting a rectangle into a
// frame, bounds of rotated rectangles through the sine and cosine table, small segment and line
// computations, and UUID generation. Rectangles are taken as the four numbers given.
// Threads: stateless apart from the read-only sine and cosine table; any thread.

// The value the segment and line helpers return when there is no such point.
inline constexpr float kNoPoint = -10000000.0f;

// Whether rect covers no pixel (no width or no height).
inline bool IsEmptyRect(const vCRect& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

// out grown to cover rect as well; an empty rect changes nothing, and an empty out becomes rect.
void UniteRect(vCRect* out, const vCRect& rect);

// a minus b as up to four rectangles into out, in the order top band, bottom band, left strip, right
// strip. Returns how many were written: 1 with a itself when a and b do not overlap, 0 when b covers a.
int32_t SubtractRect(const vCRect& a, const vCRect& b, vCRect out[4]);

// content placed centred in frame, at its own size when it fits, else scaled down to fill the frame
// along one side with its aspect ratio kept.
void FitRectCentred(vCRect& out, const vCRect& content, const vCRect& frame);

// Integer bounds of rect rotated by angle (radians) about its own centre ((left + right) >> 1,
// (top + bottom) >> 1), or about centre. Each rotated corner is rounded half away from zero.
void RotatedRectBounds(vCRect& out, const vCRect& rect, double angle);
void RotatedRectBoundsAbout(vCRect& out, const vCRect& rect, double angle, vCPoint centre);

// The corners (left, top), (right, top), (right, bottom), (left, bottom) of rect rotated by angle
// about centre.
void RotateQuadAbout(const vCRect& rect, double angle, vCRPoint centre, vCRPoint out[4]);

// Float bounds of rect rotated by angle about its float centre, or about centre.
void RotatedRRectBounds(vCRRect& out, const vCRRect& rect, double angle);
void RotatedRRectBoundsAbout(vCRRect& out, const vCRRect& rect, double angle, vCRPoint centre);

// Where segments p1-p2 and p3-p4 cross; (kNoPoint, kNoPoint) when they do not, or are parallel.
void SegmentIntersection(vCRPoint& out, vCRPoint p1, vCRPoint p2, vCRPoint p3, vCRPoint p4);

// x where segment p0-p1 meets the horizontal line y; kNoPoint when both ends lie strictly on one side
// of the line or the segment is horizontal.
float SegmentXAtY(vCRPoint p0, vCRPoint p1, float y);

// x where the infinite line through p0 and p1 meets y; kNoPoint when the line is horizontal.
float LineXAtY(vCRPoint p0, vCRPoint p1, float y);

// Signed distance from p to segment a-b: perpendicular where p projects inside the segment, else to
// the nearer end. Positive where the cross product (b - a) x (p - a) is 0 or more: with y pointing
// down, the right-hand side looking from a to b.
// A segment of zero length gives the plain distance to a.
float PointSegmentDistance(vCRPoint a, vCRPoint b, vCRPoint p);

// Fills out with a new random (version 4) UUID. Returns 0, or 1 when the system gives no random bytes
// (out is then all zero).
[[nodiscard]] int32_t GenerateUUID(uint8_t out[16]);
