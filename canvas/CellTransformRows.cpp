/*
 * Works out where destination cells sample the source, and mixes or averages paint cells into the
 * result. For positions, mixes, footprints and boxes the AVX2 form handles a leading part and the
 * scalar loop carries on from there, so each element must come out the same whichever form made
 * it. A box average runs from AreaWeight shares through AddFootprintRow into a FootprintSums,
 * which FootprintCell turns into one cell. The order of the floating-point operations is therefore
 * part of the result: regrouping a sum in one form alone can change its last bits.
 */
#include <canvas/CellTransformRows.h>

#include <foundation/Rounding.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// RoundHalfAway and TruncateToInt32 with the common case first: the means here are rarely outside
// 0 .. 2^31, where the truncation is exact and the half is decided by a compare instead of a branch.
int32_t Nearest(double v)
{
    // Written as a negated test so that NaN, which fails both compares, also takes the general
    // path.
    if (!(v >= 0.0 && v < 2147483647.0))
        return RoundHalfAway(v);
    const auto whole = static_cast<int64_t>(v);
    // Adds the compare's result, 0 or 1: 2.5 leaves a rest of 0.5 and gives 3, 2.25 stays 2. The
    // bound above keeps even a rounded-up value within 32 bits.
    return static_cast<int32_t>(whole + static_cast<int64_t>(v - static_cast<double>(whole) >= 0.5));
}

int32_t Truncated(double v)
{
    return v >= 0.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : TruncateToInt32(v);
}

} // namespace

int32_t CellFixed16(double v)
{
    // RoundHalfAway without the library call in the range that matters: below 2^31 the truncation is
    // exact and scaled - t the exact fraction, so the result is the same bits; beyond it RoundHalfAway
    // saturates.
    const double scaled = v * 65536.0;
    if (!(std::fabs(scaled) < 2147483647.0))
        return RoundHalfAway(scaled);
    int64_t t = static_cast<int64_t>(scaled);
    // The cast truncates towards zero, so the fraction has the sign of the value: -2.5 gives t =
    // -2 and fraction -0.5, which steps on to -3.
    const double fraction = scaled - static_cast<double>(t);
    if (fraction >= 0.5)
        ++t;
    else if (fraction <= -0.5)
        --t;
    return SaturateToInt32(static_cast<double>(t));
}

void TurnedRowPositions(
    SimdForms forms, const TurnedMap& map, int32_t x0, int32_t y, int32_t count, int32_t* xs, int32_t* ys)
{
    int32_t done = 0;
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2)
        done = cellrows::TurnedRowPositionsAVX2(map, x0, y, count, xs, ys);
#else
    (void)forms;
#endif
    const double py = y + 0.5;
    for (int32_t i = done; i < count; ++i) {
        double sx, sy;
        // The column is computed afresh from x0 + i, not by adding a step, so starting at done
        // gives the same positions as starting at 0.
        map.At((x0 + i) + 0.5, py, &sx, &sy);
        // Taking off the half cell puts whole positions on cell centres: under an identity map
        // cell 3 has its centre at 3.5 and yields 3.0, stored as 196608 with no fraction to mix.
        xs[i] = CellFixed16(sx - 0.5);
        ys[i] = CellFixed16(sy - 0.5);
    }
}

void MixCellRow(SimdForms forms, PaintCell* out, const CellNeighbourhoods& cells, int32_t count)
{
    int32_t done = 0;
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2)
        done = cellrows::MixCellRowAVX2(out, cells, count);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i)
        PaintCellBilinear(
            &out[i], &cells.c00[i], &cells.c10[i], &cells.c01[i], &cells.c11[i], cells.fx[i], cells.fy[i]);
}

void AddFootprintRow(
    SimdForms forms, FootprintSums* sums, const PaintCell* cells, const double* columns, double share, int32_t n)
{
#if defined(PX_CELL_TRANSFORM_AVX2)
    // A null row goes to the loop below, where empty cells add their weight to w and nothing else.
    // That weight must not be skipped, as it is what thins the alpha at the edge of the paint.
    if (forms == SimdForms::AVX2 && cells) {
        cellrows::AddFootprintRowAVX2(sums, cells, columns, share, n);
        return;
    }
#else
    (void)forms;
#endif
    for (int32_t k = 0; k < n; ++k)
        sums->Add(cells ? cells[k] : PaintCell {}, columns[k] * share);
}

PaintCell FootprintCell(SimdForms forms, const FootprintSums& sums)
{
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2)
        return cellrows::FootprintCellAVX2(sums);
#else
    (void)forms;
#endif
    PaintCell out {};
    // Guards the divisions by w; an empty cell is the answer when nothing was covered.
    if (!(sums.w > 0.0))
        return out;
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(Nearest(v), 0, 255)); };
    const double w = sums.w, alpha = sums.colour[3];
    // Colour is divided by the alpha sum, not by w, so empty cells do not darken it. An opaque
    // cell with red 200 and an empty one, each weighted 0.5, give w = 1, alpha 127.5 rounded to
    // 128, and red 25500 / 127.5 = 200.
    if (alpha > 0.0) {
        out.colour = byte(alpha / w) << 24 | byte(sums.colour[2] / alpha) << 16 | byte(sums.colour[1] / alpha) << 8
            | byte(sums.colour[0] / alpha);
    }
    out.thickness = static_cast<uint16_t>(std::clamp(Nearest(sums.rest[0] / w), 0, 65535));
    // The flag shares the sheen's byte as bit 0 and is set when flagged cells hold more than half
    // of the weight; exactly half does not set it.
    out.sheen = static_cast<uint8_t>(
        (std::clamp(Truncated(sums.rest[1] / w), 0, 255) & PaintCell::kSheenMask) | (sums.rest[2] > w / 2.0 ? 1 : 0));
    out.metal = static_cast<uint8_t>(std::clamp(Truncated(sums.rest[3] / w), 0, 255));
    return out;
}

PaintCell FootprintBoxCell(
    SimdForms forms, const PaintCell* const* rows, const double* columns, const double* shares, int32_t n, int32_t m)
{
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2)
        return cellrows::FootprintBoxCellAVX2(rows, columns, shares, n, m);
#endif
    // Rows are added from top to bottom into sums that start at zero; AddFootprintRow itself never
    // resets them.
    FootprintSums sums;
    for (int32_t j = 0; j < m; ++j)
        AddFootprintRow(forms, &sums, rows[j], columns, shares[j], n);
    return FootprintCell(forms, sums);
}

namespace {

// FootprintBoxCell of one box, its columns' and rows' shares worked out here.
PaintCell OneBoxCell(SimdForms forms, const FootprintBox& box, int32_t stride)
{
    // Fixed arrays spare an allocation per box, so n and m must not exceed kLaneBoxSide; nothing
    // here checks it.
    double columns[kLaneBoxSide], shares[kLaneBoxSide];
    const PaintCell* rows[kLaneBoxSide];
    for (int32_t k = 0; k < box.n; ++k)
        columns[k] = AreaWeight(box.left, box.right, box.i0 + k);
    for (int32_t j = 0; j < box.m; ++j) {
        shares[j] = AreaWeight(box.top, box.bottom, box.j0 + j);
        rows[j] = box.first + static_cast<ptrdiff_t>(j) * stride;
    }
    return FootprintBoxCell(forms, rows, columns, shares, box.n, box.m);
}

} // namespace

void FootprintBoxCells(SimdForms forms, const FootprintBox* boxes, int32_t count, int32_t stride, PaintCell* out)
{
    int32_t done = 0;
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2) {
        // Takes full groups only: of 10 boxes, 8 go through here and the last two through
        // OneBoxCell.
        for (; done + 4 <= count; done += 4)
            cellrows::FourFootprintBoxCellsAVX2(boxes + done, stride, out + done);
    }
#endif
    for (int32_t b = done; b < count; ++b)
        out[b] = OneBoxCell(forms, boxes[b], stride);
}

namespace {

Footprint FootprintOf(const vCRPoint* p, int32_t width, int32_t height)
{
    Footprint f {};
    for (int32_t k = 0; k < 4; ++k) {
        // One corner outside is enough to return the zeroed footprint. A corner exactly at width
        // or height counts as outside, and so does NaN, which fails every compare.
        if (!(p[k].x >= 0.0f && p[k].y >= 0.0f && p[k].x < static_cast<float>(width)
                && p[k].y < static_cast<float>(height)))
            return f;
    }
    f.inside = true;
    // Widened to double before adding, and summed strictly from left to right.
    f.centreX = (static_cast<double>(p[0].x) + static_cast<double>(p[1].x) + static_cast<double>(p[2].x)
                    + static_cast<double>(p[3].x))
        / 4.0;
    f.centreY = (static_cast<double>(p[0].y) + static_cast<double>(p[1].y) + static_cast<double>(p[2].y)
                    + static_cast<double>(p[3].y))
        / 4.0;
    // Half the mean width of the upper and lower edges: both running from x = 10 to 13 give (3 +
    // 3) / 4 = 1.5. The absolute value comes after the sum, so a mirrored map gives the same
    // extent, while a quarter turn gives widths from the source's other axis.
    f.ex = std::fabs((static_cast<double>(p[1].x) - static_cast<double>(p[0].x))
               + (static_cast<double>(p[3].x) - static_cast<double>(p[2].x)))
        / 4.0;
    f.ey = std::fabs((static_cast<double>(p[2].y) - static_cast<double>(p[0].y))
               + (static_cast<double>(p[3].y) - static_cast<double>(p[1].y)))
        / 4.0;
    return f;
}

} // namespace

void FootprintRow(SimdForms forms, const vCRPoint* upper, const vCRPoint* lower, int32_t count, int32_t width,
    int32_t height, Footprint* out)
{
    int32_t done = 0;
#if defined(PX_CELL_TRANSFORM_AVX2)
    if (forms == SimdForms::AVX2)
        done = cellrows::FootprintRowAVX2(upper, lower, count, width, height, out);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i) {
        // Neighbouring cells share an edge's corners, so both arrays are read up to index count,
        // one past the last cell.
        const vCRPoint corners[4] = { upper[i], upper[i + 1], lower[i], lower[i + 1] };
        out[i] = FootprintOf(corners, width, height);
    }
}
