#include <canvas/CCanvas.h>

#include <foundation/ResultCode.h>

// FIXME: attaching to the view widget (its hooks, the first composite, the later fit) is not built yet;
// until it is the canvas takes no widget and answers 10 (not supported).

int32_t CCanvas::AttachToWidget(CWidget*)
{
    return kResultBadFormat;
}

// The pointer hooks of the view widget hand the touch-stroke protocol to the tools' driver, which the
// tools' library installs (the canvas cannot reach the tools itself). Without a driver they do nothing.

int32_t CCanvas::LeftDownHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->LeftDown(static_cast<CCanvas*>(context), widget, handled, point) : kResultOK;
}

int32_t CCanvas::LeftUpHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->LeftUp(static_cast<CCanvas*>(context), widget, handled, point) : kResultOK;
}

int32_t CCanvas::MouseMoveHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->MouseMove(static_cast<CCanvas*>(context), widget, handled, point) : kResultOK;
}

int32_t CCanvas::HeartbeatHook(void* context, CWidget* widget)
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->Heartbeat(static_cast<CCanvas*>(context), widget) : kResultOK;
}

int32_t CCanvas::PrepareLayerForTool(CToolBase* tool, intptr_t* handled, vCPoint* point)
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->PrepareLayerForTool(this, tool, handled, point) : 2;
}

int32_t CCanvas::SampleUnderPointer()
{
    CCanvasTouchStrokes* strokes = CCanvasTouchStrokes::Get();
    return strokes ? strokes->SampleUnderPointer(this) : kResultOK;
}
