#include <tools/SprayRowWeights.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>
#include <tools/SprayShaping.h>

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
