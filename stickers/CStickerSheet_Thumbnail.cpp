// The sheet's thumbnail: every sticker rendered as a default placement and scaled into its place on a
// picture of the sheet fitted into 400 x 400.
#include <stickers/CStickerSheet.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <stickers/CSticker.h>
#include <stickers/StickerInstance.h>
#include <stickers/StickerRender.h>

#include <algorithm>
#include <new>

int32_t CStickerSheet::BuildThumbnail()
{
    // The old thumbnail goes first, so an empty sheet or a failed allocation leaves null, never a
    // dangling or outdated picture.
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    if (m_aStickers.GetCount() == 0 || m_nWidth < 1 || m_nHeight < 1)
        return kResultOK;
    UpdateLargestSticker();
    vCRect fitted {};
    FitRectCentred(fitted, vCRect { 0, 0, m_nWidth, m_nHeight }, vCRect { 0, 0, kThumbnailSide, kThumbnailSide });
    // A very long, narrow sheet can fit to a side of 0 pixels; the image needs at least 1.
    const int32_t tw = std::max(fitted.right - fitted.left, 1), th = std::max(fitted.bottom - fitted.top, 1);
    auto* thumbnail = new (std::nothrow) CImage(tw, th);
    if (!thumbnail || !thumbnail->IsValid() || thumbnail->Clear() != kResultOK) {
        delete thumbnail;
        return kResultOutOfMemory;
    }
    // The sheet owns the image from here on. Stickers skipped in the loop leave gaps but do not
    // discard it.
    m_pThumbnail = thumbnail;
    // The smaller ratio serves both axes, so stickers keep their proportions: an 800 x 400 sheet
    // on 400 x 200 gives 0.5.
    const float s = std::min(static_cast<float>(tw) / m_nWidth, static_cast<float>(th) / m_nHeight);
    StickerRenderTarget target;
    target.limit = vCRect { -kThumbnailSide, -kThumbnailSide, 2 * kThumbnailSide, 2 * kThumbnailSide };
    for (int32_t i = 0; i < m_aStickers.GetCount(); ++i) {
        CSticker* sticker = m_aStickers[i];
        if (!sticker || !sticker->IsValid())
            continue;
        SStickerInstance instance;
        instance.placement.nSheet = m_nHandle;
        instance.placement.nStickerIndex = i;
        // ComputeStickerGeometry divides this size by the longest sticker side, which leaves s as
        // the drawing factor: side 500 and s 0.4 give size 200, and 200 / 500 is 0.4 again.
        instance.placement.fSize = static_cast<float>(std::max(m_nLargestWidth, m_nLargestHeight)) * s;
        // Alpha 0 turns the default shadow off. With it the rendered image would be larger than
        // the sticker, and squeezing it into w x h would shrink and shift the sticker.
        instance.placement.nShadowColour = 0;
        // A sticker that cannot be drawn is left out of the thumbnail.
        if (RenderStickerInstance(&instance, 0, target) != kResultOK || !instance.pRendered)
            continue;
        const int32_t w = StickerRound(sticker->Width() * s), h = StickerRound(sticker->Height() * s);
        // The sheet position is a fraction of the sheet and marks the sticker's centre: 0.5 on a
        // 400 pixel wide thumbnail is column 200.
        const int32_t cx = StickerRound(sticker->SheetPosition().x * tw);
        const int32_t cy = StickerRound(sticker->SheetPosition().y * th);
        // Adding w after the halving keeps odd sizes exact: w = 5 spans cx - 2 to cx + 3.
        const vCRect place { cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h };
        if (w < 1 || h < 1)
            continue;
        CImNav destination(thumbnail, &place);
        CImNav source(instance.pRendered);
        // If the locked area is not the full w x h, scaling into it would distort the sticker, so
        // it is left out.
        if (destination.IsLocked() && source.IsLocked() && destination.Width() == w && destination.Height() == h) {
            // The thumbnail only shows the sheet: a sticker that cannot be scaled stays blank.
            (void)ScaleNavBilinear32(&destination, &source);
        }
    }
    return kResultOK;
}
