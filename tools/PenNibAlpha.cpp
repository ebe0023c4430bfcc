/*
 * Works out the alpha of the pen's ink over a run of cells in two stages. Rises places each cell's
 * paper height in the range under the dab and writes rise and den, which Alpha reads through
 * AlphaInputs, so it has to run first. Both stages use the AVX2 form when it is chosen and finish
 * the remaining cells with the scalar code, whose values the wide form has to match.
 */
#include <tools/PenNibAlpha.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <cstdlib>

namespace pennib {

namespace {

    // fmax(0, v) and fmin(210, v) without a library call: a NaN gives the number, as they do.
    float AtLeastZero(float v)
    {
        // The comparison is false for a NaN, so 0 comes back; written as v < 0 ? 0 : v it would
        // let the NaN through.
        return v > 0.0f ? v : 0.0f;
    }

    float AtMost210(float v)
    {
        return v < 210.0f ? v : 210.0f;
    }

} // namespace

bool PaperTerms::Near() const
{
    // The largest product, (2^22 - 1) * 256 + 127, stays below 2^30; the differences are taken in
    // 64 bits because far-apart ends could overflow 32.
    constexpr int64_t kLimit = int64_t { 1 } << 22;
    return std::llabs(int64_t { lo[1] } - lo[0]) < kLimit && std::llabs(int64_t { hi[1] } - hi[0]) < kLimit;
}

void RisesBaseline(const PaperTerms& paper, const float* u, const int32_t* grain, int32_t from, int32_t count,
    int32_t* rise, float* den)
{
    for (int32_t i = from; i < count; ++i) {
        const int32_t k = brushmath::Nearest(256.0f * u[i]);
        const int32_t lo = brushmath::MoveToward(paper.lo[0], paper.lo[1], k);
        const int32_t hi = brushmath::MoveToward(paper.hi[0], paper.hi[1], k);
        const int32_t span = hi - lo;
        rise[i] = brushmath::Between(grain[i], lo, hi) - lo;
        den[i] = static_cast<float>(span > 1 ? span : 1);
    }
}

void Rises(const PaperTerms& paper, const float* u, const int32_t* grain, int32_t count, int32_t* rise, float* den)
{
    int32_t done = 0;
#if defined(PX_PEN_ALPHAS_AVX2)
    if (count >= 2 && ChosenSimdForms() == SimdForms::AVX2 && paper.Near()) {
        done = RisesAVX2(paper, u, grain, count, rise, den);
        const int32_t rest = count - done;
        // A done short of the whole groups means a group was refused for its k, and the baseline
        // goes on from there. With count 11 the last 3 cells go padded; with count 9 the single
        // one is left to the baseline.
        if (done == (count & ~7) && rest >= 2) {
            // The last cells as one more group, padded with cells at u = 0.
            float groupU[8] {}, groupDen[8];
            int32_t groupGrain[8] {}, groupRise[8];
            std::copy_n(u + done, rest, groupU);
            std::copy_n(grain + done, rest, groupGrain);
            if (RisesAVX2(paper, groupU, groupGrain, 8, groupRise, groupDen) == 8) {
                std::copy_n(groupRise, rest, rise + done);
                std::copy_n(groupDen, rest, den + done);
                done = count;
            }
        }
    }
#endif
    RisesBaseline(paper, u, grain, done, count, rise, den);
}

float Alpha(const AlphaTerms& terms, const AlphaInputs& in, int32_t i)
{
    const float coverage = static_cast<float>(in.coverage[i]);
    const float a = in.amount[i];
    const float pp = in.pressure[i];
    const float base = static_cast<float>(in.inkAlpha[i]) * coverage * a;
    float b0 = base / 256.0f;
    if (terms.narrow)
        b0 *= terms.narrowScale;
    const float x = terms.opaque ? coverage * a : base / 255.0f;
    const float d = 0.7f + 0.3f * pp;
    // Equals (0.3 P + rise / den + P a) / D, so higher paper gives more: at P = a = 0.5, F runs
    // from about 0.47 at the low end to 1.65 at the high end.
    const float f = AtLeastZero(d - (0.7f - static_cast<float>(in.rise[i]) / in.den[i] - pp * a)) / d;
    const float y = AtMost210(b0 * (pp > 0.2f ? pp : 0.2f) * f * f);
    float alpha = y + terms.wet * (AtMost210(x) - y);
    const int32_t sum = in.rgbSum[i];
    // A capped alpha of 210 becomes 255 with Opaque Ink; without it, a sum of 576 halves the
    // alpha.
    if (terms.opaque)
        alpha *= 1.2142857f;
    else if (sum > 384)
        alpha *= 1.0f - static_cast<float>(sum - 384) / 384.0f;
    return alpha;
}

void AlphasBaseline(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = Alpha(terms, in, i);
}

void Alphas(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out)
{
    int32_t done = 0;
#if defined(PX_PEN_ALPHAS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = AlphasAVX2(terms, in, count, out);
#endif
    for (int32_t i = done; i < count; ++i)
        out[i] = Alpha(terms, in, i);
}

} // namespace pennib
