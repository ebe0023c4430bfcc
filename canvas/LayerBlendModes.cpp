// The pixel arithmetic of the layer blend modes: the common frame, the blended channel of each mode, the
// dissolve decision, the burn-and-cover pull and the three normal-over variants, written once as inline
// templates and instantiated per (mode, variant) both as one-pixel functions and as row loops.

#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerBlendRowsAVX2.h>
#include <canvas/LayerOverRowsAVX512.h>
#include <canvas/PaintCell.h>

#include <foundation/CPixel.h>
#include <foundation/Verify.h>
#include <imaging/ColourModels.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace {

// A row loop of one (mode, variant): out[i] = blend (bottom[i], top[i]) at position firstPosition + i.
using LayerBlendRowProc = void (*)(uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count,
    const GammaTables* tables, uint32_t firstPosition);

// ---------------------------------------------------------------------------------------------------
// Tables built on first use.

// The dividing modes as 64 KiB tables indexed by (t << 8) | b, so that no row divides per pixel.
struct DivideTables {
    uint8_t dodge[65536];
    uint8_t burn[65536];
    uint8_t vivid[65536];
};

const DivideTables& GetDivideTables()
{
    static const DivideTables* tables = [] {
        auto* built = new DivideTables;
        for (int32_t t = 0; t < 256; ++t) {
            for (int32_t b = 0; b < 256; ++b) {
                size_t i = static_cast<size_t>(t << 8 | b);
                // Dodge: t = 255 gives 255, else min(255, 256 b / (255 - t)).
                built->dodge[i] = static_cast<uint8_t>(t == 255 ? 255 : std::min(255, 256 * b / (255 - t)));
                // Burn: t = 0 gives 0, else max(0, 255 - 256 (255 - b) / t).
                built->burn[i] = static_cast<uint8_t>(t == 0 ? 0 : std::max(0, 255 - 256 * (255 - b) / t));
                // Vivid light: burn at twice the strength below 128, dodge at twice the strength above.
                int32_t vivid;
                if (t < 128)
                    vivid = t == 0 ? 0 : std::max(0, 255 - 128 * (255 - b) / t);
                else
                    vivid = t == 255 ? 255 : std::min(255, 128 * b / (255 - t));
                built->vivid[i] = static_cast<uint8_t>(vivid);
            }
        }
        return built;
    }();
    return *tables;
}

// The burn-and-cover pull factor per top alpha: k2 = aT / ((255 - aT) x 0.0040404042 + 1) in single
// precision, rounded half away from zero, then k = (k2 x 0x810101) >> 23 (0..256).
const std::array<uint16_t, 256>& GetCoverPullTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> built {};
        for (uint32_t at = 0; at < 256; ++at) {
            float denominator = static_cast<float>(255u - at) * 0.0040404042f + 1.0f;
            float k2 = static_cast<float>(at) / denominator;
            uint32_t rounded = static_cast<uint32_t>(k2 + 0.5f);
            built[at] = static_cast<uint16_t>((rounded * 0x810101u) >> 23);
        }
        return built;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------------
// The normal-over variants on values.

// yes ? a : b by a mask, so that a row loop computes both sides instead of branching on random data.
inline uint32_t Select(bool yes, uint32_t a, uint32_t b)
{
    uint32_t mask = 0u - static_cast<uint32_t>(yes);
    return (a & mask) | (b & ~mask);
}

// Inlined into the row loops, where it runs once per pixel of every layer.
[[gnu::always_inline]] inline uint32_t OverGammaOpaque(uint32_t b, uint32_t t, const GammaTables* tables)
{
    uint32_t at = CPixel::A(t);
    // 12-bit linear light, w = aT x 257 (16-bit weight), rounding term 32767:
    //   L = Lb + (((Lt - Lb) w + 32767) >> 16) or Lb - (((Lb - Lt) w + 32767) >> 16).
    // The mix is computed for every alpha and the ends chosen afterwards (aT = 255 the top, aT = 0 the
    // bottom, both whole words), so that the row loops do not branch on the alpha.
    uint32_t w = at * 257u;
    auto channel = [tables, w](uint32_t bc, uint32_t tc) -> uint32_t {
        int32_t lb = tables->to12[bc];
        int32_t d = static_cast<int32_t>(tables->to12[tc]) - lb;
        // The rounded step of |d| taken with d's sign: the same bits as the two-sided rule, without a
        // branch on which side the top lies.
        int32_t sign = d >> 31; // 0 or -1
        uint32_t magnitude = static_cast<uint32_t>((d ^ sign) - sign);
        int32_t step = static_cast<int32_t>((magnitude * w + 32767u) >> 16);
        return tables->to8[static_cast<uint32_t>(lb + ((step ^ sign) - sign)) & 0xFFFu];
    };
    uint32_t mixed = CPixel::Pack(255u, channel(CPixel::R(b), CPixel::R(t)), channel(CPixel::G(b), CPixel::G(t)),
        channel(CPixel::B(b), CPixel::B(t)));
    uint32_t end = at == 0 ? b : t;
    return at == 0 || at == 255 ? end : mixed;
}

[[gnu::always_inline]] inline uint32_t OverGamma(uint32_t b, uint32_t t, const GammaTables* tables)
{
    // An opaque bottom (the usual composite) first: variant 1 gives the same ends (aT = 255 the top,
    // aT = 0 the bottom) without branching on the top's alpha.
    uint32_t wb = CPixel::A(b) * 257u;
    if (wb == 65535u)
        return OverGammaOpaque(b, t, tables);
    uint32_t wt = CPixel::A(t) * 257u;
    if (wt == 65535u)
        return t;
    if (wt == 0)
        return b;
    if (wb == 0)
        return t;
    // 16-bit weights: the bottom keeps wB' = (wB (65536 - wT)) >> 16 under the top, the result covers
    //   A = 65535 - (((65535 - wT)(65535 - wB)) >> 16)   (as 16 bits)
    // and each channel is the coverage-weighted mean in 12-bit linear light, L = (Lt wT + Lb wB') / A.
    uint32_t wbUnder = (wb * (65536u - wt)) >> 16;
    uint32_t a = (65535u - (((65535u - wt) * (65535u - wb)) >> 16)) & 0xFFFFu;
    auto channel = [tables, wt, wbUnder, a](uint32_t bc, uint32_t tc) -> uint32_t {
        uint32_t l = (tables->to12[tc] * wt + tables->to12[bc] * wbUnder) / a;
        return tables->to8[l];
    };
    return CPixel::Pack(a >> 8, channel(CPixel::R(b), CPixel::R(t)), channel(CPixel::G(b), CPixel::G(t)),
        channel(CPixel::B(b), CPixel::B(t)));
}

template<uint32_t Variant> inline uint32_t Over(uint32_t b, uint32_t t, const GammaTables* tables)
{
    if constexpr (Variant == kLayerOverCopy)
        return t;
    else if constexpr (Variant == kLayerOverGammaOpaque)
        return OverGammaOpaque(b, t, tables);
    else
        return OverGamma(b, t, tables);
}

// ---------------------------------------------------------------------------------------------------
// The blended channel c of each separable mode, from the bottom's channel b and the top's t (0..255),
// integer division truncating. Every result lies in 0..255.

using namespace layermodes;

// The table a mode reads per channel, or null.
template<int32_t Mode> inline const uint8_t* ModeTable()
{
    if constexpr (Mode == kColourDodge)
        return GetDivideTables().dodge;
    else if constexpr (Mode == kColourBurn)
        return GetDivideTables().burn;
    else if constexpr (Mode == kVividLight)
        return GetDivideTables().vivid;
    else
        return nullptr;
}

template<int32_t Mode> inline uint32_t BlendChannel(uint32_t b, uint32_t t, uint32_t at, const uint8_t* table)
{
    int32_t sb = static_cast<int32_t>(b);
    int32_t st = static_cast<int32_t>(t);
    if constexpr (Mode == kDarken)
        return b < t ? b : t; // min(b, t)
    else if constexpr (Mode == kLighten)
        return b > t ? b : t; // max(b, t)
    else if constexpr (Mode == kMultiply)
        return (b * t * 66050u) >> 24; // b t / 255 as (b t 66050) >> 24
    else if constexpr (Mode == kScreen)
        return 255u - (((255u - b) * (255u - t) * 66050u) >> 24); // 255 - (255 - b)(255 - t) / 255
    else if constexpr (Mode == kOverlay)
        // b < 128: ((t + 1) b) >> 7; else 255 - (((256 - t)(255 - b)) >> 7)
        return Select(b < 128, ((t + 1u) * b) >> 7, 255u - (((256u - t) * (255u - b)) >> 7));
    else if constexpr (Mode == kHardLight)
        // the same with the roles of the tests swapped: t < 128 decides
        return Select(t < 128, ((t + 1u) * b) >> 7, 255u - (((256u - t) * (255u - b)) >> 7));
    else if constexpr (Mode == kSoftLight)
        // b - ((b - ((b (b + 1)) >> 8)) (128 - t)) >> 7, signed product, arithmetic shift
        return static_cast<uint32_t>(sb - (((sb - ((sb * (sb + 1)) >> 8)) * (128 - st)) >> 7));
    else if constexpr (Mode == kDifference)
        return static_cast<uint32_t>(std::abs(sb - st)); // |b - t|
    else if constexpr (Mode == kExclusion)
        return b + t - ((b * t) >> 7); // b + t - 2 b t / 256
    else if constexpr (Mode == kColourDodge || Mode == kColourBurn || Mode == kVividLight)
        return table[t << 8 | b]; // the dividing formulas, tabled
    else if constexpr (Mode == kLinearBurn) {
        int32_t c = sb + st - 255; // max(0, b + t - 255)
        return static_cast<uint32_t>(c < 0 ? 0 : c);
    } else if constexpr (Mode == kAdd) {
        uint32_t c = b + t; // min(255, b + t)
        return c > 255 ? 255 : c;
    } else if constexpr (Mode == kLinearLight) {
        int32_t c = sb + 2 * st - 255; // b + 2t - 255 clamped to 0..255
        return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
    } else if constexpr (Mode == kPinLight) {
        // t < 128: min(b, 2t); else max(b, 2t - 255)
        uint32_t dark = b < 2 * t ? b : 2 * t;
        uint32_t light = b > 2 * t - 255 ? b : 2 * t - 255;
        return Select(t < 128, dark, light);
    } else if constexpr (Mode == kHardMix)
        return t + b < 255 ? 0u : 255u; // t < 255 - b: 0, else 255
    else if constexpr (Mode == kBurnCover) {
        int32_t c = sb - (255 - st) - static_cast<int32_t>(at >> 2); // max(0, b - (255 - t) - (aT >> 2))
        return static_cast<uint32_t>(c < 0 ? 0 : c);
    } else {
        static_assert(Mode == kDarken, "not a separable integer mode");
        return 0;
    }
}

// c moved toward t by k/256 (k 0..256): c <= t: c + ((k (t - c)) >> 8), else c - ((k (c - t)) >> 8); the
// low 8 bits are kept.
inline uint32_t PullChannel(uint32_t c, uint32_t t, uint32_t k)
{
    // The step of |t - c| taken with the sign of t - c: the same bits as the two-sided rule, no branch.
    int32_t d = static_cast<int32_t>(t) - static_cast<int32_t>(c);
    int32_t sign = d >> 31; // 0 or -1
    int32_t step = static_cast<int32_t>((k * static_cast<uint32_t>((d ^ sign) - sign)) >> 8);
    return static_cast<uint32_t>(static_cast<int32_t>(c) + ((step ^ sign) - sign)) & 0xFFu;
}

inline uint32_t PullColour(uint32_t c, uint32_t t, uint32_t k)
{
    return CPixel::Pack(CPixel::A(c), PullChannel(CPixel::R(c), CPixel::R(t), k),
        PullChannel(CPixel::G(c), CPixel::G(t), k), PullChannel(CPixel::B(c), CPixel::B(t), k));
}

// A float 0..1 back to a channel: round half away from zero of x x 255, low 8 bits kept.
inline uint32_t FloatToChannel(float x)
{
    float scaled = x * 255.0f;
    int32_t rounded = static_cast<int32_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
    return static_cast<uint32_t>(rounded) & 0xFFu;
}

inline float ChannelOver255(uint32_t c)
{
    return static_cast<float>(c) / 255.0f;
}

// The float for Lab conversions: channels times the float nearest 1/255.
constexpr float kOneOver255 = 1.0f / 255.0f;

// The blended colour C of the non-separable modes (alpha aT, as the top's). Hue answers false for a grey
// top: the bottom is then the result as it stands.
template<int32_t Mode> inline bool BlendColourFloat(uint32_t b, uint32_t t, uint32_t* c)
{
    if constexpr (Mode == kHue) {
        // HLS (channels / 255): the top's hue with the bottom's lightness and saturation.
        float th, tl, ts, bh, bl, bs;
        RGBToHLS(
            ChannelOver255(CPixel::R(t)), ChannelOver255(CPixel::G(t)), ChannelOver255(CPixel::B(t)), &th, &tl, &ts);
        if (ts == 0.0f)
            return false;
        RGBToHLS(
            ChannelOver255(CPixel::R(b)), ChannelOver255(CPixel::G(b)), ChannelOver255(CPixel::B(b)), &bh, &bl, &bs);
        *c = t;
        SetPackedColourFromHLS(c, th, bl, bs);
        return true;
    } else if constexpr (Mode == kSaturation) {
        // HSV: HSVToRGB (bottom hue, top saturation, bottom value).
        float th, ts, tv, bh, bs, bv, r, g, bl;
        RGBToHSV(
            ChannelOver255(CPixel::R(t)), ChannelOver255(CPixel::G(t)), ChannelOver255(CPixel::B(t)), &th, &ts, &tv);
        RGBToHSV(
            ChannelOver255(CPixel::R(b)), ChannelOver255(CPixel::G(b)), ChannelOver255(CPixel::B(b)), &bh, &bs, &bv);
        HSVToRGB(bh, ts, bv, &r, &g, &bl);
        *c = CPixel::Pack(CPixel::A(t), FloatToChannel(r), FloatToChannel(g), FloatToChannel(bl));
        return true;
    } else {
        // Lab (channels x the float nearest 1/255): colour takes the bottom's L and the top's a and b,
        // luminosity the top's L and the bottom's a and b.
        float tL, ta, tb, bL, ba, bb, r, g, bl;
        RGBToLab(static_cast<float>(CPixel::R(t)) * kOneOver255, static_cast<float>(CPixel::G(t)) * kOneOver255,
            static_cast<float>(CPixel::B(t)) * kOneOver255, &tL, &ta, &tb);
        RGBToLab(static_cast<float>(CPixel::R(b)) * kOneOver255, static_cast<float>(CPixel::G(b)) * kOneOver255,
            static_cast<float>(CPixel::B(b)) * kOneOver255, &bL, &ba, &bb);
        if constexpr (Mode == kColour)
            LabToRGB(bL, ta, tb, &r, &g, &bl);
        else
            LabToRGB(tL, ba, bb, &r, &g, &bl);
        *c = CPixel::Pack(CPixel::A(t), FloatToChannel(r), FloatToChannel(g), FloatToChannel(bl));
        return true;
    }
}

// ---------------------------------------------------------------------------------------------------
// One pixel of a mode: the common frame.
//   1. aT = 0: the bottom; aB = 0: the top.
//   2. C = the mode's colour, alpha aT.
//   3. aB < 255 and C's colour differs from T's: C pulled toward T by k = ((256 - aB) 0x810101) >> 23
//      (256 at aB = 1, 2 at aB = 254), so a thin bottom lets the layer's own colour show.
//   (27: one more pull toward T by the cover factor of aT.)
//   4. C laid over B by the variant.

template<int32_t Mode, uint32_t Variant>
inline uint32_t BlendPixel(uint32_t b, uint32_t t, const GammaTables* tables, const uint8_t* table)
{
    uint32_t at = CPixel::A(t);
    uint32_t ab = CPixel::A(b);
    uint32_t c;
    if constexpr (Mode >= kHue && Mode <= kLuminosity) {
        // Costly conversions: leave early.
        if (at == 0)
            return b;
        if (ab == 0)
            return t;
        if (!BlendColourFloat<Mode>(b, t, &c))
            return b;
        if (ab < 255 && !CPixel::SameColour(c, t))
            c = PullColour(c, t, ((256u - ab) * 0x810101u) >> 23);
        return Over<Variant>(b, c, tables);
    } else {
        // Cheap channels: computed for every pixel and the early outs chosen at the end, so that the row
        // loops do not branch on the alphas. A pull by k = 0 (opaque bottom) or toward an equal colour
        // changes nothing, so the pulls need no test either.
        c = CPixel::Pack(at, BlendChannel<Mode>(CPixel::R(b), CPixel::R(t), at, table),
            BlendChannel<Mode>(CPixel::G(b), CPixel::G(t), at, table),
            BlendChannel<Mode>(CPixel::B(b), CPixel::B(t), at, table));
        uint32_t k = ab < 255 ? ((256u - ab) * 0x810101u) >> 23 : 0u;
        c = PullColour(c, t, k);
        if constexpr (Mode == kBurnCover)
            c = PullColour(c, t, GetCoverPullTable()[at]);
        uint32_t blended = Over<Variant>(b, c, tables);
        uint32_t early = at == 0 ? b : t;
        return at == 0 || ab == 0 ? early : blended;
    }
}

// Dissolve: an opaque top stays; else a hash of the position gives n = 0..255 and the top shows, made
// opaque, where aT + n >= 256:
//   h = (p x 0x28908BD5 + 0x41C618B1)(p + 0x9E3779B9) (32-bit wrapping), n = (h ^ (h >> 16)) & 0xFF.
// Elsewhere the copy variant leaves transparent black and the others the bottom.
template<uint32_t Variant> inline uint32_t DissolvePixel(uint32_t b, uint32_t t, uint32_t position)
{
    uint32_t at = CPixel::A(t);
    if (at == 255)
        return t;
    uint32_t miss = Variant == kLayerOverCopy ? 0u : b;
    if (at == 0)
        return miss;
    uint32_t h = (position * 0x28908BD5u + 0x41C618B1u) * (position + 0x9E3779B9u);
    uint32_t n = (h ^ (h >> 16)) & 0xFFu;
    return at + n >= 256 ? t | 0xFF000000u : miss;
}

template<int32_t Mode, uint32_t Variant>
void ModeProc(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables)
{
    if constexpr (Mode == kDissolve)
        *out = DissolvePixel<Variant>(*bottom, *top, 0);
    else
        *out = BlendPixel<Mode, Variant>(*bottom, *top, tables, ModeTable<Mode>());
}

template<int32_t Mode, uint32_t Variant>
void ModeRow(uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count, const GammaTables* tables,
    uint32_t firstPosition)
{
    if constexpr (Mode == kDissolve) {
        // out[i] = top[i] made opaque where aT + noise (firstPosition + i) >= 256, else the miss value.
        for (int32_t i = 0; i < count; ++i)
            out[i] = DissolvePixel<Variant>(bottom[i], top[i], firstPosition + static_cast<uint32_t>(i));
    } else {
        // out[i] = over (bottom[i], pull (C (bottom[i], top[i]), top[i])): 8-bit channels, 1/256 pulls,
        // 16-bit over weights in 12-bit linear light. Values are read before out[i] is written, so out may
        // be bottom or top itself.
        const uint8_t* table = ModeTable<Mode>();
        for (int32_t i = 0; i < count; ++i)
            out[i] = BlendPixel<Mode, Variant>(bottom[i], top[i], tables, table);
    }
}

// One pixel of a mode (the over for mode 0) in variant 2 as a value: what the AVX-512 rows hand the
// pixels that divide.
template<int32_t Mode> uint32_t ModePixelGamma(uint32_t b, uint32_t t, const GammaTables* tables)
{
    if constexpr (Mode == kNormal)
        return OverGamma(b, t, tables);
    else
        return BlendPixel<Mode, kLayerOverGamma>(b, t, tables, ModeTable<Mode>());
}

template<uint32_t Variant>
void OverRow(
    uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count, const GammaTables* tables, uint32_t)
{
    // out[i] = top[i] laid over bottom[i] by the variant (16-bit weights, 12-bit linear light).
    for (int32_t i = 0; i < count; ++i)
        out[i] = Over<Variant>(bottom[i], top[i], tables);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The named functions and their instances.

void LayerOverCopy(uint32_t* out, const uint32_t*, const uint32_t* top, const GammaTables*)
{
    *out = *top;
}

void LayerOverGammaOpaque(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables)
{
    *out = OverGammaOpaque(*bottom, *top, tables);
}

void LayerOverGamma(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables)
{
    *out = OverGamma(*bottom, *top, tables);
}

#define PX_LAYER_MODE(Name, Mode)                                                                                      \
    template<uint32_t Variant>                                                                                         \
    void Name(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables)                   \
    {                                                                                                                  \
        ModeProc<Mode, Variant>(out, bottom, top, tables);                                                             \
    }                                                                                                                  \
    template void Name<kLayerOverCopy>(uint32_t*, const uint32_t*, const uint32_t*, const GammaTables*);               \
    template void Name<kLayerOverGammaOpaque>(uint32_t*, const uint32_t*, const uint32_t*, const GammaTables*);        \
    template void Name<kLayerOverGamma>(uint32_t*, const uint32_t*, const uint32_t*, const GammaTables*);

PX_LAYER_MODE(LayerBlendDarken, kDarken)
PX_LAYER_MODE(LayerBlendLighten, kLighten)
PX_LAYER_MODE(LayerBlendHue, kHue)
PX_LAYER_MODE(LayerBlendSaturation, kSaturation)
PX_LAYER_MODE(LayerBlendColour, kColour)
PX_LAYER_MODE(LayerBlendLuminosity, kLuminosity)
PX_LAYER_MODE(LayerBlendMultiply, kMultiply)
PX_LAYER_MODE(LayerBlendScreen, kScreen)
PX_LAYER_MODE(LayerBlendDissolve, kDissolve)
PX_LAYER_MODE(LayerBlendOverlay, kOverlay)
PX_LAYER_MODE(LayerBlendHardLight, kHardLight)
PX_LAYER_MODE(LayerBlendSoftLight, kSoftLight)
PX_LAYER_MODE(LayerBlendDifference, kDifference)
PX_LAYER_MODE(LayerBlendExclusion, kExclusion)
PX_LAYER_MODE(LayerBlendColourDodge, kColourDodge)
PX_LAYER_MODE(LayerBlendColourBurn, kColourBurn)
PX_LAYER_MODE(LayerBlendLinearBurn, kLinearBurn)
PX_LAYER_MODE(LayerBlendAdd, kAdd)
PX_LAYER_MODE(LayerBlendVividLight, kVividLight)
PX_LAYER_MODE(LayerBlendLinearLight, kLinearLight)
PX_LAYER_MODE(LayerBlendPinLight, kPinLight)
PX_LAYER_MODE(LayerBlendHardMix, kHardMix)
PX_LAYER_MODE(LayerBlendBurnCover, kBurnCover)

#undef PX_LAYER_MODE

// ---------------------------------------------------------------------------------------------------
// The (mode, variant) table: the named functions (what SelectLayerBlendProc installs) beside the row
// loops of the same arithmetic. 23, 24 and 25 are 8, 17 and 7 under other numbers; 0 and 26 are the over
// variants themselves.

namespace {

struct ModeEntry {
    LayerBlendProc proc[kLayerOverVariantCount];
    LayerBlendRowProc row[kLayerOverVariantCount];
};

#define PX_OVER_ENTRY                                                                                                  \
    {                                                                                                                  \
        { LayerOverCopy, LayerOverGammaOpaque, LayerOverGamma },                                                       \
        {                                                                                                              \
            OverRow<kLayerOverCopy>, OverRow<kLayerOverGammaOpaque>, OverRow<kLayerOverGamma>                          \
        }                                                                                                              \
    }
#define PX_MODE_ENTRY(Name, Mode)                                                                                      \
    {                                                                                                                  \
        { Name<kLayerOverCopy>, Name<kLayerOverGammaOpaque>, Name<kLayerOverGamma> },                                  \
        {                                                                                                              \
            ModeRow<Mode, kLayerOverCopy>, ModeRow<Mode, kLayerOverGammaOpaque>, ModeRow<Mode, kLayerOverGamma>        \
        }                                                                                                              \
    }

const ModeEntry kModeEntries[kLayerBlendModeCount] = {
    PX_OVER_ENTRY, // 0
    PX_MODE_ENTRY(LayerBlendDarken, kDarken),
    PX_MODE_ENTRY(LayerBlendLighten, kLighten),
    PX_MODE_ENTRY(LayerBlendHue, kHue),
    PX_MODE_ENTRY(LayerBlendSaturation, kSaturation),
    PX_MODE_ENTRY(LayerBlendColour, kColour),
    PX_MODE_ENTRY(LayerBlendLuminosity, kLuminosity),
    PX_MODE_ENTRY(LayerBlendMultiply, kMultiply),
    PX_MODE_ENTRY(LayerBlendScreen, kScreen),
    PX_MODE_ENTRY(LayerBlendDissolve, kDissolve),
    PX_MODE_ENTRY(LayerBlendOverlay, kOverlay),
    PX_MODE_ENTRY(LayerBlendHardLight, kHardLight),
    PX_MODE_ENTRY(LayerBlendSoftLight, kSoftLight),
    PX_MODE_ENTRY(LayerBlendDifference, kDifference),
    PX_MODE_ENTRY(LayerBlendExclusion, kExclusion),
    PX_MODE_ENTRY(LayerBlendColourDodge, kColourDodge),
    PX_MODE_ENTRY(LayerBlendColourBurn, kColourBurn),
    PX_MODE_ENTRY(LayerBlendLinearBurn, kLinearBurn),
    PX_MODE_ENTRY(LayerBlendAdd, kAdd),
    PX_MODE_ENTRY(LayerBlendVividLight, kVividLight),
    PX_MODE_ENTRY(LayerBlendLinearLight, kLinearLight),
    PX_MODE_ENTRY(LayerBlendPinLight, kPinLight),
    PX_MODE_ENTRY(LayerBlendHardMix, kHardMix),
    PX_MODE_ENTRY(LayerBlendScreen, kScreen), // 23
    PX_MODE_ENTRY(LayerBlendLinearBurn, kLinearBurn), // 24
    PX_MODE_ENTRY(LayerBlendMultiply, kMultiply), // 25
    PX_OVER_ENTRY, // 26
    PX_MODE_ENTRY(LayerBlendBurnCover, kBurnCover),
};

#undef PX_OVER_ENTRY
#undef PX_MODE_ENTRY

const ModeEntry& EntryFor(int32_t mode)
{
    return kModeEntries[mode >= 0 && mode < kLayerBlendModeCount ? mode : 0];
}

#if defined(PX_LAYER_ROWS_AVX2)
// The process's gamma tables and the cover pull factors with 32-bit entries, as the AVX2 rows gather
// them; built on first use. Rows given other gamma tables run the baseline form (null here).
struct WideTables {
    int32_t to12[256];
    int32_t to8[4096];
    int32_t cover[256];
};

const WideTables* WideTablesFor(const GammaTables* tables)
{
    static const WideTables* wide = [] {
        auto* built = new WideTables;
        const GammaTables& gamma = GetGammaTables();
        std::copy(std::begin(gamma.to12), std::end(gamma.to12), built->to12);
        std::copy(std::begin(gamma.to8), std::end(gamma.to8), built->to8);
        std::copy(GetCoverPullTable().begin(), GetCoverPullTable().end(), built->cover);
        return built;
    }();
    return tables == &GetGammaTables() ? wide : nullptr;
}
#endif

// The divide table a mode's AVX2 row reads, or null.
const uint8_t* RowDivideTable(int32_t mode)
{
    switch (mode) {
    case kColourDodge:
        return ModeTable<kColourDodge>();
    case kColourBurn:
        return ModeTable<kColourBurn>();
    case kVividLight:
        return ModeTable<kVividLight>();
    default:
        return nullptr;
    }
}

#if defined(PX_LAYER_OVER_AVX512)
// The AVX-512 row of a mode in variant 1 or 2 with the process's gamma tables: the leading whole groups of
// sixteen pixels, or 0 where the mode or the tables have no such form.
int32_t ModeRowAVX512(int32_t mode, uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const GammaTables* tables)
{
    static constexpr layerrows::OverPixelProc kGeneral[kLayerBlendModeCount] = { ModePixelGamma<kNormal>,
        ModePixelGamma<kDarken>, ModePixelGamma<kLighten>, ModePixelGamma<kHue>, ModePixelGamma<kSaturation>,
        ModePixelGamma<kColour>, ModePixelGamma<kLuminosity>, ModePixelGamma<kMultiply>, ModePixelGamma<kScreen>,
        nullptr, ModePixelGamma<kOverlay>, ModePixelGamma<kHardLight>, ModePixelGamma<kSoftLight>,
        ModePixelGamma<kDifference>, ModePixelGamma<kExclusion>, ModePixelGamma<kColourDodge>,
        ModePixelGamma<kColourBurn>, ModePixelGamma<kLinearBurn>, ModePixelGamma<kAdd>, ModePixelGamma<kVividLight>,
        ModePixelGamma<kLinearLight>, ModePixelGamma<kPinLight>, ModePixelGamma<kHardMix>, ModePixelGamma<kScreen>,
        ModePixelGamma<kLinearBurn>, ModePixelGamma<kMultiply>, ModePixelGamma<kNormal>, ModePixelGamma<kBurnCover> };
    const layerrows::OverPixelProc general = kGeneral[mode];
    const layerrows::OverByteTables* bytes = general ? layerrows::OverByteTablesFor(tables) : nullptr;
    const WideTables* wide = WideTablesFor(tables);
    if (!bytes || !wide)
        return 0;
    const layerrows::ModeRowTables extra { RowDivideTable(mode), wide->cover, general };
    return layerrows::ModeRowAVX512(mode, variant, out, bottom, top, count, *bytes, extra, tables);
}
#endif

} // namespace

LayerBlendProc GetLayerBlendProc(int32_t mode, uint32_t variant)
{
    VERIFY(variant < kLayerOverVariantCount && "pass an over variant 0..2");
    return EntryFor(mode).proc[variant];
}

void LayerBlendPixel(const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    const GammaTables* tables, uint32_t position)
{
    VERIFY(pair->blend && "fill the pair with InitLayerBlendPair or SelectLayerBlendProc first");
    if (pair->mode == kDissolve && pair->blend == GetLayerBlendProc(kDissolve, pair->variant)) {
        *out = pair->variant == kLayerOverCopy ? DissolvePixel<kLayerOverCopy>(*bottom, *top, position)
                                               : DissolvePixel<kLayerOverGamma>(*bottom, *top, position);
        return;
    }
    pair->blend(out, bottom, top, tables);
}

void LayerBlendRow(const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const GammaTables* tables, uint32_t firstPosition)
{
    LayerBlendRowIn(ChosenSimdForms(), pair, out, bottom, top, count, tables, firstPosition);
}

void LayerBlendRowIn(SimdForms forms, const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom,
    const uint32_t* top, int32_t count, const GammaTables* tables, uint32_t firstPosition)
{
    VERIFY(pair->blend && "fill the pair with InitLayerBlendPair or SelectLayerBlendProc first");
    VERIFY(pair->variant < kLayerOverVariantCount && "a pair's variant is 0..2; fill it with SelectLayerBlendProc");
    const ModeEntry& entry = EntryFor(pair->mode);
    if (entry.proc[pair->variant] == pair->blend) {
        int32_t done = 0;
#if defined(PX_LAYER_ROWS_AVX2)
        // The AVX2 rows take the whole groups of eight; the baseline row the rest (and the modes without
        // an AVX2 form, for which the AVX2 row does nothing).
        if (forms == SimdForms::AVX2 && ProcessorRunsAVX2() && count >= 8) {
            const int32_t mode = pair->mode >= 0 && pair->mode < kLayerBlendModeCount ? pair->mode : 0;
            const bool plainOver = mode == kNormal || mode == kNormalToo;
#if defined(PX_LAYER_OVER_AVX512)
            // The plain over and the separable modes have an extra AVX-512 form (variants 1 and 2); the
            // plain over has no AVX2 one.
            if (ChosenAVX512Extras() && pair->variant != kLayerOverCopy && count >= 16)
                done = ModeRowAVX512(mode, pair->variant, out, bottom, top, count, tables);
#endif
            if (const WideTables* wide = plainOver || done ? nullptr : WideTablesFor(tables)) {
                const layerrows::RowTables rowTables { wide->to12, wide->to8, wide->cover, RowDivideTable(mode) };
                done = layerrows::ModeRowAVX2(mode, pair->variant, out, bottom, top, count, rowTables);
            }
        }
#else
        (void)forms; // one form only off x86-64
#endif
        if (done < count) {
            entry.row[pair->variant](out + done, bottom + done, top + done, count - done, tables,
                firstPosition + static_cast<uint32_t>(done));
        }
        return;
    }
    // A function installed by hand: one call per pixel.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t b = bottom[i];
        uint32_t t = top[i];
        pair->blend(&out[i], &b, &t, tables);
    }
}

#if defined(PX_LAYER_OVER_AVX512)
namespace {

// The byte tables of the straight over from cells for a pair, a row length and tables: null where the
// form does not take them (another mode or variant, fewer than sixteen pixels, another processor).
const layerrows::OverByteTables* OverCellsTables(const LayerBlendPair* pair, int32_t count, const GammaTables* tables)
{
    const bool plainOver = pair->mode == kNormal || pair->mode == kNormalToo;
    if (!plainOver || pair->variant == kLayerOverCopy || pair->variant >= kLayerOverVariantCount
        || pair->blend != GetLayerBlendProc(kNormal, pair->variant) || count < 16 || !ChosenAVX512Extras())
        return nullptr;
    return layerrows::OverByteTablesFor(tables);
}

} // namespace
#endif

int32_t LayerOverCellsRow(const LayerBlendPair* pair, uint32_t* dest, const PaintCell* cells, int32_t count,
    uint32_t op256, const GammaTables* tables, const CellSideRows* side)
{
#if defined(PX_LAYER_OVER_AVX512)
    const layerrows::OverByteTables* bytes = OverCellsTables(pair, count, tables);
    if (!bytes)
        return 0;
    // The cells as pairs of words, the colour first (a cell's first four bytes).
    static_assert(sizeof(PaintCell) == 8 && offsetof(PaintCell, colour) == 0, "a cell is its colour and one word");
    return layerrows::OverCellsRowAVX512(pair->variant, dest, reinterpret_cast<const uint32_t*>(cells), count, op256,
        *bytes, ModePixelGamma<kNormal>, tables, side ? side->light : nullptr, side ? side->heights : nullptr,
        side ? side->ahead : nullptr);
#else
    (void)pair, (void)dest, (void)cells, (void)count, (void)op256, (void)tables, (void)side;
    return 0;
#endif
}

int32_t LayerOverCellRunsRow(const LayerBlendPair* pair, uint32_t* dest, const LayerCellRuns& runs, int32_t count,
    uint32_t op256, const GammaTables* tables, const CellSideRows* side)
{
#if defined(PX_LAYER_OVER_AVX512)
    static_assert(kLayerCellRunCells == layerrows::kCellRunCells, "runs of one length");
    const layerrows::OverByteTables* bytes = OverCellsTables(pair, count, tables);
    if (!bytes)
        return 0;
    return layerrows::OverCellRunsRowAVX512(pair->variant, dest, runs.cells, count, op256, *bytes,
        ModePixelGamma<kNormal>, tables, side ? side->light : nullptr, side ? side->heights : nullptr, runs.ahead);
#else
    (void)pair, (void)dest, (void)runs, (void)count, (void)op256, (void)tables, (void)side;
    return 0;
#endif
}

int32_t LayerOverStackRow(const LayerBlendPair* pair, uint32_t* dest, const LayerStackRow* layers, int32_t layerCount,
    int32_t count, const GammaTables* tables, const CellSideRows* side)
{
#if defined(PX_LAYER_OVER_AVX512)
    const layerrows::OverByteTables* bytes = OverCellsTables(pair, count, tables);
    if (!bytes || layerCount <= 0)
        return 0;
    for (int32_t l = 0; l < layerCount; ++l) {
        if (layers[l].op256 > 256)
            return 0;
    }
    // Stacks of more layers go up in parts, each classed over what the parts below it laid: the same bits.
    int32_t laid = 0;
    for (int32_t first = 0; first < layerCount; first += layerrows::kOverStackLayers) {
        layerrows::OverStackLayer part[layerrows::kOverStackLayers];
        const int32_t n = std::min(layerrows::kOverStackLayers, layerCount - first);
        for (int32_t l = 0; l < n; ++l)
            part[l] = { layers[first + l].runs.cells, layers[first + l].runs.ahead, layers[first + l].op256 };
        laid = layerrows::OverStackRowAVX512(pair->variant, dest, part, n, count, *bytes, ModePixelGamma<kNormal>,
            tables, side ? side->light : nullptr, side ? side->heights : nullptr);
    }
    return laid;
#else
    (void)pair, (void)dest, (void)layers, (void)layerCount, (void)count, (void)tables, (void)side;
    return 0;
#endif
}
