#pragma once

// The blend modes as they were first written, straight from their formulas, kept as the reference the
// faster forms in imaging/BlendModes.cpp must match bit for bit (Dissolve, which draws random numbers,
// is left out). Only tests include this.

#include <imaging/BlendModes.h>
#include <imaging/ColourModels.h>
#include <tests/foundation/PixelReference.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference {

inline int Alpha(uint32_t p)
{
    return static_cast<int>(p >> 24);
}
inline int ChannelAt(uint32_t p, int shift)
{
    return static_cast<int>((p >> shift) & 0xFFu);
}

inline uint32_t WithAlpha(uint32_t colour, int alpha)
{
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

// Full strength takes the target v; otherwise b + floor(ta * (v - b) / 256). The product is signed and
// the shift is arithmetic, which rounds toward minus infinity. Stays between b and v, so within 0..255.
inline int MixByStrength(int b, int v, int ta)
{
    return ta == 255 ? v : b + ((ta * (v - b)) >> 8);
}

// Applies channel(t, b) to red, green and blue (each result 0..255) and packs them with alpha.
template<typename ChannelRule> inline uint32_t PerChannel(uint32_t top, uint32_t bottom, int alpha, ChannelRule channel)
{
    uint32_t result = static_cast<uint32_t>(alpha) << 24;
    for (int shift = 16; shift >= 0; shift -= 8)
        result |= static_cast<uint32_t>(channel(ChannelAt(top, shift), ChannelAt(bottom, shift))) << shift;
    return result;
}

// The common shape: a target v = target(t, b) per channel, mixed into b by the top alpha; the result
// keeps the bottom's alpha.
template<typename TargetRule>
inline void MixedTargetKeepAlpha(uint32_t* out, uint32_t top, uint32_t bottom, TargetRule target)
{
    int ta = Alpha(top);
    *out = PerChannel(
        top, bottom, Alpha(bottom), [ta, target](int t, int b) { return MixByStrength(b, target(t, b), ta); });
}

struct ColourSpan {
    int max;
    int min;
};

inline ColourSpan SpanOf(uint32_t p)
{
    int r = ChannelAt(p, 16), g = ChannelAt(p, 8), b = ChannelAt(p, 0);
    return { std::max(r, std::max(g, b)), std::min(r, std::min(g, b)) };
}

// A byte from a colour channel in 0..1: times 255, rounded half away from zero (add 0.5, truncate).
// The channel comes clamped from the Lab conversion; a stray value outside 0..1 or a NaN is clamped
// here too, since converting an out-of-range float to an integer is undefined.
inline uint32_t UnitToByte(float channel)
{
    float scaled = channel * 255.0f + 0.5f;
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// Mode 0: the top composited over the bottom at the top's alpha.
inline void BlendNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    *out = *bottom;
    RefPixel::BlendOver(*out, *top >> 24, *top);
}

// Mode 1: the bottom composited over the top at the bottom's alpha, as if painted behind it.
inline void BlendBehind(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    *out = *top;
    RefPixel::BlendOver(*out, *bottom >> 24, *bottom);
}

// Mode 2: the top composited over the bottom at a coverage scaled by the bottom's alpha, so paint lands
// only where the bottom already has coverage. s = ((top >> 8) * (ba + 1)) >> 24: the 24-bit number of
// the top's alpha, red and green bytes times 1..256, at most 0xFFFFFF00, so unsigned 32 bits hold it.
inline void BlendAtop(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    uint32_t t = *top;
    uint32_t b = *bottom;
    uint32_t coverage = ((t >> 8) * ((b >> 24) + 1u)) >> 24;
    *out = b;
    RefPixel::BlendOver(*out, coverage, WithAlpha(t, static_cast<int>(coverage)));
}

// Mode 3: the top word as it is.
inline void BlendReplace(uint32_t* out, const uint32_t* top, const uint32_t*)
{
    *out = *top;
}

// Mode 5: v = (b * t) >> 8.
inline void BlendMultiply(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return (b * t) >> 8; });
}

// Mode 6: the product doubled, m = (b * t) >> 7 (0..508), mixed at half strength h = ta >> 1 in steps
// of 1/128 and clamped above: min(255, b + floor(h * (m - b) / 128)); full strength gives min(m, 255).
// With h <= 127 the mix never falls below m >= 0.
inline void BlendMultiplyDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    int h = ta >> 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [ta, h](int t, int b) {
        int m = (b * t) >> 7;
        return ta == 255 ? std::min(m, 255) : std::min(255, b + ((h * (m - b)) >> 7));
    });
}

// Mode 7: v = 255 - (((255 - b) * (255 - t)) >> 8).
inline void BlendScreen(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return 255 - (((255 - b) * (255 - t)) >> 8); });
}

// Mode 8: the inverse product doubled, d = 256 - b - (((255 - b) * (255 - t)) >> 7), mixed at half
// strength h = ta >> 1 with no full-strength case: max(0, b + floor(h * d / 128)). The top end stays
// within 255 because h * d / 128 <= 127 * (256 - b) / 128.
inline void BlendScreenDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int h = Alpha(*top) >> 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [h](int t, int b) {
        int d = 256 - b - (((255 - b) * (255 - t)) >> 7);
        return std::max(0, b + ((h * d) >> 7));
    });
}

// Mode 9: v = max(b, t).
inline void BlendLighten(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return std::max(b, t); });
}

// Mode 10: v = min(b, t).
inline void BlendDarken(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return std::min(b, t); });
}

// Mode 11: v = min(255, floor(256 * b / (255 - t))), and 255 at t = 255 where the divisor is 0.
// The result is opaque unless the top is transparent.
inline void BlendColourDodge(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    if (ta == 0) {
        *out = *bottom;
        return;
    }
    *out = PerChannel(*top, *bottom, 255, [ta](int t, int b) {
        int v = t == 255 ? 255 : std::min(255, (256 * b) / (255 - t));
        return MixByStrength(b, v, ta);
    });
}

// Mode 12: v = max(0, 255 - floor(256 * (255 - b) / t)), and 0 at t = 0 where the divisor is 0.
// The result is opaque unless the top is transparent.
inline void BlendColourBurn(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    if (ta == 0) {
        *out = *bottom;
        return;
    }
    *out = PerChannel(*top, *bottom, 255, [ta](int t, int b) {
        int v = t == 0 ? 0 : std::max(0, 255 - (256 * (255 - b)) / t);
        return MixByStrength(b, v, ta);
    });
}

// Mode 13: b + (2t - 1) b (1 - b) scaled by the strength, in one step without a separate mix:
// q = b - ((b * (b + 1)) >> 8) (0..64), k = (128 - t) * (ta + 1) + 1, channel = b - floor(q * k / 32768).
// The quotient is at most q, and b + q <= 255, so the channel stays a byte. A transparent top may still
// move a channel by one step (the + 1 terms), which existing paintings keep.
inline void BlendSoftLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int strength = Alpha(*top) + 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [strength](int t, int b) {
        int q = b - ((b * (b + 1)) >> 8);
        int k = (128 - t) * strength + 1;
        return b - ((q * k) >> 15);
    });
}

// Mode 14: by the top channel, t <= 127: v = (b * (t + 1)) >> 7; t >= 128: 255 - (((255 - b) * (256 - t)) >> 7).
inline void BlendHardLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return t <= 127 ? (b * (t + 1)) >> 7 : 255 - (((255 - b) * (256 - t)) >> 7); });
}

// Mode 15: by the bottom channel, b <= 127: v = (b * t) >> 7; b >= 128: 255 - (((255 - b) * (255 - t)) >> 7).
inline void BlendOverlay(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return b <= 127 ? (b * t) >> 7 : 255 - (((255 - b) * (255 - t)) >> 7); });
}

// Mode 16: by the top channel, t <= 127: v = (b * t) >> 7; t >= 128: 255 - (((255 - b) * (255 - t)) >> 7).
inline void BlendHardLightAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return t <= 127 ? (b * t) >> 7 : 255 - (((255 - b) * (255 - t)) >> 7); });
}

// Mode 17: the bottom pushed away from the top, b - floor((t - b) * h / 128) with h = ta >> 1,
// clamped to 0..255.
inline void BlendInverseNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int h = Alpha(*top) >> 1;
    *out = PerChannel(
        *top, *bottom, Alpha(*bottom), [h](int t, int b) { return std::clamp(b - (((t - b) * h) >> 7), 0, 255); });
}

// Mode 18: the bottom moved toward the top at twice the strength, b + floor(2 * (t - b) * ta / 256),
// clamped to 0..255.
inline void BlendNormalDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    *out = PerChannel(*top, *bottom, Alpha(*bottom),
        [ta](int t, int b) { return std::clamp(b + ((2 * (t - b) * ta) >> 8), 0, 255); });
}

// Mode 19: by the bottom channel, b <= 127: v = (b * (t + 1)) >> 7; b >= 128: 255 - (((255 - b) * (256 - t)) >> 7).
inline void BlendOverlayAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return b <= 127 ? (b * (t + 1)) >> 7 : 255 - (((255 - b) * (256 - t)) >> 7); });
}

// Mode 20: v = |b - t|.
inline void BlendDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return b >= t ? b - t : t - b; });
}

// Mode 21: v = 255 - |b - t|.
inline void BlendInverseDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return 255 - (b >= t ? b - t : t - b); });
}

// Mode 22: v = |b - (255 - t)|.
inline void BlendDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) {
        int inverse = 255 - t;
        return b >= inverse ? b - inverse : inverse - b;
    });
}

// Mode 23: v = 255 - |b - (255 - t)|.
inline void BlendInverseDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) {
        int inverse = 255 - t;
        return 255 - (b >= inverse ? b - inverse : inverse - b);
    });
}

// Mode 24: the bottom's largest channel and spread with the top's relative channel positions:
// v = Bmax - floor(Brange * (Tmax - t) / Trange). A grey top has no hue and leaves the bottom.
inline void BlendHue(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    ColourSpan ts = SpanOf(*top);
    if (ta == 0 || ts.max == ts.min) {
        *out = *bottom;
        return;
    }
    ColourSpan bs = SpanOf(*bottom);
    uint32_t topRange = static_cast<uint32_t>(ts.max - ts.min);
    uint32_t bottomRange = static_cast<uint32_t>(bs.max - bs.min);
    *out = PerChannel(*top, *bottom, 255, [=](int t, int b) {
        int offset = static_cast<int>(bottomRange * static_cast<uint32_t>(ts.max - t) / topRange);
        return MixByStrength(b, bs.max - offset, ta);
    });
}

// Mode 25: the bottom's largest channel and relative channel positions with the top's spread:
// v = max(0, Bmax - floor(Trange * (Bmax - b) / Brange)). The quotient can exceed Bmax, so the
// difference is taken signed before the clamp. A grey bottom has no hue and stays as it is.
inline void BlendSaturation(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    ColourSpan bs = SpanOf(*bottom);
    if (ta == 0 || bs.max == bs.min) {
        *out = *bottom;
        return;
    }
    ColourSpan ts = SpanOf(*top);
    uint32_t topRange = static_cast<uint32_t>(ts.max - ts.min);
    uint32_t bottomRange = static_cast<uint32_t>(bs.max - bs.min);
    *out = PerChannel(*top, *bottom, 255, [=](int, int b) {
        int offset = static_cast<int>(topRange * static_cast<uint32_t>(bs.max - b) / bottomRange);
        return MixByStrength(b, std::max(0, bs.max - offset), ta);
    });
}

// Mode 26: every bottom channel shifted by d = Tmax - Bmax, scaled below full strength to
// floor(d * ta / 256), then clamped to 0..255.
inline void BlendValue(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    if (ta == 0) {
        *out = *bottom;
        return;
    }
    int d = SpanOf(*top).max - SpanOf(*bottom).max;
    if (ta < 255)
        d = (d * ta) >> 8;
    *out = PerChannel(*top, *bottom, 255, [d](int, int b) { return std::clamp(b + d, 0, 255); });
}

// Mode 27: the bottom's Lab lightness with the top's Lab colour components, laid over the bottom by
// the top's alpha. Single precision throughout; bytes enter as byte * (1/255 in single precision).
inline void BlendColour(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    uint32_t t = *top;
    int ta = Alpha(t);
    if (ta == 0) {
        *out = *bottom;
        return;
    }
    constexpr float kByteToUnit = 1.0f / 255.0f;
    float topL, topA, topB, bottomL, bottomA, bottomB;
    RGBToLab(static_cast<float>(ChannelAt(t, 16)) * kByteToUnit, static_cast<float>(ChannelAt(t, 8)) * kByteToUnit,
        static_cast<float>(ChannelAt(t, 0)) * kByteToUnit, &topL, &topA, &topB);
    uint32_t b = *bottom;
    RGBToLab(static_cast<float>(ChannelAt(b, 16)) * kByteToUnit, static_cast<float>(ChannelAt(b, 8)) * kByteToUnit,
        static_cast<float>(ChannelAt(b, 0)) * kByteToUnit, &bottomL, &bottomA, &bottomB);
    float red, green, blue;
    LabToRGB(bottomL, topA, topB, &red, &green, &blue);
    uint32_t colour
        = (static_cast<uint32_t>(ta) << 24) | (UnitToByte(red) << 16) | (UnitToByte(green) << 8) | UnitToByte(blue);
    *out = b;
    RefPixel::BlendOverKeepAlpha(*out, colour);
}

} // namespace reference
