/*
 * Computes the paint tube's ridge terms over a run of cells: noise inputs first, then a smoothed
 * sine of the ridge coordinate, and last the paint amounts raised by both. The n3 and f of the
 * first step feed the last one. Each dispatcher lets the AVX2 form go first and gives the baseline
 * the cells from its returned count on, or the whole run when that form is not chosen.
 */
#include <tools/TubeRidges.h>

#include <imaging/SimdForms.h>
#include <tools/BiasCurve.h>
#include <tools/BrushMath.h>

#include <cmath>

namespace tuberidge {

void RidgeInputsBaseline(const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f)
{
    using brushmath::Nearest;
    // Two runs of one seed, since each keeps the hashes of its own coordinate; sharing one would
    // give the same values but keep rehashing.
    Noise1Run alongRidge(dab.seed), acrossRidge(dab.seed);
    Noise2Run bead(dab.seed);
    for (int32_t i = 0; i < count; ++i) {
        const float length = dab.travelled + cells.u[i] * dab.segment;
        const float n2 = static_cast<float>(alongRidge.At(Nearest(length * dab.alongScale)));
        y[i] = length + cells.w[i] * (cells.cosine[i] + n2 / 300000.0f);
        n3[i] = static_cast<float>(acrossRidge.At(Nearest(8000.0f * y[i] - dab.acrossShift)));
        f[i] = static_cast<float>(
                   bead.At(Nearest(300.0f * length), Nearest(20000.0f * (cells.v[i] - 0.5f) * cells.w[i])))
            / 65535.0f;
    }
}

void RidgeInputs(const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f)
{
    int32_t done = 0;
#if defined(PX_TUBE_RIDGES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = RidgeInputsAVX2(dab, cells, count, y, n3, f);
#endif
    const RidgeCells rest { cells.u + done, cells.v + done, cells.w + done, cells.cosine + done };
    RidgeInputsBaseline(dab, rest, count - done, y + done, n3 + done, f + done);
}

void RidgedAmountsBaseline(
    const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount)
{
    for (int32_t i = 0; i < count; ++i) {
        // Bias lifts the middle: f = 0.5 gives 0.8, so 409.6 of the full 512.
        float ridge = 512.0f * Bias(f[i], 0.8f);
        // Starts from zero at p = 0.5, so the ridge grows without a jump.
        if (p[i] > 0.5f)
            ridge += (p[i] - 0.5f) * 0.25f * static_cast<float>(amount[i]) * shape[i] * n3[i] / 65536.0f;
        const int32_t ridged = amount[i] + brushmath::Nearest(ridge);
        amount[i] = ridged < 0 ? 0 : ridged;
    }
}

void RidgedAmounts(const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount)
{
    int32_t done = 0;
#if defined(PX_TUBE_RIDGES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = RidgedAmountsAVX2(f, p, shape, n3, count, amount);
#endif
    // Amounts change in place, so a cell passed over twice would be raised twice.
    RidgedAmountsBaseline(f + done, p + done, shape + done, n3 + done, count - done, amount + done);
}

float SineShape(float y, float divisor)
{
    // The smoothstep flattens the sharp crease |sin| has at zero; a sine of 0.5 stays 0.5.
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
