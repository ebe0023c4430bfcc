#pragma once

#include <canvas/LayerGeometry.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CLayer;
class CLayerBase;

// What a paint layer needs around it to run an interactive transform: the on-canvas transform overlay
// that the user drags, the canvas (its size, the layer's place in its stack, the view zoom) and the
// compositor's region transform that previews the moved layer. Those live above the layers (the overlay
// in the interface panels, the canvas and compositor beside the layer stack), so the layer reaches them
// through one narrow interface: each canvas is handed the one of that canvas
// (SCanvasHosts::layerTransforms), and whoever starts a layer's transform passes it down. There is
// no process-wide host: two canvases never share a transform's state.

// The transform record that passes between the overlay and its target (88 bytes, copied by value).
struct CXFormInfo {
    // Capability bits.
    enum : uint32_t {
        kMovable = 0x01,
        kRotatable = 0x02,
        kScalable = 0x04,
        kEdgeHandles = 0x08,
        kMirrorToggles = 0x20,
        kFreeQuad = 0x40,
        kNoMoveToolFlag = 0x80,
    };
    // The layer's records: 47 normally, 103 with free distortion allowed; they differ in the affine
    // (edge handles) and free-quad bits.
    static constexpr uint32_t kLayerFlags = 47;
    static constexpr uint32_t kLayerFlagsDistort = 103;
    static constexpr uint32_t kModeBits = kEdgeHandles | kFreeQuad;

    uint32_t nFlags { 7 };
    // The target's rectangle before any transform, in canvas pixels.
    vCRRect rBounds { 0.0f, 0.0f, 0.0f, 0.0f };
    vCRPoint ptPivotOffset { 0.0f, 0.0f };
    vCRPoint ptScale { 1.0f, 1.0f };
    // In turns, positive from +x toward +y.
    float fRotation { 0.0f };
    // Translation in canvas pixels.
    vCRPoint ptPosition { 0.0f, 0.0f };
    // Top-left, top-right, bottom-right, bottom-left; the shape in free-quad mode.
    vCRPoint aCorners[4] {};
    int32_t nMirrorH { 0 };
    int32_t nMirrorV { 0 };
};
static_assert(sizeof(CXFormInfo) == 88, "the transform record is 88 bytes");

// The overlay's callback: (target, user value low word, high word, record, code). Codes: 0 started, 1
// let go, 2 change begins, 3 record changed, 4 change ended, 10 cancel, 11 apply.
using XFormApplyProc = int32_t (*)(void* target, uint32_t userLow, uint32_t userHigh, CXFormInfo* record, int32_t code);

// The callback's user value travels as two 32-bit words (low, high); a pointer-sized value goes through
// these two and nowhere else, so it comes back whole on every platform.
inline void SplitXFormUserValue(int64_t value, uint32_t* low, uint32_t* high)
{
    const auto bits = static_cast<uint64_t>(value);
    *low = static_cast<uint32_t>(bits & 0xFFFFFFFFu);
    *high = static_cast<uint32_t>(bits >> 32);
}
inline int64_t JoinXFormUserValue(uint32_t low, uint32_t high)
{
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// The compositor's region transform as the layer's preview reads and sets it.
struct LayerPreviewTransform {
    float fAngle { 0.0f }; // radians
    vCRPoint ptCentre { 0.0f, 0.0f };
    vCRPoint ptScale { 1.0f, 1.0f };
    vCRPoint aQuad[4] {};
    // The rectangle the transform moves (the record's bounds).
    vCRRect rTarget { 0.0f, 0.0f, 0.0f, 0.0f };
    // The offset of the last preview (the record's position).
    vCRPoint ptOffset { 0.0f, 0.0f };
};

// Threads: main thread only. Ownership: the canvas's host owns it; it outlives every layer of that
// canvas (a layer drops it when it goes).
class LayerTransformHost {
public:
    virtual ~LayerTransformHost() = default;
    // The canvas size; 0 when there is no canvas (then nothing is transformed).
    virtual int32_t GetCanvasSize(vCPoint* size) = 0;
    // The layer's index in the canvas's stack, -1 when absent.
    virtual int32_t FindLayerIndex(const CLayerBase* layer) = 0;
    // The compositor's current region-transform state.
    virtual void GetPreviewTransform(LayerPreviewTransform* state) = 0;
    // Sets the compositor's transform state, draws the transformed layer, composites the dirty region
    // rectangle by rectangle and redraws each scaled by the view zoom: 0 or the failure.
    [[nodiscard]] virtual int32_t PreviewLayerTransform(CLayer* layer, const LayerPreviewTransform& state) = 0;
    // Shows the overlay over the record and hands it the callback, the target and the user value.
    virtual void StartOverlay(CXFormInfo* record, XFormApplyProc callback, void* target, int64_t userValue) = 0;
    // The layer is going while it may still be the overlay's target: the overlay drops it, so no later
    // callback reaches a deleted layer.
    virtual void DropTarget(CLayerBase* /* layer */) { }
};

// What a layer keeps of its own running transform: the host it was started through (null when no
// transform runs), the offset of the last preview, whether the transform was applied or dropped, and
// when the last preview ran (the tick clock, milliseconds).
struct LayerTransformSession {
    LayerTransformHost* host { nullptr };
    vCRPoint offset { 0.0f, 0.0f };
    int32_t done { 0 };
    uint32_t milliseconds { 0 };
    // The overlay's latest record (every notice brings it, previewed or not) and whether one came.
    CXFormInfo record {};
    int32_t hasRecord { 0 };
};

// The cell transform that lays a layer of size layer, centred on a canvas of size canvas, where the
// overlay's record shows it: in free-quad mode the corners as a perspective quadrilateral over the
// bounds; otherwise the bounds mirrored, scaled and turned about their own centre and moved by the
// position, which the cell transform (turning about the layer's centre) gets as an offset.
LayerTransformRecord CellTransformFromOverlay(const CXFormInfo& info, const vCPoint& canvas, const vCPoint& layer);
