#include <imaging/CImNav.h>

#include <foundation/CPixel.h>

#include <algorithm>

CImNav::CImNav(CImageBase* image, const vCRect* rect)
    : CImNavBase(image, rect)
{
}

CImNav::~CImNav() = default;

void CImNav::Fill(const uint32_t* value)
{
    if (!HasPixelSize(4))
        return;
    const uint32_t colour = *value;
    for (int32_t y = 0; y < m_nHeight; ++y) {
        uint32_t* row = PixelRow(y);
        std::fill(row, row + m_nWidth, colour);
    }
}

// 16.16 positions: ix = x >> 16 (arithmetic, so -0.5 is column -1), fraction fx = (x >> 8) & 255;
// result = CPixel::Bilinear (tl, tr, bl, br, fx, fy) with neighbours outside the area as 0.
void CImNav::SampleBilinear(uint32_t* out, int32_t x, int32_t y) const
{
    *out = 0;
    if (!HasPixelSize(4))
        return;
    const int32_t ix = x >> 16;
    const int32_t iy = y >> 16;
    if (ix < -1 || iy < -1 || ix >= m_nWidth || iy >= m_nHeight)
        return;
    auto at = [this](int32_t column, int32_t row) -> uint32_t {
        if (column < 0 || row < 0 || column >= m_nWidth || row >= m_nHeight)
            return 0;
        return PixelRow(row)[column];
    };
    *out = CPixel::Bilinear(at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1),
        static_cast<uint32_t>((x >> 8) & 255), static_cast<uint32_t>((y >> 8) & 255));
}

// As SampleBilinear with ix = (x >> 16) mod width and iy = (y >> 16) mod height (made non-negative);
// the column after the last is column 0 and the row after the last is row 0.
uint32_t CImNav::SampleBilinearWrapped(uint32_t* out, int32_t x, int32_t y) const
{
    *out = 0;
    if (!HasPixelSize(4) || m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    int32_t ix = (x >> 16) % m_nWidth;
    int32_t iy = (y >> 16) % m_nHeight;
    if (ix < 0)
        ix += m_nWidth;
    if (iy < 0)
        iy += m_nHeight;
    const int32_t nextX = ix + 1 == m_nWidth ? 0 : ix + 1;
    const uint32_t* row = PixelRow(iy);
    const uint32_t* nextRow = PixelRow(iy + 1 == m_nHeight ? 0 : iy + 1);
    *out = CPixel::Bilinear(row[ix], row[nextX], nextRow[ix], nextRow[nextX], static_cast<uint32_t>((x >> 8) & 255),
        static_cast<uint32_t>((y >> 8) & 255));
    return *out;
}
