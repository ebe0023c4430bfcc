#pragma once

#include <cstdint>

// The alpha the pen's nib lays on a cell (the dab's steps 2 to 8), for a run of cells at once. Each cell
// brings its nib's alpha and R + G + B, its coverage, the ink amount a, the pressure factor P, its
// height above the paper range's low end (rise) and the range's divisor (den, at least 1); the dab
// brings the wetness, Opaque Ink and the narrow line's width scale. With base = A coverage a:
//   B0 = base / 256 (times the scale for a narrow line); X = base / 255, or coverage a with Opaque Ink;
//   D = 0.7 + 0.3 P; F = max(0, D - (0.7 - rise / den - P a)) / D;
//   Y = min(210, B0 max(0.2, P) F^2); alpha = Y + wet (min(210, X) - Y);
//   Opaque Ink scales it by 1.2142857, a light nib (R + G + B > 384) without it by 1 - (sum - 384) / 384.
// The AVX2 form gives the baseline's alphas bit for bit (the same single-precision operations in the
// same order, no fused multiply-add); ChosenSimdForms picks it where the processor runs it.
// Threads: pure functions of their arguments; any thread.
namespace pennib {

struct AlphaTerms {
    float wet { 0 };
    bool opaque { false };
    bool narrow { false };
    float narrowScale { 0 };
};

// The cells' inputs, one array per input, count long.
struct AlphaInputs {
    const int32_t* inkAlpha { nullptr };
    const int32_t* rgbSum { nullptr };
    const int32_t* coverage { nullptr }; // 0..256 from the strip's edges
    const float* amount { nullptr }; // a
    const float* pressure { nullptr }; // P
    const int32_t* rise { nullptr }; // h - lo
    const float* den { nullptr };
};

// The paper range under the dab at u along the step and what the alpha takes from it: with k = nearest(256 u),
// each end of the previous dab's range moved toward the current dab's by (|difference| k + 127) >> 8 gives
// lo .. hi; rise = h - lo with the cell's paper height h held to lo .. hi (lo first), den = max(hi - lo, 1).
// The AVX2 form gives the baseline's values (a group with a k outside 0..256 is left to the baseline).
struct PaperTerms {
    int32_t lo[2] { 0, 0 }; // the previous dab's low end, the current dab's
    int32_t hi[2] { 0, 0 };
    // Whether the ends lie close enough for the AVX2 form's 32-bit steps (|difference| below 2^22).
    bool Near() const;
};

// rise[i] and den[i] of the cells i from from to count, at u[i] with paper height grain[i].
void Rises(const PaperTerms& paper, const float* u, const int32_t* grain, int32_t count, int32_t* rise, float* den);
void RisesBaseline(const PaperTerms& paper, const float* u, const int32_t* grain, int32_t from, int32_t count,
    int32_t* rise, float* den);

// The alpha of one cell i of the inputs.
float Alpha(const AlphaTerms& terms, const AlphaInputs& in, int32_t i);

// The alphas of count cells into out.
void Alphas(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out);

// The baseline form alone, and the AVX2 form alone (leading whole groups of eight; returns how many
// cells that is). The AVX2 form must be called only where ProcessorRunsAVX2. Both forms convert the
// integer inputs to single precision alike (to nearest), whatever their values.
void AlphasBaseline(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_PEN_ALPHAS_AVX2 1
int32_t AlphasAVX2(const AlphaTerms& terms, const AlphaInputs& in, int32_t count, float* out);
// The leading whole groups of eight, as far as the first group with a k outside 0..256; returns how many
// cells that is. Only for paper terms that are Near.
int32_t RisesAVX2(
    const PaperTerms& paper, const float* u, const int32_t* grain, int32_t count, int32_t* rise, float* den);
#endif

} // namespace pennib
