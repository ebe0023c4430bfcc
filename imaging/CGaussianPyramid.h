#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CImageBase;

// Successively halved copies of an image, for drawing it smaller than its own size without aliasing:
// level 0 is half the source size (sides rounded up), level 1 a quarter, and so on until a side is 1 or
// there are 24 levels. A drawing routine asks for the level that suits its zoom and scales that level
// the rest of the way. Each halving is the five-tap low-pass kernel [1/4 - a/2, 1/4, a, 1/4, 1/4 - a/2]
// (a = 0.5: 1/4, 1/2, 1/4) along rows and then columns, keeping every second sample, in fixed point:
// horizontal weights on a scale of 257 into 16-bit scratch rows, vertical weights on a scale of 256
// back to 8 bits. 32-bit pixels (straight alpha) are filtered per channel, and transparent samples
// borrow the alpha-weighted colour of their visible neighbours first, so edges do not darken. 8-bit
// and 16-bit images are one channel. After a local change, UpdateRect reduces only the changed
// rectangle through the levels.
// Result codes: 0 success (also with nothing to do), 5 out of memory or an image that cannot be
// locked, 6 pixel kinds that differ (or a scratch image too small), 25 a source without pixels or a
// side below 1.
// Threads: no lock; one thread at a time uses a pyramid, and the source must not change meanwhile.
// Ownership: owned by whoever made it (a widget, a sticker, a tool); it owns its level images and its
// scratch image.
class CGaussianPyramid : public vCBaseObject {
public:
    static constexpr int32_t kMaxLevels = 24;

    CGaussianPyramid();
    virtual ~CGaussianPyramid();
    CGaussianPyramid(const CGaussianPyramid&) = delete;
    CGaussianPyramid& operator=(const CGaussianPyramid&) = delete;

    // Deletes every level and the scratch image; no levels afterwards.
    void Clear();
    // Replaces all levels by the reductions of source. A null source gives 0 with no levels; a source
    // with both sides below 2 gives 0 with no levels. A failure part way keeps the levels made so far.
    [[nodiscard]] int32_t Build(CImageBase* source);
    // Reduces rect of source (right and bottom exclusive) again through every level. The pyramid must
    // have been built from a source of the same size and kind (else 6). rect is working storage: it is
    // clamped, grown by the filter's reach of two pixels and halved in place. The levels then equal a
    // fresh Build of the changed source.
    [[nodiscard]] int32_t UpdateRect(CImageBase* source, vCRect& rect);

    int32_t LevelCount() const { return m_nLevelCount; }
    // Level n, or null when n is negative or not below the level count.
    CImageBase* GetLevel(int32_t n) const;
    // min(trunc(log2(1 / zoom)) - 1, level count - 1) for 0 < zoom <= 0.5; -1 (no level) for a zoom above
    // 0.5, a zoom that is not above 0 or an empty pyramid; the last level for tiny zooms.
    int32_t GetLevelIndexForZoom(float zoom) const;
    // The level at GetLevelIndexForZoom, or null when there is none.
    CImageBase* GetImageForZoom(float zoom) const;

    // Sets the kernel parameter a and derives the fixed-point weights (constructor: 0.5).
    void SetKernelParameter(float a);

    // One halving: rect of source (clamped to it) into destination, through scratch, which must be of
    // the same kind, have at least 5 rows and hold a 16-bit value per channel for each destination column.
    [[nodiscard]] int32_t ReduceRect(
        CImageBase* source, CImageBase* destination, CImageBase* scratch, const vCRect& rect);

    int32_t HorizontalOuter() const { return m_nHorizontalOuter; }
    int32_t HorizontalSide() const { return m_nHorizontalSide; }
    int32_t HorizontalCentre() const { return m_nHorizontalCentre; }
    int32_t VerticalOuter() const { return m_nVerticalOuter; }
    int32_t VerticalSide() const { return m_nVerticalSide; }
    int32_t VerticalCentre() const { return m_nVerticalCentre; }

private:
    // An image of the source's kind (8, 16 or 32 bits per pixel) with pixels, or null.
    static CImageBase* CreateLike(const CImageBase* source, int32_t width, int32_t height);
    // Makes sure m_pScratch suits source; 0 or 5.
    [[nodiscard]] int32_t PrepareScratch(const CImageBase* source);
    void DeleteScratch();

    CImageBase* m_apLevels[kMaxLevels] {};
    int32_t m_nLevelCount { 0 };
    int32_t m_nSourceWidth { 0 };
    int32_t m_nSourceHeight { 0 };
    float m_fKernelParameter { 0.5f };
    int32_t m_nHorizontalOuter { 0 };
    int32_t m_nHorizontalSide { 64 };
    int32_t m_nHorizontalCentre { 129 };
    int32_t m_nVerticalOuter { 0 };
    int32_t m_nVerticalSide { 64 };
    int32_t m_nVerticalCentre { 128 };
    CImageBase* m_pScratch { nullptr };
};
