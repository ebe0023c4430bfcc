#include <imaging/CImage16.h>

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
