#include <imaging/CImage.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>

CImage::CImage(RowAlignment rows)
    : CImageBase(32, rows)
{
}

CImage::CImage(int32_t width, int32_t height, RowAlignment rows)
    : CImageBase(32, rows)
{
    if (rows == RowAlignment::Aligned)
        CreateAligned(width, height);
    else
        Create(width, height);
}

CImage::~CImage()
{
    DeleteMask();
}

void CImage::FreePixels()
{
    DeleteMask();
    CImageBase::FreePixels();
}

// FIXME: the run-length form (CRLE) is not built yet. Until it is, a 32-bit image is never
// compressed: Compress keeps the buffer, IsCompressed is false and Decompress has nothing to do.
int32_t CImage::Compress()
{
    return kResultOK;
}

bool CImage::IsCompressed() const
{
    return m_pMask != nullptr;
}

int32_t CImage::Decompress()
{
    return kResultOK;
}

// FIXME: delete the CRLE here once it exists; no code sets the mask before then.
void CImage::DeleteMask()
{
    m_pMask = nullptr;
}

// Each writer copies the source word first, so a source that is the destination itself is safe.
void WritePixelKeepAlpha(uint32_t* destination, const uint32_t* source)
{
    uint32_t colour = *source;
    CPixel::BlendOverKeepAlpha(*destination, colour);
}

void WritePixelAlphaKeepAlpha(uint32_t* destination, uint32_t alpha, const uint32_t* source)
{
    uint32_t colour = *source;
    CPixel::MixColour(*destination, alpha, colour);
}

void WritePixelComposite(uint32_t* destination, const uint32_t* source)
{
    uint32_t colour = *source;
    CPixel::BlendOver(*destination, colour >> 24, colour);
}

void WritePixelAlphaComposite(uint32_t* destination, uint32_t alpha, const uint32_t* source)
{
    uint32_t colour = *source;
    CPixel::BlendOver(*destination, alpha, colour);
}

PixelWriteProc PixelWriteHook = WritePixelKeepAlpha;
PixelWriteAlphaProc PixelWriteAlphaHook = WritePixelAlphaKeepAlpha;
