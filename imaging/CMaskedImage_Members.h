#pragma once

// The members of CMaskedImage, included only by the source file that makes an image class's copy.

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CMaskedImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/RunLengthMask.h>

template<typename Image, typename RunMask, typename Pixel> CMaskedImage<Image, RunMask, Pixel>::~CMaskedImage()
{
    DeleteMask();
}

template<typename Image, typename RunMask, typename Pixel>
int32_t CMaskedImage<Image, RunMask, Pixel>::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResource(this, id, stream, index);
}

template<typename Image, typename RunMask, typename Pixel>
int32_t CMaskedImage<Image, RunMask, Pixel>::GetFromResByName(
    const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return LoadImageResourceByName(this, name, stream, index);
}

// A new image loaded by load(image); null, with the image deleted, when the load fails.
template<typename Image, typename Load> Image* NewLoadedImage(Load load)
{
    Image* image = Image::NewForLoad();
    if (image && load(*image) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

template<typename Image, typename RunMask, typename Pixel>
Image* CMaskedImage<Image, RunMask, Pixel>::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewLoadedImage<Image>([&](Image& image) { return image.GetFromRes(id, stream, index); });
}

template<typename Image, typename RunMask, typename Pixel>
Image* CMaskedImage<Image, RunMask, Pixel>::CreateFromResByName(
    const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewLoadedImage<Image>([&](Image& image) { return image.GetFromResByName(name, stream, index); });
}

template<typename Image, typename RunMask, typename Pixel>
Image* CMaskedImage<Image, RunMask, Pixel>::FindOrLoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    auto isImage = [](const vCResourceObject* object) { return dynamic_cast<const Image*>(object) != nullptr; };
    if (vCResourceObject* pooled = FindInImagePool(id, isImage))
        return static_cast<Image*>(pooled);
    Image* image = CreateFromRes(id, stream, index);
    if (image && AddToImagePool(image) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

template<typename Image, typename RunMask, typename Pixel> void CMaskedImage<Image, RunMask, Pixel>::FreePixels()
{
    DeleteMask();
    CImageBase::FreePixels();
}

// Holds the pixels as a mask when its measure is below round(0.8 x width x height). The image is
// measured once (CodeImageIfSmaller) rather than again inside BuildFromImage. Aligned images are never
// compressed, and an image with a side under 9 never is, because the measure is then width x height.
template<typename Image, typename RunMask, typename Pixel> int32_t CMaskedImage<Image, RunMask, Pixel>::Compress()
{
    if (m_bAlignedRows || IsCompressed())
        return kResultOK;
    DeleteMask();
    m_pMask = PXNew<RunMask>();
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

template<typename Image, typename RunMask, typename Pixel>
bool CMaskedImage<Image, RunMask, Pixel>::IsCompressed() const
{
    return m_pMask != nullptr && m_pMask->IsCoded();
}

// Expands the mask into a new packed buffer, row by row from each row's start; the mask stays when
// the buffer cannot be allocated. The mask's reads are bounded by its block, so a damaged mask gives
// zeros, never a read past its end.
template<typename Image, typename RunMask, typename Pixel> int32_t CMaskedImage<Image, RunMask, Pixel>::Decompress()
{
    if (m_bAlignedRows || !IsCompressed())
        return kResultOK;
    PXFree(m_pPixels);
    m_pPixels = nullptr;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * sizeof(Pixel);
    uint8_t* pixels = static_cast<uint8_t*>(PXAlloc(rowBytes * static_cast<size_t>(m_nHeight)));
    if (!pixels && rowBytes * static_cast<size_t>(m_nHeight) != 0)
        return kResultOutOfMemory;
    for (int32_t y = 0; y < m_nHeight; ++y)
        m_pMask->ReadRow(y, reinterpret_cast<Pixel*>(pixels + static_cast<size_t>(y) * rowBytes), m_nWidth);
    m_pPixels = pixels;
    m_nRowBytes = static_cast<int32_t>(rowBytes);
    m_nRowPixels = m_nWidth;
    DeleteMask();
    m_bValid = 1;
    return kResultOK;
}

template<typename Image, typename RunMask, typename Pixel> void CMaskedImage<Image, RunMask, Pixel>::DeleteMask()
{
    PXDelete(m_pMask);
    m_pMask = nullptr;
}
