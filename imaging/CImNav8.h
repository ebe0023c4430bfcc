#pragma once

#include <imaging/CImNavBase.h>

#include <cstdint>

class CImageBase;

// A navigator over an 8-bit image (CImage8). Adds filling and bilinear sampling at 16.16 positions
// relative to the area. The helpers do nothing (or give 0) when the locked image's pixels are not one
// byte wide.
// Threads and ownership: as CImNavBase.
class CImNav8 : public CImNavBase {
public:
    CImNav8(CImageBase* image, const vCRect* rect = nullptr);
    ~CImNav8() override;

    uint8_t* PixelRow(int32_t y) const { return RowAddress(y); }

    // Every byte of the area becomes value.
    void Fill(uint8_t value);
    // Bilinear sample at (x, y) in 16.16 with bytes outside the area counting as 0.
    uint8_t SampleBilinear(int32_t x, int32_t y) const;
};
