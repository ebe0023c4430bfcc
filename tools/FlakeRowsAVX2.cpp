#include <tools/FlakeRows.h>

#if defined(PX_FLAKE_ROWS_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is FlakeRowBaseline's single-precision
// operation on eight lanes, in its order, and its integer steps in 32-bit lanes (exact for corner
// heights within kMaxCornerHeight), so the values are the same bit for bit. Every branch is worked out
// and the lane's side kept, the later tests of the baseline's chains of ifs overriding the earlier.
#define PX_AVX2 PX_TOOLS_AVX2

namespace flakerows {

using lanes::Pick;
using lanes::Splat;

namespace {

    // SquareAxis on eight lanes (a NaN lane gives 1, as the baseline's failed tests do).
    PX_AVX2 inline __m256 SquareAxisLanes(__m256 w, __m256 s)
    {
        const __m256 one = Splat(1.0f);
        __m256 out = Pick(_mm256_cmp_ps(w, _mm256_sub_ps(s, one), _CMP_GT_OQ), _mm256_sub_ps(s, w), one);
        out = Pick(_mm256_cmp_ps(w, _mm256_sub_ps(one, s), _CMP_LT_OQ), _mm256_add_ps(s, w), out);
        const __m256 outside = _mm256_or_ps(
            _mm256_cmp_ps(w, _mm256_sub_ps(_mm256_setzero_ps(), s), _CMP_LE_OQ), _mm256_cmp_ps(w, s, _CMP_GE_OQ));
        return Pick(outside, _mm256_setzero_ps(), out);
    }

    // DiscCoverage on eight lanes; std::min and std::max as they choose (NaN gives 0).
    PX_AVX2 inline __m256 DiscCoverageLanes(__m256 d2, __m256 s)
    {
        const __m256 one = Splat(1.0f), zero = _mm256_setzero_ps();
        const __m256 rim = _mm256_sub_ps(s, _mm256_sqrt_ps(d2));
        const __m256 floored = Pick(_mm256_cmp_ps(zero, rim, _CMP_LT_OQ), rim, zero);
        __m256 out = Pick(_mm256_cmp_ps(floored, one, _CMP_LT_OQ), floored, one);
        const __m256 inner = _mm256_sub_ps(s, one);
        out = Pick(_mm256_cmp_ps(d2, _mm256_mul_ps(inner, inner), _CMP_LT_OQ), one, out);
        return Pick(_mm256_cmp_ps(d2, _mm256_mul_ps(s, s), _CMP_GE_OQ), zero, out);
    }

    // The plane's fraction round((w / S + 1) 127.5).
    PX_AVX2 inline __m256i Fraction(__m256 w, __m256 s)
    {
        return lanes::Nearest(_mm256_mul_ps(_mm256_add_ps(_mm256_div_ps(w, s), Splat(1.0f)), Splat(127.5f)));
    }

} // namespace

namespace {

    // The eight cells from column x0 + i into coverage + i and plane + i.
    PX_AVX2 inline void FlakeEight(
        const SFlakeRow& f, int32_t x0, int32_t y, int32_t i, float* coverage, int32_t* plane)
    {
        const __m256 s = Splat(f.s), sine = Splat(f.sinPhi), cosine = Splat(f.cosPhi);
        const __m256 dy = Splat(static_cast<float>(y) - f.cy);
        const __m256 dx = _mm256_sub_ps(lanes::Columns(x0, i), Splat(f.cx));
        const __m256 u = _mm256_add_ps(_mm256_mul_ps(cosine, dx), _mm256_mul_ps(sine, dy));
        const __m256 v = _mm256_sub_ps(_mm256_mul_ps(cosine, dy), _mm256_mul_ps(sine, dx));
        const __m256 cover = f.square ? _mm256_mul_ps(SquareAxisLanes(u, s), SquareAxisLanes(v, s))
                                      : DiscCoverageLanes(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v)), s);
        const __m256i fu = Fraction(u, s), fv = Fraction(v, s);
        const __m256i e1 = lanes::MoveToward(_mm256_set1_epi32(f.h[0]), _mm256_set1_epi32(f.h[1]), fu);
        const __m256i e2 = lanes::MoveToward(_mm256_set1_epi32(f.h[3]), _mm256_set1_epi32(f.h[2]), fu);
        const __m256i covered = _mm256_castps_si256(_mm256_cmp_ps(cover, _mm256_setzero_ps(), _CMP_GT_OQ));
        _mm256_storeu_ps(coverage + i, cover);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(plane + i), _mm256_and_si256(covered, lanes::MoveToward(e1, e2, fv)));
    }

} // namespace

PX_AVX2 int32_t FlakeRowAVX2(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane)
{
    // Whole groups of eight; a tail is taken as the last eight cells again (each cell's values depend on
    // its column alone), and a row of fewer than eight through a group of eight held aside.
    if (count < 8) {
        alignas(32) float coverageAside[8];
        alignas(32) int32_t planeAside[8];
        FlakeEight(f, x0, y, 0, coverageAside, planeAside);
        for (int32_t i = 0; i < count; ++i) {
            coverage[i] = coverageAside[i];
            plane[i] = planeAside[i];
        }
        return count;
    }
    for (int32_t i = 0; i + 8 <= count; i += 8)
        FlakeEight(f, x0, y, i, coverage, plane);
    if ((count & 7) != 0)
        FlakeEight(f, x0, y, count - 8, coverage, plane);
    return count;
}

} // namespace flakerows

#endif
