#include <canvas/CellTransformRows.h>

#if defined(PX_CELL_TRANSFORM_AVX2)

#include <foundation/CPixel.h>

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

// Every function here is compiled for AVX2 alone (no fused multiply-add; the build's -ffp-contract=off
// keeps each product and sum rounded on its own), so each lane has the bits of the one-cell form.
#define PX_AVX2 __attribute__((target("avx2")))

namespace cellrows {

namespace {

    // CellFixed16 on four lanes, for lanes whose scaled value lies inside the 32-bit range (the caller
    // checks): the truncation, the exact fraction, one step away from zero at a half or more.
    PX_AVX2 inline __m128i Fixed16(__m256d scaled)
    {
        __m256d t = _mm256_round_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d fraction = _mm256_sub_pd(scaled, t);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
        const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
        t = _mm256_sub_pd(_mm256_add_pd(t, up), down);
        return _mm256_cvttpd_epi32(t);
    }

    // Whether every lane's |scaled| is below 2147483647 (NaN is not).
    PX_AVX2 inline bool InRange(__m256d scaled)
    {
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), scaled);
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483647.0), _CMP_LT_OQ)) == 0xF;
    }

    // LerpChannel on 16-bit lanes: d moved toward s by w / 256 with the magnitude rounded, (|s - d| w +
    // 127) >> 8, w 0..255 (the sum stays below 65536).
    PX_AVX2 inline __m256i Lerp16(__m256i d, __m256i s, __m256i w)
    {
        const __m256i difference = _mm256_sub_epi16(s, d);
        const __m256i step = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_abs_epi16(difference), w), _mm256_set1_epi16(127)), 8);
        return _mm256_add_epi16(d, _mm256_sign_epi16(step, difference));
    }

    // Eight cells split into their colour words and second words, in the lane order 0 1 4 5 2 3 6 7
    // (which the 32-bit interleave at the end undoes).
    struct Split {
        __m256i colour, second;
    };

    PX_AVX2 inline Split Load(const PaintCell* cells)
    {
        const __m256 a = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)));
        const __m256 b = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + 4)));
        return Split { _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))) };
    }

    // The bytes of the first (high false) or last two pixels of each 128-bit half as 16-bit lanes.
    PX_AVX2 inline __m256i Widen(__m256i colours, bool high)
    {
        return high ? _mm256_unpackhi_epi8(colours, _mm256_setzero_si256())
                    : _mm256_unpacklo_epi8(colours, _mm256_setzero_si256());
    }

    // Bilerp of the widened half: along x on both rows, then along y.
    PX_AVX2 inline __m256i MixHalf(const Split* c, bool high, __m256i wx, __m256i wy)
    {
        const __m256i top = Lerp16(Widen(c[0].colour, high), Widen(c[1].colour, high), wx);
        const __m256i bottom = Lerp16(Widen(c[2].colour, high), Widen(c[3].colour, high), wx);
        return Lerp16(top, bottom, wy);
    }

    // Bilerp of eight colours, the channels as 16-bit lanes; the fractions repeated over each pixel's
    // four channels.
    PX_AVX2 inline __m256i Colours(const Split* c, __m256i fx, __m256i fy)
    {
        const __m256i wx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        const __m256i wy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i low = MixHalf(c, false, _mm256_unpacklo_epi32(wx, wx), _mm256_unpacklo_epi32(wy, wy));
        const __m256i high = MixHalf(c, true, _mm256_unpackhi_epi32(wx, wx), _mm256_unpackhi_epi32(wy, wy));
        return _mm256_packus_epi16(low, high);
    }

    // t0 + ((f (t1 - t0)) >> 8) on 32-bit lanes, the shift arithmetic.
    PX_AVX2 inline __m256i Step32(__m256i t0, __m256i t1, __m256i f)
    {
        return _mm256_add_epi32(t0, _mm256_srai_epi32(_mm256_mullo_epi32(f, _mm256_sub_epi32(t1, t0)), 8));
    }

    // The sheen (masked) in the low 16 bits of each lane, the metal in the high 16.
    PX_AVX2 inline __m256i SheenAndMetal(__m256i second)
    {
        return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(second, 16), _mm256_set1_epi32(0xFE)),
            _mm256_slli_epi32(_mm256_srli_epi32(second, 24), 16));
    }

    // The flagged cells' bilinear weight, (255 - fx)(255 - fy) for c00 and so on (each below 65536).
    PX_AVX2 inline __m256i Vote(const Split* c, __m256i fx, __m256i fy)
    {
        const __m256i full = _mm256_set1_epi32(255);
        const __m256i gx = _mm256_sub_epi32(full, fx), gy = _mm256_sub_epi32(full, fy);
        const __m256i weights[4] = { _mm256_mullo_epi16(gx, gy), _mm256_mullo_epi16(fx, gy), _mm256_mullo_epi16(gx, fy),
            _mm256_mullo_epi16(fx, fy) };
        __m256i vote = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            const __m256i flagged = _mm256_cmpeq_epi32(
                _mm256_and_si256(c[k].second, _mm256_set1_epi32(0x10000)), _mm256_set1_epi32(0x10000));
            vote = _mm256_add_epi32(vote, _mm256_and_si256(flagged, weights[k]));
        }
        return _mm256_and_si256(_mm256_cmpgt_epi32(vote, _mm256_set1_epi32(32768)), _mm256_set1_epi32(1));
    }

    // Thickness, sheen with the flag, and metal of eight cells as second words.
    PX_AVX2 inline __m256i SecondWords(const Split* c, __m256i fx, __m256i fy)
    {
        const __m256i low16 = _mm256_set1_epi32(0xFFFF);
        const __m256i t0 = Step32(_mm256_and_si256(c[0].second, low16), _mm256_and_si256(c[1].second, low16), fx);
        const __m256i t1 = Step32(_mm256_and_si256(c[2].second, low16), _mm256_and_si256(c[3].second, low16), fx);
        const __m256i t = Step32(t0, t1, fy);
        const __m256i wx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        const __m256i wy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i top = Lerp16(SheenAndMetal(c[0].second), SheenAndMetal(c[1].second), wx);
        const __m256i bottom = Lerp16(SheenAndMetal(c[2].second), SheenAndMetal(c[3].second), wx);
        const __m256i mixed = Lerp16(top, bottom, wy);
        const __m256i sheen = _mm256_or_si256(_mm256_and_si256(mixed, _mm256_set1_epi32(0xFE)), Vote(c, fx, fy));
        const __m256i metal = _mm256_and_si256(_mm256_srli_epi32(mixed, 16), _mm256_set1_epi32(0xFF));
        return _mm256_or_si256(
            _mm256_and_si256(t, low16), _mm256_or_si256(_mm256_slli_epi32(sheen, 16), _mm256_slli_epi32(metal, 24)));
    }

    // v held to 0 .. top (NaN to 0): with the values' own rounding after it, the one-cell form's held
    // rounding.
    PX_AVX2 inline __m256d Held(__m256d v, __m256d top)
    {
        return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), top);
    }

    // Values of 0 or more rounded half away from zero (half up).
    PX_AVX2 inline __m128i Nearest(__m256d v)
    {
        const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
        return _mm256_cvttpd_epi32(_mm256_add_pd(whole, _mm256_and_pd(up, _mm256_set1_pd(1.0))));
    }

} // namespace

PX_AVX2 int32_t TurnedRowPositionsAVX2(
    const TurnedMap& map, int32_t x0, int32_t y, int32_t count, int32_t* xs, int32_t* ys)
{
    // The one-cell form's expressions on four lanes, operation for operation.
    const __m256d dy = _mm256_set1_pd((y + 0.5) - map.cdy);
    const __m256d cosA = _mm256_set1_pd(map.cosA), sinA = _mm256_set1_pd(map.sinA);
    const __m256d minusSin = _mm256_set1_pd(-map.sinA);
    const __m256d sinDy = _mm256_mul_pd(sinA, dy), cosDy = _mm256_mul_pd(cosA, dy);
    const __m256d kx = _mm256_set1_pd(map.kx), ky = _mm256_set1_pd(map.ky);
    const __m256d csx = _mm256_set1_pd(map.csx), csy = _mm256_set1_pd(map.csy);
    const __m256d half = _mm256_set1_pd(0.5), unit = _mm256_set1_pd(65536.0);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d px = _mm256_add_pd(
            _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0 + i), _mm_setr_epi32(0, 1, 2, 3))), half);
        const __m256d dx = _mm256_sub_pd(px, _mm256_set1_pd(map.cdx));
        const __m256d sx = _mm256_add_pd(csx, _mm256_mul_pd(kx, _mm256_add_pd(_mm256_mul_pd(cosA, dx), sinDy)));
        const __m256d sy = _mm256_add_pd(csy, _mm256_mul_pd(ky, _mm256_add_pd(_mm256_mul_pd(minusSin, dx), cosDy)));
        const __m256d scaledX = _mm256_mul_pd(_mm256_sub_pd(sx, half), unit);
        const __m256d scaledY = _mm256_mul_pd(_mm256_sub_pd(sy, half), unit);
        if (!InRange(scaledX) || !InRange(scaledY))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + i), Fixed16(scaledX));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + i), Fixed16(scaledY));
    }
    return i;
}

PX_AVX2 int32_t MixCellRowAVX2(PaintCell* out, const CellNeighbourhoods& cells, int32_t count)
{
    // The fractions in the split cells' lane order.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    static constexpr int32_t kCellOfLane[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Split c[4] = { Load(cells.c00 + i), Load(cells.c10 + i), Load(cells.c01 + i), Load(cells.c11 + i) };
        const __m256i fx
            = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells.fx + i)), order);
        const __m256i fy
            = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells.fy + i)), order);
        // Equal alphas take the integer mix (0 when all are 0); the others the alpha-weighted one below.
        const __m256i alpha = _mm256_srli_epi32(c[0].colour, 24);
        const __m256i equal
            = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(c[1].colour, 24)),
                                   _mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(c[2].colour, 24))),
                _mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(c[3].colour, 24)));
        const __m256i clear = _mm256_and_si256(equal, _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()));
        const __m256i colour = _mm256_andnot_si256(clear, Colours(c, fx, fy));
        const __m256i second = SecondWords(c, fx, fy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi32(colour, second));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 4), _mm256_unpackhi_epi32(colour, second));
        int mixed = ~_mm256_movemask_ps(_mm256_castsi256_ps(equal)) & 0xFF;
        while (mixed) {
            const int32_t j = i + kCellOfLane[__builtin_ctz(static_cast<unsigned>(mixed))];
            mixed &= mixed - 1;
            out[j].colour = CPixel::Bilinear(cells.c00[j].colour, cells.c10[j].colour, cells.c01[j].colour,
                cells.c11[j].colour, cells.fx[j], cells.fy[j]);
        }
    }
    return i;
}

namespace {

    // AddFootprintRow on the sums held in registers: w, the colour lanes (blue, green, red, alpha) and the
    // rest (thickness, sheen, flag, metal).
    struct WideSums {
        double w;
        __m256d colour, rest;
    };

    PX_AVX2 inline void AddRow(WideSums& sums, const PaintCell* cells, const double* columns, double share, int32_t n)
    {
        // Each lane's sum takes the one-cell form's products and sums in the same order: colour lanes add
        // a x (blue, green, red, 1) with a = weight x alpha, the rest add weight x (thickness, sheen, flag,
        // metal).
        const __m256d one = _mm256_set1_pd(1.0);
        for (int32_t k = 0; k < n; ++k) {
            const double weight = columns[k] * share;
            sums.w += weight;
            if (!cells || cells[k].IsEmpty())
                continue;
            const PaintCell& cell = cells[k];
            const __m256d channels = _mm256_blend_pd(
                _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(cell.colour)))), one, 0x8);
            sums.colour = _mm256_add_pd(sums.colour, _mm256_mul_pd(_mm256_set1_pd(weight * cell.Alpha()), channels));
            const __m128i fields = _mm_setr_epi32(
                cell.thickness, static_cast<int>(cell.Sheen()), static_cast<int>(cell.Flag()), cell.metal);
            sums.rest = _mm256_add_pd(sums.rest, _mm256_mul_pd(_mm256_set1_pd(weight), _mm256_cvtepi32_pd(fields)));
        }
    }

} // namespace

PX_AVX2 void AddFootprintRowAVX2(
    FootprintSums* sums, const PaintCell* cells, const double* columns, double share, int32_t n)
{
    WideSums wide { sums->w, _mm256_loadu_pd(sums->colour), _mm256_loadu_pd(sums->rest) };
    AddRow(wide, cells, columns, share, n);
    _mm256_storeu_pd(sums->colour, wide.colour);
    _mm256_storeu_pd(sums->rest, wide.rest);
    sums->w = wide.w;
}

PX_AVX2 PaintCell FootprintBoxCellAVX2(
    const PaintCell* const* rows, const double* columns, const double* shares, int32_t n, int32_t m)
{
    WideSums wide { 0.0, _mm256_setzero_pd(), _mm256_setzero_pd() };
    for (int32_t j = 0; j < m; ++j)
        AddRow(wide, rows[j], columns, shares[j], n);
    FootprintSums sums;
    sums.w = wide.w;
    _mm256_storeu_pd(sums.colour, wide.colour);
    _mm256_storeu_pd(sums.rest, wide.rest);
    return FootprintCellAVX2(sums);
}

PX_AVX2 PaintCell FootprintCellAVX2(const FootprintSums& sums)
{
    PaintCell out {};
    const double w = sums.w, alpha = sums.colour[3];
    if (!(w > 0.0))
        return out;
    // Lanes: alpha / W and thickness / W rounded, sheen / W and metal / W truncated.
    const __m256d q = _mm256_div_pd(_mm256_setr_pd(alpha, sums.rest[0], sums.rest[1], sums.rest[3]), _mm256_set1_pd(w));
    const __m256d capped = Held(q, _mm256_setr_pd(255.0, 65535.0, 255.0, 255.0));
    alignas(16) int32_t rounded[4], truncated[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rounded), Nearest(capped));
    _mm_store_si128(reinterpret_cast<__m128i*>(truncated), _mm256_cvttpd_epi32(capped));
    if (alpha > 0.0) {
        alignas(16) int32_t channels[4];
        const __m256d c = _mm256_div_pd(_mm256_loadu_pd(sums.colour), _mm256_set1_pd(alpha));
        _mm_store_si128(reinterpret_cast<__m128i*>(channels), Nearest(Held(c, _mm256_set1_pd(255.0))));
        out.colour = static_cast<uint32_t>(rounded[0]) << 24 | static_cast<uint32_t>(channels[2]) << 16
            | static_cast<uint32_t>(channels[1]) << 8 | static_cast<uint32_t>(channels[0]);
    }
    out.thickness = static_cast<uint16_t>(rounded[1]);
    out.sheen = static_cast<uint8_t>((truncated[2] & PaintCell::kSheenMask) | (sums.rest[2] > w / 2.0 ? 1 : 0));
    out.metal = static_cast<uint8_t>(truncated[3]);
    return out;
}

namespace {

    // Sums of four footprints, one in each lane: w, the colour sums (blue, green, red, alpha) and the
    // rest (thickness, sheen, flag, metal).
    struct LaneSums {
        __m256d w, colour[4], rest[4];
    };

    // clamp(v, 0, 1) as std::clamp answers it (v < 0 ? 0 : (1 < v ? 1 : v)).
    PX_AVX2 inline __m256d Unit(__m256d v)
    {
        return _mm256_min_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_setzero_pd(), v));
    }

    // AreaWeight on four lanes; 0 where index is not below count.
    PX_AVX2 inline __m256d LaneWeight(__m256d lo, __m256d hi, __m128i first, int32_t k, __m128i count)
    {
        const __m128i index = _mm_add_epi32(first, _mm_set1_epi32(k));
        const __m256d i = _mm256_cvtepi32_pd(index);
        const __m256d weight
            = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), Unit(_mm256_sub_pd(lo, i))), Unit(_mm256_sub_pd(hi, i)));
        const __m256d inside = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(count, _mm_set1_epi32(k))));
        return _mm256_and_pd(weight, inside);
    }

    // Adds four cells, one per lane, with the lanes' weights: the one-cell form's products and sums (an
    // empty cell's fields are all 0, so its products add nothing, as the skip there does).
    PX_AVX2 inline void AddLaneCells(LaneSums& sums, __m256i cells, __m256d weight)
    {
        const __m256i split = _mm256_permutevar8x32_epi32(cells, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        const __m128i colour = _mm256_castsi256_si128(split), second = _mm256_extracti128_si256(split, 1);
        const __m128i byte = _mm_set1_epi32(255);
        const __m256d a = _mm256_mul_pd(weight, _mm256_cvtepi32_pd(_mm_srli_epi32(colour, 24)));
        sums.w = _mm256_add_pd(sums.w, weight);
        sums.colour[3] = _mm256_add_pd(sums.colour[3], a);
        for (int32_t c = 0; c < 3; ++c) {
            const __m128i channel = _mm_and_si128(_mm_srl_epi32(colour, _mm_cvtsi32_si128(8 * c)), byte);
            sums.colour[c] = _mm256_add_pd(sums.colour[c], _mm256_mul_pd(a, _mm256_cvtepi32_pd(channel)));
        }
        const __m128i sheen = _mm_and_si128(_mm_srli_epi32(second, 16), byte);
        const __m128i fields[4] = { _mm_and_si128(second, _mm_set1_epi32(0xFFFF)),
            _mm_and_si128(sheen, _mm_set1_epi32(PaintCell::kSheenMask)), _mm_and_si128(sheen, _mm_set1_epi32(1)),
            _mm_srli_epi32(second, 24) };
        for (int32_t f = 0; f < 4; ++f)
            sums.rest[f] = _mm256_add_pd(sums.rest[f], _mm256_mul_pd(weight, _mm256_cvtepi32_pd(fields[f])));
    }

    // A four-lane compare's masks as 32-bit lanes.
    PX_AVX2 inline __m128i Mask32(__m256d mask)
    {
        return _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    }

    // FootprintCell on four lanes (FootprintCellAVX2's steps lane by lane) into out[0..3].
    PX_AVX2 inline void LaneCells(const LaneSums& sums, PaintCell* out)
    {
        const __m256d w = sums.w, alpha = sums.colour[3];
        const __m256d weighed = _mm256_cmp_pd(w, _mm256_setzero_pd(), _CMP_GT_OQ);
        const __m256d coloured = _mm256_and_pd(weighed, _mm256_cmp_pd(alpha, _mm256_setzero_pd(), _CMP_GT_OQ));
        const __m256d byteTop = _mm256_set1_pd(255.0);
        __m128i colour = _mm_slli_epi32(Nearest(Held(_mm256_div_pd(alpha, w), byteTop)), 24);
        for (int32_t c = 0; c < 3; ++c) {
            const __m128i channel = Nearest(Held(_mm256_div_pd(sums.colour[c], alpha), byteTop));
            colour = _mm_or_si128(colour, _mm_sll_epi32(channel, _mm_cvtsi32_si128(8 * c)));
        }
        colour = _mm_and_si128(colour, Mask32(coloured));
        const __m128i thickness = Nearest(Held(_mm256_div_pd(sums.rest[0], w), _mm256_set1_pd(65535.0)));
        const __m128i sheen = _mm_and_si128(
            _mm256_cvttpd_epi32(Held(_mm256_div_pd(sums.rest[1], w), byteTop)), _mm_set1_epi32(PaintCell::kSheenMask));
        const __m256d voted = _mm256_cmp_pd(sums.rest[2], _mm256_div_pd(w, _mm256_set1_pd(2.0)), _CMP_GT_OQ);
        const __m128i flag = _mm_and_si128(Mask32(voted), _mm_set1_epi32(1));
        const __m128i metal = _mm256_cvttpd_epi32(Held(_mm256_div_pd(sums.rest[3], w), byteTop));
        __m128i second = _mm_or_si128(thickness, _mm_slli_epi32(_mm_or_si128(sheen, flag), 16));
        second = _mm_or_si128(second, _mm_slli_epi32(metal, 24));
        second = _mm_and_si128(second, Mask32(weighed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(colour, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(colour, second));
    }

    PX_AVX2 inline int64_t CellBits(const PaintCell* cell)
    {
        int64_t bits;
        __builtin_memcpy(&bits, cell, sizeof bits);
        return bits;
    }

} // namespace

PX_AVX2 void FourFootprintBoxCellsAVX2(const FootprintBox* boxes, int32_t stride, PaintCell* out)
{
    const FootprintBox& b0 = boxes[0];
    const FootprintBox& b1 = boxes[1];
    const FootprintBox& b2 = boxes[2];
    const FootprintBox& b3 = boxes[3];
    const int32_t n = std::max(std::max(b0.n, b1.n), std::max(b2.n, b3.n));
    const int32_t m = std::max(std::max(b0.m, b1.m), std::max(b2.m, b3.m));
    const __m256d left = _mm256_setr_pd(b0.left, b1.left, b2.left, b3.left);
    const __m256d right = _mm256_setr_pd(b0.right, b1.right, b2.right, b3.right);
    const __m256d top = _mm256_setr_pd(b0.top, b1.top, b2.top, b3.top);
    const __m256d bottom = _mm256_setr_pd(b0.bottom, b1.bottom, b2.bottom, b3.bottom);
    const __m128i i0 = _mm_setr_epi32(b0.i0, b1.i0, b2.i0, b3.i0), j0 = _mm_setr_epi32(b0.j0, b1.j0, b2.j0, b3.j0);
    const __m128i columns = _mm_setr_epi32(b0.n, b1.n, b2.n, b3.n), rows = _mm_setr_epi32(b0.m, b1.m, b2.m, b3.m);
    __m256d weights[kLaneBoxSide];
    for (int32_t k = 0; k < n; ++k)
        weights[k] = LaneWeight(left, right, i0, k, columns);
    LaneSums sums {};
    // Lanes past their own box's last column or row read its last cell again, with a weight of 0.
    for (int32_t j = 0; j < m; ++j) {
        const __m256d share = LaneWeight(top, bottom, j0, j, rows);
        const PaintCell* r[4];
        for (int32_t l = 0; l < 4; ++l)
            r[l] = boxes[l].first + static_cast<ptrdiff_t>(std::min(j, boxes[l].m - 1)) * stride;
        for (int32_t k = 0; k < n; ++k) {
            const __m256i cells
                = _mm256_setr_epi64x(CellBits(r[0] + std::min(k, b0.n - 1)), CellBits(r[1] + std::min(k, b1.n - 1)),
                    CellBits(r[2] + std::min(k, b2.n - 1)), CellBits(r[3] + std::min(k, b3.n - 1)));
            AddLaneCells(sums, cells, _mm256_mul_pd(weights[k], share));
        }
    }
    LaneCells(sums, out);
}

namespace {

    // Four points from p as their x and y lanes.
    PX_AVX2 inline void PointLanes(const vCRPoint* p, __m256d* x, __m256d* y)
    {
        const __m256 v = _mm256_permutevar8x32_ps(
            _mm256_loadu_ps(reinterpret_cast<const float*>(p)), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        *x = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
        *y = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    }

    // Whether each lane's point lies in [0, width) x [0, height) (not a number does not).
    PX_AVX2 inline __m256d Within(__m256d x, __m256d y, __m256d width, __m256d height)
    {
        const __m256d zero = _mm256_setzero_pd();
        return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(x, width, _CMP_LT_OQ), _mm256_cmp_pd(y, height, _CMP_LT_OQ)));
    }

} // namespace

PX_AVX2 int32_t FootprintRowAVX2(
    const vCRPoint* upper, const vCRPoint* lower, int32_t count, int32_t width, int32_t height, Footprint* out)
{
    // The single-precision sides widened exactly, so the compares answer as the one-cell form's.
    const __m256d w = _mm256_set1_pd(static_cast<double>(static_cast<float>(width)));
    const __m256d h = _mm256_set1_pd(static_cast<double>(static_cast<float>(height)));
    const __m256d four = _mm256_set1_pd(4.0), sign = _mm256_set1_pd(-0.0);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d x[4], y[4];
        PointLanes(upper + i, &x[0], &y[0]);
        PointLanes(upper + i + 1, &x[1], &y[1]);
        PointLanes(lower + i, &x[2], &y[2]);
        PointLanes(lower + i + 1, &x[3], &y[3]);
        const __m256d inside = _mm256_and_pd(_mm256_and_pd(Within(x[0], y[0], w, h), Within(x[1], y[1], w, h)),
            _mm256_and_pd(Within(x[2], y[2], w, h), Within(x[3], y[3], w, h)));
        alignas(32) double lanes[4][4];
        _mm256_store_pd(lanes[0],
            _mm256_and_pd(
                inside, _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(x[0], x[1]), x[2]), x[3]), four)));
        _mm256_store_pd(lanes[1],
            _mm256_and_pd(
                inside, _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(y[0], y[1]), y[2]), y[3]), four)));
        const __m256d spanX = _mm256_add_pd(_mm256_sub_pd(x[1], x[0]), _mm256_sub_pd(x[3], x[2]));
        const __m256d spanY = _mm256_add_pd(_mm256_sub_pd(y[2], y[0]), _mm256_sub_pd(y[3], y[1]));
        _mm256_store_pd(lanes[2], _mm256_and_pd(inside, _mm256_div_pd(_mm256_andnot_pd(sign, spanX), four)));
        _mm256_store_pd(lanes[3], _mm256_and_pd(inside, _mm256_div_pd(_mm256_andnot_pd(sign, spanY), four)));
        const int inMask = _mm256_movemask_pd(inside);
        for (int32_t k = 0; k < 4; ++k)
            out[i + k] = Footprint { ((inMask >> k) & 1) != 0, lanes[0][k], lanes[1][k], lanes[2][k], lanes[3][k] };
    }
    return i;
}

} // namespace cellrows

#endif
