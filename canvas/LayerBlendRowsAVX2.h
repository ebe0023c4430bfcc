#pragma once

#include <cstdint>

// The AVX2 forms of the layer blend rows: eight pixels per step with the bits of LayerBlendModes.cpp's
// baseline rows. Every separable mode has one, in each over variant; normal (0, 26), hue, saturation,
// colour, luminosity (3..6) and dissolve (9) have none. The plain over is left to the baseline row,
// which reads the gamma tables only for partly covered tops: eight-lane gathers of every pixel's nine
// table entries measured slower than that on a processor with slow gathers. A row works out the leading whole groups of
// eight and returns how many pixels that is (count rounded down to a multiple of 8, or 0 for a mode without an AVX2
// form); the caller runs the baseline row on the rest. Compiled for AVX2 alone: call only when ProcessorRunsAVX2
// (LayerBlendRow does, through ChosenSimdForms).
// Where the AVX-512 extras run, variants 1 and 2 of every separable mode take the sixteen-wide rows of
// LayerOverRowsAVX512.h instead; the copy variant stays here.
// Threads: pure functions, any thread. Nothing is owned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_LAYER_ROWS_AVX2 1
namespace layerrows {

// The tables a row reads, the small ones widened to 32-bit entries so that a gather reads each entry
// whole: the gamma tables' to12 (256 entries) and to8 (4096), the burn-and-cover pull factors per top
// alpha (256), and the mode's 64 KiB divide table of bytes indexed (t << 8) | b (dodge, burn and vivid
// light; null otherwise).
struct RowTables {
    const int32_t* to12;
    const int32_t* to8;
    const int32_t* cover;
    const uint8_t* divide;
};

// mode 0..27 (0 and 26 the plain over), variant 0..2; out may be bottom or top itself.
int32_t ModeRowAVX2(int32_t mode, uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const RowTables& tables);

} // namespace layerrows
#endif
