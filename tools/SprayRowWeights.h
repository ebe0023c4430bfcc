#pragma once

#include <climits>
#include <cstdint>

// The airbrush's continuous spray along one row of its footprint: the coverage weight w = round(v F) of
// each cell, v from the profile shaped by the tilt's bias and the hardness. Worked out for a whole row
// before its cells are visited, so that the wide form takes eight cells a step. The AVX2 form gives the
// baseline's weights bit for bit (the same single-precision operations in the same order, no fused
// multiply-add); ChosenSimdForms picks it where the processor runs it.
// The weights are then laid on the row's transit values (LayCoverageRow), eight a step in the same way.
// Threads: pure functions of their arguments; any thread.
namespace spray {

struct RowWeightInputs {
    float x0 { 0 }; // the spray's centre column
    float dy { 0 }; // the centre's row minus the row's
    int32_t left { 0 }; // the canvas column of the row's first cell
    float k { 0 }; // the scale that puts the footprint's edge at the profile's last index
    float s { 0 }, c { 0 }; // the sine and cosine of the spray direction
    float t { 1 }; // the tilt factor
    float edge { 0 }; // the profile's last entry, taken off every entry
    float hardness { 0 };
    float flow { 0 }; // F, 0..65535
    const float* profile { nullptr };
    int32_t profileLast { 0 }; // the profile's last index
};

// The weights of count cells from in.left into w; a weight not above 0 lays nothing there.
void SprayRowWeights(const RowWeightInputs& in, int32_t* w, int32_t count);

// The cells [*first, *end) of the count from in.left whose q (as the weights round it) can lie inside
// the profile: every cell outside gives a weight of 0. Found from q as a quadratic in the column, in
// double precision, past the profile's last index by a margin far wider than single precision's
// rounding, so no cell that takes a weight is left out. Inputs that are not finite give the whole row.
void SprayRowChord(const RowWeightInputs& in, int32_t count, int32_t* first, int32_t* end);

// The changed columns of a row: first and last widen to every column whose value changed.
struct LaidSpan {
    int32_t first { INT32_MAX };
    int32_t last { -1 };
};

// Lays w[i] (where above 0) on values[i] for i < count by LayCoverage, the cells being columns x0 ...
// x0 + count - 1; every column whose value changed joins *span.
void LayCoverageRow(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span);
// Whether some w[i], i < count, is above 0.
bool AnyWeight(const int32_t* w, int32_t count);

// The baseline form alone, and the AVX2 form alone (leading whole groups of eight; returns how many
// cells that is). The AVX2 form must be called only where ProcessorRunsAVX2.
void SprayRowWeightsBaseline(const RowWeightInputs& in, int32_t* w, int32_t count);
void LayCoverageRowBaseline(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_SPRAY_ROWS_AVX2 1
int32_t SprayRowWeightsAVX2(const RowWeightInputs& in, int32_t* w, int32_t count);
// Leading whole groups of eight cells; returns how many cells that is.
int32_t LayCoverageRowAVX2(uint16_t* values, const int32_t* w, int32_t count, int32_t x0, LaidSpan* span);
#endif

} // namespace spray
