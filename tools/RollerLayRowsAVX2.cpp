#include <tools/RollerLayRows.h>

#if defined(PX_ROLLER_LAY_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is the baseline's integer or single-precision
// operation on eight lanes, in its order, so the values are the same bit for bit within WideFits, where
// every sum and product of the 64-bit baseline fits 32 bits. Both sides of each choice are worked out and
// the lane's side kept (the divisors never reach 0).
#define PX_AVX2 PX_TOOLS_AVX2

namespace rollerlay {

using lanes::Clamp;
using lanes::Float;
using lanes::Splat;

namespace {

    // The thin deposit's coverage: nearest(fp (kd a + (1 - kd) a q)) / 256 held to 0..255, with
    // a = fp + (256 - fp) kd and q = 1 - 0.5 pu on flat paper, else (base - lo) / max(1, max(hi, base) - lo).
    PX_AVX2 inline __m256i ThinCoverage(__m256i fp, __m256 kd, __m256 pu, __m256i base, __m256i loH, __m256i hiH)
    {
        const __m256 a = _mm256_add_ps(Float(fp), _mm256_mul_ps(Float(_mm256_sub_epi32(lanes::SplatInt(256), fp)), kd));
        const __m256i top = _mm256_max_epi32(hiH, base);
        const __m256i span = _mm256_max_epi32(_mm256_sub_epi32(top, loH), lanes::SplatInt(1));
        const __m256 paper = _mm256_div_ps(Float(_mm256_sub_epi32(base, loH)), Float(span));
        const __m256 flat = _mm256_sub_ps(Splat(1.0f), _mm256_mul_ps(Splat(0.5f), pu));
        const __m256 q = _mm256_blendv_ps(paper, flat, _mm256_castsi256_ps(_mm256_cmpeq_epi32(hiH, loH)));
        const __m256 share
            = _mm256_add_ps(_mm256_mul_ps(kd, a), _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(Splat(1.0f), kd), a), q));
        return lanes::CoverageByte(_mm256_mul_ps(Float(fp), share));
    }

    // removed = max(0, nearest(fp (1 + w pu^2 f / 240) / 255 (thickness + 2 (hi - hc)))). Within WideFits the
    // product lies below 2^31 (the factor below 70, the paint below 2^23), where NearestAtLeast0 holds.
    PX_AVX2 inline __m256i Squeezed(
        __m256i fp, __m256 coverage, __m256 pu, __m256 f, __m256i t0, __m256i hiH, __m256i hc)
    {
        const __m256 push = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(coverage, pu), pu), f);
        const __m256 factor = _mm256_add_ps(Splat(1.0f), _mm256_div_ps(push, Splat(240.0f)));
        const __m256i paint = _mm256_add_epi32(t0, _mm256_slli_epi32(_mm256_sub_epi32(hiH, hc), 1));
        const __m256 squeezed
            = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(Float(fp), factor), Splat(255.0f)), Float(paint));
        return lanes::NearestAtLeast0(squeezed);
    }

} // namespace

namespace {

    // What every group of the dab shares.
    struct DabLanes {
        lanes::Toward lo, hi;
        __m256 p0, pressureStep, depositFactor;
    };

    // Sets bits of *outside where a lane lies past WideFits' bounds for a cell: a deposit or thickness past
    // 16 bits (or a negative deposit), an alpha past 8 bits, an edge coverage past 0..256, a profile f past
    // 64 either way or a place along past 0..1 (NaN f and u within). Lanes a masked group does not read
    // are 0, within every bound.
    PX_AVX2 inline void NoteOutside(
        __m256i* outside, __m256i sa, __m256i deposit, __m256i t0, __m256i coverage, __m256 f, __m256 u)
    {
        const __m256i wide
            = _mm256_or_si256(_mm256_srli_epi32(_mm256_or_si256(deposit, t0), 16), _mm256_srli_epi32(sa, 8));
        const __m256i pastEdge
            = _mm256_xor_si256(_mm256_max_epu32(coverage, lanes::SplatInt(256)), lanes::SplatInt(256));
        const __m256 size = _mm256_and_ps(f, _mm256_castsi256_ps(lanes::SplatInt(0x7FFFFFFF)));
        const __m256 past = _mm256_or_ps(_mm256_cmp_ps(size, Splat(64.0f), _CMP_GT_OQ),
            _mm256_or_ps(_mm256_cmp_ps(u, _mm256_setzero_ps(), _CMP_LT_OQ), _mm256_cmp_ps(u, Splat(1.0f), _CMP_GT_OQ)));
        *outside
            = _mm256_or_si256(*outside, _mm256_or_si256(_mm256_or_si256(wide, pastEdge), _mm256_castps_si256(past)));
    }

    template<bool kMasked>
    PX_AVX2 inline void Group(const DabLanes& dab, const RowIn& in, const RowOut& out, int32_t i,
        lanes::GroupAt<kMasked> at, __m256i* outside)
    {
        const __m256 f = at.Floats(in.f + i);
        const __m256i sa = at.Ints(in.sa + i);
        const __m256i coverageWord = at.Ints(in.coverage + i);
        const __m256 coverage = Float(coverageWord);
        const __m256i fp = lanes::CoverageByte(_mm256_mul_ps(_mm256_mul_ps(f, Float(sa)), coverage));
        const __m256 u = at.Floats(in.u + i);
        const __m256 pu = _mm256_add_ps(dab.p0, _mm256_mul_ps(dab.pressureStep, u));

        // 256 u lies in 0..256 (or is NaN) within WideFits.
        const __m256i su = lanes::NearestAtLeast0(_mm256_mul_ps(Splat(256.0f), u));
        const __m256i loH = lanes::MoveToward(dab.lo, su);
        const __m256i hiH = lanes::MoveToward(dab.hi, su);
        const __m256i hc = _mm256_max_epi32(_mm256_min_epi32(at.Ints(in.grain + i), hiH), loH);
        const __m256i t0 = at.Ints(in.thickness + i);
        const __m256i flag = at.Ints(in.flag + i);
        const __m256i dry = _mm256_cmpeq_epi32(flag, _mm256_setzero_si256());
        const __m256i base = _mm256_blendv_epi8(hc, _mm256_add_epi32(hc, _mm256_srli_epi32(t0, 1)), dry);

        const __m256 rest = _mm256_max_ps(_mm256_sub_ps(Splat(1.0f), pu), _mm256_setzero_ps());
        // rest (0..1, a rounding over at most), the factor (0..1) and the deposit (0..65535): a product in the
        // range NearestSmall takes.
        const __m256i deposit = at.Ints(in.deposit + i);
        NoteOutside(outside, sa, deposit, t0, coverageWord, f, u);
        const __m256i d2 = lanes::NearestSmall(_mm256_mul_ps(_mm256_mul_ps(rest, dab.depositFactor), Float(deposit)));
        const __m256i laid = _mm256_srli_epi32(_mm256_mullo_epi32(d2, fp), 8);
        const __m256i target = Clamp(_mm256_add_epi32(_mm256_sub_epi32(loH, base), laid), 0, 65535);
        at.Store(out.removed + i, Squeezed(fp, coverage, pu, f, t0, hiH, hc));
        // w f lies within 2^14 either way within WideFits. A NaN profile's lane has fp 0, so its target is 0
        // (lo never lies above base) and its gain (127 >> 8) 0 whatever its reach.
        const __m256i reach = lanes::NearestInRange(_mm256_mul_ps(coverage, f));
        const __m256i gain
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(reach, target), lanes::SplatInt(127)), 8);
        at.Store64(out.gain + i, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(gain)), 0);
        at.Store64(out.gain + i + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(gain, 1)), 1);
        at.Store(out.wets + i, _mm256_and_si256(_mm256_cmpgt_epi32(d2, lanes::SplatInt(10)), lanes::SplatInt(1)));

        // D2 / 32 is the product by 2^-5, the same bits. The thin coverage only where a lane's deposit is thin.
        const __m256i thin = _mm256_cmpgt_epi32(lanes::SplatInt(33), d2);
        if (_mm256_testz_si256(thin, thin)) {
            at.Store(out.fp + i, fp);
        } else {
            const __m256 kd = _mm256_mul_ps(Float(d2), Splat(1.0f / 32.0f));
            at.Store(out.fp + i, _mm256_blendv_epi8(fp, ThinCoverage(fp, kd, pu, base, loH, hiH), thin));
        }
    }

} // namespace

PX_AVX2 int32_t RowAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
    const DabLanes lanesOfDab { lanes::TowardOf(dab.prevMin, dab.curMin), lanes::TowardOf(dab.prevMax, dab.curMax),
        Splat(dab.prevPressure), Splat(dab.curPressure - dab.prevPressure), Splat(dab.depositFactor) };
    __m256i outside = _mm256_setzero_si256();
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        Group(lanesOfDab, in, out, i, lanes::GroupAt<false> {}, &outside);
    if (whole < count)
        Group(lanesOfDab, in, out, whole, lanes::GroupAt<true> { lanes::LanesBefore(count - whole) }, &outside);
    return _mm256_testz_si256(outside, outside) ? count : 0;
}

namespace {

    // Four 64-bit lanes held to lo..hi.
    PX_AVX2 inline __m256i Clamp64(__m256i v, int64_t lo, int64_t hi)
    {
        const __m256i low = _mm256_set1_epi64x(lo), high = _mm256_set1_epi64x(hi);
        v = _mm256_blendv_epi8(v, low, _mm256_cmpgt_epi64(low, v));
        return _mm256_blendv_epi8(v, high, _mm256_cmpgt_epi64(v, high));
    }

    // Cells i .. i + 7.
    PX_AVX2 inline void FinishGroup(PaintCell* cells, const RowOut& out, int32_t i)
    {
        const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i interleave = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        const lanes::GroupAt<false> terms {};
        const lanes::GroupAt<false> lowCells {};
        const lanes::GroupAt<false> highCells {};
        // Cells i .. i + 7 as their colours and their second words (thickness, sheen byte, metal).
        PaintCell* at = cells + i;
        const __m256i low = _mm256_permutevar8x32_epi32(lowCells.Ints(at), split);
        const __m256i high = _mm256_permutevar8x32_epi32(highCells.Ints(at + 4), split);
        const __m256i colour = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i word = _mm256_permute2x128_si256(low, high, 0x31);

        const __m256i byte = lanes::SplatInt(0xFF);
        const __m256i t0 = _mm256_and_si256(word, lanes::SplatInt(0xFFFF));
        const __m256i sheenByte = _mm256_and_si256(_mm256_srli_epi32(word, 16), byte);
        const __m256i metal = _mm256_srli_epi32(word, 24);
        const __m256i removed = terms.Ints(out.removed + i);
        // Squeezed dry: removed > 0 and removed >= t0; e = removed - t0 as an unsigned word.
        const __m256i dry
            = _mm256_andnot_si256(_mm256_cmpgt_epi32(t0, removed), _mm256_cmpgt_epi32(removed, _mm256_setzero_si256()));
        const __m256i e = _mm256_sub_epi32(removed, t0);
        const __m256i alpha = _mm256_srli_epi32(colour, 24);
        const __m256i dryColour = _mm256_or_si256(_mm256_and_si256(colour, lanes::SplatInt(0x00FFFFFF)),
            _mm256_slli_epi32(_mm256_sub_epi32(alpha, _mm256_min_epu32(e, alpha)), 24));
        const __m256i dryMetal = _mm256_sub_epi32(metal, _mm256_min_epu32(e, metal));
        const __m256i sheen = _mm256_and_si256(sheenByte, lanes::SplatInt(0xFE));
        const __m256i dryByte = _mm256_and_si256(
            _mm256_sub_epi32(sheen, _mm256_min_epu32(_mm256_slli_epi32(e, 1), sheen)), lanes::SplatInt(0xFE));
        // The thickness left, as a 16-bit word.
        const __m256i squeezed = _mm256_blendv_epi8(
            _mm256_and_si256(_mm256_sub_epi32(t0, removed), lanes::SplatInt(0xFFFF)), _mm256_setzero_si256(), dry);

        // The gain in 64-bit lanes, held to 0..65535, then back to eight 32-bit lanes.
        const __m256i gainLow = Clamp64(
            _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(squeezed)), terms.Int64s(out.gain + i, 0)), 0,
            65535);
        const __m256i gainHigh = Clamp64(_mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(squeezed, 1)),
                                             terms.Int64s(out.gain + i + 4, 1)),
            0, 65535);
        const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        const __m256i thickness = _mm256_permute2x128_si256(
            _mm256_permutevar8x32_epi32(gainLow, evens), _mm256_permutevar8x32_epi32(gainHigh, evens), 0x20);

        const __m256i wets = _mm256_cmpeq_epi32(terms.Ints(out.wets + i), _mm256_setzero_si256());
        const __m256i keptByte = _mm256_blendv_epi8(sheenByte, dryByte, dry);
        const __m256i outByte = _mm256_or_si256(keptByte, _mm256_andnot_si256(wets, lanes::SplatInt(1)));
        const __m256i outColour = _mm256_blendv_epi8(colour, dryColour, dry);
        const __m256i outMetal = _mm256_blendv_epi8(metal, dryMetal, dry);
        const __m256i outWord = _mm256_or_si256(
            thickness, _mm256_or_si256(_mm256_slli_epi32(outByte, 16), _mm256_slli_epi32(outMetal, 24)));
        lowCells.Store(
            at, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outColour, outWord, 0x20), interleave));
        highCells.Store(
            at + 4, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outColour, outWord, 0x31), interleave));
    }

} // namespace

PX_AVX2 int32_t FinishRowAVX2(PaintCell* cells, const RowOut& out, int32_t count)
{
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        FinishGroup(cells, out, i);
    return whole;
}

} // namespace rollerlay

#endif
