#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CBackdrop;
class CCanvas;
class CImage;
class CLayerBase;
class CToolBase;

// What the canvas's gestures, view input and messages need from the subsystems above the canvas: the
// script manager's state, the platform's zoom preview shown during a pinch, the interface manager's
// command executor, the transform overlay's identity and its end of transform, and the sticker layers'
// instances under a three-finger tap.
// FIXME: the script manager, the phone screens' zoom view, the interface manager, the transform overlay
// and the sticker manager arrive later and install this seam; with nothing installed the script manager
// is idle, no preview is shown, commands are not run (22), no message comes from the overlay and no
// sticker instance is ever hit.
// Threads: main thread. The installed object belongs to its installer and must outlive the installation.
class CCanvasInputSeam {
public:
    // The script manager's states the canvas tests.
    static constexpr int32_t kScriptIdle = 0;
    static constexpr int32_t kScriptRecording = 1;
    static constexpr int32_t kScriptPlaying = 3;

    virtual ~CCanvasInputSeam() = default;
    virtual int32_t GetScriptState() = 0;
    // The zoom preview: a transformed snapshot of the composite image while the fingers move. The
    // rotation is in radians, the offset the centre of the previewed view rectangle less half the
    // painting's size in pixels, the scale the pinch's zoom.
    virtual void StartZoomPreview(CImage* composite, float radians, vCRPoint offset, float scale) = 0;
    virtual void ContinueZoomPreview(vCRPoint offset, float scale) = 0;
    virtual void EndZoomPreview() = 0;
    // Runs an interface command by id with the sender given; its result.
    [[nodiscard]] virtual int32_t ExecuteCommand(uint32_t commandId, PXMsgWord sender) = 0;
    // Whether a message's sender is the transform overlay; its current transform ended without redraw.
    virtual int32_t IsTransformOverlay(PXMsgWord sender) = 0;
    virtual void EndOverlayTransform() = 0;
    // The instance of a sticker layer under a canvas point, -1 for none.
    virtual int32_t HitStickerInstance(CLayerBase* layer, vCRPoint canvasPoint) = 0;
    // Opens an instance for transforming: the request for (layer index, instance) applied to the layer
    // and sent to the backbone as notice 0xFF0010F4; the notice's answer.
    [[nodiscard]] virtual int32_t OpenStickerInstance(
        CCanvas* canvas, CLayerBase* layer, int32_t layerIndex, int32_t instance)
        = 0;

    static CCanvasInputSeam* Get();
    static void Install(CCanvasInputSeam* seam);
};

// The tool words the canvas reads and writes, for the tools' library lies above the canvas: the tool's
// id, its deferred-end and pending-point flags, the selection tool's sub-mode, and the selection tool's
// follow-up of a view move.
// With nothing installed every tool has id 0, no deferred end and no sub-mode, and nothing is synced.
// Threads: main thread. The installed object belongs to its installer and must outlive the installation.
class CCanvasToolWords {
public:
    // The selection tool's brush-selection sub-mode.
    static constexpr int32_t kBrushSelection = 5;

    virtual ~CCanvasToolWords() = default;
    virtual int32_t GetToolId(CToolBase* tool) = 0;
    virtual int32_t HasDeferredEnd(CToolBase* tool) = 0;
    virtual void ClearPendingPoint(CToolBase* tool) = 0;
    virtual int32_t GetSelectionSubMode(CToolBase* tool) = 0;
    // The selection tool's view of the canvas's selection follows a move of the view.
    virtual void SyncCanvasSelection(CCanvas* canvas, CBackdrop* backdrop) = 0;

    static CCanvasToolWords* Get();
    static void Install(CCanvasToolWords* words);
};
