// The canvas's message set: the view's zoom, rotation, origin and flips, recomposites after a change,
// render requests, image imports and the queries the rest of the system asks the canvas through the
// backbone. A case either ends the message with its result or passes it on to the tracing manager and
// then the layer manager.

#include <canvas/CCanvas.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>

#include <app/CAppBase.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>

namespace {

// A new painting that failed for memory is tried once more at this size when it was larger.
constexpr int32_t kRetryWidth = 800;
constexpr int32_t kRetryHeight = 600;

template<typename T> T* Word(PXMsgWord word)
{
    return reinterpret_cast<T*>(word);
}

PXMsgWord WordOf(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

void RefreshOverlay(CCanvas* canvas)
{
    if (canvas->GetViewWidget())
        canvas->OverlayHost().RefreshOverlay();
}

void UpdateWidget(CWidget* widget)
{
    if (widget)
        (void)widget->Update(); // a failed redraw leaves a stale area the next draw repaints
}

bool IsTransformTool(int32_t toolId)
{
    return toolId == static_cast<int32_t>(ResourceIds::kToolMove)
        || toolId == static_cast<int32_t>(ResourceIds::kToolRotate)
        || toolId == static_cast<int32_t>(ResourceIds::kToolZoom);
}

int32_t IndexInStack(CLayerManager& manager, PXMsgWord word)
{
    const LayerArray& layers = manager.GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (WordOf(layers[i]) == word)
            return i;
    }
    return -1;
}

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

bool CCanvas::HandleCanvasMessage(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t set, int32_t* result)
{
    const PXMsgWord self = WordOf(this);
    switch (id) {
    case ResourceIds::kMsgNewPainting:
        *result = OnNewPaintingMessage(Word<CProjectInfo>(data));
        return *result != kResultOK;
    case ResourceIds::kMsgZoomOut:
    case ResourceIds::kMsgZoomIn:
        NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
        // The zoom step's answer only says whether the view moved.
        (void)StepZoom(id == ResourceIds::kMsgZoomIn ? 1 : 0);
        return false;
    case ResourceIds::kMsgSelectTool: {
        CToolBase* tool = nullptr;
        QueryBackbone(ResourceIds::kMsgCurrentTool, self, WordOf(&tool), 0);
        const int32_t toolId = tool ? ToolHost().GetToolId(tool) : 0;
        // A layer transform in progress is committed unless a transform tool takes over or the overlay
        // itself selected the tool.
        if (!OverlayHost().IsOverlaySender(sender) && !IsTransformTool(toolId))
            // Committing a transform cannot fail.
            (void)m_LayerManager.ApplyLayerTransform();
        m_pCurrentTool = tool;
        if (m_pViewWidget && tool && toolId == static_cast<int32_t>(ResourceIds::kToolSelection)
            && ToolHost().GetSelectionSubMode(tool) == CCanvasToolHost::kBrushSelection) {
            NotifyUI(ResourceIds::kMsgBeginChange, self, 0, 0);
            (void)m_pViewWidget->InvalidateFrame(0); // only marks the area; nothing is drawn here
        }
        return false;
    }
    case ResourceIds::kMsgForgetTool:
        m_pCurrentTool = nullptr;
        return false;
    case ResourceIds::kMsgLayerStackChanged:
        // The whole composite is stale; the redraw composites what it shows.
        if (m_pCompositeImage && m_pViewWidget && GetCompositor()) {
            MarkCompositeStale();
            RefreshView();
        }
        return false;
    case ResourceIds::kMsgDirtyRect:
        *result = OnDirtyRectMessage(sender, Word<const vCRect>(data));
        return *result != kResultOK;
    case ResourceIds::kMsgRenderLayer:
        if (data)
            // The request carries its own result.
            (void)OnRenderRequestMessage(Word<CCanvasLayerRenderRequest>(data));
        return false;
    case ResourceIds::kMsgCanvasImage:
        // The layer's colour and channel images; a failure ends the message with its code.
        *result = m_LayerManager.RenderLayerToImage(Word<LayerChannelRender>(data));
        return *result != kResultOK;
    case ResourceIds::kMsgImportImage:
        NotifyBackbone(ResourceIds::kMsgPaintingChanged, self, 0, 0);
        *result = ImportImageAsLayer(Word<CImage>(data));
        return *result != kResultOK;
    case ResourceIds::kMsgScaledComposite: {
        auto* image = Word<CImage>(data);
        if (!image || !image->HasBuffer() || !m_pCompositeImage)
            return false;
        if ((*result = CompleteComposite()) != kResultOK)
            return true;
        *result = ScaleImage(image, m_pCompositeImage, ResampleFilter::Box);
        return *result != kResultOK;
    }
    case ResourceIds::kMsgZoom:
        if (data) {
            if (set)
                ApplyZoomNotice(*Word<float>(data));
            else
                *Word<float>(data) = m_fZoom;
        }
        return false;
    case ResourceIds::kMsgRotation:
        if (data) {
            if (set)
                ApplyRotationNotice(*Word<float>(data));
            else
                *Word<float>(data) = m_fRotation;
        }
        return false;
    case ResourceIds::kMsgScrollBy:
        if (set && data) {
            const int32_t* d = Word<const int32_t>(data);
            NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
            const vCPoint to { m_rView.left + d[0], m_rView.top + d[1] };
            ScrollViewTo(&to);
        }
        return false;
    case ResourceIds::kMsgViewToCanvas:
        ViewToCanvas(Word<vCRPoint>(data));
        return false;
    case ResourceIds::kMsgCanvasToView:
        CanvasToView(Word<vCRPoint>(data));
        return false;
    case ResourceIds::kMsgFlipH:
    case ResourceIds::kMsgFlipV: {
        int32_t& flip = id == ResourceIds::kMsgFlipH ? m_bFlipH : m_bFlipV;
        if (!data)
            return false;
        if (!set) {
            *Word<int32_t>(data) = flip;
            return false;
        }
        RefreshOverlay(this);
        flip = *Word<const int32_t>(data);
        NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
        RefreshView();
        RefreshOverlay(this);
        UpdateWidget(m_pViewWidget);
        return false;
    }
    case ResourceIds::kMsgHalfTurn: {
        float turns = m_fRotation + 0.5f;
        if (turns >= 1.0f)
            turns -= 1.0f;
        NotifyBackbone(ResourceIds::kMsgViewChange, self, 0, 0);
        UpdateViewShadow(0);
        RefreshOverlay(this);
        NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
        SetViewRotation(turns, 0);
        RefreshOverlay(this);
        UpdateWidget(m_pViewWidget);
        NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
        return false;
    }
    case ResourceIds::kMsgFitView:
        if (m_pViewWidget && m_pViewWidget->GetParent() && CBackdrop::GetMainBackdrop())
            // Fitting the view cannot fail.
            (void)FitViewToWidget();
        return false;
    case ResourceIds::kMsgColourAtPoint:
        if (data && sender)
            *Word<uint32_t>(data) = ColourAtPoint(Word<const vCPoint>(sender));
        return false;
    case ResourceIds::kMsgReplayStarts:
        // A stroke end the tool still holds is finished before the history changes the layers; the
        // deferred end reports its own failure to the stroke's owner.
        (void)FinishHeldStrokeEnd();
        return false;
    case ResourceIds::kMsgBackground: {
        CBackdrop* main = CBackdrop::GetMainBackdrop();
        if (!main || !data)
            return false;
        if (!set) {
            *Word<uint32_t>(data) = main->GetFillColour();
            return false;
        }
        main->SetFillColour(*Word<const uint32_t>(data));
        // The colour is set; a failed redraw leaves stale areas the next full draw repaints.
        (void)main->InvalidateFrame(1);
        if (m_pViewWidget)
            (void)m_pViewWidget->InvalidateFrame(1);
        return false;
    }
    case ResourceIds::kMsgCurrentCanvas:
        if (!set && data)
            *Word<CCanvas*>(data) = this;
        *result = kResultOK;
        return true;
    case ResourceIds::kMsgPaneHiding:
        if (data != 1) {
            *result = kResultOK;
            return true;
        }
        return false;
    case ResourceIds::kMsgWheelPans:
        if (data) {
            if (set)
                m_nWheelPans = *Word<const int32_t>(data);
            else
                *Word<int32_t>(data) = m_nWheelPans;
        }
        return false;
    case ResourceIds::kMsgViewOrigin:
        if (!data)
            return false;
        if (!set) {
            *Word<vCPoint>(data) = { m_rView.left, m_rView.top };
            return false;
        }
        MoveViewOriginTo(Word<const vCPoint>(data));
        return false;
    default:
        return false;
    }
}

int32_t CCanvas::OnNewPaintingMessage(CProjectInfo* request)
{
    if (!request)
        return kResultBadArgument;
    NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(this), 0, 0);
    int32_t r = NewPainting(request);
    if (r == kResultOK) {
        r = AttachToWidget(nullptr);
        // Without an interface (the engine run headless: scripts, exports, tests) there is no canvas
        // area to show the painting in; the painting itself is made and stays usable.
        if (r == kResultBadArgument && !m_pViewWidget)
            r = kResultOK;
    }
    if (r == kResultOK)
        return r;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        // The caller gets r; a report not shown changes nothing.
        (void)app->ReportError(r, CLayerManager::InterfaceText(ResourceIds::kTextNewPaintingFailed));
    // A painting too large for the memory is tried once more at the size every device can hold; that
    // size itself is not retried.
    if ((r == kResultOutOfMemory || r == kResultCreateFailure)
        && (request->nWidth > kRetryWidth || request->nHeight > kRetryHeight)) {
        request->nWidth = kRetryWidth;
        request->nHeight = kRetryHeight;
        r = NotifyBackbone(ResourceIds::kMsgNewPainting, WordOf(this), WordOf(request), 0);
    }
    return r;
}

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
            NotifyBackbone(ResourceIds::kMsgStrokeEnded, WordOf(this), static_cast<PXMsgWord>(index), 0);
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

void CCanvas::ApplyZoomNotice(float zoom)
{
    UpdateViewShadow(0);
    RefreshOverlay(this);
    NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(this), 0, 0);
    SetZoom(zoom, 0);
    RefreshOverlay(this);
    UpdateWidget(m_pViewWidget);
}

void CCanvas::ApplyRotationNotice(float turns)
{
    UpdateViewShadow(0);
    RefreshOverlay(this);
    NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(this), 0, 0);
    SetViewRotation(turns, 0);
    RefreshOverlay(this);
    UpdateWidget(m_pViewWidget);
}

void CCanvas::MoveViewOriginTo(const vCPoint* origin)
{
    UpdateViewShadow(0);
    RefreshOverlay(this);
    NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(this), 0, 0);
    m_rView = { origin->x, origin->y, origin->x + m_rView.Width(), origin->y + m_rView.Height() };
    ClampViewToWidget(0);
    RefreshOverlay(this);
    if (m_pViewWidget)
        ToolHost().SyncCanvasSelection(this, m_pViewWidget->GetBackdrop());
}

void CCanvas::RefreshView()
{
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    if (!main)
        return;
    if (m_pViewWidget && m_rView.right > m_rView.left && m_rView.bottom > m_rView.top)
        RedrawViewRect(&m_rView, 0);
    (void)main->Update(); // a failed redraw leaves a stale area the next draw repaints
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
    NotifyBackbone(ResourceIds::kMsgLayerEndTransform, WordOf(this), 1, 0);
    return kResultOK;
}
