/*
 * Turns runs of slope pairs into single-precision unit normals whose z part is negative.
 * ReliefNormals picks one form on its first call and sends each run through it. The wide forms
 * take whole groups of pixels and leave the remainder to the baseline form, so a single run may
 * mix both. A change to the arithmetic or to the flat case in one form therefore has to be made in
 * the others too, or the normals would differ by position in the run.
 */
#include <canvas/ReliefNormals.h>

#include <imaging/SimdForms.h>

#include <bit>
#include <cmath>

#if defined(PX_RELIEF_NORMALS_AVX2) || defined(PX_RELIEF_NORMALS_AVX512)
#include <canvas/ReliefLanes.h>
#include <immintrin.h>

#include <foundation/WideLaneWarnings.h>
#endif

namespace {

// The squared length of the flat normal: 112680^2.
constexpr double kFlatSquared = 12696782400.0;

} // namespace

void ReliefNormalsBaseline(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count)
{
    float x = 0.0f, y = 0.0f, z = -1.0f;
    for (int32_t i = 0; i < count; ++i) {
        // A run of one slope (flat paint, flat paper) shares one normal; the slopes are compared bit for
        // bit, so a zero of the other sign gets its own.
        if (i == 0 || std::bit_cast<uint64_t>(gx[i]) != std::bit_cast<uint64_t>(gx[i - 1])
            || std::bit_cast<uint64_t>(gy[i]) != std::bit_cast<uint64_t>(gy[i - 1])) {
            // Equality also holds for -0.0, so a flat pixel gets +0 in x and y whatever the signs
            // of its slopes.
            if (gx[i] == 0.0 && gy[i] == 0.0) {
                x = 0.0f;
                y = 0.0f;
                z = -1.0f;
            } else {
                // The constant term keeps the length at 112680 or more, so the divisions never
                // meet zero. For gx = 84510 and gy = 0 the length is 140850, giving the normal
                // (0.6, 0, -0.8).
                const double length = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i] + kFlatSquared);
                x = static_cast<float>(gx[i] / length);
                y = static_cast<float>(gy[i] / length);
                z = static_cast<float>(-112680.0 / length);
            }
        }
        nx[i] = x;
        ny[i] = y;
        nz[i] = z;
    }
}

#if defined(PX_RELIEF_NORMALS_AVX2)

// Four pixels per step, flat ones chosen afterwards; the rest by the baseline form.
__attribute__((target("avx2"))) void ReliefNormalsAVX2(
    float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count)
{
    const __m256d zero = _mm256_setzero_pd();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d x = _mm256_loadu_pd(gx + i);
        const __m256d y = _mm256_loadu_pd(gy + i);
        // The squares of x and y are added first and the constant last, as in the baseline form;
        // another grouping could round differently.
        const __m256d length = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_set1_pd(kFlatSquared)));
        const __m256d flat = _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_EQ_OQ), _mm256_cmp_pd(y, zero, _CMP_EQ_OQ));
        // The flat lanes' 64-bit masks narrowed to 32 bits.
        const __m128 flat32 = _mm_castsi128_ps(_mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(flat), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6))));
        const __m128 partX = _mm256_cvtpd_ps(_mm256_div_pd(x, length));
        const __m128 partY = _mm256_cvtpd_ps(_mm256_div_pd(y, length));
        const __m128 partZ = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(-112680.0), length));
        // Clearing the flat lanes gives +0 even where a slope of -0.0 left a negative zero in the
        // quotient.
        _mm_storeu_ps(nx + i, _mm_andnot_ps(flat32, partX));
        _mm_storeu_ps(ny + i, _mm_andnot_ps(flat32, partY));
        _mm_storeu_ps(nz + i, _mm_blendv_ps(partZ, _mm_set1_ps(-1.0f), flat32));
    }
    // The 0 to 3 pixels left start a run of their own: the baseline form works out its first pixel
    // without looking at the one before.
    ReliefNormalsBaseline(nx + i, ny + i, nz + i, gx + i, gy + i, count - i);
}

#endif

#if defined(PX_RELIEF_NORMALS_AVX512)

#define PX_AVX512 __attribute__((target("avx512f")))

// Eight pixels per step (relieflanes::Normals), the rest by the baseline form.
PX_AVX512 void ReliefNormalsAVX512(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 x, y, z;
        relieflanes::Normals(_mm512_loadu_pd(gx + i), _mm512_loadu_pd(gy + i), &x, &y, &z);
        _mm256_storeu_ps(nx + i, x);
        _mm256_storeu_ps(ny + i, y);
        _mm256_storeu_ps(nz + i, z);
    }
    ReliefNormalsBaseline(nx + i, ny + i, nz + i, gx + i, gy + i, count - i);
}

#undef PX_AVX512

#endif

void ReliefNormals(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count)
{
#if defined(PX_RELIEF_NORMALS_AVX512)
    // The static is set once, on the first call, so later calls cost only an indirect call. The
    // extras count only once the AVX2 forms are chosen.
    static const auto form = ChosenSimdForms() != SimdForms::AVX2 ? ReliefNormalsBaseline
        : ChosenAVX512Extras()                                    ? ReliefNormalsAVX512
                                                                  : ReliefNormalsAVX2;
#elif defined(PX_RELIEF_NORMALS_AVX2)
    static const auto form = ChosenSimdForms() == SimdForms::AVX2 ? ReliefNormalsAVX2 : ReliefNormalsBaseline;
#else
    static const auto form = ReliefNormalsBaseline;
#endif
    form(nx, ny, nz, gx, gy, count);
}
