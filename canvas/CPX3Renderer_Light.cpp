#include <canvas/CPX3Renderer.h>
#include <canvas/ReliefLanes.h>
#include <canvas/ReliefLightRow.h>
#include <canvas/ReliefMapValues.h>
#include <canvas/ReliefNormals.h>
#include <canvas/ReliefShadeTerms.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <foundation/WideLaneWarnings.h>

namespace {

constexpr int64_t kFull = 0xFFFFFF;

// The reflection term of one channel c (0..255) for the map value L (0..65280, 32768 neutral).
int64_t ReflectionTerm(int32_t L, int64_t c, int32_t mapWeight)
{
    if (L <= 32768)
        return ((((static_cast<int64_t>(L) * mapWeight) >> 7) * c * c) >> 8);
    return (c + ((static_cast<int64_t>(L - 32768) * (260 - c)) >> 15)) * c * mapWeight;
}

// Passes the excess of full intensity of one channel to the others instead of clipping (red, then
// green, then blue), at the full value full (0xFFFFFF, or 0xFFFF for stickers).
void SpillOverflow(int64_t& r, int64_t& g, int64_t& b, int64_t full)
{
    const int64_t over = full + 1;
    if (r >= over) {
        int64_t e = r - full;
        b += e >> 1;
        g += e >> 1;
        r = full;
    }
    if (g >= over) {
        int64_t e = g - full;
        r += e >> 1;
        if (r >= over) {
            r += e >> 1;
            b += r - full;
            r = full;
        } else {
            b += e >> 1;
        }
        g = full;
    }
    if (b >= over) {
        int64_t e = b - full;
        r += e >> 1;
        if (r >= over) {
            r += e >> 1;
            g += r - full;
            r = full;
        } else {
            g += e >> 1;
        }
        b = full;
        if (g >= over) {
            r = std::min(r + g - full, full);
            g = full;
        }
    }
}

uint32_t Channel16(int64_t x)
{
    return static_cast<uint32_t>((x >> 16) & 0xFF);
}

} // namespace

double CPX3Renderer::CurvatureConstant(int32_t side)
{
    // k = -240000 / (side / 2) / 87 in single precision, widened to double; a side of 0 or 1 has no
    // half to divide by and no sweep.
    const int32_t half = side / 2;
    if (half == 0)
        return 0.0;
    return static_cast<double>(-240000.0f / static_cast<float>(half) / 87.0f);
}

void CPX3Renderer::SurfaceNormal(float* normal, double gx, double gy)
{
    ReliefNormalsBaseline(&normal[0], &normal[1], &normal[2], &gx, &gy, 1);
}

uint32_t CPX3Renderer::ShadePixel(
    const float* normal, uint32_t colour, const CImNav8* map, int32_t shine, int32_t mapWeight)
{
    if ((colour >> 24) == 0)
        return 0;
    const float nx = normal[0], ny = normal[1], nz = normal[2];
    return ShadeWithTerms(nx, ny, colour, map, mapWeight, ReliefSpecularTerm(nx, ny, nz, shine),
        ReliefDiffuseTerm(nx, ny, nz, mapWeight));
}

uint32_t CPX3Renderer::ShadeWithTerms(
    float nx, float ny, uint32_t colour, const CImNav8* map, int32_t mapWeight, int64_t s, int64_t d)
{
    if ((colour >> 24) == 0)
        return 0;
    const bool reflects = map && mapWeight >= 2 && map->Width() > 0 && map->Height() > 0;
    return ShadeWithMapValue(colour, reflects ? ReliefMapValue(map, nx, ny) : -1, mapWeight, s, d);
}

uint32_t CPX3Renderer::ShadeWithMapValue(uint32_t colour, int32_t mapValue, int32_t mapWeight, int64_t s, int64_t d)
{
    if ((colour >> 24) == 0)
        return 0;
    const int64_t r = CPixel::R(colour), g = CPixel::G(colour), b = CPixel::B(colour);

    // Reflection: T_c from the map value L under the normal, weighted by mapWeight.
    int64_t tr = 0, tg = 0, tb = 0;
    if (mapValue >= 0 && mapWeight >= 2) {
        const int32_t L = mapValue;
        tr = ReflectionTerm(L, r, mapWeight);
        tg = ReflectionTerm(L, g, mapWeight);
        tb = ReflectionTerm(L, b, mapWeight);
    }

    // X_c = T_c + s (c + 768) + d c with the specular term s and the diffuse term d; 2^24 = full
    // intensity.
    int64_t xr = tr + s * (r + 768) + d * r;
    int64_t xg = tg + s * (g + 768) + d * g;
    int64_t xb = tb + s * (b + 768) + d * b;
    SpillOverflow(xr, xg, xb, kFull);
    return (colour & 0xFF000000u) | (Channel16(xr) << 16) | (Channel16(xg) << 8) | Channel16(xb);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_SHADE_ROW_AVX512 1
#define PX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq")))

namespace {

// The narrow lanes' bounds: with specular terms below 2^15, diffuse terms below 2^18 and map values of
// 0..65535 every sum of the shading stays below 2^27 and every product below 2^31 (the dim reflection's
// c^2 split into its high and low bytes), so 32-bit lanes give the 64-bit integers.
constexpr int64_t kNarrowSpecular = int64_t { 1 } << 15;
constexpr int64_t kNarrowDiffuse = int64_t { 1 } << 18;
constexpr int32_t kNarrowMapValue = 65535;

PX_AVX512 inline __m512i Set32(int32_t v)
{
    return _mm512_set1_epi32(v);
}

// The constants of the shading's integer steps in one width of lanes (ShadeLaneConstantsOf), made once
// where a row shades many groups.
struct ShadeLaneConstants {
    __m512i byte, one, base, two, full, alpha, visible, neutral, lift;
    // The narrow lanes' byte steps: the shuffles taking a colour's red, green and blue bytes into the low
    // byte of their lanes (zero above), and the words above the blue and the green byte.
    __m512i redByte, greenByte, blueByte, aboveBlue, aboveGreen;
};

// ReflectionTerm on eight 64-bit lanes.
PX_AVX512 inline __m512i ReflectionTermsWide(__m512i L, __m512i c, __m512i weight, const ShadeLaneConstants& k)
{
    const __m512i neutral = k.neutral;
    const __m512i dim = _mm512_srai_epi64(
        _mm512_mullo_epi64(_mm512_mullo_epi64(_mm512_srai_epi64(_mm512_mullo_epi64(L, weight), 7), c), c), 8);
    const __m512i lift
        = _mm512_srai_epi64(_mm512_mullo_epi64(_mm512_sub_epi64(L, neutral), _mm512_sub_epi64(k.lift, c)), 15);
    const __m512i bright = _mm512_mullo_epi64(_mm512_mullo_epi64(_mm512_add_epi64(c, lift), c), weight);
    return _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(L, neutral), dim, bright);
}

// ReflectionTerm on sixteen 32-bit lanes (map values 0..65535, weights 0..256): dim ((L w) >> 7) c^2 >> 8,
// where L <= 32768 makes a = (L w) >> 7 at most 65536 and a c^2 at most 65536 x 255^2, below 2^32, so
// that the 32-bit product read unsigned is whole (the lanes taking bright may wrap: the blend drops them);
// bright (c + (((L - 32768)(260 - c)) >> 15)) c w.
PX_AVX512 inline __m512i ReflectionTermsNarrow(__m512i L, __m512i c, __m512i weight, const ShadeLaneConstants& k)
{
    const __m512i a = _mm512_srai_epi32(_mm512_mullo_epi32(L, weight), 7);
    const __m512i dim = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_mullo_epi32(a, c), c), 8);
    const __m512i lift
        = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(L, k.neutral), _mm512_sub_epi32(k.lift, c)), 15);
    const __m512i bright = _mm512_mullo_epi32(_mm512_mullo_epi32(_mm512_add_epi32(c, lift), c), weight);
    return _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(L, k.neutral), dim, bright);
}

// The shading's integer steps on eight 64-bit lanes (any terms) or sixteen 32-bit lanes (terms within the
// narrow bounds), so that one body of the steps serves both widths.
struct WideLanes {
    using Mask = __mmask8;
    PX_AVX512 static __m512i Set(int64_t v) { return _mm512_set1_epi64(v); }
    PX_AVX512 static __m512i Add(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
    PX_AVX512 static __m512i Sub(__m512i a, __m512i b) { return _mm512_sub_epi64(a, b); }
    PX_AVX512 static __m512i Mul(__m512i a, __m512i b) { return _mm512_mullo_epi64(a, b); }
    template<int N> PX_AVX512 static __m512i ShiftRight(__m512i a) { return _mm512_srai_epi64(a, N); }
    PX_AVX512 static Mask Greater(__m512i a, __m512i b) { return _mm512_cmpgt_epi64_mask(a, b); }
    PX_AVX512 static Mask AtLeast(__m512i a, __m512i b) { return _mm512_cmpge_epi64_mask(a, b); }
    PX_AVX512 static __m512i AddIf(__m512i a, Mask m, __m512i b) { return _mm512_mask_add_epi64(a, m, a, b); }
    PX_AVX512 static __m512i SetIf(__m512i a, Mask m, __m512i b) { return _mm512_mask_mov_epi64(a, m, b); }
    PX_AVX512 static __m512i MinIf(__m512i a, Mask m, __m512i b, __m512i c)
    {
        return _mm512_mask_min_epi64(a, m, b, c);
    }
    PX_AVX512 static __m512i KeepIf(Mask m, __m512i a) { return _mm512_maskz_mov_epi64(m, a); }
    PX_AVX512 static Mask AtLeastUnsigned(__m512i a, __m512i b) { return _mm512_cmpge_epu64_mask(a, b); }
    PX_AVX512 static __m512i Reflection(__m512i L, __m512i c, __m512i w, const ShadeLaneConstants& k)
    {
        return ReflectionTermsWide(L, c, w, k);
    }
};

struct NarrowLanes {
    using Mask = __mmask16;
    PX_AVX512 static __m512i Set(int64_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
    PX_AVX512 static __m512i Add(__m512i a, __m512i b) { return _mm512_add_epi32(a, b); }
    PX_AVX512 static __m512i Sub(__m512i a, __m512i b) { return _mm512_sub_epi32(a, b); }
    PX_AVX512 static __m512i Mul(__m512i a, __m512i b) { return _mm512_mullo_epi32(a, b); }
    template<int N> PX_AVX512 static __m512i ShiftRight(__m512i a) { return _mm512_srai_epi32(a, N); }
    PX_AVX512 static Mask Greater(__m512i a, __m512i b) { return _mm512_cmpgt_epi32_mask(a, b); }
    PX_AVX512 static Mask AtLeast(__m512i a, __m512i b) { return _mm512_cmpge_epi32_mask(a, b); }
    PX_AVX512 static __m512i AddIf(__m512i a, Mask m, __m512i b) { return _mm512_mask_add_epi32(a, m, a, b); }
    PX_AVX512 static __m512i SetIf(__m512i a, Mask m, __m512i b) { return _mm512_mask_mov_epi32(a, m, b); }
    PX_AVX512 static __m512i MinIf(__m512i a, Mask m, __m512i b, __m512i c)
    {
        return _mm512_mask_min_epi32(a, m, b, c);
    }
    PX_AVX512 static __m512i KeepIf(Mask m, __m512i a) { return _mm512_maskz_mov_epi32(m, a); }
    PX_AVX512 static Mask AtLeastUnsigned(__m512i a, __m512i b) { return _mm512_cmpge_epu32_mask(a, b); }
    PX_AVX512 static __m512i Reflection(__m512i L, __m512i c, __m512i w, const ShadeLaneConstants& k)
    {
        return ReflectionTermsNarrow(L, c, w, k);
    }
};

// SpillOverflow on every lane at the full value in each lane of full (0xFFFFFF, or 0xFFFF for stickers):
// each test of the one-pixel form a mask.
template<typename Lanes> PX_AVX512 inline void SpillOverflows(__m512i& r, __m512i& g, __m512i& b, __m512i full)
{
    using Mask = typename Lanes::Mask;
    auto over = [&](__m512i v) PX_AVX512 { return Lanes::Greater(v, full); };
    auto half = [&](__m512i v) PX_AVX512 { return Lanes::template ShiftRight<1>(Lanes::Sub(v, full)); };
    Mask m = over(r);
    // No channel past full: nothing spills.
    if ((m | over(g) | over(b)) == 0)
        return;
    __m512i e = half(r);
    b = Lanes::AddIf(b, m, e);
    g = Lanes::AddIf(g, m, e);
    r = Lanes::SetIf(r, m, full);

    m = over(g);
    e = half(g);
    r = Lanes::AddIf(r, m, e);
    Mask twice = m & over(r);
    r = Lanes::AddIf(r, twice, e);
    b = Lanes::AddIf(b, twice, Lanes::Sub(r, full));
    r = Lanes::SetIf(r, twice, full);
    b = Lanes::AddIf(b, m & static_cast<Mask>(~twice), e);
    g = Lanes::SetIf(g, m, full);

    m = over(b);
    e = half(b);
    r = Lanes::AddIf(r, m, e);
    twice = m & over(r);
    r = Lanes::AddIf(r, twice, e);
    g = Lanes::AddIf(g, twice, Lanes::Sub(r, full));
    r = Lanes::SetIf(r, twice, full);
    g = Lanes::AddIf(g, m & static_cast<Mask>(~twice), e);
    b = Lanes::SetIf(b, m, full);
    const Mask last = m & over(g);
    r = Lanes::MinIf(r, last, Lanes::Sub(Lanes::Add(r, g), full), full);
    g = Lanes::SetIf(g, last, full);
}

// Byte Shift / 8 of every lane (an arithmetic shift: the bytes above it are masked away by byte, 0xFF in
// every lane).
template<typename Lanes, int Shift> PX_AVX512 inline __m512i ByteOf(__m512i v, __m512i byte)
{
    return _mm512_and_si512(Lanes::template ShiftRight<Shift>(v), byte);
}

// The shuffle taking byte b of each 32-bit lane to its low byte, the three above cleared (an index with its
// top bit set clears its byte; the shuffle picks within each 128-bit quarter).
PX_AVX512 inline __m512i ByteShuffle(int32_t b)
{
    const auto clear = static_cast<int32_t>(0x80808000u);
    return _mm512_set4_epi32(clear | (12 + b), clear | (8 + b), clear | (4 + b), clear | b);
}

template<typename Lanes> PX_AVX512 inline ShadeLaneConstants ShadeLaneConstantsOf()
{
    return ShadeLaneConstants { Lanes::Set(0xFF), Lanes::Set(1), Lanes::Set(768), Lanes::Set(2), Lanes::Set(kFull),
        Lanes::Set(0xFF000000), Lanes::Set(0x1000000), Lanes::Set(32768), Lanes::Set(260), ByteShuffle(2),
        ByteShuffle(1), ByteShuffle(0), Set32(static_cast<int32_t>(0xFFFFFF00u)),
        Set32(static_cast<int32_t>(0xFFFF0000u)) };
}

// ShadeWithMapValue lane by lane: the colour words, the light words (map weight (light & 0xFF) + 1), the
// specular and diffuse terms and the map values (negative: no reflection) give the lit words; a
// transparent colour stays 0. k: the constants in the lanes' width (ShadeLaneConstantsOf<Lanes>).
template<typename Lanes>
PX_AVX512 inline __m512i ShadeLanes(
    __m512i colour, __m512i light, __m512i s, __m512i d, __m512i mapValue, const ShadeLaneConstants& k)
{
    using Mask = typename Lanes::Mask;
    constexpr bool narrow = std::is_same_v<Lanes, NarrowLanes>;
    // Narrow lanes take each byte in one shuffle.
    const __m512i r = narrow ? _mm512_shuffle_epi8(colour, k.redByte) : ByteOf<Lanes, 16>(colour, k.byte);
    const __m512i g = narrow ? _mm512_shuffle_epi8(colour, k.greenByte) : ByteOf<Lanes, 8>(colour, k.byte);
    const __m512i b = narrow ? _mm512_shuffle_epi8(colour, k.blueByte) : ByteOf<Lanes, 0>(colour, k.byte);
    const __m512i weight = Lanes::Add(ByteOf<Lanes, 0>(light, k.byte), k.one);
    // X_c = s (c + 768) + d c = (s + d) c + 768 s, plus the reflection T_c where the lane reflects;
    // 2^24 = full intensity.
    const __m512i both = Lanes::Add(s, d);
    const __m512i base = Lanes::Mul(s, k.base);
    auto lit = [&](__m512i c) PX_AVX512 { return Lanes::Add(Lanes::Mul(both, c), base); };
    __m512i xr = lit(r), xg = lit(g), xb = lit(b);
    const Mask reflects = Lanes::AtLeast(mapValue, _mm512_setzero_si512()) & Lanes::AtLeast(weight, k.two);
    if (reflects != 0) {
        xr = Lanes::AddIf(xr, reflects, Lanes::Reflection(mapValue, r, weight, k));
        xg = Lanes::AddIf(xg, reflects, Lanes::Reflection(mapValue, g, weight, k));
        xb = Lanes::AddIf(xb, reflects, Lanes::Reflection(mapValue, b, weight, k));
    }
    SpillOverflows<Lanes>(xr, xg, xb, k.full);
    if constexpr (narrow) {
        // Bits 16..23 of each channel's sum, set in place by bit selections: the alpha above red's bits,
        // then green's moved down 8 below them, then blue's moved down 16 below those.
        constexpr int kSelect = 0xE4; // c ? a : b
        const __m512i alphaRed = _mm512_ternarylogic_epi32(colour, xr, k.alpha, kSelect);
        const __m512i alphaRedGreen
            = _mm512_ternarylogic_epi32(alphaRed, _mm512_srli_epi32(xg, 8), k.aboveGreen, kSelect);
        return _mm512_maskz_ternarylogic_epi32(
            Lanes::AtLeastUnsigned(colour, k.visible), alphaRedGreen, _mm512_srli_epi32(xb, 16), k.aboveBlue, kSelect);
    }
    // The channels' bytes lie below bit 24 of each lane, so 32-bit shifts place them in either width.
    // (Unoptimised GCC builds define the shift intrinsics as macros: the template call's comma needs
    // its own parentheses.)
    __m512i out = _mm512_and_si512(colour, k.alpha);
    out = _mm512_or_si512(out, _mm512_slli_epi32((ByteOf<Lanes, 16>(xr, k.byte)), 16));
    out = _mm512_or_si512(out, _mm512_slli_epi32((ByteOf<Lanes, 16>(xg, k.byte)), 8));
    out = _mm512_or_si512(out, ByteOf<Lanes, 16>(xb, k.byte));
    return Lanes::KeepIf(Lanes::AtLeastUnsigned(colour, k.visible), out);
}

template<typename Lanes>
PX_AVX512 inline __m512i ShadeLanes(__m512i colour, __m512i light, __m512i s, __m512i d, __m512i mapValue)
{
    return ShadeLanes<Lanes>(colour, light, s, d, mapValue, ShadeLaneConstantsOf<Lanes>());
}

// Eight pixels from i: the colours, light words and map values widened to 64-bit lanes (no map values:
// none reflects).
PX_AVX512 inline void ShadeEight(uint32_t* colours, const int32_t* mapValues, const uint32_t* light,
    const int64_t* specular, const int64_t* diffuse, int32_t i)
{
    auto widen = [i](const uint32_t* words) PX_AVX512 {
        return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)));
    };
    const __m512i mapValue = mapValues
        ? _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mapValues + i)))
        : _mm512_set1_epi64(-1);
    const __m512i lit = ShadeLanes<WideLanes>(
        widen(colours), widen(light), _mm512_loadu_si512(specular + i), _mm512_loadu_si512(diffuse + i), mapValue);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colours + i), _mm512_cvtepi64_epi32(lit));
}

// Sixteen 64-bit terms from terms + i as 32-bit lanes, or false where one lies outside 0..bound - 1.
PX_AVX512 inline bool NarrowTerms(const int64_t* terms, int32_t i, int64_t bound, __m512i* narrow)
{
    const __m512i low = _mm512_loadu_si512(terms + i);
    const __m512i high = _mm512_loadu_si512(terms + i + 8);
    const __m512i limit = _mm512_set1_epi64(bound);
    if ((_mm512_cmplt_epu64_mask(low, limit) & _mm512_cmplt_epu64_mask(high, limit)) != 0xFF)
        return false;
    *narrow = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(low)), _mm512_cvtepi64_epi32(high), 1);
    return true;
}

// Sixteen pixels from i in 32-bit lanes, where the terms and map values lie within the narrow bounds;
// false (nothing written) where they do not.
PX_AVX512 inline bool ShadeSixteenNarrow(uint32_t* colours, const int32_t* mapValues, const uint32_t* light,
    const int64_t* specular, const int64_t* diffuse, int32_t i)
{
    __m512i s, d;
    if (!NarrowTerms(specular, i, kNarrowSpecular, &s) || !NarrowTerms(diffuse, i, kNarrowDiffuse, &d))
        return false;
    const __m512i mapValue = mapValues ? _mm512_loadu_si512(mapValues + i) : Set32(-1);
    if (_mm512_cmpgt_epi32_mask(mapValue, Set32(kNarrowMapValue)) != 0)
        return false;
    _mm512_storeu_si512(colours + i,
        ShadeLanes<NarrowLanes>(_mm512_loadu_si512(colours + i), _mm512_loadu_si512(light + i), s, d, mapValue));
    return true;
}

// Sixteen pixels a step in 32-bit lanes where the group's terms allow, else eight at a time in 64-bit
// lanes; the one-pixel arithmetic either way. Returns how many pixels that is.
PX_AVX512 int32_t ShadeRowAVX512(uint32_t* colours, const int32_t* mapValues, const uint32_t* light,
    const int64_t* specular, const int64_t* diffuse, int32_t count)
{
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        if (!ShadeSixteenNarrow(colours, mapValues, light, specular, diffuse, i)) {
            ShadeEight(colours, mapValues, light, specular, diffuse, i);
            ShadeEight(colours, mapValues, light, specular, diffuse, i + 8);
        }
    }
    for (; i + 8 <= count; i += 8)
        ShadeEight(colours, mapValues, light, specular, diffuse, i);
    return i;
}

// --- Lit rows: every step of sixteen pixels in registers. ---

// Eight heights H = paint + paper of a pair of rows at x, summed in 64-bit lanes.
PX_AVX512 inline __m512i Heights(const int32_t* paint, const int32_t* paper, int32_t x)
{
    return _mm512_add_epi64(_mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(paint + x))),
        _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(paper + x))));
}

// The slopes of eight columns from x: the same integer sums and double products as ReliefSlopesBaseline.
// Inner columns only (1 <= x, x + 8 <= width - 1) unless Edges, which also takes column 0 and column
// width - 1 (0 <= x, x + 8 <= width, width >= 9): their missing neighbour is the column itself, the
// row's heights moved along by one lane with the edge's own height repeated, so nothing outside the
// row is read.
template<bool Edges = false>
PX_AVX512 inline void SlopesEight(const ReliefRowFrame& frame, int32_t x, __m512d* gx, __m512d* gy)
{
    const ReliefHeightRows& rows = frame.heights;
    __m512i dx;
    if (Edges && (x == 0 || x + 8 == frame.width)) {
        const __m512i here = Heights(rows.paintHere, rows.paperHere, x);
        const __m512i left = x == 0 ? _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 0, 1, 2, 3, 4, 5, 6), here)
                                    : Heights(rows.paintHere, rows.paperHere, x - 1);
        const __m512i right = x + 8 == frame.width
            ? _mm512_permutexvar_epi64(_mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 7), here)
            : Heights(rows.paintHere, rows.paperHere, x + 1);
        dx = _mm512_sub_epi64(left, right);
    } else {
        dx = _mm512_sub_epi64(
            Heights(rows.paintHere, rows.paperHere, x - 1), Heights(rows.paintHere, rows.paperHere, x + 1));
    }
    const __m512i dy
        = _mm512_sub_epi64(Heights(rows.paintAbove, rows.paperAbove, x), Heights(rows.paintBelow, rows.paperBelow, x));
    const __m512d offset = _mm512_cvtepi32_pd(
        _mm256_add_epi32(_mm256_set1_epi32(x - frame.cw / 2), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    *gx = _mm512_sub_pd(_mm512_cvtepi64_pd(dx), _mm512_mul_pd(_mm512_set1_pd(frame.kx), offset));
    *gy = _mm512_sub_pd(_mm512_cvtepi64_pd(dy), _mm512_set1_pd(frame.gyBase));
}

// The inner columns from `from` (1 <= from) eight a step; returns how many slopes it wrote.
PX_AVX512 int32_t ReliefSlopesAVX512(const ReliefRowFrame& frame, int32_t from, int32_t count, double* gx, double* gy)
{
    int32_t i = 0;
    for (; i + 8 <= count && from + i + 8 <= frame.width - 1; i += 8) {
        __m512d x, y;
        SlopesEight(frame, from + i, &x, &y);
        _mm512_storeu_pd(gx + i, x);
        _mm512_storeu_pd(gy + i, y);
    }
    return i;
}

PX_AVX512 inline __m512 Joined(__m256 low, __m256 high)
{
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

// The constants of a row's lit groups: every step's, made once for the row and opaque to the compiler,
// so that it keeps them (or reads them back) rather than making each again in every group.
struct LitGroupConstants {
    relieflanes::LitConstants steps;
    ShadeLaneConstants shade;
    __m512i specularBound, diffuseBound, none;
};

PX_AVX512 inline LitGroupConstants HeldLitGroupConstants()
{
    LitGroupConstants k { relieflanes::HeldLitConstants(), ShadeLaneConstantsOf<NarrowLanes>(),
        Set32(static_cast<int32_t>(kNarrowSpecular)), Set32(static_cast<int32_t>(kNarrowDiffuse)), Set32(-1) };
    ShadeLaneConstants& shade = k.shade;
    for (__m512i* v : { &shade.byte, &shade.one, &shade.base, &shade.two, &shade.full, &shade.alpha, &shade.visible,
             &shade.neutral, &shade.lift, &shade.redByte, &shade.greenByte, &shade.blueByte, &shade.aboveBlue,
             &shade.aboveGreen, &k.specularBound, &k.diffuseBound, &k.none })
        relieflanes::Opaque(*v);
    return k;
}

// G groups of sixteen inner columns from x (1 <= x, x + 16 G <= width - 1; with Edges columns 0 and
// width - 1 too: 0 <= x, x + 16 G <= width) shaded in place, their colours at colours[0 .. 16 G - 1]:
// slopes, normals, terms, map values (map null: none) and shading, each in its lanes, the groups' steps
// interleaved so that one group's long waits (square roots, the gather) overlap another's work. Returns
// the groups left unshaded, nothing written, for a term past the narrow lanes' bounds (bit g for group
// g). k: the steps' constants, held for the row.
template<int32_t G, bool Edges = false, bool Whole = false>
PX_AVX512 inline uint32_t ShadeGroupsLit(const ReliefRowFrame& frame, const relieflanes::MapStack* map,
    uint32_t* colours, const uint32_t* light, int32_t x, const LitGroupConstants& held)
{
    const relieflanes::LitConstants& k = held.steps;
    __m512d gx[2 * G], gy[2 * G];
    for (int32_t h = 0; h < 2 * G; ++h)
        SlopesEight<Edges>(frame, x + 8 * h, &gx[h], &gy[h]);
    __m256 px[2 * G], py[2 * G], pz[2 * G];
    for (int32_t h = 0; h < 2 * G; ++h)
        relieflanes::Normals(gx[h], gy[h], &px[h], &py[h], &pz[h], k);
    __m512 nx[G], ny[G], nz[G];
    __m512i words[G], s[G], d[G], mapValue[G];
    uint32_t left = 0;
    for (int32_t g = 0; g < G; ++g) {
        nx[g] = Joined(px[2 * g], px[2 * g + 1]);
        ny[g] = Joined(py[2 * g], py[2 * g + 1]);
        nz[g] = Joined(pz[2 * g], pz[2 * g + 1]);
        words[g] = _mm512_loadu_si512(light + x + 16 * g);
    }
    // The map values first: their gathers' waits overlap the terms' work.
    for (int32_t g = 0; g < G; ++g) {
        // Only a map weight of 2 or more reflects the map: a group without one skips its values.
        const __mmask16 reflects = _mm512_test_epi32_mask(words[g], held.shade.byte);
        mapValue[g] = map && reflects != 0 ? relieflanes::MapValues<Whole>(*map, nx[g], ny[g], k) : held.none;
    }
    for (int32_t g = 0; g < G; ++g) {
        relieflanes::ShadeTerms(nx[g], ny[g], nz[g], words[g], &s[g], &d[g], k);
        if ((_mm512_cmpge_epu32_mask(s[g], held.specularBound) | _mm512_cmpge_epu32_mask(d[g], held.diffuseBound)) != 0)
            left |= 1u << g;
    }
    for (int32_t g = 0; g < G; ++g) {
        if (((left >> g) & 1) == 0) {
            uint32_t* out = colours + 16 * g;
            _mm512_storeu_si512(
                out, ShadeLanes<NarrowLanes>(_mm512_loadu_si512(out), words[g], s[g], d[g], mapValue[g], held.shade));
        }
    }
    return left;
}

// --- Sticker pixels (ShadeStickerPixel) sixteen at a time in 32-bit lanes. ---

// The inputs of sixteen sticker pixels from i.
struct StickerLanes {
    __m512 vx, vy, vz; // the normal with y and z negated, as the lights read it
    __m512i colour, shine, weight, mapValue;
    __mmask16 reflects;
};

// Rounds non-negative floats half away from zero (RoundHalfAway): the whole part and the exact
// remainder, one more where the remainder is at least a half. Values below 2^24.
PX_AVX512 inline __m512i RoundHalfAwayLanes(__m512 v)
{
    const __m512 whole = _mm512_roundscale_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(v, whole), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    const __m512i integer = _mm512_cvttps_epi32(whole);
    return _mm512_mask_add_epi32(integer, up, integer, Set32(1));
}

PX_AVX512 inline __m512 Dot(const float* v, const StickerLanes& in)
{
    return _mm512_add_ps(
        _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(v[0]), in.vx), _mm512_mul_ps(_mm512_set1_ps(v[1]), in.vy)),
        _mm512_mul_ps(_mm512_set1_ps(v[2]), in.vz));
}

// The specular and diffuse sums of every light, the single-precision operations of the one-pixel form in
// its order; false where a term reaches 2^24, is negative or not a number, or a map weight lies outside
// 0..256, which the narrow lanes do not take.
PX_AVX512 inline bool StickerTerms(
    const CPX3Renderer::SLight* lights, int32_t lightCount, const StickerLanes& in, __m512i* specular, __m512i* diffuse)
{
    const __m512 limit = _mm512_set1_ps(16777216.0f);
    const __mmask16 shining = _mm512_cmpneq_epi32_mask(in.shine, _mm512_setzero_si512());
    const __m512 shineScale = _mm512_cvtepi32_ps(_mm512_add_epi32(in.shine, Set32(1)));
    const __m512 diffuseScale = _mm512_cvtepi32_ps(_mm512_sub_epi32(Set32(256), in.weight));
    __m512i s = _mm512_setzero_si512(), d = _mm512_setzero_si512();
    // Map weights of 0..256 keep the reflection and the diffuse term within the lanes.
    __mmask16 wide = _mm512_cmpgt_epu32_mask(in.weight, Set32(256));
    for (int32_t l = 0; l < lightCount; ++l) {
        const CPX3Renderer::SLight& light = lights[l];
        if (light.nSpecularEnable != 0 && shining != 0) {
            const __m512 dot = Dot(light.aDirection, in);
            const __mmask16 m = shining & _mm512_cmp_ps_mask(dot, _mm512_setzero_ps(), _CMP_GT_OQ);
            const __m512 e = _mm512_set1_ps(light.fExponent);
            const __m512 a = _mm512_div_ps(dot, _mm512_sub_ps(_mm512_add_ps(dot, e), _mm512_mul_ps(e, dot)));
            const __m512 v = _mm512_mul_ps(_mm512_mul_ps(shineScale, a), _mm512_set1_ps(light.fSpecularScale));
            wide |= m & _mm512_cmp_ps_mask(v, limit, _CMP_NLT_UQ);
            const __m512i si = RoundHalfAwayLanes(v);
            s = _mm512_mask_add_epi32(s, m & _mm512_cmpgt_epi32_mask(si, _mm512_setzero_si512()), s, si);
        }
        const __m512 e
            = _mm512_mul_ps(Dot(light.aReflected, in), _mm512_set1_ps(static_cast<float>(light.nColour >> 24)));
        const __m512 v = _mm512_mul_ps(diffuseScale, _mm512_max_ps(e, _mm512_setzero_ps()));
        wide |= _mm512_cmp_ps_mask(v, limit, _CMP_NLT_UQ) | _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_LT_OQ);
        d = _mm512_add_epi32(d, RoundHalfAwayLanes(v));
    }
    *specular = s;
    *diffuse = d;
    return wide == 0 && _mm512_cmpge_epu32_mask(s, Set32(1 << 30)) == 0
        && _mm512_cmpge_epu32_mask(d, Set32(static_cast<int32_t>(kNarrowDiffuse))) == 0;
}

// The highlight channel: q = c a, H = Y + (((q + 196608) + (((65535 - q)(256 - a)) >> 8)) >> 2), 255 from
// 0xFFFF up, else H >> 8.
PX_AVX512 inline __m512i HighlightChannel(__m512i c, __m512i y, __m512i alpha)
{
    const __m512i q = _mm512_mullo_epi32(c, alpha);
    const __m512i spread = _mm512_srli_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(Set32(65535), q), _mm512_sub_epi32(Set32(256), alpha)), 8);
    const __m512i h
        = _mm512_add_epi32(y, _mm512_srli_epi32(_mm512_add_epi32(_mm512_add_epi32(q, Set32(196608)), spread), 2));
    return _mm512_mask_blend_epi32(
        _mm512_cmpge_epi32_mask(h, Set32(0xFFFF)), _mm512_and_si512(_mm512_srli_epi32(h, 8), Set32(0xFF)), Set32(255));
}

// LerpChannel lane by lane: d toward s by w / 256, rounding by 127 either way.
PX_AVX512 inline __m512i LerpLanes(__m512i d, __m512i s, __m512i w)
{
    const __m512i step = _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(_mm512_sub_epi32(s, d)), w), Set32(127)), 8);
    return _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(s, d), _mm512_sub_epi32(d, step), _mm512_add_epi32(d, step));
}

PX_AVX512 inline __m512i Channels(__m512i r, __m512i g, __m512i b)
{
    return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_slli_epi32(g, 8)), b);
}

// What the highlight blend of the lanes the wide form leaves to the caller starts from: the lit colour,
// the opaque highlight colour and the highlight's cover.
struct StickerHighlights {
    alignas(64) uint32_t lit[16];
    alignas(64) uint32_t bright[16];
    alignas(64) uint32_t cover[16];
};

// The lit colours of sixteen pixels from their terms; *general marks the lanes whose highlight blend
// takes CPixel::BlendOver's dividing path (a partly covering colour under a partial highlight), whose
// blend the caller makes one pixel at a time from *highlights.
PX_AVX512 inline __m512i ShadeStickerSixteen(
    const StickerLanes& in, __m512i s, __m512i d, __mmask16* general, StickerHighlights* highlights)
{
    const __m512i byte = Set32(0xFF);
    const __m512i alpha = _mm512_srli_epi32(in.colour, 24);
    const __mmask16 seen = _mm512_cmpneq_epi32_mask(alpha, _mm512_setzero_si512());
    const __m512i c[3] = { _mm512_maskz_and_epi32(seen, _mm512_srli_epi32(in.colour, 16), byte),
        _mm512_maskz_and_epi32(seen, _mm512_srli_epi32(in.colour, 8), byte),
        _mm512_maskz_and_epi32(seen, in.colour, byte) };
    __m512i y[3];
    const ShadeLaneConstants narrow = ShadeLaneConstantsOf<NarrowLanes>();
    for (int32_t k = 0; k < 3; ++k) {
        const __m512i t
            = _mm512_maskz_mov_epi32(in.reflects, ReflectionTermsNarrow(in.mapValue, c[k], in.weight, narrow));
        y[k] = _mm512_srai_epi32(_mm512_add_epi32(t, _mm512_mullo_epi32(d, c[k])), 8);
    }
    SpillOverflows<NarrowLanes>(y[0], y[1], y[2], Set32(0xFFFF));
    __m512i lit[3], bright[3];
    for (int32_t k = 0; k < 3; ++k) {
        lit[k] = _mm512_and_si512(_mm512_srai_epi32(y[k], 8), byte);
        bright[k] = HighlightChannel(c[k], y[k], alpha);
    }
    const __m512i litWord = _mm512_or_si512(_mm512_slli_epi32(alpha, 24), Channels(lit[0], lit[1], lit[2]));
    const __m512i brightColour = Channels(bright[0], bright[1], bright[2]);
    // The highlight laid over at min(s >> 5, 255) (CPixel::BlendOver with the lit colour below).
    const __m512i cover = _mm512_min_epi32(_mm512_srai_epi32(s, 5), byte);
    const __mmask16 partial
        = _mm512_cmpneq_epi32_mask(cover, _mm512_setzero_si512()) & _mm512_cmplt_epi32_mask(cover, byte);
    const __mmask16 opaque = partial & _mm512_cmpeq_epi32_mask(alpha, byte);
    const __mmask16 clear = partial & static_cast<__mmask16>(~seen);
    *general = partial & seen & static_cast<__mmask16>(~opaque);
    if (*general != 0) {
        _mm512_store_si512(highlights->lit, litWord);
        _mm512_store_si512(highlights->bright, _mm512_or_si512(brightColour, Set32(static_cast<int32_t>(0xFF000000u))));
        _mm512_store_si512(highlights->cover, cover);
    }
    __m512i out = _mm512_mask_mov_epi32(litWord, _mm512_cmpeq_epi32_mask(cover, byte),
        _mm512_or_si512(brightColour, Set32(static_cast<int32_t>(0xFF000000u))));
    out = _mm512_mask_mov_epi32(out, clear, _mm512_or_si512(brightColour, _mm512_slli_epi32(cover, 24)));
    // Over an opaque colour: each channel moves toward the highlight by (cover x 0x40807F) >> 22 / 256,
    // unless the colours are equal.
    const __m512i w = _mm512_srli_epi32(_mm512_mullo_epi32(cover, Set32(0x40807F)), 22);
    const __m512i mixed = _mm512_or_si512(Set32(static_cast<int32_t>(0xFF000000u)),
        Channels(LerpLanes(lit[0], bright[0], w), LerpLanes(lit[1], bright[1], w), LerpLanes(lit[2], bright[2], w)));
    const __mmask16 same = _mm512_cmpeq_epi32_mask(Channels(lit[0], lit[1], lit[2]), brightColour);
    return _mm512_mask_mov_epi32(out, opaque & static_cast<__mmask16>(~same), mixed);
}

// ShadeStickerPixel over count pixels (a multiple of 16) in place, the map values read already (null: no
// reflection).
PX_AVX512 void ShadeStickerSixteens(const CPX3Renderer* compositor, uint32_t* colours, const float* nx, const float* ny,
    const float* nz, const int32_t* shine, const int32_t* weight, const int32_t* mapValues, const CImNav8* map,
    int32_t count)
{
    const CPX3Renderer::SLight* lights = compositor->GetLights().GetData();
    const int32_t lightCount = compositor->GetLights().GetCount();
    const __m512 negate = _mm512_set1_ps(-0.0f);
    for (int32_t i = 0; i + 16 <= count; i += 16) {
        StickerLanes in;
        in.vx = _mm512_loadu_ps(nx + i);
        in.vy = _mm512_xor_ps(_mm512_loadu_ps(ny + i), negate);
        in.vz = _mm512_xor_ps(_mm512_loadu_ps(nz + i), negate);
        in.colour = _mm512_loadu_si512(colours + i);
        in.shine = _mm512_loadu_si512(shine + i);
        in.weight = _mm512_loadu_si512(weight + i);
        in.mapValue = mapValues ? _mm512_loadu_si512(mapValues + i) : _mm512_setzero_si512();
        in.reflects = mapValues ? _mm512_cmpge_epi32_mask(in.weight, Set32(2)) : 0;
        __m512i s, d;
        alignas(64) uint32_t out[16];
        if (!StickerTerms(lights, lightCount, in, &s, &d)) {
            // Terms past the lanes' bounds: every pixel alone.
            for (int32_t l = 0; l < 16; ++l) {
                const float normal[3] = { nx[i + l], ny[i + l], nz[i + l] };
                out[l] = ShadeStickerPixel(compositor, normal, colours[i + l], map, shine[i + l], weight[i + l], 0);
            }
        } else {
            __mmask16 general = 0;
            StickerHighlights highlights;
            _mm512_store_si512(out, ShadeStickerSixteen(in, s, d, &general, &highlights));
            // The dividing blends, as ShadeStickerPixel makes them from the same colours and cover.
            for (int32_t l = 0; l < 16; ++l) {
                if ((general >> l) & 1) {
                    out[l] = highlights.lit[l];
                    CPixel::BlendOver(out[l], highlights.cover[l], highlights.bright[l]);
                }
            }
        }
        _mm512_storeu_si512(colours + i, _mm512_load_si512(out));
    }
}

} // namespace
#endif

void CPX3Renderer::ShadeRow(SimdForms forms, uint32_t* colours, const int32_t* mapValues, const uint32_t* light,
    const int64_t* specular, const int64_t* diffuse, int32_t count)
{
    int32_t done = 0;
#if defined(PX_SHADE_ROW_AVX512)
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras())
        done = ShadeRowAVX512(colours, mapValues, light, specular, diffuse, count);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        colours[i] = ShadeWithMapValue(colours[i], mapValues ? mapValues[i] : -1,
            static_cast<int32_t>(light[i] & 0xFF) + 1, specular[i], diffuse[i]);
    }
}

namespace {

// The slopes of columns from .. from + count - 1 of a lit row (ShadeReliefRow's dx, dy, gx, gy).
void ReliefSlopesBaseline(const ReliefRowFrame& frame, int32_t from, int32_t count, double* gx, double* gy)
{
    const ReliefHeightRows& rows = frame.heights;
    const int32_t width = frame.width;
    auto height = [&](int32_t x) { return static_cast<int64_t>(rows.paintHere[x]) + rows.paperHere[x]; };
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = from + i;
        int64_t dx = 0;
        if (width > 1) {
            if (x == 0)
                dx = height(0) - height(1);
            else if (x == width - 1)
                dx = height(width - 2) - height(width - 1);
            else
                dx = height(x - 1) - height(x + 1);
        }
        const int64_t dy = (static_cast<int64_t>(rows.paintAbove[x]) + rows.paperAbove[x])
            - (static_cast<int64_t>(rows.paintBelow[x]) + rows.paperBelow[x]);
        gx[i] = static_cast<double>(dx) - frame.kx * static_cast<double>(x - frame.cw / 2);
        gy[i] = static_cast<double>(dy) - frame.gyBase;
    }
}

// ReliefSlopesBaseline with the inner columns eight at a time where the forms are AVX2 and the extras
// are chosen.
void ReliefSlopes(SimdForms forms, const ReliefRowFrame& frame, int32_t from, int32_t count, double* gx, double* gy)
{
    int32_t done = 0;
#if defined(PX_SHADE_ROW_AVX512)
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras()) {
        // Column 0 (one-sided) first, so that the inner columns of a row's first run go wide too.
        done = from < 1 ? std::min(count, 1) : 0;
        ReliefSlopesBaseline(frame, from, done, gx, gy);
        done += ReliefSlopesAVX512(frame, from + done, count - done, gx + done, gy + done);
    }
#else
    (void)forms;
#endif
    ReliefSlopesBaseline(frame, from + done, count - done, gx + done, gy + done);
}

// ShadeReliefRow's steps a chunk of pixels at a time over columns from..to, each step in its own form.
void ShadeReliefChunks(
    SimdForms forms, const ReliefRowFrame& frame, uint32_t* dest, const uint32_t* light, int32_t from, int32_t to)
{
    constexpr int32_t kChunk = 64;
    double gx[kChunk], gy[kChunk];
    float nx[kChunk], ny[kChunk], nz[kChunk];
    int64_t specular[kChunk], diffuse[kChunk];
    int32_t mapValues[kChunk];
    const CImNav8* map = frame.map;
    const bool reflects = map && map->Width() > 0 && map->Height() > 0;
    for (; from <= to; from += kChunk) {
        const int32_t n = std::min(kChunk, to - from + 1);
        ReliefSlopes(forms, frame, from, n, gx, gy);
        ReliefNormals(nx, ny, nz, gx, gy, n);
        ReliefShadeTerms(specular, diffuse, nx, ny, nz, light + from, n);
        if (reflects)
            ReliefMapValues(forms, mapValues, map, nx, ny, n);
        CPX3Renderer::ShadeRow(forms, dest + from, reflects ? mapValues : nullptr, light + from, specular, diffuse, n);
    }
}

#if defined(PX_SHADE_ROW_AVX512)

// ShadeReliefRow's lanes over columns sx..ex: the groups of sixteen, the tail group and the chunks for
// the rest; Whole: the map's positions in integer lanes (map->whole).
template<bool Whole>
PX_AVX512 void ShadeLitSpan(SimdForms forms, const ReliefRowFrame& frame, const relieflanes::MapStack* stack,
    uint32_t* dest, const uint32_t* light, int32_t sx, int32_t ex)
{
    const LitGroupConstants k = HeldLitGroupConstants();
    int32_t x = sx;
    // Groups left for their terms take the chunked steps.
    auto rest = [&](uint32_t left, int32_t groups) {
        for (int32_t g = 0; g < groups; ++g) {
            if ((left >> g) & 1)
                ShadeReliefChunks(forms, frame, dest, light, x + 16 * g, x + 16 * g + 15);
        }
    };
    // The whole groups from sx end before the row's last column, whose one-sided slope only the
    // groups with edges take. Columns they do not reach: the group of the sixteen that end at ex,
    // shaded first into a copy of their colours (a pixel's shading reads no colour but its own),
    // keeps them. Spans narrower than a group take chunks.
    const int32_t wholeEnd = ex == frame.width - 1 ? ex : ex + 1;
    const int32_t tailStart = ex - 15;
    alignas(64) uint32_t tail[16];
    bool tailShaded = false;
    if (tailStart >= sx && (wholeEnd != ex + 1 || ((ex - sx + 1) & 15) != 0)) {
        std::copy(dest + tailStart, dest + ex + 1, tail);
        // A group left for its terms leaves its columns to the chunks.
        const bool edges = tailStart == 0 || ex == frame.width - 1;
        tailShaded = (edges ? ShadeGroupsLit<1, true, Whole>(frame, stack, tail, light, tailStart, k)
                            : ShadeGroupsLit<1, false, Whole>(frame, stack, tail, light, tailStart, k))
            == 0;
    }
    // Column 0's group, with its one-sided slope.
    if (x == 0 && x + 16 <= wholeEnd) {
        rest(ShadeGroupsLit<1, true, Whole>(frame, stack, dest, light, 0, k), 1);
        x = 16;
    }
    for (; x + 32 <= wholeEnd; x += 32)
        rest(ShadeGroupsLit<2, false, Whole>(frame, stack, dest + x, light, x, k), 2);
    for (; x + 16 <= wholeEnd; x += 16)
        rest(ShadeGroupsLit<1, false, Whole>(frame, stack, dest + x, light, x, k), 1);
    if (tailShaded) {
        std::copy(tail + (x - tailStart), tail + 16, dest + x);
        x = ex + 1;
    }
    ShadeReliefChunks(forms, frame, dest, light, x, ex);
}

#endif

} // namespace

int32_t ReliefMapPairs::Build(const CImNav8* map, int64_t pixels)
{
    m_entries.reset();
    m_width = m_height = 0;
#if defined(PX_SHADE_ROW_AVX512)
    if (!map || ChosenSimdForms() != SimdForms::AVX2 || !ChosenAVX512Extras())
        return kResultOK;
    const int32_t w = map->Width(), h = map->Height();
    const int64_t entries = static_cast<int64_t>(w) * (h - 1);
    // The gather reads entries by 32-bit lane indices scaled by 2.
    if (w < 2 || h < 2 || entries > pixels || entries >= (int64_t { 1 } << 30))
        return kResultOK;
    m_entries.reset(new (std::nothrow) uint16_t[static_cast<size_t>(entries)]);
    if (!m_entries)
        return kResultOutOfMemory;
    for (int32_t y = 0; y + 1 < h; ++y) {
        const uint8_t* row = map->PixelRow(y);
        const uint8_t* next = map->PixelRow(y + 1);
        uint16_t* out = m_entries.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x)
            out[x] = static_cast<uint16_t>(row[x] | (next[x] << 8));
    }
    m_width = w;
    m_height = h;
#else
    (void)map;
    (void)pixels;
#endif
    return kResultOK;
}

void ShadeReliefRow(
    SimdForms forms, const ReliefRowFrame& frame, uint32_t* dest, const uint32_t* light, int32_t sx, int32_t ex)
{
#if defined(PX_SHADE_ROW_AVX512)
    const CImNav8* map = frame.map;
    const bool reflects = map && map->Width() > 0 && map->Height() > 0;
    const bool pairs = reflects && frame.pairs && frame.pairs->Built() && frame.pairs->Width() == map->Width()
        && frame.pairs->Height() == map->Height();
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras() && (pairs || !reflects)) {
        relieflanes::MapStack mapPairs {};
        if (pairs)
            mapPairs = relieflanes::MapStackOf(frame.pairs->Entries(), map->Width(), map->Height());
        const relieflanes::MapStack* stack = pairs ? &mapPairs : nullptr;
        if (stack && stack->whole)
            ShadeLitSpan<true>(forms, frame, stack, dest, light, sx, ex);
        else
            ShadeLitSpan<false>(forms, frame, stack, dest, light, sx, ex);
        return;
    }
#endif
    ShadeReliefChunks(forms, frame, dest, light, sx, ex);
}

void ShadeStickerRow(SimdForms forms, const CPX3Renderer* compositor, uint32_t* colours, const float* nx,
    const float* ny, const float* nz, const int32_t* shine, const int32_t* mapWeight, const CImNav8* map, int32_t count)
{
    int32_t done = 0;
#if defined(PX_SHADE_ROW_AVX512)
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras()) {
        // The map values a chunk at a time, then the chunk's pixels sixteen at a time.
        constexpr int32_t kChunk = 256;
        int32_t mapValues[kChunk];
        const bool reflects = map && map->Width() > 0 && map->Height() > 0;
        while (count - done >= 16) {
            const int32_t n = std::min(kChunk, (count - done) & ~15);
            // Only a map weight of 2 or more reflects the map: a chunk without one skips its values.
            const bool chunkReflects
                = reflects && std::any_of(mapWeight + done, mapWeight + done + n, [](int32_t w) { return w >= 2; });
            if (chunkReflects)
                ReliefMapValues(forms, mapValues, map, nx + done, ny + done, n);
            ShadeStickerSixteens(compositor, colours + done, nx + done, ny + done, nz + done, shine + done,
                mapWeight + done, chunkReflects ? mapValues : nullptr, map, n);
            done += n;
        }
    }
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        const float normal[3] = { nx[i], ny[i], nz[i] };
        colours[i] = ShadeStickerPixel(compositor, normal, colours[i], map, shine[i], mapWeight[i], 0);
    }
}

uint32_t ShadeStickerPixel(const CPX3Renderer* compositor, const float* normal, uint32_t colour, const CImNav8* map,
    int32_t shine, int32_t mapWeight, int32_t)
{
    const uint32_t alpha = colour >> 24;
    const int64_t r = alpha ? CPixel::R(colour) : 0;
    const int64_t g = alpha ? CPixel::G(colour) : 0;
    const int64_t b = alpha ? CPixel::B(colour) : 0;
    int64_t tr = 0, tg = 0, tb = 0;
    if (map && mapWeight >= 2 && map->Width() > 0 && map->Height() > 0) {
        const int32_t L = ReliefMapValue(map, normal[0], normal[1]);
        tr = ReflectionTerm(L, r, mapWeight);
        tg = ReflectionTerm(L, g, mapWeight);
        tb = ReflectionTerm(L, b, mapWeight);
    }
    // Each light: specular s_i = round((shine + 1) A e-scale) over D = dir . (nx, -ny, -nz) > 0, diffuse
    // d_i = round((256 - mapWeight) max(E, 0)) with E = reflected . (nx, -ny, -nz) x the colour's alpha.
    const float vx = normal[0], vy = -normal[1], vz = -normal[2];
    int64_t specular = 0, diffuse = 0;
    for (const CPX3Renderer::SLight& light : compositor->GetLights()) {
        if (shine != 0 && light.nSpecularEnable != 0) {
            const float dot = light.aDirection[0] * vx + light.aDirection[1] * vy + light.aDirection[2] * vz;
            if (dot > 0.0f) {
                const float e = light.fExponent;
                const float a = dot / (dot + e - e * dot);
                const int64_t si = RoundHalfAway(static_cast<float>(shine + 1) * a * light.fSpecularScale);
                if (si > 0)
                    specular += si;
            }
        }
        const float e = (light.aReflected[0] * vx + light.aReflected[1] * vy + light.aReflected[2] * vz)
            * static_cast<float>(light.nColour >> 24);
        diffuse += RoundHalfAway(static_cast<float>(256 - mapWeight) * std::max(e, 0.0f));
    }
    // Y_c = (T_c + D c) >> 8 on the 16-bit scale, with the same spill at 0xFFFF.
    int64_t yr = (tr + diffuse * r) >> 8;
    int64_t yg = (tg + diffuse * g) >> 8;
    int64_t yb = (tb + diffuse * b) >> 8;
    SpillOverflow(yr, yg, yb, 0xFFFF);
    const uint32_t lit = (alpha << 24) | (static_cast<uint32_t>((yr >> 8) & 0xFF) << 16)
        | (static_cast<uint32_t>((yg >> 8) & 0xFF) << 8) | static_cast<uint32_t>((yb >> 8) & 0xFF);
    // The highlight: per channel q = c a, H = Y + (((q + 196608) + (((65535 - q)(256 - a)) >> 8)) >> 2).
    auto highlight = [&](int64_t c, int64_t y) -> uint32_t {
        const int64_t q = c * alpha;
        const int64_t h = y + (((q + 196608) + (((65535 - q) * (256 - alpha)) >> 8)) >> 2);
        return h >= 0xFFFF ? 255u : static_cast<uint32_t>((h >> 8) & 0xFF);
    };
    const uint32_t bright = 0xFF000000u | (highlight(r, yr) << 16) | (highlight(g, yg) << 8) | highlight(b, yb);
    uint32_t result = lit;
    CPixel::BlendOver(result, static_cast<uint32_t>(std::min<int64_t>(specular >> 5, 255)), bright);
    return result;
}

int32_t SmoothImageKeepingDark(CImage* destination, CImNav* source, int32_t keepDark)
{
    if (!destination || !source || !source->IsLocked())
        return 0;
    const int32_t w = source->Width();
    const int32_t h = source->Height();
    if (w < 1 || h < 1 || destination->Width() < w || destination->Height() < h)
        return 0;
    CImNav out(destination);
    if (!out.IsLocked())
        return 0;
    auto sum = [](uint32_t p) { return CPixel::R(p) + CPixel::G(p) + CPixel::B(p); };
    // [1 2 1] / 4 per channel, the edge pixel repeating; with keepDark a pixel whose own sum and its next
    // neighbour's sum are both below 192 becomes opaque black.
    auto smooth = [&](uint32_t prev, uint32_t self, uint32_t next, bool* bright) -> uint32_t {
        if (keepDark && sum(self) < 192 && sum(next) < 192)
            return 0xFF000000u;
        *bright = true;
        auto ch = [](uint32_t a, uint32_t b, uint32_t c) { return (a + 2 * b + c) / 4; };
        return CPixel::Pack(255, ch(CPixel::R(prev), CPixel::R(self), CPixel::R(next)),
            ch(CPixel::G(prev), CPixel::G(self), CPixel::G(next)),
            ch(CPixel::B(prev), CPixel::B(self), CPixel::B(next)));
    };
    bool anyBright = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source->PixelRow(y);
        uint32_t* row = out.PixelRow(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = smooth(in[std::max(x - 1, 0)], in[x], in[std::min(x + 1, w - 1)], &anyBright);
    }
    if (keepDark && !anyBright)
        return 0;
    std::vector<uint32_t> column(static_cast<size_t>(h));
    bool ignored = false;
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y)
            column[static_cast<size_t>(y)] = out.PixelRow(y)[x];
        for (int32_t y = 0; y < h; ++y)
            out.PixelRow(y)[x] = smooth(column[static_cast<size_t>(std::max(y - 1, 0))], column[static_cast<size_t>(y)],
                column[static_cast<size_t>(std::min(y + 1, h - 1))], &ignored);
    }
    return 1;
}
