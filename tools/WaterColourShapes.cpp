/*
 * Fills a row's wetness, then the deposit shapes computed from it. Each dispatcher lets the AVX2
 * form take the leading groups of eight and hands the scalar form the rest: of 19 cells, 16 and 3.
 * Both forms must keep the same order of operations, or a seam would show between them.
 */
#include <tools/WaterColourShapes.h>

#include <imaging/SimdForms.h>

#include <algorithm>
#include <cmath>

namespace watershape {

void RowShapesBaseline(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float dx = static_cast<float>(in.left + i) - in.cx;
        const float f = Falloff(std::sqrt(dx * dx + in.dy * in.dy), in.r);
        const float w = in.flat ? 1.0f : static_cast<float>(wet[i]) / 65535.0f;
        const Shape shape = ShapeAt(f, w, in.rim2, in.rim3);
        out.f[i] = shape.f;
        out.v[i] = shape.v;
        out.rimW[i] = shape.rimW;
        const float f2 = shape.f * shape.f;
        const float f4 = f2 * f2;
        const float fv = shape.f * shape.v;
        out.tint[i] = 255.0f * f4 * shape.rimW;
        out.scale[i] = f2 * shape.v;
        // V is negative where w < 0.5, but squaring drops the sign: w = 0 at F = 1 gives e = 0.06,
        // V about -8.3, and the weight is held to 256.
        out.weight[i] = std::clamp(brushmath::Nearest(255.0f * fv * fv), 0, 256);
    }
}

void WetRowBaseline(const WetInputs& in, int32_t* wet, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int64_t m = brushmath::MoveToward(in.top[i], in.bottom[i], in.fy);
        const int32_t g = in.grain ? PaperAbove(in.grain[i], in.strength, in.lo, in.hi) : 0;
        // The 64-bit m keeps 65535 x 65536 from overflowing; the result goes below 0 where the
        // paper exceeds the wetness.
        wet[i] = static_cast<int32_t>((m * in.depletion) >> 16) - g;
    }
}

void WetRow(const WetInputs& in, int32_t* wet, int32_t count)
{
    int32_t done = 0;
#if defined(PX_WATER_SHAPES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = WetRowAVX2(in, wet, count);
#endif
    if (done == count)
        return;
    WetInputs rest = in;
    rest.top += done;
    rest.bottom += done;
    // Null must stay null, as it means no paper.
    rest.grain = in.grain ? in.grain + done : nullptr;
    WetRowBaseline(rest, wet + done, count - done);
}

void RowShapes(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count)
{
    int32_t done = 0;
#if defined(PX_WATER_SHAPES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = RowShapesAVX2(in, wet, out, count);
#endif
    if (done == count)
        return;
    RowInputs rest = in;
    rest.left = in.left + done;
    // A flat wash leaves wet unread, so the pointer is not advanced.
    RowShapesBaseline(rest, in.flat ? wet : wet + done, out.From(done), count - done);
}

} // namespace watershape
