#pragma once

#include <canvas/PaintCell.h>
#include <foundation/GammaTables.h>

#include <cstdint>

// The pen's lay of a run of cells side by side (a dab's steps 9 to 13), each cell with its nib's colour,
// its ink amount a (at most 1), its pressure factor P and the alpha worked out for it:
//   9. the nib wears the paint: v = 0.8 a T (P - 0.5) + 0.5 (0 when not positive); T loses min(T, nearest(v)).
//   10-11. W, the cell's colour over opaque white; a8 = nearest(alpha), held to 0..255.
//   12. on a cell worn bare the flag clears where ink lands (a8 > 0), and without Opaque Ink the dry colour
//       thins: its alpha scaled by 256 - k, k = nearest(70 wet a / (3 - 2 a)) held to 0..256.
//   13. where a8 > 0, the colour laid per channel, m = min(nib, W) (with Opaque Ink m + (((256 - t)(nib - m)
//       + 127) >> 8), t the ink's tone), is deposited at alpha a8 with sheen 128 and the dab's metal.
// The AVX2 form takes eight cells a step with the same operations (single precision in the same order, no
// fused multiply-add; the integer steps alike; the tables read by gathers) and deposits them with the
// deposit rows' AVX2 form, so every cell comes out bit for bit as the baseline's; Lay picks it where the
// processor runs it, the last cells of a run laid as one more group padded with cells of its own.
// Threads: pure functions of their arguments and the cells they are given; any thread.
namespace pennib {

// What every cell of a dab shares.
struct LayTerms {
    const GammaTables* tables { nullptr };
    float wet { 0 };
    bool opaque { false };
    // The ink's tone t = nearest(128 wet), 0..256, and the metal byte.
    int32_t tone { 0 };
    uint8_t metal { 0 };
};

// The cells' inputs, one array per input.
struct LayInputs {
    const uint32_t* colour { nullptr }; // the nib's colour
    const float* amount { nullptr }; // a
    const float* pressure { nullptr }; // P
    const float* alpha { nullptr };
};

// Every cell of the run laid, in the form chosen for the process.
void Lay(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t count);
// The baseline alone, cell i from index from on.
void LayBaseline(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t from, int32_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_PEN_LAY_AVX2 1
// The AVX2 form alone over the leading whole groups of eight; returns how many cells that is. Call only
// where ProcessorRunsAVX2.
int32_t LayAVX2(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t count);
#endif

} // namespace pennib
