#include <tools/CellDepositRows.h>

#include <imaging/SimdForms.h>

#include <algorithm>

namespace depositrows {

void RowBaseline(PaintCell* cells, const RowIn& in, int32_t from, int32_t count, const GammaTables* tables)
{
    for (int32_t i = from; i < count; ++i)
        PaintCellDeposit(cells + i, in.colour[i], in.sheen[i], in.metal[i], tables);
}

void Row(PaintCell* cells, const RowIn& in, int32_t count, const GammaTables* tables)
{
#if defined(PX_CELL_DEPOSIT_AVX2)
    // The last cells of a stretch (fewer than eight) go through the wide form as one group of copies,
    // padded with deposits of alpha 0 (which lay nothing; the cells past the stretch are never read or
    // written), from kWideTail cells on: below it the baseline is the faster (BM_OilStretchForms).
    constexpr int32_t kWideTail = 5;
    if (count >= kWideTail && ChosenSimdForms() == SimdForms::AVX2) {
        const int32_t done = RowAVX2(cells, in, count, tables);
        const int32_t rest = count - done;
        if (rest > 0 && rest < kWideTail) {
            RowBaseline(cells, in, done, count, tables);
        } else if (rest > 0) {
            PaintCell group[8] {};
            uint32_t colour[8] {};
            uint8_t sheen[8] {}, metal[8] {};
            std::copy_n(cells + done, rest, group);
            std::copy_n(in.colour + done, rest, colour);
            std::copy_n(in.sheen + done, rest, sheen);
            std::copy_n(in.metal + done, rest, metal);
            RowAVX2(group, { colour, sheen, metal }, 8, tables);
            std::copy_n(group, rest, cells + done);
        }
        return;
    }
#endif
    RowBaseline(cells, in, 0, count, tables);
}

} // namespace depositrows
