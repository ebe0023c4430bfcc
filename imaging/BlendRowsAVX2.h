#pragma once

#include <cstdint>

// The AVX2 forms of the Normal and Atop blend rows (Behind is Normal with top and bottom exchanged),
// eight pixels per step with BlendModes.cpp's baseline rows' results bit for bit. Each works out the
// leading whole groups of eight and returns how many pixels that is (count rounded down to a multiple
// of 8); the caller runs the baseline row on the rest. Compiled for AVX2 alone: call them only when
// ProcessorRunsAVX2 (GetBlendRowProc does, through ChosenSimdForms).
// Threads: pure functions, any thread. Nothing is owned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_BLEND_AVX2 1
namespace blendrows {

int32_t NormalAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count);
int32_t AtopAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count);

} // namespace blendrows
#endif
