#include <imaging/CRLE8Reader.h>

#include <foundation/CPixel.h>

#include <algorithm>

CRLE8Reader::CRLE8Reader(const CRLE8& mask)
    : m_mask(mask)
{
    SeekTo(0, 0, 0);
}

void CRLE8Reader::LoadRow(CRLECursor& cursor, uint8_t* samples, int32_t x, int32_t row)
{
    const int32_t width = m_mask.Width();
    const int32_t height = m_mask.Height();
    if (width <= 0 || height <= 0) {
        cursor = CRLECursor {};
        samples[0] = samples[1] = 0;
        return;
    }
    m_mask.SeekTo(cursor, std::clamp(x, 0, width - 1), std::clamp(row, 0, height - 1));
    samples[0] = m_mask.ReadByte(cursor);
    samples[1] = (x >= 0 && x + 1 < width) ? m_mask.ReadByte(cursor) : samples[0];
}

void CRLE8Reader::SeekTo(int32_t x, int32_t upperRow, int32_t lowerRow)
{
    LoadRow(m_upperCursor, m_upper, x, upperRow);
    LoadRow(m_lowerCursor, m_lower, x, lowerRow);
    m_nColumn = x;
    m_nUpperRow = upperRow;
    m_nLowerRow = lowerRow;
}

// As CRLEReader::SampleBilinear: one column to the right steps the cursors, any other move seeks.
// top = step (upper left, upper right, fx), bottom likewise, result = step (top, bottom, fy).
uint8_t CRLE8Reader::SampleBilinear(int32_t x, uint32_t fx, uint32_t fy)
{
    if (x != m_nColumn) {
        if (x == m_nColumn + 1 && x >= 0) {
            m_upper[0] = m_upper[1];
            m_lower[0] = m_lower[1];
            if (x + 1 < m_mask.Width()) {
                m_upper[1] = m_mask.ReadByte(m_upperCursor);
                m_lower[1] = m_mask.ReadByte(m_lowerCursor);
            }
            m_nColumn = x;
        } else {
            SeekTo(x, m_nUpperRow, m_nLowerRow);
        }
    }
    const uint32_t top = CPixel::LerpChannel(m_upper[0], m_upper[1], fx);
    const uint32_t bottom = CPixel::LerpChannel(m_lower[0], m_lower[1], fx);
    return static_cast<uint8_t>(CPixel::LerpChannel(top, bottom, fy));
}
