// The canvas's message cases that do the work themselves: a changed rectangle recomposited and
// redrawn, a layer rendered alone into an image of its own, the colour at a point of the painting and an
// image imported as a new layer.

#include <canvas/CCanvas.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>

namespace {

int32_t IndexInStack(CLayerManager& manager, PXMsgWord word)
{
    const LayerArray& layers = manager.GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (reinterpret_cast<PXMsgWord>(layers[i]) == word)
            return i;
    }
    return -1;
}

} // namespace

int32_t CCanvas::OnDirtyRectMessage(PXMsgWord sender, const vCRect* rect)
{
    if (!m_pCompositeImage || !m_pViewWidget || !rect)
        return kResultOK;
    ResetDirtySpans();
    const vCRect cut { std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, m_nWidth),
        std::min(rect->bottom, m_nHeight) };
    if (cut.left < cut.right && cut.top < cut.bottom) {
        AddDirtyRect(cut);
        // The compositor takes the rectangle with its last column and row included.
        const vCRect inclusive { cut.left, cut.top, cut.right - 1, cut.bottom - 1 };
        if (int32_t r = RecompositeAndRedraw(&inclusive, 0))
            return r;
    }
    // Only a sender found in the stack is taken for the layer that changed: any other sender word is
    // not known to be a layer at all.
    const int32_t index = IndexInStack(m_LayerManager, sender);
    if (index >= 0) {
        CLayerBase* layer = m_LayerManager.GetLayers()[index];
        if (layer->IsContentLayer()) {
            if (auto* content = dynamic_cast<CLayer*>(layer))
                content->AddDirtyRect(cut);
            NotifyBackbone(
                ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(this), static_cast<PXMsgWord>(index), 0);
        }
    }
    return kResultOK;
}

int32_t CCanvas::OnRenderRequestMessage(CCanvasLayerRenderRequest* request)
{
    request->pImage = PXNew<CImage>();
    if (!request->pImage || request->pImage->SetSize(m_nWidth, m_nHeight) || !request->pImage->HasBuffer())
        return kResultOK;
    const vCRect whole { 0, 0, m_nWidth, m_nHeight };
    if (RenderLayerInto(request, &whole) == kResultOK) {
        // The composite image now holds that layer alone: all of it must be drawn again.
        SetDirtyBounds(0, m_nHeight - 1, 0, m_nWidth - 1);
        for (int32_t y = 0; y < m_nHeight && y < static_cast<int32_t>(m_aRowSpanStart.GetCount()); ++y) {
            m_aRowSpanStart[static_cast<uint32_t>(y)] = 0;
            m_aRowSpanEnd[static_cast<uint32_t>(y)] = m_nWidth - 1;
        }
    }
    return kResultOK;
}

uint32_t CCanvas::ColourAtPoint(const vCPoint* point)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || !point)
        return 0xFF000000u;
    int32_t currentLayerOnly = 0;
    int32_t lit = 1;
    if (CCanvasTouchStrokes* strokes = ToolHost().GetTouchStrokes())
        strokes->GetSamplerSettings(this, &currentLayerOnly, &lit);
    if (!compositor->GetLighting())
        lit = 0;
    vCRPoint v { static_cast<float>(point->x), static_cast<float>(point->y) };
    CanvasToView(&v);
    const vCPoint q { RoundHalfAway(v.x), RoundHalfAway(v.y) };
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    CWidget* under = main ? main->ChildAtPoint(q) : nullptr;
    const bool onPainting = point->x >= 0 && point->y >= 0 && point->x < m_nWidth - 1 && point->y < m_nHeight - 1;
    if (!onPainting || !under || under != m_pViewWidget || !m_pCompositeImage)
        return main ? main->GetPixelAt(q) : 0xFF000000u;
    PaintCell sample {};
    compositor->SampleComposite(&sample, m_pCompositeImage, this, static_cast<float>(point->x),
        static_cast<float>(point->y), currentLayerOnly, lit);
    return sample.colour;
}

int32_t CCanvas::ImportImageAsLayer(CImage* image)
{
    if (!image || !image->HasBuffer() || !m_pCompositeImage)
        return kResultBadArgument;
    // The stack places the image in the new layer itself (at its size and centred, or fitted into the
    // painting), so no region composite follows; an image without paint adds nothing and is no failure.
    const int32_t current = std::clamp(m_LayerManager.GetCurrent(), 0, std::max(m_LayerManager.GetCount() - 1, 0));
    if (current != m_LayerManager.GetCurrent())
        m_LayerManager.SetCurrentLayer(current);
    const int32_t r = m_LayerManager.ImportImageAsLayer(image);
    if (r != kResultOK)
        return r == kResultNotFound ? kResultOK : r;
    NotifyBackbone(ResourceIds::kMsgLayerEndTransform, reinterpret_cast<PXMsgWord>(this), 1, 0);
    return kResultOK;
}
