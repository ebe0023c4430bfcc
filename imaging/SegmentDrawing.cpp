#include <imaging/SegmentDrawing.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Outcode: 2 above the top, else 1 below the bottom edge (bottom - 1); plus 4 left of left, else 8 right
// of the right edge (right - 1).
uint32_t Outcode(float x, float y, const vCRect& rect)
{
    uint32_t code = 0;
    if (y < static_cast<float>(rect.top))
        code |= 2u;
    else if (y > static_cast<float>(rect.bottom - 1))
        code |= 1u;
    if (x < static_cast<float>(rect.left))
        code |= 4u;
    else if (x > static_cast<float>(rect.right - 1))
        code |= 8u;
    return code;
}

// Each move puts one point onto an edge, clearing that bit for good; rounding may set a bit of the
// other axis again, so the loop is bounded and a last clamp settles what rounding left.
constexpr int32_t kMaxClipSteps = 16;

} // namespace

int32_t ClipSegmentToRect(float* x0, float* y0, float* x1, float* y1, const vCRect& rect)
{
    if (!std::isfinite(*x0) || !std::isfinite(*y0) || !std::isfinite(*x1) || !std::isfinite(*y1))
        return kResultNotFound;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return kResultNotFound;
    const float top = static_cast<float>(rect.top);
    const float bottom = static_cast<float>(rect.bottom - 1);
    const float left = static_cast<float>(rect.left);
    const float right = static_cast<float>(rect.right - 1);
    for (int32_t step = 0; step < kMaxClipSteps; ++step) {
        const uint32_t code0 = Outcode(*x0, *y0, rect);
        const uint32_t code1 = Outcode(*x1, *y1, rect);
        if ((code0 | code1) == 0)
            return kResultOK;
        if ((code0 & code1) != 0)
            return kResultNotFound;
        const bool first = code0 != 0;
        const uint32_t code = first ? code0 : code1;
        float x = 0.0f;
        float y = 0.0f;
        // x = x0 + (x1 - x0)(yEdge - y0) / (y1 - y0), likewise for y; the other point lies on the inner
        // side of the edge, so the divisor is not 0.
        if (code & 1u) {
            y = bottom;
            x = *x0 + (*x1 - *x0) * (y - *y0) / (*y1 - *y0);
        } else if (code & 2u) {
            y = top;
            x = *x0 + (*x1 - *x0) * (y - *y0) / (*y1 - *y0);
        } else if (code & 8u) {
            x = right;
            y = *y0 + (*y1 - *y0) * (x - *x0) / (*x1 - *x0);
        } else {
            x = left;
            y = *y0 + (*y1 - *y0) * (x - *x0) / (*x1 - *x0);
        }
        (first ? *x0 : *x1) = x;
        (first ? *y0 : *y1) = y;
    }
    *x0 = std::clamp(*x0, left, right);
    *x1 = std::clamp(*x1, left, right);
    *y0 = std::clamp(*y0, top, bottom);
    *y1 = std::clamp(*y1, top, bottom);
    return kResultOK;
}

void SegmentInvalidationStrips(
    float* p0, float* p1, float width, int32_t areaWidth, int32_t areaHeight, SegmentStripProc emit, void* context)
{
    const vCRect area { 0, 0, areaWidth, areaHeight };
    if (ClipSegmentToRect(&p0[0], &p0[1], &p1[0], &p1[1], area) != kResultOK)
        return;
    float dx = p1[0] - p0[0];
    float dy = p1[1] - p0[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
        return;
    const float margin = width / 2.0f + 1.0f;
    // Along the major axis (y when |dx| <= |dy|) the points run ascending.
    const bool alongY = std::fabs(dx) <= std::fabs(dy);
    const int32_t major = alongY ? 1 : 0;
    const int32_t minor = 1 - major;
    if (p1[major] < p0[major]) {
        std::swap(p0[0], p1[0]);
        std::swap(p0[1], p1[1]);
        dx = -dx;
        dy = -dy;
    }
    const float dMajor = alongY ? dy : dx;
    const float dMinor = alongY ? dx : dy;
    // The segment moves 20 pixels across per strip; one strip for a segment along an axis.
    const float step = std::min(std::fabs(20.0f * dMajor / dMinor), length + width + 2.0f);
    const float start = p0[major];
    const float end = p1[major];
    auto across = [&](float along) {
        const float t = std::clamp((along - start) / dMajor, 0.0f, 1.0f);
        return p0[minor] + t * dMinor;
    };
    for (float position = start - width / 2.0f; position < end; position += step) {
        const float next = position + step;
        const int32_t a = RoundHalfAwayByAdding(static_cast<double>(position));
        const int32_t b = next < end ? RoundHalfAwayByAdding(static_cast<double>(next))
                                     : RoundHalfAwayByAdding(static_cast<double>(end + margin + 0.5f));
        const float c0 = across(static_cast<float>(a));
        const float c1 = across(static_cast<float>(b));
        const int32_t lo = SaturateToInt32(std::min(c0, c1) - margin);
        const int32_t hi = RoundHalfAwayByAdding(static_cast<double>(std::max(c0, c1) + margin + 0.5f));
        const vCRect strip = alongY ? vCRect { lo, a, hi, b } : vCRect { a, lo, b, hi };
        emit(context, strip);
    }
}

int32_t DrawLineSegmentToImage(
    const uint32_t* colourA, const uint32_t* colourB, float* p0, float* p1, const vCRect& rect, CImage* image)
{
    const vCRect grown { rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1 };
    if (ClipSegmentToRect(&p0[0], &p0[1], &p1[0], &p1[1], grown) != kResultOK)
        return kResultNotFound;
    CImNav nav(image, &rect);
    if (!nav.IsLocked())
        return kResultOK;
    double x0 = static_cast<double>(p0[0]) - rect.left;
    double y0 = static_cast<double>(p0[1]) - rect.top;
    double x1 = static_cast<double>(p1[0]) - rect.left;
    double y1 = static_cast<double>(p1[1]) - rect.top;
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A point has no direction to measure dashes along; it draws nothing.
    if (!(length > 0.0))
        return kResultOK;
    const double uy = dy / length;
    const double ux = dx / length;
    const bool alongX = std::fabs(ux) >= 0.3;
    const int32_t width = nav.Width();
    const int32_t height = nav.Height();

    // One pixel at coverage k (0..256): dash colour by the position along the segment (8 pixels each),
    // its alpha scaled: ((colour >> 8) x k) >> 24, composited over the pixel.
    auto plot = [&](int32_t px, int32_t row, int32_t k) {
        if (k <= 0)
            return;
        const int32_t t = RoundHalfAwayByAdding(alongX ? (x0 - px) / ux : (y0 - row) / uy);
        const uint32_t colour
            = (static_cast<uint32_t>(std::abs(static_cast<int64_t>(t))) & 8u) != 0 ? *colourA : *colourB;
        const uint32_t alpha = ((colour >> 8) * static_cast<uint32_t>(k)) >> 24;
        CPixel::BlendOver(nav.PixelRow(row)[px], alpha, colour);
    };

    if (dy < 1e-10) {
        // Horizontal: coverage by the row's distance, round((1 - |r - y1|) x 256).
        const int32_t first = std::max(SaturateToInt32(std::min(x0, x1)), 0);
        const int32_t last = std::min(SaturateToInt32(std::max(x0, x1)) + 1, width);
        for (int32_t row = 0; row < height; ++row) {
            const int32_t k = std::clamp(RoundHalfAwayByAdding((1.0 - std::fabs(row - y1)) * 256.0), 0, 256);
            for (int32_t px = first; px < last; ++px)
                plot(px, row, k);
        }
        return kResultOK;
    }
    const bool shallow = std::fabs(dx) > std::fabs(dy);
    int32_t firstRow = 0;
    int32_t lastRow = height - 1;
    if (!shallow) {
        firstRow = std::max(firstRow, RoundHalfAwayByAdding(y0));
        lastRow = std::min(lastRow, RoundHalfAwayByAdding(y1));
    }
    const double reach = 1.0 / uy;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        // The segment crosses the row at xr = x0 + (r - y0) dx / dy; coverage
        // k = round((1 - |(px - xr) uy|) x 256), limited to 0..256.
        const double xr = x0 + (row - y0) * dx / dy;
        int32_t first = std::max(SaturateToInt32(xr - reach), 0);
        int32_t last = std::min(RoundHalfAwayByAdding(xr + reach + 1.5), width);
        if (shallow) {
            first = std::max(first, RoundHalfAwayByAdding(std::min(x0, x1)));
            last = std::min(last, RoundHalfAwayByAdding(std::max(x0, x1) + 1.0));
        }
        for (int32_t px = first; px < last; ++px) {
            const int32_t k = std::clamp(RoundHalfAwayByAdding((1.0 - std::fabs((px - xr) * uy)) * 256.0), 0, 256);
            plot(px, row, k);
        }
    }
    return kResultOK;
}
