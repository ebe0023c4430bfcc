#pragma once

#include <app/CanvasZoomView.h>
#include <canvas/CanvasHosts.h>
#include <foundation/vCGeometry.h>

class CImage;

// The pinch's zoom preview as the painting application shows it: a CanvasZoomView laid over the main
// view controller's view (put in front of that view's subviews when a pinch starts). Without a main view
// controller the preview is kept off screen (nothing shows), and it still ends.
// It is the zoom role of the backbone's canvas (SCanvasHosts::zoom).
// Threads: main thread. Owned by the backbone; it owns its zoom view.
class CanvasZoomPreview : public CCanvasZoomHost {
public:
    void StartZoomPreview(CImage* composite, float radians, vCRPoint offset, float scale) override;
    void ContinueZoomPreview(vCRPoint offset, float scale) override;
    void EndZoomPreview() override;

    CanvasZoomView* GetZoomView() { return &m_view; }

private:
    CanvasZoomView m_view;
};
