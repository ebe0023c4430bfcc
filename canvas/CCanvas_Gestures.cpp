// The canvas's view input besides one-finger strokes: a two-finger pinch zooms and pans with a live
// preview and changes the view once at its end, a two-finger tap fits the painting to the screen, a
// three-finger tap opens a touched sticker or toggles the clear-canvas mode, the wheel pans or zooms,
// and the move, rotate and zoom tools take presses of their own.

#include <canvas/CCanvas.h>

#include <canvas/CLayerBase.h>
#include <canvas/CanvasViewGeometry.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The zoom range of a pinch and of the wheel.
constexpr float kPinchZoomMin = 0.3f;
constexpr float kWheelZoomMin = 0.05f;
constexpr float kGestureZoomMax = 8.0f;
// The preview is updated at most this often after its start.
constexpr uint32_t kPreviewIntervalMs = 40;

PXMsgWord WordOf(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

void RecordTransformWhileRecording(CCanvas* canvas)
{
    if (canvas->ScriptHost().GetScriptState() == CCanvasScriptHost::kScriptRecording)
        canvas->ScriptHost().RecordCanvasTransform(canvas);
}

void RefreshOverlay(CCanvas* canvas)
{
    if (canvas->GetViewWidget())
        canvas->OverlayHost().RefreshOverlay();
}

void SuspendMainUpdates(int32_t suspend)
{
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        main->SuspendUpdates(suspend);
}

bool CommandDown()
{
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    return app && app->IsCommandDown();
}

vCRect Moved(const vCRect& r, int32_t dx, int32_t dy)
{
    return { r.left + dx, r.top + dy, r.right + dx, r.bottom + dy };
}

// The view widget is modal on its backdrop for the length of a press.
class ModalScope {
public:
    explicit ModalScope(CWidget* view)
        : m_backdrop(view ? view->GetBackdrop() : nullptr)
    {
        if (m_backdrop && m_backdrop->PushModal(m_backdrop) != kResultOK)
            m_backdrop = nullptr;
    }
    ~ModalScope()
    {
        if (m_backdrop)
            m_backdrop->PopModal();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    CBackdrop* m_backdrop;
};

// The drag of a press runs while the pointer button is held, which this platform never reports, so no
// drag step follows the press.
void WaitForPointerRelease()
{
    while (IsPointerButtonDown()) { }
}

// The drag of a rotate or zoom press: the view widget is modal while it runs, and the backbone hears
// that the view changes when it starts (data 0) and when the pointer is let go (data 1).
void WaitOutViewDrag(CCanvas* canvas)
{
    ModalScope modal(canvas->GetViewWidget());
    canvas->NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(canvas), 0, 0);
    WaitForPointerRelease();
    canvas->NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(canvas), 1, 0);
}

} // namespace

// --- Pinch. ---

int32_t CCanvas::GestureHook(
    void* context, CWidget*, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
{
    auto* canvas = static_cast<CCanvas*>(context);
    if (!canvas)
        return kResultOK;
    const bool endDeferred
        = canvas->m_Stroke.m_pStrokeTool && canvas->ToolHost().HasDeferredEnd(canvas->m_Stroke.m_pStrokeTool);
    if (!endDeferred && data)
        canvas->PinchStep(point, *data, phase);
    if (handled)
        *handled = reinterpret_cast<intptr_t>(canvas->m_pViewWidget);
    return kResultOK;
}

void CCanvas::PinchStep(vCPoint point, const CGestureData& data, int32_t phase)
{
    if (phase == 0) {
        PinchBegin();
        return;
    }
    if (phase != 1 && phase != 2)
        return;
    // Gesture data that is not a number counts as no change (no scale, no pan).
    const float scale = std::isfinite(data.scale) ? data.scale : 1.0f;
    const float dx = std::isfinite(data.dx) ? data.dx : 0.0f;
    const float dy = std::isfinite(data.dy) ? data.dy : 0.0f;
    const float z = std::clamp(m_Pinch.baseZoom * scale, kPinchZoomMin, kGestureZoomMax);
    const vCRect target = PinchTarget(point, z, dx, dy);
    if (z != m_Pinch.lastZoom || dx != m_Pinch.lastDx || dy != m_Pinch.lastDy)
        PinchPreview(target, z, dx, dy);
    if (phase == 2)
        PinchEnd(target, z);
}

void CCanvas::PinchBegin()
{
    SPinch& pinch = m_Pinch;
    CTransformOverlayHost& overlay = OverlayHost();
    pinch.baseZoom = m_fZoom;
    pinch.lastZoom = m_fZoom;
    pinch.lastDx = 0.0f;
    pinch.lastDy = 0.0f;
    m_bViewGesture = 1;
    pinch.overlayWasShowing = overlay.IsOverlayShowing();
    NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 0, 0);
    overlay.ShowOverlay(0, 1);
    pinch.started = 0;
}

vCRect CCanvas::PinchTarget(vCPoint point, float z, float dx, float dy) const
{
    // The painting point under the fingers stays under them:
    //   L' = P.x - round(nw (P.x - L0) / w0), T' = P.y - round(nh (P.y - T0) / h0)
    // with (L0, T0, w0, h0) the view rectangle moved by the rounded pan and nw x nh the new size.
    const vCRect moved = Moved(m_rView, RoundHalfAway(dx), RoundHalfAway(dy));
    const double w0 = std::max(moved.Width(), 1);
    const double h0 = std::max(moved.Height(), 1);
    const int32_t nw = RoundHalfAway(static_cast<double>(m_nWidth) * static_cast<double>(z));
    const int32_t nh = RoundHalfAway(static_cast<double>(m_nHeight) * static_cast<double>(z));
    const int32_t left = point.x - RoundHalfAway(nw * static_cast<double>(point.x - moved.left) / w0);
    const int32_t top = point.y - RoundHalfAway(nh * static_cast<double>(point.y - moved.top) / h0);
    vCRect target { left, top, left + nw, top + nh };
    if (m_pViewWidget)
        target = ClampViewRectToWidget(target, m_fRotation, m_pViewWidget->GetWidth(), m_pViewWidget->GetHeight());
    return target;
}

void CCanvas::PinchPreview(const vCRect& target, float z, float dx, float dy)
{
    SPinch& pinch = m_Pinch;
    CCanvasZoomHost& zoom = ZoomHost();
    const vCRPoint offset { static_cast<float>(((target.left + target.right) >> 1) - m_nWidth / 2),
        static_cast<float>(((target.top + target.bottom) >> 1) - m_nHeight / 2) };
    pinch.lastZoom = z;
    pinch.lastDx = dx;
    pinch.lastDy = dy;
    if (!pinch.started) {
        // The preview scales the whole composite; a block that cannot be made shows clear.
        (void)CompleteComposite();
        zoom.StartZoomPreview(m_pCompositeImage,
            static_cast<float>(static_cast<double>(m_fRotation) * 2.0 * std::numbers::pi), offset, z);
        // From now on the view widget draws only the background until the gesture ends.
        if (m_pViewWidget)
            (void)m_pViewWidget->InvalidateFrame(1); // a failed redraw is repainted by the next full draw
        pinch.started = 1;
        pinch.previewTimer.Restart();
    } else if (pinch.previewTimer.GetElapsedMs() > kPreviewIntervalMs) {
        zoom.ContinueZoomPreview(offset, z);
        pinch.previewTimer.Restart();
    }
    float readout = z;
    NotifyUI(ResourceIds::kMsgZoomReadout, WordOf(this), WordOf(&readout), 0);
}

void CCanvas::PinchEnd(const vCRect& target, float z)
{
    // The end: the view changes once.
    const PXMsgWord self = WordOf(this);
    m_rView = target;
    if (z != m_fZoom) {
        m_fZoom = z;
        float readout = z;
        NotifyUI(ResourceIds::kMsgZoomReadout, self, WordOf(&readout), 0);
    }
    if (m_pViewWidget) {
        RefreshOverlay(this);
        (void)m_pViewWidget->Update(); // a failed redraw leaves a stale area the next draw repaints
    }
    if (m_Pinch.overlayWasShowing)
        OverlayHost().ShowOverlay(1, 1);
    NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
    m_bViewGesture = 0;
    m_bShadowStale = 1;
    if (m_pViewWidget)
        (void)m_pViewWidget->InvalidateFrame(0); // only marks the area; nothing is drawn here
    UpdateViewShadow(1);
    ZoomHost().EndZoomPreview();
}

// --- Taps. ---

int32_t CCanvas::MiddleDownHook(void* context, CWidget*, intptr_t*, vCPoint)
{
    auto* canvas = static_cast<CCanvas*>(context);
    if (!canvas || canvas->ScriptHost().GetScriptState() == CCanvasScriptHost::kScriptPlaying)
        return kResultOK;
    // The backbone fits the view, keeping its rotation while the tap flag is set.
    canvas->m_bTwoFingerTap = 1;
    canvas->NotifyBackbone(ResourceIds::kMsgFitView, 0, 0, 0);
    canvas->m_bTwoFingerTap = 0;
    RecordTransformWhileRecording(canvas);
    return kResultOK;
}

int32_t CCanvas::RightDownHook(void* context, CWidget*, intptr_t* handled, vCPoint point)
{
    auto* canvas = static_cast<CCanvas*>(context);
    if (!canvas || !canvas->m_Stroke.m_bIdle)
        return kResultOK;
    if (handled)
        *handled = reinterpret_cast<intptr_t>(canvas->m_pViewWidget);
    CLayerManager& layers = canvas->m_LayerManager;
    if (layers.GetCount() > 0) {
        const int32_t index = std::clamp(layers.GetCurrent(), 0, layers.GetCount() - 1);
        if (index != layers.GetCurrent())
            layers.SetCurrentLayer(index);
        CLayerBase* layer = layers.GetLayers()[index];
        if (layer && layer->GetType() == kLayerTypeSticker) {
            if (layer->IsLockAll() || layer->IsPaintLocked() || layer->IsPositionLocked())
                return layer->NotifyUI(ResourceIds::kMsgLayerLockedNotice, WordOf(layer), 0, 0);
            vCPoint at = point;
            if (canvas->m_pViewWidget)
                canvas->m_pViewWidget->LocalToBackdrop(at);
            vCRPoint p { static_cast<float>(at.x), static_cast<float>(at.y) };
            canvas->ViewToCanvas(&p);
            const int32_t instance = canvas->StickerHost().HitStickerInstance(layer, p);
            if (instance >= 0)
                return canvas->StickerHost().OpenStickerInstance(canvas, layer, index, instance);
        }
    }
    canvas->m_bViewGesture = 1;
    {
        ModalScope modal(canvas->m_pViewWidget);
        AllCursorsHiddenGuard hidden;
        WaitForPointerRelease();
    }
    canvas->m_bViewGesture = 0;
    return canvas->InterfaceHost().ExecuteCommand(ResourceIds::kCmdToggleClearCanvasMode, WordOf(canvas));
}

// --- Wheel. ---

int32_t CCanvas::WheelHook(void* context, CWidget*, intptr_t* handled, vCPoint, vCPoint delta)
{
    auto* canvas = static_cast<CCanvas*>(context);
    if (!canvas || canvas->ScriptHost().GetScriptState() == CCanvasScriptHost::kScriptPlaying)
        return kResultOK;
    canvas->WheelStep(delta);
    if (handled)
        *handled = reinterpret_cast<intptr_t>(canvas->m_pViewWidget);
    RecordTransformWhileRecording(canvas);
    return kResultOK;
}

void CCanvas::WheelStep(vCPoint delta)
{
    const PXMsgWord self = WordOf(this);
    NotifyBackbone(ResourceIds::kMsgViewReset, self, 0, 0);
    UpdateViewShadow(0);
    if (!CommandDown() && m_nWheelPans) {
        // Three wheel units move the painting by one pixel (integer division, toward zero).
        const int32_t dx = -delta.x / 3;
        const int32_t dy = -delta.y / 3;
        SuspendMainUpdates(1);
        NotifyBackbone(ResourceIds::kMsgViewChange, self, 0, 0);
        RefreshOverlay(this);
        m_rView = Moved(m_rView, dx, dy);
        m_rViewBounds = Moved(m_rViewBounds, dx, dy);
        m_rShadow = Moved(m_rShadow, dx, dy);
        ClampViewToWidget(0);
        NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
        RefreshOverlay(this);
        SuspendMainUpdates(0);
        UpdateViewShadow(1);
        return;
    }
    // z = zoom - 0.001 zoom dy, within the wheel's range.
    float z = std::clamp(m_fZoom - 0.001f * m_fZoom * static_cast<float>(delta.y), kWheelZoomMin, kGestureZoomMax);
    if (z == m_fZoom)
        return;
    SuspendMainUpdates(1);
    NotifyBackbone(ResourceIds::kMsgViewChange, self, 0, 0);
    RefreshOverlay(this);
    // The canvas's own handler applies the zoom notice.
    NotifyBackbone(ResourceIds::kMsgZoom, self, WordOf(&z), 0);
    NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
    RefreshOverlay(this);
    SuspendMainUpdates(0);
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        (void)main->Update(); // a failed redraw leaves a stale area the next draw repaints
}

// --- Transform-tool presses. ---

int32_t CCanvas::DragMoveTool(CToolBase*)
{
    m_bViewGesture = 1;
    if (CPenInput* pen = GetPenInput())
        pen->SetDragLoopFlag(1);
    {
        ModalScope modal(m_pViewWidget);
        NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 0, 0);
        const int32_t overlayWasShowing = OverlayHost().IsOverlayShowing();
        {
            AllCursorsHiddenGuard hidden;
            WaitForPointerRelease();
        }
        if (overlayWasShowing)
            OverlayHost().ShowOverlay(1, 1);
        UpdateViewShadow(1);
        NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 1, 0);
    }
    m_bViewGesture = 0;
    return kResultOK;
}

int32_t CCanvas::DragRotateTool(CToolBase*)
{
    if (m_pViewWidget)
        m_pViewWidget->SetActive(1);
    m_bViewGesture = 1;
    if (CPenInput* pen = GetPenInput())
        pen->SetDragLoopFlag(1);
    WaitOutViewDrag(this);
    UpdateViewShadow(1);
    m_bViewGesture = 0;
    return kResultOK;
}

int32_t CCanvas::DragZoomTool(CToolBase*)
{
    m_bViewGesture = 1;
    if (CPenInput* pen = GetPenInput())
        pen->SetDragLoopFlag(1);
    WaitOutViewDrag(this);
    UpdateViewShadow(1);
    RecordTransformWhileRecording(this);
    m_bViewGesture = 0;
    return kResultOK;
}
