#pragma once

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// Every pixel of an image set from its position, and one pixel read back.
inline void Fill32(CImage& image, const std::function<uint32_t(int32_t, int32_t)>& value)
{
    CImNav nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = value(x, y);
}

// Every pixel of an image set to one value.
inline void FillSolid32(CImage& image, uint32_t value)
{
    CImNav nav(&image);
    nav.Fill(&value);
}

inline uint32_t At32(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.PixelRow(y)[x];
}
