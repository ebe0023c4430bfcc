// The overlay's outline and handles: the corners laid out from the live record through the canvas's
// view mapping, the dirty strips and handle boxes, the drawing and the hit test.

#include <ui/panels/CXFormOverlayManager.h>

#include <canvas/CCanvas.h>
#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/Rounding.h>
#include <imaging/CImage.h>
#include <imaging/RotatedDraw.h>
#include <imaging/SegmentDrawing.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEdgeStripWidth = 3.0f;
constexpr float kSmallestHalfBox = 10.0f;

// The quarter turns by which each corner's (top-left, top-right, bottom-right, bottom-left) and each
// edge's (top, right, bottom, left) image is turned beyond the handle angle t: one corner image drawn
// as the bottom-right handle shows turned by t, the others by the quarters that point them outwards.
constexpr float kCornerTurns[4] = { 0.5f, 0.75f, 0.0f, 0.25f };
constexpr float kEdgeTurns[4] = { 0.75f, 0.0f, 0.25f, 0.5f };

double HandleAngle(float t, float turns)
{
    return -kTwoPi * (static_cast<double>(t) + static_cast<double>(turns));
}

vCRPoint Midpoint(vCRPoint a, vCRPoint b)
{
    return { (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f };
}

vCRect RoundRect(const vCRRect& r)
{
    return { RoundHalfAway(r.left), RoundHalfAway(r.top), RoundHalfAway(r.right), RoundHalfAway(r.bottom) };
}

void InvalidateStrip(void* context, const vCRect& strip)
{
    // A rectangle the dirty region cannot take is left to the next full draw.
    (void)static_cast<CWidget*>(context)->InvalidateRect(strip, 0);
}

// The box of an image of that size turned by angle and placed on point, grown by a pixel.
void InvalidateImageBox(CWidget* widget, const CImage* image, double angle, vCRPoint point)
{
    const float w = static_cast<float>(image->Width());
    const float h = static_cast<float>(image->Height());
    vCRRect box;
    RotatedRRectBounds(box, { -w * 0.5f, -h * 0.5f, w * 0.5f, h * 0.5f }, angle);
    const vCRRect placed { box.left + point.x - 1.0f, box.top + point.y - 1.0f, box.right + point.x + 1.0f,
        box.bottom + point.y + 1.0f };
    (void)widget->InvalidateRect(RoundRect(placed), 0); // as InvalidateStrip
}

// Half extents of a handle's hit box: half the image's size, at least 10 each way.
void HalfBox(const CImage* image, float* hx, float* hy)
{
    *hx = image ? std::max(kSmallestHalfBox, static_cast<float>(image->Width()) * 0.5f) : kSmallestHalfBox;
    *hy = image ? std::max(kSmallestHalfBox, static_cast<float>(image->Height()) * 0.5f) : kSmallestHalfBox;
}

} // namespace

float CXFormOverlayManager::Zoom() const
{
    return m_pCanvas ? m_pCanvas->GetZoom() : 1.0f;
}

float CXFormOverlayManager::ViewTurns() const
{
    return m_pCanvas ? m_pCanvas->GetViewRotation() : 0.0f;
}

vCRPoint CXFormOverlayManager::ToCanvas(vCPoint point)
{
    vCRPoint p { static_cast<float>(point.x), static_cast<float>(point.y) };
    if (m_pCanvas)
        m_pCanvas->ViewToCanvas(&p);
    return p;
}

void CXFormOverlayManager::CanvasCorners(vCRPoint out[4]) const
{
    if (m_live.nFlags & CXFormInfo::kFreeQuad) {
        std::copy(m_live.aCorners, m_live.aCorners + 4, out);
        return;
    }
    // Each bounds corner q: d = (q - c) scaled, turned by the rotation and moved to c + position.
    const vCRRect& b = m_live.rBounds;
    const float cx = (b.left + b.right) * 0.5f, cy = (b.top + b.bottom) * 0.5f;
    const double a = static_cast<double>(m_live.fRotation) * kTwoPi;
    const auto cosA = static_cast<float>(std::cos(a)), sinA = static_cast<float>(std::sin(a));
    const vCRPoint q[4] = { { b.left, b.top }, { b.right, b.top }, { b.right, b.bottom }, { b.left, b.bottom } };
    for (int32_t i = 0; i < 4; ++i) {
        const float dx = (q[i].x - cx) * m_live.ptScale.x, dy = (q[i].y - cy) * m_live.ptScale.y;
        out[i] = { cx + m_live.ptPosition.x + dx * cosA - dy * sinA, cy + m_live.ptPosition.y + dx * sinA + dy * cosA };
    }
}

void CXFormOverlayManager::UpdateHandles(int32_t redraw)
{
    if (!m_pCanvas || !m_pWidget)
        return;
    if (m_pTarget && m_pApply && m_nShown != 0) {
        CanvasCorners(m_aViewCorners);
        for (vCRPoint& corner : m_aViewCorners)
            m_pCanvas->CanvasToView(&corner);
        InvalidateOverlay(m_aViewCorners);
        std::copy(m_aViewCorners, m_aViewCorners + 4, m_aDrawnCorners);
        m_bDrawnValid = true;
    }
    if (redraw)
        (void)m_pWidget->Update(); // a failed redraw leaves a stale picture the next update mends
}

void CXFormOverlayManager::InvalidateOverlay(const vCRPoint corners[4])
{
    if (!m_pCanvas || !m_pWidget)
        return;
    // The outline edge by edge in strips 3 pixels wide, then the handle images' boxes.
    for (int32_t i = 0; i < 4; ++i) {
        vCRPoint a = corners[i], b = corners[(i + 1) % 4];
        SegmentInvalidationStrips(
            &a.x, &b.x, kEdgeStripWidth, m_pWidget->GetWidth(), m_pWidget->GetHeight(), &InvalidateStrip, m_pWidget);
    }
    const float t = m_live.fRotation + ViewTurns();
    for (int32_t k = 0; k < 4; ++k) {
        // The box only depends on the angle modulo a half turn: t for the top-left and bottom-right
        // corners and the left and right edges, a quarter turn more for the others.
        if (m_pCornerImage)
            InvalidateImageBox(m_pWidget, m_pCornerImage, HandleAngle(t, (k % 2) ? 0.25f : 0.0f), corners[k]);
        if (m_pEdgeImage) {
            InvalidateImageBox(m_pWidget, m_pEdgeImage, HandleAngle(t, (k % 2) ? 0.0f : 0.25f),
                Midpoint(corners[k], corners[(k + 1) % 4]));
        }
    }
}

int32_t CXFormOverlayManager::DrawHook(void* context, CWidget*, const vCRect& clip, CImage* image, uint32_t)
{
    return static_cast<CXFormOverlayManager*>(context)->Draw(clip, image);
}

int32_t CXFormOverlayManager::Draw(const vCRect& clip, CImage* image)
{
    // The widget's own drawing is never done: the hook replaces it.
    if (!m_pCanvas || !m_pWidget || m_nShown == 0 || !m_pTarget || !m_pApply)
        return 0;
    const vCRPoint* c = m_aViewCorners;
    for (int32_t i = 0; i < 4; ++i)
        DrawEdge(clip, image, c[i], c[(i + 1) % 4]);
    const float t = m_live.fRotation + ViewTurns();
    // A handle that cannot be drawn (an image without pixels) leaves only the outline there.
    if (m_pCornerImage) {
        for (int32_t k = 0; k < 4; ++k)
            (void)RotateImage(image, m_pCornerImage, static_cast<float>(HandleAngle(t, kCornerTurns[k])), c[k], clip,
                DrawBlend::Blend);
    }
    if (m_pEdgeImage && (m_live.nFlags & CXFormInfo::kEdgeHandles)) {
        for (int32_t k = 0; k < 4; ++k)
            (void)RotateImage(image, m_pEdgeImage, static_cast<float>(HandleAngle(t, kEdgeTurns[k])),
                Midpoint(c[k], c[(k + 1) % 4]), clip, DrawBlend::Blend);
    }
    return 0;
}

void CXFormOverlayManager::DrawEdge(const vCRect& clip, CImage* image, vCRPoint a, vCRPoint b)
{
    uint32_t light = 0, dark = 0;
    CPixel::Lerp(light, m_nTint, 0xFFFFFFFFu, 128);
    CPixel::Lerp(dark, m_nTint, 0xFF000000u, 128);
    // The alpha scaled by (f + 1) / 256: unchanged at full strength, about a third while dimmed.
    const auto f = static_cast<uint32_t>(m_nDimmed ? m_nShown / 3 : m_nShown);
    light = (light & 0x00FFFFFFu) | (((light >> 8) * (f + 1)) & 0xFF000000u);
    dark = (dark & 0x00FFFFFFu) | (((dark >> 8) * (f + 1)) & 0xFF000000u);
    // 2 means the segment lies outside the clip: nothing to draw there.
    (void)DrawLineSegmentToImage(&light, &dark, &a.x, &b.x, clip, image);
}

bool CXFormOverlayManager::HitBox(vCPoint point, vCRPoint centre, float hx, float hy, float angle) const
{
    // The offset from the handle's point (rounded to a pixel) in the axes of the image as drawn.
    const auto ox = static_cast<float>(point.x - RoundHalfAway(centre.x));
    const auto oy = static_cast<float>(point.y - RoundHalfAway(centre.y));
    const auto cosA = static_cast<float>(std::cos(static_cast<double>(angle)));
    const auto sinA = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float x = ox * cosA - oy * sinA, y = ox * sinA + oy * cosA;
    return -hx <= x && x <= hx && -hy <= y && y <= hy;
}

int32_t CXFormOverlayManager::HitTest(vCPoint point)
{
    if (m_nShown == 0 || !m_pTarget || !m_pApply || !m_pCanvas || !m_pWidget)
        return kHandleNone;
    const vCRPoint* c = m_aViewCorners;
    const float t = m_live.fRotation + ViewTurns();
    float hx = 0.0f, hy = 0.0f;
    HalfBox(m_pCornerImage, &hx, &hy);
    for (int32_t k = 0; k < 4; ++k) {
        if (HitBox(point, c[k], hx, hy, static_cast<float>(HandleAngle(t, kCornerTurns[k]))))
            return 2 * k;
    }
    const float zoom = Zoom();
    if (m_live.nFlags & CXFormInfo::kFreeQuad) {
        const vCRPoint p { static_cast<float>(point.x), static_cast<float>(point.y) };
        bool inside = true;
        float nearest = INFINITY;
        for (int32_t i = 0; i < 4; ++i) {
            const float d = PointSegmentDistance(c[i], c[(i + 1) % 4], p);
            inside = inside && d >= 0.0f;
            nearest = std::min(nearest, std::fabs(d));
        }
        if (inside)
            return kHandleInside;
        return nearest <= kBandWidth / zoom ? kHandleBand : kHandleNone;
    }
    if (m_live.nFlags & CXFormInfo::kEdgeHandles) {
        HalfBox(m_pEdgeImage, &hx, &hy);
        for (int32_t k = 0; k < 4; ++k) {
            if (HitBox(
                    point, Midpoint(c[k], c[(k + 1) % 4]), hx, hy, static_cast<float>(HandleAngle(t, kEdgeTurns[k]))))
                return 2 * k + 1;
        }
    }
    // The point in the record's own axes: v turned back by the rotation and divided by the scale.
    const vCRPoint p = ToCanvas(point);
    const vCRRect& b = m_live.rBounds;
    const float cx = (b.left + b.right) * 0.5f, cy = (b.top + b.bottom) * 0.5f;
    const float vx = p.x - (cx + m_live.ptPosition.x), vy = p.y - (cy + m_live.ptPosition.y);
    const double a = static_cast<double>(m_live.fRotation) * kTwoPi;
    const auto cosA = static_cast<float>(std::cos(a)), sinA = static_cast<float>(std::sin(a));
    const float sx = m_live.ptScale.x, sy = m_live.ptScale.y;
    const float ux = (vx * cosA + vy * sinA) / sx, uy = (-vx * sinA + vy * cosA) / sy;
    const float x0 = b.left - cx, x1 = b.right - cx, y0 = b.top - cy, y1 = b.bottom - cy;
    if (x0 <= ux && ux <= x1 && y0 <= uy && uy <= y1)
        return kHandleInside;
    const float mx = kBandWidth / (sx * zoom), my = kBandWidth / (sy * zoom);
    if (x0 - mx <= ux && ux <= x1 + mx && y0 - my <= uy && uy <= y1 + my)
        return kHandleBand;
    return kHandleNone;
}
