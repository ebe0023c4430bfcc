/*
 * Both calls ignore the stroke point and reach their stub only for a canvas that has a view
 * widget.
 */
#include <canvas/CCanvasHost.h>

#include <canvas/CCanvas.h>
#include <foundation/StencilHooks.h>

int32_t CCanvasHost::BeginSymmetryStroke(CCanvas* canvas, const CStrokePoint&)
{
    if (canvas && canvas->GetViewWidget())
        SymmetryBeginStrokeStub();
    return kResultOK;
}

int32_t CCanvasHost::GetSymmetryPoints(CCanvas* canvas, const CStrokePoint&, std::vector<vCRPoint>* out)
{
    // Emptied before the canvas check, so a null canvas also leaves no old points.
    if (out)
        out->clear();
    if (canvas && canvas->GetViewWidget())
        return SymmetryPointsStub();
    return kResultOK;
}
