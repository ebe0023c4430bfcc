#pragma once

#include <canvas/PaintCell.h>
#include <imaging/SimdForms.h>

#include <cstdint>

// The cells of one row of a layer's five cell records, built from the records' values decoded into one
// plane each, as the document reader lays them into the layer's tiles. An open writes far more cells
// than the caches hold, so the cells go to memory past the caches (streaming stores, which do not read
// a line before writing it). The baseline form builds a tile's row of cells into a scratch row and
// streams it 16 bytes at a time; the AVX2 form builds eight cells at a time in its lanes and streams
// them 32 bytes at a time, three to four times faster, close to what the memory takes. Both write the
// same bytes.
// Threads: pure functions over the caller's memory. Nothing is owned.

// One row of the five records decoded into planes, a value per cell each, as the records hold them: the
// colour words, the thicknesses, the flag values (bit 0 is kept), the sheen bytes (bits 1 to 7 are
// kept) and the metal bytes. A record's row then decodes by copies and fills, and the cells are built
// from the five planes in one pass.
struct DecodedRow {
    uint32_t* colour;
    uint16_t* thickness;
    uint16_t* flag;
    uint8_t* sheen;
    uint8_t* metal;
};

namespace cellplanes {

// Cells [x, x + n) of row into out, as the records read one after another store them: the colour word,
// the thickness, bit 0 of the flag under bits 1 to 7 of the sheen, the metal.
void BuildCells(PaintCell* out, const DecodedRow& row, int32_t x, int32_t n);

// BuildCells into to (n cells), streamed past the caches where the form can; scratch holds n cells for
// the baseline form. forms: ChosenSimdForms() (a test may ask for the baseline anywhere, AVX2 where
// ProcessorRunsAVX2). The caller ends its writes with
// FinishStreamedCells before others may read the cells.
void StreamBuiltCells(SimdForms forms, PaintCell* to, const DecodedRow& row, int32_t x, int32_t n, PaintCell* scratch);

// Copies n cells from from to to, past the caches where the processor can (16 bytes a store, to aligned to
// 16 bytes), else as a plain copy.
void StreamCells(PaintCell* to, const PaintCell* from, int32_t n);

// Orders the streamed stores before every later store (so that the cells are in memory when the work
// that wrote them is reported done).
void FinishStreamedCells();

} // namespace cellplanes
