#pragma once

#include <imaging/RunLengthMask.h>

#include <algorithm>
#include <cstdint>

// The walk both bilinear readers (CRLEReader over a CRLE, CRLE8Reader over a CRLE8) share, for callers
// that walk a row with x growing by 0 or 1 per step: a cursor on an upper and a lower row and the 2 x 2
// values around the current column, so each step usually costs one read per row. Columns and rows are
// clamped to the picture, so the edge values repeat outward. The readers add the interpolation.
// Threads: a reader is used by one thread; any number of readers on any threads may read one mask at
// once, since each keeps its own cursors. Ownership: a local object of its caller; the mask must
// outlive it and must not be rebuilt while it is used.
template<typename Value> class RunLengthReader {
public:
    explicit RunLengthReader(const RunLengthMask<Value>& mask)
        : m_mask(mask)
    {
        SeekTo(0, 0, 0);
    }

    // Loads the values at column x of upperRow and lowerRow (each clamped to the picture); x, upperRow
    // and lowerRow are recorded as given.
    void SeekTo(int32_t x, int32_t upperRow, int32_t lowerRow)
    {
        LoadRow(m_upperCursor, m_upper, x, upperRow);
        LoadRow(m_lowerCursor, m_lower, x, lowerRow);
        m_nColumn = x;
        m_nUpperRow = upperRow;
        m_nLowerRow = lowerRow;
    }

protected:
    // Brings the four values to column x: kept at the recorded column; one column to the right, the
    // right values become the left ones and each cursor reads the next value of its row (past the last
    // column the right values stay, so the last column repeats); anywhere else a seek. Left of the
    // picture the cursors have not moved from column 0 yet, so those columns seek again.
    void MoveTo(int32_t x)
    {
        if (x == m_nColumn)
            return;
        if (x == m_nColumn + 1 && x >= 0) {
            m_upper[0] = m_upper[1];
            m_lower[0] = m_lower[1];
            if (x + 1 < m_mask.Width()) {
                m_upper[1] = m_mask.Read(m_upperCursor);
                m_lower[1] = m_mask.Read(m_lowerCursor);
            }
            m_nColumn = x;
        } else {
            SeekTo(x, m_nUpperRow, m_nLowerRow);
        }
    }

    // The values at the column and the next one, in the upper and the lower row.
    Value m_upper[2] { 0, 0 };
    Value m_lower[2] { 0, 0 };

private:
    // Seeks one row at column x and reads its two values.
    void LoadRow(CRLECursor& cursor, Value* values, int32_t x, int32_t row)
    {
        const int32_t width = m_mask.Width();
        const int32_t height = m_mask.Height();
        if (width <= 0 || height <= 0) {
            cursor = CRLECursor {};
            values[0] = values[1] = 0;
            return;
        }
        m_mask.SeekTo(cursor, std::clamp(x, 0, width - 1), std::clamp(row, 0, height - 1));
        values[0] = m_mask.Read(cursor);
        values[1] = (x >= 0 && x + 1 < width) ? m_mask.Read(cursor) : values[0];
    }

    const RunLengthMask<Value>& m_mask;
    CRLECursor m_upperCursor;
    CRLECursor m_lowerCursor;
    int32_t m_nColumn { 0 };
    int32_t m_nUpperRow { 0 };
    int32_t m_nLowerRow { 0 };
};
