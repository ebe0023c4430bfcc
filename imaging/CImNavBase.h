#pragma once

#include <foundation/Verify.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <cstddef>
#include <cstdint>

class CImageBase;

// Direct access to a rectangle of an image's pixels. Constructing a navigator locks the rectangle
// (moved by the image's origin and clamped to the image) and publishes the address of its first pixel,
// its width and height and the image's row strides; destroying it unlocks the image. Callers test
// IsLocked, then walk rows from Pixels() with RowBytes(). Pixel (x, y) of the area, 0 <= x < Width()
// and 0 <= y < Height(), lies at Pixels() + y * RowBytes() + x * BytesPerPixel().
// Threads: a navigator is used by the thread that made it. Any number of navigators on any threads may
// lock the same image at once; the image must outlive them and must not be resized, freed, compressed
// or decompressed while they exist.
// Ownership: a short-lived local object of the function that uses it; it owns nothing.
class CImNavBase : public vCBaseObject {
public:
    // Locks rect of image, or the whole image when rect is null. A null image, an image without pixels
    // or a failing lock leaves the navigator unlocked with zero width and height.
    CImNavBase(CImageBase* image, const vCRect* rect);
    virtual ~CImNavBase();
    CImNavBase(const CImNavBase&) = delete;
    CImNavBase& operator=(const CImNavBase&) = delete;

    // Unlocks now instead of at destruction; the navigator can no longer be used.
    void Release();

    CImageBase* Image() const { return m_pImage; }
    bool IsLocked() const { return m_bLocked != 0; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    // The locked rectangle in image coordinates.
    const vCRect& Area() const { return m_area; }
    uint8_t* Pixels() const { return m_pPixels; }
    int32_t RowPixels() const { return m_nRowPixels; }
    int32_t RowBytes() const { return m_nRowBytes; }
    int32_t BytesPerPixel() const { return m_nBytesPerPixel; }
    // The first byte of row y of the area, 0 <= y < Height(), on a locked navigator; anything else stops
    // the process.
    uint8_t* RowAddress(int32_t y) const
    {
        VERIFY(m_bLocked && y >= 0 && y < m_nHeight && "test IsLocked and stay inside the locked rows");
        return m_pPixels + static_cast<ptrdiff_t>(y) * m_nRowBytes;
    }

protected:
    // Whether the locked image's pixels are pixelBytes wide: the typed helpers do nothing on an image
    // of another pixel size rather than read or write past its rows.
    bool HasPixelSize(int32_t pixelBytes) const { return m_bLocked && m_nBytesPerPixel == pixelBytes; }

    // The shared 8-bit interpolation step: from to toward by fraction/256 (fraction 0..255), rounding
    // by +127 in either direction so that the result never passes toward.
    static int32_t StepToward(int32_t from, int32_t toward, int32_t fraction)
    {
        if (toward >= from)
            return from + ((toward - from) * fraction + 127) / 256;
        return from - ((from - toward) * fraction + 127) / 256;
    }

    CImageBase* m_pImage { nullptr };
    int32_t m_bLocked { 0 };
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    vCRect m_area;
    vCRect* m_pArea { nullptr };
    uint8_t* m_pPixels { nullptr };
    int32_t m_nRowPixels { 0 };
    int32_t m_nRowBytes { 0 };
    int32_t m_nBytesPerPixel { 0 };
};
