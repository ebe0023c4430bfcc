#include <tools/OilLayRows.h>

#include <imaging/SimdForms.h>

#include <cstdlib>

namespace oillay {

bool PaperRangesFitWide(int32_t prevMin, int32_t prevMax, int32_t curMin, int32_t curMax)
{
    constexpr int32_t kWideRange = 1 << 20;
    auto fits = [](int32_t v) { return v >= -kWideRange && v <= kWideRange; };
    return fits(prevMin) && fits(prevMax) && fits(curMin) && fits(curMax);
}

void RowBaseline(const Dab& dab, const RowIn& in, const RowOut& out, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        const CellOut cell = Cell(dab,
            { in.f[i], in.sa[i], in.deposit[i], in.coverage[i], in.u[i], in.grain[i], in.thickness[i], in.flag[i] });
        out.fp[i] = cell.fp;
        out.dPrime[i] = cell.dPrime;
        out.kd[i] = cell.kd;
        out.thickness[i] = cell.thickness;
        out.flag[i] = cell.flag;
    }
}

bool WideFits(const Dab& dab, const RowIn& in, int32_t count)
{
    if (!PaperRangesFitWide(dab.prevMin, dab.prevMax, dab.curMin, dab.curMax))
        return false;
    if (!(dab.depositFactor >= 0 && dab.depositFactor <= 1.0f))
        return false;
    // Every cell is looked at without an early way out, in unsigned words, so that the loop takes several
    // cells a step: a deposit or thickness past 16 bits (or a negative deposit), an alpha past 8 bits.
    uint32_t wide = 0, outside = 0;
    for (int32_t i = 0; i < count; ++i) {
        wide |= ((static_cast<uint32_t>(in.deposit[i]) | in.thickness[i]) >> 16) | (in.sa[i] >> 8);
        outside |= static_cast<uint32_t>(in.u[i] < 0) | static_cast<uint32_t>(in.u[i] > 1.0f);
    }
    return wide == 0 && outside == 0;
}

void StoreRowBaseline(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        cells[i].thickness = static_cast<uint16_t>(thickness[i]);
        cells[i].SetFlag(flag[i]);
    }
}

void StoreRow(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t count)
{
    int32_t done = 0;
#if defined(PX_OIL_LAY_AVX2)
    // The whole groups of eight in lanes; the rest (and a masked group) is faster one cell at a time, as
    // each cell takes two plain stores (BM_OilStretchForms).
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2)
        done = StoreRowAVX2(cells, thickness, flag, count);
#endif
    StoreRowBaseline(cells, thickness, flag, done, count);
}

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
#if defined(PX_OIL_LAY_AVX2)
    // The last cells of a stretch (fewer than eight) are one masked group: a dab's stretches are often
    // shorter than a group (a row of the strip one dab spacing long). Below kWideFrom cells the baseline is
    // the faster (measured by BM_OilStretchForms).
    constexpr int32_t kWideFrom = 2;
    if (count >= kWideFrom && ChosenSimdForms() == SimdForms::AVX2 && WideFits(dab, in, count)) {
        RowAVX2(dab, in, out, count);
        return;
    }
#endif
    RowBaseline(dab, in, out, 0, count);
}

} // namespace oillay
