#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <imaging/CGaussianPyramid.h>

#include <cstdint>

class CImageBase;
class vCStream;

// One sticker of a sheet: up to eight images in two sets of four (slots 0..3 and 4..7; the first slot
// of a set is a 32-bit CImage with the colours, the other three 8-bit CImage8 values: a height map and
// two shader inputs), the sticker's centre on its sheet as fractions 0..1 of the sheet's size
// ((-1, -1) while unset), a reduction pyramid per image and the alpha-weighted mean colour.
// Record: tag 0xFF003C40 {image sub-records 0xFF003C41 + slot as PNG, 0xFF003C49 sheet position}.
// Threads: changed on the thread that loads or edits the sheet; rendering jobs read the images and
// pyramids on pool threads once Prepare has run. Ownership: owned by its CStickerSheet; owns its images.
class CSticker : public vCBaseObject {
public:
    static constexpr int32_t kSlots = 8;
    static constexpr uint32_t kTagSticker = 0xFF003C40u;
    static constexpr uint32_t kTagFirstImage = 0xFF003C41u;
    static constexpr uint32_t kTagPosition = 0xFF003C49u;

    CSticker();
    ~CSticker();
    CSticker(const CSticker&) = delete;
    CSticker& operator=(const CSticker&) = delete;

    // Takes ownership of image (also when refusing it, which deletes it): 6 for a null image, one
    // without pixels or a slot above 7; an image of the other depth is copied into one of the slot's
    // kind (5 when that has no pixels, CopyImage's failure unchanged). Slot 4 sets the sticker size to
    // its image's size; slot 0 does the same unless slot 4 holds an image.
    [[nodiscard]] int32_t SetImage(int32_t slot, CImageBase* image);
    CImageBase* GetImage(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_apImages[slot] : nullptr; }
    // Slot 0, else slot 4, holds an image of at least 2 x 2 pixels.
    bool IsValid() const;
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    const vCRPoint& SheetPosition() const { return m_ptSheetPosition; }
    void SetSheetPosition(const vCRPoint& point) { m_ptSheetPosition = point; }
    // Builds every image's pyramid and the average colour, once (later calls return 0 at once).
    [[nodiscard]] int32_t Prepare();
    bool IsPrepared() const { return m_bPrepared != 0; }
    const CGaussianPyramid& Pyramid(int32_t slot) const { return m_aPyramids[slot]; }
    uint32_t AverageColour() const { return m_nAverageColour; }
    // Deletes the images, clears the pyramids; size 0, position (-1, -1), not prepared.
    void Clear();

    // The sticker record (only present slots, then the position). A write error is returned unchanged.
    [[nodiscard]] int32_t Write(vCStream* stream);
    // Reads a sticker record of total size (head included) at the stream's position; 16 for bad
    // framing. Damaged sub-records are skipped; the stream ends at the record's end.
    [[nodiscard]] int32_t Read(vCStream* stream, int64_t total);

private:
    [[nodiscard]] int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t length);
    // The mean colour over the set images as Prepare defines it.
    [[nodiscard]] int32_t ComputeAverageColour();

    CImageBase* m_apImages[kSlots] {};
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    vCRPoint m_ptSheetPosition { -1.0f, -1.0f };
    int32_t m_bPrepared { 0 };
    CGaussianPyramid m_aPyramids[kSlots];
    uint32_t m_nAverageColour { 0 };
};
