// A layer's transform as the backbone's canvas host serves it: the canvas's size and stack, the
// compositor's preview of the moving layer, and the on-canvas overlay that shows its handles.
#include <backbone/CHCRBackbone.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>

LayerTransformHost* CHCRBackbone::CanvasHost::GetLayerTransforms(CCanvas* canvas)
{
    if (!canvas || !Overlay())
        return nullptr;
    // The backbone keeps one canvas at a time; a layer holds this host for as long as it lives, and it
    // lives as long as the backbone.
    m_LayerTransforms.m_pCanvas = canvas;
    return &m_LayerTransforms;
}

int32_t CHCRBackbone::CanvasHost::LayerTransforms::GetCanvasSize(vCPoint* size)
{
    if (!m_pCanvas || !size)
        return 0;
    *size = vCPoint { m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
    return size->x > 0 && size->y > 0 ? 1 : 0;
}

int32_t CHCRBackbone::CanvasHost::LayerTransforms::FindLayerIndex(const CLayerBase* layer)
{
    if (!m_pCanvas)
        return -1;
    CLayerManager* stack = m_pCanvas->GetLayerManager();
    for (int32_t i = 0; i < stack->GetCount(); ++i) {
        if (stack->GetLayerAt(i) == layer)
            return i;
    }
    return -1;
}

void CHCRBackbone::CanvasHost::LayerTransforms::GetPreviewTransform(LayerPreviewTransform* state)
{
    if (m_pCanvas && state)
        m_pCanvas->GetPreviewTransform(state);
}

int32_t CHCRBackbone::CanvasHost::LayerTransforms::PreviewLayerTransform(CLayer* layer, const LayerPreviewTransform&)
{
    // The canvas previews from the layer's own record (mirrors included), which the state only repeats.
    return m_pCanvas ? m_pCanvas->PreviewLayerTransform(layer) : kResultOK;
}

void CHCRBackbone::CanvasHost::LayerTransforms::StartOverlay(
    CXFormInfo* record, XFormApplyProc callback, void* target, int64_t userValue)
{
    if (CTransformOverlayHost* overlay = m_host.Overlay())
        overlay->StartTransform(record, callback, target, userValue);
}

void CHCRBackbone::CanvasHost::LayerTransforms::DropTarget(CLayerBase* layer)
{
    // The overlay knows its target as the pointer the layer started the transform with: the layer
    // itself.
    if (CTransformOverlayHost* overlay = m_host.Overlay())
        overlay->DropTarget(static_cast<void*>(dynamic_cast<CLayer*>(layer)));
}
