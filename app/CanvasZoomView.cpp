/*
 * Previews a pinch by transforming a borrowed image. StartZoom sizes the view, ContinueZoom
 * changes only centre and transform, and EndZoom drops the image. The image pointer marks a
 * running preview: while it is null, ContinueZoom and Draw do nothing.
 */
#include <app/CanvasZoomView.h>

#include <app/CMacWindow.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

CanvasZoomView::CanvasZoomView()
    : CanvasZoomView(host::Rect {})
{
}

CanvasZoomView::CanvasZoomView(const host::Rect& frame)
    : host::View(frame)
{
    CMacWindow::InstallImageDrawHook();
    SetHidden(true);
}

void CanvasZoomView::StartZoom(CImage* image, float rotation, host::Point offset, float scale)
{
    // An empty image also ends a running preview, but without EndZoom's notice.
    if (!image || image->Width() < 1 || image->Height() < 1) {
        m_imCanvas = nullptr;
        SetHidden(true);
        return;
    }
    m_imCanvas = image;
    m_rRotation = rotation;
    SetTransform(host::Affine::Identity());
    const float s = CMacWindow::ScreenScale();
    const host::Rect bounds { 0, 0, static_cast<float>(image->Width()) / s, static_cast<float>(image->Height()) / s };
    if (!(bounds == Bounds()))
        SetBounds(bounds);
    // Placed before it is unhidden, so the view never shows at its previous position.
    ContinueZoom(offset, scale);
    SetNeedsDisplay();
    SetHidden(false);
}

void CanvasZoomView::ContinueZoom(host::Point offset, float scale)
{
    if (!m_imCanvas)
        return;
    const float s = CMacWindow::ScreenScale();
    // With width 2048, offset.x 100 and s 2, the centre's x is (100 + 1024) / 2 = 562 points.
    SetCenter({ (offset.x + static_cast<float>(m_imCanvas->Width()) / 2) / s,
        (offset.y + static_cast<float>(m_imCanvas->Height()) / 2) / s });
    // Turned first, then scaled (the same for a uniform scale).
    SetTransform(host::Affine::Rotation(m_rRotation).Then(host::Affine::Scaling(scale, scale)));
}

void CanvasZoomView::EndZoom()
{
    SetHidden(true);
    m_imCanvas = nullptr;
    if (GetUITarget()) {
        // The message carries the address of this local, so it is valid only during the call.
        float data = -1.0f;
        // A notification: whether the target handled it changes nothing here.
        (void)NotifyUITarget(ResourceIds::kMsgZoomReadout, 0, reinterpret_cast<PXMsgWord>(&data), 0);
    }
}

void CanvasZoomView::Draw(host::GraphicsContext& gc, const host::Rect& dirty)
{
    if (m_imCanvas)
        CMacWindow::DrawImageViewRect(m_imCanvas, &gc, dirty, Bounds());
}

bool CanvasZoomView::PointInside(const host::Point&) const
{
    return false;
}
