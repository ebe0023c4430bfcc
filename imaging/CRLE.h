#pragma once

#include <foundation/CMemBlock.h>

#include <cstdint>

class CImage;
class CImNavBase;

// A reading position in a run-length mask (CRLE or CRLE8): the index of the next value in the mask's
// block, whether that value lies in a literal run, and how many values of the current run are left,
// the one at next included. A cursor with remaining 0 is exhausted: reads give 0 and stay put.
// Threads: each reader keeps its own cursor, so any number of threads may read one mask at once.
// Ownership: a plain value held by its reader; it points at nothing.
struct CRLECursor {
    uint32_t next { 0 };
    uint32_t remaining { 0 };
    int32_t literal { 0 };
};

// The pixels of a 32-bit area held in run-length form, read in place without expanding them. The
// block holds either the raw pixels (width x height words, row after row, when coding would not save
// a fifth) or the coded form:
//   words 0 .. height - 1   offset table: word index of row y's first run header;
//   then the runs, row after row, each row covering exactly width pixels;
//   one spare word 0 at the end.
// A run header with the top bit set (0x80000000 | n) is followed by n pixel words (a literal run); a
// header n >= 2 with the top bit clear is followed by one pixel word standing for n pixels (a repeat
// run). Runs of fully transparent pixels keep only the first pixel's colour bits.
// Reading goes through a caller-owned CRLECursor (SeekTo, ReadPixel). Every offset, run length and
// index read from the block is checked against the block's count before it is used, so a block filled
// from outside (or damaged) reads as zeros past its end instead of overrunning it.
// Threads: building (BuildFromNav, BuildFromImage, EncodeNav, SetSize) must not overlap with anything
// else on the mask; once built the mask is only read, and any number of threads may read it at once,
// each with its own cursor. Ownership: owned by its CImage, or by whoever created it.
class CRLE : public CMemBlockT<uint32_t> {
public:
    // Coding never pays below this side: the measure then reports width x height.
    static constexpr int32_t kMinCodedSide = 9;
    static constexpr uint32_t kLiteralFlag = 0x80000000u;
    static constexpr uint32_t kRunLengthMask = 0x7FFFFFFFu;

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
    int32_t EncodeNav(const CImNavBase& nav);
    // Measures, then stores the area raw when the measure reaches 80 % of width x height, else codes
    // it. 0; 5 when the navigator is not locked or the block cannot grow; 6 when it cannot be coded.
    int32_t BuildFromNav(const CImNavBase& nav);
    // BuildFromNav over the whole image; 5 when the image cannot be locked.
    int32_t BuildFromImage(CImage* image);

    // Places cursor on pixel (x, y). A position outside the picture, or a row whose runs are damaged,
    // leaves the cursor exhausted.
    void SeekTo(CRLECursor& cursor, int32_t x, int32_t y) const;
    // The pixel under the cursor; the cursor moves to the next pixel in reading order, on into the
    // next row at the end of a row. 0 once the cursor is exhausted.
    uint32_t ReadPixel(CRLECursor& cursor) const;

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    // True when the block holds the run-length form, false when it holds raw pixels.
    bool IsCoded() const { return m_bCoded != 0; }

protected:
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    int32_t m_bCoded { 0 };

private:
    // Takes literal and remaining from the header at index at and moves next past it.
    void LoadHeader(CRLECursor& cursor, uint64_t at) const;
};
