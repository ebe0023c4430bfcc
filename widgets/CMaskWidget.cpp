/*
 * Tints an 8-bit coverage mask with the widget's colour and manages the mask it draws from.
 * Loading gathers the chunk values into a holder first, then installs either a named mask or one
 * entry of a named list; both routes, like selection by index, go through SetMask, which adopts
 * the pointer or makes a scaled copy. Drawing, hit testing and the effect image read coverage
 * through one row reader, so they need no separate path for compressed masks. The current mask may
 * also be an entry of the current list, so replacing or deleting either one has to consider the
 * other.
 */
#include <widgets/CMaskWidget.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE8.h>
#include <imaging/ImageCopy.h>
#include <imaging/Resample.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetChunks.h>
#include <widgets/WidgetImageSupport.h>
#include <widgets/vCImageList8.h>

#include <algorithm>
#include <cstring>

namespace {

void Log(int32_t code, const char16_t* message)
{
    LogError(code, vCString(message));
}

using MaskRowReader = WidgetImageSupport::RowReader<CImage8, CImNav8>;

} // namespace

CMaskWidget::CMaskWidget()
{
    SetType(kType);
}

CMaskWidget::~CMaskWidget()
{
    // The mask goes first: it may be an entry of the list, and ReleaseMask asks it whether it is
    // pooled, which must happen while the list still exists.
    ReleaseMask();
    if (m_maskList && !m_maskList->IsPooled())
        PXDelete(m_maskList);
    m_maskList = nullptr;
}

CMaskWidget* CMaskWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CMaskWidget>(name, stream, index);
}

void CMaskWidget::ReleaseMask()
{
    if (m_mask && !m_mask->IsPooled())
        PXDelete(m_mask);
    m_mask = nullptr;
}

int32_t CMaskWidget::SizeToMask(int32_t updateNow)
{
    // The qualified call bypasses virtual dispatch, so an override of SetSize in a derived class
    // does not run here.
    return m_mask ? CWidget::SetSize(m_mask->Width(), m_mask->Height(), updateNow) : kResultOK;
}

int32_t CMaskWidget::RebuildImage()
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    if (w < 1 || h < 1)
        return kResultOK;
    // A mask that already fits keeps its contents. A 40 x 30 widget with a 40 x 30 mask returns
    // here without a refill, even if the colour has changed since; FillMask has to be called for
    // that.
    if (m_mask && m_mask->Width() == w && m_mask->Height() == h)
        return kResultOK;
    if (m_mask) {
        if (m_mask->IsPooled()) {
            // Other widgets and lists show the pooled mask: this widget resizes a mask of its own.
            CImage8* own = PXNew<CImage8>();
            if (!own)
                return kResultOutOfMemory;
            m_mask = own;
        }
        // The old coverage is not resampled: FillMask below overwrites the resized mask with one
        // uniform value.
        if (int32_t r = m_mask->SetSize(w, h))
            return r;
    } else {
        m_mask = PXNew<CImage8>(w, h);
        if (!m_mask || !m_mask->HasBuffer())
            return kResultOutOfMemory;
    }
    return FillMask();
}

int32_t CMaskWidget::FillMask()
{
    if (!m_mask)
        return kResultOK;
    CImNav8 nav(m_mask);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Colour 0x80FF0000 writes 0x80 into each mask byte.
    for (int32_t y = 0; y < nav.Height(); ++y)
        std::memset(nav.PixelRow(y), static_cast<int>(m_colour >> 24), static_cast<size_t>(nav.Width()));
    return kResultOK;
}

int32_t CMaskWidget::SetMask(CImage8* mask, int32_t sizeToMask, int32_t updateNow)
{
    // Tested before anything is released, so a refused mask leaves the current one in place.
    if (!mask || !mask->HasBuffer())
        return kResultBadArgument;
    // Setting the current mask again must not delete it, since the same pointer is used below.
    if (mask != m_mask)
        ReleaseMask();
    m_mask = nullptr;
    // The copy is made at the widget's own size, so sizeToMask has no effect in this branch.
    // Negative widget sides count as 0.
    if (m_copyMasks) {
        if (int32_t r = WidgetImageSupport::AdoptScaledCopy<CImage8, CImNav8>(
                mask, std::max(GetWidth(), 0), std::max(GetHeight(), 0), m_mask))
            return r;
    } else {
        m_mask = mask;
        if (sizeToMask)
            return SizeToMask(updateNow);
    }
    int32_t result = IsVisible() ? InvalidateSelf(0) : kResultOK;
    if (updateNow)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

int32_t CMaskWidget::SetMaskList(vCImageList8* list)
{
    if (!list)
        return kResultBadArgument;
    // Passing the current list again must not delete it. A pooled list is only forgotten, and a
    // mask shown from it stays current.
    if (list != m_maskList && m_maskList && !m_maskList->IsPooled()) {
        // The old list is about to be deleted, so a current mask that is one of its entries is
        // dropped first; otherwise m_mask would dangle. A mask from elsewhere stays. Nothing is
        // selected from the new list until SelectMask is called.
        for (int32_t i = 0; m_mask && i < m_maskList->GetCount(); ++i) {
            if (m_maskList->GetAt(i) == m_mask)
                m_mask = nullptr;
        }
        PXDelete(m_maskList);
    }
    m_maskList = list;
    return kResultOK;
}

int32_t CMaskWidget::SelectMask(int32_t index, int32_t sizeToMask, int32_t updateNow)
{
    if (!m_maskList || index < 0 || index >= m_maskList->GetCount())
        return kResultBadArgument;
    // The position is kept in the list, not in the widget; SelectNextMask and GetMaskIndex read it
    // back from there.
    m_maskList->SetCurrentIndex(index);
    return SetMask(m_maskList->GetAt(index), sizeToMask, updateNow);
}

int32_t CMaskWidget::SelectNextMask(int32_t sizeToMask, int32_t updateNow)
{
    if (!m_maskList || m_maskList->GetCount() < 2)
        return kResultBadArgument;
    int32_t next = m_maskList->GetCurrentIndex() + 1;
    // With three entries, index 2 steps to 3 and wraps to 0. The negative test covers a list whose
    // current index is below -1.
    if (next >= m_maskList->GetCount() || next < 0)
        next = 0;
    return SelectMask(next, sizeToMask, updateNow);
}

CImage8* CMaskWidget::GetMask() const
{
    return m_mask;
}

int32_t CMaskWidget::GetMaskIndex() const
{
    return m_maskList ? m_maskList->GetCurrentIndex() : 0;
}

vCImageList8* CMaskWidget::GetMaskList() const
{
    return m_maskList;
}

int32_t CMaskWidget::GetCopyMasks() const
{
    return m_copyMasks;
}

// Takes effect at the next SetMask; the mask already shown is left as it is.
void CMaskWidget::SetCopyMasks(int32_t flag)
{
    m_copyMasks = flag;
}

int32_t CMaskWidget::IsMaskCompressed() const
{
    return m_mask && m_mask->IsCompressed() ? 1 : 0;
}

int32_t CMaskWidget::CompressMask()
{
    // No mask, or one already compressed, counts as success, so callers need not check first.
    return m_mask && !m_mask->IsCompressed() ? m_mask->Compress() : kResultOK;
}

int32_t CMaskWidget::DecompressMask()
{
    return m_mask && m_mask->IsCompressed() ? m_mask->Decompress() : kResultOK;
}

int32_t CMaskWidget::Refresh(int32_t updateNow)
{
    if (int32_t r = RebuildEffects())
        return r;
    return InvalidateAll(updateNow);
}

int32_t CMaskWidget::HitTest(vCPoint point)
{
    // A threshold of 0 hits everywhere, even outside the mask or without one. Otherwise the raw
    // mask byte is compared and the colour's alpha plays no part: at threshold 128, a byte of 127
    // misses and 128 hits.
    if (GetOpctFlag() == 0)
        return 1;
    if (!m_mask || point.x < 0 || point.y < 0 || point.x >= m_mask->Width() || point.y >= m_mask->Height())
        return 0;
    MaskRowReader reader(m_mask);
    if (!reader.IsReady())
        return 0;
    reader.Seek(point.x, point.y);
    return reader.Next() >= GetOpctFlag() ? 1 : 0;
}

int32_t CMaskWidget::FillShapeMask(CImage8* mask)
{
    if (!mask || !mask->HasBuffer() || mask->IsCompressed())
        return kResultOK;
    // In this mode Draw ignores the mask and fills the whole clip, so the shape is the colour
    // widget's too.
    if (m_obltFlag)
        return CCoWidget::FillShapeMask(mask);
    if (!m_mask || !(m_mask->HasBuffer() || m_mask->IsCompressed()))
        return CCoWidget::FillShapeMask(mask);
    return WidgetImageSupport::CopyCoverage<CImage8, CImNav8>(m_mask, mask, 0);
}

int32_t CMaskWidget::OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw)
{
    // Invalidated twice on purpose: here with the old effect extent, and at the end with the new
    // one, so that an effect that shrinks or moves leaves no stale pixels. A null effect skips
    // straight to the extent update.
    if (int32_t r = InvalidateAll(0))
        return r;
    if (effect) {
        int32_t result = kResultOK;
        if (m_mask) {
            // The effect sees the colour with the mask as its alpha.
            CImage shape(m_mask->Width(), m_mask->Height());
            if (!shape.HasBuffer())
                return kResultOutOfMemory;
            {
                // The inner scope ends the navigator's and the reader's access before the effect
                // is given the image.
                CImNav out(&shape);
                MaskRowReader source(m_mask);
                if (!out.IsLocked() || !source.IsReady())
                    return kResultOutOfMemory;
                const uint32_t rgb = m_colour & 0x00FFFFFFu;
                for (int32_t y = 0; y < out.Height(); ++y) {
                    source.Seek(0, y);
                    uint32_t* row = out.PixelRow(y);
                    // The mask byte replaces the colour's own alpha: colour 0x80112233 under mask
                    // byte 0x40 gives 0x40112233.
                    for (int32_t x = 0; x < out.Width(); ++x)
                        row[x] = rgb | (source.Next() << 24);
                }
            }
            result = effect->UpdateBoundsForImage(&shape);
        } else {
            result = effect->UpdateBoundsForImage(nullptr);
        }
        if (result)
            return result;
    }
    UpdateEffectExtent();
    return InvalidateAll(redraw);
}

int32_t CMaskWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    EffectPixels::LocalNav nav(image, clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Overwrites the clip outright: mask, blend mode and any non-zero opacity are ignored.
    if (m_obltFlag) {
        const uint32_t opaque = m_colour | 0xFF000000u;
        for (int32_t y = 0; y < nav.Height(); ++y)
            std::fill(nav.Row(y), nav.Row(y) + nav.Width(), opaque);
        return kResultOK;
    }
    if (!m_mask)
        return CCoWidget::Draw(clip, image, opacity);
    MaskRowReader source(m_mask);
    if (!source.IsReady())
        return kResultOutOfMemory;
    // The colour setter keeps the mode within 0..27; a mode without a procedure draws as mode 0.
    const BlendProc blend = m_blendMode == 0 ? nullptr : GetBlendProc(m_blendMode);
    // Adding 1 makes full opacity a factor of 256, which the shift by 8 undoes exactly, so 255
    // leaves alpha unchanged.
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    const uint32_t rgb = m_colour & 0x00FFFFFFu;
    // Only columns covered by both clip and mask are painted. A clip starting at -5 and 20 wide
    // over a 10-wide mask gives columns 0 to 9, starting 5 pixels into the row.
    const int32_t x0 = std::max(nav.X0, 0);
    const int32_t x1 = std::min(nav.X0 + nav.Width(), m_mask->Width());
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const int32_t ly = nav.Y0 + y;
        if (ly < 0 || ly >= m_mask->Height() || x0 >= x1)
            continue;
        uint32_t* row = nav.Row(y) + (x0 - nav.X0);
        source.Seek(x0, ly);
        // a1 = top byte of (c >> 8) x (m + 1); a = (a1 x (opacity + 1)) >> 8.
        for (int32_t x = 0; x < x1 - x0; ++x) {
            // Read before any skip: the reader advances one pixel per call and must stay in step
            // with x.
            const uint32_t m = source.Next();
            // The product fits in 32 bits, as the shifted colour is below 2^24 and m + 1 is at
            // most 256. With colour alpha 255 and black, m = 127 gives a1 = 127; opacity 127 then
            // gives a = 63. A mask byte of 0 always gives 0, and 255 gives the colour's alpha
            // exactly.
            const uint32_t a1 = ((m_colour >> 8) * (m + 1u)) >> 24;
            const uint32_t a = (a1 * (o1 << 16)) >> 24;
            if (a == 0)
                continue;
            if (blend) {
                const uint32_t top = rgb | (a << 24);
                // Copied because the procedure writes its result to the same pixel it would be
                // reading from.
                const uint32_t bottom = row[x];
                blend(&row[x], &top, &bottom);
                continue;
            }
            const uint32_t painted = rgb | (a1 << 24);
            // Reached only when a1 and the opacity are both 255, so the painted pixel is opaque
            // and a plain store is enough.
            if (a == 255)
                row[x] = painted;
            else
                PixelWriteAlphaHook(&row[x], a, &painted);
        }
    }
    return kResultOK;
}

int32_t CMaskWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    auto* own = dynamic_cast<CMaskWidgetDataHolder*>(holder);
    if (own && data) {
        static constexpr WidgetImageSupport::ImageChunkMessages kMessages { u"MaskWidget imag.", u"MaskWidget imls.",
            u"MaskWidget imlx.", u"MaskWidget imsh.", u"MaskWidget stim.", u"ImWidget imcm." };
        // A returned value means the chunk was handled here, even when that value is 0; an empty
        // one passes the chunk on to the colour widget.
        if (auto r = WidgetImageSupport::ParseImageChunk(tag, data,
                { own->maskName, own->maskListName, own->index, own->shared, own->sizeToMask, own->compress },
                kMessages))
            return *r;
    }
    return CCoWidget::ParseChunk(tag, data, holder);
}

int32_t CMaskWidget::ReadData(vCStream* stream)
{
    CMaskWidgetDataHolder holder;
    // The mask is loaded only after all chunks are read, so the shared, size and compress values
    // apply whatever their order in the data.
    if (int32_t result = ReadChunksAndHierarchy(stream, &holder, kResultCreateFailure))
        return result;
    return LoadNamedMask(holder, stream);
}

int32_t CMaskWidget::LoadNamedMask(const CMaskWidgetDataHolder& holder, vCStream* stream)
{
    // A mask name takes precedence: when both names are present, the list is not loaded.
    if (!holder.maskName.IsEmpty()) {
        CImage8* mask = nullptr;
        // The image pool holds 32-bit images too: only an 8-bit mask of that name is taken.
        if (int32_t r = WidgetImageSupport::LoadNamed(holder.maskName, holder.shared, stream, u"MaskWidget image load.",
                u"MaskWidget image load failed!", mask))
            return r;
        if (int32_t r = SetMask(mask, 0, 0)) {
            Log(kResultCreateFailure, u"MaskWidget assign image failed.");
            // SetMask can fail after adopting the mask, when the invalidation fails. The widget
            // then owns it, and deleting it here would leave m_mask dangling.
            if (mask != m_mask && !mask->IsPooled())
                PXDelete(mask);
            return r;
        }
        if (holder.compress) {
            if (int32_t r = CompressMask())
                return r;
        }
        if (holder.sizeToMask)
            return SizeToMask(0);
        return kResultOK;
    }
    if (!holder.maskListName.IsEmpty()) {
        vCImageList8* list = vCImageList8::CreateFromResByName(holder.maskListName, stream, nullptr);
        if (!list) {
            Log(kResultCreateFailure, u"MaskWidget image list load failed!");
            return kResultReadFailure;
        }
        if (int32_t r = SetMaskList(list)) {
            Log(kResultCreateFailure, u"MaskWidget assign image list failed.");
            PXDelete(list);
            return r;
        }
        // The widget owns the list by now, so a failed selection does not delete it. The compress
        // flag is not applied to list entries.
        if (int32_t r = SelectMask(holder.index, 0, 0)) {
            Log(kResultCreateFailure, u"MaskWidget change image idx failed.");
            return r;
        }
        if (holder.sizeToMask)
            return SizeToMask(0);
    }
    return kResultOK;
}
