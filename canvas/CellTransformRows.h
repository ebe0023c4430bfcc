#pragma once

#include <canvas/PaintCell.h>

#include <imaging/SimdForms.h>

#include <cstdint>

// The row pieces of the layer transform's cell sampling: the source positions of a row of destination
// cells, and the bilinear mix of a row of four-cell neighbourhoods. Each has a baseline form and an
// AVX2 form with the same bits (products, sums and roundings in the same order, no fused multiply-add);
// the form is the caller's choice (ChosenSimdForms in the program, both in the tests).
// Threads: pure functions over the caller's arrays; any thread. Nothing is owned.

// A 16.16 value of a position in cells, rounded to nearest, halves away from zero, saturating at the
// 32-bit limits (RoundHalfAway of v x 65536).
int32_t CellFixed16(double v);

// The inverse map of a turned, scaled and flipped transform about two centres: destination point
// (px, py) lies over source point sx = csx + kx (cos dx + sin dy), sy = csy + ky (-sin dx + cos dy),
// with (dx, dy) = (px - cdx, py - cdy).
struct TurnedMap {
    double cdx, cdy, csx, csy, kx, ky, cosA, sinA;

    void At(double px, double py, double* sx, double* sy) const
    {
        const double dx = px - cdx, dy = py - cdy;
        *sx = csx + kx * (cosA * dx + sinA * dy);
        *sy = csy + ky * (-sinA * dx + cosA * dy);
    }
};

// The sample positions of destination cells x0 .. x0 + count - 1 of row y: CellFixed16(s - 0.5) of
// the source point under each cell's centre (x + 0.5, y + 0.5), into xs and ys.
void TurnedRowPositions(
    SimdForms forms, const TurnedMap& map, int32_t x0, int32_t y, int32_t count, int32_t* xs, int32_t* ys);

// A row of four-cell neighbourhoods: cell i mixes c00[i], its right neighbour c10[i], the cell below
// c01[i] and c11[i] with fractions fx[i], fy[i] (0..255).
struct CellNeighbourhoods {
    const PaintCell* c00;
    const PaintCell* c10;
    const PaintCell* c01;
    const PaintCell* c11;
    const uint32_t* fx;
    const uint32_t* fy;
};

// out[i] = PaintCellBilinear of neighbourhood i, for i < count.
void MixCellRow(SimdForms forms, PaintCell* out, const CellNeighbourhoods& cells, int32_t count);

// Weighted sums over a footprint of cells: W over every cell, the rest over the non-empty ones, each
// colour channel weighted by weight x alpha.
struct FootprintSums {
    double w { 0 };
    double colour[4] {}; // blue, green, red (each x alpha), alpha
    double rest[4] {}; // thickness, sheen (masked), flag, metal

    void Add(const PaintCell& cell, double weight)
    {
        w += weight;
        if (cell.IsEmpty())
            return;
        const double a = weight * cell.Alpha();
        colour[3] += a;
        colour[2] += a * ((cell.colour >> 16) & 255);
        colour[1] += a * ((cell.colour >> 8) & 255);
        colour[0] += a * (cell.colour & 255);
        rest[0] += weight * cell.thickness;
        rest[1] += weight * cell.Sheen();
        rest[2] += weight * cell.Flag();
        rest[3] += weight * cell.metal;
    }
};

// Adds n cells of one footprint row, cell k with weight columns[k] x share (cells null: n empty cells).
void AddFootprintRow(
    SimdForms forms, FootprintSums* sums, const PaintCell* cells, const double* columns, double share, int32_t n);

// The footprint's cell from its sums: alpha = round(A / W); channels = round(sum / A) (0 without alpha);
// thickness round(sum / W); sheen and metal truncated; the flag when its weight passes half of W. Empty
// for W = 0. Rounding is half away from zero; each value is held to its field's range.
PaintCell FootprintCell(SimdForms forms, const FootprintSums& sums);

// The cell of a whole footprint box: m rows of n cells (rows[j] null: a row of empty cells), cell k of
// row j weighted columns[k] x shares[j], summed row by row (AddFootprintRow), then FootprintCell.
PaintCell FootprintBoxCell(
    SimdForms forms, const PaintCell* const* rows, const double* columns, const double* shares, int32_t n, int32_t m);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_CELL_TRANSFORM_AVX2 1
namespace cellrows {

// The AVX2 forms: each works out the leading part it can (whole groups, positions within the 32-bit
// range) and returns how many cells that is; the caller runs the baseline form on the rest. Call only
// when the processor runs AVX2.
int32_t TurnedRowPositionsAVX2(const TurnedMap& map, int32_t x0, int32_t y, int32_t count, int32_t* xs, int32_t* ys);
int32_t MixCellRowAVX2(PaintCell* out, const CellNeighbourhoods& cells, int32_t count);
// The whole row (the sums in four-lane vectors).
void AddFootprintRowAVX2(FootprintSums* sums, const PaintCell* cells, const double* columns, double share, int32_t n);
PaintCell FootprintCellAVX2(const FootprintSums& sums);
PaintCell FootprintBoxCellAVX2(
    const PaintCell* const* rows, const double* columns, const double* shares, int32_t n, int32_t m);

} // namespace cellrows
#endif
