#include <canvas/LayerBlendPair.h>

#include <foundation/CPixel.h>

void LayerOverGammaOpaque(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables)
{
    uint32_t t = *top;
    uint32_t b = *bottom;
    uint32_t at = CPixel::A(t);
    if (at == 255) {
        *out = t;
        return;
    }
    if (at == 0) {
        *out = b;
        return;
    }
    uint32_t w = at * 257u;
    auto channel = [tables, w](uint32_t bc, uint32_t tc) -> uint32_t {
        uint32_t lb = tables->to12[bc];
        uint32_t lt = tables->to12[tc];
        uint32_t l = lb <= lt ? lb + (((lt - lb) * w + 32767u) >> 16) : lb - (((lb - lt) * w + 32767u) >> 16);
        return tables->to8[l];
    };
    *out = CPixel::Pack(255u, channel(CPixel::R(b), CPixel::R(t)), channel(CPixel::G(b), CPixel::G(t)),
        channel(CPixel::B(b), CPixel::B(t)));
}

int32_t CombineMax(int32_t accumulated, int32_t incoming, int32_t)
{
    return accumulated >= incoming ? accumulated : incoming;
}

void InitLayerBlendPair(LayerBlendPair* pair)
{
    pair->blend = LayerOverGammaOpaque;
    pair->combine = CombineMax;
}
