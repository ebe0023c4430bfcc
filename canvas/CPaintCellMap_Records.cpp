#include <canvas/CPaintCellMap.h>

#include <foundation/ResultCode.h>

int32_t CPaintCellMap::EncodeRows(vCStream*, CPaintCellNav*, CImNav16*, int32_t, int32_t, int32_t, int32_t)
{
    return kResultBadFormat;
}

int32_t CPaintCellMap::DecodeRawRows(CPaintCellNav*, const uint8_t*, int32_t, int32_t, int32_t)
{
    return kResultBadFormat;
}

int32_t CPaintCellMap::DecodeRunRows(CPaintCellNav*, const uint8_t*, int64_t, int32_t, int32_t*, int64_t*, int64_t*)
{
    return kResultBadFormat;
}
