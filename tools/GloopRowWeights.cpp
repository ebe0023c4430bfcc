#include <tools/GloopRowWeights.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>

namespace gloop {

void RowWeightsBaseline(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    using brushmath::Nearest;
    const float k = in.k, t = in.tilt, t2 = in.tilt * in.tilt;
    for (int32_t x = 0; x < count; ++x) {
        w[x] = 0;
        // a = K (dxp s + dyp c) along the tilt, b = K (dxp c - dyp s) across; q = nearest(b^2 + T a^2);
        // beyond 9999 the pixel is outside the dab.
        const float dxp = in.px - static_cast<float>(in.left + x);
        const float a = k * (dxp * in.sine + in.dyp * in.cosine);
        const float b = k * (dxp * in.cosine - in.dyp * in.sine);
        const int32_t q = Nearest(b * b + t * a * a);
        if (q > kLastDistance)
            continue;
        // The falloff f bent by the bias position G = a / 200 + T^2 (0.5 - a / 200) (held at least
        // kMinBias): v = f / ((1 - f) (1 / G - 2) + 1). G = 0.5 leaves f, a larger G thickens. With G
        // above 0.5 the divisor falls to 0 and below as f falls: v then saturates at 1.
        const float f = in.falloff[q < 0 ? 0 : q];
        float g = a / 200.0f + t2 * (0.5f - a / 200.0f);
        g = g > kMinBias ? g : kMinBias;
        const float divisor = (1.0f - f) * (1.0f / g - 2.0f) + 1.0f;
        float v = divisor > 0 ? f / divisor : 1.0f;
        if (in.grain)
            v -= in.grain[x];
        v = !(v > 0) ? 0.0f : (v > 1.0f ? 1.0f : v);
        w[x] = Nearest(v * in.amount);
    }
}

void RowWeights(const RowWeightInputs& in, int32_t* w, int32_t count)
{
    int32_t done = 0;
#if defined(PX_GLOOP_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = RowWeightsAVX2(in, w, count);
#endif
    if (done == count)
        return;
    RowWeightInputs rest = in;
    rest.left = in.left + done;
    rest.grain = in.grain ? in.grain + done : nullptr;
    RowWeightsBaseline(rest, w + done, count - done);
}

} // namespace gloop
