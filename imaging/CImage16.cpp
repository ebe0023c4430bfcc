#include <imaging/CImage16.h>

#include <imaging/ImageCodec.h>

CImage16::CImage16(RowAlignment rows)
    : CImageBase(16, rows)
{
}

CImage16::CImage16(int32_t width, int32_t height, RowAlignment rows)
    : CImageBase(16, rows)
{
    // A constructor cannot report: an image that found no memory has no buffer, which callers check.
    if (rows == RowAlignment::Aligned)
        (void)CreateAligned(width, height);
    else
        (void)Create(width, height);
}

CImage16::~CImage16() = default;

int32_t CImage16::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResource(this, id, stream, index);
}

int32_t CImage16::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResourceByName(this, name, stream, index);
}
