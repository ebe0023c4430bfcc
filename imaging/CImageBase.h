#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCResourceObject.h>

#include <cstddef>
#include <cstdint>

class vCResIndex;
class vCStream;
class vCString;

// Whether each row of an image is padded to a multiple of 4 bytes.
enum class RowAlignment : int32_t { Packed = 0, Aligned = 1 };

// The target rectangle of CImageBase::DrawToContext, in the platform view's points.
struct ImageDrawTarget {
    int16_t top { 0 };
    int16_t left { 0 };
    int16_t bottom { 0 };
    int16_t right { 0 };
};

// What a platform drawing layer receives from CImageBase::DrawToContext: the locked pixels of the
// clipped source rectangle, handed over unconverted (32-bit pixels as BGRA bytes, straight alpha).
struct ImageDrawRequest {
    void* context { nullptr }; // the platform drawing context the caller passed
    const uint8_t* pixels { nullptr }; // first pixel of the clipped source rectangle
    int32_t columns { 0 };
    int32_t rows { 0 };
    int32_t rowBytes { 0 };
    int32_t bitsPerPixel { 0 };
    vCPoint destination; // in pixels, measured from the bottom of the view
    ImageDrawTarget target; // the view's bounds in points; flip vertically by its height when >= 1
};
using ImageDrawProc = void (*)(const ImageDrawRequest& request);

// The platform's image drawer, installed once on the main thread by the window layer when its first
// engine view is made. Null until then: DrawToContext then draws nothing.
extern ImageDrawProc gImageDrawHook;

// A raster of width x height pixels of bitsPerPixel bits (any multiple of 8: 32 for CImage, 16 for
// CImage16, 8 for CImage8, 64 for the canvas's cell tiles). Pixel (x, y) lies at byte offset
// y * rowBytes + x * bytesPerPixel of the buffer; rows are packed, or padded to 4 bytes when created
// aligned. The pixels are reached only through navigators (CImNavBase), which lock a rectangle.
// Threads: images carry no lock. Any number of navigators on any threads may lock one image at once:
// locking only reads the image, because the strides are computed when the image is created. Creating,
// resizing, clearing, freeing, compressing and decompressing must not overlap with any navigator on
// the image; callers ensure that (main thread or their own locks).
// Ownership: whoever creates an image deletes it, unless a resource pool took it. The image owns its
// pixel buffer, allocated through the memory hooks.
// Images are resources of type 'imag': CImage and CImage8 load themselves from a resource file, where
// an image is an encoded PNG or JPEG byte string (GetFromRes, GetFromResByName).
class CImageBase : public vCResourceObject {
public:
    static constexpr uint32_t kResourceType = 'imag';

    // The largest width or height an image may have. Pixel offsets up to 32767 rows of 32767 64-bit
    // pixels still fit in 64-bit arithmetic; row bytes fit in 32 bits.
    static constexpr int32_t kMaxSide = 32767;
    // The application's resource pool of shared images and masks.
    static constexpr int32_t kImagePool = 1;

    ~CImageBase() override;
    CImageBase(const CImageBase&) = delete;
    CImageBase& operator=(const CImageBase&) = delete;

    // Frees the buffer and clears valid; the size is kept.
    virtual void FreePixels();
    // With the current size: Clear. Otherwise Create. 0, 5 or 6.
    [[nodiscard]] virtual int32_t SetSize(int32_t width, int32_t height);
    [[nodiscard]] virtual int32_t SetSizeFromPoint(const vCPoint& size);
    // width * bytesPerPixel, rounded up to a multiple of 4 when the rows are aligned.
    virtual int32_t GetRowBytes() const;
    // Loads the image resource with that ID (or name) from a stream holding a resource file, through
    // the index when one is given; a null stream means the application's resource file and its index
    // (see LoadImageResource). Each class says what it loads; here, for pixel sizes no resource holds,
    // nothing is loaded and the result is 10.
    [[nodiscard]] virtual int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // LockPixelsAt (out, null).
    [[nodiscard]] virtual int32_t LockPixels(void** out);
    [[nodiscard]] virtual int32_t UnlockPixels();
    // Zeroes every pixel. An image that has a size but no buffer (freed or compressed) gets a new,
    // zeroed buffer of that size. 0, or 5 when that allocation fails (the image is then left without
    // pixels: never with its old picture).
    [[nodiscard]] virtual int32_t Clear();
    // Run-length compression of the pixels. Here: nothing to do, 0 (false).
    [[nodiscard]] virtual int32_t Compress();
    virtual bool IsCompressed() const;
    [[nodiscard]] virtual int32_t Decompress();
    // Hands the clipped source rectangle to the platform's image drawer (gImageDrawHook), which draws
    // it at destination. Always 0; nothing is drawn for an empty or unlockable area.
    [[nodiscard]] virtual int32_t DrawToContext(
        void* context, const vCRect& source, const vCPoint& destination, const ImageDrawTarget& target);
    // out = the address of pixel point (or of the first pixel when point is null). The point must lie
    // inside the image. 0, or 1 with a null out when the image has no buffer. Changes nothing in the
    // image, so any number of threads may lock at once.
    [[nodiscard]] virtual int32_t LockPixelsAt(void** out, const vCPoint* point);
    // Nothing to undo for images in memory; 0.
    [[nodiscard]] virtual int32_t UnlockPixelsAt(const vCPoint* point);
    // Discards the pixels (and any compressed form), then allocates width x height zeroed pixels with
    // packed rows. 0; 6 when a side is negative or above kMaxSide (the image is then left as it was);
    // 5 when the allocation fails (the image is then left without pixels).
    [[nodiscard]] virtual int32_t Create(int32_t width, int32_t height);
    // As Create with rows padded to a multiple of 4 bytes.
    [[nodiscard]] virtual int32_t CreateAligned(int32_t width, int32_t height);
    // As Create or CreateAligned, but the pixels are left as the allocator gives them (only the
    // padding bytes at the ends of aligned rows are zeroed), for a loader that writes every pixel
    // next: zeroing a picture's worth of memory first would cost a pass over it for nothing.
    [[nodiscard]] int32_t CreateForOverwrite(int32_t width, int32_t height, RowAlignment rows);
    // Discards this image's pixels (and any compressed form) and takes over those of source, an
    // uncompressed image of the same depth, which is left without pixels. Lets a loader fill a scratch
    // image and hand it over only once the load succeeded. 6 (nothing changed) for another depth, a
    // compressed source or the image itself.
    [[nodiscard]] int32_t AdoptPixels(CImageBase& source);

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    int32_t BitsPerPixel() const { return m_nBitsPerPixel; }
    int32_t BytesPerPixel() const { return m_nBytesPerPixel; }
    bool IsValid() const { return m_bValid != 0; }
    bool HasAlignedRows() const { return m_bAlignedRows != 0; }
    bool HasBuffer() const { return m_pPixels != nullptr; }
    // The strides, fixed when the image is created.
    int32_t RowBytes() const { return m_nRowBytes; }
    int32_t RowPixels() const { return m_nRowPixels; }
    // Added to every rectangle a navigator is given for this image. Widgets that render into the image
    // with shifted coordinates set it for that time and restore it; never while navigators are open.
    const vCPoint& Origin() const { return m_ptOrigin; }
    void SetOrigin(const vCPoint& origin) { m_ptOrigin = origin; }

protected:
    CImageBase(int32_t bitsPerPixel, RowAlignment rows);

    // The first object in the application's shared image pool (pool 1) with that ID that isOfClass
    // accepts (the pool holds 32-bit images and 8-bit masks side by side, possibly with the same ID);
    // null when there is none, no application or no such pool.
    static vCResourceObject* FindInImagePool(uint32_t id, bool (*isOfClass)(const vCResourceObject*));
    // Hands a loaded image (made with PXNew) to pool 1, which then owns it. 0; 6 without an
    // application or pool; 5 when the pool cannot grow. On failure the image stays its caller's.
    [[nodiscard]] static int32_t AddToImagePool(CImageBase* image);

    // Create, CreateAligned and CreateForOverwrite.
    enum class Fill { Zeroed, PaddingOnly };
    [[nodiscard]] int32_t Allocate(int32_t width, int32_t height, RowAlignment rows, Fill fill);

    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    int32_t m_nBitsPerPixel { 0 };
    int32_t m_bValid { 0 };
    int32_t m_bAlignedRows { 0 };
    vCPoint m_ptOrigin;
    uint8_t* m_pPixels { nullptr };
    int32_t m_nRowBytes { 0 };
    int32_t m_nRowPixels { 0 };
    int32_t m_nBytesPerPixel { 0 };
};
