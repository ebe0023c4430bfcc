#include <canvas/CanvasDisplayDraw.h>

#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Zooms at or below this are box-reduced; 0.5 itself is, and 0.5002 is not.
constexpr float kBoxReduceZoom = 0.5001f;

// The part of rect (local pixels) that lies inside the image once its origin is added.
vCRect ClipToImage(const vCRect& rect, const CImage* image)
{
    const vCPoint o = image->Origin();
    return WidgetRects::Intersect(rect, { -o.x, -o.y, image->Width() - o.x, image->Height() - o.y });
}

// A locked composite: its pixels and size, read by every routine.
struct Source {
    const uint32_t* pixels { nullptr };
    int32_t rowPixels { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<ptrdiff_t>(y) * rowPixels + x]; }
};

// The window's background for one pixel at image position (ix, iy).
class Background {
public:
    Background(const CanvasDisplaySource& s)
        : m_colour(s.backgroundColour | 0xFF000000u)
        , m_texture(s.backgroundTexture && s.backgroundTexture->HasBuffer() ? s.backgroundTexture : nullptr)
        , m_nav(m_texture, nullptr)
    {
        if (m_texture && (!m_nav.IsLocked() || m_nav.BytesPerPixel() != 4 || m_nav.Width() < 1 || m_nav.Height() < 1))
            m_failed = true;
    }
    bool Failed() const { return m_failed; }

    // No texture: the opaque colour. With one, texel (x mod tw, y mod th): alpha 0 gives the colour,
    // 255 the multiply m = (b x (t + 1)) >> 8 per channel, any other alpha a gives b + ((m - b) x a >> 8).
    uint32_t At(int32_t ix, int32_t iy) const
    {
        if (!m_texture)
            return m_colour;
        int32_t tx = ix % m_nav.Width();
        int32_t ty = iy % m_nav.Height();
        tx += tx < 0 ? m_nav.Width() : 0;
        ty += ty < 0 ? m_nav.Height() : 0;
        const uint32_t t = m_nav.PixelRow(ty)[tx];
        const int32_t a = static_cast<int32_t>(CPixel::A(t));
        if (a == 0)
            return m_colour;
        auto channel = [a](int32_t b, int32_t tc) {
            int32_t m = (b * (tc + 1)) >> 8;
            return static_cast<uint32_t>(a == 255 ? m : b + (((m - b) * a) >> 8));
        };
        const uint32_t c = m_colour;
        return CPixel::Pack(255u, channel(static_cast<int32_t>(CPixel::R(c)), static_cast<int32_t>(CPixel::R(t))),
            channel(static_cast<int32_t>(CPixel::G(c)), static_cast<int32_t>(CPixel::G(t))),
            channel(static_cast<int32_t>(CPixel::B(c)), static_cast<int32_t>(CPixel::B(t))));
    }

private:
    uint32_t m_colour;
    CImage* m_texture;
    CImNav m_nav;
    bool m_failed { false };
};

// Background over r (already inside the destination), then the shadow where r meets the shadow
// rectangle: alpha = (horizontal[x - shadow left] x vertical[y - shadow top]) >> 24.
void FillOutside(const CanvasDisplaySource& s, const Background& bg, const CImNav& dst, const vCRect& clip,
    const vCRect& r, bool shadow)
{
    const vCPoint o = dst.Image()->Origin();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        for (int32_t x = r.left; x < r.right; ++x)
            row[x] = bg.At(x + o.x, y + o.y);
    }
    if (!shadow)
        return;
    const vCRect sr = WidgetRects::Intersect(r, s.shadowRect);
    if (WidgetRects::IsEmpty(sr) || !s.shadowH || !s.shadowV)
        return;
    for (int32_t y = sr.top; y < sr.bottom; ++y) {
        const int32_t vy = y - s.shadowRect.top;
        if (vy >= s.shadowVCount)
            break;
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        for (int32_t x = sr.left; x < sr.right; ++x) {
            const int32_t hx = x - s.shadowRect.left;
            if (hx >= s.shadowHCount)
                break;
            const uint32_t alpha = static_cast<uint32_t>((uint64_t { s.shadowH[hx] } * s.shadowV[vy]) >> 24);
            CPixel::MixColour(row[x], std::min(alpha, 255u), s.shadowColour);
        }
    }
}

// Zoom 1: a straight copy, source column W - 1 - u and row H - 1 - v when mirrored.
void DrawCopy(const CanvasDisplaySource& s, const Source& src, const CImNav& dst, const vCRect& clip, const vCRect& in)
{
    const vCRect& v = s.view.view;
    for (int32_t y = in.top; y < in.bottom; ++y) {
        int32_t sy = y - v.top;
        if (s.view.flipV)
            sy = src.height - 1 - sy;
        if (sy < 0 || sy >= src.height)
            continue;
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        const uint32_t* srow = src.pixels + static_cast<ptrdiff_t>(sy) * src.rowPixels;
        if (!s.view.flipH) {
            const int32_t x0 = std::max(in.left, v.left);
            const int32_t x1 = std::min(in.right, v.left + src.width);
            if (x1 > x0)
                std::copy(srow + (x0 - v.left), srow + (x1 - v.left), row + x0);
            continue;
        }
        for (int32_t x = in.left; x < in.right; ++x) {
            const int32_t sx = src.width - 1 - (x - v.left);
            if (sx >= 0 && sx < src.width)
                row[x] = srow[sx];
        }
    }
}

// Zoom <= 0.5001: step = round(65536 / zoom); view pixel (u, v) averages source columns
// [u step >> 16, (u + 1) step >> 16) and rows likewise, cut to the image (mirrored when flipped);
// each colour channel is the block's sum / its pixel count, alpha 255; an empty block leaves the pixel.
// With a level of rows only the block's rows that are multiples of it count.
void DrawBoxReduced(
    const CanvasDisplaySource& s, const Source& src, const CImNav& dst, const vCRect& clip, const vCRect& in)
{
    const vCRect& v = s.view.view;
    const int64_t step = RoundHalfAway(65536.0 / static_cast<double>(s.view.zoom));
    const int32_t level = std::max(s.levelRows, 1);
    for (int32_t y = in.top; y < in.bottom; ++y) {
        const int64_t vv = y - v.top;
        int32_t r0 = static_cast<int32_t>(std::min<int64_t>((vv * step) >> 16, src.height));
        int32_t r1 = static_cast<int32_t>(std::min<int64_t>(((vv + 1) * step) >> 16, src.height));
        if (r1 <= r0)
            continue;
        if (s.view.flipV) {
            const int32_t t = src.height - r1;
            r1 = src.height - r0;
            r0 = t;
        }
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        for (int32_t x = in.left; x < in.right; ++x) {
            const int64_t u = x - v.left;
            int32_t c0 = static_cast<int32_t>(std::min<int64_t>((u * step) >> 16, src.width));
            int32_t c1 = static_cast<int32_t>(std::min<int64_t>(((u + 1) * step) >> 16, src.width));
            if (c1 <= c0)
                continue;
            if (s.view.flipH) {
                const int32_t t = src.width - c1;
                c1 = src.width - c0;
                c0 = t;
            }
            uint32_t sumR = 0;
            uint32_t sumG = 0;
            uint32_t sumB = 0;
            uint32_t rows = 0;
            // A box cut short by the painting's edge may hold no row of the level: it takes the level's
            // row just before it.
            const int32_t first = (r0 + level - 1) / level * level;
            for (int32_t sy = first < r1 ? first : (r1 - 1) / level * level; sy < r1; sy += level, ++rows) {
                const uint32_t* p = src.pixels + static_cast<ptrdiff_t>(sy) * src.rowPixels;
                for (int32_t sx = c0; sx < c1; ++sx) {
                    sumR += CPixel::R(p[sx]);
                    sumG += CPixel::G(p[sx]);
                    sumB += CPixel::B(p[sx]);
                }
            }
            const uint32_t n = rows * static_cast<uint32_t>(c1 - c0);
            row[x] = CPixel::Pack(255u, sumR / n, sumG / n, sumB / n);
        }
    }
}

// One axis of a bilinear position: i = pos >> 16, f = pos & 0xFFFF; i < 0 gives (0, 0) and
// i >= size - 1 gives (size - 2, 0xFFFF), so the last pixel repeats. A side of 1 reads its one pixel.
inline void ClampAxis(int64_t pos, int32_t size, int32_t& i, uint32_t& f)
{
    i = static_cast<int32_t>(pos >> 16);
    f = static_cast<uint32_t>(pos & 0xFFFF);
    if (i < 0) {
        i = 0;
        f = 0;
    } else if (i >= size - 1) {
        i = std::max(0, size - 2);
        f = size > 1 ? 0xFFFFu : 0u;
    }
}

// Other zooms: positions in 16.16, sy = round(((top + v) / zoom) x 65536) and
// sx = round((left / zoom) x 65536) + u x round(65536 / zoom) (both from the view rectangle's corner,
// negated from W - 1 when mirrored); the four pixels mixed by smoothstep weights (CPixel::Bilerp).
void DrawBilinear(
    const CanvasDisplaySource& s, const Source& src, const CImNav& dst, const vCRect& clip, const vCRect& in)
{
    const vCRect& v = s.view.view;
    const double z = s.view.zoom;
    int64_t step = RoundHalfAway(65536.0 / z);
    const double left = static_cast<double>(in.left - v.left) / z;
    int64_t sx0 = RoundHalfAway(left * 65536.0);
    if (s.view.flipH) {
        sx0 = RoundHalfAway((static_cast<double>(src.width) - 1.0 - left) * 65536.0);
        step = -step;
    }
    const int32_t dx = src.width > 1 ? 1 : 0;
    const int32_t dyRow = src.height > 1 ? src.rowPixels : 0;
    // The columns are the same on every row: their pixel index and smoothstep weight once per call.
    const int32_t count = in.right - in.left;
    std::vector<int32_t> columns(static_cast<size_t>(count));
    std::vector<uint32_t> weights(static_cast<size_t>(count));
    int64_t sx = sx0;
    for (int32_t i = 0; i < count; ++i, sx += step) {
        uint32_t fx = 0;
        ClampAxis(sx, src.width, columns[static_cast<size_t>(i)], fx);
        weights[static_cast<size_t>(i)] = SmoothstepWeight(fx);
    }
    for (int32_t y = in.top; y < in.bottom; ++y) {
        int64_t sy = RoundHalfAway((static_cast<double>(y - v.top) / z) * 65536.0);
        if (s.view.flipV)
            sy = int64_t { src.height } * 65536 - 65536 - sy;
        int32_t iy = 0;
        uint32_t fy = 0;
        ClampAxis(sy, src.height, iy, fy);
        const uint32_t wy = SmoothstepWeight(fy);
        const uint32_t* top = src.pixels + static_cast<ptrdiff_t>(iy) * src.rowPixels;
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left + in.left;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t* p = top + columns[static_cast<size_t>(i)];
            row[i] = CPixel::Bilerp(p[0], p[dx], p[dyRow], p[dyRow + dx], weights[static_cast<size_t>(i)], wy);
        }
    }
}

// The canvas pixel at (x, y), transparent outside the canvas.
inline uint32_t PixelOrClear(const Source& src, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= src.width || y >= src.height)
        return 0;
    return src.At(x, y);
}

// p moved toward q by w (0..255); where one of the two lies outside the canvas it takes the other's
// colour at alpha 0, so that the painting's edge fades out instead of darkening (CPixel::Lerp).
inline uint32_t LerpEdge(uint32_t p, bool pIn, uint32_t q, bool qIn, uint32_t w)
{
    if (!pIn)
        p = q & CPixel::kColourMask;
    if (!qIn)
        q = p & CPixel::kColourMask;
    uint32_t out = 0;
    CPixel::Lerp(out, p, q, w);
    return out;
}

// The rotated smoothed-bilinear sample at the 16.16 position (px, py).
uint32_t SampleRotatedBilinear(const Source& src, int64_t px, int64_t py)
{
    const int32_t ix = static_cast<int32_t>(px >> 16);
    const int32_t iy = static_cast<int32_t>(py >> 16);
    if (ix < -1 || iy < -1 || ix >= src.width || iy >= src.height)
        return 0;
    const uint32_t wx = SmoothstepWeight(static_cast<uint32_t>(px & 0xFFFF));
    const uint32_t wy = SmoothstepWeight(static_cast<uint32_t>(py & 0xFFFF));
    if (ix >= 0 && iy >= 0 && ix + 1 < src.width && iy + 1 < src.height) {
        const uint32_t* p = src.pixels + static_cast<ptrdiff_t>(iy) * src.rowPixels + ix;
        return CPixel::Bilerp(p[0], p[1], p[src.rowPixels], p[src.rowPixels + 1], wx, wy);
    }
    const bool x0In = ix >= 0;
    const bool x1In = ix + 1 < src.width;
    const bool y0In = iy >= 0;
    const bool y1In = iy + 1 < src.height;
    const uint32_t top
        = LerpEdge(PixelOrClear(src, ix, iy), x0In && y0In, PixelOrClear(src, ix + 1, iy), x1In && y0In, wx);
    const uint32_t bottom
        = LerpEdge(PixelOrClear(src, ix, iy + 1), x0In && y1In, PixelOrClear(src, ix + 1, iy + 1), x1In && y1In, wx);
    return LerpEdge(top, y0In, bottom, y1In, wy);
}

// The rotated box sample: the canvas block [px >> 16, (px + step) >> 16) x [py >> 16, (py + step) >> 16)
// weighted by alpha: colour = sum(channel x alpha) / sum(alpha), alpha = sum(alpha) / block area, pixels
// outside the canvas counting as transparent.
uint32_t SampleRotatedBox(const Source& src, int64_t px, int64_t py, int64_t step)
{
    const int64_t c0 = px >> 16;
    const int64_t r0 = py >> 16;
    const int64_t c1 = std::max(c0 + 1, (px + step) >> 16);
    const int64_t r1 = std::max(r0 + 1, (py + step) >> 16);
    const int64_t area = (c1 - c0) * (r1 - r0);
    uint64_t sumA = 0;
    uint64_t sumR = 0;
    uint64_t sumG = 0;
    uint64_t sumB = 0;
    for (int64_t y = std::max<int64_t>(r0, 0); y < std::min<int64_t>(r1, src.height); ++y) {
        for (int64_t x = std::max<int64_t>(c0, 0); x < std::min<int64_t>(c1, src.width); ++x) {
            const uint32_t p = src.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
            const uint32_t a = CPixel::A(p);
            sumA += a;
            sumR += CPixel::R(p) * a;
            sumG += CPixel::G(p) * a;
            sumB += CPixel::B(p) * a;
        }
    }
    if (sumA == 0)
        return 0;
    return CPixel::Pack(static_cast<uint32_t>(sumA / static_cast<uint64_t>(area)), static_cast<uint32_t>(sumR / sumA),
        static_cast<uint32_t>(sumG / sumA), static_cast<uint32_t>(sumB / sumA));
}

// A shadow profile read at a fractional position: entries i and i + 1 mixed by the 8-bit fraction
// turned into a weight (fraction x 0x810101) >> 23, at most 256; 0 outside the profile.
inline uint64_t ProfileAt(const uint32_t* profile, int32_t count, double pos)
{
    if (!profile || !(pos >= 0.0) || pos >= count)
        return 0;
    const int32_t i = static_cast<int32_t>(pos);
    const uint32_t frac = static_cast<uint32_t>((pos - i) * 256.0) & 0xFF;
    const int64_t w = std::min<int64_t>(256, (int64_t { frac } * 0x810101) >> 23);
    const int64_t a = profile[i];
    const int64_t b = i + 1 < count ? profile[i + 1] : a;
    return static_cast<uint64_t>(a + (((b - a) * w) >> 8));
}

// What a routine that draws from the composite works on: the part of the asked rectangle inside the
// destination, the destination and the 32-bit composite locked, the background ready.
using CompositeDraw = int32_t (*)(const CanvasDisplaySource& s, const vCPoint& origin, const vCRect& clip,
    const CImNav& dst, const Source& src, const Background& bg);

// Runs draw over the part of rect inside destination: 0 when there is no composite or nothing of
// rect to draw, 5 when something cannot be locked or made, else what draw returns.
int32_t DrawFromComposite(const CanvasDisplaySource& s, const vCRect& rect, CImage* destination, CompositeDraw draw)
{
    if (!destination || !s.composite)
        return 0;
    const vCRect clip = ClipToImage(rect, destination);
    if (WidgetRects::IsEmpty(clip))
        return 0;
    CImNav dst(destination, &clip);
    CImNav comp(s.composite, nullptr);
    Background bg(s);
    if (!dst.IsLocked() || !comp.IsLocked() || comp.BytesPerPixel() != 4 || bg.Failed())
        return 5;
    const Source src { reinterpret_cast<const uint32_t*>(comp.Pixels()), comp.RowPixels(), comp.Width(),
        comp.Height() };
    return draw(s, destination->Origin(), clip, dst, src, bg);
}

} // namespace

DisplaySampling ChooseDisplaySampling(float zoom)
{
    if (zoom == 1.0f)
        return DisplaySampling::Copy;
    if (zoom <= kBoxReduceZoom)
        return DisplaySampling::BoxReduce;
    return DisplaySampling::Bilinear;
}

int32_t DisplayLevelRows(float zoom)
{
    if (ChooseDisplaySampling(zoom) != DisplaySampling::BoxReduce || !(zoom > 0.0f))
        return 1;
    const int64_t fewest = RoundHalfAway(65536.0 / static_cast<double>(zoom)) >> 16;
    int32_t level = 1;
    while (level < kMaxLevelRows && int64_t { level } * 2 <= fewest)
        level *= 2;
    return level;
}

int32_t DrawDisplayBackground(const CanvasDisplaySource& s, const vCRect& rect, CImage* destination)
{
    if (!destination)
        return 0;
    const vCRect clip = ClipToImage(rect, destination);
    if (WidgetRects::IsEmpty(clip))
        return 0;
    CImNav dst(destination, &clip);
    Background bg(s);
    if (!dst.IsLocked() || bg.Failed())
        return 5;
    FillOutside(s, bg, dst, clip, clip, false);
    return 0;
}

namespace {

// The unrotated view: the background around the view rectangle, the composite sampled inside it.
int32_t DrawAxisAlignedFromComposite(const CanvasDisplaySource& s, const vCPoint&, const vCRect& clip,
    const CImNav& dst, const Source& src, const Background& bg)
{
    vCRect outside[4];
    const int32_t pieces = SubtractRect(clip, s.view.view, outside);
    const vCRect in = WidgetRects::Intersect(clip, s.view.view);
    for (int32_t i = 0; i < pieces; ++i) {
        // SubtractRect gives clip itself when the two do not meet.
        if (!WidgetRects::IsEmpty(outside[i]))
            FillOutside(s, bg, dst, clip, outside[i], true);
    }
    if (WidgetRects::IsEmpty(in) || src.width < 1 || src.height < 1)
        return 0;
    CanvasDisplaySource local = s;
    local.view.zoom = ClampViewZoom(s.view.zoom, 1.0f);
    switch (ChooseDisplaySampling(local.view.zoom)) {
    case DisplaySampling::Copy:
        DrawCopy(local, src, dst, clip, in);
        break;
    case DisplaySampling::BoxReduce:
        DrawBoxReduced(local, src, dst, clip, in);
        break;
    case DisplaySampling::Bilinear:
        DrawBilinear(local, src, dst, clip, in);
        break;
    }
    return 0;
}

} // namespace

int32_t DrawDisplayAxisAligned(const CanvasDisplaySource& s, const vCRect& rect, CImage* destination)
{
    return DrawFromComposite(s, rect, destination, &DrawAxisAlignedFromComposite);
}

namespace {

// The rotated view; o is the destination's origin, where its background texture starts.
int32_t DrawRotatedFromComposite(const CanvasDisplaySource& s, const vCPoint& o, const vCRect& clip, const CImNav& dst,
    const Source& src, const Background& bg)
{
    const vCRect& v = s.view.view;
    const double z = ClampViewZoom(s.view.zoom, 1.0f);
    const bool box = ChooseDisplaySampling(static_cast<float>(z)) == DisplaySampling::BoxReduce;
    const int64_t boxStep = RoundHalfAway(65536.0 / z);

    // angle = -2 pi rotation: a view pixel (x, y) turns about the view rectangle's centre (cx, cy) into
    // the unrotated view, (ux, uy) = c + R(angle)((x, y) - c); the canvas position is (ux - L, uy - T) / zoom,
    // mirrored inside the canvas; 16.16, stepping by R(angle)(1, 0) / zoom along the row.
    const double angle = -kTwoPi * static_cast<double>(s.view.rotation);
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    const double cx = static_cast<double>((int64_t { v.left } + v.right) >> 1);
    const double cy = static_cast<double>((int64_t { v.top } + v.bottom) >> 1);
    const double mx = s.view.flipH ? -1.0 : 1.0;
    const double my = s.view.flipV ? -1.0 : 1.0;
    const bool shadow = s.shadowH && s.shadowV && !WidgetRects::IsEmpty(s.shadowRect);

    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        // Pixel centres are mapped, so that half and quarter turns land exactly on canvas pixels.
        const double rx = clip.left + 0.5 - cx;
        const double ry = y + 0.5 - cy;
        // Unrotated view position of the row's first pixel centre and its step.
        const double ux0 = cx + rx * cosA - ry * sinA;
        const double uy0 = cy + rx * sinA + ry * cosA;
        double canX = (ux0 - v.left) / z;
        double canY = (uy0 - v.top) / z;
        if (s.view.flipH)
            canX = src.width - canX;
        if (s.view.flipV)
            canY = src.height - canY;
        // Centre positions; the bilinear sample reads from half a pixel before them.
        int64_t px = RoundHalfAway(canX * 65536.0);
        int64_t py = RoundHalfAway(canY * 65536.0);
        const int64_t stepX = RoundHalfAway(mx * cosA / z * 65536.0);
        const int64_t stepY = RoundHalfAway(my * sinA / z * 65536.0);
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        for (int32_t x = clip.left; x < clip.right; ++x, px += stepX, py += stepY) {
            const uint32_t c = box ? SampleRotatedBox(src, px - boxStep / 2, py - boxStep / 2, boxStep)
                                   : SampleRotatedBilinear(src, px - 32768, py - 32768);
            if (CPixel::A(c) == 255) {
                row[x] = c;
                continue;
            }
            uint32_t out = bg.At(x + o.x, y + o.y);
            if (shadow) {
                const double k = x - clip.left;
                const double sx = ux0 + k * cosA - s.shadowRect.left;
                const double sy = uy0 + k * sinA - s.shadowRect.top;
                const uint64_t a
                    = (ProfileAt(s.shadowH, s.shadowHCount, sx) * ProfileAt(s.shadowV, s.shadowVCount, sy)) >> 24;
                if (a)
                    CPixel::MixColour(out, static_cast<uint32_t>(std::min<uint64_t>(a, 255)), s.shadowColour);
            }
            CPixel::MixColour(out, CPixel::A(c), c);
            row[x] = out;
        }
    }
    return 0;
}

} // namespace

int32_t DrawDisplayRotated(const CanvasDisplaySource& s, const vCRect& rect, CImage* destination)
{
    return DrawFromComposite(s, rect, destination, &DrawRotatedFromComposite);
}

int32_t DrawDisplayRect(const CanvasDisplaySource& s, const vCRect& rect, CImage* destination)
{
    if (!s.composite)
        return 0;
    if (s.hidden)
        return DrawDisplayBackground(s, rect, destination);
    if (s.view.rotation != 0.0f)
        return DrawDisplayRotated(s, rect, destination);
    return DrawDisplayAxisAligned(s, rect, destination);
}
