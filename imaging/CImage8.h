#pragma once

#include <imaging/CImageBase.h>

#include <cstdint>

class CRLE8;

// An 8-bit image: one unsigned byte per pixel (masks, alpha, grey). Rows are packed. It may hold its
// pixels compressed as a run-length mask instead of a buffer.
// Threads and ownership: as CImageBase; the image owns its mask.
class CImage8 : public CImageBase {
public:
    // An empty image: nothing allocated, valid 0.
    CImage8();
    // An image created at once with Create; test IsValid for the outcome.
    CImage8(int32_t width, int32_t height);
    ~CImage8() override;

    void FreePixels() override;
    int32_t Compress() override;
    bool IsCompressed() const override;
    int32_t Decompress() override;

    // The run-length form while the image is compressed, else null.
    CRLE8* Mask() const { return m_pMask; }

private:
    void DeleteMask();

    CRLE8* m_pMask { nullptr };
};
