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

CPixel::BilinearRows CPixel::BilinearAlong(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx)
{
    BilinearRows rows;
    const uint32_t alphas = A(tl);
    if (alphas == A(tr) && alphas == A(bl) && alphas == A(br)) {
        rows.kind = alphas == 0 ? 0 : 1;
        rows.top = LerpLanes(Spread(tl), Spread(tr), fx);
        rows.bottom = LerpLanes(Spread(bl), Spread(br), fx);
        return rows;
    }
    // BilinearWeighted's rows: alpha, then each channel times its pixel's alpha, mixed at u.
    rows.kind = 2;
    const float u = static_cast<float>(fx) / 255.0f;
    const uint32_t corners[4] = { tl, tr, bl, br };
    float alpha[4];
    for (int32_t i = 0; i < 4; ++i)
        alpha[i] = static_cast<float>(A(corners[i]));
    auto lerp = [u](float a, float b) { return a + (b - a) * u; };
    rows.topValues[3] = lerp(alpha[0], alpha[1]);
    rows.bottomValues[3] = lerp(alpha[2], alpha[3]);
    for (uint32_t c = 0; c < 3; ++c) {
        float w[4];
        for (int32_t i = 0; i < 4; ++i)
            w[i] = static_cast<float>((corners[i] >> (8 * c)) & 0xFFu) * alpha[i];
        rows.topValues[c] = lerp(w[0], w[1]);
        rows.bottomValues[c] = lerp(w[2], w[3]);
    }
    return rows;
}

uint32_t CPixel::BilinearRows::WeightedAt(uint32_t fy) const
{
    const float v = static_cast<float>(fy) / 255.0f;
    auto mix = [&](int32_t i) { return topValues[i] + v * (bottomValues[i] - topValues[i]); };
    const float alpha = mix(3);
    if (alpha < 0.5f)
        return 0;
    return Pack(
        RoundToByte(alpha), RoundToByte(mix(2) / alpha), RoundToByte(mix(1) / alpha), RoundToByte(mix(0) / alpha));
}
