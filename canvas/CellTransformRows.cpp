#include <canvas/CellTransformRows.h>

#include <foundation/Rounding.h>

#include <cmath>

int32_t CellFixed16(double v)
{
    // RoundHalfAway without the library call in the range that matters: below 2^31 the truncation is
    // exact and scaled - t the exact fraction, so the result is the same bits; beyond it RoundHalfAway
    // saturates.
    const double scaled = v * 65536.0;
    if (!(std::fabs(scaled) < 2147483647.0))
        return RoundHalfAway(scaled);
    int64_t t = static_cast<int64_t>(scaled);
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
        map.At((x0 + i) + 0.5, py, &sx, &sy);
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
