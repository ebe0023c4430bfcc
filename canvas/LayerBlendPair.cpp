#include <canvas/LayerBlendPair.h>

#include <cstdint>

void InitLayerBlendPair(LayerBlendPair* pair)
{
    pair->blend = LayerOverGammaOpaque;
    pair->combine = CombineMax;
    pair->mode = kLayerBlendNormal;
    pair->variant = kLayerOverGammaOpaque;
}

void SelectLayerBlendProc(LayerBlendPair* pair, int32_t mode, uint32_t variant)
{
    bool knownVariant = variant < kLayerOverVariantCount;
    if (knownVariant)
        pair->variant = variant;
    bool ownFunction = mode >= 1 && mode <= 27 && mode != 26;
    if (ownFunction) {
        pair->mode = mode;
        pair->blend = GetLayerBlendProc(mode, pair->variant);
    } else if (knownVariant) {
        pair->mode = kLayerBlendNormal;
        pair->blend = GetLayerBlendProc(kLayerBlendNormal, variant);
    }
}

void SelectBumpCombineProc(LayerBlendPair* pair, int32_t bumpMode)
{
    pair->combine = bumpMode == 1 ? CombineMix : (bumpMode == 2 ? CombineAdd : CombineMax);
}

int32_t CombineMax(int32_t accumulated, int32_t incoming, int32_t)
{
    return accumulated >= incoming ? accumulated : incoming;
}

int32_t CombineMix(int32_t accumulated, int32_t incoming, int32_t weight)
{
    // The weight 0..256 to a factor of 256 by the alpha-to-weight step (arithmetic shift), capped at 256:
    // uncapped, weight 256 gives 258 and the mix would overshoot the incoming height.
    int64_t w = (static_cast<int64_t>(weight) * 0x40807F) >> 22;
    if (w > 256)
        w = 256;
    // a <= n: a + ((w (n - a) + 127) >> 8), else a - ((w (a - n) + 127) >> 8); 64-bit so that far-apart
    // heights cannot overflow.
    int64_t a = accumulated;
    int64_t n = incoming;
    int64_t result = a <= n ? a + ((w * (n - a) + 127) >> 8) : a - ((w * (a - n) + 127) >> 8);
    return static_cast<int32_t>(result);
}

int32_t CombineAdd(int32_t accumulated, int32_t incoming, int32_t)
{
    return static_cast<int32_t>(static_cast<uint32_t>(accumulated) + static_cast<uint32_t>(incoming));
}
