#pragma once

#include <imaging/CRLE.h>

#include <cstdint>

// Bilinear sampling straight from a CRLE, for callers that walk a row with x growing by 0 or 1 per
// step: the reader keeps a cursor on an upper and a lower row and the 2 x 2 samples around the current
// column, so each step usually costs one read per row. Columns and rows are clamped to the picture, so
// the edge pixels repeat outward.
// Threads: a reader is used by one thread; any number of readers on any threads may read one mask at
// once, since each keeps its own cursors. Ownership: a local object of its caller; the mask must
// outlive it and must not be rebuilt while it is used.
class CRLEReader {
public:
    explicit CRLEReader(const CRLE& mask);

    // Loads the samples at column x of upperRow and lowerRow (each clamped to the picture); x, upperRow
    // and lowerRow are recorded as given.
    void SeekTo(int32_t x, int32_t upperRow, int32_t lowerRow);
    // CPixel::Bilerp of the four samples around column x with 8-bit fractions fx and fy (0..255),
    // stored in *out and returned. Reuses the samples at the recorded column, steps the cursors at the
    // next column, and seeks anywhere else.
    uint32_t SampleBilinear(uint32_t* out, int32_t x, uint32_t fx, uint32_t fy);

private:
    // Seeks one row at column x and reads its two samples.
    void LoadRow(CRLECursor& cursor, uint32_t* samples, int32_t x, int32_t row);

    const CRLE& m_mask;
    CRLECursor m_upperCursor;
    CRLECursor m_lowerCursor;
    int32_t m_nColumn { 0 };
    int32_t m_nUpperRow { 0 };
    int32_t m_nLowerRow { 0 };
    uint32_t m_upper[2] { 0, 0 };
    uint32_t m_lower[2] { 0, 0 };
};
