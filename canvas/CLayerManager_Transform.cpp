// The on-canvas transform as the layer stack starts it: the move tool's pick of the layer under the
// finger and the start message. The layers reach the overlay through their canvas's transform host.

#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasHost.h>
#include <canvas/CLayerBase.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <cstdint>

namespace {

bool IsGroupStart(const CLayerBase* layer)
{
    return layer->GetType() == kLayerTypeGroupOpen || layer->GetType() == kLayerTypeGroupClosed;
}

} // namespace

LayerTransformHost* CLayerManager::TransformHost() const
{
    return m_pCanvas ? m_pCanvas->GetHost()->GetLayerTransformHost(m_pCanvas) : nullptr;
}

int32_t CLayerManager::ApplyLayerTransform()
{
    return kResultOK;
}

int32_t CLayerManager::PickLayerAtPoint(const vCRPoint& point, bool search)
{
    if (!GetBackboneTarget() || m_aLayers.GetCount() == 0)
        return kResultOK;
    LayerTransformHost* host = TransformHost();
    if (!search) {
        CLayerBase* layer = GetLayerAt(m_nCurrent);
        if (layer->HitTestPoint(point, host) == kResultOK)
            return kResultOK;
        return layer->Transform(host);
    }
    for (int32_t i = m_aLayers.GetCount() - 1; i >= 0; --i) {
        CLayerBase* layer = m_aLayers[static_cast<uint32_t>(i)];
        if (!layer || layer->IsLockAll() || layer->IsPositionLocked() || !layer->IsEffectivelyVisible()
            || !(layer->GetEffectiveOpacity() > 0.0f))
            continue;
        const int32_t answer = layer->HitTestPoint(point, host);
        if (answer == kResultOK) {
            int32_t index = i;
            // The selection's answer is the interface's; the pick itself has succeeded.
            (void)SendNotice(
                LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerCurrent, reinterpret_cast<PXMsgWord>(&index), 0);
            return kResultOK;
        }
        if (answer != kResultNotFound)
            return answer;
    }
    return kResultNotFound;
}

int32_t CLayerManager::StartLayerTransform(int64_t index)
{
    if (index >= 0 && index < m_aLayers.GetCount()) {
        CLayerBase* layer = m_aLayers[static_cast<uint32_t>(index)];
        if (!layer || layer->GetType() == kLayerTypeGroupEnd)
            return kResultOK;
        if (layer->IsLockAll() || layer->IsPositionLocked())
            return RefuseLocked();
        if (!IsGroupStart(layer))
            return layer->Transform(TransformHost());
    }
    // A group or the whole stack: not built yet (see the header).
    return kResultBadFormat;
}
