#pragma once

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <cstdint>
#include <vector>

// An image's pixels row after row (empty for no image or one without pixels), for comparing pictures.
inline std::vector<uint32_t> ImagePixels(const CImage* image)
{
    std::vector<uint32_t> out;
    if (!image || !image->HasBuffer())
        return out;
    CImNav nav(const_cast<CImage*>(image));
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}
