// The canvas's message set: view changes, recomposites, render requests, imports and the queries the
// rest of the system asks the canvas through the backbone.

#include <canvas/CCanvas.h>

#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>

namespace {

constexpr uint32_t kMsgRecomposite = 0xFF001001u;

} // namespace

int32_t CCanvas::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    int32_t result = kResultOK;
    if (HandleCanvasMessage(id, sender, data, extra, set, &result))
        return result;
    if (int32_t answer = m_TracingManager.OnMessage(id, sender, data, extra, set))
        return answer;
    return m_LayerManager.OnMessage(id, sender, data, extra, set);
}

bool CCanvas::HandleCanvasMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t, int32_t* result)
{
    // FIXME: being built; only the composite after a change of the stack so far.
    if (id == kMsgRecomposite && m_pCompositeImage && m_pViewWidget) {
        if (CPX3Renderer* compositor = GetCompositor()) {
            if ((*result = compositor->Composite(m_pCompositeImage, this, 1, 0, -1, nullptr, 0)) != 0)
                return true;
            RefreshView();
        }
    }
    return false;
}

int32_t CCanvas::OnNewPaintingMessage(CProjectInfo*)
{
    return kResultUnavailable;
}

int32_t CCanvas::OnDirtyRectMessage(PXMsgWord, const vCRect*)
{
    return kResultUnavailable;
}

int32_t CCanvas::OnRenderRequestMessage(CCanvasLayerRenderRequest*)
{
    return kResultUnavailable;
}

void CCanvas::ApplyZoomNotice(float) { }

void CCanvas::ApplyRotationNotice(float) { }

void CCanvas::MoveViewOriginTo(const vCPoint*) { }

void CCanvas::RefreshView()
{
    RedrawView(1);
}

uint32_t CCanvas::ColourAtPoint(const vCPoint*)
{
    return 0xFF000000u;
}

int32_t CCanvas::ImportImageAsLayer(CImage*)
{
    return kResultUnavailable;
}
