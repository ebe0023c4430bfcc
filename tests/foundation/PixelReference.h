#pragma once

// The single-pixel operations as they were first written (branch per channel, straight from their
// formulas), kept as the reference the faster forms in foundation/CPixel.h must match bit for bit.
// Only tests include this.

#include <cstdint>

namespace reference {

class RefPixel {
public:
    static constexpr uint32_t kColourMask = 0x00FFFFFFu;

    static constexpr uint32_t A(uint32_t p) { return p >> 24; }
    static constexpr uint32_t R(uint32_t p) { return (p >> 16) & 0xFFu; }
    static constexpr uint32_t G(uint32_t p) { return (p >> 8) & 0xFFu; }
    static constexpr uint32_t B(uint32_t p) { return p & 0xFFu; }
    static constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
    static constexpr bool SameColour(uint32_t p, uint32_t q) { return ((p ^ q) & kColourMask) == 0; }

    // Alpha 0..255 to a weight 0..256: 255 gives 256, 128 gives 129, 1 gives 1.
    static constexpr uint32_t AlphaToWeight(uint32_t a) { return (a * 0x40807Fu) >> 22; }

    // The shared 8-bit step: d moved toward s by w/256, rounding term 127 added before the shift
    // whichever way it moves, so with w <= 256 the result never passes s.
    static constexpr uint32_t LerpChannel(uint32_t d, uint32_t s, uint32_t w)
    {
        return s >= d ? d + (((s - d) * w + 127u) >> 8) : d - (((d - s) * w + 127u) >> 8);
    }

    // The source colour composited over the destination at coverage a (0..255), straight alpha:
    // alpha out = 1 - (1 - a)(1 - dst alpha). 16-bit arithmetic.
    static void BlendOver(uint32_t& dst, uint32_t a, uint32_t src);

    // The destination's colour moved toward src's by a (0..255); the destination keeps its alpha,
    // except at a = 255, which copies the whole source word.
    static void MixColour(uint32_t& dst, uint32_t a, uint32_t src);

    // MixColour by the source's own alpha.
    static void BlendOverKeepAlpha(uint32_t& dst, uint32_t src) { MixColour(dst, A(src), src); }

    // p0 moved toward p1 by f/256 (f 0..255), every channel alpha included. Different colours move
    // without a rounding term; for equal colours only the alpha moves, with the rounding term.
    static void Lerp(uint32_t& out, uint32_t p0, uint32_t p1, uint32_t f);

    // Integer bilinear mix of top-left, top-right, bottom-left and bottom-right pixels with 8-bit
    // fractions: each channel lerps along x on both rows, then along y, with the shared 8-bit step.
    static uint32_t Bilerp(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);

    // Alpha-weighted bilinear mix (float arithmetic, rounded half away from zero), so transparent
    // corners do not darken the result. Equal alphas take the integer Bilerp; all transparent gives 0.
    static uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
    {
        uint32_t alphas = A(tl);
        if (alphas == A(tr) && alphas == A(bl) && alphas == A(br))
            return alphas == 0 ? 0 : Bilerp(tl, tr, bl, br, fx, fy);
        return BilinearWeighted(tl, tr, bl, br, fx, fy);
    }

public:
    static uint32_t BilinearWeighted(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);
    static uint32_t RoundToByte(float v);
    static float BilinearOf(float tl, float tr, float bl, float br, float u, float v);
};

inline void RefPixel::MixColour(uint32_t& dst, uint32_t a, uint32_t src)
{
    if (a == 0)
        return;
    if (a >= 255) {
        dst = src;
        return;
    }
    uint32_t d = dst;
    if (SameColour(d, src))
        return;
    // 8-bit channels, weight w in 0..256 (w/256 of the way to the source).
    uint32_t w = AlphaToWeight(a);
    dst = Pack(A(d), LerpChannel(R(d), R(src), w), LerpChannel(G(d), G(src), w), LerpChannel(B(d), B(src), w));
}

inline void RefPixel::BlendOver(uint32_t& dst, uint32_t a, uint32_t src)
{
    // Coverage and alphas scaled to 16 bits (x 257, so 255 becomes 65535).
    uint32_t cover = a * 257u;
    if (cover == 0)
        return;
    if (cover >= 65535u) {
        dst = src;
        return;
    }
    uint32_t d = dst;
    uint32_t dstAlpha = A(d) * 257u;
    if (dstAlpha == 65535u) {
        MixColour(dst, a, src);
        return;
    }
    if (dstAlpha == 0) {
        dst = (src & kColourMask) | (a << 24);
        return;
    }
    // alphaOut = 1 - (1 - dstAlpha)(1 - cover), all 16-bit.
    uint32_t alphaOut = 65535u - (((65535u - dstAlpha) * (65535u - cover)) >> 16);
    if (SameColour(d, src)) {
        dst = (d & kColourMask) | ((alphaOut >> 8) << 24);
        return;
    }
    // Each channel = (cover * src + dstWeight * dst) / alphaOut, the division done as a multiply by
    // k = 0x01010101 / alphaOut and a shift by 24. cover + dstWeight stays within alphaOut, so
    // k * (cover * 255 + dstWeight * 255) fits in 32 bits.
    uint32_t dstWeight = (dstAlpha * (65535u - cover)) >> 16;
    uint32_t k = 16843009u / alphaOut;
    uint32_t r = (k * (cover * R(src) + dstWeight * R(d))) >> 24;
    uint32_t g = (k * (cover * G(src) + dstWeight * G(d))) >> 24;
    uint32_t b = (k * (cover * B(src) + dstWeight * B(d))) >> 24;
    dst = Pack(alphaOut >> 8, r, g, b);
}

inline void RefPixel::Lerp(uint32_t& out, uint32_t p0, uint32_t p1, uint32_t f)
{
    if (SameColour(p0, p1)) {
        out = (p0 & kColourMask) | (LerpChannel(A(p0), A(p1), f) << 24);
        return;
    }
    // c0 + f * (c1 - c0) / 256, the division truncating toward zero so each channel moves toward c1
    // from either side by the same amount.
    auto channel = [f](uint32_t c0, uint32_t c1) {
        int32_t delta = static_cast<int32_t>(c1) - static_cast<int32_t>(c0);
        return static_cast<uint32_t>(static_cast<int32_t>(c0) + static_cast<int32_t>(f) * delta / 256);
    };
    out = Pack(channel(A(p0), A(p1)), channel(R(p0), R(p1)), channel(G(p0), G(p1)), channel(B(p0), B(p1)));
}

inline uint32_t RefPixel::Bilerp(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    // Per channel: top = lerp(tl, tr, fx), bottom = lerp(bl, br, fx), lerp(top, bottom, fy);
    // 8-bit fractions.
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t top = LerpChannel((tl >> shift) & 0xFFu, (tr >> shift) & 0xFFu, fx);
        uint32_t bottom = LerpChannel((bl >> shift) & 0xFFu, (br >> shift) & 0xFFu, fx);
        out |= LerpChannel(top, bottom, fy) << shift;
    }
    return out;
}

// Round half away from zero: add 0.5 (or -0.5 below zero) and truncate, in single precision.
inline uint32_t RefPixel::RoundToByte(float v)
{
    int32_t n = static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
    // The weighted mean of bytes stays within 0..255; the clamp only absorbs float noise at the ends.
    if (n < 0)
        n = 0;
    if (n > 255)
        n = 255;
    return static_cast<uint32_t>(n);
}

inline float RefPixel::BilinearOf(float tl, float tr, float bl, float br, float u, float v)
{
    float top = tl + (tr - tl) * u;
    float bottom = bl + (br - bl) * u;
    return top + v * (bottom - top);
}

inline uint32_t RefPixel::BilinearWeighted(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    // u, v: the 8-bit fractions as 0..1. Alpha is the plain bilinear of the four alphas; each colour
    // channel is the bilinear of (channel x its pixel's alpha), divided by that alpha, so a
    // transparent corner contributes no colour.
    float u = static_cast<float>(fx) / 255.0f;
    float v = static_cast<float>(fy) / 255.0f;
    float atl = static_cast<float>(A(tl));
    float atr = static_cast<float>(A(tr));
    float abl = static_cast<float>(A(bl));
    float abr = static_cast<float>(A(br));
    float alpha = BilinearOf(atl, atr, abl, abr, u, v);
    if (alpha < 0.5f)
        return 0;
    auto channel = [&](uint32_t shift) {
        auto weighted = [shift](uint32_t p, float pa) { return static_cast<float>((p >> shift) & 0xFFu) * pa; };
        float sum = BilinearOf(weighted(tl, atl), weighted(tr, atr), weighted(bl, abl), weighted(br, abr), u, v);
        return RoundToByte(sum / alpha);
    };
    return Pack(RoundToByte(alpha), channel(16), channel(8), channel(0));
}

} // namespace reference
