#pragma once

#include <ui/panels/CPX3PaneBase.h>

#include <cstdint>
#include <memory>

class CCoWidget;
class CProxyCanvas;
class CTxWidget;

// The three small untouchable panes over the painting: no shadow, title bar, focus or close button,
// the skin hidden and the window letting every touch through to what lies beneath. Each is made by the
// interface manager by its pane id and closes when it hides (the next use makes it again).
// Threads: main thread only. Ownership: as every pane.

// The text of a factor as a whole per cent: factor x 100 + 0.5 truncated, then "%" (0.354 gives "35%").
vCString PercentText(float factor);

// The brush size while it changes (pane 150400): the size as a per cent (widget 150410), centred at the
// top of the screen, over one dab of the current tool at that size, painted by a preview canvas of the
// pane's own into widget 150420 with the painting's tool and compositor (nothing reaches the painting).
// Without the widget, or when the preview canvas cannot start, the pane shows the size alone.
class CPX3BrushSize : public CPX3PaneBase {
public:
    static constexpr int32_t kPaneId = 150400;
    static constexpr uint32_t kSizeTextId = 150410;
    static constexpr uint32_t kPreviewId = 150420;

    explicit CPX3BrushSize(CPX3UIManager* manager);
    // The preview canvas goes before the pane's widgets.
    ~CPX3BrushSize() override;

    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    int32_t ApplyPaneStyle() override { return 0; }
    int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode) override;
    // The size property's changes while the pane is visible; 0 always, so the base goes on.
    int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    // Shows the size (-1.0: the backbone's current size).
    void ShowSize(float size, int32_t redraw);
    CTxWidget* GetSizeText() const { return m_pSizeText; }
    CProxyCanvas* GetPreviewCanvas() const { return m_pPreviewCanvas.get(); }

private:
    // Paints the dab again when the preview canvas is ready; redrawNow shows it at once.
    void RenderPreview(int32_t redrawNow);

    CTxWidget* m_pSizeText { nullptr };
    CWidget* m_pPreview { nullptr };
    std::unique_ptr<CProxyCanvas> m_pPreviewCanvas;
};

// The colour being sampled under a finger (pane 150500), its swatch (widget 150503) above and to the
// left of the touch.
class CPX3SampleMagnifier : public CPX3PaneBase {
public:
    static constexpr int32_t kPaneId = 150500;
    static constexpr uint32_t kSwatchId = 150503;
    // The window's corner lies this far (points) left of and above the touch.
    static constexpr float kOffsetX = 74.0f;
    static constexpr float kOffsetY = 98.0f;

    explicit CPX3SampleMagnifier(CPX3UIManager* manager);

    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    int32_t ApplyPaneStyle() override { return 0; }
    int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode) override;
    // Moves the window to the touch (pixels, turned into the interface orientation unless keep is set;
    // the point is changed in place) and shows the colour made opaque (changed in place). 0, or 6
    // without swatch or own window (nothing changes).
    [[nodiscard]] int32_t ShowSampleAt(vCPoint* point, uint32_t* colour, int32_t a3, int32_t keepOrientation);
    // A portrait-screen point turned into interface orientation 1..4 on a screen of width x height.
    static vCPoint TurnToOrientation(vCPoint point, int32_t orientation, int32_t width, int32_t height);
    CCoWidget* GetSwatch() const { return m_pSwatch; }

private:
    CCoWidget* m_pSwatch { nullptr };
};

// The zoom while the view zooms (pane 150700): the zoom as a per cent (widget 150702); it hides 900 ms
// after the last change.
class CPX3ZoomIndicator : public CPX3PaneBase {
public:
    static constexpr int32_t kPaneId = 150700;
    static constexpr uint32_t kZoomTextId = 150702;
    static constexpr uint32_t kHideAfterMs = 900;

    explicit CPX3ZoomIndicator(CPX3UIManager* manager);

    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    int32_t ApplyPaneStyle() override { return 0; }
    int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode) override;
    // A zoom change (ResourceIds::kMsgZoomReadout with a factor above 0) restarts the timer and shows
    // the factor; 0 always.
    int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    void ShowZoom(float zoom, int32_t redraw);
    CTxWidget* GetZoomText() const { return m_pZoomText; }

private:
    static int32_t OnHeartbeat(void* context, CWidget* widget);

    CTxWidget* m_pZoomText { nullptr };
};
