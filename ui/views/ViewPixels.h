#pragma once

#include <algorithm>
#include <cstdint>

// The pixel arithmetic of the views' own drawing, on 0xAARRGGBB premultiplied words.
namespace ViewPixels {

// Every channel scaled by o1 / 256, where o1 = opacity + 1 (1..256), as every widget fades.
inline uint32_t Fade(uint32_t pixel, uint32_t o1)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((pixel >> shift) & 0xFFu) * o1) >> 8) << shift;
    return out;
}

// Source over destination, premultiplied: d = s + d (255 - sa) / 255, rounded, each channel at most 255.
inline uint32_t Over(uint32_t source, uint32_t destination)
{
    const uint32_t keep = 255u - (source >> 24);
    if (keep == 0)
        return source;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t d = (destination >> shift) & 0xFFu;
        out |= std::min<uint32_t>(255u, ((source >> shift) & 0xFFu) + (d * keep + 127u) / 255u) << shift;
    }
    return out;
}

} // namespace ViewPixels
