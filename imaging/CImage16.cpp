#include <imaging/CImage16.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>

CImage16::CImage16(RowAlignment rows)
    : CImageBase(16, rows)
{
}

CImage16::CImage16(int32_t width, int32_t height, RowAlignment rows)
    : CImageBase(16, rows)
{
    if (rows == RowAlignment::Aligned)
        CreateAligned(width, height);
    else
        Create(width, height);
}

CImage16::~CImage16() = default;

int32_t CImage16::GetFromRes(uint32_t, vCStream*, const vCResIndex*)
{
    LogError(kResultBadFormat, vCString(u"CImage16::GetFromRes"));
    return kResultOK;
}

int32_t CImage16::GetFromResByName(const vCString&, vCStream*, const vCResIndex*)
{
    LogError(kResultBadFormat, vCString(u"CImage16::GetFromRes"));
    return kResultOK;
}
