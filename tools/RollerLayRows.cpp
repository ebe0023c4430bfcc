#include <tools/RollerLayRows.h>

#include <imaging/SimdForms.h>

namespace rollerlay {

namespace {

    bool InUnit(float v)
    {
        return v >= 0 && v <= 1.0f;
    }

} // namespace

void RowBaseline(const Dab& dab, const RowIn& in, const RowOut& out, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        const CellOut cell = Cell(dab,
            { in.f[i], in.sa[i], in.deposit[i], in.coverage[i], in.u[i], in.grain[i], in.thickness[i], in.flag[i] });
        out.fp[i] = cell.fp;
        out.removed[i] = cell.removed;
        out.gain[i] = cell.gain;
        out.wets[i] = cell.wets;
    }
}

bool DabFitsWide(const Dab& dab)
{
    return oillay::PaperRangesFitWide(dab.prevMin, dab.prevMax, dab.curMin, dab.curMax) && InUnit(dab.depositFactor)
        && InUnit(dab.prevPressure) && InUnit(dab.curPressure);
}

bool WideFits(const Dab& dab, const RowIn& in, int32_t count)
{
    if (!DabFitsWide(dab))
        return false;
    // Every cell is looked at without an early way out, in unsigned words, so that the loop takes several
    // cells a step: a deposit or thickness past 16 bits (or a negative deposit), an alpha past 8 bits.
    uint32_t wide = 0, outside = 0;
    for (int32_t i = 0; i < count; ++i) {
        wide |= ((static_cast<uint32_t>(in.deposit[i]) | in.thickness[i]) >> 16) | (in.sa[i] >> 8);
        outside |= static_cast<uint32_t>(static_cast<uint32_t>(in.coverage[i]) > 256u)
            | static_cast<uint32_t>(in.f[i] > 64.0f) | static_cast<uint32_t>(in.f[i] < -64.0f)
            | static_cast<uint32_t>(in.u[i] < 0) | static_cast<uint32_t>(in.u[i] > 1.0f);
    }
    return wide == 0 && outside == 0;
}

void FinishRowBaseline(PaintCell* cells, const RowOut& out, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i)
        Finish(cells + i, out.removed[i], out.gain[i], out.wets[i]);
}

void FinishRow(PaintCell* cells, const RowOut& out, int32_t count)
{
    int32_t done = 0;
#if defined(PX_ROLLER_LAY_AVX2)
    // The whole groups of eight in lanes, the rest one cell at a time: the terms were just stored by the
    // lay row, and a masked load of them waits for those stores to land (in a stroke the masked last
    // group made the roller's short stretches about a tenth slower, though it is the faster on terms
    // laid long before, as in BM_OilStretchForms).
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2)
        done = FinishRowAVX2(cells, out, count);
#endif
    FinishRowBaseline(cells, out, done, count);
}

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
#if defined(PX_ROLLER_LAY_AVX2)
    // The last cells of a stretch (fewer than eight) are one masked group: a dab's stretches are often
    // shorter than a group (a row of the strip one dab spacing long). Below kWideFrom cells the baseline is
    // the faster (measured by BM_OilStretchForms). The wide form checks its cells' bounds in its own
    // lanes, as it loads them; a stretch with a cell past them is laid again by the baseline.
    constexpr int32_t kWideFrom = 2;
    if (count >= kWideFrom && ChosenSimdForms() == SimdForms::AVX2 && DabFitsWide(dab)
        && RowAVX2(dab, in, out, count) == count)
        return;
#endif
    RowBaseline(dab, in, out, 0, count);
}

} // namespace rollerlay
