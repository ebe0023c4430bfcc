#pragma once

// The canvas, compositor and overlay as a layer sees them in the transform tests: a stand-in transform
// host that records what the layer asks.

#include <canvas/LayerTransformHost.h>

#include <cstdint>
#include <vector>

namespace transformtest {

// The canvas, compositor and overlay as the layer sees them; records what the layer asks.
class FakeHost : public LayerTransformHost {
public:
    int32_t GetCanvasSize(vCPoint* size) override
    {
        *size = canvas;
        return 1;
    }
    int32_t FindLayerIndex(const CLayerBase*) override { return 3; }
    void GetPreviewTransform(LayerPreviewTransform* out) override { *out = state; }
    int32_t PreviewLayerTransform(CLayer*, const LayerPreviewTransform& s) override
    {
        state = s;
        ++previews;
        return 0;
    }
    void StartOverlay(CXFormInfo* record, XFormApplyProc proc, void* target, int64_t id) override
    {
        started = *record;
        callback = proc;
        this->target = target;
        userValue = id;
        ++starts;
    }
    void DropTarget(CLayerBase* layer) override { dropped.push_back(layer); }

    vCPoint canvas { 100, 80 };
    LayerPreviewTransform state;
    int32_t previews { 0 };
    int32_t starts { 0 };
    CXFormInfo started;
    XFormApplyProc callback { nullptr };
    void* target { nullptr };
    int64_t userValue { 0 };
    std::vector<CLayerBase*> dropped;
};

} // namespace transformtest
