// Loading a sheet from its file on demand, and the previews of a sheet or one of its stickers that
// pickers and menus show.
#include <stickers/CStickerSheet.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <stickers/CSticker.h>
#include <stickers/StickerInstance.h>
#include <stickers/StickerRender.h>

#include <algorithm>

namespace {

// source (decompressed first when compressed) fitted into destination, centred, and resampled there:
// 0, or 5 when an image cannot be locked or resampled.
int32_t FitInto(CImage* destination, CImageBase* source)
{
    // Decompresses the source itself rather than a copy, so the sheet's own thumbnail or sticker
    // image is what gets unpacked.
    if (source->IsCompressed() && source->Decompress() != kResultOK)
        return kResultOutOfMemory;
    vCRect fitted {};
    FitRectCentred(fitted, vCRect { 0, 0, source->Width(), source->Height() },
        vCRect { 0, 0, destination->Width(), destination->Height() });
    // A fit without area draws nothing and still counts as success; the caller's cleared
    // destination stays blank.
    if (fitted.right <= fitted.left || fitted.bottom <= fitted.top)
        return kResultOK;
    CImNav to(destination, &fitted);
    CImNav from(source);
    if (!to.IsLocked() || !from.IsLocked())
        return kResultOutOfMemory;
    return ScaleNavBilinear32(&to, &from) == kResultOK ? kResultOK : kResultOutOfMemory;
}

} // namespace

int32_t CStickerSheet::EnsureLoaded()
{
    if (m_bLoaded)
        return kResultOK;
    vCFile file;
    if (int32_t result = file.Open(m_sFileName, 1))
        return result;
    return Read(&file);
}

// Index -1 shows the whole sheet's thumbnail, -2 the first sticker present, and other values that
// sticker. Mode 0 fits the stored image as it is; other modes go through the full renderer. When
// there is nothing to show the result is 0 and the destination is left cleared.
int32_t CStickerSheet::RenderPreview(CImage* destination, int32_t index, int32_t mode)
{
    if (!destination || !destination->HasBuffer() || destination->Width() < 1 || destination->Height() < 1)
        return kResultBadArgument;
    if (int32_t result = destination->Clear())
        return result;
    if (index == -1) {
        // Built on first use. BuildThumbnail also succeeds without making an image, for a sheet
        // with no stickers, so the pointer is tested again below.
        if (!m_pThumbnail) {
            if (int32_t result = BuildThumbnail())
                return result;
        }
        return m_pThumbnail ? FitInto(destination, m_pThumbnail) : kResultOK;
    }
    if (m_aStickers.GetCount() == 0 && !m_bLoaded) {
        if (int32_t result = EnsureLoaded())
            return result;
    }
    // Stops at the first non-null entry: with null, null, sticker the index goes -1, -1, 2. If all
    // are null it stays -1.
    if (index == -2) {
        index = -1;
        for (int32_t i = 0; i < m_aStickers.GetCount() && index < 0; ++i)
            index = m_aStickers[i] ? i : -1;
    }
    CSticker* sticker = GetSticker(index);
    if (!sticker)
        return kResultOK;
    if (mode == 0) {
        // Slot 0 is the colour image of the set drawn on top; slot 4, that of the set beneath,
        // stands in when it is absent.
        CImageBase* image = sticker->GetImage(0) ? sticker->GetImage(0) : sticker->GetImage(4);
        return image ? FitInto(destination, image) : kResultOK;
    }
    SStickerInstance instance;
    instance.placement.nSheet = m_nHandle;
    instance.placement.nStickerIndex = index;
    // For a 400 x 300 destination this is 270 pixels for the sheet's longest sticker side. Smaller
    // stickers render smaller, and FitInto scales the result to the destination.
    instance.placement.fSize = 0.9f * static_cast<float>(std::min(destination->Width(), destination->Height()));
    instance.placement.nShadowColour = 0;
    StickerRenderTarget target;
    // The default placement is centred on (0, 0), so half the sticker has negative coordinates; a
    // limit starting at 0 would cut it off.
    target.limit
        = vCRect { -destination->Width(), -destination->Height(), 2 * destination->Width(), 2 * destination->Height() };
    // Rendered without compression because FitInto needs plain pixels. Success can still leave no
    // image, hence the second test.
    if (RenderStickerInstance(&instance, 0, target) != kResultOK || !instance.pRendered)
        return kResultOutOfMemory;
    return FitInto(destination, instance.pRendered);
}
