#include <foundation/GeometryHelpers.h>

#include <foundation/Rounding.h>
#include <foundation/SinCosTable.h>
#include <host/HostUUID.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Start values of the integer and float minimum and maximum searches.
constexpr int32_t kIntExtent = 0x1FFFFFFF;
constexpr float kFloatExtent = 1e23f;

struct Rotation {
    float sin;
    float cos;
};

Rotation RotationFor(double angle)
{
    Rotation r;
    LookupSinCos(angle, r.sin, r.cos);
    return r;
}

// (dx, dy) relative to the centre becomes (cos dx - sin dy, sin dx + cos dy).
inline vCRPoint Rotate(const Rotation& r, float dx, float dy)
{
    return { r.cos * dx - r.sin * dy, r.sin * dx + r.cos * dy };
}

// Round half away from zero in single precision. Values past the search extents are held there, so
// absurd rectangles give wide bounds instead of an out-of-range conversion.
inline int32_t RoundCoordinate(float v)
{
    if (!(v > -static_cast<float>(kIntExtent)))
        return -kIntExtent;
    if (!(v < static_cast<float>(kIntExtent)))
        return kIntExtent;
    return RoundHalfAwayByAdding(v);
}

void IntegerBoundsAbout(vCRect& out, const vCRect& rect, double angle, vCPoint centre)
{
    Rotation r = RotationFor(angle);
    // Corner offsets from the centre in 64 bits: a wide rectangle and a distant centre cannot overflow.
    const int64_t xs[2] = { int64_t { rect.left } - centre.x, int64_t { rect.right } - centre.x };
    const int64_t ys[2] = { int64_t { rect.top } - centre.y, int64_t { rect.bottom } - centre.y };
    int32_t minX = kIntExtent, minY = kIntExtent, maxX = -kIntExtent, maxY = -kIntExtent;
    for (int64_t dy : ys) {
        for (int64_t dx : xs) {
            vCRPoint p = Rotate(r, static_cast<float>(dx), static_cast<float>(dy));
            int32_t x = RoundCoordinate(p.x);
            int32_t y = RoundCoordinate(p.y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    out = { ClampToInt32(int64_t { minX } + centre.x), ClampToInt32(int64_t { minY } + centre.y),
        ClampToInt32(int64_t { maxX } + centre.x), ClampToInt32(int64_t { maxY } + centre.y) };
}

} // namespace

void UniteRect(vCRect* out, const vCRect& rect)
{
    if (IsEmptyRect(rect))
        return;
    if (IsEmptyRect(*out)) {
        *out = rect;
        return;
    }
    out->left = std::min(out->left, rect.left);
    out->top = std::min(out->top, rect.top);
    out->right = std::max(out->right, rect.right);
    out->bottom = std::max(out->bottom, rect.bottom);
}

int32_t SubtractRect(const vCRect& a, const vCRect& b, vCRect out[4])
{
    int32_t left = std::max(a.left, b.left);
    int32_t top = std::max(a.top, b.top);
    int32_t right = std::min(a.right, b.right);
    int32_t bottom = std::min(a.bottom, b.bottom);
    if (int64_t { right } - left <= 0 || int64_t { bottom } - top <= 0) {
        out[0] = a;
        return 1;
    }
    if (b.left <= a.left && b.top <= a.top && a.right <= b.right && a.bottom <= b.bottom)
        return 0;
    // Bands across the full width above and below b, then the strips left and right of b between them.
    int32_t count = 0;
    int32_t stripTop = a.top;
    int32_t stripBottom = a.bottom;
    if (b.top > a.top) {
        out[count++] = { a.left, a.top, a.right, b.top };
        stripTop = b.top;
    }
    if (a.bottom > b.bottom) {
        out[count++] = { a.left, b.bottom, a.right, a.bottom };
        stripBottom = b.bottom;
    }
    if (b.left > a.left)
        out[count++] = { a.left, stripTop, b.left, stripBottom };
    if (a.right > b.right)
        out[count++] = { b.right, stripTop, a.right, stripBottom };
    return count;
}

void FitRectCentred(vCRect& out, const vCRect& content, const vCRect& frame)
{
    // Sizes and products in 64 bits so large rectangles cannot overflow; the results are the
    // integer divisions toward zero the layout expects.
    int64_t w = int64_t { content.right } - content.left;
    int64_t h = int64_t { content.bottom } - content.top;
    int64_t frameW = int64_t { frame.right } - frame.left;
    int64_t frameH = int64_t { frame.bottom } - frame.top;
    if (w <= frameW && h <= frameH) {
        int64_t left = frame.left + (frameW - w) / 2;
        int64_t top = frame.top + (frameH - h) / 2;
        out = { ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h) };
        return;
    }
    // Too big: whichever side needs the stronger reduction fills the frame. A zero side cannot be
    // scaled; it stays zero.
    if (static_cast<float>(frameW) / static_cast<float>(w) < static_cast<float>(frameH) / static_cast<float>(h)) {
        int64_t newH = w != 0 ? (h * frameW) / w : 0;
        int64_t top = frame.top + (frameH - newH) / 2;
        out = { frame.left, ClampToInt32(top), frame.right, ClampToInt32(top + newH) };
    } else {
        int64_t newW = h != 0 ? (w * frameH) / h : 0;
        int64_t left = frame.left + (frameW - newW) / 2;
        out = { ClampToInt32(left), frame.top, ClampToInt32(left + newW), frame.bottom };
    }
}

void RotatedRectBounds(vCRect& out, const vCRect& rect, double angle)
{
    // The centre by arithmetic shifts, as the integer layout code computes it (rounding down).
    vCPoint centre { static_cast<int32_t>((int64_t { rect.left } + rect.right) >> 1),
        static_cast<int32_t>((int64_t { rect.top } + rect.bottom) >> 1) };
    IntegerBoundsAbout(out, rect, angle, centre);
}

void RotatedRectBoundsAbout(vCRect& out, const vCRect& rect, double angle, vCPoint centre)
{
    IntegerBoundsAbout(out, rect, angle, centre);
}

void RotateQuadAbout(const vCRect& rect, double angle, vCRPoint centre, vCRPoint out[4])
{
    Rotation r = RotationFor(angle);
    const float corners[4][2] = {
        { static_cast<float>(rect.left), static_cast<float>(rect.top) },
        { static_cast<float>(rect.right), static_cast<float>(rect.top) },
        { static_cast<float>(rect.right), static_cast<float>(rect.bottom) },
        { static_cast<float>(rect.left), static_cast<float>(rect.bottom) },
    };
    for (int i = 0; i < 4; ++i) {
        vCRPoint p = Rotate(r, corners[i][0] - centre.x, corners[i][1] - centre.y);
        out[i] = { p.x + centre.x, p.y + centre.y };
    }
}

void RotatedRRectBounds(vCRRect& out, const vCRRect& rect, double angle)
{
    vCRPoint centre { (rect.left + rect.right) * 0.5f, (rect.top + rect.bottom) * 0.5f };
    RotatedRRectBoundsAbout(out, rect, angle, centre);
}

void RotatedRRectBoundsAbout(vCRRect& out, const vCRRect& rect, double angle, vCRPoint centre)
{
    Rotation r = RotationFor(angle);
    const float xs[2] = { rect.left - centre.x, rect.right - centre.x };
    const float ys[2] = { rect.top - centre.y, rect.bottom - centre.y };
    float minX = kFloatExtent, minY = kFloatExtent, maxX = -kFloatExtent, maxY = -kFloatExtent;
    for (float dy : ys) {
        for (float dx : xs) {
            vCRPoint p = Rotate(r, dx, dy);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    out = { minX + centre.x, minY + centre.y, maxX + centre.x, maxY + centre.y };
}

void SegmentIntersection(vCRPoint& out, vCRPoint p1, vCRPoint p2, vCRPoint p3, vCRPoint p4)
{
    out = { kNoPoint, kNoPoint };
    // A = p2 - p1, B = p3 - p4, C = p1 - p3; first a cheap rejection on the bounding ranges.
    float ax = p2.x - p1.x, ay = p2.y - p1.y;
    float bx = p3.x - p4.x, by = p3.y - p4.y;
    if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x))
        return;
    if (std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
        return;
    float cx = p1.x - p3.x, cy = p1.y - p3.y;
    // d / f and e / f are the parameters along the two segments; both must lie in 0..1.
    float d = by * cx - bx * cy;
    float e = ax * cy - ay * cx;
    float f = ay * bx - ax * by;
    if (f > 0.0f) {
        if (d < 0.0f || d > f || e < 0.0f || e > f)
            return;
    } else {
        if (d > 0.0f || d < f || e > 0.0f || e < f)
            return;
    }
    if (f == 0.0f)
        return;
    float t = d / f;
    out = { p1.x + t * ax, p1.y + t * ay };
}

float LineXAtY(vCRPoint p0, vCRPoint p1, float y)
{
    if (p0.y == p1.y)
        return kNoPoint;
    return p0.x + ((y - p0.y) / (p1.y - p0.y)) * (p1.x - p0.x);
}

float SegmentXAtY(vCRPoint p0, vCRPoint p1, float y)
{
    if ((p0.y < y && p1.y < y) || (p0.y > y && p1.y > y))
        return kNoPoint;
    return LineXAtY(p0, p1, y);
}

float PointSegmentDistance(vCRPoint a, vCRPoint b, vCRPoint p)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    float wx = p.x - a.x, wy = p.y - a.y;
    float lengthSq = dx * dx + dy * dy;
    if (lengthSq == 0.0f)
        return std::sqrt(wx * wx + wy * wy);
    float u = (dx * wx + dy * wy) / lengthSq;
    float cross = dx * wy - dy * wx;
    if (u >= 0.0f && u <= 1.0f)
        return static_cast<float>(static_cast<double>(cross) / std::sqrt(static_cast<double>(lengthSq)));
    float ex = p.x - b.x, ey = p.y - b.y;
    float nearest = std::sqrt(std::min(wx * wx + wy * wy, ex * ex + ey * ey));
    return cross >= 0.0f ? nearest : -nearest;
}

int32_t GenerateUUID(uint8_t out[16])
{
    if (!host::RandomBytes(out, 16)) {
        std::memset(out, 0, 16);
        return 1;
    }
    // Version 4 (random) in the high nibble of byte 6, the RFC 4122 variant (binary 10) in byte 8.
    out[6] = static_cast<uint8_t>((out[6] & 0x0F) | 0x40);
    out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);
    return 0;
}
