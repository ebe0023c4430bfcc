#include <imaging/CDistortion.h>

#include <foundation/ResultCode.h>

#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PX_DISTORTION_AVX2 1
#endif

namespace CDistortion {

namespace {

    float Cross(const vCRPoint& u, const vCRPoint& v)
    {
        return u.x * v.y - u.y * v.x;
    }

    vCRPoint Minus(const vCRPoint& u, const vCRPoint& v)
    {
        return { u.x - v.x, u.y - v.y };
    }

    // A double coordinate narrowed to single precision for the range test; values far outside
    // (infinite, not a number, beyond the float range) become 2, which the test refuses as well.
    float Narrow(double v)
    {
        return v >= -1.0 && v <= 2.0 ? static_cast<float>(v) : 2.0f;
    }

    bool InUnit(float v)
    {
        // Not a number fails both comparisons.
        return v >= 0.0f && v <= 1.0f;
    }

    // (s, t) in the unit square to the source rectangle, or the marker when either is outside it.
    vCRPoint ToSource(float s, float t, float left, float top, float width, float height)
    {
        if (!InUnit(s) || !InUnit(t))
            return kFarAway;
        return { left + s * width, top + t * height };
    }

    // The position of q across a source side of length size from its start; a side of length 0 (a source
    // one pixel wide drawn as a line) puts every point at its start rather than dividing by zero.
    float UnitAlong(float q, float start, float size)
    {
        return size != 0.0f ? (q - start) / size : 0.0f;
    }

    // The bilinear blend of the corners at (s, t): (1 - t)((1 - s) P0 + s P1) + t((1 - s) P3 + s P2).
    vCRPoint BlendCorners(const vCRPoint* quad, float s, float t)
    {
        const float top = 1.0f - t;
        const float left = 1.0f - s;
        return { top * (left * quad[0].x + s * quad[1].x) + t * (left * quad[3].x + s * quad[2].x),
            top * (left * quad[0].y + s * quad[1].y) + t * (left * quad[3].y + s * quad[2].y) };
    }

} // namespace

int32_t Invert2x2(float* m)
{
    const float det = m[0] * m[3] - m[2] * m[1];
    if (det == 0.0f)
        return kResultBadArgument;
    const float inverse = 1.0f / det;
    const float a = m[0];
    m[0] = m[3] * inverse;
    m[1] = -m[1] * inverse;
    m[2] = -m[2] * inverse;
    m[3] = a * inverse;
    return kResultOK;
}

CPerspective::CPerspective(const vCRPoint* quad, const vCRRect& source)
    : m_width(source.right - source.left)
    , m_height(source.bottom - source.top)
    , m_left(source.left)
    , m_top(source.top)
    , m_p0(quad[0])
{
    for (int32_t i = 0; i < 4; ++i)
        m_quad[i] = quad[i];
    const vCRPoint e1 = Minus(quad[1], quad[0]);
    const vCRPoint e3 = Minus(quad[3], quad[0]);
    m_edges[0] = e1.x;
    m_edges[1] = e3.x;
    m_edges[2] = e1.y;
    m_edges[3] = e3.y;
    for (int32_t i = 0; i < 4; ++i)
        m_inverse[i] = m_edges[i];
    // P0, P1 and P3 on one line: the edges span no plane and nothing maps back.
    if (Invert2x2(m_inverse) != kResultOK) {
        m_degenerate = true;
        return;
    }
    // (U, V) = M^-1 (P2 - P0): P2 in the coordinates of the edges at P0.
    const vCRPoint d = Minus(quad[2], quad[0]);
    const float u = m_inverse[0] * d.x + m_inverse[1] * d.y;
    const float v = m_inverse[2] * d.x + m_inverse[3] * d.y;
    const float sum = u + v - 1.0f;
    // P2 on an edge line through P0, or on the line through P1 and P3: the coefficients would divide
    // by zero.
    if (u == 0.0f || v == 0.0f || sum == 0.0f) {
        m_degenerate = true;
        return;
    }
    m_a = (v - 1.0f) / u;
    m_b = (u - 1.0f) / v;
    m_aPlusOne = m_a + 1.0f;
    m_bPlusOne = m_b + 1.0f;
    m_g = (1.0f - v) / sum;
    m_h = (1.0f - u) / sum;
    m_p = u / sum;
    m_r = v / sum;
    if (!std::isfinite(m_a) || !std::isfinite(m_b) || !std::isfinite(m_g) || !std::isfinite(m_h))
        m_degenerate = true;
}

vCRPoint CPerspective::MapToSource(const vCRPoint& q) const
{
    if (m_degenerate)
        return kFarAway;
    // (m, n) = M^-1 (q - P0); w = a m + b n + 1; s = m (1/w)(a + 1), t = n (1/w)(b + 1)
    const vCRPoint d = Minus(q, m_p0);
    const float m = m_inverse[0] * d.x + m_inverse[1] * d.y;
    const float n = m_inverse[2] * d.x + m_inverse[3] * d.y;
    const float w = m_a * m + m_b * n + 1.0f;
    const float inverse = 1.0f / w;
    const float s = m * inverse * m_aPlusOne;
    const float t = n * inverse * m_bPlusOne;
    return ToSource(s, t, m_left, m_top, m_width, m_height);
}

#if defined(PX_DISTORTION_AVX2)
namespace {

    // The perspective map of eight points (x0 + i, y) at a time, MapToSource's operations lane by lane;
    // returns how many points that is.
    struct PerspectiveLanes {
        float p0x, p0y, inverse[4], a, b, aPlusOne, bPlusOne, left, top, width, height;
    };

    __attribute__((target("avx2"))) int32_t MapRowAVX2(
        const PerspectiveLanes& k, int32_t x0, float y, int32_t count, vCRPoint* out)
    {
        const __m256 dy = _mm256_set1_ps(y - k.p0y);
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
        const __m256 far = _mm256_set1_ps(kFarAway.x);
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m256 qx = _mm256_cvtepi32_ps(
                _mm256_add_epi32(_mm256_set1_epi32(x0 + i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
            const __m256 dx = _mm256_sub_ps(qx, _mm256_set1_ps(k.p0x));
            const __m256 m = _mm256_add_ps(
                _mm256_mul_ps(_mm256_set1_ps(k.inverse[0]), dx), _mm256_mul_ps(_mm256_set1_ps(k.inverse[1]), dy));
            const __m256 n = _mm256_add_ps(
                _mm256_mul_ps(_mm256_set1_ps(k.inverse[2]), dx), _mm256_mul_ps(_mm256_set1_ps(k.inverse[3]), dy));
            const __m256 w = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(k.a), m), _mm256_mul_ps(_mm256_set1_ps(k.b), n)), one);
            const __m256 inverse = _mm256_div_ps(one, w);
            const __m256 s = _mm256_mul_ps(_mm256_mul_ps(m, inverse), _mm256_set1_ps(k.aPlusOne));
            const __m256 t = _mm256_mul_ps(_mm256_mul_ps(n, inverse), _mm256_set1_ps(k.bPlusOne));
            // Not a number fails every compare, as InUnit.
            const __m256 inside
                = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(s, zero, _CMP_GE_OQ), _mm256_cmp_ps(s, one, _CMP_LE_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GE_OQ), _mm256_cmp_ps(t, one, _CMP_LE_OQ)));
            const __m256 sx = _mm256_blendv_ps(
                far, _mm256_add_ps(_mm256_set1_ps(k.left), _mm256_mul_ps(s, _mm256_set1_ps(k.width))), inside);
            const __m256 sy = _mm256_blendv_ps(
                far, _mm256_add_ps(_mm256_set1_ps(k.top), _mm256_mul_ps(t, _mm256_set1_ps(k.height))), inside);
            // Interleaved as points: (x, y) pairs of lanes 0..3, then 4..7.
            const __m256 low = _mm256_unpacklo_ps(sx, sy), high = _mm256_unpackhi_ps(sx, sy);
            float* to = &out[i].x;
            _mm256_storeu_ps(to, _mm256_permute2f128_ps(low, high, 0x20));
            _mm256_storeu_ps(to + 8, _mm256_permute2f128_ps(low, high, 0x31));
        }
        return i;
    }

} // namespace
#endif

void CPerspective::MapRowToSource(SimdForms forms, int32_t x0, float y, int32_t count, vCRPoint* out) const
{
    int32_t done = 0;
#if defined(PX_DISTORTION_AVX2)
    if (forms == SimdForms::AVX2 && !m_degenerate) {
        const PerspectiveLanes lanes { m_p0.x, m_p0.y, { m_inverse[0], m_inverse[1], m_inverse[2], m_inverse[3] }, m_a,
            m_b, m_aPlusOne, m_bPlusOne, m_left, m_top, m_width, m_height };
        done = MapRowAVX2(lanes, x0, y, count, out);
    }
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i)
        out[i] = MapToSource(vCRPoint { static_cast<float>(x0 + i), y });
}

vCRPoint CPerspective::MapToDest(const vCRPoint& q) const
{
    const float s = UnitAlong(q.x, m_left, m_width);
    const float t = UnitAlong(q.y, m_top, m_height);
    // A degenerate quadrilateral has no projective frame; its corners still blend bilinearly.
    if (m_degenerate)
        return BlendCorners(m_quad, s, t);
    // w = g s + h t + 1; m = p s / w, n = r t / w; result P0 + m e1 + n e3
    const float w = m_g * s + m_h * t + 1.0f;
    const float inverse = 1.0f / w;
    const float m = m_p * s * inverse;
    const float n = m_r * t * inverse;
    return { m_p0.x + m * m_edges[0] + n * m_edges[1], m_p0.y + m * m_edges[2] + n * m_edges[3] };
}

CBilinear::CBilinear(const vCRPoint* quad, const vCRRect& source)
    : m_e1(Minus(quad[1], quad[0]))
    , m_e3(Minus(quad[3], quad[0]))
    , m_c { quad[0].x + quad[2].x - quad[1].x - quad[3].x, quad[0].y + quad[2].y - quad[1].y - quad[3].y }
    , m_A(static_cast<double>(Cross(m_e1, m_e3)))
    , m_B(static_cast<double>(Cross(m_e1, m_c)))
    , m_C(Cross(m_e3, m_c))
    , m_width(source.right - source.left)
    , m_height(source.bottom - source.top)
    , m_left(source.left)
    , m_top(source.top)
{
    for (int32_t i = 0; i < 4; ++i)
        m_quad[i] = quad[i];
}

vCRPoint CBilinear::MapToDest(const vCRPoint& q) const
{
    return BlendCorners(m_quad, UnitAlong(q.x, m_left, m_width), UnitAlong(q.y, m_top, m_height));
}

vCRPoint CBilinear::MapToSource(const vCRPoint& q) const
{
    // d = P0 - q; E = cross(d, e3), F = cross(d, e1); the source coordinate s solves
    // k2 s^2 + k1 s + k0 = 0 with k2 = A B, k1 = A^2 + B E - C F, k0 = A E; then t = F / (A + B s).
    const vCRPoint d = Minus(m_quad[0], q);
    const double e = static_cast<double>(Cross(d, m_e3));
    const double f = static_cast<double>(Cross(d, m_e1));
    const double c = static_cast<double>(m_C);
    const double k2 = m_A * m_B;
    const double k1 = m_A * m_A + m_B * e - c * f;
    const double k0 = m_A * e;
    auto tFor = [this, f](double s) { return f / (m_A + m_B * s); };
    if (std::fabs(k2) > 1e-9) {
        const double disc = k1 * k1 - 4.0 * k2 * k0;
        // A double root (disc = 0) lies on the fold of the map: no point maps there.
        if (!(disc > 0.0))
            return kFarAway;
        const double root = std::sqrt(disc);
        double s = (-k1 - root) / (2.0 * k2);
        double t = tFor(s);
        if (InUnit(Narrow(s)) && InUnit(Narrow(t)))
            return ToSource(Narrow(s), Narrow(t), m_left, m_top, m_width, m_height);
        s = (root - k1) / (2.0 * k2);
        t = tFor(s);
        return ToSource(Narrow(s), Narrow(t), m_left, m_top, m_width, m_height);
    }
    // A parallelogram, or nearly: the map is affine. k1 = 0 (a collapsed quadrilateral) gives no
    // finite s and so the marker.
    const double s = -k0 / k1;
    return ToSource(Narrow(s), Narrow(tFor(s)), m_left, m_top, m_width, m_height);
}

} // namespace CDistortion
