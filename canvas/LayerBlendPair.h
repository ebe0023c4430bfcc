#pragma once

#include <foundation/GammaTables.h>

#include <cstdint>

// A layer blend function: writes to out the top pixel combined with the bottom one (CPixel words,
// straight alpha); the layer opacity is already folded into the top's alpha. The gamma tables are
// passed on to the normal-over step.
using LayerBlendProc = void (*)(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
// A relief combine function: the height accumulated so far, the layer's weighted height and the layer's
// weight 0..256 give the new accumulated height.
using LayerCombineProc = int32_t (*)(int32_t accumulated, int32_t incoming, int32_t weight);

// The pair a compositor, a merge or a paint-cell map holds per layer. Plain record; its holder owns it.
struct LayerBlendPair {
    LayerBlendProc blend { nullptr };
    LayerCombineProc combine { nullptr };
};

// Normal over in 12-bit linear light with an opaque result: aT = 255 gives the top, aT = 0 the bottom;
// else per channel, w = aT x 257, Lt = to12[t], Lb = to12[b]:
//   L = Lb + (((Lt - Lb) w + 32767) >> 16) when Lb <= Lt, else Lb - (((Lb - Lt) w + 32767) >> 16);
// the channel is to8[L] and the alpha 255.
void LayerOverGammaOpaque(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
// max(accumulated, incoming).
int32_t CombineMax(int32_t accumulated, int32_t incoming, int32_t weight);
// blend = LayerOverGammaOpaque, combine = CombineMax.
void InitLayerBlendPair(LayerBlendPair* pair);
