#include <tools/TubeRidges.h>

#if defined(PX_TUBE_SINES_AVX2) && defined(PX_TUBE_RIDGES_AVX2)

#include <tools/LanesAVX2.h>
#include <tools/TubeLanesAVX2.h>

#include <limits>

// Compiled for AVX2 alone (no fused multiply-add): the ridge inputs eight floats a lane group, the
// sines four doubles.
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

    // The hashes and the smoothing on eight 32-bit lanes. Products are the low 32 bits (mullo), which are
    // the scalar forms' wrapping products.
    PX_TOOLS_AVX2 inline __m256i Mul32(__m256i a, __m256i b)
    {
        return _mm256_mullo_epi32(a, b);
    }

    PX_TOOLS_AVX2 inline __m256i Int(uint32_t v)
    {
        return _mm256_set1_epi32(static_cast<int32_t>(v));
    }

    // The column words of lattice columns i and i + 1 (Hx of the one-dimensional noise, p of the
    // two-dimensional one): with a(i) = (i 214013 + s) 0xD5B132B9 + 0x41C618B1 = i C1 + C0, C1 = 214013 x
    // 0xD5B132B9 and C0 = s 0xD5B132B9 + 0x41C618B1 (the same words: multiplication distributes over
    // wrapping addition), the word is a(i)(i + 0x9E3779B9), and column i + 1's is (a(i) + C1)(i + 1 +
    // 0x9E3779B9). Three products for the pair instead of six.
    constexpr uint32_t kColumnStep = 214013u * 0xD5B132B9u;

    // C0 of the seed word s.
    inline uint32_t ColumnBase(uint32_t s)
    {
        return s * 0xD5B132B9u + 0x41C618B1u;
    }

    struct WordPair {
        __m256i first;
        __m256i second;
    };

    PX_TOOLS_AVX2 inline WordPair ColumnWords(__m256i base, __m256i i)
    {
        const __m256i a = _mm256_add_epi32(Mul32(i, Int(kColumnStep)), base);
        const __m256i b = _mm256_add_epi32(i, Int(0x9E3779B9u));
        return { Mul32(a, b), Mul32(_mm256_add_epi32(a, Int(kColumnStep)), _mm256_add_epi32(b, Int(1u))) };
    }

    // Fold(h) = (h AND 0xFFFF) XOR (h >> 16).
    PX_TOOLS_AVX2 inline __m256i Fold(__m256i h)
    {
        return _mm256_xor_si256(_mm256_and_si256(h, Int(0xFFFFu)), _mm256_srli_epi32(h, 16));
    }

    // SmoothStep16 of the low 16 bits: (((f f) >> 16)(196608 - 2f)) >> 16, within 32 bits for f < 65536.
    PX_TOOLS_AVX2 inline __m256i SmoothStep(__m256i x)
    {
        const __m256i f = _mm256_and_si256(x, Int(0xFFFFu));
        const __m256i square = _mm256_srli_epi32(Mul32(f, f), 16);
        return _mm256_srli_epi32(Mul32(square, _mm256_sub_epi32(Int(196608u), _mm256_add_epi32(f, f))), 16);
    }

    // h0 + floor((h1 - h0) S / 65536) for h0, h1 and S in 0..65535: with S = 256 Sh + Sl, A = d Sh and
    // B = d Sl (both below 2^24 in magnitude), floor((256 A + B) / 65536) = (A + (B >> 8)) >> 8, the
    // shifts arithmetic.
    PX_TOOLS_AVX2 inline __m256i Smoothed(__m256i h0, __m256i h1, __m256i smooth)
    {
        const __m256i d = _mm256_sub_epi32(h1, h0);
        const __m256i high = Mul32(d, _mm256_srli_epi32(smooth, 8));
        const __m256i low = Mul32(d, _mm256_and_si256(smooth, Int(0xFFu)));
        return _mm256_add_epi32(h0, _mm256_srai_epi32(_mm256_add_epi32(high, _mm256_srai_epi32(low, 8)), 8));
    }

    // Noise1 of eight coordinates, base C0 of the seed word.
    PX_TOOLS_AVX2 inline __m256i Noise1(__m256i base, __m256i x)
    {
        const WordPair h = ColumnWords(base, _mm256_srai_epi32(x, 16));
        return Smoothed(Fold(h.first), Fold(h.second), SmoothStep(x));
    }

    // LatticeHash from its column word p and row word q = (j 214013 + 0x9E3779B9)(j + 0x9E3779B9):
    // v = (p q) XOR p, (v XOR (v >> 16)) AND 0xFFFF. Row j + 1's word is (q's first factor + 214013)
    // times (q's second factor + 1).
    PX_TOOLS_AVX2 inline WordPair RowWords(__m256i j)
    {
        const __m256i a = _mm256_add_epi32(Mul32(j, Int(214013u)), Int(0x9E3779B9u));
        const __m256i b = _mm256_add_epi32(j, Int(0x9E3779B9u));
        return { Mul32(a, b), Mul32(_mm256_add_epi32(a, Int(214013u)), _mm256_add_epi32(b, Int(1u))) };
    }

    PX_TOOLS_AVX2 inline __m256i Lattice(__m256i p, __m256i q)
    {
        const __m256i v = _mm256_xor_si256(Mul32(p, q), p);
        return _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi32(v, 16)), Int(0xFFFFu));
    }

    // The tools' value noise of eight points, base C0 of the seed word.
    PX_TOOLS_AVX2 inline __m256i Noise2(__m256i base, __m256i x, __m256i y)
    {
        const WordPair p = ColumnWords(base, _mm256_srai_epi32(x, 16));
        const WordPair q = RowWords(_mm256_srai_epi32(y, 16));
        const __m256i sy = SmoothStep(y);
        const __m256i v0 = Smoothed(Lattice(p.first, q.first), Lattice(p.first, q.second), sy);
        const __m256i v1 = Smoothed(Lattice(p.second, q.first), Lattice(p.second, q.second), sy);
        return _mm256_and_si256(Smoothed(v0, v1, SmoothStep(x)), Int(0xFFFFu));
    }

} // namespace

PX_TOOLS_AVX2 int32_t RidgeInputsAVX2(
    const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f)
{
    using lanes::Splat;
    using tubelanes::LoadFloats;
    using tubelanes::StoreFloats;
    const __m256i base = Int(ColumnBase(dab.seed));
    const __m256 travelled = Splat(dab.travelled), segment = Splat(dab.segment);
    const __m256 alongScale = Splat(dab.alongScale), acrossShift = Splat(dab.acrossShift);
    for (int32_t i = 0; i < count; i += 8) {
        const tubelanes::Group group = tubelanes::GroupOf(count - i);
        const __m256 u = LoadFloats(cells.u + i, group), v = LoadFloats(cells.v + i, group);
        const __m256 w = LoadFloats(cells.w + i, group), cosine = LoadFloats(cells.cosine + i, group);
        const __m256 length = _mm256_add_ps(travelled, _mm256_mul_ps(u, segment));
        const __m256 n2 = _mm256_cvtepi32_ps(Noise1(base, lanes::Nearest(_mm256_mul_ps(length, alongScale))));
        const __m256 along
            = _mm256_add_ps(length, _mm256_mul_ps(w, _mm256_add_ps(cosine, _mm256_div_ps(n2, Splat(300000.0f)))));
        StoreFloats(y + i, along, group);
        const __m256i x3 = lanes::Nearest(_mm256_sub_ps(_mm256_mul_ps(Splat(8000.0f), along), acrossShift));
        StoreFloats(n3 + i, _mm256_cvtepi32_ps(Noise1(base, x3)), group);
        const __m256i fx = lanes::Nearest(_mm256_mul_ps(Splat(300.0f), length));
        const __m256i fy
            = lanes::Nearest(_mm256_mul_ps(_mm256_mul_ps(Splat(20000.0f), _mm256_sub_ps(v, Splat(0.5f))), w));
        StoreFloats(f + i, _mm256_div_ps(_mm256_cvtepi32_ps(Noise2(base, fx, fy)), Splat(65535.0f)), group);
    }
    return count;
}

PX_TOOLS_AVX2 int32_t RidgedAmountsAVX2(
    const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount)
{
    using lanes::Splat;
    using tubelanes::LoadFloats;
    // Bias(f, 0.8) = f / ((1 / 0.8 - 2)(1 - f) + 1), 0 where that divisor is 0.
    const float gain = 0.8f;
    const __m256 slope = Splat(1.0f / gain - 2.0f), one = Splat(1.0f), zero = _mm256_setzero_ps();
    for (int32_t i = 0; i < count; i += 8) {
        const tubelanes::Group group = tubelanes::GroupOf(count - i);
        const __m256 fi = LoadFloats(f + i, group), pi = LoadFloats(p + i, group);
        const __m256i a = tubelanes::LoadInts(amount + i, group);
        const __m256 divisor = _mm256_add_ps(_mm256_mul_ps(slope, _mm256_sub_ps(one, fi)), one);
        const __m256 bias = lanes::Pick(_mm256_cmp_ps(divisor, zero, _CMP_EQ_OQ), zero, _mm256_div_ps(fi, divisor));
        __m256 ridge = _mm256_mul_ps(Splat(512.0f), bias);
        const __m256 pressed = _mm256_cmp_ps(pi, Splat(0.5f), _CMP_GT_OQ);
        if (_mm256_movemask_ps(pressed) != 0) {
            __m256 term = _mm256_mul_ps(_mm256_sub_ps(pi, Splat(0.5f)), Splat(0.25f));
            term = _mm256_mul_ps(term, _mm256_cvtepi32_ps(a));
            term = _mm256_mul_ps(term, LoadFloats(shape + i, group));
            term = _mm256_div_ps(_mm256_mul_ps(term, LoadFloats(n3 + i, group)), Splat(65536.0f));
            ridge = lanes::Pick(pressed, _mm256_add_ps(ridge, term), ridge);
        }
        const __m256i ridged = _mm256_add_epi32(a, lanes::Nearest(ridge));
        tubelanes::StoreInts(amount + i, _mm256_max_epi32(ridged, _mm256_setzero_si256()), group);
    }
    return count;
}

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
    const __m256d d = Splat(static_cast<double>(divisor));
    const __m256d margin = Splat(kShapeMargin);
    for (int32_t i = 0; i < count; i += 4) {
        // The last group masks its lanes past count: they are neither read nor written.
        const int32_t held = count - i < 4 ? count - i : 4;
        const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(held), _mm_setr_epi32(0, 1, 2, 3));
        const __m128 ys = held == 4 ? _mm_loadu_ps(y + i) : _mm_maskload_ps(y + i, mask);
        __m256d reached;
        const __m256d s = AbsSine(_mm256_div_pd(_mm256_cvtps_pd(ys), d), &reached);
        const __m256d shape = Mul(Mul(s, s), Sub(Splat(3.0), Mul(Splat(2.0), s)));
        if (held == 4)
            _mm_storeu_ps(out + i, _mm256_cvtpd_ps(shape));
        else
            _mm_maskstore_ps(out + i, mask, _mm256_cvtpd_ps(shape));
        // Kept where every double within the margin converts to the same float; else the library's sine.
        const __m128 low = _mm256_cvtpd_ps(Sub(shape, margin));
        const __m128 high = _mm256_cvtpd_ps(Add(shape, margin));
        const int32_t kept = _mm_movemask_ps(_mm_cmpeq_ps(low, high)) & _mm256_movemask_pd(reached);
        const int32_t heldLanes = (1 << held) - 1;
        if ((kept & heldLanes) != heldLanes) {
            for (int32_t lane = 0; lane < held; ++lane)
                if (!(kept & (1 << lane)))
                    out[i + lane] = SineShape(y[i + lane], divisor);
        }
    }
    return count;
}

} // namespace tuberidge

#endif
