#pragma once

#include <cstdint>

// The surface normals of relief lighting for runs of pixels: from the slopes gx, gy (double) the unit
// normal (gx, gy, -112680) / sqrt(gx^2 + gy^2 + 112680^2), each part rounded to single precision; a flat
// pixel (gx = gy = 0) gives (0, 0, -1). The baseline form takes one pixel at a time and works a run of
// one slope out once; the AVX2 form (chosen at run time, as the blend rows are) four pixels at a time
// with the same IEEE square roots, products, sums and divisions, so the same bits.
// Threads: pure functions, any thread. Nothing is owned.
void ReliefNormalsBaseline(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_RELIEF_NORMALS_AVX2 1
// Compiled for AVX2 alone: call only where the processor runs it.
void ReliefNormalsAVX2(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count);
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_RELIEF_NORMALS_AVX512 1
// The extra AVX-512 form: eight pixels a step with one square root and one division, 1 / length, whose
// products with the slopes and -112680 lie within 2^-50 of the quotients; where a part's single-precision
// rounding is the same at both ends of that interval it is the rounding of the quotient itself, and any
// other lane takes the division. So the same bits. Compiled for AVX-512 (foundation) alone: call only
// where ProcessorRunsAVX512.
void ReliefNormalsAVX512(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count);
#endif

// The form chosen for the process (the AVX-512 extra where the AVX2 forms and the extras are chosen).
void ReliefNormals(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count);
