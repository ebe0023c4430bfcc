// The canvas's view transform: the mappings between the view widget and the painting, zoom, rotation
// and origin with their clamps, the zoom ladder, fitting, clamping into the widget, scrolling by
// moving pixels, the drop shadow and the invalidation of view areas. The arithmetic itself lives in
// CanvasViewGeometry; this file applies it to the canvas's fields and its widgets.

#include <canvas/CCanvas.h>

#include <canvas/CanvasViewGeometry.h>

#include <foundation/MathConstants.h>
#include <foundation/Rounding.h>
#include <imaging/CImage.h>
#include <imaging/CRegion.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>

namespace {

void UpdateMainBackdrop()
{
    // A failed redraw leaves a stale area that the next full draw repaints.
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        (void)main->Update();
}

vCRect MoveRectTo(const vCRect& r, int32_t left, int32_t top)
{
    return { left, top, left + r.Width(), top + r.Height() };
}

// The centre of the widget's parent frame in the parent's own coordinates; false without a parent.
bool ParentCentre(CWidget* widget, vCPoint& out)
{
    CWidget* parent = widget ? widget->GetParent() : nullptr;
    if (!parent)
        return false;
    const vCRect& f = parent->GetFrame();
    out = { static_cast<int32_t>(((int64_t { f.left } + f.right) >> 1) - f.left),
        static_cast<int32_t>(((int64_t { f.top } + f.bottom) >> 1) - f.top) };
    return true;
}

// The rotation a fitted painting takes for an orientation; false for an orientation that leaves it.
bool TurnsForOrientation(int32_t orientation, int32_t width, int32_t height, float& turns)
{
    if (orientation < 1 || orientation > 4)
        return false;
    if (width == height) {
        static constexpr float kSquare[5] = { 0, 0.0f, 0.5f, 0.25f, 0.75f };
        turns = kSquare[orientation];
    } else if (height < width) {
        turns = orientation == 3 ? 0.25f : 0.75f;
    } else {
        turns = 0.0f;
    }
    return true;
}

void RefreshOverlay(CCanvas* canvas)
{
    if (canvas->GetViewWidget())
        canvas->OverlayHost().RefreshOverlay();
}

} // namespace

// --- Mappings. ---

namespace {

CanvasViewState StateOf(const vCRect& view, float zoom, float rotation, int32_t w, int32_t h, int32_t fh, int32_t fv)
{
    CanvasViewState s;
    s.view = view;
    s.zoom = zoom;
    s.rotation = rotation;
    s.width = w;
    s.height = h;
    s.flipH = fh;
    s.flipV = fv;
    return s;
}

} // namespace

void CCanvas::ViewToCanvas(vCRPoint* point)
{
    if (!point)
        return;
    vCPoint origin { 0, 0 };
    if (m_pViewWidget)
        m_pViewWidget->LocalToBackdrop(origin);
    *point = MapViewToCanvas(
        StateOf(m_rView, m_fZoom, m_fRotation, m_nWidth, m_nHeight, m_bFlipH, m_bFlipV), origin, *point);
}

void CCanvas::CanvasToView(vCRPoint* point)
{
    if (!point)
        return;
    *point = MapCanvasToView(StateOf(m_rView, m_fZoom, m_fRotation, m_nWidth, m_nHeight, m_bFlipH, m_bFlipV), *point);
}

vCRPoint CCanvas::ViewToCanvasPoint(const vCRPoint* point)
{
    vCRPoint p = point ? *point : vCRPoint {};
    ViewToCanvas(&p);
    return p;
}

vCRPoint CCanvas::CanvasToViewPoint(const vCRPoint* point)
{
    vCRPoint p = point ? *point : vCRPoint {};
    CanvasToView(&p);
    return p;
}

// --- Zoom, rotation and origin. ---

void CCanvas::SetZoom(float zoom, int32_t redraw)
{
    // Every zoom is limited here, messages and gestures included: 0, negative values and NaN never
    // reach a division.
    m_fZoom = ClampViewZoom(zoom, m_fZoom);
    vCPoint pivot;
    const bool hasPivot = ParentCentre(m_pViewWidget, pivot);
    if (m_pViewWidget)
        UpdateViewShadow(0);
    m_rView = ZoomedViewRect(m_rView, m_nWidth, m_nHeight, m_fZoom, hasPivot ? &pivot : nullptr);
    m_bShadowStale = 1;
    ClampViewToWidget(0);
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::SetViewRotation(float turns, int32_t redraw)
{
    const float target = NormaliseViewTurns(turns);
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    if (m_bViewGesture && main) {
        // While a gesture runs on a painting that nearly fills the screen, the view turns about the
        // screen's centre instead of its own.
        const int32_t w = m_rView.Width();
        const int32_t h = m_rView.Height();
        const vCRect& bf = main->GetFrame();
        if (bf.Width() < (10 * w) / 9 || bf.Height() < (10 * h) / 9) {
            const double cx = static_cast<double>((int64_t { bf.left } + bf.right) >> 1);
            const double cy = static_cast<double>((int64_t { bf.top } + bf.bottom) >> 1);
            const double a = kTwoPi * (static_cast<double>(target) - static_cast<double>(m_fRotation));
            const double ox = cx - static_cast<double>((int64_t { m_rView.left } + m_rView.right) >> 1);
            const double oy = cy - static_cast<double>((int64_t { m_rView.top } + m_rView.bottom) >> 1);
            const double dx = ox * std::cos(a) - oy * std::sin(a);
            const double dy = ox * std::sin(a) + oy * std::cos(a);
            m_rView = MoveRectTo(m_rView, static_cast<int32_t>(cx) - RoundHalfAway(dx) - (w >> 1),
                static_cast<int32_t>(cy) - RoundHalfAway(dy) - (h >> 1));
        }
    }
    m_fRotation = target;
    if (m_pViewWidget)
        UpdateViewShadow(0);
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::SetViewOrigin(int32_t x, int32_t y, int32_t redraw)
{
    m_rView = MoveRectTo(m_rView, x, y);
    if (m_pViewWidget)
        UpdateViewShadow(0);
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::SetViewTransform(float zoom, float turns, const vCRPoint* origin)
{
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 0, 0);
    const int32_t overlayWasShowing = OverlayHost().IsOverlayShowing();
    OverlayHost().ShowOverlay(0, 1);
    UpdateViewShadow(0);
    m_fRotation = NormaliseViewTurns(turns);
    // The script player's range is narrower; NaN keeps the present zoom.
    SetZoom(std::isnan(zoom) ? m_fZoom : std::clamp(zoom, kScriptZoomMin, kViewZoomMax), 0);
    const vCRPoint o
        = origin ? *origin : vCRPoint { static_cast<float>(m_rView.left), static_cast<float>(m_rView.top) };
    m_rView = MoveRectTo(m_rView, RoundHalfAway(o.x), RoundHalfAway(o.y));
    if (m_pViewWidget)
        UpdateViewShadow(0);
    ClampViewToWidget(0);
    if (overlayWasShowing)
        OverlayHost().ShowOverlay(1, 1);
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 1, 0);
    // The interface shows the zoom asked for, before limiting.
    float shownZoom = zoom;
    float shownTurns = m_fRotation;
    NotifyUI(ResourceIds::kMsgZoom, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&shownZoom), 0);
    NotifyUI(ResourceIds::kMsgRotation, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&shownTurns), 0);
}

int32_t CCanvas::StepZoom(int32_t zoomIn)
{
    float z = 0.0f;
    if (!NextZoomStep(m_fZoom, zoomIn, z))
        return 0;
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 0, 0);
    RefreshOverlay(this);
    // The canvas's own handler applies the zoom notice.
    const int32_t answer
        = NotifyBackbone(ResourceIds::kMsgZoom, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&z), 0);
    RefreshOverlay(this);
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 1, 0);
    if (answer == 0)
        ScriptHost().RecordCanvasTransform(this);
    return answer;
}

void CCanvas::ClampViewToWidget(int32_t redraw)
{
    if (!m_pViewWidget)
        return;
    m_rView = ClampViewRectToWidget(m_rView, m_fRotation, m_pViewWidget->GetWidth(), m_pViewWidget->GetHeight());
    UpdateViewShadow(0);
    if (redraw)
        UpdateMainBackdrop();
}

// --- Shadow and scrolling. ---

void CCanvas::UpdateViewShadow(int32_t redraw)
{
    if (m_rView.right <= m_rView.left || m_rView.bottom <= m_rView.top)
        return;
    m_rShadow = ShadowRectFor(m_rView, m_fRotation, m_ptShadowOffset, m_fShadowWidth);
    if (m_bShadowStale) {
        const int32_t nw = m_rShadow.Width();
        const int32_t nh = m_rShadow.Height();
        if (nw < 1 || nh < 1)
            return;
        if (!m_aShadowProfileH.SetSize(static_cast<uint32_t>(nw), 1)
            || !m_aShadowProfileV.SetSize(static_cast<uint32_t>(nh), 1)) {
            (void)m_aShadowProfileH.SetSize(0, 0); // freeing cannot fail
            (void)m_aShadowProfileV.SetSize(0, 0);
            m_rShadow = m_rView;
            return;
        }
        BuildShadowProfile(m_aShadowProfileH.GetData(), nw, m_fShadowWidth, 65536u);
        BuildShadowProfile(m_aShadowProfileV.GetData(), nh, m_fShadowWidth, (m_nShadowColour >> 24) * 257u);
        m_bShadowStale = 0;
    }
    m_rViewBounds = WidgetRects::Union(m_rView, m_rShadow);
    RedrawViewRect(&m_rViewBounds, 0);
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::ScrollViewTo(const vCPoint* origin)
{
    if (!m_pViewWidget || !origin)
        return;
    m_rShadow = ShadowRectFor(m_rView, m_fRotation, m_ptShadowOffset, m_fShadowWidth);
    m_rViewBounds = WidgetRects::Union(m_rView, m_rShadow);
    CRegion whole;
    CRegion painting;
    if (BuildViewRectRegion(&m_rViewBounds, &whole, 1) || BuildViewRectRegion(&m_rView, &painting, 0))
        return;

    const vCRect old = m_rView;
    m_rView = ClampViewRectToWidget(
        MoveRectTo(m_rView, origin->x, origin->y), m_fRotation, m_pViewWidget->GetWidth(), m_pViewWidget->GetHeight());
    const vCPoint d { m_rView.left - old.left, m_rView.top - old.top };
    m_rViewBounds = WidgetRects::Offset(m_rViewBounds, d.x, d.y);
    m_rShadow = WidgetRects::Offset(m_rShadow, d.x, d.y);

    // The overlay's widget is hidden for the copy without marking anything dirty.
    CWidget* overlay = OverlayHost().GetOverlayWidget();
    CBackdrop* backdrop = m_pViewWidget->GetBackdrop();
    auto setOverlay = [&](int32_t visible) {
        if (!overlay)
            return;
        if (backdrop)
            backdrop->SuspendDirtyTracking(1);
        // Showing or hiding the overlay cannot fail, and no redraw is asked for here.
        (void)overlay->SetVisible(visible, 0);
        if (backdrop)
            backdrop->SuspendDirtyTracking(0);
    };
    setOverlay(0);
    // The painting's pixels move on screen; only what they uncover is drawn again. A copy that fails
    // (short of memory) would leave the painting shown at its old place: the whole view is drawn then.
    bool copied = true;
    for (int32_t i = 0; i < painting.GetCount(); ++i) {
        vCRect r = painting.GetRect(i);
        m_pViewWidget->LocalToParentRect(r);
        if (m_pViewWidget->CopyMovedArea(d, r) != kResultOK)
            copied = false;
    }
    setOverlay(1);
    if (!copied)
        (void)m_pViewWidget->InvalidateFrame(0); // only marks the area; the update below draws it
    if (whole.SubtractRegion(painting) == 0) {
        for (int32_t i = 0; i < whole.GetCount(); ++i) {
            const vCRect r = whole.GetRect(i);
            // Only marks the area; an area not marked is repainted by the next full draw.
            (void)m_pViewWidget->InvalidateFrameRect(r, 0);
            (void)m_pViewWidget->InvalidateFrameRect(WidgetRects::Offset(r, d.x, d.y), 0);
        }
    }
    // A failed redraw leaves a stale area that the next full draw repaints.
    (void)m_pViewWidget->Update();
}

// --- Invalidation. ---

void CCanvas::RedrawView(int32_t redraw)
{
    if (m_pViewWidget && m_rView.right > m_rView.left && m_rView.bottom > m_rView.top)
        RedrawViewRect(&m_rView, 0);
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::RedrawViewRect(const vCRect* rect, int32_t redraw)
{
    if (m_pViewWidget && rect) {
        CRegion region;
        if (BuildViewRectRegion(rect, &region, 1) == 0) {
            // Only marks the area; an area not marked is repainted by the next full draw.
            for (int32_t i = 0; i < region.GetCount(); ++i)
                (void)m_pViewWidget->InvalidateFrameRect(region.GetRect(i), 0);
        }
    }
    if (redraw)
        UpdateMainBackdrop();
}

void CCanvas::InvalidateCanvasRect(const vCRect* rect, int32_t redraw)
{
    if (!rect || m_rView.right <= m_rView.left || m_rView.bottom <= m_rView.top)
        return;
    if (m_pViewWidget) {
        vCRect r = *rect;
        const int32_t vw = m_rView.Width();
        const int32_t vh = m_rView.Height();
        if (m_bFlipH)
            r = { vw - r.right, r.top, vw - r.left, r.bottom };
        if (m_bFlipV)
            r = { r.left, vh - r.bottom, r.right, vh - r.top };
        r = WidgetRects::Intersect(WidgetRects::Offset(r, m_rView.left, m_rView.top), m_rView);
        if (!WidgetRects::IsEmpty(r)) {
            // Only marks the area; an area not marked is repainted by the next full draw.
            if (m_fRotation == 0.0f)
                (void)m_pViewWidget->InvalidateFrameRect(r, 0);
            else
                (void)m_pViewWidget->InvalidateFrameRect(
                    RotatedInvalidBox(r, m_rView, m_fRotation, m_pViewWidget->GetWidth(), m_pViewWidget->GetHeight()),
                    0);
        }
    }
    if (redraw && m_pViewWidget) {
        // A failed redraw leaves a stale area that the next full draw repaints.
        if (CBackdrop* root = m_pViewWidget->GetBackdrop())
            (void)root->Update();
    }
}

int32_t CCanvas::BuildViewRectRegion(const vCRect* rect, CRegion* out, int32_t outer)
{
    if (!out)
        return 0;
    out->MakeEmpty();
    if (!m_pViewWidget || !rect)
        return 0;
    vCRect strips[10];
    const int32_t n = ViewRectStrips(*rect, m_fRotation, m_pViewWidget->GetHeight(), outer, strips);
    for (int32_t i = 0; i < n; ++i) {
        if (int32_t r = out->AddRect(strips[i]))
            return r;
    }
    return 0;
}

// --- Fitting. ---

int32_t CCanvas::FitViewToWidget()
{
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    if (main)
        main->SuspendUpdates(1);
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 0, 0);
    RefreshOverlay(this);
    UpdateViewShadow(0);

    const float ww = m_pViewWidget ? static_cast<float>(m_pViewWidget->GetWidth()) : 0.0f;
    const float wh = m_pViewWidget ? static_cast<float>(m_pViewWidget->GetHeight()) : 0.0f;
    const float w = static_cast<float>(m_nWidth);
    const float h = static_cast<float>(m_nHeight);
    float f = std::min({ ww / w, wh / h, 2.0f });
    if (!m_bTwoFingerTap) {
        const int32_t orientation = InterfaceHost().GetOrientation();
        float turns = 0.0f;
        if (TurnsForOrientation(orientation, m_nWidth, m_nHeight, turns))
            SetViewRotation(turns, 0);
        if (m_nHeight < m_nWidth)
            f = std::min({ ww / h, wh / w, 2.0f });
    } else {
        // The painting's diagonal turned by the rotation.
        const double a = kTwoPi * static_cast<double>(m_fRotation);
        const double dw = static_cast<double>(w), dh = static_cast<double>(h);
        const double across = std::fabs(dw * std::cos(a) - dh * std::sin(a));
        const double down = std::fabs(dw * std::sin(a) + dh * std::cos(a));
        f = static_cast<float>(std::min({ static_cast<double>(ww) / across, static_cast<double>(wh) / down, 2.0 }));
    }
    vCPoint p;
    if (!ParentCentre(m_pViewWidget, p))
        p = { 0, 0 };
    vCPoint origin { p.x - RoundHalfAway(w * f * 0.5f), p.y - RoundHalfAway(h * f * 0.5f) };
    NotifyBackbone(ResourceIds::kMsgViewReset, reinterpret_cast<PXMsgWord>(this), 0, 0);
    NotifyBackbone(ResourceIds::kMsgZoom, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&f), 0);
    NotifyBackbone(
        ResourceIds::kMsgViewOrigin, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&origin), 0);
    m_bFlipH = 0;
    m_bFlipV = 0;
    if (main)
        main->SuspendUpdates(0);
    NotifyBackbone(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 1, 0);
    RefreshOverlay(this);
    // A failed redraw leaves a stale area that the next full draw repaints.
    if (m_pViewWidget)
        (void)m_pViewWidget->Update();
    return 0;
}

int32_t CCanvas::FitViewOnAttach()
{
    if (!m_pViewWidget || !m_pViewWidget->GetParent() || !m_pCompositeImage)
        return 0;
    const int32_t iw = m_pCompositeImage->Width();
    const int32_t ih = m_pCompositeImage->Height();
    float f = std::min({ static_cast<float>(m_pViewWidget->GetWidth()) / static_cast<float>(iw),
        static_cast<float>(m_pViewWidget->GetHeight()) / static_cast<float>(ih), 2.0f });
    // Only marks the area; an area not marked is repainted by the next full draw.
    (void)m_pViewWidget->InvalidateFrame(0);
    float turns = 0.0f;
    if (TurnsForOrientation(InterfaceHost().GetOrientation(), iw, ih, turns))
        SetViewRotation(turns, 0);
    vCPoint p;
    ParentCentre(m_pViewWidget, p);
    vCPoint origin { p.x - iw / 2, p.y - ih / 2 };
    m_bFlipH = 0;
    m_bFlipV = 0;
    NotifyBackbone(
        ResourceIds::kMsgViewOrigin, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&origin), 0);
    NotifyBackbone(ResourceIds::kMsgZoom, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&f), 0);
    return 0;
}
