#pragma once

#include <tools/BrushMath.h>

#include <algorithm>
#include <cstdint>

// The watercolour deposit along one row: for each cell of a run of columns, its wetness (the wet mask
// less the paper), the falloff F of its distance from the dab's centre and the rim's V and W at its
// wetness. Worked out for the row's whole chord before the cells are laid, so that the wide forms take
// eight cells a step. The AVX2 forms give the baseline's values bit for bit (the same integer and
// single-precision operations in the same order, no fused multiply-add, both sides of each choice worked
// out and the cell's side kept); ChosenSimdForms picks them where the processor runs them.
// Threads: pure functions of their arguments; any thread.
namespace watershape {

// The deposit's shape at one cell: the falloff F, and the rim's V and W.
struct Shape {
    float f, v, rimW;
};

// F: 1 within r / 2 of the centre, then down to 0 at r, at distance delta.
inline float Falloff(float delta, float r)
{
    const float half = r / 2.0f;
    return delta <= half ? 1.0f : 1.0f - std::min(1.0f, 2.0f * (delta - half) / r);
}

// The rim at wetness w: e = (0.5 - 0.38 F) 0.5 and theta = 0.5 + e. Below theta V = (w - 0.5) / e and
// W = A3 V; above it V = 1 and W falls from A3 to 0 over A2 (1 - theta). e >= 0.06 and 1 - theta >= 0.25,
// so neither division reaches 0.
inline Shape ShapeAt(float f, float w, float rim2, float rim3)
{
    const float e = (0.5f - 0.38f * f) * 0.5f;
    const float theta = 0.5f + e;
    float v = 1.0f, rimW = 0;
    if (w < theta) {
        v = (w - 0.5f) / e;
        rimW = rim3 * v;
    } else if (w < theta + rim2 * (1.0f - theta)) {
        rimW = rim3 - rim3 * (w - theta) / (rim2 * (1.0f - theta));
    }
    return { f, v, rimW };
}

// The paper above the range's floor lo, 0 .. hi - lo, of the grain value under a cell.
inline int32_t PaperAbove(int32_t grainValue, int32_t strength, int32_t lo, int32_t hi)
{
    const int32_t value = strength < 0 ? grainValue - 255 : grainValue;
    return brushmath::Between(((value * strength) >> 8) - lo, 0, hi - lo);
}

struct WetInputs {
    const int32_t* top { nullptr }; // each cell's upper mask row mixed across (0..65535)
    const int32_t* bottom { nullptr }; // and its lower one
    int32_t fy { 0 }; // the row's 8-bit fraction between them
    int32_t depletion { 65536 }; // D, 0..65536
    const uint8_t* grain { nullptr }; // each cell's grain sample; null: no paper
    int32_t strength { 0 }, lo { 0 }, hi { 0 }; // the paper's strength and range
};

// The wetness m' - g of count cells: m' = (top moved toward bottom by fy) D >> 16 (as
// CWaterColour::MaskRow::Down), g the paper above the floor (0 without grain).
void WetRow(const WetInputs& in, int32_t* wet, int32_t count);

struct RowInputs {
    float cx { 0 }; // the dab's centre column
    float dy { 0 }; // the row less the centre's row
    float r { 0 }; // the dab's radius
    float rim2 { 0 }, rim3 { 0 }; // the rim parameters A2 and A3
    int32_t left { 0 }; // the column of the run's first cell
    bool flat { false }; // a flat wash: every cell's wetness is 1
};

// Where the shapes of a run go: cell i's F, V and W at f[i], v[i] and rimW[i], and the terms its pigment
// deposit takes: its alpha is nearest(tint[i] + scale[i] A_P) with tint = 255 F^4 W and scale = F^2 V,
// and the cell moves toward it by weight[i] = nearest(255 (F V)^2) held to 0..256.
struct RowOutputs {
    float* f;
    float* v;
    float* rimW;
    float* tint;
    float* scale;
    int32_t* weight;
    RowOutputs From(int32_t i) const { return { f + i, v + i, rimW + i, tint + i, scale + i, weight + i }; }
};

// The shapes of count cells from in.left: F at distance sqrt((x - cx)^2 + dy^2) and the rim at wetness
// wet[i] / 65535 (1 in a flat wash, wet unread), with their deposit terms.
void RowShapes(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count);

// The baseline form alone, and the AVX2 form alone (leading whole groups of eight; returns how many
// cells that is). The AVX2 form must be called only where ProcessorRunsAVX2.
void RowShapesBaseline(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count);
void WetRowBaseline(const WetInputs& in, int32_t* wet, int32_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_WATER_SHAPES_AVX2 1
int32_t RowShapesAVX2(const RowInputs& in, const int32_t* wet, RowOutputs out, int32_t count);
int32_t WetRowAVX2(const WetInputs& in, int32_t* wet, int32_t count);
#endif

} // namespace watershape
