/*
 * Lends out work buffers that later renders reuse, allocating only when a request exceeds what is
 * already held. Images grow in both dimensions through one shared helper, while span arrays track
 * a capacity per index. Failure reaches the caller as null.
 */
#include <stickers/StickerRenderScratch.h>

#include <foundation/ResultCode.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// image grown to at least width x height (never shrunk, so placements of alternating shapes settle on
// one buffer); false when memory runs out (the image is then left without pixels).
bool Grow(CImageBase& image, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    if (image.HasBuffer() && image.IsValid() && image.Width() >= width && image.Height() >= height)
        return true;
    // Takes the larger of old and new per side: a 100 x 50 image asked for 40 x 80 becomes 100 x
    // 80.
    const int32_t w = image.HasBuffer() ? std::max(image.Width(), width) : width;
    const int32_t h = image.HasBuffer() ? std::max(image.Height(), height) : height;
    return image.CreateForOverwrite(w, h, RowAlignment::Packed) == kResultOK;
}

int64_t BytesOf(const CImageBase& image)
{
    // Widened before multiplying, so large images don't overflow 32 bits.
    return image.HasBuffer() ? static_cast<int64_t>(image.RowBytes()) * image.Height() : 0;
}

} // namespace

CImage* StickerRenderScratch::Colour(int32_t width, int32_t height)
{
    return Grow(m_colour, width, height) ? &m_colour : nullptr;
}

CImage8* StickerRenderScratch::Map(int32_t index, int32_t width, int32_t height)
{
    if (index < 0 || index >= 3)
        return nullptr;
    return Grow(m_maps[index], width, height) ? &m_maps[index] : nullptr;
}

CImage16* StickerRenderScratch::Mask(int32_t width, int32_t height)
{
    return Grow(m_mask, width, height) ? &m_mask : nullptr;
}

int32_t* StickerRenderScratch::Spans(int32_t index, int32_t count)
{
    if (index < 0 || index >= kSpanKinds)
        return nullptr;
    if (count > m_spanCount[index]) {
        // Growing discards the old values and invalidates pointers from earlier calls with this
        // index.
        m_spans[index].reset(new (std::nothrow) int32_t[2 * static_cast<size_t>(count)]);
        // Zero after a failed allocation, so the next call tries again.
        m_spanCount[index] = m_spans[index] ? count : 0;
    }
    return m_spans[index] ? m_spans[index].get() : nullptr;
}

int64_t StickerRenderScratch::Bytes() const
{
    // Span counts of 100, 50 and 0 add 2 x 150 x 4 = 1200 bytes.
    return BytesOf(m_colour) + BytesOf(m_maps[0]) + BytesOf(m_maps[1]) + BytesOf(m_maps[2]) + BytesOf(m_mask)
        + 2 * int64_t { m_spanCount[0] + m_spanCount[1] + m_spanCount[2] } * static_cast<int64_t>(sizeof(int32_t));
}

void StickerRenderScratch::Release()
{
    m_colour.FreePixels();
    for (CImage8& map : m_maps)
        map.FreePixels();
    m_mask.FreePixels();
    for (int32_t k = 0; k < kSpanKinds; ++k) {
        m_spans[k].reset();
        // Must be cleared with the array, or Spans would skip allocating and return null.
        m_spanCount[k] = 0;
    }
}
