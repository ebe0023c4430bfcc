#pragma once

#include <cstdint>

class CCanvas;
class CWidget;

// What the canvas's view operations need from layers above the canvas: the device or interface
// orientation that decides how a fitted painting is turned, the on-canvas transform overlay that is
// hidden while the view changes and refreshed after it, and the script recorder that records a zoom
// step.
// FIXME: the application glue (orientation), the interface panels (the transform overlay) and the
// script manager arrive later and install this seam; until then, with nothing installed, the
// orientation is unknown (the rotation is left as it is), there is no overlay and nothing is recorded.
// Threads: main thread. The installed object belongs to its installer and must outlive the installation.
class CCanvasViewSeam {
public:
    virtual ~CCanvasViewSeam() = default;
    // The device orientation while the application starts, else the interface orientation (1 portrait,
    // 2 upside down, 3 and 4 the two landscapes; anything else unknown).
    virtual int32_t GetOrientation() = 0;
    virtual int32_t IsOverlayShowing() = 0;
    virtual void ShowOverlay(int32_t show) = 0;
    // The overlay's handles follow the view (UpdateHandles (overlay, 0)).
    virtual void RefreshOverlay() = 0;
    // The overlay's own widget, hidden around a scroll; null when it has none.
    virtual CWidget* GetOverlayWidget() = 0;
    // Records the canvas's view transform when the script manager is recording.
    virtual void RecordCanvasTransform(CCanvas* canvas) = 0;

    static CCanvasViewSeam* Get();
    static void Install(CCanvasViewSeam* seam);
};
