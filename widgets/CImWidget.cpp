/*
 * Shows a 32-bit image, either set directly, chosen from an image list or loaded by a name found
 * in the widget's chunks. Selecting, stepping and loading all end in SetImage, which either stores
 * the pointer or, with m_copyImages set, a copy scaled to the widget. Draw, HitTest and
 * FillShapeMask then read m_image, compressed or not. The widget deletes its image and list itself
 * unless they report IsPooled, so each replacement has to make that check. Resizing through
 * RebuildImage repaints the image with the widget's colour, whereas SizeToImage fits the widget to
 * the image instead.
 */
#include <widgets/CImWidget.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/ImageCopy.h>
#include <imaging/PixelHooks.h>
#include <imaging/Resample.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetChunks.h>
#include <widgets/WidgetImageSupport.h>
#include <widgets/vCImageList.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Log(int32_t code, const char16_t* message)
{
    LogError(code, vCString(message));
}

using ImageRowReader = WidgetImageSupport::RowReader<CImage, CImNav>;

// The alpha of an image's pixel (x, y) inside it, compressed or not.
uint32_t AlphaAt(CImage* image, int32_t x, int32_t y)
{
    ImageRowReader reader(image);
    // An unreadable image counts as transparent; HitTest asks only with a non-zero threshold, so
    // this becomes a miss.
    if (!reader.IsReady())
        return 0;
    reader.Seek(x, y);
    return reader.Next() >> 24;
}

} // namespace

CImWidget::CImWidget()
{
    SetType(kType);
}

// The image goes before the list: ReleaseImage must ask the image whether it is pooled, and a
// deleted list may take the shown entry with it.
CImWidget::~CImWidget()
{
    ReleaseImage();
    if (m_imageList && !m_imageList->IsPooled())
        PXDelete(m_imageList);
    m_imageList = nullptr;
}

CImWidget* CImWidget::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CImWidget>(id, stream, index);
}

CImWidget* CImWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CImWidget>(name, stream, index);
}

// The pointer is cleared in both cases, but a pooled image is only let go, since its pool still
// owns it.
void CImWidget::ReleaseImage()
{
    if (m_image && !m_image->IsPooled())
        PXDelete(m_image);
    m_image = nullptr;
}

int32_t CImWidget::SetSize(int32_t width, int32_t height, int32_t redraw)
{
    if (int32_t r = CWidget::SetSize(width, height, redraw))
        return r;
    // Only a widget without a parent rebuilds its image here; with a parent the result of the base
    // resize is all that is reported.
    return GetParent() ? kResultOK : RebuildImage();
}

int32_t CImWidget::SetSizePt(const vCPoint& size, int32_t redraw)
{
    return SetSize(size.x, size.y, redraw);
}

int32_t CImWidget::SizeToImage(int32_t updateNow)
{
    if (!m_image)
        return kResultOK;
    // Calls the base SetSize directly, because this class's own override could go on to
    // RebuildImage. The widget takes the image's size, so the image needs no change.
    return CWidget::SetSize(m_image->Width(), m_image->Height(), updateNow);
}

// Brings m_image to the widget's size, creating it when there is none. A size change costs the old
// picture: a 100x50 image in a widget now 120x50 is resized and then painted over by PaintImage.
// Negative sizes count as 0.
int32_t CImWidget::RebuildImage()
{
    const int32_t w = std::max(GetWidth(), 0);
    const int32_t h = std::max(GetHeight(), 0);
    if (!m_image) {
        m_image = PXNew<CImage>(w, h);
        if (!m_image)
            return kResultOutOfMemory;
        // A missing buffer is an error only when there are pixels to hold; a 0x20 image may
        // rightly have none.
        if (w > 0 && h > 0 && !m_image->HasBuffer())
            return kResultOutOfMemory;
    } else if (m_image->Width() == w && m_image->Height() == h) {
        // An image that already fits keeps its pixels; without this return each rebuild would
        // paint over the picture.
        return kResultOK;
    } else {
        if (m_image->IsPooled()) {
            // The pooled image stays with its owner; the widget resizes a private copy.
            CImage* copy = PXNew<CImage>(m_image);
            // m_image is replaced only after the copy proves valid, so on failure the widget still
            // shows the pooled image.
            if (!copy || !copy->IsValid()) {
                PXDelete(copy);
                return kResultCreateFailure;
            }
            m_image = copy;
        }
        if (int32_t r = m_image->SetSize(w, h))
            return r;
    }
    if (w >= 1 && h >= 1)
        return PaintImage();
    return kResultOK;
}

int32_t CImWidget::PaintImage()
{
    return FillWithColour();
}

int32_t CImWidget::FillWithColour()
{
    if (!m_image)
        return kResultOK;
    CImNav nav(m_image);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // The fill is opaque whatever alpha is stored: 0x40123456 is written as 0xFF123456.
    const uint32_t colour = m_colour | 0xFF000000u;
    nav.Fill(&colour);
    return kResultOK;
}

// Without m_copyImages the widget keeps the caller's pointer and later deletes it unless it is
// pooled, so the caller must not delete it too. A refused image leaves the current one in place.
int32_t CImWidget::SetImage(CImage* image, int32_t sizeToImage, int32_t updateNow)
{
    // A compressed image is taken as it is (drawn from its runs) unless the widget copies its images.
    if (!image || !(image->HasBuffer() || (image->IsCompressed() && !m_copyImages)))
        return kResultBadArgument;
    // Setting the image already shown must not delete it, as the same pointer is used again below.
    if (image != m_image)
        ReleaseImage();
    m_image = nullptr;
    // In copy mode the copy is scaled to the widget, so sizeToImage has no effect.
    if (m_copyImages) {
        if (int32_t r = WidgetImageSupport::AdoptScaledCopy<CImage, CImNav>(
                image, std::max(GetWidth(), 0), std::max(GetHeight(), 0), m_image))
            return r;
    } else {
        m_image = image;
        // The base resize receives updateNow, so the invalidation and update below are skipped on
        // this path.
        if (sizeToImage)
            return SizeToImage(updateNow);
    }
    int32_t result = IsVisible() ? InvalidateSelf(0) : kResultOK;
    if (updateNow)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

// Takes over the list, which the widget later deletes unless it is pooled. No entry is selected
// here: the shown image stays until SelectImage, except where it belonged to a deleted list.
int32_t CImWidget::SetImageList(vCImageList* list)
{
    if (!list)
        return kResultBadArgument;
    if (list != m_imageList && m_imageList && !m_imageList->IsPooled()) {
        // The shown image may be an entry of the old list: it goes with the list.
        if (m_image && m_image->IsPooled()) {
            // Only the pointer is dropped, without deleting, because the entry belongs to the
            // list. Comparing entries keeps a pooled image that came from elsewhere.
            for (int32_t i = 0; i < m_imageList->GetCount(); ++i) {
                if (m_imageList->GetAt(i) == m_image)
                    m_image = nullptr;
            }
        }
        PXDelete(m_imageList);
    }
    m_imageList = list;
    return kResultOK;
}

int32_t CImWidget::SelectImage(int32_t index, int32_t sizeToImage, int32_t updateNow)
{
    if (!m_imageList || index < 0 || index >= m_imageList->GetCount())
        return kResultBadArgument;
    m_imageIndex = index;
    // Keeps the list's own position in step, since SelectNextImage counts from there and not from
    // m_imageIndex.
    m_imageList->SetCurrentIndex(index);
    return SetImage(m_imageList->GetAt(index), sizeToImage, updateNow);
}

int32_t CImWidget::SelectNextImage(int32_t sizeToImage, int32_t updateNow)
{
    if (!m_imageList || m_imageList->GetCount() < 2)
        return kResultBadArgument;
    // Wraps round at the end: with 3 images and current index 2, next becomes 3 and then 0. An
    // index still negative after the increment also restarts at 0.
    int32_t next = m_imageList->GetCurrentIndex() + 1;
    if (next >= m_imageList->GetCount() || next < 0)
        next = 0;
    return SelectImage(next, sizeToImage, updateNow);
}

CImage* CImWidget::GetImage() const
{
    return m_image;
}

int32_t CImWidget::GetImageIndex() const
{
    return m_imageList ? m_imageIndex : 0;
}

vCImageList* CImWidget::GetImageList() const
{
    return m_imageList;
}

int32_t CImWidget::GetCopyImages() const
{
    return m_copyImages;
}

void CImWidget::SetCopyImages(int32_t flag)
{
    m_copyImages = flag;
}

int32_t CImWidget::IsImageCompressed() const
{
    return m_image && m_image->IsCompressed() ? 1 : 0;
}

int32_t CImWidget::CompressImage()
{
    // Having no image or an already compressed one counts as success, so callers need not check
    // first.
    return m_image && !m_image->IsCompressed() ? m_image->Compress() : kResultOK;
}

int32_t CImWidget::DecompressImage()
{
    return m_image && m_image->IsCompressed() ? m_image->Decompress() : kResultOK;
}

int32_t CImWidget::Refresh(int32_t updateNow)
{
    // Effects are rebuilt first so that the repaint shows their new state; if that fails, nothing
    // is invalidated here.
    if (int32_t r = RebuildEffects())
        return r;
    return InvalidateAll(updateNow);
}

int32_t CImWidget::OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw)
{
    // Invalidated before the bounds change, so that the area the effect used to cover is
    // repainted. The second call, after UpdateEffectExtent, covers the new extent.
    if (int32_t r = InvalidateAll(0))
        return r;
    if (effect) {
        int32_t result = kResultOK;
        if (m_image && m_image->IsCompressed()) {
            // Effects read pixels through navigators: a compressed image is decoded into a copy.
            CImage decoded(m_image);
            if (!decoded.HasBuffer())
                return kResultOutOfMemory;
            result = effect->UpdateBoundsForImage(&decoded);
        } else {
            result = effect->UpdateBoundsForImage(m_image);
        }
        if (result)
            return result;
    }
    UpdateEffectExtent();
    return InvalidateAll(redraw);
}

// Writes the mix into m_image's own pixels, over the top-left area common to all three images;
// pixels outside it stay as they are. If an image is null or has no buffer, nothing is mixed and
// the call still succeeds.
int32_t CImWidget::CrossFadeImages(CImage* first, CImage* second, float t, int32_t rebuildEffects, int32_t updateNow)
{
    if (!first || !second || !m_image || !first->HasBuffer() || !second->HasBuffer() || !m_image->HasBuffer()) {
        if (updateNow)
            (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
        return kResultOK;
    }
    const vCRect common { 0, 0, std::min({ first->Width(), second->Width(), m_image->Width() }),
        std::min({ first->Height(), second->Height(), m_image->Height() }) };
    // The clamp keeps the weight in range for any finite t near or beyond the ends: 0.2 gives 51,
    // 2.0 gives 510 and so 255, and a negative t gives 0.
    const uint32_t w = static_cast<uint32_t>(std::clamp(EffectPixels::RoundHalfAway(t * 255.0f), 0, 255));
    {
        // The enclosing braces end these navigators before RebuildEffects or Update can reach the
        // image.
        CImNav a(first, &common);
        CImNav b(second, &common);
        CImNav out(m_image, &common);
        if (!a.IsLocked() || !b.IsLocked() || !out.IsLocked())
            return kResultOutOfMemory;
        // out = LerpPremultiplied (first, toward second, w), w = round(t x 255).
        for (int32_t y = 0; y < out.Height(); ++y) {
            const uint32_t* pa = a.PixelRow(y);
            const uint32_t* pb = b.PixelRow(y);
            uint32_t* po = out.PixelRow(y);
            for (int32_t x = 0; x < out.Width(); ++x) {
                // Mixing in a local reads both inputs before po[x] is written, so the result is
                // the same when m_image is also first or second.
                uint32_t mixed = pa[x];
                LerpPremultiplied(mixed, pb[x], w);
                po[x] = mixed;
            }
        }
    }
    if (rebuildEffects) {
        if (int32_t r = RebuildEffects())
            return r;
    }
    int32_t result = InvalidateAll(0);
    if (updateNow)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

int32_t CImWidget::CrossFadeListImages(
    int32_t firstIndex, int32_t secondIndex, float t, int32_t rebuildEffects, int32_t updateNow)
{
    // Without a list the count is 0, so every index is out of range and the method returns without
    // mixing.
    const int32_t count = m_imageList ? m_imageList->GetCount() : 0;
    if (firstIndex < 0 || secondIndex < 0 || firstIndex >= count || secondIndex >= count) {
        if (updateNow)
            (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
        return kResultOK;
    }
    // Moves the list's position to the image being faded in, so a later SelectNextImage goes on
    // from it. m_imageIndex does not change.
    m_imageList->SetCurrentIndex(secondIndex);
    return CrossFadeImages(
        m_imageList->GetAt(firstIndex), m_imageList->GetAt(secondIndex), t, rebuildEffects, updateNow);
}

// With an image the blend mode is not used: pixels are copied or go through the alpha writer. Only
// a widget without an image falls back to the base fill, which does apply the mode.
int32_t CImWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    EffectPixels::LocalNav nav(image, clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (!m_image)
        return CCoWidget::Draw(clip, image, opacity);
    ImageRowReader source(m_image);
    if (!source.IsReady())
        return kResultOutOfMemory;
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    // Only the part of the rectangle the image covers is read.
    const int32_t x0 = std::max(nav.X0, 0);
    // With X0 = -3, a 10 pixel wide rectangle and a 5 pixel wide image, x0 is 0 and x1 is 5, so
    // drawing starts 3 pixels into the row and writes 5.
    const int32_t x1 = std::min(nav.X0 + nav.Width(), m_image->Width());
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const int32_t ly = nav.Y0 + y;
        if (ly < 0 || ly >= m_image->Height() || x0 >= x1)
            continue;
        uint32_t* row = nav.Row(y) + (x0 - nav.X0);
        source.Seek(x0, ly);
        // The oblt flag copies source pixels whole, alpha included; any non-zero opacity gives the
        // same result.
        if (m_obltFlag) {
            for (int32_t x = 0; x < x1 - x0; ++x)
                row[x] = source.Next();
            continue;
        }
        // a = (pa x (opacity + 1)) >> 8: 0 leaves the pixel, 255 copies the source, anything else goes
        // through the alpha pixel writer.
        for (int32_t x = 0; x < x1 - x0; ++x) {
            const uint32_t p = source.Next();
            // Shifting o1 by 16 and the product by 24 equals the >> 8 above, and the largest
            // product, 255 x 256 x 65536, still fits in 32 bits. Alpha 128 at opacity 127 gives
            // 128 x 128 / 256 = 64.
            const uint32_t a = ((p >> 24) * (o1 << 16)) >> 24;
            if (a == 0)
                continue;
            if (a == 255)
                row[x] = p;
            else
                PixelWriteAlphaHook(&row[x], a, &p);
        }
    }
    return kResultOK;
}

int32_t CImWidget::HitTest(vCPoint point)
{
    // A threshold of 0 accepts every point, even outside the image, and needs no pixel read.
    if (GetOpctFlag() == 0)
        return 1;
    if (!m_image || point.x < 0 || point.y < 0 || point.x >= m_image->Width() || point.y >= m_image->Height())
        return 0;
    // Compares the image's own alpha, not the widget's opacity as the base class does; a pixel of
    // alpha 128 is hit at threshold 128 and missed at 129.
    return AlphaAt(m_image, point.x, point.y) >= GetOpctFlag() ? 1 : 0;
}

// Also accepts a transparent point enclosed by the picture, such as the hole of a ring: there must
// be a hit on both sides along the row, the column or one of the two diagonals. One side alone is
// not enough. Probes run through HitTest, so a point with no hits around it costs a read for each
// pixel probed within the image.
int32_t CImWidget::HitTestEnclosed(vCPoint point)
{
    const int32_t x = point.x;
    const int32_t y = point.y;
    const int32_t W = GetWidth();
    const int32_t H = GetHeight();
    auto hit = [this](int32_t px, int32_t py) { return HitTest({ px, py }) != 0; };
    // A run of probes from k = 1 while more (k) holds; true at the first hit.
    auto probe = [&](int32_t dx, int32_t dy, auto more) {
        for (int32_t k = 1; more(k); ++k) {
            if (hit(x + dx * k, y + dy * k))
                return true;
        }
        return false;
    };
    if (hit(x, y))
        return 1;
    // With x = 3 and W = 10, the first probe tries columns 4 to 9 and the second 2 down to 0; the
    // second runs only if the first found a hit.
    if (probe(1, 0, [&](int32_t k) { return x + k < W; }) && probe(-1, 0, [&](int32_t k) { return x - k >= 0; }))
        return 1;
    if (probe(0, 1, [&](int32_t k) { return y + k < H; }) && probe(0, -1, [&](int32_t k) { return y - k >= 0; }))
        return 1;
    // The diagonal probes toward row 0 or column 0 stop one pixel short of that edge.
    if (probe(1, 1, [&](int32_t k) { return k < std::min(W - x, H - y); })
        && probe(-1, -1, [&](int32_t k) { return k < std::min(x, y); }))
        return 1;
    if (!probe(-1, 1, [&](int32_t k) { return k < std::min(H - y, x); }))
        return 0;
    return probe(1, -1, [&](int32_t k) { return k < std::min(W - x, y); }) ? 1 : 0;
}

int32_t CImWidget::FillShapeMask(CImage8* mask)
{
    if (!mask || !mask->HasBuffer() || mask->IsCompressed())
        return kResultOK;
    // With the oblt flag or without readable pixels there is no per-pixel alpha to use, so the
    // base class fills the mask with one value.
    if (m_obltFlag || !m_image || !(m_image->HasBuffer() || m_image->IsCompressed()))
        return CCoWidget::FillShapeMask(mask);
    return WidgetImageSupport::CopyCoverage<CImage, CImNav>(m_image, mask, 24);
}

int32_t CImWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    // A holder of another type, or none, gives null here, and the chunk goes straight to the base
    // parser.
    auto* own = dynamic_cast<CImWidgetDataHolder*>(holder);
    if (own && data) {
        static constexpr WidgetImageSupport::ImageChunkMessages kMessages { u"ImWidget imag.", u"ImWidget imls.",
            u"ImWidget imlx.", u"ImWidget imsh.", u"ImWidget stim.", u"ImWidget imcm." };
        // r is set only when the helper dealt with the tag, and then even a success returns here;
        // otherwise the tag goes on to the base class.
        if (auto r = WidgetImageSupport::ParseImageChunk(tag, data,
                { own->imageName, own->imageListName, own->imageIndex, own->shared, own->sizeToImage, own->compress },
                kMessages))
            return *r;
    }
    return CCoWidget::ParseChunk(tag, data, holder);
}

int32_t CImWidget::ReadData(vCStream* stream)
{
    // The chunks only record names and options in this local holder. Loading waits until the whole
    // hierarchy has been read, so the order of the chunks does not matter to it.
    CImWidgetDataHolder holder;
    if (int32_t result = ReadChunksAndHierarchy(stream, &holder, kResultCreateFailure))
        return result;
    return LoadNamedImage(holder, stream);
}

const CImWidget::LoadMessages CImWidget::kImWidgetMessages { u"ImWidget image load failed!",
    u"ImWidget assign image failed.", u"ImWidget image list load failed!", u"ImWidget assign image list failed.",
    u"ImWidget change image idx failed.", true };

// An image name takes precedence: when it is present, a list name is ignored. With neither name
// the widget keeps what it has and the load succeeds.
int32_t CImWidget::LoadNamedImage(const CImWidgetDataHolder& holder, vCStream* stream, const LoadMessages& messages)
{
    if (!holder.imageName.IsEmpty()) {
        CImage* image = nullptr;
        // The image pool holds 8-bit masks too: only a 32-bit image of that name is taken.
        if (int32_t r = WidgetImageSupport::LoadNamed(
                holder.imageName, holder.shared, stream, u"ImWidget image load.", messages.imageLoadFailed, image))
            return r;
        // Passes 0 for sizeToImage because sizing is done below, after the optional compression.
        if (int32_t r = SetImage(image, 0, 0)) {
            Log(kResultCreateFailure, messages.assignImageFailed);
            // An image that was not taken over still has to be deleted here, unless it is pooled
            // or has already become m_image.
            if (image != m_image && !image->IsPooled())
                PXDelete(image);
            return r;
        }
        if (holder.compress && messages.compress) {
            if (int32_t r = CompressImage())
                return r;
        }
        if (holder.sizeToImage)
            return SizeToImage(0);
        return kResultOK;
    }
    if (!holder.imageListName.IsEmpty()) {
        vCImageList* list = vCImageList::CreateFromResByName(holder.imageListName, stream, nullptr);
        if (!list) {
            Log(kResultCreateFailure, messages.listLoadFailed);
            return kResultReadFailure;
        }
        if (int32_t r = SetImageList(list)) {
            Log(kResultCreateFailure, messages.assignListFailed);
            PXDelete(list);
            return r;
        }
        // On failure the list is not deleted here: SetImageList has already handed it to the
        // widget, whose destructor deals with it.
        if (int32_t r = SelectImage(holder.imageIndex, 0, 0)) {
            Log(kResultCreateFailure, messages.changeIndexFailed);
            return r;
        }
        if (holder.sizeToImage)
            return SizeToImage(0);
    }
    return kResultOK;
}
