#include <canvas/CCanvas.h>

#include <foundation/ResultCode.h>

// FIXME: attaching to the view widget (its hooks, the first composite, the later fit) is not built yet;
// until it is the canvas takes no widget and answers 10 (not supported).

int32_t CCanvas::AttachToWidget(CWidget*)
{
    return kResultBadFormat;
}
