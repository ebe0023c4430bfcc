#pragma once

#include <imaging/RunLengthMask.h>

#include <cstdint>

class CImage;
class CImage8;
class CImNavBase;

// Which byte of each 32-bit pixel the channel builders code: the alpha byte, or the green byte
// ((pixel >> 8) & 0xFF).
enum class RLEChannel : int32_t { Green = 0, Alpha = 1 };

// The bytes of an 8-bit area (or one channel of a 32-bit area) held in run-length form, read in place.
// The block holds either the raw bytes (width x height, row after row, when coding would not save a
// fifth) or the coded form:
//   bytes 0 .. 4 x height - 1   offset table: height unsigned 32-bit values in the device's byte
//                               order, the byte offset of row y's first run header;
//   then the runs, row after row, each row covering exactly width bytes;
//   one spare byte 0 at the end.
// A header byte with bit 7 set is a literal run of (header & 0x7F) bytes that follow; with bit 7
// clear it is a repeat run of header copies of the byte that follows. Runs are at most 126 long.
// Reading goes through a caller-owned CRLECursor (SeekTo, ReadByte), checked against the block's count
// at every step (RunLengthMask).
// Threads: building must not overlap with anything else on the mask; once built, any number of
// threads may read it at once, each with its own cursor. Ownership: owned by its CImage8, or by
// whoever created it.
class CRLE8 : public RunLengthMask<unsigned char> {
public:
    static constexpr int32_t kMaxRun = 126;

    CRLE8() = default;
    ~CRLE8() override;

    // Bytes the coded form of the navigator's 8-bit area would take, spare byte included; width x
    // height when coding does not pay. 0 for an unlocked navigator or one whose pixels are not bytes.
    static uint32_t MeasureNav(const CImNavBase& nav);
    // MeasureNav over the whole image; width x height when the image cannot be locked.
    static uint32_t MeasureImage(CImage8* image);
    // Writes the coded form into the block, which must already hold the measured count; records width
    // and height and sets coded. 0, or 6 when a run would not fit (the mask is then not coded).
    [[nodiscard]] int32_t EncodeNav(const CImNavBase& nav);
    // Raw copy when the measure reaches 80 % of width x height, else coded. 0, 5 or 6.
    [[nodiscard]] int32_t BuildFromNav(const CImNavBase& nav);
    // BuildFromNav over the whole image; 5 when the image cannot be locked.
    [[nodiscard]] int32_t BuildFromImage(CImage8* image);

    // The same over a 32-bit area, coding one byte of each pixel; the raw form holds that byte.
    static uint32_t MeasureNavChannel(const CImNavBase& nav, RLEChannel channel);
    [[nodiscard]] int32_t EncodeNavChannel(const CImNavBase& nav, RLEChannel channel);
    [[nodiscard]] int32_t BuildFromNavChannel(const CImNavBase& nav, RLEChannel channel);
    // BuildFromNavChannel over the whole 32-bit image; 5 when the image cannot be locked.
    [[nodiscard]] int32_t BuildFromImageChannel(CImage* image, RLEChannel channel);

    // The byte under the cursor, moving on in reading order; 0 once the cursor is exhausted.
    uint8_t ReadByte(CRLECursor& cursor) const { return Read(cursor); }

private:
    template<typename Source> int32_t Encode(const Source& source, int32_t width, int32_t height);
    template<typename Source> int32_t Build(const Source& source, int32_t width, int32_t height);
};
