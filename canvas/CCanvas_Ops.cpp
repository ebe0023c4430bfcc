#include <canvas/CCanvas.h>
#include <canvas/CPX3Renderer.h>

#include <foundation/ResultCode.h>

// FIXME: recompositing a rectangle or a layer's area, rendering one layer, exporting and sampling the
// composite are not built yet; until they are they answer 10 (not supported) and sampling finds nothing.

int32_t CCanvas::RecompositeAndRedraw(const vCRect*, int32_t)
{
    return kResultBadFormat;
}

int32_t CCanvas::RenderLayerComposite(int32_t, int32_t, int32_t)
{
    return kResultBadFormat;
}

int32_t CCanvas::RenderLayerInto(CCanvasLayerRenderRequest*, const vCRect*)
{
    return kResultBadFormat;
}

int32_t CCanvas::ExportComposite(vCStream*, int32_t)
{
    return kResultBadFormat;
}

int32_t CCanvas::RecompositeLayerArea(CLayerBase*)
{
    return kResultBadFormat;
}

void CPX3Renderer::SampleComposite(PaintCell* out, CImage*, CCanvas*, float, float, int32_t, int32_t)
{
    if (out)
        *out = PaintCell {};
}
