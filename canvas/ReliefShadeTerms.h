#pragma once

#include <cstdint>

// The specular and diffuse terms of relief lighting, from a pixel's unit surface normal (nx, ny, nz):
//   specular s = round((shine + 1)(A1 + A2) 22) over the positive A = D / (D + e - e D), D1 =
//   -0.2842741 (nx + ny) - 0.9156290 nz with e = 208, D2 = 0.5257311 nx - 0.8506508 nz with e = 255
//   (0 for shine 0 or no positive A);
//   diffuse d = round((256 - mapWeight)(255 E1 + 176 E2)) over the positive E, E1 = -0.5205792 (nx + ny)
//   - 0.6767529 nz, E2 = 0.8944272 nx - 0.4472136 nz (0 when neither is positive);
// all in single precision, rounded half away from zero.
// Threads: pure functions, any thread. Nothing is owned.
int64_t ReliefSpecularTerm(float nx, float ny, float nz, int32_t shine);
int64_t ReliefDiffuseTerm(float nx, float ny, float nz, int32_t mapWeight);

// Both terms for runs of pixels whose light words give shine = word >> 16 and mapWeight = (word & 0xFF) +
// 1. The baseline form takes one pixel at a time; the AVX2 form (chosen at run time, as the blend rows
// are) eight at a time with the same IEEE products, sums and divisions, so the same values.
void ReliefShadeTermsBaseline(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_RELIEF_SHADE_TERMS_AVX2 1
// Compiled for AVX2 alone: call only where the processor runs it.
void ReliefShadeTermsAVX2(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count);
// The same sixteen at a time, an extra form (AVX-512 foundation alone, chosen with the other extras): call
// only where ProcessorRunsAVX512.
void ReliefShadeTermsAVX512(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count);
#endif

// The form chosen for the process.
void ReliefShadeTerms(int64_t* specular, int64_t* diffuse, const float* nx, const float* ny, const float* nz,
    const uint32_t* light, int32_t count);
