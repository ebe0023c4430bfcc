#include <imaging/CImNav16.h>

CImNav16::CImNav16(CImageBase* image, const vCRect* rect)
    : CImNavBase(image, rect)
{
}

CImNav16::~CImNav16() = default;

void CImNav16::GetNeighbours(uint16_t* topLeft, uint16_t* topRight, uint16_t* bottomLeft, uint16_t* bottomRight,
    int32_t column, int32_t row) const
{
    *topLeft = *topRight = *bottomLeft = *bottomRight = 0;
    if (!HasPixelSize(2) || column < -1 || row < -1 || column >= m_nWidth || row >= m_nHeight)
        return;
    auto at = [this](int32_t c, int32_t r) -> uint16_t {
        if (c < 0 || r < 0 || c >= m_nWidth || r >= m_nHeight)
            return 0;
        return PixelRow(r)[c];
    };
    *topLeft = at(column, row);
    *topRight = at(column + 1, row);
    *bottomLeft = at(column, row + 1);
    *bottomRight = at(column + 1, row + 1);
}

// 16.16 positions, 8-bit fractions fx = (x >> 8) & 255, fy likewise, on 16-bit values:
// top = step (tl, tr, fx), bottom = step (bl, br, fx), result = step (top, bottom, fy).
uint16_t CImNav16::SampleBilinear(int32_t x, int32_t y) const
{
    uint16_t tl, tr, bl, br;
    GetNeighbours(&tl, &tr, &bl, &br, x >> 16, y >> 16);
    if ((tl | tr | bl | br) == 0)
        return 0;
    const int32_t fx = (x >> 8) & 255;
    const int32_t fy = (y >> 8) & 255;
    const int32_t top = StepToward(tl, tr, fx);
    const int32_t bottom = StepToward(bl, br, fx);
    return static_cast<uint16_t>(StepToward(top, bottom, fy));
}

// The same interpolation on the high or the low byte of each of the four values.
uint8_t CImNav16::SampleBilinearByte(int32_t x, int32_t y, ByteHalf half) const
{
    uint16_t tl, tr, bl, br;
    GetNeighbours(&tl, &tr, &bl, &br, x >> 16, y >> 16);
    const int32_t shift = half == ByteHalf::High ? 8 : 0;
    auto byteOf = [shift](uint16_t v) { return (v >> shift) & 255; };
    const int32_t fx = (x >> 8) & 255;
    const int32_t fy = (y >> 8) & 255;
    const int32_t top = StepToward(byteOf(tl), byteOf(tr), fx);
    const int32_t bottom = StepToward(byteOf(bl), byteOf(br), fx);
    return static_cast<uint8_t>(StepToward(top, bottom, fy));
}
