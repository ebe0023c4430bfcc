// The live stroke's tail: mapped to view pixels, invalidated where it was and where it goes, and
// drawn over the shown painting as a round-ended band of the brush's colour.
#include <canvas/CCanvas.h>

#include <foundation/CPixel.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>

namespace {

bool IsEmptyBox(const vCRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty box is left out instead of merged: the default box at 0,0 would otherwise stretch the
// result to the view's corner.
vCRect UnionBox(const vCRect& a, const vCRect& b)
{
    if (IsEmptyBox(a))
        return b;
    if (IsEmptyBox(b))
        return a;
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

// The squared distance from p to the segment a-b.
float SegmentDistanceSquared(const vCRPoint& p, const vCRPoint& a, const vCRPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = dx * dx + dy * dy;
    float t = 0.0f;
    // Clamping t to 0..1 measures past either end to the end point itself, which rounds the band's
    // ends. With a equal to b the length is 0, t stays 0 and the result is the distance to that
    // point.
    if (length > 0.0f)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0f, 1.0f);
    const float ex = p.x - (a.x + t * dx);
    const float ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

} // namespace

// When nothing is to be drawn, count is 0 and the box empty, but the radius may be unset, so
// callers check count first.
void CCanvas::MapStrokeTail(STailInView* out)
{
    out->count = 0;
    out->box = {};
    if (m_StrokeTail.count <= 0 || !(m_StrokeTail.radius > 0.0f))
        return;
    out->radius = m_StrokeTail.radius * GetZoom();
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int32_t i = 0; i < m_StrokeTail.count; ++i) {
        vCRPoint p = m_StrokeTail.points[i];
        CanvasToView(&p);
        // A point without a finite position is dropped, and its neighbours are then joined
        // directly.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        out->points[out->count++] = p;
        left = out->count == 1 ? p.x : std::min(left, p.x);
        top = out->count == 1 ? p.y : std::min(top, p.y);
        right = out->count == 1 ? p.x : std::max(right, p.x);
        bottom = out->count == 1 ? p.y : std::max(bottom, p.y);
    }
    if (out->count == 0)
        return;
    // One pixel beyond the band's antialiased edge, inside the view.
    const float reach = out->radius + 2.0f;
    // With one point at x = 100 and a radius of 3, the box runs from 95 to 105, while ink ends
    // before 103.5.
    const vCRect box { static_cast<int32_t>(std::floor(left - reach)), static_cast<int32_t>(std::floor(top - reach)),
        static_cast<int32_t>(std::ceil(right + reach)), static_cast<int32_t>(std::ceil(bottom + reach)) };
    out->box = WidgetRects::Intersect(box, m_rView);
}

// A null tail hides the stroke: its new box is empty, so the area to redraw is just the old box,
// where the painting shows again.
void CCanvas::ShowStrokeTail(const CStrokeTail* tail)
{
    if (tail)
        m_StrokeTail = *tail;
    else
        m_StrokeTail.count = 0;
    STailInView mapped;
    MapStrokeTail(&mapped);
    const vCRect area = UnionBox(m_rTailBox, mapped.box);
    // Stored before the early return, so the next call knows where this tail was.
    m_rTailBox = mapped.box;
    if (!m_pViewWidget || IsEmptyBox(area))
        return;
    // Only marks the area; the update below draws it (a failed one leaves it to the next full draw).
    (void)m_pViewWidget->InvalidateFrameRect(area, 0);
    if (CBackdrop* root = m_pViewWidget->GetBackdrop())
        (void)root->Update();
}

void CCanvas::DrawStrokeTail(const vCRect& clip, CImage* image)
{
    STailInView tail;
    MapStrokeTail(&tail);
    if (tail.count == 0 || !image)
        return;
    const vCPoint o = image->Origin();
    // The image covers view coordinates from minus its origin: origin x = -64 and width 128 cover
    // 64 to 192.
    const vCRect area = WidgetRects::Intersect(
        WidgetRects::Intersect(clip, tail.box), { -o.x, -o.y, image->Width() - o.x, image->Height() - o.y });
    if (WidgetRects::IsEmpty(area))
        return;
    CImNav nav(image, &area);
    if (!nav.IsLocked() || nav.BytesPerPixel() != 4)
        return; // the painting stays as the bands drew it
    const uint32_t colour = m_StrokeTail.colour;
    // The ink is made opaque here because the colour's own alpha already scales the coverage
    // below.
    const uint64_t ink = CPixel::Spread(colour | 0xFF000000u);
    const float alpha = static_cast<float>(CPixel::A(colour)) / 255.0f;
    const float outer = tail.radius + 0.5f;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Shifted back by area.left so that row[x] takes a view x.
        uint32_t* row = nav.PixelRow(y - area.top) - area.left;
        for (int32_t x = area.left; x < area.right; ++x) {
            const vCRPoint p { static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f };
            // The first point measured alone makes a one-point tail a disc. Taking the nearest
            // segment, not a sum, keeps translucent joints from darkening.
            float nearest = SegmentDistanceSquared(p, tail.points[0], tail.points[0]);
            for (int32_t i = 1; i < tail.count && nearest > 0.0f; ++i)
                nearest = std::min(nearest, SegmentDistanceSquared(p, tail.points[i - 1], tail.points[i]));
            if (nearest >= outer * outer)
                continue;
            // Coverage falls from 1 to 0 over the pixel at the band's edge.
            const float cover = std::clamp(outer - std::sqrt(nearest), 0.0f, 1.0f) * alpha;
            // For a radius of 3, outer is 3.5; at distance 3.25 an opaque colour covers 0.25,
            // which rounds to 64 of 255.
            const uint32_t weight = CPixel::AlphaToWeight(static_cast<uint32_t>(std::lround(cover * 255.0f)));
            const uint32_t under = row[x];
            // The target's alpha lane is the pixel's own alpha, so blending changes the colour and
            // leaves the alpha alone.
            const uint64_t target = (ink & ~(uint64_t { 0xFF } << 48)) | (uint64_t { CPixel::A(under) } << 48);
            row[x] = CPixel::Gather(CPixel::LerpLanes(CPixel::Spread(under), target, weight));
        }
    }
}
