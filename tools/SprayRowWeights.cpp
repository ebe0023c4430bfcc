#include <tools/SprayRowWeights.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>
#include <tools/SprayShaping.h>

#include <cmath>

namespace spray {

void SprayRowWeightsBaseline(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    using brushmath::Nearest;
    const float k = in.k, s = in.s, c = in.c, t = in.t, dy = in.dy, h = in.hardness;
    for (int32_t i = 0; i < count; ++i) {
        w[i] = 0;
        // a = K (dx s + dy c) along the tilt, b = K (dx c - dy s) across; q = round(b^2 + t a^2).
        const float dx = in.x0 - static_cast<float>(in.left + i);
        const float along = k * (dx * s + dy * c);
        const float across = k * (dx * c - dy * s);
        const int32_t q = Nearest(across * across + t * along * along);
        if (q > in.profileLast || q < 0)
            continue;
        // G = a / 399.995 + t^2 (0.5 - a / 399.995) in 0..1: thin on the short side, thick on the
        // long one; v = bias(profile[q] - E, G); hardness sharpens v, and h = 1 makes it 0 or 1.
        const float shift = along / 399.995f;
        float g = shift + t * t * (0.5f - shift);
        g = g < 0 ? 0 : (g > 1.0f ? 1.0f : g);
        float v = Bias(in.profile[q] - in.edge, g);
        if (h > 0) {
            v = Gain(Bias(v, 0.5f + 0.495f * h), 0.5f - 0.495f * h);
            if (h == 1.0f)
                v = v >= 0.5f ? 1.0f : 0.0f;
        }
        w[i] = Nearest(v * in.flow);
    }
}

void SprayRowChord(const RowWeightInputs& in, int32_t count, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = count;
    // q = a dx^2 + b dx + e over dx = x0 - column, less the largest q kept: the last index, its rounding
    // half and a margin of a thousandth (single precision errs by about a ten-millionth of q's terms).
    const double k = in.k, s = in.s, c = in.c, t = in.t, dy = in.dy, x0 = in.x0;
    const double kk = k * k, last = static_cast<double>(in.profileLast);
    const double a = kk * (c * c + t * s * s);
    const double b = 2.0 * kk * dy * s * c * (t - 1.0);
    const double e = kk * dy * dy * (s * s + t * c * c) - (last + 1.0 + 1e-3 * last);
    const double discriminant = b * b - 4.0 * a * e;
    if (!std::isfinite(a) || !(a > 0) || !std::isfinite(b) || !std::isfinite(discriminant) || !std::isfinite(x0))
        return;
    if (discriminant < 0) {
        *end = 0;
        return;
    }
    const double root = std::sqrt(discriminant);
    const double dxLow = (-b - root) / (2.0 * a), dxHigh = (-b + root) / (2.0 * a);
    // A column more at each end besides the rounding outward.
    const double lo = std::floor(x0 - dxHigh - static_cast<double>(in.left)) - 1.0;
    const double hi = std::ceil(x0 - dxLow - static_cast<double>(in.left)) + 2.0;
    *first = !(lo > 0) ? 0 : (lo >= count ? count : static_cast<int32_t>(lo));
    *end = !(hi > *first) ? *first : (hi >= count ? count : static_cast<int32_t>(hi));
}

void LayCoverageRowBaseline(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span)
{
    for (int32_t i = 0; i < count; ++i) {
        if (w[i] <= 0)
            continue;
        const uint16_t value = LayCoverage(values[i], w[i]);
        if (value != values[i]) {
            values[i] = value;
            span->first = x0 + i < span->first ? x0 + i : span->first;
            span->last = x0 + i > span->last ? x0 + i : span->last;
        }
    }
}

bool AnyWeight(const int32_t* w, int32_t count)
{
    int32_t any = 0;
    for (int32_t i = 0; i < count; ++i)
        any |= w[i] > 0 ? 1 : 0;
    return any != 0;
}

void LayCoverageRow(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span)
{
    int32_t done = 0;
#if defined(PX_SPRAY_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = LayCoverageRowAVX2(values, w, count, x0, span);
#endif
    LayCoverageRowBaseline(values + done, w + done, count - done, x0 + done, span);
}

void SprayRowWeights(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    int32_t done = 0;
#if defined(PX_SPRAY_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = SprayRowWeightsAVX2(in, w, count);
#endif
    if (done == count)
        return;
    RowWeightInputs rest = in;
    rest.left = in.left + done;
    SprayRowWeightsBaseline(rest, w + done, count - done);
}

} // namespace spray
