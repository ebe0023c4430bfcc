#include <tools/TubeRidges.h>

#if defined(PX_TUBE_SINES_AVX2)

#include <tools/LanesAVX2.h>

#include <limits>

// Compiled for AVX2 alone (no fused multiply-add), four doubles a lane group.
//
// Why the wide |sin x| lies within kAbsSineError of the library's, for |x| <= 2^20:
// - Reduction: k = nearest(x 2 / pi), r = (x - k P1) - k P1t, P1 the leading 33 bits of pi / 2 (its
//   last two zero, so k P1 is exact for |k| < 2^22) and P1t = pi / 2 - P1 to double precision. For
//   k != 0, x and k P1 lie within a factor of 2 of each other, so x - k P1 is exact; k P1t (below
//   2^-13) is rounded by at most 2^-67, pi / 2 - P1 - P1t is below 2^-87 (times k: below 2^-66), and
//   the last subtraction rounds by half an ulp of |r| <= pi / 4 + 2^-50: 2^-54. So r is within 2^-53 of
//   x - k pi / 2.
// - The polynomials on |r| <= pi / 4 are within 2^-58 of sin and cos in exact arithmetic; evaluated in
//   double, the sine's (leading term r plus a correction below r / 6) rounds by less than 2^-52, the
//   cosine's (w + a small correction) by less than 2^-52. Both derivatives are at most 1 in magnitude,
//   so the reduction's 2^-53 passes through undiminished: within 2^-51 + 2^-53 of |sin x|.
// - The library's sine is within one ulp (2^-53 below 1) of sin x, so the two lie within 2^-50; the
//   stated bound 2^-48 leaves a factor of four.
// S' = S^2 (3 - 2S) moves by at most 1.5 times a change of S in 0..1, and its evaluation in double
// rounds by less than 2^-50 in each form: the two S' lie within 1.5 2^-48 + 2^-49 < 2^-47, inside
// kShapeMargin (2^-46) with room for the rounding of S' +- the margin.
namespace tuberidge {

namespace {

    // pi / 2 in two parts and 2 / pi.
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2Hi = 1.57079632673412561417e+00;
    constexpr double kPio2Lo = 6.07710050650619224932e-11;
    // sin r = r + r z (S1 + z (S2 + z (S3 + z (S4 + z (S5 + z S6))))), z = r^2.
    constexpr double kS1 = -1.66666666666666324348e-01;
    constexpr double kS2 = 8.33333333332248946124e-03;
    constexpr double kS3 = -1.98412698298579493134e-04;
    constexpr double kS4 = 2.75573137070700676789e-06;
    constexpr double kS5 = -2.50507602534068634195e-08;
    constexpr double kS6 = 1.58969099521155010221e-10;
    // cos r = w + (((1 - w) - z / 2) + z q), w = 1 - z / 2, q = z (C1 + z (C2 + ... + z C6)).
    constexpr double kC1 = 4.16666666666666019037e-02;
    constexpr double kC2 = -1.38888888888741095749e-03;
    constexpr double kC3 = 2.48015872894767294178e-05;
    constexpr double kC4 = -2.75573143513906633035e-07;
    constexpr double kC5 = 2.08757232129817482790e-09;
    constexpr double kC6 = -1.13596475577881948265e-11;
    constexpr double kReach = 0x1p20;

    PX_TOOLS_AVX2 inline __m256d Splat(double v)
    {
        return _mm256_set1_pd(v);
    }

    PX_TOOLS_AVX2 inline __m256d Add(__m256d a, __m256d b)
    {
        return _mm256_add_pd(a, b);
    }

    PX_TOOLS_AVX2 inline __m256d Sub(__m256d a, __m256d b)
    {
        return _mm256_sub_pd(a, b);
    }

    PX_TOOLS_AVX2 inline __m256d Mul(__m256d a, __m256d b)
    {
        return _mm256_mul_pd(a, b);
    }

    // c + z p
    PX_TOOLS_AVX2 inline __m256d Step(double c, __m256d z, __m256d p)
    {
        return Add(Splat(c), Mul(z, p));
    }

    // |sin x| on four lanes; *reached is set on the lanes within the reduction's range (not NaN).
    PX_TOOLS_AVX2 inline __m256d AbsSine(__m256d x, __m256d* reached)
    {
        const __m256d sign = Splat(-0.0);
        *reached = _mm256_cmp_pd(_mm256_andnot_pd(sign, x), Splat(kReach), _CMP_LE_OQ);
        const __m256d held = _mm256_and_pd(x, *reached);
        const __m256d k = _mm256_round_pd(Mul(held, Splat(kInvPio2)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d r = Sub(Sub(held, Mul(k, Splat(kPio2Hi))), Mul(k, Splat(kPio2Lo)));
        const __m256d z = Mul(r, r);
        __m256d ps = Step(kS5, z, Splat(kS6));
        ps = Step(kS4, z, ps);
        ps = Step(kS3, z, ps);
        ps = Step(kS2, z, ps);
        const __m256d sine = Add(r, Mul(Mul(z, r), Step(kS1, z, ps)));
        __m256d pc = Step(kC5, z, Splat(kC6));
        pc = Step(kC4, z, pc);
        pc = Step(kC3, z, pc);
        pc = Step(kC2, z, pc);
        pc = Step(kC1, z, pc);
        const __m256d q = Mul(z, pc);
        const __m256d hz = Mul(Splat(0.5), z);
        const __m256d w = Sub(Splat(1.0), hz);
        const __m256d cosine = Add(w, Add(Sub(Sub(Splat(1.0), w), hz), Mul(z, q)));
        // |sin x| is |sin r| for an even k and |cos r| for an odd one (|k| < 2^20: exact as an int).
        const __m128i odd = _mm_and_si128(_mm256_cvtpd_epi32(k), _mm_set1_epi32(1));
        const __m256i oddLanes = _mm256_cmpeq_epi64(_mm256_cvtepi32_epi64(odd), _mm256_set1_epi64x(1));
        return _mm256_andnot_pd(sign, _mm256_blendv_pd(sine, cosine, _mm256_castsi256_pd(oddLanes)));
    }

} // namespace

PX_TOOLS_AVX2 int32_t AbsSinesAVX2(const double* x, int32_t count, double* out)
{
    const int32_t whole = count & ~3;
    const __m256d nan = Splat(std::numeric_limits<double>::quiet_NaN());
    for (int32_t i = 0; i < whole; i += 4) {
        __m256d reached;
        const __m256d s = AbsSine(_mm256_loadu_pd(x + i), &reached);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(nan, s, reached));
    }
    return whole;
}

PX_TOOLS_AVX2 int32_t SineShapesAVX2(const float* y, float divisor, int32_t count, float* out)
{
    const int32_t whole = count & ~3;
    const __m256d d = Splat(static_cast<double>(divisor));
    const __m256d margin = Splat(kShapeMargin);
    for (int32_t i = 0; i < whole; i += 4) {
        __m256d reached;
        const __m256d s = AbsSine(_mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(y + i)), d), &reached);
        const __m256d shape = Mul(Mul(s, s), Sub(Splat(3.0), Mul(Splat(2.0), s)));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(shape));
        // Kept where every double within the margin converts to the same float; else the library's sine.
        const __m128 low = _mm256_cvtpd_ps(Sub(shape, margin));
        const __m128 high = _mm256_cvtpd_ps(Add(shape, margin));
        const int32_t kept = _mm_movemask_ps(_mm_cmpeq_ps(low, high)) & _mm256_movemask_pd(reached);
        if (kept != 0xF) {
            for (int32_t lane = 0; lane < 4; ++lane)
                if (!(kept & (1 << lane)))
                    out[i + lane] = SineShape(y[i + lane], divisor);
        }
    }
    return whole;
}

} // namespace tuberidge

#endif
