#include <canvas/CCanvas.h>

#include <app/CUIManagerHost.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

namespace {
// The canvas area of the main backdrop.
constexpr uint32_t kCanvasAreaId = 5;
} // namespace

// The first call takes the view widget: the canvas installs its hooks there (with itself as their
// context), shows the widget, composites the whole painting and has the widget redrawn. Every later
// call fits the view to the widget instead.
// A null widget is looked up as widget 5 (the canvas area) of the interface manager's tree, its main
// backdrop; without an interface manager or that widget the result is 6.
int32_t CCanvas::AttachToWidget(CWidget* widget)
{
    if (m_pViewWidget)
        return FitViewOnAttach();
    if (!widget) {
        auto* ui = dynamic_cast<CUIManagerHost*>(GetUITarget());
        CBackdrop* root = ui ? ui->GetMainBackdrop() : nullptr;
        widget = root ? root->FindByID(kCanvasAreaId) : nullptr;
    }
    if (!widget)
        return kResultBadArgument;
    m_bViewGesture = 0;
    m_pViewWidget = widget;
    widget->Hooks().SetLeftDownHook(&CCanvas::LeftDownHook, this);
    widget->Hooks().SetLeftUpHook(&CCanvas::LeftUpHook, this);
    widget->Hooks().SetMouseMoveHook(&CCanvas::MouseMoveHook, this);
    widget->Hooks().SetRightDownHook(&CCanvas::RightDownHook, this);
    widget->Hooks().SetMiddleDownHook(&CCanvas::MiddleDownHook, this);
    widget->Hooks().SetDrawHook(&CCanvas::DrawHook, this);
    widget->Hooks().SetWheelHook(&CCanvas::WheelHook, this);
    widget->Hooks().SetHeartbeatHook(&CCanvas::HeartbeatHook, this);
    widget->Hooks().SetGestureHook(&CCanvas::GestureHook, this);
    // Showing a widget cannot fail, and no redraw is asked for here.
    (void)widget->SetVisible(1, 0);
    CPX3Renderer* compositor = GetCompositor();
    if (m_pCompositeImage && compositor) {
        if (int32_t result = compositor->Composite(m_pCompositeImage, this, 1, 0, -1, nullptr, 0))
            return result;
        ClearStaleBlocks();
    }
    // Only marks the area; an area not marked is repainted by the next full draw.
    (void)widget->InvalidateFrame(0);
    return kResultOK;
}

// The pointer hooks of the view widget hand the touch-stroke protocol to the tools' driver, which the
// canvas's host hands out (the canvas cannot reach the tools itself). Without a driver they do nothing.

int32_t CCanvas::LeftDownHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    auto* canvas = static_cast<CCanvas*>(context);
    CCanvasTouchStrokes* strokes = canvas ? canvas->ToolHost().GetTouchStrokes() : nullptr;
    // Where a stroke starts, auto trace takes the tracing image's colour there as the current colour.
    if (strokes)
        (void)canvas->m_TracingManager.PickColourAt(&point); // the pick always answers 0
    return strokes ? strokes->LeftDown(canvas, widget, handled, point) : kResultOK;
}

int32_t CCanvas::LeftUpHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    auto* canvas = static_cast<CCanvas*>(context);
    CCanvasTouchStrokes* strokes = canvas ? canvas->ToolHost().GetTouchStrokes() : nullptr;
    return strokes ? strokes->LeftUp(canvas, widget, handled, point) : kResultOK;
}

int32_t CCanvas::MouseMoveHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    auto* canvas = static_cast<CCanvas*>(context);
    CCanvasTouchStrokes* strokes = canvas ? canvas->ToolHost().GetTouchStrokes() : nullptr;
    return strokes ? strokes->MouseMove(canvas, widget, handled, point) : kResultOK;
}

int32_t CCanvas::HeartbeatHook(void* context, CWidget* widget)
{
    auto* canvas = static_cast<CCanvas*>(context);
    CCanvasTouchStrokes* strokes = canvas ? canvas->ToolHost().GetTouchStrokes() : nullptr;
    return strokes ? strokes->Heartbeat(canvas, widget) : kResultOK;
}

int32_t CCanvas::FinishHeldStrokeEnd()
{
    if (!m_Stroke.m_pStrokeTool || !ToolHost().HasDeferredEnd(m_Stroke.m_pStrokeTool))
        return kResultOK;
    // Without the pending-point flag the heartbeat takes no further sample and finishes the end.
    ToolHost().ClearPendingPoint(m_Stroke.m_pStrokeTool);
    return HeartbeatHook(this, m_pViewWidget);
}

int32_t CCanvas::PrepareLayerForTool(CToolBase* tool, intptr_t* handled, vCPoint* point)
{
    CCanvasTouchStrokes* strokes = ToolHost().GetTouchStrokes();
    return strokes ? strokes->PrepareLayerForTool(this, tool, handled, point) : 2;
}

int32_t CCanvas::SampleUnderPointer()
{
    CCanvasTouchStrokes* strokes = ToolHost().GetTouchStrokes();
    return strokes ? strokes->SampleUnderPointer(this) : kResultOK;
}
