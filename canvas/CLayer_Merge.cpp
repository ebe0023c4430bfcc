#include <canvas/CLayer.h>

#include <foundation/ResultCode.h>

int32_t CompositeLayerInto(CLayer*, CLayerBase* const*, int32_t, int32_t, int32_t, vCProgress*)
{
    // FIXME: being written.
    return kResultBadFormat;
}
