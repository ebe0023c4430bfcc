#pragma once

#include <canvas/CanvasInputSeam.h>

// The tool words the canvas reads and writes, answered from the tool objects: the application installs
// one (CCanvasToolWords::Install) next to the touch-stroke driver.
// Threads: main thread. Owned by its installer; it must outlive the installation.
class CanvasToolWords : public CCanvasToolWords {
public:
    int32_t GetToolId(CToolBase* tool) override;
    int32_t HasDeferredEnd(CToolBase* tool) override;
    void ClearPendingPoint(CToolBase* tool) override;
    int32_t GetSelectionSubMode(CToolBase* tool) override;
    void SyncCanvasSelection(CCanvas* canvas, CBackdrop* backdrop) override;
};
