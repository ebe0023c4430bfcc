#pragma once

#include <ui/views/CView.h>

class CImageView;
class CLabel;
class PXiPhone_CanvasView;

// What the brush-size preview asks of the preview canvas: use the painting's current tool, and render
// one dab of it at the tool's current size into an image.
// Threads: main thread only. Ownership: not owned by the preview or the screen.
class PXiPhone_PreviewCanvas {
public:
    virtual ~PXiPhone_PreviewCanvas() = default;
    // The tool changed (the tool id, as the engine's tool-changed notice carries it).
    virtual void SelectTool(int32_t toolId) = 0;
    // 0 with the dab's image in out; else the failure (5 short of memory), out unchanged.
    [[nodiscard]] virtual int32_t RenderBrushSizePreview(ViewImage* out) = 0;
};

// The brush-size preview of the painting screen, shown while the painter sizes the brush with the
// sizing gesture: one dab of the current tool at the current size, and the size as a percentage
// (size x 100 rounded half away from zero). The dab is rendered by the screen's preview canvas at the
// size in pixels the painting sees it at on this screen: the tool's size is divided by the screen scale
// for the render only and set back after it.
// Failures (no preview canvas, a render that fails): the previous picture stays; the label is still
// updated.
// Threads: main thread only. Ownership: the painting screen's view; the screen is not owned.
class PXiPhone_GestureSizingProxy : public CView {
public:
    static constexpr uint32_t kType = 'szpx';
    PXiPhone_GestureSizingProxy();

    void SetCanvasView(PXiPhone_CanvasView* screen) { m_canvasView = screen; }
    CImageView* brushProxy() const { return m_brushProxy; }
    CLabel* sizeLabel() const { return m_sizeLabel; }

    // Brings the preview up to date before it fades in.
    void prepareForShow();
    // Label and dab for a size (a 0..1 fraction of the tool's size range).
    void updateProxyWithSize(float size);
    void renderSizeProxy();
    // The label's text for a size: "26%" for 0.256.
    static vCString PercentText(float size);

    void LayoutSubviews() override;

private:
    PXiPhone_CanvasView* m_canvasView { nullptr };
    CImageView* m_brushProxy { nullptr };
    CLabel* m_sizeLabel { nullptr };
};
