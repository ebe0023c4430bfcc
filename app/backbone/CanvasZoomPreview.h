#pragma once

#include <app/CanvasZoomView.h>
#include <canvas/CanvasInputSeam.h>

// The canvas's input seam as the painting application installs it: the pinch preview is a
// CanvasZoomView laid over the main view controller's view (put in front of that view's subviews when a
// pinch starts); everything else answers as when no seam is installed (FIXME: the script manager, the
// interface manager's commands, the transform overlay and the sticker manager arrive later): the script
// manager is idle, commands are not run (22), no sender is the overlay and no sticker instance is hit.
// Without a main view controller the preview is kept off screen (nothing shows), and it still ends.
// Threads: main thread. Owned by the start-up seam; it owns its zoom view.
class CanvasZoomPreview : public CCanvasInputSeam {
public:
    static constexpr int32_t kCommandNotRun = 22;

    int32_t GetScriptState() override { return kScriptIdle; }
    void StartZoomPreview(CImage* composite, float radians, vCRPoint offset, float scale) override;
    void ContinueZoomPreview(vCRPoint offset, float scale) override;
    void EndZoomPreview() override;
    [[nodiscard]] int32_t ExecuteCommand(uint32_t, PXMsgWord) override { return kCommandNotRun; }
    int32_t IsTransformOverlay(PXMsgWord) override { return 0; }
    void EndOverlayTransform() override { }
    int32_t HitStickerInstance(CLayerBase*, vCRPoint) override { return -1; }
    [[nodiscard]] int32_t OpenStickerInstance(CCanvas*, CLayerBase*, int32_t, int32_t) override
    {
        return kCommandNotRun;
    }

    CanvasZoomView* GetZoomView() { return &m_view; }

private:
    CanvasZoomView m_view;
};
