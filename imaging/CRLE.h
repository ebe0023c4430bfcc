#pragma once

#include <imaging/RunLengthMask.h>

#include <cstdint>

class CImage;
class CImNavBase;

// The pixels of a 32-bit area held in run-length form, read in place without expanding them. The
// block holds either the raw pixels (width x height words, row after row, when coding would not save
// a fifth) or the coded form:
//   words 0 .. height - 1   offset table: word index of row y's first run header;
//   then the runs, row after row, each row covering exactly width pixels;
//   one spare word 0 at the end.
// A run header with the top bit set (0x80000000 | n) is followed by n pixel words (a literal run); a
// header n >= 2 with the top bit clear is followed by one pixel word standing for n pixels (a repeat
// run). Runs of fully transparent pixels keep only the first pixel's colour bits.
// Reading goes through a caller-owned CRLECursor (SeekTo, ReadPixel), checked against the block's
// count at every step (RunLengthMask).
// Threads: building (BuildFromNav, BuildFromImage, EncodeNav, SetSize) must not overlap with anything
// else on the mask; once built the mask is only read, and any number of threads may read it at once,
// each with its own cursor. Ownership: owned by its CImage, or by whoever created it.
class CRLE : public RunLengthMask<uint32_t> {
public:
    CRLE() = default;
    ~CRLE() override;

    // Words the coded form of the navigator's area would take, spare word included; width x height
    // when coding does not pay (a side under 9, or too close to the raw size). 0 for an unlocked
    // navigator or one whose pixels are not 32 bits wide.
    static uint32_t MeasureNav(const CImNavBase& nav);
    // MeasureNav over the whole image; width x height when the image cannot be locked.
    static uint32_t MeasureImage(CImage* image);

    // Writes the coded form of the navigator's area into the block, which must already hold the
    // measured count. Records width and height and sets coded. 0, or 6 when a run would not fit (or
    // the navigator is unusable); the mask is then not coded.
    [[nodiscard]] int32_t EncodeNav(const CImNavBase& nav);
    // Measures, then stores the area raw when the measure reaches 80 % of width x height, else codes
    // it. 0; 5 when the navigator is not locked or the block cannot grow; 6 when it cannot be coded.
    [[nodiscard]] int32_t BuildFromNav(const CImNavBase& nav);
    // BuildFromNav over the whole image; 5 when the image cannot be locked.
    [[nodiscard]] int32_t BuildFromImage(CImage* image);

    // The pixel under the cursor; the cursor moves to the next pixel in reading order, on into the
    // next row at the end of a row. 0 once the cursor is exhausted.
    uint32_t ReadPixel(CRLECursor& cursor) const { return Read(cursor); }
};
