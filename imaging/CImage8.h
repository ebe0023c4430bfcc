#pragma once

#include <imaging/CMaskedImage.h>

#include <cstdint>

class CRLE8;

// An 8-bit image: one unsigned byte per pixel (masks, alpha, grey). Rows are packed. It may hold its
// pixels compressed as a run-length mask instead of a buffer.
// Threads and ownership: as CImageBase; the image owns its mask.
class CImage8 : public CMaskedImage<CImage8, CRLE8, uint8_t> {
public:
    // An empty image: nothing allocated, valid 0.
    CImage8();
    // An image created at once with Create; test IsValid for the outcome.
    CImage8(int32_t width, int32_t height);

    // The image the resource loads start from: created 10 x 10 before the load resizes it.
    static CImage8* NewForLoad();
};
