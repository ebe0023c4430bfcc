#pragma once

#include <foundation/GammaTables.h>

#include <cstdint>

struct PaintCell;

// An extra form of the plain over rows and of the separable modes' rows (variants 1 and 2) for processors
// with AVX-512 byte permutes (foundation, byte and word lanes, VBMI): sixteen pixels per step with the
// bits of the baseline rows; a mode's channels run in 32-bit lanes before the over.
// Every table read is a 256-entry byte lookup made of two 128-byte permutes: the 8-bit to 12-bit table
// as its low and high bytes, and the 12-bit to 8-bit table split by L >> 4 into a block's first entry
// and the offsets within the block of its (at most two) steps, both in one byte, with the entries below
// 256 read whole.
// The split is built from the process's gamma tables and checked against every one of their 4096
// entries; tables that do not split so get no form. Compiled for AVX-512 alone: call only where
// ProcessorRunsAVX512 (LayerBlendRow does, with the AVX2 forms chosen).
// Threads: the tables are built once (a function-local static); the rows are pure. Nothing is owned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_LAYER_OVER_AVX512 1
namespace layerrows {

// The byte tables of the form, each 256 entries.
struct OverByteTables {
    alignas(64) uint8_t to12Low[256];
    alignas(64) uint8_t to12High[256];
    alignas(64) uint8_t below256[256]; // to8[L] for L < 256
    alignas(64) uint8_t blockBase[256]; // to8[16 b]
    // to8[16 b + j] = base + (j > first) + (j > second) with first = steps & 15, second = steps >> 4: each
    // nibble one less than the j at which a step is taken (15: no step in the block).
    alignas(64) uint8_t steps[256];
};

// The byte tables of the process's gamma tables, or null for any other tables or when they do not split.
const OverByteTables* OverByteTablesFor(const GammaTables* tables);

// A pixel the form leaves to the caller: variant 2 with a partly covering top over a partly covering
// bottom (the division), given the tables the row was called with.
using OverPixelProc = uint32_t (*)(uint32_t bottom, uint32_t top, const GammaTables* tables);

// Variant 1 or 2 over the leading whole groups of sixteen pixels; returns how many pixels that is. out
// may be bottom or top itself. general serves the pixels variant 2 divides for.
int32_t OverRowAVX512(uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count,
    const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables);

// OverRowAVX512 in place over dest with each pixel's top taken straight from a layer's cells (count
// records of two words, the colour first) at the layer weight op256: q = (colour >> 8) op256, nothing
// below 2^24, else (q & 0xFF000000) | the colour's RGB, as the compositor gathers a layer's words. From
// the same loads, over the pixels it lays: light (null: none) moves each light word toward its cell as
// compositerows::LightWordsTowardCells does, and heights (null: none) takes the maximum heights of
// compositerows::MaxHeightsOfCells. ahead (null: none) names count cells to prefetch, a line at a time
// as the row goes, so that the requests spread over the work. Returns 0 for a weight above 256.
int32_t OverCellsRowAVX512(uint32_t variant, uint32_t* dest, const uint32_t* cells, int32_t count, uint32_t op256,
    const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light, int32_t* heights,
    const void* ahead = nullptr);

// OverCellsRowAVX512 over cells held in runs of kCellRunCells cells (pixel i's cell is cell i %
// kCellRunCells of runs[i / kCellRunCells]), as a row crosses the tiles of a cell map; ahead (null: none)
// names per run the cells to prefetch while it is laid (null entries: none).
constexpr int32_t kCellRunCells = 128;
int32_t OverCellRunsRowAVX512(uint32_t variant, uint32_t* dest, const PaintCell* const* runs, int32_t count,
    uint32_t op256, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
    int32_t* heights, const PaintCell* const* ahead);

// One layer of a stack for OverStackRowAVX512: its row's cells in runs as OverCellRunsRowAVX512 reads
// them, the cells to prefetch per run (null: none) and its weight 0..256.
struct OverStackLayer {
    const PaintCell* const* runs;
    const PaintCell* const* ahead;
    uint32_t op256;
};

// OverCellRunsRowAVX512 of up to kOverStackLayers layers in turn over dest (layers[0] first), with the
// side rows light and heights (null: none) of every layer in turn: the same bits and the same count. A
// pixel under an opaque cell of a layer above takes that cell whatever lies below it (an opaque top gives
// the top in both variants), so the stack is classed from the top down, group by group: the partly
// covering cells that show above a pixel's topmost opaque one are its levels, counted from the bottom,
// and each level's cells are listed in the order of the pixels that reach it. The lists are mixed level
// by level, 64 pixels at a time, so that each pixel mixes exactly its own levels, and the results are
// expanded back into place. Variant 2 over a stretch whose bottoms are not all opaque is laid layer by
// layer. The side rows take every layer's cells, those under an opaque cell too, from the loads the
// classing reads, a group's layers from the bottom up. Returns 0 for more layers or a weight above 256.
constexpr int32_t kOverStackLayers = 16;
int32_t OverStackRowAVX512(uint32_t variant, uint32_t* dest, const OverStackLayer* layers, int32_t layerCount,
    int32_t count, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables,
    uint32_t* light = nullptr, int32_t* heights = nullptr);

// The opaque over's mix alone (variant 1 between the ends: every pixel's channels in linear light at the
// top's alpha, alpha 255) of count pixels, a whole number of sixteen, into bottoms; with addChannels the
// top's channels are first min(255, b + t), the add mode's colour. The rows pay this for each partly
// covering pixel and the classing, packing and moving of pixels around it; the benchmarks time it alone.
void MixOpaqueAVX512(
    uint32_t* bottoms, const uint32_t* tops, int32_t count, const OverByteTables& bytes, bool addChannels);

// What a separable mode's row reads besides the over tables: its 64 KiB divide table of bytes indexed
// (t << 8) | b (dodge, burn and vivid light), the cover pull factors per top alpha as 32-bit entries
// (burn and cover) and the mode's one-pixel function in the row's variant for the pixels that divide.
struct ModeRowTables {
    const uint8_t* divide;
    const int32_t* cover;
    OverPixelProc general;
};

// A separable mode's row (or the plain over for mode 0 and 26) in variant 1 or 2 over the leading whole
// groups of sixteen pixels, the bits of the baseline row: the mode's channels in 32-bit lanes, then the
// over of OverRowAVX512. Returns how many pixels that is (0 for the non-separable modes, dissolve and
// variant 0). out may be bottom or top itself.
int32_t ModeRowAVX512(int32_t mode, uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const OverByteTables& bytes, const ModeRowTables& tablesOfMode, const GammaTables* tables);

// The colour and luminosity modes' blended colour of sixteen pixels (red, green and blue bytes, alpha 0)
// into colours: the Lab colour of the bottom's lightness with the top's a and b (colour), or the top's
// lightness with the bottom's a and b (luminosity), in single-precision lanes with the bits of the
// one-pixel conversions. The sRGB curves come from tables checked against the curves: the decoding per
// channel byte, the encoding as the least value of every encoded byte; the Lab cube root is estimated in
// double lanes and lanes too near a rounding boundary take the power itself.
void LabColoursAVX512(int32_t mode, const uint32_t* bottom, const uint32_t* top, uint32_t* colours);

// For tests: the encoded byte of a linear channel value as the lanes find it in their thresholds, and
// the Lab function of sixteen values as the lanes work it out.
uint32_t LabEncodedByte(float c);
void LabFunctionAVX512(const float* u, float* out);

} // namespace layerrows
#endif
