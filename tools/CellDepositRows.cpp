#include <tools/CellDepositRows.h>

#include <imaging/SimdForms.h>

namespace depositrows {

void RowBaseline(PaintCell* cells, const RowIn& in, int32_t from, int32_t count, const GammaTables* tables)
{
    for (int32_t i = from; i < count; ++i)
        PaintCellDeposit(cells + i, in.colour[i], in.sheen[i], in.metal[i], tables);
}

void Row(PaintCell* cells, const RowIn& in, int32_t count, const GammaTables* tables)
{
#if defined(PX_CELL_DEPOSIT_AVX2)
    // The last cells of a stretch (fewer than eight) go through the wide form as one masked group (the
    // cells past the stretch are never read or written) from kWideTail cells on: below it the baseline
    // lays them the faster, as the wide form mixes all eight lanes whatever their number
    // (BM_OilStretchForms).
    constexpr int32_t kWideTail = 5;
    if (ChosenSimdForms() == SimdForms::AVX2) {
        const int32_t rest = count & 7;
        const int32_t wide = rest >= kWideTail ? count : count - rest;
        if (wide > 0)
            RowAVX2(cells, in, wide, tables);
        RowBaseline(cells, in, wide, count, tables);
        return;
    }
#endif
    RowBaseline(cells, in, 0, count, tables);
}

} // namespace depositrows
