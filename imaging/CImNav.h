#pragma once

#include <imaging/CImNavBase.h>

#include <cstdint>

class CImageBase;

// A navigator over a 32-bit image (CImage): CPixel words 0xAARRGGBB with straight alpha. Adds filling
// and bilinear sampling at 16.16 positions relative to the area. The helpers do nothing (or give 0)
// when the locked image's pixels are not 32 bits wide.
// Threads and ownership: as CImNavBase.
class CImNav : public CImNavBase {
public:
    CImNav(CImageBase* image, const vCRect* rect = nullptr);
    ~CImNav() override;

    // The first pixel of row y of the area.
    uint32_t* PixelRow(int32_t y) const { return reinterpret_cast<uint32_t*>(RowAddress(y)); }

    // Every pixel of the area becomes *value.
    void Fill(const uint32_t* value);
    // Bilinear sample at (x, y) in 16.16, pixels outside the area counting as transparent black 0, so a
    // position less than one pixel outside blends toward transparency and one further out gives 0.
    void SampleBilinear(uint32_t* out, int32_t x, int32_t y) const;
    // Bilinear sample at (x, y) in 16.16 with the area repeating in both directions; also returned.
    uint32_t SampleBilinearWrapped(uint32_t* out, int32_t x, int32_t y) const;
};
