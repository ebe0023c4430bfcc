#include <canvas/CColouredPaperInfo.h>

#include <foundation/ResultCode.h>

// FIXME: the chunk's writer and reader follow.
int32_t CColouredPaperInfo::WriteChunk(vCStream*, int32_t) const
{
    return kResultUnavailable;
}
int32_t CColouredPaperInfo::ReadChunk(vCStream*, int64_t, float)
{
    return kResultUnavailable;
}
void CColouredPaperInfo::ReleaseGrain()
{
    pGrain = nullptr;
}
