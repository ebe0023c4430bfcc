/*
 * Keeps a sticker's images in numbered slots and moves them to and from a tagged stream record.
 * Callers and ReadItem both put images in through SetImage, so depth conversion, the sticker's
 * size and the dropping of stale pyramids are settled in one place. Prepare then builds what
 * rendering reads, the pyramids and the average colour, and has to be called again after an image
 * changes because SetImage and Clear reset the prepared flag. Write stores the filled slots and
 * the position; Read checks the frame, clears the sticker and passes the sub-records one by one to
 * ReadItem.
 */
#include <stickers/CSticker.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <imaging/ImageCopy.h>

#include <stickers/StickerRecords.h>

#include <algorithm>
#include <memory>
#include <new>

CSticker::CSticker() = default;

CSticker::~CSticker()
{
    Clear();
}

namespace {

// SetImage and ReadItem both pick the image class from this test. If they disagreed, a decoded
// image would go through a needless conversion on its way into the slot.
bool IsColourSlot(int32_t slot)
{
    return slot == 0 || slot == 4;
}

bool HasPixelsOfAtLeast(const CImageBase* image, int32_t side)
{
    return image && image->IsValid() && image->Width() >= side && image->Height() >= side;
}

} // namespace

int32_t CSticker::SetImage(int32_t slot, CImageBase* image)
{
    // Ownership is taken before the checks, so the early returns below delete the image without
    // further code.
    std::unique_ptr<CImageBase> given(image);
    if (!image || !image->IsValid() || image->Width() < 1 || image->Height() < 1 || slot < 0 || slot >= kSlots)
        return kResultBadArgument;
    const int32_t wantedBits = IsColourSlot(slot) ? 32 : 8;
    if (image->BitsPerPixel() != wantedBits) {
        std::unique_ptr<CImageBase> converted;
        if (wantedBits == 32)
            converted.reset(new (std::nothrow) CImage(image->Width(), image->Height()));
        else
            converted.reset(new (std::nothrow) CImage8(image->Width(), image->Height()));
        if (!converted || !converted->IsValid())
            return kResultOutOfMemory;
        if (int32_t result = CopyImage(converted.get(), image))
            return result;
        // The move deletes the caller's image, so the pointer image dangles from here on and the
        // code below uses given alone.
        given = std::move(converted);
    }
    // The old image goes only after the steps that can fail, so a refused or failed call leaves
    // the slot as it was.
    delete m_apImages[slot];
    m_apImages[slot] = given.release();
    m_aPyramids[slot].Clear();
    m_bPrepared = 0;
    // Slot 4 decides the size whenever it is filled: with 128 x 128 there, putting a 64 x 64 image
    // into slot 0 leaves the sticker at 128 x 128.
    const CImageBase* sizing = m_apImages[4] ? m_apImages[4] : m_apImages[0];
    if (IsColourSlot(slot) && sizing) {
        m_nWidth = sizing->Width();
        m_nHeight = sizing->Height();
    }
    return kResultOK;
}

bool CSticker::IsValid() const
{
    // SetImage accepts a side of one pixel, so a sticker can hold a colour image and still not be
    // valid here.
    return HasPixelsOfAtLeast(m_apImages[0], 2) || HasPixelsOfAtLeast(m_apImages[4], 2);
}

void CSticker::Clear()
{
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        delete m_apImages[slot];
        m_apImages[slot] = nullptr;
        m_aPyramids[slot].Clear();
    }
    m_nWidth = 0;
    m_nHeight = 0;
    m_ptSheetPosition = { -1.0f, -1.0f };
    m_bPrepared = 0;
    m_nAverageColour = 0;
}

int32_t CSticker::Prepare()
{
    if (m_bPrepared)
        return kResultOK;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (m_apImages[slot]) {
            // A failure returns with the flag still 0, so the next Prepare starts over from slot 0
            // instead of trusting a half-built set.
            if (int32_t result = m_aPyramids[slot].Build(m_apImages[slot]))
                return result;
        }
    }
    if (int32_t result = ComputeAverageColour())
        return result;
    m_bPrepared = 1;
    return kResultOK;
}

int32_t CSticker::ComputeAverageColour()
{
    // Sums of a x R, a x G, a x B and a over the visible colour: slot 0 blended over slot 4 (slot 4's
    // pixel at column x (w4 - 1) / (w0 - 1), row y (h4 - 1) / (h0 - 1); a slot-0 side of one pixel maps
    // to column or row 0), or the one colour image present.
    m_nAverageColour = 0;
    CImageBase* top = m_apImages[0];
    CImageBase* bottom = m_apImages[4];
    CImageBase* walked = top ? top : bottom;
    // Without a colour image the average stays 0 and the call succeeds, so Prepare also works on a
    // sticker with 8-bit images alone.
    if (!walked)
        return kResultOK;
    CImNav nav(walked);
    // Stays null unless both colour images are present, and so also serves as the loop's sign that
    // there is something to blend over.
    std::unique_ptr<CImNav> under;
    if (top && bottom) {
        under.reset(new (std::nothrow) CImNav(bottom));
        if (!under)
            return kResultOutOfMemory;
        if (!under->IsLocked())
            return kResultOutOfMemory;
    }
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // A pixel adds up to 255 x 255 = 65025 to a sum, so 32 bits could overflow beyond 66051
    // pixels, little more than a 256 x 256 image.
    uint64_t sumR = 0, sumG = 0, sumB = 0, sumA = 0;
    const int32_t w0 = nav.Width(), h0 = nav.Height();
    for (int32_t y = 0; y < h0; ++y) {
        const uint32_t* row = nav.PixelRow(y);
        const uint32_t* underRow = nullptr;
        if (under) {
            // First row maps to first and last to last: with h0 = 101 and 201 rows below, y = 50
            // reads row 50 * 200 / 100 = 100. The 64-bit product cannot overflow, and the test on
            // h0 avoids a division by zero.
            const int32_t uy
                = h0 > 1 ? static_cast<int32_t>(static_cast<int64_t>(y) * (under->Height() - 1) / (h0 - 1)) : 0;
            underRow = under->PixelRow(uy);
        }
        for (int32_t x = 0; x < w0; ++x) {
            uint32_t pixel = row[x];
            if (underRow) {
                const int32_t ux
                    = w0 > 1 ? static_cast<int32_t>(static_cast<int64_t>(x) * (under->Width() - 1) / (w0 - 1)) : 0;
                uint32_t below = underRow[ux];
                CPixel::BlendOver(below, CPixel::A(pixel), pixel);
                pixel = below;
            }
            const uint64_t a = CPixel::A(pixel);
            if (a == 0)
                continue;
            sumR += a * CPixel::R(pixel);
            sumG += a * CPixel::G(pixel);
            sumB += a * CPixel::B(pixel);
            sumA += a;
        }
    }
    // Weighting by alpha keeps faint pixels from tinting the mean. Opaque red plus blue of alpha
    // 85 gives sumR 65025, sumB 21675 and sumA 340, so R 191 and B 63. With no visible pixel the
    // colour stays 0, distinct from opaque black.
    if (sumA != 0)
        m_nAverageColour = 0xFF000000u | static_cast<uint32_t>(sumR / sumA) << 16
            | static_cast<uint32_t>(sumG / sumA) << 8 | static_cast<uint32_t>(sumB / sumA);
    return kResultOK;
}

int32_t CSticker::Write(vCStream* stream)
{
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kTagSticker, &sizeField))
        return result;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // The tag carries the slot number, so gaps need no placeholder: an image in slot 5 alone
        // is written under 0xFF003C46 and read back into slot 5.
        if (!m_apImages[slot])
            continue;
        if (int32_t result
            = WriteStickerImageRecord(stream, kTagFirstImage + static_cast<uint32_t>(slot), m_apImages[slot]))
            return result;
    }
    if (int32_t result = WriteStickerRecordHead(stream, kTagPosition, 8))
        return result;
    if (int32_t result = stream->WriteFloat(m_ptSheetPosition.x))
        return result;
    if (int32_t result = stream->WriteFloat(m_ptSheetPosition.y))
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t CSticker::Read(vCStream* stream, int64_t total)
{
    const int64_t start = stream->Tell();
    const int64_t left = stream->GetSize() - start;
    if (total < kStickerRecordHead || total > left)
        return kResultEndOfData;
    StickerRecordHead head;
    if (int32_t result = ReadStickerRecordHead(stream, &head))
        return result;
    // The length is compared as unsigned before the cast, so a huge value cannot turn negative and
    // pass.
    if (head.tag != kTagSticker || head.length > static_cast<uint64_t>(left - kStickerRecordHead)
        || static_cast<int64_t>(head.length) != total - kStickerRecordHead)
        return kResultEndOfData;
    // Clearing waits until the frame is accepted; a bad head leaves the old content in place.
    Clear();
    const int64_t end = start + total;
    int64_t consumed = kStickerRecordHead;
    while (consumed < total) {
        if (end - (start + consumed) < kStickerRecordHead) {
            const int32_t seek = stream->Seek(end);
            return seek ? seek : kResultEndOfData;
        }
        StickerRecordHead item;
        if (int32_t result = ReadStickerRecordHead(stream, &item))
            return result;
        if (item.length > static_cast<uint64_t>(end - (start + consumed + kStickerRecordHead))) {
            const int32_t seek = stream->Seek(end);
            return seek ? seek : kResultEndOfData;
        }
        // A damaged image leaves its slot empty; the other sub-records still count.
        (void)ReadItem(stream, item.tag, static_cast<int64_t>(item.length));
        consumed += static_cast<int64_t>(item.length) + kStickerRecordHead;
        // The next position comes from the item's length, not from how far ReadItem got, so
        // unknown or half-read items do not shift the ones after them.
        if (int32_t result = stream->Seek(start + consumed))
            return result;
    }
    return stream->Seek(end);
}

int32_t CSticker::ReadItem(vCStream* stream, uint32_t tag, int64_t length)
{
    if (tag == kTagPosition) {
        if (length < 8)
            return kResultEndOfData;
        float x = 0, y = 0;
        if (int32_t result = stream->ReadFloat(&x))
            return result;
        if (int32_t result = stream->ReadFloat(&y))
            return result;
        // The writer's unset position (-1, -1) stays unset, so that the grid gives it its cell centre;
        // anything else is held to 0..1 (NaN becomes 0).
        if (x == -1.0f && y == -1.0f) {
            m_ptSheetPosition = { x, y };
            return kResultOK;
        }
        // Only the exact pair counts as unset, so (-1, 0.5) becomes (0, 0.5). NaN is caught by x
        // == x being false, since clamp would let it through.
        m_ptSheetPosition = { x == x ? std::clamp(x, 0.0f, 1.0f) : 0.0f, y == y ? std::clamp(y, 0.0f, 1.0f) : 0.0f };
        return kResultOK;
    }
    if (tag < kTagFirstImage || tag >= kTagFirstImage + kSlots)
        return kResultOK;
    if (length <= 0 || length > INT32_MAX)
        return kResultEndOfData;
    // The decoder works on a copy holding just this item's bytes, so it cannot run on into the
    // next sub-record.
    vCMemFile payload;
    if (int32_t result = payload.SetSize(length))
        return result;
    if (int32_t result = payload.Rewind())
        return result;
    if (int32_t result = stream->ReadExact(payload.Data(), static_cast<int32_t>(length)))
        return result;
    const int32_t slot = static_cast<int32_t>(tag - kTagFirstImage);
    std::unique_ptr<CImageBase> image;
    if (IsColourSlot(slot))
        image.reset(new (std::nothrow) CImage());
    else
        image.reset(new (std::nothrow) CImage8());
    if (!image)
        return kResultOutOfMemory;
    if (int32_t result = DecodeImageFromStream(&payload, image.get()))
        return result;
    // SetImage owns the image even when it refuses it, so releasing it here does not leak.
    return SetImage(slot, image.release());
}
