#include <imaging/CImage.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CMaskedImage_Members.h>
#include <imaging/CRLE.h>
#include <imaging/ImageCopy.h>

template class CMaskedImage<CImage, CRLE, uint32_t>;

CImage::CImage(RowAlignment rows)
    : CMaskedImage(32, rows)
{
}

CImage::CImage(int32_t width, int32_t height, RowAlignment rows)
    : CMaskedImage(32, rows)
{
    // A constructor cannot report: an image that found no memory has no buffer, which callers check.
    if (rows == RowAlignment::Aligned)
        (void)CreateAligned(width, height);
    else
        (void)Create(width, height);
}

CImage::CImage(const CImage* source)
    : CMaskedImage(32, source && source->HasAlignedRows() ? RowAlignment::Aligned : RowAlignment::Packed)
{
    if (!source || !source->IsValid())
        return;
    const int32_t width = source->Width();
    const int32_t height = source->Height();
    if ((m_bAlignedRows ? CreateAligned(width, height) : Create(width, height)) != kResultOK)
        return;
    // CopyImage only reads its source (a compressed source through cursors of its own), so the
    // source is not changed even though the function takes it as a plain pointer.
    if (CopyImage(this, const_cast<CImage*>(source)) != kResultOK)
        FreePixels();
}

CImage* CImage::NewForLoad()
{
    return PXNew<CImage>();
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
