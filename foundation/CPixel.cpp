#include <foundation/CPixel.h>

namespace {

// Round half away from zero: add 0.5 (or -0.5 below zero) and truncate, in single precision.
inline uint32_t RoundToByte(float v)
{
    int32_t n = static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
    // The weighted mean of bytes stays within 0..255; the clamp only absorbs float noise at the ends.
    if (n < 0)
        n = 0;
    if (n > 255)
        n = 255;
    return static_cast<uint32_t>(n);
}

inline float BilinearOf(float tl, float tr, float bl, float br, float u, float v)
{
    float top = tl + (tr - tl) * u;
    float bottom = bl + (br - bl) * u;
    return top + v * (bottom - top);
}

} // namespace

uint32_t CPixel::BilinearWeighted(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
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
