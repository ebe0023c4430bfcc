#include <imaging/CImage8.h>

#include <foundation/ResultCode.h>

CImage8::CImage8()
    : CImageBase(8, RowAlignment::Packed)
{
}

CImage8::CImage8(int32_t width, int32_t height)
    : CImageBase(8, RowAlignment::Packed)
{
    Create(width, height);
}

CImage8::~CImage8()
{
    DeleteMask();
}

void CImage8::FreePixels()
{
    DeleteMask();
    CImageBase::FreePixels();
}

// FIXME: the run-length form (CRLE8) is not built yet. Until it is, an 8-bit image is never
// compressed: Compress keeps the buffer, IsCompressed is false and Decompress has nothing to do.
int32_t CImage8::Compress()
{
    return kResultOK;
}

bool CImage8::IsCompressed() const
{
    return m_pMask != nullptr;
}

int32_t CImage8::Decompress()
{
    return kResultOK;
}

// FIXME: delete the CRLE8 here once it exists; no code sets the mask before then.
void CImage8::DeleteMask()
{
    m_pMask = nullptr;
}
