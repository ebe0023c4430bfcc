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

// The form chosen for the process.
void ReliefNormals(float* nx, float* ny, float* nz, const double* gx, const double* gy, int32_t count);
