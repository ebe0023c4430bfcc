#include <canvas/CCanvas.h>

// FIXME: the view transform (mappings, zoom and rotation with their clamps, origin, fitting, scrolling,
// the shadow and the invalidation of view areas) is not built yet. Until it is, a zoom is only stored
// and the view asks nothing to be redrawn.

void CCanvas::SetZoom(float zoom, int32_t)
{
    m_fZoom = zoom;
}

void CCanvas::UpdateViewShadow(int32_t) { }

void CCanvas::RedrawView(int32_t) { }
