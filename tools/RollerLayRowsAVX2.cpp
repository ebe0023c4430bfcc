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
using lanes::Div256;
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
        return Clamp(Div256(lanes::Nearest(_mm256_mul_ps(Float(fp), share))), 0, 255);
    }

    // removed = max(0, nearest(fp (1 + w pu^2 f / 240) / 255 (thickness + 2 (hi - hc)))).
    PX_AVX2 inline __m256i Squeezed(
        __m256i fp, __m256 coverage, __m256 pu, __m256 f, __m256i t0, __m256i hiH, __m256i hc)
    {
        const __m256 push = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(coverage, pu), pu), f);
        const __m256 factor = _mm256_add_ps(Splat(1.0f), _mm256_div_ps(push, Splat(240.0f)));
        const __m256i paint = _mm256_add_epi32(t0, _mm256_slli_epi32(_mm256_sub_epi32(hiH, hc), 1));
        const __m256 squeezed
            = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(Float(fp), factor), Splat(255.0f)), Float(paint));
        return _mm256_max_epi32(lanes::Nearest(squeezed), _mm256_setzero_si256());
    }

} // namespace

namespace {

    // What every group of the dab shares.
    struct DabLanes {
        __m256i prevMin, curMin, prevMax, curMax;
        __m256 p0, pressureStep, depositFactor;
    };

    template<bool kMasked>
    PX_AVX2 inline void Group(
        const DabLanes& dab, const RowIn& in, const RowOut& out, int32_t i, lanes::GroupAt<kMasked> at)
    {
        const __m256 f = at.Floats(in.f + i);
        const __m256 coverage = Float(at.Ints(in.coverage + i));
        const __m256i fp = Clamp(
            Div256(lanes::Nearest(_mm256_mul_ps(_mm256_mul_ps(f, Float(at.Ints(in.sa + i))), coverage))), 0, 255);
        const __m256 u = at.Floats(in.u + i);
        const __m256 pu = _mm256_add_ps(dab.p0, _mm256_mul_ps(dab.pressureStep, u));

        const __m256i su = lanes::Nearest(_mm256_mul_ps(Splat(256.0f), u));
        const __m256i loH = lanes::MoveToward(dab.prevMin, dab.curMin, su);
        const __m256i hiH = lanes::MoveToward(dab.prevMax, dab.curMax, su);
        const __m256i hc = _mm256_max_epi32(_mm256_min_epi32(at.Ints(in.grain + i), hiH), loH);
        const __m256i t0 = at.Ints(in.thickness + i);
        const __m256i flag = at.Ints(in.flag + i);
        const __m256i dry = _mm256_cmpeq_epi32(flag, _mm256_setzero_si256());
        const __m256i base = _mm256_blendv_epi8(hc, _mm256_add_epi32(hc, _mm256_srli_epi32(t0, 1)), dry);

        const __m256 rest = _mm256_max_ps(_mm256_sub_ps(Splat(1.0f), pu), _mm256_setzero_ps());
        // rest (0..1, a rounding over at most), the factor (0..1) and the deposit (0..65535): a product in the
        // range NearestSmall takes.
        const __m256i d2 = lanes::NearestSmall(
            _mm256_mul_ps(_mm256_mul_ps(rest, dab.depositFactor), Float(at.Ints(in.deposit + i))));
        const __m256i laid = _mm256_srli_epi32(_mm256_mullo_epi32(d2, fp), 8);
        const __m256i target = Clamp(_mm256_add_epi32(_mm256_sub_epi32(loH, base), laid), 0, 65535);
        at.Store(out.removed + i, Squeezed(fp, coverage, pu, f, t0, hiH, hc));
        const __m256i reach = lanes::Nearest(_mm256_mul_ps(coverage, f));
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
    const DabLanes lanesOfDab { lanes::SplatInt(dab.prevMin), lanes::SplatInt(dab.curMin), lanes::SplatInt(dab.prevMax),
        lanes::SplatInt(dab.curMax), Splat(dab.prevPressure), Splat(dab.curPressure - dab.prevPressure),
        Splat(dab.depositFactor) };
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        Group(lanesOfDab, in, out, i, lanes::GroupAt<false> {});
    if (whole < count)
        Group(lanesOfDab, in, out, whole, lanes::GroupAt<true> { lanes::LanesBefore(count - whole) });
    return count;
}

} // namespace rollerlay

#endif
