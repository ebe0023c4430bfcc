/*
 * Converts points between the widget and the canvas, and works out where the view rectangle, its
 * shadow and its redraw areas lie. The view rectangle is kept unrotated; rotation is a separate
 * number of turns, applied about the rectangle's centre, which is why most functions take both.
 * Both point mappings share the same centre, turn and zoom helpers, so that one undoes the other.
 * The functions keep no state: results depend on the arguments alone, and sums of two edges are
 * widened to 64 bits before halving.
 */
#include <canvas/CanvasViewGeometry.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/Rounding.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct Turn {
    double cosA;
    double sinA;
};

Turn TurnFor(double radians)
{
    return { std::cos(radians), std::sin(radians) };
}

// R(a)(x, y) = (x cos a - y sin a, x sin a + y cos a).
void Rotate(const Turn& t, double& x, double& y)
{
    // Both results are formed before either is stored, because the second formula still needs the
    // old x.
    double rx = x * t.cosA - y * t.sinA;
    double ry = x * t.sinA + y * t.cosA;
    x = rx;
    y = ry;
}

// The centre offset c of a view rectangle, measured from its top-left corner (arithmetic shifts).
void CentreOffset(const vCRect& v, double& cx, double& cy)
{
    // The shift rounds down for negative sums too, so the offset is half the size rounded down
    // wherever the rectangle lies: edges 0 and 5 give 2, and so do -3 and 2. Dividing by 2 would
    // give 3 for the second pair, and the picture would jitter while it is dragged across zero.
    cx = static_cast<double>(((int64_t { v.left } + v.right) >> 1) - v.left);
    cy = static_cast<double>(((int64_t { v.top } + v.bottom) >> 1) - v.top);
}

// The zoom the mappings divide by: the stored value limited once more, so that a field written
// around the setters still never divides by zero.
double SafeZoom(float zoom)
{
    return static_cast<double>(ClampViewZoom(zoom, 1.0f));
}

vCRect MoveTo(const vCRect& r, int32_t left, int32_t top)
{
    return { left, top, left + r.Width(), top + r.Height() };
}

// The four corners of r turned by rotation (turns) about r's centre.
void TurnedCorners(const vCRect& r, float rotation, vCRPoint out[4])
{
    vCRPoint centre { static_cast<float>((int64_t { r.left } + r.right) >> 1),
        static_cast<float>((int64_t { r.top } + r.bottom) >> 1) };
    RotateQuadAbout(r, kTwoPi * static_cast<double>(rotation), centre, out);
}

// The x extent of the convex quad on the horizontal line y: its edge crossings; false when the line
// misses the quad.
bool QuadSpanAtY(const vCRPoint q[4], float y, float& lo, float& hi)
{
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // The index wraps with & 3, so the fourth edge joins the last corner to the first. lo and
        // hi are written only once an edge meets the line; on false they keep the caller's values.
        float x = SegmentXAtY(q[i], q[(i + 1) & 3], y);
        if (x == kNoPoint)
            continue;
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
    }
    return any;
}

} // namespace

float ClampViewZoom(float zoom, float fallback)
{
    // NaN has to be caught first: it compares false with both limits, so the clamp would let it
    // through. Infinities need no such care and end at a limit.
    if (std::isnan(zoom))
        zoom = std::isnan(fallback) ? 1.0f : fallback;
    return std::clamp(zoom, kViewZoomMin, kViewZoomMax);
}

float NormaliseViewTurns(float turns)
{
    if (!std::isfinite(turns))
        return 0.0f;
    // fmod keeps the sign of its input, hence the added turn: -0.25 becomes 0.75, while 1.25
    // becomes 0.25 directly.
    float r = std::fmod(turns, 1.0f);
    if (r < 0.0f)
        r += 1.0f;
    // -1e-9 + 1.0 rounds to 1.0 in single precision: keep the value inside [0, 1).
    return r >= 1.0f ? 0.0f : r;
}

// Finds the nearest ladder step strictly beyond zoom, so a zoom already on a step moves to its
// neighbour: 1.0 goes to 2.0 or 0.75, and 0.6 goes to 0.75 or 0.5. Past either end it returns
// false and leaves out untouched.
bool NextZoomStep(float zoom, int32_t zoomIn, float& out)
{
    static constexpr float kLadder[]
        = { 0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    if (zoomIn) {
        for (float step : kLadder) {
            if (step > zoom) {
                out = step;
                return true;
            }
        }
        return false;
    }
    for (int i = static_cast<int>(std::size(kLadder)) - 1; i >= 0; --i) {
        if (kLadder[i] < zoom) {
            out = kLadder[i];
            return true;
        }
    }
    return false;
}

// Undoes MapCanvasToView in reverse order: position, turn, zoom, then mirroring. With the origin
// at 0, no rotation, zoom 2 and a view of (100, 50) to (300, 250), the point (150, 90) is (-50,
// -60) from the centre, (50, 40) from the corner, and so (25, 20) on the canvas.
vCRPoint MapViewToCanvas(const CanvasViewState& s, vCPoint widgetOrigin, vCRPoint p)
{
    double cx = 0;
    double cy = 0;
    CentreOffset(s.view, cx, cy);
    double x = static_cast<double>(p.x) - (static_cast<double>(widgetOrigin.x) + s.view.left) - cx;
    double y = static_cast<double>(p.y) - (static_cast<double>(widgetOrigin.y) + s.view.top) - cy;
    Rotate(TurnFor(-kTwoPi * static_cast<double>(s.rotation)), x, y);
    double z = SafeZoom(s.zoom);
    x = (x + cx) / z;
    y = (y + cy) / z;
    // Mirroring is measured in canvas pixels, so it can only be undone after the division by zoom.
    // In a canvas 100 wide, x = 25 becomes 75.
    if (s.flipH)
        x = s.width - x;
    if (s.flipV)
        y = s.height - y;
    return { static_cast<float>(x), static_cast<float>(y) };
}

// The result is relative to the widget, whereas MapViewToCanvas expects the widget's origin to be
// included in its point; add the origin before passing a result back.
vCRPoint MapCanvasToView(const CanvasViewState& s, vCRPoint p)
{
    double x = p.x;
    double y = p.y;
    if (s.flipH)
        x = s.width - x;
    if (s.flipV)
        y = s.height - y;
    double z = SafeZoom(s.zoom);
    double cx = 0;
    double cy = 0;
    CentreOffset(s.view, cx, cy);
    x = x * z - cx;
    y = y * z - cy;
    Rotate(TurnFor(kTwoPi * static_cast<double>(s.rotation)), x, y);
    return { static_cast<float>(x + cx + s.view.left), static_cast<float>(y + cy + s.view.top) };
}

// Sizes the rectangle from the canvas size and zoom, not from the old rectangle, so rounding
// doesn't build up over repeated zooms. v supplies only the position.
vCRect ZoomedViewRect(const vCRect& v, int32_t width, int32_t height, float zoom, const vCPoint* pivot)
{
    double z = SafeZoom(zoom);
    int32_t nw = RoundHalfAway(static_cast<double>(width) * z);
    int32_t nh = RoundHalfAway(static_cast<double>(height) * z);
    int32_t left = 0;
    int32_t top = 0;
    // The pivot form divides by the old size: an empty rectangle keeps its centre instead.
    bool inside = pivot && v.right > v.left && v.bottom > v.top && v.left <= pivot->x && pivot->x <= v.right
        && v.top <= pivot->y && pivot->y <= v.bottom;
    if (inside) {
        // Keeps the pivot at the same fraction of the width. For edges 100 and 300, a pivot at 150
        // and a new width of 400, left is 150 - 400 x 50 / 200 = 50, so the pivot is still a
        // quarter of the way across.
        left = pivot->x
            - RoundHalfAway(static_cast<double>(nw) * static_cast<double>(static_cast<float>(pivot->x - v.left))
                / static_cast<double>(static_cast<float>(v.right - v.left)));
        top = pivot->y
            - RoundHalfAway(static_cast<double>(nh) * static_cast<double>(static_cast<float>(pivot->y - v.top))
                / static_cast<double>(static_cast<float>(v.bottom - v.top)));
    } else {
        left = static_cast<int32_t>(((int64_t { v.left } + v.right) >> 1) - nw / 2);
        top = static_cast<int32_t>(((int64_t { v.top } + v.bottom) >> 1) - nh / 2);
    }
    return { left, top, left + nw, top + nh };
}

vCRect ClampViewRectToWidget(const vCRect& v, float rotation, int32_t widgetWidth, int32_t widgetHeight)
{
    vCRect q;
    RotatedRectBounds(q, v, kTwoPi * static_cast<double>(rotation));
    // How far the turned bounding box extends beyond v on each side, used to turn limits on the
    // box into limits on v. It is negative when the box is narrower: 400 x 200 after a quarter
    // turn gives ex = -100.
    const int32_t ex = (q.Width() - v.Width()) / 2;
    const int32_t ey = (q.Height() - v.Height()) / 2;
    vCRect out = v;
    // Horizontally: a bounds the left edge from the right, b the right edge from the left.
    int32_t a = std::max(widgetWidth - q.Width(), widgetWidth / 2) + ex;
    // In a widget 1000 wide, an unrotated view 400 wide has a = 600 and b = 400, so it stays
    // wholly inside. One 2000 wide has 500 for both, so neither edge can be dragged past the
    // middle.
    if (a < out.left) {
        out = MoveTo(out, a, out.top);
    } else {
        int32_t b = std::min(widgetWidth / 2, q.Width()) - ex;
        if (out.right < b)
            out = MoveTo(out, b - out.Width(), out.top);
    }
    a = std::max(widgetHeight - q.Height(), widgetHeight / 2) + ey;
    if (a < out.top) {
        out = MoveTo(out, out.left, a);
    } else {
        int32_t b = std::min(widgetHeight / 2, q.Height()) - ey;
        if (out.bottom < b)
            out = MoveTo(out, out.left, b - out.Height());
    }
    return out;
}

int32_t ShadowMargin(float shadowWidth)
{
    // Truncated, not rounded: a width of 7 gives 16.8 and so a margin of 16.
    return TruncateToInt32(static_cast<double>(shadowWidth) * 2.4);
}

vCRect ShadowRectFor(const vCRect& v, float rotation, vCPoint offset, float shadowWidth)
{
    double ox = offset.x;
    double oy = offset.y;
    // The offset is turned backwards because the shadow rectangle is later turned with the view.
    // At a quarter turn, (0, 10) is stored as (10, 0), which the view's rotation brings back to
    // (0, 10) on screen.
    Rotate(TurnFor(-kTwoPi * static_cast<double>(rotation)), ox, oy);
    const int32_t dx = RoundHalfAway(ox);
    const int32_t dy = RoundHalfAway(oy);
    const int32_t m = ShadowMargin(shadowWidth);
    return { v.left + dx - m, v.top + dy - m, v.right + dx + m, v.bottom + dy + m };
}

void BuildShadowProfile(uint32_t* out, int32_t count, float shadowWidth, uint32_t full)
{
    if (!out || count < 1)
        return;
    // The falloff spans 3.5 shadow widths at each end. For width 2, n = 7 and s = 0.5; with full
    // 255 the ramp starts at 255, then 225, and reaches 3 at the outermost entry. A width of 0
    // gives n = 0 and a flat profile, and the 0.5 floor keeps the division defined.
    const double w = static_cast<double>(shadowWidth) * 3.5;
    const int32_t n = std::max(0, RoundHalfAway(w));
    const double s = 3.5 / std::max(0.5, w);
    // Each ramp is held to half the array, so a short profile is cut off at its outer ends instead
    // of being written out of bounds. With an odd count both ramps may share the middle entry,
    // where each writes full.
    const int32_t k = std::min(n, (count + 1) / 2);
    for (int32_t i = 0; i < count; ++i)
        out[i] = full;
    // v(i) = round(e^(-(s i)^2 / 2) x full), i counted outward from the inner end of each edge.
    for (int32_t i = 0; i < k; ++i) {
        double e = std::exp(-0.5 * (s * i) * (s * i));
        uint32_t value = static_cast<uint32_t>(std::llround(e * static_cast<double>(full)));
        out[k - 1 - i] = value;
        out[count - k + i] = value;
    }
}

// Cuts the turned rectangle into at most ten horizontal strips. With outer set they cover it with
// a margin; otherwise they lie inside it. Unrotated, r is returned as it is, not limited to the
// widget.
int32_t ViewRectStrips(const vCRect& r, float rotation, int32_t widgetHeight, int32_t outer, vCRect out[10])
{
    if (rotation == 0.0f) {
        out[0] = r;
        return 1;
    }
    vCRPoint q[4];
    TurnedCorners(r, rotation, q);
    float minY = q[0].y;
    float maxY = q[0].y;
    for (const vCRPoint& c : q) {
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    const float hTop = static_cast<float>(std::max(0, widgetHeight - 1));
    const float lo = std::clamp(minY - 0.5f, 0.0f, hTop);
    const float hi = std::clamp(maxY + 1.0f, 0.0f, static_cast<float>(std::max(0, widgetHeight)));
    int32_t count = 0;
    for (int i = 0; i < 10; ++i) {
        // A strip ends where the next begins, by the same formula, so truncation leaves no gap or
        // overlap: a range of 0 to 25 gives 0-2, 2-5 and so on to 22-25. Ranges under ten rows
        // leave some strips empty, and these are skipped.
        const int32_t y0 = TruncateToInt32(lo + (hi - lo) * static_cast<float>(i) / 10.0f);
        const int32_t y1 = TruncateToInt32(lo + (hi - lo) * static_cast<float>(i + 1) / 10.0f);
        if (y1 <= y0)
            continue;
        float lo0 = 0;
        float hi0 = 0;
        float lo1 = 0;
        float hi1 = 0;
        const bool at0 = QuadSpanAtY(q, static_cast<float>(y0), lo0, hi0);
        const bool at1 = QuadSpanAtY(q, static_cast<float>(y1), lo1, hi1);
        int32_t left = 0;
        int32_t right = 0;
        if (outer) {
            bool any = false;
            float xl = 0;
            float xr = 0;
            auto take = [&](float a, float b) {
                xl = any ? std::min(xl, a) : a;
                xr = any ? std::max(xr, b) : b;
                any = true;
            };
            if (at0)
                take(lo0, hi0);
            if (at1)
                take(lo1, hi1);
            // A corner between the two lines reaches further out than the edges do on either line,
            // so without it the strip would cut off the tip.
            for (const vCRPoint& c : q) {
                if (c.y >= static_cast<float>(y0) && c.y <= static_cast<float>(y1))
                    take(c.x, c.x);
            }
            if (!any)
                continue;
            left = TruncateToInt32(xl - 1.0f);
            right = TruncateToInt32(xr + 1.0f);
        } else {
            // Convex quad: the part inside it on both lines is inside it on every line between.
            if (!at0 || !at1)
                continue;
            // Rounded inward, so that a pixel only partly inside the shape is left out.
            left = static_cast<int32_t>(std::ceil(std::max(lo0, lo1)));
            right = static_cast<int32_t>(std::floor(std::min(hi0, hi1)));
        }
        if (right > left)
            out[count++] = { left, y0, right, y1 };
    }
    return count;
}

vCRect RotatedInvalidBox(const vCRect& r, const vCRect& view, float rotation, int32_t widgetWidth, int32_t widgetHeight)
{
    vCRPoint centre { static_cast<float>((int64_t { view.left } + view.right) >> 1),
        static_cast<float>((int64_t { view.top } + view.bottom) >> 1) };
    vCRPoint q[4];
    // Turned about the view's centre, not that of r, because r is a part of the view and moves
    // with it.
    RotateQuadAbout(r, kTwoPi * static_cast<double>(rotation), centre, q);
    float minX = q[0].x;
    float maxX = q[0].x;
    float minY = q[0].y;
    float maxY = q[0].y;
    for (const vCRPoint& c : q) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    const float wMax = static_cast<float>(std::max(0, widgetWidth - 1));
    const float hMax = static_cast<float>(std::max(0, widgetHeight - 1));
    // The box is widened before rounding to take in partly covered edge pixels: 10.2 to 20.4
    // becomes 10 to 21. A box wholly off the widget has both sides clamped to the same limit and
    // comes out empty.
    return { RoundHalfAway(std::clamp(minX - 0.5f, 0.0f, wMax)), RoundHalfAway(std::clamp(minY - 0.5f, 0.0f, hMax)),
        RoundHalfAway(std::clamp(maxX + 1.0f, 0.0f, wMax)), RoundHalfAway(std::clamp(maxY + 1.0f, 0.0f, hMax)) };
}
