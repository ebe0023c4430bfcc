#include <imaging/CImage8.h>

#include <foundation/vCMemory.h>
#include <imaging/CMaskedImage_Members.h>
#include <imaging/CRLE8.h>

template class CMaskedImage<CImage8, CRLE8, uint8_t>;

CImage8::CImage8()
    : CMaskedImage(8, RowAlignment::Packed)
{
}

CImage8::CImage8(int32_t width, int32_t height)
    : CMaskedImage(8, RowAlignment::Packed)
{
    // A constructor cannot report: an image that found no memory has no buffer, which callers check.
    (void)Create(width, height);
}

CImage8* CImage8::NewForLoad()
{
    return PXNew<CImage8>(10, 10);
}
