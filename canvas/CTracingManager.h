#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CCanvas;
class CImage;

// The tracing image under the paint, as far as the canvas uses it: a canvas pointer, the scaling mode
// word and the enable word, a message handler, the colour pick under a point and the drawing over a
// view rectangle.
// FIXME: the tracing image itself (loading, scaling modes, drawing, sampling) is not built yet; until
// it is, the manager holds no image, so it handles no message, picks nothing and draws nothing.
// Threads: main thread. Owned by value by its canvas.
class CTracingManager : public vCCmdTarget {
public:
    CTracingManager() = default;
    ~CTracingManager() override = default;

    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }
    void SetScalingMode(int32_t mode) { m_nScalingMode = mode; }
    int32_t GetScalingMode() const { return m_nScalingMode; }
    int32_t GetEnabled() const { return m_bEnabled; }
    void SetEnabled(int32_t on) { m_bEnabled = on; }
    // Whether a tracing image is held.
    int32_t HasImage() const { return 0; }

    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Samples the tracing image under the point into the foreground colour; 0 always.
    [[nodiscard]] int32_t PickColourAt(const vCPoint* point);
    // Draws the tracing image over a view rectangle of image (axis-aligned and rotated views).
    void DrawOver(const vCRect* rect, CImage* image);
    void DrawOverRotated(const vCRect* rect, CImage* image);

private:
    CCanvas* m_pCanvas { nullptr };
    int32_t m_nScalingMode { 0 };
    int32_t m_bEnabled { 1 };
};
