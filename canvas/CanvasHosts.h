#pragma once

#include <app/CTransformOverlayHost.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CBackdrop;
class CCanvas;
class CGaussianPyramid;
class CImage;
class CImageBase;
class CLayer;
class CLayerBase;
class LayerTransformHost;
class CPX3Renderer;
class CToolBase;
class CWidget;
class vCString;
struct CXFormInfo;
struct CStrokePoint;
struct SStrokeTarget;

// The gradient manager's current gradient as the fill tool's gradient fill reads it.
// Threads: EvaluateAt is called on the fill's band jobs at once, so it must only read. Owned by the
// host that hands it out; it lives at least until the fill that asked for it returns.
class CFillGradient {
public:
    virtual ~CFillGradient() = default;
    // The colour at t (held to 0..1; 1 - t when reverse is set) as four floats R, G, B, A in 0..1.
    virtual void EvaluateAt(float* rgba, float t, int32_t reverse) const = 0;
    // EvaluateAt at count positions t[i] into rgba[4 i .. 4 i + 3], the same bits; a gradient that can
    // share work between the positions of a row overrides it.
    virtual void EvaluateRow(float* rgba, const float* t, int32_t count, int32_t reverse) const
    {
        for (int32_t i = 0; i < count; ++i)
            EvaluateAt(rgba + 4 * static_cast<ptrdiff_t>(i), t[i], reverse);
    }
};

// The texture-fill manager's current image (32-bit CPixel words) and its Gaussian pyramid (null when it
// has none), as the fill tool's texture fill reads them. Owned by the host, as CFillGradient.
struct SFillTexture {
    CImageBase* image { nullptr };
    const CGaussianPyramid* pyramid { nullptr };
};

// The touch-stroke protocol (press, stroke start, points, end, heartbeat, sampling under the pointer)
// drives the tools, which lie above the canvas; the canvas's host hands the tools' driver to the
// canvas's widget hooks. The driver keeps each canvas's press and stroke in that canvas's stroke
// session (CCanvas::GetStrokeSession), so one driver serves any number of canvases.
// Threads: main thread. Owned by the host that hands it out.
class CCanvasTouchStrokes {
public:
    virtual ~CCanvasTouchStrokes() = default;
    [[nodiscard]] virtual int32_t LeftDown(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) = 0;
    [[nodiscard]] virtual int32_t LeftUp(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) = 0;
    [[nodiscard]] virtual int32_t MouseMove(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) = 0;
    [[nodiscard]] virtual int32_t Heartbeat(CCanvas* canvas, CWidget* widget) = 0;
    [[nodiscard]] virtual int32_t PrepareLayerForTool(
        CCanvas* canvas, CToolBase* tool, intptr_t* handled, vCPoint* point)
        = 0;
    [[nodiscard]] virtual int32_t SampleUnderPointer(CCanvas* canvas) = 0;
    // The colour sampler's settings (the first tool of id 4909 in the backbone's tool list): sample the
    // current layer only, include the lighting. Left as they are when there is no sampler.
    virtual void GetSamplerSettings(CCanvas* canvas, int32_t* currentLayerOnly, int32_t* lit) = 0;
};

// What a canvas reaches above itself, one role at a time: each role is a small interface that the
// library owning the role fills in (the backbone its compositor and zoom preview, the undo history its
// steps, the tools their driver and words, the script recorder its recording, the program's overlay,
// the painting's stickers, the fill managers...), and the canvas holds them as SCanvasHosts. A role may
// be absent (null): then the canvas answers as the role's defaults do (no compositor, no undo, no
// driver, every tool id 0, the script manager idle, no preview, commands not run (0), no overlay, no
// sticker hit, orientation unknown, symmetry off), so tests and previews fill only what they need.
// Threads: main thread, except CCanvasUndoHost::SaveBlocksBeforeChangeLocked, which the stroke worker
// threads call and which must lock on its own. Ownership: every role belongs to whoever made the canvas
// and outlives the canvas's use of it.

// The compositor that draws the canvas.
class CCanvasCompositorHost {
public:
    virtual ~CCanvasCompositorHost() = default;
    virtual CPX3Renderer* GetCompositor() { return nullptr; }
};

// The undo history: saving blocks before a change (arguments in the undo manager's order), pixel steps,
// sticker steps (layer index, -1 when the layer is not in the stack, then the slot's own arguments
// unchanged).
class CCanvasUndoHost {
public:
    virtual ~CCanvasUndoHost() = default;
    virtual void SaveBlocksBeforeChange(const vCRect*, SStrokeTarget*) { }
    virtual void SaveBlocksBeforeChangeLocked(const vCRect*, SStrokeTarget*) { }
    virtual void BeginStep(int32_t /* stepType */, int32_t /* layerIndex */, int32_t /* extra */) { }
    // Ends the open step: 0, or the failure for which the undo history dropped it whole (the change
    // stays in the painting, without its undo).
    [[nodiscard]] virtual int32_t CommitStep() { return kResultOK; }
    virtual void RecordStickerAdded(int32_t /* layerIndex */, PXMsgWord, PXMsgWord) { }
    virtual void RecordStickerRemoved(int32_t /* layerIndex */, PXMsgWord, PXMsgWord) { }
    virtual void RecordStickerChanged(int32_t /* layerIndex */, PXMsgWord, PXMsgWord) { }
    virtual void RecordStickerPairChanged(int32_t /* layerIndex */, PXMsgWord, PXMsgWord, PXMsgWord) { }
};

// The tools: the touch-stroke driver the view widget's pointer hooks call (null: they do nothing) and
// the tool words the canvas reads and writes: the tool's id, its deferred-end and pending-point flags,
// the selection tool's sub-mode, and the selection tool's follow-up of a view move.
class CCanvasToolHost {
public:
    // The selection tool's brush-selection sub-mode.
    static constexpr int32_t kBrushSelection = 5;

    virtual ~CCanvasToolHost() = default;
    virtual CCanvasTouchStrokes* GetTouchStrokes() { return nullptr; }
    virtual int32_t GetToolId(CToolBase*) { return 0; }
    virtual int32_t HasDeferredEnd(CToolBase*) { return 0; }
    virtual void ClearPendingPoint(CToolBase*) { }
    virtual int32_t GetSelectionSubMode(CToolBase*) { return 0; }
    virtual void SyncCanvasSelection(CCanvas*, CBackdrop*) { }
};

// The script recorder: its state and what a recording takes down of the canvas and its tools.
class CCanvasScriptHost {
public:
    // The script manager's states the canvas and the tools test.
    static constexpr int32_t kScriptIdle = 0;
    static constexpr int32_t kScriptRecording = 1;
    static constexpr int32_t kScriptPlaying = 3;

    virtual ~CCanvasScriptHost() = default;
    // 0 idle, 1 recording, 2 recording paused, 3 and above playing.
    virtual int32_t GetScriptState() { return kScriptIdle; }
    // Records the canvas's view transform (called while recording).
    virtual void RecordCanvasTransform(CCanvas*) { }
    // A "ToolSettingEffect" command event.
    virtual void RecordToolSettingEffect(
        int32_t /* input */, int32_t /* toolId */, uint32_t /* propertyId */, float /* effect */)
    {
    }
    // The stroke events of a recording: the head of a stroke (its first sample and the tool, whose
    // state is still that of before the stroke), each point added, and the end sample. 0 or the
    // recorder's failure.
    [[nodiscard]] virtual int32_t RecordStrokeBegin(const CStrokePoint&, CToolBase* /* tool */) { return kResultOK; }
    virtual void RecordStrokePoint(const CStrokePoint&) { }
    virtual void RecordStrokeEnd(const CStrokePoint&) { }
    // The tracing image's placement at the end of a change (while recording).
    virtual void RecordTracingXForm(vCPoint /* offset */, float /* scale */) { }
};

// The pinch's zoom preview: a transformed snapshot of the composite image while the fingers move. The
// rotation is in radians, the offset the centre of the previewed view rectangle less half the
// painting's size in pixels, the scale the pinch's zoom.
class CCanvasZoomHost {
public:
    virtual ~CCanvasZoomHost() = default;
    virtual void StartZoomPreview(
        CImage* /* composite */, float /* radians */, vCRPoint /* offset */, float /* scale */)
    {
    }
    virtual void ContinueZoomPreview(vCRPoint /* offset */, float /* scale */) { }
    virtual void EndZoomPreview() { }
};

// The interface and the program around the canvas: its commands, the orientation and the folders the
// command line allowed.
class CCanvasInterfaceHost {
public:
    virtual ~CCanvasInterfaceHost() = default;
    // Runs an interface command by id with the sender given; its result.
    [[nodiscard]] virtual int32_t ExecuteCommand(uint32_t /* commandId */, PXMsgWord /* sender */) { return kResultOK; }
    // The device orientation while the application starts, else the interface orientation (1 portrait,
    // 2 upside down, 3 and 4 the two landscapes; anything else unknown: the rotation is left as it is).
    virtual int32_t GetOrientation() { return 0; }
    // The folders beyond the program's own that a tracing record's file may lie in (those the command
    // line allowed); none by default.
    virtual void GetAllowedFolders(std::vector<vCString>* /* out */) { }
};

// Placed stickers on the canvas's sticker layers.
class CCanvasStickerHost {
public:
    virtual ~CCanvasStickerHost() = default;
    // A new, empty sticker layer for the canvas; null: the layer stack makes a paint layer of the
    // sticker type instead.
    virtual CLayer* MakeStickerLayer(CCanvas*) { return nullptr; }
    // The instance of a sticker layer under a canvas point, -1 for none.
    virtual int32_t HitStickerInstance(CLayerBase*, vCRPoint /* canvasPoint */) { return -1; }
    // Opens an instance for transforming: the request for (layer index, instance) applied to the layer
    // and sent to the backbone as notice 0xFF0010F4; the notice's answer.
    [[nodiscard]] virtual int32_t OpenStickerInstance(
        CCanvas*, CLayerBase*, int32_t /* layerIndex */, int32_t /* instance */)
    {
        return kResultOK;
    }
    // A move, rotate or zoom tool pressed on a sticker layer at a canvas point: 2 when a sticker took
    // the press (its transform shows in the overlay), else 0 and the tool drags the view.
    [[nodiscard]] virtual int32_t PressStickerInstance(CLayerBase*, int32_t /* toolId */, vCRPoint /* canvasPoint */)
    {
        return kResultOK;
    }
    // The eraser on a sticker layer: removes the layer's instances that the disc of the radius around
    // the sample touches, with the eraser's softness and pressure; *changed is the area to redraw.
    // Without stickers (the default), 22 (not available) and nothing changes.
    [[nodiscard]] virtual int32_t EraseStickerInstances(CLayerBase*, const CStrokePoint& /* sample */,
        float /* radius */, float /* softness */, float /* pressure */, vCRect* /* changed */)
    {
        return kResultUnavailable;
    }
};

// The fill tool's gradient and texture (the gradient and texture-fill managers). The defaults have no
// managers: no gradient and no texture, so the gradient and texture fills paint nothing, and a texture
// the fill tool decoded is refused with 22 (nothing changes).
class CCanvasFillHost {
public:
    virtual ~CCanvasFillHost() = default;
    // The current gradient; null when there is none.
    virtual const CFillGradient* GetFillGradient() { return nullptr; }
    // The current texture-fill image; its image null when there is none.
    virtual SFillTexture GetFillTexture() { return {}; }
    // Makes a decoded image (made with PXNew) the current texture-fill image under the name given. The
    // host takes the image over whatever the answer (an image it does not keep, it deletes). 0, or the
    // failure (a texture the manager took stays current even when recording it failed).
    [[nodiscard]] virtual int32_t SetFillTexture(CImage* image, const vCString& /* name */);
    // Makes the current gradient empty (the fill tool's reset); 0, or the failure. Without managers
    // there is no gradient to empty: 0.
    [[nodiscard]] virtual int32_t ClearFillGradient() { return 0; }
};

// The symmetry option: whether it is on, its start for a stroke, and the positions one sample is
// painted at (out empty: the sample as it is). This program keeps no symmetry object: for a canvas
// shown in a view widget the start and the expansion reach the empty places kept for one
// (StencilHooks.h), whose answer is the expansion's; out stays empty.
class CCanvasSymmetryHost {
public:
    virtual ~CCanvasSymmetryHost() = default;
    virtual bool IsSymmetryOn(const CCanvas*) { return false; }
    [[nodiscard]] virtual int32_t BeginSymmetryStroke(CCanvas* canvas, const CStrokePoint& point);
    [[nodiscard]] virtual int32_t GetSymmetryPoints(
        CCanvas* canvas, const CStrokePoint& point, std::vector<vCRPoint>* out);
};

// The roles a canvas is given, each null where nobody owns it. The transform overlay is the program's
// (the one the backdrop and the backbone are handed); the layer transforms are the canvas's side of
// it that a transformed layer holds (null: a layer transform refuses).
struct SCanvasHosts {
    CCanvasCompositorHost* compositor { nullptr };
    CCanvasUndoHost* undo { nullptr };
    CCanvasToolHost* tools { nullptr };
    CCanvasScriptHost* script { nullptr };
    CCanvasZoomHost* zoom { nullptr };
    CCanvasInterfaceHost* ui { nullptr };
    CTransformOverlayHost* overlay { nullptr };
    LayerTransformHost* layerTransforms { nullptr };
    CCanvasStickerHost* stickers { nullptr };
    CCanvasFillHost* fill { nullptr };
    CCanvasSymmetryHost* symmetry { nullptr };
};

// The role, or its defaults (one stateless object per role, shared) when it is absent.
template<typename Role> Role& HostOrDefaults(Role* role)
{
    static Role defaults;
    return role ? *role : defaults;
}
// The overlay's defaults: none is showing, nothing is its sender, nothing starts.
template<> CTransformOverlayHost& HostOrDefaults<CTransformOverlayHost>(CTransformOverlayHost* role);
