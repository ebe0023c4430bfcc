/*
 * Computes alphas and paper rises eight cells at a time and returns how many cells were done, so
 * that the caller can finish the rest. AlphasAVX2 takes each whole group, while RisesAVX2 may stop
 * early at a group it can't take. Choices that hold for the whole dab stay ordinary branches; the
 * light-nib choice differs by cell, so both results are computed and picked by lane.
 */
#include <tools/PenNibAlpha.h>

#if defined(PX_PEN_ALPHAS_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is Alpha's single-precision operation on
// eight lanes, in its order, so the alphas are the same bit for bit. max(v, 0) and min(v, 210) answer
// their second operand for a NaN v, as AtLeastZero and AtMost210 do.
namespace pennib {

using lanes::Pick;
using lanes::Splat;

namespace {

    PX_TOOLS_AVX2 inline __m256 Floats(const int32_t* values)
    {
        return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values)));
    }

} // namespace

PX_TOOLS_AVX2 int32_t AlphasAVX2(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out)
{
    // Clearing the low three bits rounds down to a multiple of eight, 19 to 16, so no load or
    // store passes the run's end.
    const int32_t whole = count & ~7;
    const __m256 zero = _mm256_setzero_ps(), limit = Splat(210.0f), wet = Splat(terms.wet);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256 coverage = Floats(in.coverage + i);
        const __m256 a = _mm256_loadu_ps(in.amount + i);
        const __m256 pp = _mm256_loadu_ps(in.pressure + i);
        const __m256 base = _mm256_mul_ps(_mm256_mul_ps(Floats(in.inkAlpha + i), coverage), a);
        __m256 b0 = _mm256_div_ps(base, Splat(256.0f));
        if (terms.narrow)
            b0 = _mm256_mul_ps(b0, Splat(terms.narrowScale));
        const __m256 x = terms.opaque ? _mm256_mul_ps(coverage, a) : _mm256_div_ps(base, Splat(255.0f));
        const __m256 d = _mm256_add_ps(Splat(0.7f), _mm256_mul_ps(Splat(0.3f), pp));
        const __m256 rise = _mm256_div_ps(Floats(in.rise + i), _mm256_loadu_ps(in.den + i));
        // Subtracted left to right as in Alpha; regrouping the terms could round differently and
        // change the last bits.
        const __m256 q = _mm256_sub_ps(_mm256_sub_ps(Splat(0.7f), rise), _mm256_mul_ps(pp, a));
        const __m256 f = _mm256_div_ps(_mm256_max_ps(_mm256_sub_ps(d, q), zero), d);
        const __m256 held = _mm256_max_ps(pp, Splat(0.2f));
        const __m256 y = _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(b0, held), f), f), limit);
        __m256 alpha = _mm256_add_ps(y, _mm256_mul_ps(wet, _mm256_sub_ps(_mm256_min_ps(x, limit), y)));
        if (terms.opaque) {
            alpha = _mm256_mul_ps(alpha, Splat(1.2142857f));
        } else {
            const __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.rgbSum + i));
            const __m256i light = _mm256_cmpgt_epi32(sum, _mm256_set1_epi32(384));
            const __m256 over = _mm256_cvtepi32_ps(_mm256_sub_epi32(sum, _mm256_set1_epi32(384)));
            // Lanes with a sum of 384 or less get a factor of 1 or more, such as 2 for a sum of 0,
            // which Pick then discards.
            const __m256 kept = _mm256_sub_ps(Splat(1.0f), _mm256_div_ps(over, Splat(384.0f)));
            alpha = Pick(_mm256_castsi256_ps(light), _mm256_mul_ps(alpha, kept), alpha);
        }
        _mm256_storeu_ps(out + i, alpha);
    }
    return whole;
}

PX_TOOLS_AVX2 int32_t RisesAVX2(
    const PaperTerms& paper, const float* u, const int32_t* grain, int32_t count, int32_t* rise, float* den)
{
    const int32_t whole = count & ~7;
    const __m256i lo0 = _mm256_set1_epi32(paper.lo[0]), lo1 = _mm256_set1_epi32(paper.lo[1]);
    const __m256i hi0 = _mm256_set1_epi32(paper.hi[0]), hi1 = _mm256_set1_epi32(paper.hi[1]);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256i k = lanes::Nearest(_mm256_mul_ps(Splat(256.0f), _mm256_loadu_ps(u + i)));
        const __m256i outside = _mm256_or_si256(
            _mm256_cmpgt_epi32(_mm256_setzero_si256(), k), _mm256_cmpgt_epi32(k, _mm256_set1_epi32(256)));
        // Leaves before storing anything for this group, so the cells from i on are untouched and
        // the baseline can fill them.
        if (_mm256_movemask_epi8(outside) != 0)
            return i;
        const __m256i lo = lanes::MoveToward(lo0, lo1, k);
        const __m256i hi = lanes::MoveToward(hi0, hi1, k);
        // The low end is applied last, so it wins if the ends cross and rise doesn't go negative.
        const __m256i h = _mm256_max_epi32(_mm256_min_epi32(lanes::LoadInts(grain + i), hi), lo);
        lanes::StoreInts(rise + i, _mm256_sub_epi32(h, lo));
        // The floor of 1 keeps Alpha's division by den defined on flat paper: a range of 40 to 40
        // gives rise 0 and den 1.
        _mm256_storeu_ps(den + i, _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(hi, lo), _mm256_set1_epi32(1))));
    }
    return whole;
}

} // namespace pennib

#endif
