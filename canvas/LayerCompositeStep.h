#pragma once

#include <canvas/LayerBlendPair.h>

#include <foundation/GammaTables.h>

#include <cstdint>

// The per-pixel step through which layers and group markers composite a row in their blend mode. The
// dissolve position of each pixel (width x y + index x 0x9E3779B9 + x, 32-bit wrap-around) travels
// with the call, never through shared state, so bands on any threads give the same rows.
// Threads: stateless.

// Selects the blend function of mode (0..27) in the normal-over variant given.
// FIXME: every mode composites as normal over until the layer blend modes are merged in; the mode and
// variant are then handed to SelectLayerBlendProc.
inline void SelectLayerRowBlend(LayerBlendPair* pair, int32_t /*mode*/, int32_t /*variant*/)
{
    InitLayerBlendPair(pair);
}

// out = blend(bottom, top) with the pixel's dissolve position.
// FIXME: the dissolve position reaches the blend once the layer blend modes take it per call.
inline void BlendLayerPixel(
    const LayerBlendPair& pair, uint32_t* out, const uint32_t* top, const GammaTables* tables, uint32_t /*dissolveAt*/)
{
    pair.blend(out, out, top, tables);
}

// The dissolve position of column x of row y for the stack entry at index.
constexpr uint32_t DissolvePosition(int32_t width, int32_t y, int32_t index, int32_t x)
{
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(y) + static_cast<uint32_t>(index) * 0x9E3779B9u
        + static_cast<uint32_t>(x);
}

// a = round(opacity x 256 x multiplier), half away from zero, as the layer weight 0..256 (and above
// for opacities over 1, which are stored unchecked).
int32_t LayerWeight(float opacity, float multiplier);
