#pragma once

#include <canvas/PaintCell.h>

#include <foundation/vCGeometry.h>

#include <imaging/SimdForms.h>

#include <algorithm>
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

// The footprint of a destination cell whose four mapped corners are p0 = (x, y), p1 = (x + 1, y),
// p2 = (x, y + 1), p3 = (x + 1, y + 1): inside when all four lie in [0, width) x [0, height) of the
// source, then its centre (the corners' mean, ((p0 + p1) + p2) + p3 over 4) and half extents
// |(x1 - x0) + (x3 - x2)| / 4 and |(y2 - y0) + (y3 - y1)| / 4; all 0 when not inside.
struct Footprint {
    bool inside;
    double centreX, centreY, ex, ey;

    // Under half a cell both ways the cell is one bilinear sample at the centre.
    bool IsSample() const { return ex < 0.5 && ey < 0.5; }
};

// The footprints of a row of count cells from the mapped corners of its upper and lower edges (count + 1
// each): cell i's corners are upper[i], upper[i + 1], lower[i], lower[i + 1].
void FootprintRow(SimdForms forms, const vCRPoint* upper, const vCRPoint* lower, int32_t count, int32_t width,
    int32_t height, Footprint* out);

// The share of cell i inside [lo, hi]: (1 - clamp(lo - i, 0, 1)) clamp(hi - i, 0, 1).
inline double AreaWeight(double lo, double hi, int32_t i)
{
    return (1.0 - std::clamp(lo - i, 0.0, 1.0)) * std::clamp(hi - i, 0.0, 1.0);
}

// A footprint box whose cells all lie in one tile: n columns from i0 and m rows from j0 of the area
// [left, right] x [top, bottom]; first points at cell (i0, j0), the rows stride cells apart.
struct FootprintBox {
    const PaintCell* first;
    double left, right, top, bottom;
    int32_t i0, j0, n, m;
};

// Boxes this wide or high at most go to FootprintBoxCells.
constexpr int32_t kLaneBoxSide = 8;

// out[b] = FootprintBoxCell of box b (columns AreaWeight(left, right, i0 + k), shares AreaWeight(top,
// bottom, j0 + j)) for b < count; every box at most kLaneBoxSide cells each way. The AVX2 form works
// four boxes at once, one in each lane, in the same order of products and sums.
void FootprintBoxCells(SimdForms forms, const FootprintBox* boxes, int32_t count, int32_t stride, PaintCell* out);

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
// The leading groups of four cells.
int32_t FootprintRowAVX2(
    const vCRPoint* upper, const vCRPoint* lower, int32_t count, int32_t width, int32_t height, Footprint* out);
// Four boxes (boxes[0..3]) into out[0..3].
void FourFootprintBoxCellsAVX2(const FootprintBox* boxes, int32_t stride, PaintCell* out);

} // namespace cellrows
#endif
