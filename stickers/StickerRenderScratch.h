#pragma once

#include <foundation/vCGeometry.h>

#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>

#include <cstdint>
#include <memory>

// The work images of sticker renders, kept between renders by their owner (the sticker gun, a sticker
// layer, a benchmark) so that a render does not fault in and clear fresh pages for every placement.
// Each image only grows: a render asks for its size and draws into the area { 0, 0, width, height } of
// an image at least that large (other rows and columns hold whatever an earlier render left there).
// After a render that took more than kMostKeptBytes the images are freed, so one huge placement does not
// keep its memory for the owner's life.
// Threads: one render at a time uses a scratch (the render's pool jobs each write their own image or rows
// of it while the render waits for them).
// Ownership: the scratch owns its images; a render borrows them for its length.
class StickerRenderScratch {
public:
    static constexpr int64_t kMostKeptBytes = int64_t { 64 } << 20;

    StickerRenderScratch() = default;
    StickerRenderScratch(const StickerRenderScratch&) = delete;
    StickerRenderScratch& operator=(const StickerRenderScratch&) = delete;

    // The colour work image (32-bit) and the three 8-bit map work images (height, shine, weight), at least
    // width x height; null when memory runs out. The area's pixels are not cleared.
    CImage* Colour(int32_t width, int32_t height);
    CImage8* Map(int32_t index, int32_t width, int32_t height);
    // The shadow mask, at least width x height; null when memory runs out. Its area is not cleared: a
    // render writes the values it reads (see BlurStickerShadow).
    CImage16* Mask(int32_t width, int32_t height);
    // Column spans, two rows of at least count values each (the first and end column of each row's
    // values): index 0 the shadow mask's non-zero values, 1 a colour work image's pixels with alpha, 2 the
    // columns of a map work image that are read. Null when memory runs out. Not cleared.
    static constexpr int32_t kSpanKinds = 3;
    int32_t* Spans(int32_t index, int32_t count);
    // The bytes the images hold now.
    int64_t Bytes() const;
    // Frees every image.
    void Release();

private:
    CImage m_colour;
    CImage8 m_maps[3];
    CImage16 m_mask;
    std::unique_ptr<int32_t[]> m_spans[kSpanKinds];
    int32_t m_spanCount[kSpanKinds] {}; // values per row of m_spans
};
