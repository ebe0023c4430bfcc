#pragma once

#include <imaging/CRLE8.h>

#include <cstdint>

// Bilinear sampling straight from a CRLE8, for callers that walk a row with x growing by 0 or 1 per
// step: the reader keeps a cursor on an upper and a lower row and the 2 x 2 bytes around the current
// column. Columns and rows are clamped to the picture, so the edge bytes repeat outward.
// Threads: a reader is used by one thread; any number of readers on any threads may read one mask at
// once, since each keeps its own cursors. Ownership: a local object of its caller; the mask must
// outlive it and must not be rebuilt while it is used.
class CRLE8Reader {
public:
    explicit CRLE8Reader(const CRLE8& mask);

    // Loads the bytes at column x of upperRow and lowerRow (each clamped to the picture); x, upperRow
    // and lowerRow are recorded as given.
    void SeekTo(int32_t x, int32_t upperRow, int32_t lowerRow);
    // step (step (upper pair, fx), step (lower pair, fx), fy) with the shared 8-bit step and fractions
    // fx, fy (0..255).
    uint8_t SampleBilinear(int32_t x, uint32_t fx, uint32_t fy);

private:
    void LoadRow(CRLECursor& cursor, uint8_t* samples, int32_t x, int32_t row);

    const CRLE8& m_mask;
    CRLECursor m_upperCursor;
    CRLECursor m_lowerCursor;
    int32_t m_nColumn { 0 };
    int32_t m_nUpperRow { 0 };
    int32_t m_nLowerRow { 0 };
    uint8_t m_upper[2] { 0, 0 };
    uint8_t m_lower[2] { 0, 0 };
};
