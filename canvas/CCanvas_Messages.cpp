// The canvas's message set: a table of the messages the canvas answers (the view's zoom, rotation,
// origin and flips, recomposites after a change, render requests, image imports and the queries the rest
// of the system asks the canvas through the backbone) to their bodies. A body either ends the message
// with its result or passes it on to the tracing manager and then the layer manager. The cases that do
// the work themselves are CCanvas_MessageCases.cpp's.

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

// The canvas's own cases: each row of the table names a message and the body that answers it. A body
// answers true when it ends the message with *call.result, false when the message passes on to the
// tracing and layer managers.
struct CCanvas::CanvasMessages {
    // One message to the canvas: its words, and where a body that ends it puts its result.
    struct Call {
        uint32_t id;
        PXMsgWord sender;
        PXMsgWord data;
        int32_t set;
        int32_t* result;
    };
    using Body = bool (*)(CCanvas& canvas, const Call& call);
    struct Row {
        uint32_t id;
        Body body;
    };

    static const Row kRows[];
    static const Row* Find(uint32_t id);

    // Ends the message with code unless it is 0.
    static bool EndUnlessOK(const Call& call, int32_t code)
    {
        *call.result = code;
        return code != kResultOK;
    }

    // --- Painting and layers. ---

    static bool NewPainting(CCanvas& canvas, const Call& call)
    {
        return EndUnlessOK(call, canvas.OnNewPaintingMessage(Word<CProjectInfo>(call.data)));
    }

    static bool LayerStackChanged(CCanvas& canvas, const Call&)
    {
        // The whole composite is stale; the redraw composites what it shows.
        if (canvas.m_pCompositeImage && canvas.m_pViewWidget && canvas.GetCompositor()) {
            canvas.MarkCompositeStale();
            canvas.RefreshView();
        }
        return false;
    }

    static bool DirtyRect(CCanvas& canvas, const Call& call)
    {
        return EndUnlessOK(call, canvas.OnDirtyRectMessage(call.sender, Word<const vCRect>(call.data)));
    }

    static bool RenderLayer(CCanvas& canvas, const Call& call)
    {
        if (call.data)
            // The request carries its own result.
            (void)canvas.OnRenderRequestMessage(Word<CCanvasLayerRenderRequest>(call.data));
        return false;
    }

    static bool CanvasImage(CCanvas& canvas, const Call& call)
    {
        // The layer's colour and channel images; a failure ends the message with its code.
        return EndUnlessOK(call, canvas.m_LayerManager.RenderLayerToImage(Word<LayerChannelRender>(call.data)));
    }

    static bool ImportImage(CCanvas& canvas, const Call& call)
    {
        canvas.NotifyBackbone(ResourceIds::kMsgPaintingChanged, WordOf(&canvas), 0, 0);
        return EndUnlessOK(call, canvas.ImportImageAsLayer(Word<CImage>(call.data)));
    }

    static bool ScaledComposite(CCanvas& canvas, const Call& call)
    {
        auto* image = Word<CImage>(call.data);
        if (!image || !image->HasBuffer() || !canvas.m_pCompositeImage)
            return false;
        if ((*call.result = canvas.CompleteComposite()) != kResultOK)
            return true;
        return EndUnlessOK(call, ScaleImage(image, canvas.m_pCompositeImage, ResampleFilter::Box));
    }

    static bool ReplayStarts(CCanvas& canvas, const Call&)
    {
        // A stroke end the tool still holds is finished before the history changes the layers; the
        // deferred end reports its own failure to the stroke's owner.
        (void)canvas.FinishHeldStrokeEnd();
        return false;
    }

    // --- Tools. ---

    static bool SelectTool(CCanvas& canvas, const Call& call)
    {
        const PXMsgWord self = WordOf(&canvas);
        CToolBase* tool = nullptr;
        canvas.QueryBackbone(ResourceIds::kMsgCurrentTool, self, WordOf(&tool), 0);
        const int32_t toolId = tool ? canvas.ToolHost().GetToolId(tool) : 0;
        // A layer transform in progress is committed unless a transform tool takes over or the overlay
        // itself selected the tool.
        if (!canvas.OverlayHost().IsOverlaySender(call.sender) && !IsTransformTool(toolId))
            // Committing a transform cannot fail.
            (void)canvas.m_LayerManager.ApplyLayerTransform();
        canvas.m_pCurrentTool = tool;
        if (canvas.m_pViewWidget && tool && toolId == static_cast<int32_t>(ResourceIds::kToolSelection)
            && canvas.ToolHost().GetSelectionSubMode(tool) == CCanvasToolHost::kBrushSelection) {
            canvas.NotifyUI(ResourceIds::kMsgBeginChange, self, 0, 0);
            (void)canvas.m_pViewWidget->InvalidateFrame(0); // only marks the area; nothing is drawn here
        }
        return false;
    }

    static bool ForgetTool(CCanvas& canvas, const Call&)
    {
        canvas.m_pCurrentTool = nullptr;
        return false;
    }

    // --- The view. ---

    static bool ZoomStep(CCanvas& canvas, const Call& call)
    {
        canvas.NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(&canvas), 0, 0);
        // The zoom step's answer only says whether the view moved.
        (void)canvas.StepZoom(call.id == ResourceIds::kMsgZoomIn ? 1 : 0);
        return false;
    }

    static bool Zoom(CCanvas& canvas, const Call& call)
    {
        if (call.data) {
            if (call.set)
                canvas.ApplyZoomNotice(*Word<float>(call.data));
            else
                *Word<float>(call.data) = canvas.m_fZoom;
        }
        return false;
    }

    static bool Rotation(CCanvas& canvas, const Call& call)
    {
        if (call.data) {
            if (call.set)
                canvas.ApplyRotationNotice(*Word<float>(call.data));
            else
                *Word<float>(call.data) = canvas.m_fRotation;
        }
        return false;
    }

    static bool ScrollBy(CCanvas& canvas, const Call& call)
    {
        if (call.set && call.data) {
            const int32_t* d = Word<const int32_t>(call.data);
            canvas.NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(&canvas), 0, 0);
            const vCPoint to { canvas.m_rView.left + d[0], canvas.m_rView.top + d[1] };
            canvas.ScrollViewTo(&to);
        }
        return false;
    }

    static bool PointToCanvas(CCanvas& canvas, const Call& call)
    {
        canvas.ViewToCanvas(Word<vCRPoint>(call.data));
        return false;
    }

    static bool PointToView(CCanvas& canvas, const Call& call)
    {
        canvas.CanvasToView(Word<vCRPoint>(call.data));
        return false;
    }

    static bool Flip(CCanvas& canvas, const Call& call)
    {
        int32_t& flip = call.id == ResourceIds::kMsgFlipH ? canvas.m_bFlipH : canvas.m_bFlipV;
        if (!call.data)
            return false;
        if (!call.set) {
            *Word<int32_t>(call.data) = flip;
            return false;
        }
        RefreshOverlay(&canvas);
        flip = *Word<const int32_t>(call.data);
        canvas.NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(&canvas), 0, 0);
        canvas.RefreshView();
        RefreshOverlay(&canvas);
        UpdateWidget(canvas.m_pViewWidget);
        return false;
    }

    static bool HalfTurn(CCanvas& canvas, const Call&)
    {
        const PXMsgWord self = WordOf(&canvas);
        float turns = canvas.m_fRotation + 0.5f;
        if (turns >= 1.0f)
            turns -= 1.0f;
        canvas.NotifyBackbone(ResourceIds::kMsgViewChange, self, 0, 0);
        canvas.UpdateViewShadow(0);
        RefreshOverlay(&canvas);
        canvas.NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
        canvas.SetViewRotation(turns, 0);
        RefreshOverlay(&canvas);
        UpdateWidget(canvas.m_pViewWidget);
        canvas.NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
        return false;
    }

    static bool FitView(CCanvas& canvas, const Call&)
    {
        if (canvas.m_pViewWidget && canvas.m_pViewWidget->GetParent() && CBackdrop::GetMainBackdrop())
            // Fitting the view cannot fail.
            (void)canvas.FitViewToWidget();
        return false;
    }

    static bool ViewOrigin(CCanvas& canvas, const Call& call)
    {
        if (!call.data)
            return false;
        if (!call.set) {
            *Word<vCPoint>(call.data) = { canvas.m_rView.left, canvas.m_rView.top };
            return false;
        }
        canvas.MoveViewOriginTo(Word<const vCPoint>(call.data));
        return false;
    }

    static bool WheelPans(CCanvas& canvas, const Call& call)
    {
        if (call.data) {
            if (call.set)
                canvas.m_nWheelPans = *Word<const int32_t>(call.data);
            else
                *Word<int32_t>(call.data) = canvas.m_nWheelPans;
        }
        return false;
    }

    // --- Queries and the backdrop. ---

    static bool ColourAt(CCanvas& canvas, const Call& call)
    {
        if (call.data && call.sender)
            *Word<uint32_t>(call.data) = canvas.ColourAtPoint(Word<const vCPoint>(call.sender));
        return false;
    }

    static bool Background(CCanvas& canvas, const Call& call)
    {
        CBackdrop* main = CBackdrop::GetMainBackdrop();
        if (!main || !call.data)
            return false;
        if (!call.set) {
            *Word<uint32_t>(call.data) = main->GetFillColour();
            return false;
        }
        main->SetFillColour(*Word<const uint32_t>(call.data));
        // The colour is set; a failed redraw leaves stale areas the next full draw repaints.
        (void)main->InvalidateFrame(1);
        if (canvas.m_pViewWidget)
            (void)canvas.m_pViewWidget->InvalidateFrame(1);
        return false;
    }

    static bool CurrentCanvas(CCanvas& canvas, const Call& call)
    {
        if (!call.set && call.data)
            *Word<CCanvas*>(call.data) = &canvas;
        *call.result = kResultOK;
        return true;
    }

    static bool PaneHiding(CCanvas&, const Call& call)
    {
        if (call.data != 1) {
            *call.result = kResultOK;
            return true;
        }
        return false;
    }
};

const CCanvas::CanvasMessages::Row CCanvas::CanvasMessages::kRows[] = {
    { ResourceIds::kMsgNewPainting, NewPainting },
    { ResourceIds::kMsgZoomOut, ZoomStep },
    { ResourceIds::kMsgZoomIn, ZoomStep },
    { ResourceIds::kMsgSelectTool, SelectTool },
    { ResourceIds::kMsgForgetTool, ForgetTool },
    { ResourceIds::kMsgLayerStackChanged, LayerStackChanged },
    { ResourceIds::kMsgDirtyRect, DirtyRect },
    { ResourceIds::kMsgRenderLayer, RenderLayer },
    { ResourceIds::kMsgCanvasImage, CanvasImage },
    { ResourceIds::kMsgImportImage, ImportImage },
    { ResourceIds::kMsgScaledComposite, ScaledComposite },
    { ResourceIds::kMsgZoom, Zoom },
    { ResourceIds::kMsgRotation, Rotation },
    { ResourceIds::kMsgScrollBy, ScrollBy },
    { ResourceIds::kMsgViewToCanvas, PointToCanvas },
    { ResourceIds::kMsgCanvasToView, PointToView },
    { ResourceIds::kMsgFlipH, Flip },
    { ResourceIds::kMsgFlipV, Flip },
    { ResourceIds::kMsgHalfTurn, HalfTurn },
    { ResourceIds::kMsgFitView, FitView },
    { ResourceIds::kMsgColourAtPoint, ColourAt },
    { ResourceIds::kMsgReplayStarts, ReplayStarts },
    { ResourceIds::kMsgBackground, Background },
    { ResourceIds::kMsgCurrentCanvas, CurrentCanvas },
    { ResourceIds::kMsgPaneHiding, PaneHiding },
    { ResourceIds::kMsgWheelPans, WheelPans },
    { ResourceIds::kMsgViewOrigin, ViewOrigin },
};

const CCanvas::CanvasMessages::Row* CCanvas::CanvasMessages::Find(uint32_t id)
{
    const auto found = std::find_if(std::begin(kRows), std::end(kRows), [id](const Row& row) { return row.id == id; });
    return found == std::end(kRows) ? nullptr : found;
}

bool CCanvas::HandleCanvasMessage(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t set, int32_t* result)
{
    const CanvasMessages::Row* row = CanvasMessages::Find(id);
    if (!row)
        return false;
    return row->body(*this, CanvasMessages::Call { id, sender, data, set, result });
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
