#include <canvas/CPaintCellMap.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>

// FIXME: being written.
int32_t CPaintCellMap::Resize(const PaintingResizeRecord&)
{
    return kResultBadFormat;
}

int32_t CPaintCellMap::Rotate90(int32_t)
{
    return kResultBadFormat;
}

int32_t CPaintCellMap::Transform(const LayerTransformRecord&, int32_t, int32_t, CImage16*)
{
    return kResultBadFormat;
}

int32_t ResampleCells(CPaintCellNav*, CPaintCellNav*, int32_t)
{
    return kResultBadFormat;
}

int32_t TransformCells(CPaintCellNav*, CPaintCellNav*, const LayerTransformRecord&, CImage16*)
{
    return kResultBadFormat;
}
