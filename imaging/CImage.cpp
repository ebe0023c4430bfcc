#include <imaging/CImage.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CRLE.h>
#include <imaging/ImageCodec.h>
#include <imaging/ImageCopy.h>

CImage::CImage(RowAlignment rows)
    : CImageBase(32, rows)
{
}

CImage::CImage(int32_t width, int32_t height, RowAlignment rows)
    : CImageBase(32, rows)
{
    // A constructor cannot report: an image that found no memory has no buffer, which callers check.
    if (rows == RowAlignment::Aligned)
        (void)CreateAligned(width, height);
    else
        (void)Create(width, height);
}

CImage::CImage(const CImage* source)
    : CImageBase(32, source && source->HasAlignedRows() ? RowAlignment::Aligned : RowAlignment::Packed)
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

CImage::~CImage()
{
    DeleteMask();
}

int32_t CImage::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResource(this, id, stream, index);
}

int32_t CImage::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResourceByName(this, name, stream, index);
}

CImage* CImage::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    CImage* image = PXNew<CImage>();
    if (image && image->GetFromRes(id, stream, index) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

CImage* CImage::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    CImage* image = PXNew<CImage>();
    if (image && image->GetFromResByName(name, stream, index) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

CImage* CImage::FindOrLoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    auto isImage = [](const vCResourceObject* object) { return dynamic_cast<const CImage*>(object) != nullptr; };
    if (vCResourceObject* pooled = FindInImagePool(id, isImage))
        return static_cast<CImage*>(pooled);
    CImage* image = CreateFromRes(id, stream, index);
    if (image && AddToImagePool(image) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

void CImage::FreePixels()
{
    DeleteMask();
    CImageBase::FreePixels();
}

// Holds the pixels as a CRLE when its measure is below round(0.8 x width x height). The image is
// measured once (CodeImageIfSmaller) rather than again inside BuildFromImage. Aligned images are never
// compressed, and an image with a side under 9 never is, because the measure is then width x height.
int32_t CImage::Compress()
{
    if (m_bAlignedRows || IsCompressed())
        return kResultOK;
    DeleteMask();
    m_pMask = PXNew<CRLE>();
    if (!m_pMask)
        return kResultOutOfMemory;
    const int32_t result = CodeImageIfSmaller(*m_pMask, this);
    if (result != kResultOK || !m_pMask->IsCoded()) {
        DeleteMask();
        return result;
    }
    CImageBase::FreePixels();
    m_bValid = 1;
    return kResultOK;
}

bool CImage::IsCompressed() const
{
    return m_pMask != nullptr && m_pMask->IsCoded();
}

// Expands the mask into a new packed buffer, row by row from each row's start; the mask stays when
// the buffer cannot be allocated. The mask's reads are bounded by its block, so a damaged mask gives
// zeros, never a read past its end.
int32_t CImage::Decompress()
{
    if (m_bAlignedRows || !IsCompressed())
        return kResultOK;
    PXFree(m_pPixels);
    m_pPixels = nullptr;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(PXAlloc(rowBytes * static_cast<size_t>(m_nHeight)));
    if (!pixels && rowBytes * static_cast<size_t>(m_nHeight) != 0)
        return kResultOutOfMemory;
    for (int32_t y = 0; y < m_nHeight; ++y)
        m_pMask->ReadRow(y, reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * rowBytes), m_nWidth);
    m_pPixels = pixels;
    m_nRowBytes = static_cast<int32_t>(rowBytes);
    m_nRowPixels = m_nWidth;
    DeleteMask();
    m_bValid = 1;
    return kResultOK;
}

void CImage::DeleteMask()
{
    PXDelete(m_pMask);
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
