/*
 * Puts one zoom view over the main view when a pinch starts, then forwards offsets, scales and the
 * end to it.
 */
#include <backbone/CanvasZoomPreview.h>

#include <app/VantorMainViewBase.h>

void CanvasZoomPreview::StartZoomPreview(CImage* composite, float radians, vCRPoint offset, float scale)
{
    if (VantorMainViewBase* controller = GetMainViewController())
        controller->GetView()->AddSubview(&m_view);
    else
        m_view.RemoveFromSuperview();
    // Runs with or without a controller, so later continue and end calls still follow a start.
    m_view.StartZoom(composite, radians, { offset.x, offset.y }, scale);
}

void CanvasZoomPreview::ContinueZoomPreview(vCRPoint offset, float scale)
{
    m_view.ContinueZoom({ offset.x, offset.y }, scale);
}

void CanvasZoomPreview::EndZoomPreview()
{
    m_view.EndZoom();
}
