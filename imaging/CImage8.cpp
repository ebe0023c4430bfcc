#include <imaging/CImage8.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CRLE8.h>
#include <imaging/ImageCodec.h>

CImage8::CImage8()
    : CImageBase(8, RowAlignment::Packed)
{
}

CImage8::CImage8(int32_t width, int32_t height)
    : CImageBase(8, RowAlignment::Packed)
{
    // A constructor cannot report: an image that found no memory has no buffer, which callers check.
    (void)Create(width, height);
}

CImage8::~CImage8()
{
    DeleteMask();
}

int32_t CImage8::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResource(this, id, stream, index);
}

int32_t CImage8::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResourceByName(this, name, stream, index);
}

CImage8* CImage8::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    CImage8* image = PXNew<CImage8>(10, 10);
    if (image && image->GetFromRes(id, stream, index) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

CImage8* CImage8::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    CImage8* image = PXNew<CImage8>(10, 10);
    if (image && image->GetFromResByName(name, stream, index) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

CImage8* CImage8::FindOrLoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    auto isImage8 = [](const vCResourceObject* object) { return dynamic_cast<const CImage8*>(object) != nullptr; };
    if (vCResourceObject* pooled = FindInImagePool(id, isImage8))
        return static_cast<CImage8*>(pooled);
    CImage8* image = CreateFromRes(id, stream, index);
    if (image && AddToImagePool(image) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

void CImage8::FreePixels()
{
    DeleteMask();
    CImageBase::FreePixels();
}

// Holds the pixels as a CRLE8 when its measure is below round(0.8 x width x height). The image is
// measured once (CodeImageIfSmaller) rather than again inside BuildFromImage. Aligned images are never
// compressed, and an image with a side under 9 never is, because the measure is then width x height.
int32_t CImage8::Compress()
{
    if (m_bAlignedRows || IsCompressed())
        return kResultOK;
    DeleteMask();
    m_pMask = PXNew<CRLE8>();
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

bool CImage8::IsCompressed() const
{
    return m_pMask != nullptr && m_pMask->IsCoded();
}

// Expands the mask into a new packed buffer, row by row from each row's start; the mask stays when
// the buffer cannot be allocated. The mask's reads are bounded by its block, so a damaged mask gives
// zeros, never a read past its end.
int32_t CImage8::Decompress()
{
    if (m_bAlignedRows || !IsCompressed())
        return kResultOK;
    PXFree(m_pPixels);
    m_pPixels = nullptr;
    const size_t rowBytes = static_cast<size_t>(m_nWidth);
    uint8_t* pixels = static_cast<uint8_t*>(PXAlloc(rowBytes * static_cast<size_t>(m_nHeight)));
    if (!pixels && rowBytes * static_cast<size_t>(m_nHeight) != 0)
        return kResultOutOfMemory;
    for (int32_t y = 0; y < m_nHeight; ++y)
        m_pMask->ReadRow(y, pixels + static_cast<size_t>(y) * rowBytes, m_nWidth);
    m_pPixels = pixels;
    m_nRowBytes = static_cast<int32_t>(rowBytes);
    m_nRowPixels = m_nWidth;
    DeleteMask();
    m_bValid = 1;
    return kResultOK;
}

void CImage8::DeleteMask()
{
    PXDelete(m_pMask);
    m_pMask = nullptr;
}
