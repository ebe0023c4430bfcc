#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImageBase.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The run a coder chooses at a column: its length, and whether it is a repeat (else a literal).
struct RunLengthRun {
    int32_t length;
    bool repeat;
};

// round(0.8 x pixels) in single precision: pixels as float times 0.8f, plus 0.5, truncated. A coded
// form pays when its measure is below this.
inline uint32_t RunLengthThreshold(uint32_t pixels)
{
    const float scaled = static_cast<float>(pixels) * 0.8f;
    const float rounded = scaled + 0.5f;
    return static_cast<uint32_t>(rounded);
}

// Coding never pays for a picture with a side under this: the measure then reports width x height.
inline constexpr int32_t kRunLengthMinSide = 9;

// The measure both coders share, in the mask's units (words or bytes): the offset table (tableSize),
// 2 per repeat run, n + 1 per literal of n, 1 spare unit; width x height when a side is under
// kRunLengthMinSide or the coded form would not stay clearly below the raw size, and the walk gives up as
// soon as it could no longer. rowAt (y) gives row y, nextRun (row, x, width) the run at column x.
template<typename RowAt, typename NextRun>
uint32_t MeasureRuns(int32_t width, int32_t height, int64_t tableSize, RowAt rowAt, NextRun nextRun)
{
    const int64_t total = static_cast<int64_t>(width) * height;
    if (width < kRunLengthMinSide || height < kRunLengthMinSide)
        return static_cast<uint32_t>(total);
    int64_t size = tableSize;
    if (size >= total)
        return static_cast<uint32_t>(total);
    for (int32_t y = 0; y < height; ++y) {
        const auto row = rowAt(y);
        for (int32_t x = 0; x < width;) {
            const RunLengthRun run = nextRun(row, x, width);
            if (run.repeat) {
                if (size >= total - 2)
                    return static_cast<uint32_t>(total);
                size += 2;
            } else {
                if (size >= total - 2 - run.length)
                    return static_cast<uint32_t>(total);
                size += run.length + 1;
            }
            x += run.length;
        }
        if (size >= total - 4)
            return static_cast<uint32_t>(total);
    }
    return size < total - 10 ? static_cast<uint32_t>(size + 1) : static_cast<uint32_t>(total);
}

// What CRLE (Value: 32-bit pixel words) and CRLE8 (Value: bytes) share: the picture's width and height
// and the coded flag beside the block, and reading in place through a caller-owned CRLECursor. The
// block holds either the raw values (width x height, row after row) or the coded form: an offset
// table of height 32-bit entries (entry y: the index, in values, of row y's first run header; in a
// byte block the entries are unaligned 4-byte values), then the runs row after row, then one spare
// value 0. A header with the top bit set (kLiteralFlag | n) is followed by n values (a literal run);
// one with it clear (n >= 2) by one value standing for n (a repeat run).
// Every offset, run length and index read from the block is checked against the block's count before
// it is used, so a block filled from outside (or damaged) reads as zeros past its end instead of
// overrunning it, and a run of length 0 (which would stand for no value) counts as damage, so seeking
// never loops.
// Threads: building must not overlap with anything else on the mask; once built, any number of threads
// may read it at once, each with its own cursor. Ownership: see CRLE and CRLE8.
template<typename Value> class RunLengthMask : public CMemBlockT<Value> {
public:
    static constexpr Value kLiteralFlag = static_cast<Value>(Value { 1 } << (8 * sizeof(Value) - 1));
    static constexpr Value kRunLengthMask = static_cast<Value>(kLiteralFlag - 1);

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    // True when the block holds the run-length form, false when it holds raw values.
    bool IsCoded() const { return m_bCoded != 0; }

    // Places cursor on value (x, y). A position outside the picture, or a row whose runs are damaged,
    // leaves the cursor exhausted.
    // Coded: the offset table gives row y's first header; the row's runs are walked until the one
    // holding x.
    void SeekTo(CRLECursor& cursor, int32_t x, int32_t y) const
    {
        const uint32_t count = this->GetCount();
        cursor = CRLECursor { count, 0, 0 };
        if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
            return;
        const Value* data = this->GetData();
        if (!m_bCoded) {
            const uint64_t at = static_cast<uint64_t>(y) * static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(x);
            if (at < count)
                cursor = CRLECursor { static_cast<uint32_t>(at), 1, 0 };
            return;
        }
        const uint64_t entry = 4 * static_cast<uint64_t>(y);
        if (entry + 4 > static_cast<uint64_t>(count) * sizeof(Value))
            return;
        uint32_t offset = 0;
        std::memcpy(&offset, reinterpret_cast<const unsigned char*>(data) + entry, sizeof(offset));
        uint64_t at = offset;
        uint64_t position = 0;
        const uint64_t column = static_cast<uint64_t>(x);
        while (position < static_cast<uint64_t>(m_nWidth)) {
            if (at >= count)
                return;
            const Value header = data[at];
            const uint64_t length = header & kRunLengthMask;
            const bool literal = (header & kLiteralFlag) != 0;
            if (length == 0)
                return;
            if (column < position + length) {
                cursor.remaining = static_cast<uint32_t>(position + length - column);
                cursor.literal = literal ? 1 : 0;
                const uint64_t next = literal ? at + 1 + (column - position) : at + 1;
                cursor.next = next < count ? static_cast<uint32_t>(next) : count;
                return;
            }
            at += literal ? length + 1 : 2;
            position += length;
        }
    }

    // The value under the cursor; the cursor moves to the next value in reading order, on into the next
    // row at the end of a row. 0 once the cursor is exhausted.
    // Raw: one step per value. Literal: one step per value, then the next header. Repeat: the same value
    // until the run is used up, then the header after it.
    Value Read(CRLECursor& cursor) const
    {
        const uint32_t count = this->GetCount();
        if (cursor.next >= count || cursor.remaining == 0)
            return 0;
        const Value value = this->GetData()[cursor.next];
        if (!m_bCoded) {
            ++cursor.next;
        } else if (cursor.literal) {
            ++cursor.next;
            if (--cursor.remaining == 0)
                LoadHeader(cursor, cursor.next);
        } else if (--cursor.remaining == 0) {
            LoadHeader(cursor, static_cast<uint64_t>(cursor.next) + 1);
        }
        return value;
    }

    // Reads count values from the start of row y into out, one after the other (zeros where the block or
    // the picture runs out).
    void ReadRow(int32_t y, Value* out, int32_t count) const
    {
        CRLECursor cursor;
        SeekTo(cursor, 0, y);
        for (int32_t x = 0; x < count; ++x)
            out[x] = Read(cursor);
    }

protected:
    // Builds the block from a width x height picture whose measure is size: raw values row after row when
    // the measure reaches RunLengthThreshold, else the coded form (EncodeRuns). rowAt (y) gives row y,
    // indexed as row[x]; nextRun (row, x, width) the run a coder chooses at column x. 0, 5 when the block
    // cannot grow, or the coder's failure.
    template<typename RowAt, typename NextRun>
    int32_t BuildRuns(int32_t width, int32_t height, uint32_t size, RowAt rowAt, NextRun nextRun)
    {
        const uint32_t pixels = static_cast<uint32_t>(static_cast<int64_t>(width) * height);
        m_bCoded = 0;
        if (size >= RunLengthThreshold(pixels)) {
            if (!this->SetSize(pixels, 1))
                return kResultOutOfMemory;
            m_nWidth = width;
            m_nHeight = height;
            Value* data = this->GetData();
            for (int32_t y = 0; pixels != 0 && y < height; ++y)
                CopyValues(data + static_cast<size_t>(y) * static_cast<size_t>(width), rowAt(y), 0, width);
            return kResultOK;
        }
        if (!this->SetSize(size, 1))
            return kResultOutOfMemory;
        return EncodeRuns(width, height, rowAt, nextRun);
    }

    // Writes the coded form of a width x height picture into the block, which the measure sized: the
    // offset table (4 bytes a row), each row's runs, the spare 0; the picture's size is kept first. A
    // repeat is its length and one value, a literal of n is kLiteralFlag | n and n values. rowAt and
    // nextRun as for BuildRuns. 0 with the mask coded; 6 when the block is too small for the runs.
    template<typename RowAt, typename NextRun>
    int32_t EncodeRuns(int32_t width, int32_t height, RowAt rowAt, NextRun nextRun)
    {
        m_nWidth = width;
        m_nHeight = height;
        Value* data = this->GetData();
        // Everything written stays below count - 1: the last value is the spare one.
        const uint64_t limit = this->GetCount() == 0 ? 0 : this->GetCount() - 1u;
        const uint64_t table = 4 * static_cast<uint64_t>(height) / sizeof(Value);
        if (!data || table > limit)
            return kResultBadArgument;
        uint64_t at = table;
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t offset = static_cast<uint32_t>(at);
            std::memcpy(reinterpret_cast<unsigned char*>(data) + 4 * static_cast<size_t>(y), &offset, sizeof(offset));
            const auto row = rowAt(y);
            for (int32_t x = 0; x < width;) {
                const RunLengthRun run = nextRun(row, x, width);
                const uint64_t length = static_cast<uint64_t>(run.length);
                if (run.repeat) {
                    if (at + 2 > limit)
                        return kResultBadArgument;
                    data[at] = static_cast<Value>(run.length);
                    data[at + 1] = row[x];
                    at += 2;
                } else {
                    if (at + 1 + length > limit)
                        return kResultBadArgument;
                    data[at] = static_cast<Value>(kLiteralFlag | static_cast<Value>(run.length));
                    CopyValues(data + at + 1, row, x, run.length);
                    at += 1 + length;
                }
                x += run.length;
            }
        }
        data[at] = 0;
        m_bCoded = 1;
        return kResultOK;
    }

    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    int32_t m_bCoded { 0 };

private:
    // Copies count values of row from column x on: a row of plain values at once, any other row (a view
    // that works each value out) one value at a time.
    template<typename Row> static void CopyValues(Value* out, const Row& row, int32_t x, int32_t count)
    {
        if constexpr (std::is_pointer_v<Row>) {
            std::memcpy(out, row + x, static_cast<size_t>(count) * sizeof(Value));
        } else {
            for (int32_t i = 0; i < count; ++i)
                out[i] = row[x + i];
        }
    }

    // Takes literal and remaining from the header at index at and moves next past it.
    void LoadHeader(CRLECursor& cursor, uint64_t at) const
    {
        const uint32_t count = this->GetCount();
        if (at >= count) {
            cursor = CRLECursor { count, 0, 0 };
            return;
        }
        const Value header = this->GetData()[at];
        cursor.literal = (header & kLiteralFlag) ? 1 : 0;
        cursor.remaining = header & kRunLengthMask;
        cursor.next = static_cast<uint32_t>(at + 1);
    }
};

// Mask::MeasureNav over the whole image; 0 for no image, width x height when it cannot be locked.
template<typename Mask> uint32_t MeasureWholeImage(CImageBase* image)
{
    if (!image)
        return 0;
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return static_cast<uint32_t>(static_cast<int64_t>(image->Width()) * image->Height());
    return Mask::MeasureNav(nav);
}

// build (nav) over the whole image, as the masks' builds from an image take it: 5 for no image or one
// that cannot be locked, else build's answer.
template<typename Build> int32_t BuildFromWholeImage(CImageBase* image, Build build)
{
    if (!image)
        return kResultOutOfMemory;
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    return build(nav);
}

// Codes the whole image into mask (a CRLE or CRLE8) when that pays, measuring once: the mask is sized
// to the measure and coded, as BuildFromNav does after measuring. 0 with the mask coded; 0 with it
// untouched when coding does not pay or the image cannot be locked (MeasureImage then reports width x
// height); 5 when the block cannot grow; EncodeNav's failure. The image compressors use it.
template<typename Mask> int32_t CodeImageIfSmaller(Mask& mask, CImageBase* image)
{
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return kResultOK;
    const uint32_t size = Mask::MeasureNav(nav);
    const uint32_t pixels = static_cast<uint32_t>(static_cast<int64_t>(image->Width()) * image->Height());
    if (size >= RunLengthThreshold(pixels))
        return kResultOK;
    if (!mask.SetSize(size, 1))
        return kResultOutOfMemory;
    return mask.EncodeNav(nav);
}
