#include <imaging/CRLEReader.h>

#include <foundation/CPixel.h>

#include <algorithm>

CRLEReader::CRLEReader(const CRLE& mask)
    : m_mask(mask)
{
    SeekTo(0, 0, 0);
}

void CRLEReader::LoadRow(CRLECursor& cursor, uint32_t* samples, int32_t x, int32_t row)
{
    const int32_t width = m_mask.Width();
    const int32_t height = m_mask.Height();
    if (width <= 0 || height <= 0) {
        cursor = CRLECursor {};
        samples[0] = samples[1] = 0;
        return;
    }
    m_mask.SeekTo(cursor, std::clamp(x, 0, width - 1), std::clamp(row, 0, height - 1));
    samples[0] = m_mask.ReadPixel(cursor);
    samples[1] = (x >= 0 && x + 1 < width) ? m_mask.ReadPixel(cursor) : samples[0];
}

void CRLEReader::SeekTo(int32_t x, int32_t upperRow, int32_t lowerRow)
{
    LoadRow(m_upperCursor, m_upper, x, upperRow);
    LoadRow(m_lowerCursor, m_lower, x, lowerRow);
    m_nColumn = x;
    m_nUpperRow = upperRow;
    m_nLowerRow = lowerRow;
}

// One column to the right: the right samples become the left ones and each cursor reads the next
// pixel of its row; past the last column the right samples stay, so the last column repeats. Left of
// the picture the cursors have not moved from column 0 yet, so those columns seek again.
uint32_t CRLEReader::SampleBilinear(uint32_t* out, int32_t x, uint32_t fx, uint32_t fy)
{
    if (x != m_nColumn) {
        if (x == m_nColumn + 1 && x >= 0) {
            m_upper[0] = m_upper[1];
            m_lower[0] = m_lower[1];
            if (x + 1 < m_mask.Width()) {
                m_upper[1] = m_mask.ReadPixel(m_upperCursor);
                m_lower[1] = m_mask.ReadPixel(m_lowerCursor);
            }
            m_nColumn = x;
        } else {
            SeekTo(x, m_nUpperRow, m_nLowerRow);
        }
    }
    const uint32_t value = CPixel::Bilerp(m_upper[0], m_upper[1], m_lower[0], m_lower[1], fx, fy);
    *out = value;
    return value;
}
