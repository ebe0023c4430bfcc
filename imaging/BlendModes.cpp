#include <imaging/BlendModes.h>

#include <foundation/CPixel.h>
#include <imaging/BlendRowsAVX2.h>
#include <imaging/ColourCurves.h>
#include <imaging/ColourModels.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Plain data at namespace scope, so it is zero before any code runs: the first Dissolve draws are
// the same in every run of the program.
RandomState gDissolveState;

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

// The sRGB encoding as LabToRGB applies it, then UnitToByte.
uint32_t EncodeToByteWithPow(float c)
{
    return UnitToByte(EncodeSRGB(c));
}

// For byte k (1..255) the smallest float c with EncodeToByteWithPow(c) >= k; entry 0 is minus
// infinity. EncodeToByteWithPow never falls as c grows (a power, a product and a rounding that each
// keep order), so among non-negative floats, whose bit patterns sort like their values, the smallest
// such c is found by bisecting the bit patterns. Made once, on first use.
// start[i] is the byte of the smallest float whose bit pattern shifted right by 16 is i, for the
// non-negative floats below 1.0 (the bytes 0..255 all begin there), so a lookup lands on the right
// byte or a step or two below it.
constexpr uint32_t kStartShift = 16;
constexpr uint32_t kStartCount = 0x3F800000u >> kStartShift;

struct EncodeThresholds {
    float at[257];
    uint8_t start[kStartCount];
};

const EncodeThresholds& Thresholds()
{
    static const EncodeThresholds table = [] {
        EncodeThresholds t {};
        t.at[0] = -std::numeric_limits<float>::infinity();
        for (uint32_t k = 1; k < 256; ++k) {
            // Bisect [low, high): the answer lies above low (0.0 gives byte 0) and at or below +inf.
            uint32_t low = 0, high = 0x7F800000u;
            while (high - low > 1) {
                uint32_t middle = low + (high - low) / 2;
                if (EncodeToByteWithPow(std::bit_cast<float>(middle)) >= k)
                    high = middle;
                else
                    low = middle;
            }
            t.at[k] = std::bit_cast<float>(high);
        }
        // A sentinel no float reaches, so the step loop below stops at 255 without a bound check.
        t.at[256] = std::numeric_limits<float>::quiet_NaN();
        uint32_t k = 0;
        for (uint32_t i = 0; i < kStartCount; ++i) {
            float lowest = std::bit_cast<float>(i << kStartShift);
            while (k < 255 && lowest >= t.at[k + 1])
                ++k;
            t.start[i] = static_cast<uint8_t>(k);
        }
        return t;
    }();
    return table;
}

// EncodeToByteWithPow(c) without the power: the number of thresholds at or below c. Below 1.0 the
// start table gives the byte at the bottom of c's bucket and a step or two finds c's own; negative
// values give 0, values from 1.0 up 255, NaN 255 (as the encoding sends it to 1).
inline uint32_t EncodedByte(float c)
{
    const EncodeThresholds& t = Thresholds();
    uint32_t bits = std::bit_cast<uint32_t>(c);
    if (bits < 0x3F800000u) {
        uint32_t k = t.start[bits >> kStartShift];
        // at[256] is NaN, so the comparison fails there.
        while (c >= t.at[k + 1])
            ++k;
        return k;
    }
    if (bits >> 31 && c == c)
        return 0;
    return 255;
}

// The sRGB decoding RGBToLab applies to a byte channel c = byte * (1/255): c > 0.04045 gives
// ((c + 0.055) / 1.055)^2.4 (the power in double, rounded to single), else c / 12.92. One entry per byte.
struct LinearTable {
    float of[256];
};

const LinearTable& Linear()
{
    static const LinearTable table = [] {
        LinearTable t {};
        for (uint32_t k = 0; k < 256; ++k) {
            float c = static_cast<float>(k) * (1.0f / 255.0f);
            t.of[k] = LineariseSRGB(c);
        }
        return t;
    }();
    return table;
}

// The relative luminance RGBToLab computes from the decoded channels.
inline float LuminanceOf(uint32_t pixel)
{
    const float* linear = Linear().of;
    return 0.2126f * linear[ChannelAt(pixel, 16)] + 0.7152f * linear[ChannelAt(pixel, 8)]
        + 0.0722f * linear[ChannelAt(pixel, 0)];
}

// A per-thread direct-mapped cache of Lab values of 24-bit colours. key holds the colour with bit 24
// set, so the zeroed cache holds nothing.
struct LabCacheEntry {
    uint32_t key;
    float l;
    float a;
    float b;
};

constexpr uint32_t kLabCacheBits = 12;

struct LabCache {
    LabCacheEntry entries[1u << kLabCacheBits];
};

inline LabCacheEntry& EntryFor(LabCache& cache, uint32_t key)
{
    return cache.entries[(key * 2654435761u) >> (32 - kLabCacheBits)];
}

// The top's a and b (and L), as RGBToLab gives them for the pixel's bytes.
inline const LabCacheEntry& TopLab(uint32_t pixel)
{
    static thread_local LabCache cache;
    uint32_t key = (pixel & 0x00FFFFFFu) | 0x01000000u;
    LabCacheEntry& entry = EntryFor(cache, key);
    if (entry.key != key) {
        ColourLabOf(pixel, &entry.l, &entry.a, &entry.b);
        entry.key = key;
    }
    return entry;
}

// The bottom's L alone (it needs one power, not three).
inline float BottomLightness(uint32_t pixel)
{
    static thread_local LabCache cache;
    uint32_t key = (pixel & 0x00FFFFFFu) | 0x01000000u;
    LabCacheEntry& entry = EntryFor(cache, key);
    if (entry.key != key) {
        entry.l = 1.16f * LabF(LuminanceOf(pixel)) - 0.16f;
        entry.key = key;
    }
    return entry.l;
}

constexpr BlendProc kBlendTable[kBlendModeCount] = {
    BlendNormal,
    BlendBehind,
    BlendAtop,
    BlendReplace,
    BlendDissolve,
    BlendMultiply,
    BlendMultiplyDouble,
    BlendScreen,
    BlendScreenDouble,
    BlendLighten,
    BlendDarken,
    BlendColourDodge,
    BlendColourBurn,
    BlendSoftLight,
    BlendHardLight,
    BlendOverlay,
    BlendHardLightAlt,
    BlendInverseNormal,
    BlendNormalDouble,
    BlendOverlayAlt,
    BlendDifference,
    BlendInverseDifference,
    BlendDifferenceOfInverse,
    BlendInverseDifferenceOfInverse,
    BlendHue,
    BlendSaturation,
    BlendValue,
    BlendColour,
};

} // namespace

BlendProc GetBlendProc(uint32_t mode)
{
    return mode < kBlendModeCount ? kBlendTable[mode] : nullptr;
}

namespace {

// What a row may take for granted about a mode, for whole groups of four pixels at a time.
enum RowShortcut : uint32_t {
    kNoShortcut = 0,
    // A transparent top leaves the whole bottom word.
    kClearTopKeepsBottom = 1,
    // An opaque top over an opaque bottom gives the whole top word.
    kOpaqueOverOpaqueGivesTop = 2,
    // An opaque top gives the whole top word whatever the bottom.
    kOpaqueTopGivesTop = 4,
};

// out[i] = Proc(top[i], bottom[i]) for i in [begin, end), one pixel at a time through locals (the row
// may be merged in place): the pixels a row's groups leave over.
template<BlendProc Proc>
inline void BlendPixelsOf(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t begin, int32_t end)
{
    for (int32_t i = begin; i < end; ++i) {
        const uint32_t t = top[i];
        const uint32_t b = bottom[i];
        uint32_t o;
        Proc(&o, &t, &b);
        out[i] = o;
    }
}

// out[i] = Proc(top[i], bottom[i]) through locals, so the row may be merged in place; Proc is defined
// in this file and inlined into the loop. Groups of four pixels that all fall under one of the mode's
// shortcuts are copied without running Proc: on a painting most of a layer is either untouched
// (transparent) or fully covered (opaque).
template<BlendProc Proc, uint32_t Shortcuts>
void BlendRowOf(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    int32_t i = 0;
    if constexpr (Shortcuts != kNoShortcut) {
        for (; i + 4 <= count; i += 4) {
            const uint32_t t0 = top[i], t1 = top[i + 1], t2 = top[i + 2], t3 = top[i + 3];
            const uint32_t b0 = bottom[i], b1 = bottom[i + 1], b2 = bottom[i + 2], b3 = bottom[i + 3];
            if ((Shortcuts & kClearTopKeepsBottom) && ((t0 | t1 | t2 | t3) >> 24) == 0) {
                out[i] = b0, out[i + 1] = b1, out[i + 2] = b2, out[i + 3] = b3;
                continue;
            }
            const uint32_t opaqueTops = (t0 & t1 & t2 & t3) >> 24;
            if (((Shortcuts & kOpaqueTopGivesTop) && opaqueTops == 255)
                || ((Shortcuts & kOpaqueOverOpaqueGivesTop) && (opaqueTops & ((b0 & b1 & b2 & b3) >> 24)) == 255)) {
                out[i] = t0, out[i + 1] = t1, out[i + 2] = t2, out[i + 3] = t3;
                continue;
            }
            uint32_t o0, o1, o2, o3;
            Proc(&o0, &t0, &b0);
            Proc(&o1, &t1, &b1);
            Proc(&o2, &t2, &b2);
            Proc(&o3, &t3, &b3);
            out[i] = o0, out[i + 1] = o1, out[i + 2] = o2, out[i + 3] = o3;
        }
    }
    BlendPixelsOf<Proc>(out, top, bottom, i, count);
}

// Replace is the top row itself.
void ReplaceRow(uint32_t* out, const uint32_t* top, const uint32_t*, int32_t count)
{
    if (count > 0 && out != top)
        std::memmove(out, top, static_cast<size_t>(count) * sizeof(uint32_t));
}

// Dissolve's row: the generator is copied into a local for the row (the stores to out cannot then
// alias it, so it stays in registers) and written back at the end; each pixel still draws once, in
// order, and the choice is a select instead of a branch.
void DissolveRow(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    RandomState state = gDissolveState;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t t = top[i];
        const uint32_t b = bottom[i];
        const uint32_t r = state.NextByte();
        const uint32_t ta = t >> 24;
        const bool takesTop = ta != 0 && r <= ta;
        out[i] = takesTop ? (t & 0x00FFFFFFu) | (b & 0xFF000000u) : b;
    }
    gDissolveState = state;
}

#if defined(__SSE2__)

// LerpChannel on eight 16-bit lanes of d and s (0..255) with weights w (0..256) and rest = 256 - w:
//   step = (|s - d| * w + 127) >> 8, result = d + step when s >= d, else d - step,
// which is the single rounded sum (d * rest + s * w + 127 + (s < d)) >> 8: moving down,
// -floor((m + 127) / 256) = floor((128 - m) / 256). d * rest + s * w is at most 255 * 256, so the sum
// stays below 2^16 and the unsigned 16-bit products, adds and shift are exact.
inline __m128i LerpLanes16(__m128i d, __m128i s, __m128i w, __m128i rest)
{
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(s, w));
    const __m128i falling = _mm_cmpgt_epi16(d, s); // -1 where s < d
    return _mm_srli_epi16(_mm_sub_epi16(_mm_add_epi16(sum, _mm_set1_epi16(127)), falling), 8);
}

// Four pixels of CPixel::MixColour (b, ta, t) for an opaque b: every colour channel moved toward t's by
// w = AlphaToWeight (ta) = ta + (ta >> 7); b keeps its alpha. Equal colours stay as they are, as the
// step is then 0.
static_assert(
    [] {
        for (uint32_t a = 0; a < 256; ++a) {
            if (a + (a >> 7) != CPixel::AlphaToWeight(a))
                return false;
        }
        return true;
    }(),
    "the four-pixel mix computes AlphaToWeight as a + (a >> 7)");

inline __m128i MixColourFour(__m128i b, __m128i t, __m128i ta)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w32 = _mm_add_epi32(ta, _mm_srli_epi32(ta, 7));
    // w in both 16-bit halves of each pixel's word, then in its four lanes.
    const __m128i w16 = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
    const __m128i wLow = _mm_unpacklo_epi32(w16, w16);
    const __m128i wHigh = _mm_unpackhi_epi32(w16, w16);
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i low
        = LerpLanes16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(t, zero), wLow, _mm_sub_epi16(whole, wLow));
    const __m128i high
        = LerpLanes16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(t, zero), wHigh, _mm_sub_epi16(whole, wHigh));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alphaMask, _mm_packus_epi16(low, high)), _mm_and_si128(b, alphaMask));
}

// x * y on 32-bit lanes whose values fit in 16 bits, the product kept whole (up to 32 bits).
inline __m128i Multiply16(__m128i x, __m128i y)
{
    return _mm_or_si128(_mm_mullo_epi16(x, y), _mm_slli_epi32(_mm_mulhi_epu16(x, y), 16));
}

// (k * sum) mod 2^32, then >> 24, on four 32-bit lanes: the unsigned 32-bit product of the pixel
// procedure, taken from the 64-bit products of the even and the odd lanes.
inline __m128i ProductTopByte(__m128i k, __m128i sum)
{
    const __m128i even = _mm_mul_epu32(k, sum);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(k, 32), _mm_srli_epi64(sum, 32));
    return _mm_and_si128(
        _mm_or_si128(_mm_srli_epi64(even, 24), _mm_slli_epi64(_mm_srli_epi64(odd, 24), 32)), _mm_set1_epi32(255));
}

// Four pixels of CPixel::BlendOver (b, ta, t) in its general case, both alphas strictly between 0 and
// 255, with the pixel procedure's 16-bit steps: cover = ta * 257, dstAlpha = ba * 257,
//   alphaOut = 65535 - (((65535 - dstAlpha) * (65535 - cover)) >> 16)
//   dstWeight = (dstAlpha * (65535 - cover)) >> 16, k = 16843009 / alphaOut
//   channel = (k * (cover * S + dstWeight * D)) >> 24 (unsigned 32-bit), alpha = alphaOut >> 8,
// and equal colours keep b's colour with that alpha. The 16 x 16-bit products shifted by 16 are the
// high halves of unsigned multiplies. k is the double quotient truncated: alphaOut is below 2^16, so
// a quotient that is not whole lies at least 2^-16 from the next whole number, far beyond the
// division's rounding error, and the truncation is the integer quotient. Lanes outside the general
// case give values that the caller does not select.
inline __m128i GeneralOverFour(__m128i b, __m128i t, __m128i ta, __m128i ba)
{
    const __m128i ones16 = _mm_set1_epi32(65535);
    const __m128i cover = _mm_add_epi32(_mm_slli_epi32(ta, 8), ta);
    const __m128i dstAlpha = _mm_add_epi32(_mm_slli_epi32(ba, 8), ba);
    const __m128i invCover = _mm_sub_epi32(ones16, cover);
    const __m128i alphaOut = _mm_sub_epi32(ones16, _mm_mulhi_epu16(_mm_sub_epi32(ones16, dstAlpha), invCover));
    const __m128i dstWeight = _mm_mulhi_epu16(dstAlpha, invCover);
    const __m128d numerator = _mm_set1_pd(16843009.0);
    const __m128i kLow = _mm_cvttpd_epi32(_mm_div_pd(numerator, _mm_cvtepi32_pd(alphaOut)));
    const __m128i kHigh = _mm_cvttpd_epi32(_mm_div_pd(numerator, _mm_cvtepi32_pd(_mm_srli_si128(alphaOut, 8))));
    const __m128i k = _mm_unpacklo_epi64(kLow, kHigh);
    const __m128i byte = _mm_set1_epi32(255);
    __m128i result = _mm_slli_epi32(_mm_srli_epi32(alphaOut, 8), 24);
    for (int shift = 0; shift <= 16; shift += 8) {
        const __m128i s = _mm_and_si128(_mm_srli_epi32(t, shift), byte);
        const __m128i d = _mm_and_si128(_mm_srli_epi32(b, shift), byte);
        const __m128i sum = _mm_add_epi32(Multiply16(cover, s), Multiply16(dstWeight, d));
        result = _mm_or_si128(result, _mm_slli_epi32(ProductTopByte(k, sum), shift));
    }
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i sameColour = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(t, b), colour), _mm_setzero_si128());
    const __m128i kept = _mm_or_si128(_mm_and_si128(b, colour), _mm_slli_epi32(_mm_srli_epi32(alphaOut, 8), 24));
    return _mm_or_si128(_mm_and_si128(sameColour, kept), _mm_andnot_si128(sameColour, result));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// How the top becomes the source of BlendOver: as it is (its alpha the coverage), or Atop's way.
enum class TopCoverage { OwnAlpha, Atop };

// Normal (and, with its inputs swapped, Behind; with the top made Atop's source, Atop) four pixels at
// a time: CPixel::BlendOver (b, ta, t) by its five cases. ta 0 keeps b; ta 255 gives t; a transparent
// b gives t's colour at alpha ta, which is t; an opaque b takes MixColourFour; the rest (both alphas
// strictly between 0 and 255) GeneralOverFour, worked out only for groups that hold such a pixel.
// Inputs are all read before the group is stored, so out may be top or bottom; the tail runs the
// pixel procedure.
template<BlendProc Proc, TopCoverage Coverage>
void OverRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    // Merged in place, an untouched group is not written at all.
    const bool inPlace = out == bottom;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    // One group of four, its tops already loaded.
    auto blendFour = [&](int32_t i, __m128i t) {
        __m128i ta = _mm_srli_epi32(t, 24);
        // Four transparent tops keep the bottom (Atop's coverage is then 0 too), and for Normal four
        // opaque tops give the top: neither reads the bottom, so its load does not hold up the group.
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, zero))) == 15) {
            if (!inPlace)
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)));
            return;
        }
        if constexpr (Coverage == TopCoverage::OwnAlpha) {
            if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, full))) == 15) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), t);
                return;
            }
        }
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const __m128i ba = _mm_srli_epi32(b, 24);
        // Over opaque bottoms Atop's coverage is ta and its source t itself, so only groups with another
        // bottom alpha need the products.
        if constexpr (Coverage == TopCoverage::Atop) {
            if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ba, full))) != 15) {
                ta = ProductTopByte(_mm_srli_epi32(t, 8), _mm_add_epi32(ba, _mm_set1_epi32(1)));
                t = _mm_or_si128(_mm_and_si128(t, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(ta, 24));
            }
        }
        const __m128i keepsBottom = _mm_cmpeq_epi32(ta, zero);
        const __m128i givesTop = _mm_or_si128(_mm_cmpeq_epi32(ta, full), _mm_cmpeq_epi32(ba, zero));
        // Whole groups of untouched or covered pixels, the most common on a painting, skip the mix.
        const __m128i copied = _mm_or_si128(keepsBottom, givesTop);
        const int keeps = _mm_movemask_ps(_mm_castsi128_ps(keepsBottom));
        if (keeps == 15 && inPlace)
            return;
        if ((_mm_movemask_ps(_mm_castsi128_ps(copied)) | keeps) == 15) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Select(keepsBottom, b, t));
            return;
        }
        const __m128i opaqueBottom = _mm_cmpeq_epi32(ba, full);
        __m128i result = MixColourFour(b, t, ta);
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(copied, opaqueBottom))) != 15)
            result = Select(opaqueBottom, result, GeneralOverFour(b, t, ta, ba));
        result = Select(givesTop, t, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Select(keepsBottom, b, result));
    };
    // Eight pixels at a time settle eight transparent tops merged in place (and, for Normal and Behind,
    // eight opaque tops) with one test: stroked layers hold long runs of both.
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i + 4));
        if (inPlace && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(t0, t1), 24), zero)) == 0xFFFF)
            continue;
        if constexpr (Coverage == TopCoverage::OwnAlpha) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(_mm_and_si128(t0, t1), 24), full)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), t0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), t1);
                continue;
            }
        }
        blendFour(i, t0);
        blendFour(i + 4, t1);
    }
    for (; i + 4 <= count; i += 4)
        blendFour(i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)));
    BlendPixelsOf<Proc>(out, top, bottom, i, count);
}

void NormalRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    OverRowSSE2<BlendNormal, TopCoverage::OwnAlpha>(out, top, bottom, count);
}

// Behind is Normal with top and bottom exchanged: the bottom laid over the top at its own alpha.
void BehindRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    OverRowSSE2<BlendNormal, TopCoverage::OwnAlpha>(out, bottom, top, count);
}

// Atop is BlendOver of the bottom by the top's colour at the coverage ((t >> 8) * (ba + 1)) >> 24, which
// is at most 0xFFFFFF00 >> 24 before the shift, so the 32-bit products of ProductTopByte are exact.
void AtopRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    OverRowSSE2<BlendAtop, TopCoverage::Atop>(out, top, bottom, count);
}

// Rows of the modes that move each colour channel of the bottom by a signed product of (t - b) and a
// weight from the top's alpha, four pixels at a time in 16-bit lanes (Step gives the signed move of
// every lane from the unpacked t and b and the weight spread to each pixel's lanes); the saturating
// pack clamps to 0..255 and the bottom keeps its alpha. A transparent top moves nothing, so a group of
// four transparent tops keeps the bottom (not written at all when merged in place). The tail runs the
// pixel procedure.
template<BlendProc Proc, int WeightShift, typename Step>
void MoveRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count, Step step)
{
    const bool inPlace = out == bottom;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const __m128i weight = _mm_srli_epi32(t, 24 + WeightShift);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(weight, zero)) == 0xFFFF) {
            if (!inPlace)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), b);
            continue;
        }
        const __m128i w16 = _mm_or_si128(weight, _mm_slli_epi32(weight, 16));
        const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
        const __m128i low
            = _mm_add_epi16(bLow, step(_mm_sub_epi16(_mm_unpacklo_epi8(t, zero), bLow), _mm_unpacklo_epi32(w16, w16)));
        const __m128i high = _mm_add_epi16(
            bHigh, step(_mm_sub_epi16(_mm_unpackhi_epi8(t, zero), bHigh), _mm_unpackhi_epi32(w16, w16)));
        const __m128i moved = _mm_packus_epi16(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
            _mm_or_si128(_mm_andnot_si128(alphaMask, moved), _mm_and_si128(b, alphaMask)));
    }
    BlendPixelsOf<Proc>(out, top, bottom, i, count);
}

// Inverse normal: move = -floor((t - b) * h / 128), h = ta >> 1. |t - b| * h is at most 255 * 127, so
// the product fits a signed 16-bit lane and the arithmetic shift is the floor.
void InverseNormalRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    MoveRowSSE2<BlendInverseNormal, 1>(out, top, bottom, count, [](__m128i diff, __m128i h) {
        return _mm_sub_epi16(_mm_setzero_si128(), _mm_srai_epi16(_mm_mullo_epi16(diff, h), 7));
    });
}

// Normal double: move = floor(2 (t - b) ta / 256) = floor((t - b) ta / 128) = the high half of the
// signed product (4 (t - b)) x (128 ta), both factors within a signed 16-bit lane (at most 1020 and
// 32640 in size), the high half being the product shifted arithmetically by 16, which is the floor.
void NormalDoubleRowSSE2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    MoveRowSSE2<BlendNormalDouble, 0>(out, top, bottom, count,
        [](__m128i diff, __m128i ta) { return _mm_mulhi_epi16(_mm_slli_epi16(diff, 2), _mm_slli_epi16(ta, 7)); });
}

#if defined(PX_BLEND_AVX2)
// The AVX2 rows take the whole groups of eight; the baseline rows the rest.
void NormalRowAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    const int32_t done = blendrows::NormalAVX2(out, top, bottom, count);
    NormalRowSSE2(out + done, top + done, bottom + done, count - done);
}

void BehindRowAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    const int32_t done = blendrows::NormalAVX2(out, bottom, top, count);
    BehindRowSSE2(out + done, top + done, bottom + done, count - done);
}

void AtopRowAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    const int32_t done = blendrows::AtopAVX2(out, top, bottom, count);
    AtopRowSSE2(out + done, top + done, bottom + done, count - done);
}
#endif

constexpr BlendRowProc kInverseNormalRow = InverseNormalRowSSE2;
constexpr BlendRowProc kNormalDoubleRow = NormalDoubleRowSSE2;
constexpr BlendRowProc kNormalRow = NormalRowSSE2;
constexpr BlendRowProc kBehindRow = BehindRowSSE2;
constexpr BlendRowProc kAtopRow = AtopRowSSE2;
#else
constexpr BlendRowProc kNormalRow = BlendRowOf<BlendNormal, kClearTopKeepsBottom | kOpaqueTopGivesTop>;
constexpr BlendRowProc kBehindRow = BlendRowOf<BlendBehind, kNoShortcut>;
constexpr BlendRowProc kAtopRow = BlendRowOf<BlendAtop, kClearTopKeepsBottom | kOpaqueOverOpaqueGivesTop>;
constexpr BlendRowProc kInverseNormalRow = BlendRowOf<BlendInverseNormal, kClearTopKeepsBottom>;
constexpr BlendRowProc kNormalDoubleRow = BlendRowOf<BlendNormalDouble, kClearTopKeepsBottom>;
#endif

// Every mode but Behind, Replace, Dissolve (which draws per pixel) and Soft light (which a transparent
// top may still move by a step) keeps the bottom under a transparent top; Normal gives an opaque top
// as it is, Atop only over an opaque bottom.
constexpr BlendRowProc kBlendRowTable[kBlendModeCount] = {
    kNormalRow,
    kBehindRow,
    kAtopRow,
    ReplaceRow,
    DissolveRow,
    BlendRowOf<BlendMultiply, kClearTopKeepsBottom>,
    BlendRowOf<BlendMultiplyDouble, kClearTopKeepsBottom>,
    BlendRowOf<BlendScreen, kClearTopKeepsBottom>,
    BlendRowOf<BlendScreenDouble, kClearTopKeepsBottom>,
    BlendRowOf<BlendLighten, kClearTopKeepsBottom>,
    BlendRowOf<BlendDarken, kClearTopKeepsBottom>,
    BlendRowOf<BlendColourDodge, kClearTopKeepsBottom>,
    BlendRowOf<BlendColourBurn, kClearTopKeepsBottom>,
    BlendRowOf<BlendSoftLight, kNoShortcut>,
    BlendRowOf<BlendHardLight, kClearTopKeepsBottom>,
    BlendRowOf<BlendOverlay, kClearTopKeepsBottom>,
    BlendRowOf<BlendHardLightAlt, kClearTopKeepsBottom>,
    kInverseNormalRow,
    kNormalDoubleRow,
    BlendRowOf<BlendOverlayAlt, kClearTopKeepsBottom>,
    BlendRowOf<BlendDifference, kClearTopKeepsBottom>,
    BlendRowOf<BlendInverseDifference, kClearTopKeepsBottom>,
    BlendRowOf<BlendDifferenceOfInverse, kClearTopKeepsBottom>,
    BlendRowOf<BlendInverseDifferenceOfInverse, kClearTopKeepsBottom>,
    BlendRowOf<BlendHue, kClearTopKeepsBottom>,
    BlendRowOf<BlendSaturation, kClearTopKeepsBottom>,
    BlendRowOf<BlendValue, kClearTopKeepsBottom>,
    BlendRowOf<BlendColour, kClearTopKeepsBottom>,
};

} // namespace

BlendRowProc GetBlendRowProcIn(uint32_t mode, SimdForms forms)
{
    if (mode >= kBlendModeCount)
        return nullptr;
    if (forms == SimdForms::AVX2) {
#if defined(PX_BLEND_AVX2)
        if (!ProcessorRunsAVX2())
            return nullptr;
        switch (mode) {
        case 0:
            return NormalRowAVX2;
        case 1:
            return BehindRowAVX2;
        case 2:
            return AtopRowAVX2;
        default:
            break;
        }
#else
        return nullptr;
#endif
    }
    return kBlendRowTable[mode];
}

BlendRowProc GetBlendRowProc(uint32_t mode)
{
    return GetBlendRowProcIn(mode, ChosenSimdForms());
}

void SetDissolveState(RandomState state)
{
    gDissolveState = state;
}

RandomState DissolveState()
{
    return gDissolveState;
}

// Mode 0: the top composited over the bottom at the top's alpha.
void BlendNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    *out = *bottom;
    CPixel::BlendOver(*out, *top >> 24, *top);
}

// Mode 1: the bottom composited over the top at the bottom's alpha, as if painted behind it.
void BlendBehind(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    *out = *top;
    CPixel::BlendOver(*out, *bottom >> 24, *bottom);
}

// Mode 2: the top composited over the bottom at a coverage scaled by the bottom's alpha, so paint lands
// only where the bottom already has coverage. s = ((top >> 8) * (ba + 1)) >> 24: the 24-bit number of
// the top's alpha, red and green bytes times 1..256, at most 0xFFFFFF00, so unsigned 32 bits hold it.
void BlendAtop(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    uint32_t t = *top;
    uint32_t b = *bottom;
    uint32_t coverage = ((t >> 8) * ((b >> 24) + 1u)) >> 24;
    *out = b;
    CPixel::BlendOver(*out, coverage, WithAlpha(t, static_cast<int>(coverage)));
}

// Mode 3: the top word as it is.
void BlendReplace(uint32_t* out, const uint32_t* top, const uint32_t*)
{
    *out = *top;
}

// Mode 4: one draw r (a byte) per call; r <= ta takes the top's colour at the bottom's alpha, otherwise
// the bottom stays. A fully transparent top keeps the bottom whatever the draw (r = 0 would otherwise
// leave specks of a colour that was never meant to show), and still uses up its draw so that the
// sequence of later draws does not depend on the alphas painted.
void BlendDissolve(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    uint32_t r = gDissolveState.NextByte();
    int ta = Alpha(*top);
    if (ta != 0 && static_cast<int>(r) <= ta)
        *out = WithAlpha(*top, Alpha(*bottom));
    else
        *out = *bottom;
}

// Mode 5: v = (b * t) >> 8.
void BlendMultiply(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return (b * t) >> 8; });
}

// Mode 6: the product doubled, m = (b * t) >> 7 (0..508), mixed at half strength h = ta >> 1 in steps
// of 1/128 and clamped above: min(255, b + floor(h * (m - b) / 128)); full strength gives min(m, 255).
// With h <= 127 the mix never falls below m >= 0.
void BlendMultiplyDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    int h = ta >> 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [ta, h](int t, int b) {
        int m = (b * t) >> 7;
        return ta == 255 ? std::min(m, 255) : std::min(255, b + ((h * (m - b)) >> 7));
    });
}

// Mode 7: v = 255 - (((255 - b) * (255 - t)) >> 8).
void BlendScreen(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return 255 - (((255 - b) * (255 - t)) >> 8); });
}

// Mode 8: the inverse product doubled, d = 256 - b - (((255 - b) * (255 - t)) >> 7), mixed at half
// strength h = ta >> 1 with no full-strength case: max(0, b + floor(h * d / 128)). The top end stays
// within 255 because h * d / 128 <= 127 * (256 - b) / 128.
void BlendScreenDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int h = Alpha(*top) >> 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [h](int t, int b) {
        int d = 256 - b - (((255 - b) * (255 - t)) >> 7);
        return std::max(0, b + ((h * d) >> 7));
    });
}

// Mode 9: v = max(b, t).
void BlendLighten(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return std::max(b, t); });
}

// Mode 10: v = min(b, t).
void BlendDarken(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return std::min(b, t); });
}

// Mode 11: v = min(255, floor(256 * b / (255 - t))), and 255 at t = 255 where the divisor is 0.
// The result is opaque unless the top is transparent.
void BlendColourDodge(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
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
void BlendColourBurn(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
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
void BlendSoftLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int strength = Alpha(*top) + 1;
    *out = PerChannel(*top, *bottom, Alpha(*bottom), [strength](int t, int b) {
        int q = b - ((b * (b + 1)) >> 8);
        int k = (128 - t) * strength + 1;
        return b - ((q * k) >> 15);
    });
}

// Mode 14: by the top channel, t <= 127: v = (b * (t + 1)) >> 7; t >= 128: 255 - (((255 - b) * (256 - t)) >> 7).
void BlendHardLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return t <= 127 ? (b * (t + 1)) >> 7 : 255 - (((255 - b) * (256 - t)) >> 7); });
}

// Mode 15: by the bottom channel, b <= 127: v = (b * t) >> 7; b >= 128: 255 - (((255 - b) * (255 - t)) >> 7).
void BlendOverlay(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return b <= 127 ? (b * t) >> 7 : 255 - (((255 - b) * (255 - t)) >> 7); });
}

// Mode 16: by the top channel, t <= 127: v = (b * t) >> 7; t >= 128: 255 - (((255 - b) * (255 - t)) >> 7).
void BlendHardLightAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return t <= 127 ? (b * t) >> 7 : 255 - (((255 - b) * (255 - t)) >> 7); });
}

// Mode 17: the bottom pushed away from the top, b - floor((t - b) * h / 128) with h = ta >> 1,
// clamped to 0..255.
void BlendInverseNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int h = Alpha(*top) >> 1;
    *out = PerChannel(
        *top, *bottom, Alpha(*bottom), [h](int t, int b) { return std::clamp(b - (((t - b) * h) >> 7), 0, 255); });
}

// Mode 18: the bottom moved toward the top at twice the strength, b + floor(2 * (t - b) * ta / 256),
// clamped to 0..255.
void BlendNormalDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    int ta = Alpha(*top);
    *out = PerChannel(*top, *bottom, Alpha(*bottom),
        [ta](int t, int b) { return std::clamp(b + ((2 * (t - b) * ta) >> 8), 0, 255); });
}

// Mode 19: by the bottom channel, b <= 127: v = (b * (t + 1)) >> 7; b >= 128: 255 - (((255 - b) * (256 - t)) >> 7).
void BlendOverlayAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom,
        [](int t, int b) { return b <= 127 ? (b * (t + 1)) >> 7 : 255 - (((255 - b) * (256 - t)) >> 7); });
}

// Mode 20: v = |b - t|.
void BlendDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return b >= t ? b - t : t - b; });
}

// Mode 21: v = 255 - |b - t|.
void BlendInverseDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) { return 255 - (b >= t ? b - t : t - b); });
}

// Mode 22: v = |b - (255 - t)|.
void BlendDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) {
        int inverse = 255 - t;
        return b >= inverse ? b - inverse : inverse - b;
    });
}

// Mode 23: v = 255 - |b - (255 - t)|.
void BlendInverseDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    MixedTargetKeepAlpha(out, *top, *bottom, [](int t, int b) {
        int inverse = 255 - t;
        return 255 - (b >= inverse ? b - inverse : inverse - b);
    });
}

// Mode 24: the bottom's largest channel and spread with the top's relative channel positions:
// v = Bmax - floor(Brange * (Tmax - t) / Trange). A grey top has no hue and leaves the bottom.
void BlendHue(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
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
void BlendSaturation(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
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
void BlendValue(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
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
// The powers are taken out of the pixel loop without changing a bit: the Lab values of the top and of
// the bottom come from per-thread caches, computed as RGBToLab does with the sRGB decoding taken from a
// table of the 256 bytes (the bottom needs only its L, one power), and the sRGB encoding of each
// channel with its rounding to a byte is a search among the 255 smallest linear values that reach
// each byte (see EncodedByte).
void BlendColour(uint32_t* out, const uint32_t* top, const uint32_t* bottom)
{
    uint32_t t = *top;
    int ta = Alpha(t);
    if (ta == 0) {
        *out = *bottom;
        return;
    }
    uint32_t b = *bottom;
    const LabCacheEntry& topLab = TopLab(t);
    // LabToRGB(bottomL, topA, topB) up to the sRGB encoding, the same operations in the same order.
    float xyz[3];
    LabToXYZ(BottomLightness(b), topLab.a, topLab.b, xyz);
    float linear[3];
    XYZToLinearRGB(xyz, linear);
    uint32_t red = EncodedByte(linear[0]);
    uint32_t green = EncodedByte(linear[1]);
    uint32_t blue = EncodedByte(linear[2]);
    uint32_t colour = (static_cast<uint32_t>(ta) << 24) | (red << 16) | (green << 8) | blue;
    *out = b;
    CPixel::BlendOverKeepAlpha(*out, colour);
}

void ColourLabOf(uint32_t pixel, float* labL, float* labA, float* labB)
{
    // RGBToLab's operations in its order, on the table's decoded channels.
    const float* linear = Linear().of;
    LinearRGBToLab(
        linear[ChannelAt(pixel, 16)], linear[ChannelAt(pixel, 8)], linear[ChannelAt(pixel, 0)], labL, labA, labB);
}

uint32_t ColourEncodedByte(float linear)
{
    return EncodedByte(linear);
}
