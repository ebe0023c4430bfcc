#include <tools/OilLayRows.h>

#if defined(PX_OIL_LAY_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is the baseline's integer or single-precision
// operation on eight lanes, in its order, so the values are the same bit for bit within WideFits, where
// every sum and product of the 64-bit baseline fits 32 bits. Both sides of each choice are worked out and
// the lane's side kept (the divisors never reach 0).
#define PX_AVX2 PX_TOOLS_AVX2

namespace oillay {

using lanes::Clamp;
using lanes::Float;
using lanes::Splat;

namespace {

    // v / 1900 for 0 <= v < 2^24: the single-precision 1 / 1900 lies below the true one, so the float
    // quotient truncates to the true one or one less (never more, over every such v), and one step up
    // mends it.
    PX_AVX2 inline __m256i Div1900(__m256i v)
    {
        const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), Splat(1.0f / 1900.0f)));
        const __m256i rest = _mm256_sub_epi32(v, _mm256_mullo_epi32(q, lanes::SplatInt(1900)));
        return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, lanes::SplatInt(1899)));
    }

    // The thin deposit's coverage: nearest(fp (kd a + (1 - kd) a q)) / 256 held to 0..255, with
    // a = fp + (256 - fp) kd and q = (base - lo) / max(1, max(hi, base) - lo).
    PX_AVX2 inline __m256i ThinCoverage(__m256i fp, __m256 kd, __m256i base, __m256i loH, __m256i hiH)
    {
        const __m256 a = _mm256_add_ps(Float(fp), _mm256_mul_ps(Float(_mm256_sub_epi32(lanes::SplatInt(256), fp)), kd));
        const __m256i top = _mm256_max_epi32(hiH, base);
        const __m256i span = _mm256_max_epi32(_mm256_sub_epi32(top, loH), lanes::SplatInt(1));
        const __m256 q = _mm256_div_ps(Float(_mm256_sub_epi32(base, loH)), Float(span));
        const __m256 share
            = _mm256_add_ps(_mm256_mul_ps(kd, a), _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(Splat(1.0f), kd), a), q));
        return lanes::CoverageByte(_mm256_mul_ps(Float(fp), share));
    }

} // namespace

namespace {

    // What every group of the dab shares.
    struct DabLanes {
        lanes::Toward lo, hi;
        __m256i keepsWet;
        __m256 factor;
    };

    template<bool kMasked>
    PX_AVX2 inline void Group(
        const DabLanes& dab, const RowIn& in, const RowOut& out, int32_t i, lanes::GroupAt<kMasked> at)
    {
        const __m256 sa = Float(at.Ints(in.sa + i)), coverage = Float(at.Ints(in.coverage + i));
        const __m256i fp = lanes::CoverageByte(_mm256_mul_ps(_mm256_mul_ps(at.Floats(in.f + i), sa), coverage));
        const __m256i flag = at.Ints(in.flag + i);
        const __m256i wet = _mm256_andnot_si256(_mm256_cmpeq_epi32(flag, _mm256_setzero_si256()), dab.keepsWet);

        const __m256 u = at.Floats(in.u + i);
        const __m256 smooth = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(u, u), _mm256_sub_ps(Splat(3.0f), _mm256_mul_ps(Splat(2.0f), u))),
            Splat(256.0f));
        // The smoothstep lies in 0..256 (or is NaN) within WideFits.
        const __m256i sm = lanes::NearestAtLeast0(smooth);
        const __m256i loH = lanes::MoveToward(dab.lo, sm);
        const __m256i hiH = lanes::MoveToward(dab.hi, sm);
        const __m256i hc = _mm256_max_epi32(_mm256_min_epi32(at.Ints(in.grain + i), hiH), loH);

        const __m256i t0 = at.Ints(in.thickness + i);
        // The factor (0..1) times the deposit (0..65535) lies in the range NearestSmall takes.
        const __m256i dPrime = lanes::NearestSmall(_mm256_mul_ps(dab.factor, Float(at.Ints(in.deposit + i))));
        const __m256i base = _mm256_blendv_epi8(_mm256_add_epi32(hc, _mm256_srli_epi32(t0, 1)), hc, wet);
        const __m256i fill = Div1900(_mm256_mullo_epi32(dPrime, fp));
        const __m256i target = Clamp(_mm256_sub_epi32(_mm256_add_epi32(fill, loH), base), 0, 65535);
        const __m256i pulled = _mm256_sub_epi32(target, _mm256_and_si256(t0, wet));
        const __m256i change
            = _mm256_srai_epi32(_mm256_mullo_epi32(pulled, _mm256_add_epi32(fp, lanes::SplatInt(1))), 8);
        at.Store(out.thickness + i, Clamp(_mm256_add_epi32(t0, change), 0, 65535));
        const __m256i laidWet
            = _mm256_blendv_epi8(flag, lanes::SplatInt(1), _mm256_cmpgt_epi32(dPrime, lanes::SplatInt(10)));
        at.Store(out.flag + i, _mm256_and_si256(laidWet, dab.keepsWet));

        // D' / 32 is the product by 2^-5, the same bits. The thin coverage only where a lane's deposit is thin.
        const __m256i thin = _mm256_cmpgt_epi32(lanes::SplatInt(33), dPrime);
        if (_mm256_testz_si256(thin, thin)) {
            at.Store(out.fp + i, fp);
            at.Store(out.kd + i, Splat(1.0f));
        } else {
            const __m256 kd = _mm256_mul_ps(Float(dPrime), Splat(1.0f / 32.0f));
            at.Store(out.fp + i, _mm256_blendv_epi8(fp, ThinCoverage(fp, kd, base, loH, hiH), thin));
            at.Store(out.kd + i, _mm256_blendv_ps(Splat(1.0f), kd, _mm256_castsi256_ps(thin)));
        }
        at.Store(out.dPrime + i, dPrime);
    }

} // namespace

PX_AVX2 int32_t RowAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
    const DabLanes lanesOfDab { lanes::TowardOf(dab.prevMin, dab.curMin), lanes::TowardOf(dab.prevMax, dab.curMax),
        dab.ignoreWet ? _mm256_setzero_si256() : lanes::SplatInt(-1), Splat(dab.depositFactor) };
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        Group(lanesOfDab, in, out, i, lanes::GroupAt<false> {});
    if (whole < count)
        Group(lanesOfDab, in, out, whole, lanes::GroupAt<true> { lanes::LanesBefore(count - whole) });
    return count;
}

namespace {

    // Four cells (colour and second word each) with the second words' thickness and flag taken from the
    // lanes of thickness and flag that spread picks (each lane twice, the second word's copy kept).
    PX_AVX2 inline __m256i WithThicknessAndFlag(__m256i cells, __m256i thickness, __m256i flag, __m256i spread)
    {
        const __m256i t = _mm256_and_si256(_mm256_permutevar8x32_epi32(thickness, spread), lanes::SplatInt(0xFFFF));
        const __m256i wet
            = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_permutevar8x32_epi32(flag, spread), _mm256_setzero_si256()),
                lanes::SplatInt(1 << 16));
        const __m256i kept = _mm256_and_si256(cells, lanes::SplatInt(static_cast<int32_t>(0xFFFE0000u)));
        return _mm256_blend_epi32(cells, _mm256_or_si256(kept, _mm256_or_si256(t, wet)), 0xAA);
    }

} // namespace

PX_AVX2 int32_t StoreRowAVX2(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t count)
{
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256i t = lanes::LoadInts(thickness + i), f = lanes::LoadInts(flag + i);
        __m256i* at = reinterpret_cast<__m256i*>(cells + i);
        _mm256_storeu_si256(
            at, WithThicknessAndFlag(_mm256_loadu_si256(at), t, f, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
        _mm256_storeu_si256(
            at + 1, WithThicknessAndFlag(_mm256_loadu_si256(at + 1), t, f, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)));
    }
    return whole;
}

} // namespace oillay

#endif
