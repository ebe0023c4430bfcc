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
    // The selection tool selects nothing (its selection stays empty, whatever its select mode), so no
    // tool is ever in brush selection.
    return 0;
}

void CanvasToolWords::SyncCanvasSelection(CCanvas*, CBackdrop*)
{
    // The selection tool's answer to a move of the view changes nothing: it draws no selection.
}
