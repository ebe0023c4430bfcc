/*
 * Manages the pixel buffer of an image together with the size, strides and valid flag that
 * describe it. In this code a buffer comes from Allocate, which the Create functions share, or is
 * taken from another image by AdoptPixels, and FreePixels gives it up. LockPixelsAt turns a point
 * into an address from the stored strides without changing the image, and DrawToContext uses it to
 * pass a clipped rectangle to the installed drawer. A size can outlive its buffer, so Clear can
 * allocate again from the remembered width and height.
 */
#include <imaging/CImageBase.h>

#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>

#include <algorithm>
#include <cstring>
#include <utility>

ImageDrawProc gImageDrawHook = nullptr;

CImageBase::CImageBase(int32_t bitsPerPixel, RowAlignment rows)
    : m_nBitsPerPixel(bitsPerPixel)
    , m_bAlignedRows(rows == RowAlignment::Aligned ? 1 : 0)
    , m_nBytesPerPixel(bitsPerPixel / 8)
{
    SetType(kResourceType);
}

// Frees the buffer directly: by now a virtual FreePixels would no longer reach a subclass version.
CImageBase::~CImageBase()
{
    // Subclasses have freed their compressed forms in their own destructors.
    PXFree(m_pPixels);
}

void CImageBase::FreePixels()
{
    // The pointer and the valid flag are reset together, so later locks fail cleanly and the
    // destructor does not free the same buffer twice.
    PXFree(m_pPixels);
    m_pPixels = nullptr;
    m_bValid = 0;
}

int32_t CImageBase::AdoptPixels(CImageBase& source)
{
    // Every refusal comes before FreePixels, so a failed call leaves both images as they were.
    // Equal depth matters because the strides are taken over unchanged, while this image keeps its
    // own bytes per pixel.
    if (&source == this || source.m_nBitsPerPixel != m_nBitsPerPixel || source.IsCompressed())
        return kResultBadArgument;
    FreePixels();
    // Each exchange takes the value and leaves zero or null behind, so exactly one image owns the
    // buffer afterwards. The origin is not transferred.
    m_nWidth = std::exchange(source.m_nWidth, 0);
    m_nHeight = std::exchange(source.m_nHeight, 0);
    m_bAlignedRows = source.m_bAlignedRows;
    m_nRowBytes = std::exchange(source.m_nRowBytes, 0);
    m_nRowPixels = std::exchange(source.m_nRowPixels, 0);
    m_pPixels = std::exchange(source.m_pPixels, nullptr);
    m_bValid = std::exchange(source.m_bValid, 0);
    return kResultOK;
}

int32_t CImageBase::SetSize(int32_t width, int32_t height)
{
    // An unchanged size keeps the existing buffer and its row alignment; a different size goes
    // through Create and so ends with packed rows.
    if (width == m_nWidth && height == m_nHeight)
        return Clear();
    return Create(width, height);
}

int32_t CImageBase::SetSizeFromPoint(const vCPoint& size)
{
    return SetSize(size.x, size.y);
}

int32_t CImageBase::GetRowBytes() const
{
    return m_nRowBytes;
}

int32_t CImageBase::GetFromRes(uint32_t, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

int32_t CImageBase::GetFromResByName(const vCString&, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

vCResourceObject* CImageBase::FindInImagePool(uint32_t id, bool (*isOfClass)(const vCResourceObject*))
{
    vCAppServices* app = GetGlobalApp();
    CResourcePool* pool = app ? app->GetResourcePool(kImagePool) : nullptr;
    if (!pool)
        return nullptr;
    for (int32_t i = 0; i < pool->GetCount(); ++i) {
        vCResourceObject* object = pool->GetAt(i);
        // An ID alone does not identify an entry, so a match of the wrong class is passed over and
        // the search goes on.
        if (object && object->GetID() == id && isOfClass(object))
            return object;
    }
    return nullptr;
}

int32_t CImageBase::AddToImagePool(CImageBase* image)
{
    vCAppServices* app = GetGlobalApp();
    CResourcePool* pool = app ? app->GetResourcePool(kImagePool) : nullptr;
    if (!pool || !image)
        return kResultBadArgument;
    return pool->Add(image);
}

int32_t CImageBase::LockPixels(void** out)
{
    return LockPixelsAt(out, nullptr);
}

int32_t CImageBase::UnlockPixels()
{
    return UnlockPixelsAt(nullptr);
}

int32_t CImageBase::Clear()
{
    if (!m_pPixels) {
        // Freed or compressed: the old picture must not survive a clear, so start from new zeroed
        // pixels of the same size (Create drops any compressed form first).
        return m_bAlignedRows ? CreateAligned(m_nWidth, m_nHeight) : Create(m_nWidth, m_nHeight);
    }
    // Counts whole rows by their stride, so the padding of aligned rows is zeroed too.
    std::memset(m_pPixels, 0, static_cast<size_t>(m_nHeight) * static_cast<size_t>(m_nRowBytes));
    return kResultOK;
}

int32_t CImageBase::Compress()
{
    return kResultOK;
}

bool CImageBase::IsCompressed() const
{
    return false;
}

int32_t CImageBase::Decompress()
{
    return kResultOK;
}

int32_t CImageBase::DrawToContext(
    void* context, const vCRect& source, const vCPoint& destination, const ImageDrawTarget& target)
{
    // Clips to the image: columns -5 to 20 of an image 10 pixels wide become 0 to 10. The lock
    // below does no range check of its own and relies on this.
    vCRect clipped { std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, m_nWidth),
        std::min(source.bottom, m_nHeight) };
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return kResultOK;
    vCPoint corner { clipped.left, clipped.top };
    void* pixels = nullptr;
    if (LockPixelsAt(&pixels, &corner) || !pixels)
        return kResultOK;
    if (ImageDrawProc draw = gImageDrawHook) {
        ImageDrawRequest request;
        request.context = context;
        request.pixels = static_cast<const uint8_t*>(pixels);
        request.columns = clipped.right - clipped.left;
        request.rows = clipped.bottom - clipped.top;
        // The stride of the whole image, not of the clipped part: for 10 columns out of a packed
        // 32-bit image 100 pixels wide it is 400, not 40.
        request.rowBytes = m_nRowBytes;
        request.bitsPerPixel = m_nBitsPerPixel;
        request.destination = destination;
        request.target = target;
        draw(request);
    }
    return UnlockPixelsAt(&corner);
}

int32_t CImageBase::LockPixelsAt(void** out, const vCPoint* point)
{
    *out = nullptr;
    if (!m_bValid || !m_pPixels)
        return kResultFailure;
    uint8_t* address = m_pPixels;
    if (point) {
        // Widened before multiplying so that large offsets do not overflow 32 bits. In a packed
        // 32-bit image 100 pixels wide, point (3, 2) lies at 2 x 400 + 3 x 4 = 812.
        address += static_cast<ptrdiff_t>(point->y) * m_nRowBytes + static_cast<ptrdiff_t>(point->x) * m_nBytesPerPixel;
    }
    *out = address;
    return kResultOK;
}

int32_t CImageBase::UnlockPixelsAt(const vCPoint*)
{
    return kResultOK;
}

int32_t CImageBase::Create(int32_t width, int32_t height)
{
    return Allocate(width, height, RowAlignment::Packed, Fill::Zeroed);
}

int32_t CImageBase::CreateAligned(int32_t width, int32_t height)
{
    return Allocate(width, height, RowAlignment::Aligned, Fill::Zeroed);
}

int32_t CImageBase::CreateForOverwrite(int32_t width, int32_t height, RowAlignment rows)
{
    return Allocate(width, height, rows, Fill::PaddingOnly);
}

// Sizes are checked and computed in 64 bits before anything is freed or allocated: at most kMaxSide
// rows of kMaxSide pixels, so row bytes stay far below 2^31 and the buffer size cannot wrap.
int32_t CImageBase::Allocate(int32_t width, int32_t height, RowAlignment rows, Fill fill)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || m_nBytesPerPixel <= 0)
        return kResultBadArgument;
    int64_t rowBytes = static_cast<int64_t>(width) * m_nBytesPerPixel;
    // Rounds up to the next multiple of 4: 5 bytes become 8, while 4 stay 4.
    if (rows == RowAlignment::Aligned)
        rowBytes = (rowBytes + 3) & ~int64_t { 3 };
    const int64_t byteCount = rowBytes * height;
    // Matters where size_t has 32 bits: the largest image with 64-bit pixels needs about 8.6
    // billion bytes.
    if (static_cast<uint64_t>(byteCount) > SIZE_MAX)
        return kResultOutOfMemory;

    // From here on the old picture is gone, even if the allocation fails. The size is recorded
    // before allocating, so a later Clear can try again with it.
    FreePixels();
    m_nWidth = width;
    m_nHeight = height;
    m_bAlignedRows = rows == RowAlignment::Aligned ? 1 : 0;
    m_nRowBytes = static_cast<int32_t>(rowBytes);
    m_nRowPixels = m_nRowBytes / m_nBytesPerPixel;
    m_pPixels = static_cast<uint8_t*>(PXAlloc(static_cast<size_t>(byteCount)));
    if (!m_pPixels)
        return kResultOutOfMemory;
    const int64_t pixelBytes = static_cast<int64_t>(width) * m_nBytesPerPixel;
    if (fill == Fill::Zeroed)
        std::memset(m_pPixels, 0, static_cast<size_t>(byteCount));
    else if (rowBytes > pixelBytes) {
        // Zeroes just the tail of each row: with 5 pixel bytes in a row of 8, bytes 5 to 7.
        for (int64_t y = 0; y < height; ++y)
            std::memset(m_pPixels + y * rowBytes + pixelBytes, 0, static_cast<size_t>(rowBytes - pixelBytes));
    }
    m_bValid = 1;
    return kResultOK;
}
