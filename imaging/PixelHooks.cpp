/*
 * Supplies the function pairs the pixel hooks can point at, thin adapters from pointer arguments
 * to CPixel operations, and a premultiplied mix that settles end points and transparent inputs
 * before moving alpha and colour by one rounded step.
 */
#include <imaging/PixelHooks.h>

#include <foundation/CPixel.h>

#include <algorithm>

// Constant-initialised, so both hooks are callable before any dynamic initialisation runs.
PixelBlendProc PixelBlendHook = &BlendPixelKeepAlpha;
PixelMixProc PixelMixHook = &MixPixelKeepAlpha;

void BlendPixelKeepAlpha(uint32_t* pixel, const uint32_t* colour)
{
    CPixel::BlendOverKeepAlpha(*pixel, *colour);
}

void MixPixelKeepAlpha(uint32_t* pixel, uint32_t strength, const uint32_t* colour)
{
    CPixel::MixColour(*pixel, strength, *colour);
}

void BlendPixelComposite(uint32_t* pixel, const uint32_t* colour)
{
    CPixel::BlendOver(*pixel, CPixel::A(*colour), *colour);
}

void MixPixelComposite(uint32_t* pixel, uint32_t strength, const uint32_t* colour)
{
    CPixel::BlendOver(*pixel, strength, *colour);
}

namespace {

// from moved toward to by (32767 + |to - from| x w) >> 16, w = 257 t + 1 (16-bit fraction).
uint32_t StepBy(uint32_t from, uint32_t to, uint32_t w)
{
    // Branching keeps the difference non-negative, so the unsigned subtraction cannot wrap and
    // both directions round alike: with t = 128, w is 32897, and 100 to 200 or 200 to 100 both
    // give 150.
    if (to >= from)
        return from + ((32767u + (to - from) * w) >> 16);
    return from - ((32767u + (from - to) * w) >> 16);
}

} // namespace

void LerpPremultiplied(uint32_t& into, uint32_t from, uint32_t t)
{
    if (t == 0)
        return;
    if (t >= 255) {
        into = from;
        return;
    }
    const uint32_t w = 257u * t + 1u;
    const uint32_t a0 = CPixel::A(into);
    const uint32_t a1 = CPixel::A(from);
    // Takes only the visible pixel's colour, so a fade shows no tint from the transparent one;
    // from alpha 255 at t = 128 gives 128.
    if (a0 == 0) {
        into = (from & CPixel::kColourMask) | (((w * a1) >> 16) << 24);
        return;
    }
    if (a1 == 0) {
        into = (into & CPixel::kColourMask) | (((a0 * (65535u - 257u * t)) >> 16) << 24);
        return;
    }
    const uint32_t alpha = StepBy(a0, a1, w);
    // Premultiplied channels p = (c x (alpha + 1)) >> 8 move like the alpha; dividing back multiplies by
    // floor(2^24 / (alpha out + 1)) and shifts by 16.
    const uint32_t inverse = 0x1000000u / (alpha + 1u);
    // Both alphas are at least 1 here, so inverse is at most 2^23 and, with p at most 255, the
    // product fits 32 bits.
    auto channel = [&](uint32_t c0, uint32_t c1) {
        const uint32_t p = StepBy((c0 * (a0 + 1u)) >> 8, (c1 * (a1 + 1u)) >> 8, w);
        return std::min<uint32_t>((p * inverse) >> 16, 255u);
    };
    into = CPixel::Pack(alpha, channel(CPixel::R(into), CPixel::R(from)), channel(CPixel::G(into), CPixel::G(from)),
        channel(CPixel::B(into), CPixel::B(from)));
}
