#pragma once

#include <imaging/CImNavBase.h>

#include <cstdint>

class CImageBase;

// Which byte of a 16-bit value CImNav16::SampleBilinearByte reads.
enum class ByteHalf { Low, High };

// A navigator over a 16-bit image (CImage16). Adds the 2 x 2 neighbourhood and bilinear sampling at
// 16.16 positions relative to the area. The helpers give 0 when the locked image's pixels are not
// 16 bits wide.
// Threads and ownership: as CImNavBase.
class CImNav16 : public CImNavBase {
public:
    CImNav16(CImageBase* image, const vCRect* rect = nullptr);
    ~CImNav16() override;

    uint16_t* PixelRow(int32_t y) const { return reinterpret_cast<uint16_t*>(RowAddress(y)); }

    // The values at (column, row), (column + 1, row), (column, row + 1) and (column + 1, row + 1), with 0
    // for those outside the area; all four 0 when column < -1, row < -1, column >= width or
    // row >= height.
    void GetNeighbours(uint16_t* topLeft, uint16_t* topRight, uint16_t* bottomLeft, uint16_t* bottomRight,
        int32_t column, int32_t row) const;
    // Bilinear sample at (x, y) in 16.16 with values outside the area counting as 0.
    uint16_t SampleBilinear(int32_t x, int32_t y) const;
    // The same on one byte of each value.
    uint8_t SampleBilinearByte(int32_t x, int32_t y, ByteHalf half) const;
};
