#pragma once

#include <canvas/CanvasHosts.h>
#include <tools/CanvasTouchStrokes.h>

// The tool words the canvas reads and writes, answered from the tool objects.
struct CanvasToolWords {
    static int32_t GetToolId(CToolBase* tool);
    static int32_t HasDeferredEnd(CToolBase* tool);
    static void ClearPendingPoint(CToolBase* tool);
    static int32_t GetSelectionSubMode(CToolBase* tool);
    static void SyncCanvasSelection(CCanvas* canvas, CBackdrop* backdrop);
};

// What the tools' library answers of a canvas's hosts (SCanvasHosts::tools): its touch-stroke driver
// (one per host; the driver keeps each canvas's press and stroke in that canvas) and the tool words.
// Threads: main thread. Owns its driver.
class CToolCanvasHost : public CCanvasToolHost {
public:
    CCanvasTouchStrokes* GetTouchStrokes() override { return &m_Driver; }
    CanvasTouchStrokeDriver& GetDriver() { return m_Driver; }

    int32_t GetToolId(CToolBase* tool) override { return CanvasToolWords::GetToolId(tool); }
    int32_t HasDeferredEnd(CToolBase* tool) override { return CanvasToolWords::HasDeferredEnd(tool); }
    void ClearPendingPoint(CToolBase* tool) override { CanvasToolWords::ClearPendingPoint(tool); }
    int32_t GetSelectionSubMode(CToolBase* tool) override { return CanvasToolWords::GetSelectionSubMode(tool); }
    void SyncCanvasSelection(CCanvas* canvas, CBackdrop* backdrop) override
    {
        CanvasToolWords::SyncCanvasSelection(canvas, backdrop);
    }

private:
    CanvasTouchStrokeDriver m_Driver;
};
