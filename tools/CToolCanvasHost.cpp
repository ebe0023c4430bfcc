#include <tools/CToolCanvasHost.h>

#include <tools/CToolBase.h>

int32_t CanvasToolWords::GetToolId(CToolBase* tool)
{
    return tool ? tool->GetToolID() : 0;
}

int32_t CanvasToolWords::HasDeferredEnd(CToolBase* tool)
{
    return tool ? tool->HasDeferredEnd() : 0;
}

void CanvasToolWords::ClearPendingPoint(CToolBase* tool)
{
    if (tool)
        tool->ClearStepsRendered();
}

int32_t CanvasToolWords::GetSelectionSubMode(CToolBase*)
{
    // FIXME: the selection tool's sub-mode once the selection tool exists; no tool has one until then.
    return 0;
}

void CanvasToolWords::SyncCanvasSelection(CCanvas*, CBackdrop*)
{
    // FIXME: the selection tool follows a move of the view once it exists; there is nothing to follow.
}
