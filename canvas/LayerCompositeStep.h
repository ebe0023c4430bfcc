#pragma once

#include <cstdint>

// What layers and group markers share when they composite a row in their blend mode: the layer weight
// and each pixel's dissolve position, which travels with the blend call (LayerBlendPixel), never
// through shared state, so bands on any threads give the same rows.
// Threads: stateless.

// The dissolve position of column x of row y for the stack entry at index: width x y + index x
// 0x9E3779B9 + x, 32-bit wrap-around.
constexpr uint32_t DissolvePosition(int32_t width, int32_t y, int32_t index, int32_t x)
{
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(y) + static_cast<uint32_t>(index) * 0x9E3779B9u
        + static_cast<uint32_t>(x);
}

// a = round(opacity x 256 x multiplier), half away from zero, as the layer weight 0..256 (and above
// for opacities over 1, which are stored unchecked).
int32_t LayerWeight(float opacity, float multiplier);
