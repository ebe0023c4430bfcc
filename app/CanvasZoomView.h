#pragma once

#include <host/HostView.h>
#include <resources/ResourceIds.h>

#include <cstdint>

class CImage;

// The view that previews a pinch: it shows a snapshot of the canvas's composite image, scaled, turned
// and moved as two fingers pan, zoom and rotate it, so the canvas need not be redrawn at every step.
// It is hidden except between StartZoom and EndZoom, and never takes a touch: every point is outside
// it, so the fingers keep reaching the views below. The snapshot is drawn as a window's view draws its
// backdrop's offscreen image (CMacWindow::DrawViewRect): one snapshot pixel per screen pixel before
// the view's transform.
// Threads: main thread only.
// Ownership: owned by whoever makes it (the canvas's zoom preview); the snapshot is the canvas's and
// must outlive the preview (until EndZoom).
class CanvasZoomView : public host::View {
public:
    CanvasZoomView();
    explicit CanvasZoomView(const host::Rect& frame);

    // Shows image (not owned) turned by rotation (radians): the bounds become the image's size in
    // points (image size / s, s the screen scale), and the view is placed and scaled as ContinueZoom
    // does. A null image hides the view and shows nothing.
    void StartZoom(CImage* image, float rotation, host::Point offset, float scale);
    // Moves the snapshot so that its middle lies at offset (pixels) from the middle of the image, in
    // points: centre = ((offset.x + width / 2) / s, (offset.y + height / 2) / s); the transform is the
    // scale (scale, scale) turned by the start's rotation.
    void ContinueZoom(host::Point offset, float scale);
    // Hides the view and forgets the snapshot; tells the interface target (when there is one) that the
    // pinch ended with the message ResourceIds::kMsgZoomReadout and the float -1.0 as data.
    void EndZoom();

    CImage* GetSnapshot() const { return m_imCanvas; }
    float GetRotation() const { return m_rRotation; }

    // Draws the dirty rectangle from the snapshot; nothing without one.
    void Draw(host::GraphicsContext& gc, const host::Rect& dirty) override;
    // Never inside: touches pass through.
    bool PointInside(const host::Point& point) const override;

private:
    CImage* m_imCanvas { nullptr };
    float m_rRotation { 0 };
};
