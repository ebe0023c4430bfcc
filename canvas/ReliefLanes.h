#pragma once

// The lane arithmetic of relief lighting's steps (normals, shade terms, reflection map values), shared by
// each step's own wide row form (ReliefNormals.cpp, ReliefShadeTerms.cpp, ReliefMapValues.cpp) and by
// any row that takes several steps in registers at once, so that all of them give the same bits from one
// definition. Every function is compiled for AVX-512 (foundation) alone: call only where the processor
// runs it. Threads: pure functions. Nothing is owned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_RELIEF_LANES 1

#include <algorithm>
#include <cstdint>
#include <immintrin.h>
#include <initializer_list>

// Before the lanes' code: what GCC reports of the intrinsics they expand is reported here.
#include <foundation/WideLaneWarnings.h>

#define PX_RELIEF_LANES_F __attribute__((target("avx512f")))

namespace relieflanes {

// --- Normals: (gx, gy, -112680) / sqrt(gx^2 + gy^2 + 112680^2), each part in single precision. ---

// The squared length of the flat normal: 112680^2.
constexpr double kFlatSquared = 12696782400.0;

// The unsure window of a normal's part (UnsureLanes): the 29 bits single precision drops within
// kWindowHalf of 2^28, 2^28 - kWindowHalf .. 2^28 + kWindowHalf - 1, are those that read 0 in kWindowBits
// once 2^28 + kWindowHalf is added (the window a block of 2 kWindowHalf, a power of two).
constexpr int32_t kWindowHalf = 16;
constexpr int32_t kWindowBits = ((1 << 29) - 1) & ~(2 * kWindowHalf - 1);

// The constants of the lit steps below (normals, shade terms, map positions): made once for a row's
// groups by HeldLitConstants, where a row takes the steps in registers and GCC, short of registers,
// would otherwise make each again from an immediate for every group (a move and a broadcast).
struct LitConstants {
    __m512d down, minusOne, flatSquared, one, half;
    __m512i lowHalves, toWindow, windowBits, windowBitsWide, byte, oneLane, full256, fraction;
    __m512 halfF, specularX, specularZ, specularX2, specularZ2, e208, e255, e22, diffuseX, diffuseZ, diffuseX2,
        diffuseZ2, e176;
};

PX_RELIEF_LANES_F inline LitConstants MakeLitConstants()
{
    return LitConstants { _mm512_set1_pd(-112680.0), _mm512_set1_pd(-1.0), _mm512_set1_pd(kFlatSquared),
        _mm512_set1_pd(1.0), _mm512_set1_pd(0.5),
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
        _mm512_set1_epi32((1 << 28) + kWindowHalf), _mm512_set1_epi32(kWindowBits), _mm512_set1_epi64(kWindowBits),
        _mm512_set1_epi32(0xFF), _mm512_set1_epi32(1), _mm512_set1_epi32(256), _mm512_set1_epi32(0xFFFF),
        _mm512_set1_ps(0.5f), _mm512_set1_ps(-0.2842741f), _mm512_set1_ps(0.9156290f), _mm512_set1_ps(0.5257311f),
        _mm512_set1_ps(0.8506508f), _mm512_set1_ps(208.0f), _mm512_set1_ps(255.0f), _mm512_set1_ps(22.0f),
        _mm512_set1_ps(-0.5205792f), _mm512_set1_ps(0.6767529f), _mm512_set1_ps(0.8944272f), _mm512_set1_ps(0.4472136f),
        _mm512_set1_ps(176.0f) };
}

// A value the compiler cannot see through: it reads it where it is held.
template<typename V> PX_RELIEF_LANES_F inline void Opaque(V& v)
{
    asm("" : "+v"(v));
}

// MakeLitConstants for a row's groups: the same values, opaque to the compiler, so that it keeps them
// (or reads them back) rather than rebuilding them in every group.
PX_RELIEF_LANES_F inline LitConstants HeldLitConstants()
{
    LitConstants k = MakeLitConstants();
    for (__m512d* v : { &k.down, &k.minusOne, &k.flatSquared, &k.one, &k.half })
        Opaque(*v);
    for (__m512i* v :
        { &k.lowHalves, &k.toWindow, &k.windowBits, &k.windowBitsWide, &k.byte, &k.oneLane, &k.full256, &k.fraction })
        Opaque(*v);
    for (__m512* v : { &k.halfF, &k.specularX, &k.specularZ, &k.specularX2, &k.specularZ2, &k.e208, &k.e255, &k.e22,
             &k.diffuseX, &k.diffuseZ, &k.diffuseX2, &k.diffuseZ2, &k.e176 })
        Opaque(*v);
    return k;
}

// Whether single precision may round a part of the normal, its product q with 1 / length, otherwise
// than the quotient itself: the quotient and its double rounding lie within q (1 -+ 2^-50), less than 8
// of q's units in the last place either side, and the two round alike unless a midpoint between floats
// lies in there. Within q's binade the midpoints are where the 29 bits single precision drops read 2^28
// (those of the binades beside lie 2^27 units away at least), so a part is unsure where those bits lie
// within 16 of 2^28, its window (kWindowBits; q = 0 and q = -1 never are). The dropped bits lie in each
// lane's low 32 bits: the x and y parts' are taken side by side, sixteen in one step, the z parts' in
// place. *xy: bit l for lane l's x part, bit 8 + l for its y part; *zMask: bit l for its z part. Returns
// whether any part is unsure.
PX_RELIEF_LANES_F inline bool UnsureLanes(
    __m512d x, __m512d y, __m512d z, const LitConstants& k, __mmask16* xy, __mmask8* zMask)
{
    const __m512i lows = _mm512_permutex2var_epi32(_mm512_castpd_si512(x), k.lowHalves, _mm512_castpd_si512(y));
    *xy = _mm512_testn_epi32_mask(_mm512_add_epi32(lows, k.toWindow), k.windowBits);
    // The 32-bit sums leave the high halves' carries out; the wide window reads the low halves alone.
    *zMask = _mm512_testn_epi64_mask(_mm512_add_epi32(_mm512_castpd_si512(z), k.toWindow), k.windowBitsWide);
    return !_kortestz_mask16_u8(*xy, *zMask);
}

// 1 / s of eight sums s (normal, positive): the processor's estimate y, within 2^-14 of it relative to
// it, and two Newton steps y + y (1 - s y), each with its two fused roundings: a step squares the
// relative error e (y (2 - s y) = (1 - e^2) / s for y = (1 + e) / s) and rounds the small 1 - s y and the
// sum, so the result lies within 2^-53 (1 + 2^-3) of 1 / s relative to it.
PX_RELIEF_LANES_F inline __m512d Reciprocals(__m512d s, const LitConstants& k)
{
    __m512d y = _mm512_rcp14_pd(s);
    for (int32_t step = 0; step < 2; ++step)
        y = _mm512_fmadd_pd(y, _mm512_fnmadd_pd(s, y, k.one), y);
    return y;
}

// The normals of eight slopes: length = sqrt((gx^2 + gy^2) + 112680^2) as the one-pixel form sums it,
// then r = length x (1 / sum) (Reciprocals), so that the root and the reciprocal run side by side, and the
// parts (gx r, gy r, -112680 r), flat pixels held at (0, 0, -1), each rounded to single precision. r lies
// within 2^-53 (2 + 1.125 + 1) of 1 / length relative to it (the root's rounding twice, the reciprocal's
// error, the product's rounding), so each part within 2^-50 of its quotient with the quotient's own
// rounding; lanes a part of which may round otherwise than its quotient (UnsureLanes) take the
// quotients themselves.
PX_RELIEF_LANES_F inline void Normals(__m512d x, __m512d y, __m256* nx, __m256* ny, __m256* nz, const LitConstants& k)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d down = k.down;
    const __mmask8 sloped
        = static_cast<__mmask8>(~(_mm512_cmp_pd_mask(x, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(y, zero, _CMP_EQ_OQ)));
    const __m512d sum = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(x, x), _mm512_mul_pd(y, y)), k.flatSquared);
    const __m512d length = _mm512_sqrt_pd(sum);
    const __m512d r = _mm512_mul_pd(length, Reciprocals(sum, k));
    __m512d partX = _mm512_maskz_mul_pd(sloped, x, r);
    __m512d partY = _mm512_maskz_mul_pd(sloped, y, r);
    __m512d partZ = _mm512_mask_mul_pd(k.minusOne, sloped, down, r);
    __mmask16 xy;
    __mmask8 zMask;
    if (UnsureLanes(partX, partY, partZ, k, &xy, &zMask)) {
        const auto unsure = static_cast<__mmask8>(xy | (xy >> 8) | zMask);
        // Too near a rounding boundary of single precision: the quotients themselves (unsure lanes are
        // sloped ones).
        partX = _mm512_mask_div_pd(partX, unsure, x, length);
        partY = _mm512_mask_div_pd(partY, unsure, y, length);
        partZ = _mm512_mask_div_pd(partZ, unsure, down, length);
    }
    *nx = _mm512_cvtpd_ps(partX);
    *ny = _mm512_cvtpd_ps(partY);
    *nz = _mm512_cvtpd_ps(partZ);
}

PX_RELIEF_LANES_F inline void Normals(__m512d x, __m512d y, __m256* nx, __m256* ny, __m256* nz)
{
    Normals(x, y, nx, ny, nz, MakeLitConstants());
}

// --- Shade terms (ReliefSpecularTerm, ReliefDiffuseTerm) of sixteen pixels in 32-bit lanes. ---

// RoundNonNegative on the lanes of keep (each >= 0 and below 2^31), 0 in the others: floor(v + 1/2), the
// sum rounded toward minus infinity and then converted toward minus infinity. The rounded sum keeps the
// sum's floor: below 2^24 that floor is a float no larger than the sum, so the sum rounded down is no
// smaller than it; from 2^24 up v is whole and the sum rounds down to v itself.
PX_RELIEF_LANES_F inline __m512i RoundNonNegative16(__mmask16 keep, __m512 v, const LitConstants& k)
{
    constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    return _mm512_maskz_cvt_roundps_epi32(keep, _mm512_add_round_ps(v, k.halfF, kDown), kDown);
}

// The specular and diffuse terms of sixteen normals under their light words (shine = word >> 16, map
// weight (word & 0xFF) + 1; the shine 0..65535 and the weight 1..256, so both products are non-negative):
// the one-pixel forms' products, sums and divisions, a lane whose D is not positive left out of its
// division (its quotient is 0 either way).
PX_RELIEF_LANES_F inline void ShadeTerms(
    __m512 x, __m512 y, __m512 z, __m512i words, __m512i* specular, __m512i* diffuse, const LitConstants& k)
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512i shine = _mm512_srli_epi32(words, 16);
    const __m512i weight = _mm512_add_epi32(_mm512_and_si512(words, k.byte), k.oneLane);
    const __m512 xy = _mm512_add_ps(x, y);

    const __m512 d1 = _mm512_sub_ps(_mm512_mul_ps(k.specularX, xy), _mm512_mul_ps(k.specularZ, z));
    const __m512 d2 = _mm512_sub_ps(_mm512_mul_ps(k.specularX2, x), _mm512_mul_ps(k.specularZ2, z));
    const __m512 e208 = k.e208;
    const __m512 e255 = k.e255;
    const __m512 a1 = _mm512_maskz_div_ps(
        _mm512_cmp_ps_mask(d1, zero, _CMP_GT_OQ), d1, _mm512_sub_ps(_mm512_add_ps(d1, e208), _mm512_mul_ps(e208, d1)));
    const __m512 a2 = _mm512_maskz_div_ps(
        _mm512_cmp_ps_mask(d2, zero, _CMP_GT_OQ), d2, _mm512_sub_ps(_mm512_add_ps(d2, e255), _mm512_mul_ps(e255, d2)));
    const __m512 a = _mm512_add_ps(a1, a2);
    const __m512 shineLit
        = _mm512_mul_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(shine, k.oneLane)), a), k.e22);
    const __mmask16 hasSpecular = _mm512_test_epi32_mask(shine, shine) & _mm512_cmp_ps_mask(a, zero, _CMP_GT_OQ);
    *specular = RoundNonNegative16(hasSpecular, shineLit, k);

    const __m512 e1 = _mm512_sub_ps(_mm512_mul_ps(k.diffuseX, xy), _mm512_mul_ps(k.diffuseZ, z));
    const __m512 e2 = _mm512_sub_ps(_mm512_mul_ps(k.diffuseX2, x), _mm512_mul_ps(k.diffuseZ2, z));
    // 0 + t = t for the t >= 0 here, so the sum of the positive parts is the scalar form's.
    const __m512 sum = _mm512_add_ps(_mm512_maskz_mul_ps(_mm512_cmp_ps_mask(e1, zero, _CMP_GT_OQ), e255, e1),
        _mm512_maskz_mul_ps(_mm512_cmp_ps_mask(e2, zero, _CMP_GT_OQ), k.e176, e2));
    const __m512 lit = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(k.full256, weight)), sum);
    *diffuse = RoundNonNegative16(_mm512_cmp_ps_mask(sum, zero, _CMP_GT_OQ), lit, k);
}

PX_RELIEF_LANES_F inline void ShadeTerms(
    __m512 x, __m512 y, __m512 z, __m512i words, __m512i* specular, __m512i* diffuse)
{
    ShadeTerms(x, y, z, words, specular, diffuse, MakeLitConstants());
}

// --- Reflection map values (ReliefMapValue): 16.16 positions, 16-bit fractions. ---

// RoundNonNegative(max((n + 1) x 32768 x (side - 1), 0)) of eight normals' parts (-1..1), given the
// span 32768 x (side - 1) (exact: a power of two times a whole number below 2^31), so that n + 1 is
// multiplied once, rounded as the one-pixel form's two products round (its first, by 32768, is exact);
// then floor(v + 1/2), the sum rounded toward minus infinity as it converts. That is the rounding half up
// of v even where the sum itself rounds: below 1, v is a multiple of 2^-9 (n + 1 a multiple of 2^-24
// there), so the sum is exact; from 1 up, both terms are multiples of v's unit in the last place unless
// the sum reaches the next power of two 2^E, and then it lies in 2^E .. 2^E + 1/2 exactly and rounded,
// with the floor 2^E either way.
PX_RELIEF_LANES_F inline __m256i Positions(__m256 n, __m512d span, const LitConstants& k)
{
    const __m512d scaled = _mm512_mul_pd(_mm512_add_pd(_mm512_cvtps_pd(n), k.one), span);
    const __m512d v = _mm512_max_pd(scaled, _mm512_setzero_pd());
    return _mm512_cvt_roundpd_epi32(_mm512_add_pd(v, k.half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

PX_RELIEF_LANES_F inline __m256i Positions(__m256 n, __m512d span)
{
    return Positions(n, span, MakeLitConstants());
}

// The same for sixteen parts.
PX_RELIEF_LANES_F inline __m512i Positions(__m512 n, __m512d span, const LitConstants& k)
{
    const __m256 low = _mm512_castps512_ps256(n);
    const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(n), 1));
    return _mm512_inserti64x4(_mm512_castsi256_si512(Positions(low, span, k)), Positions(high, span, k), 1);
}

PX_RELIEF_LANES_F inline __m512i Positions(__m512 n, __m512d span)
{
    return Positions(n, span, MakeLitConstants());
}

// Positions in 32-bit integer lanes, for parts n with |n| <= 1 and sides of at most kWholeSide texels:
// n = -+ m 2^(E - 150) (m the significand with its leading bit, E the biased exponent), so that
// x = |n| x 32768 x (side - 1) = P 2^(E - 135) with P = m (side - 1) below 2^31. A part n >= 0 lies at
// S + floor(x + 1/2), a part n < 0 at S - ceil(x - 1/2) (S = 32768 (side - 1)), so that q =
// ((P' >> (134 - E)) + 1) >> 1 with P' = P, or P - 1 for the negative ones (shifts of 32 or more give 0).
// Where 2^-20 <= |n| the double products of Positions are exact (n + 1 holds at most 44 significant bits,
// side - 1 at most 8) and give these very values. Below, n + 1 or its product may round: on sides of up to
// kWholeSide texels too little to move the position across a half (every float of -1..1 on every side of
// 2..kWholeSide was checked to give Positions' value), while past it a few parts whose x lies within
// 2^-30 of a half come out otherwise (0x1.f81f82p-24 on a side of 131).
constexpr int32_t kWholeSide = 130;

struct WholeSide {
    __m512i less, span; // side - 1 and 32768 (side - 1)
};

PX_RELIEF_LANES_F inline WholeSide WholeSideOf(int32_t side)
{
    return WholeSide { _mm512_set1_epi32(side - 1), _mm512_set1_epi32(32768 * (side - 1)) };
}

PX_RELIEF_LANES_F inline __m512i WholePositions(__m512 n, const WholeSide& side)
{
    const __m512i bits = _mm512_castps_si512(n);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i exponent = _mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(0xFF));
    constexpr int kOr = 0xF8; // a | (b & c)
    const __m512i m = _mm512_ternarylogic_epi32(_mm512_set1_epi32(0x800000), bits, _mm512_set1_epi32(0x7FFFFF), kOr);
    const __mmask16 negative = _mm512_cmplt_epi32_mask(bits, _mm512_setzero_si512());
    const __m512i product = _mm512_mullo_epi32(m, side.less);
    const __m512i shifted = _mm512_srlv_epi32(
        _mm512_mask_sub_epi32(product, negative, product, one), _mm512_sub_epi32(_mm512_set1_epi32(134), exponent));
    const __m512i q = _mm512_srli_epi32(_mm512_add_epi32(shifted, one), 1);
    return _mm512_mask_sub_epi32(_mm512_add_epi32(side.span, q), negative, side.span, q);
}

// The span of a side of a map for Positions: 32768 x (side - 1).
PX_RELIEF_LANES_F inline __m512d SpanOf(int32_t side)
{
    return _mm512_set1_pd(32768.0 * static_cast<double>(side - 1));
}

// A map read two texels a row at a time: its first byte, the byte offset of its last texel, its row
// pitch, its sides' spans (SpanOf, for the positions) and its last pair's columns and rows. For
// maps of two texels or more each way, rows laid downward at least a width apart, offsets within 32 bits
// and four bytes at least (a gathered word ends at the last texel).
struct MapPairs {
    const uint8_t* base;
    int32_t last, rowBytes;
    __m512d spanX, spanY;
    __m512i lastX, lastY;
};

PX_RELIEF_LANES_F inline MapPairs MapPairsOf(const uint8_t* base, int32_t width, int32_t height, int32_t rowBytes)
{
    return MapPairs { base, (height - 1) * rowBytes + (width - 1), rowBytes, SpanOf(width), SpanOf(height),
        _mm512_set1_epi32(width - 2), _mm512_set1_epi32(height - 2) };
}

// The two neighbouring texels base[offset] and base[offset + 1] of sixteen lanes (offset + 1 <= last)
// from one gathered word, never reading past base[last].
PX_RELIEF_LANES_F inline void TexelPairs(
    const uint8_t* base, __m512i offset, int32_t last, __m512i* first, __m512i* second)
{
    const __m512i safe = _mm512_min_epi32(offset, _mm512_set1_epi32(last - 3));
    const __m512i words = _mm512_srlv_epi32(
        _mm512_i32gather_epi32(safe, base, 1), _mm512_slli_epi32(_mm512_sub_epi32(offset, safe), 3));
    *first = _mm512_and_si512(words, _mm512_set1_epi32(0xFF));
    *second = _mm512_and_si512(_mm512_srli_epi32(words, 8), _mm512_set1_epi32(0xFF));
}

// m0 x 65536 + f (m1 - m0) on sixteen lanes.
PX_RELIEF_LANES_F inline __m512i Lerp16(__m512i m0, __m512i m1, __m512i f)
{
    return _mm512_add_epi32(_mm512_slli_epi32(m0, 16), _mm512_mullo_epi32(f, _mm512_sub_epi32(m1, m0)));
}

// The texel cell and the bilinear mix of sixteen lookups: ix = clamp(u >> 16, 0, lastX), iy likewise;
// with fx = u & 0xFFFF, fy = v & 0xFFFF, top = m00 x 65536 + fx (m10 - m00), bottom likewise;
// L = (((top << 4) + ((bottom - top) >> 12) fy) >> 12) & 0xFFFF.
PX_RELIEF_LANES_F inline void MapCells(__m512i u, __m512i v, __m512i lastX, __m512i lastY, __m512i* ix, __m512i* iy)
{
    const __m512i zero = _mm512_setzero_si512();
    *ix = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(u, 16), zero), lastX);
    *iy = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(v, 16), zero), lastY);
}

PX_RELIEF_LANES_F inline __m512i MapMix(
    __m512i u, __m512i v, __m512i m00, __m512i m10, __m512i m01, __m512i m11, __m512i fraction)
{
    const __m512i fx = _mm512_and_si512(u, fraction), fy = _mm512_and_si512(v, fraction);
    const __m512i top = Lerp16(m00, m10, fx);
    const __m512i bottom = Lerp16(m01, m11, fx);
    const __m512i mixed = _mm512_add_epi32(
        _mm512_slli_epi32(top, 4), _mm512_mullo_epi32(_mm512_srai_epi32(_mm512_sub_epi32(bottom, top), 12), fy));
    return _mm512_and_si512(_mm512_srai_epi32(mixed, 12), fraction);
}

// The map values under sixteen normals (nx, ny): u = round((nx + 1) x 32768 x (w - 1)), v likewise; each
// row's pair of texels from one gathered word.
PX_RELIEF_LANES_F inline __m512i MapValues(const MapPairs& map, __m512 nx, __m512 ny)
{
    const __m512i u = Positions(nx, map.spanX);
    const __m512i v = Positions(ny, map.spanY);
    __m512i ix, iy;
    MapCells(u, v, map.lastX, map.lastY, &ix, &iy);
    const __m512i row0 = _mm512_add_epi32(_mm512_mullo_epi32(iy, _mm512_set1_epi32(map.rowBytes)), ix);
    __m512i m00, m10, m01, m11;
    TexelPairs(map.base, row0, map.last, &m00, &m10);
    TexelPairs(map.base, _mm512_add_epi32(row0, _mm512_set1_epi32(map.rowBytes)), map.last, &m01, &m11);
    return MapMix(u, v, m00, m10, m01, m11, _mm512_set1_epi32(0xFFFF));
}

// A map's texels paired down its columns: entry x + y w holds texel (x, y) in its low byte and (x, y + 1)
// in its high byte, for rows 0..h - 2, so that one 32-bit read at entry (ix, iy) gives all four texels
// of a lookup (entries (ix, iy) and (ix + 1, iy), never past the last). Maps of two texels or more each
// way, fewer than 2^30 entries.
// whole: both sides of at most kWholeSide texels, so that the positions may be taken in integer lanes.
struct MapStack {
    const uint16_t* entries;
    __m512i width;
    __m512d spanX, spanY;
    __m512i lastX, lastY;
    WholeSide wholeX, wholeY;
    bool whole;
};

PX_RELIEF_LANES_F inline MapStack MapStackOf(const uint16_t* entries, int32_t width, int32_t height)
{
    return MapStack { entries, _mm512_set1_epi32(width), SpanOf(width), SpanOf(height), _mm512_set1_epi32(width - 2),
        _mm512_set1_epi32(height - 2), WholeSideOf(std::min(width, kWholeSide)),
        WholeSideOf(std::min(height, kWholeSide)), width <= kWholeSide && height <= kWholeSide };
}

// MapValues read from the paired texels: one gathered word a lookup; Whole: the positions in integer
// lanes (maps of at most kWholeSide texels each way, MapStack::whole).
template<bool Whole>
PX_RELIEF_LANES_F inline __m512i MapValues(const MapStack& map, __m512 nx, __m512 ny, const LitConstants& k)
{
    const __m512i u = Whole ? WholePositions(nx, map.wholeX) : Positions(nx, map.spanX, k);
    const __m512i v = Whole ? WholePositions(ny, map.wholeY) : Positions(ny, map.spanY, k);
    __m512i ix, iy;
    MapCells(u, v, map.lastX, map.lastY, &ix, &iy);
    const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(iy, map.width), ix);
    const __m512i words = _mm512_i32gather_epi32(at, map.entries, 2);
    const __m512i byte = k.byte;
    return MapMix(u, v, _mm512_and_si512(words, byte), _mm512_and_si512(_mm512_srli_epi32(words, 16), byte),
        _mm512_and_si512(_mm512_srli_epi32(words, 8), byte), _mm512_srli_epi32(words, 24), k.fraction);
}

} // namespace relieflanes

#endif
