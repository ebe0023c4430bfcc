#pragma once

#include <imaging/CImage.h>

#include <foundation/vCMemory.h>

// Stands in for a compressed image, whose picture is held elsewhere: valid, but without a buffer once
// DropBuffer has run. Dropping the buffer by hand tests the image and navigator classes' handling of
// that state apart from the run-length form (RLETest covers real compression).
class CompressedStandIn : public CImage {
public:
    using CImage::CImage;
    void DropBuffer()
    {
        PXFree(m_pPixels);
        m_pPixels = nullptr;
    }
};
