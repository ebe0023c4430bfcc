#include <tools/TubeRidges.h>

#include <imaging/SimdForms.h>

#include <cmath>

namespace tuberidge {

float SineShape(float y, float divisor)
{
    const double sine = std::fabs(std::sin(static_cast<double>(y) / static_cast<double>(divisor)));
    return static_cast<float>(sine * sine * (3.0 - 2.0 * sine));
}

void SineShapesBaseline(const float* y, float divisor, int32_t count, float* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = SineShape(y[i], divisor);
}

void SineShapes(const float* y, float divisor, int32_t count, float* out)
{
    int32_t done = 0;
#if defined(PX_TUBE_SINES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = SineShapesAVX2(y, divisor, count, out);
#endif
    SineShapesBaseline(y + done, divisor, count - done, out + done);
}

} // namespace tuberidge
