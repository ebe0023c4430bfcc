#include <canvas/CLayer.h>

#include <canvas/LayerGeometry.h>
#include <canvas/LayerTransformSeam.h>
#include <foundation/ResultCode.h>

namespace {

LayerTransformHost*& HostSlot()
{
    static LayerTransformHost* host = nullptr;
    return host;
}

} // namespace

LayerTransformHost* GetLayerTransformHost()
{
    return HostSlot();
}

void SetLayerTransformHost(LayerTransformHost* host)
{
    HostSlot() = host;
}

// FIXME: being written.
int32_t CLayer::Resize(const PaintingResizeRecord&)
{
    return kResultBadFormat;
}

int32_t CLayer::Rotate90(int32_t)
{
    return kResultBadFormat;
}

void CLayer::AdjustPaperForResize(const PaintingResizeRecord&, const vCPoint&) { }

int32_t CLayer::HitTestPoint(const vCRPoint&)
{
    return 2;
}

int32_t CLayer::Transform()
{
    return kResultOK;
}

int32_t CLayer::TransformCells(const LayerTransformRecord&, const vCPoint&)
{
    return kResultBadFormat;
}

int32_t CLayer::OnTransformUpdate(void*, uint32_t, uint32_t, CXFormInfo*, int32_t)
{
    return kResultOK;
}
