#include <imaging/CImNav8.h>

#include <cstring>

CImNav8::CImNav8(CImageBase* image, const vCRect* rect)
    : CImNavBase(image, rect)
{
}

CImNav8::~CImNav8() = default;

void CImNav8::Fill(uint8_t value)
{
    if (!HasPixelSize(1))
        return;
    for (int32_t y = 0; y < m_nHeight; ++y)
        std::memset(PixelRow(y), value, static_cast<size_t>(m_nWidth));
}

// 16.16 positions, 8-bit fractions fx = (x >> 8) & 255, fy likewise; bytes outside the area are 0.
// top = step (tl, tr, fx), bottom = step (bl, br, fx), result = step (top, bottom, fy).
uint8_t CImNav8::SampleBilinear(int32_t x, int32_t y) const
{
    if (!HasPixelSize(1))
        return 0;
    const int32_t ix = x >> 16;
    const int32_t iy = y >> 16;
    if (ix < -1 || iy < -1 || ix >= m_nWidth || iy >= m_nHeight)
        return 0;
    auto at = [this](int32_t column, int32_t row) -> int32_t {
        if (column < 0 || row < 0 || column >= m_nWidth || row >= m_nHeight)
            return 0;
        return PixelRow(row)[column];
    };
    const int32_t fx = (x >> 8) & 255;
    const int32_t fy = (y >> 8) & 255;
    const int32_t top = StepToward(at(ix, iy), at(ix + 1, iy), fx);
    const int32_t bottom = StepToward(at(ix, iy + 1), at(ix + 1, iy + 1), fx);
    return static_cast<uint8_t>(StepToward(top, bottom, fy));
}
