#pragma once

#include <cstdint>

// The gloop pen's dab along one row of its footprint: the coverage weight w = round(v amount) of each
// cell, v the falloff at the tilt-scaled distance bent by the tilt's bias, less the cell's grain term,
// held to 0..1. Worked out for a whole row before its cells are visited, so that the wide form takes
// eight cells a step. The AVX2 form gives the baseline's weights bit for bit (the same single-precision
// operations in the same order, no fused multiply-add); ChosenSimdForms picks it where the processor
// runs it.
// Threads: pure functions of their arguments; any thread.
namespace gloop {

struct RowWeightInputs {
    float px { 0 }; // the dab's centre column
    float dyp { 0 }; // the centre's row minus the row's
    int32_t left { 0 }; // the canvas column of the row's first cell
    float k { 0 }; // 100 / the half size: scaled distances index the falloff in hundredths
    float sine { 0 }, cosine { 0 }; // of the dab's direction
    float tilt { 1 }; // T, kMinTilt..1
    float amount { 0 };
    const float* falloff { nullptr }; // 10000 entries
    // The cells' grain terms (g gs - mid) / 150000 to take off v, or null over flat paper.
    const float* grain { nullptr };
};

// The smallest bias position G: 1 / G divides by it.
inline constexpr float kMinBias = 1.0f / 1024.0f;
// Scaled squared distances beyond this lie outside the dab.
inline constexpr int32_t kLastDistance = 9999;

// The columns [*first, *end) of the count cells from in.left that can lie inside the footprint: every
// cell outside them has a scaled squared distance beyond kLastDistance, so its weight is 0. The bounds
// come from the footprint's ellipse, solved in double with a margin of 1% and two columns, wide enough
// for the single-precision rounding of the weights' distances; inputs that leave it undefined give
// the whole row.
void RowReach(const RowWeightInputs& in, int32_t count, int32_t* first, int32_t* end);

// The weights of count cells from in.left into w; a weight not above 0 lays nothing there.
void RowWeights(const RowWeightInputs& in, int32_t* w, int32_t count);

// Lays count weights w into count 16-bit coverage values v: new = v + ((65535 - v) w) >> 16, at most
// 65535 (a dab covers a share of what is still uncovered); a weight not above 0 lays nothing, one above
// 65535 covers all. Answers the first and last index whose value changed and reached threshold in
// *first and *last (*last < 0: none). The SSE2 form takes eight values a step and gives the same values.
void CoverValues(uint16_t* v, const int32_t* w, int32_t count, int32_t threshold, int32_t* first, int32_t* last);
void CoverValuesBaseline(
    uint16_t* v, const int32_t* w, int32_t count, int32_t threshold, int32_t* first, int32_t* last);

// The baseline form alone, and the AVX2 form alone (leading whole groups of eight; returns how many
// cells that is). The AVX2 form must be called only where ProcessorRunsAVX2.
void RowWeightsBaseline(const RowWeightInputs& in, int32_t* w, int32_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_GLOOP_ROWS_AVX2 1
int32_t RowWeightsAVX2(const RowWeightInputs& in, int32_t* w, int32_t count);
#endif

} // namespace gloop
