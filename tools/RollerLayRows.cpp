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

bool WideFits(const Dab& dab, const RowIn& in, int32_t count)
{
    if (!oillay::PaperRangesFitWide(dab.prevMin, dab.prevMax, dab.curMin, dab.curMax))
        return false;
    if (!InUnit(dab.depositFactor) || !InUnit(dab.prevPressure) || !InUnit(dab.curPressure))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (in.deposit[i] < 0 || in.deposit[i] > 65535 || in.thickness[i] > 65535 || in.sa[i] > 255
            || in.coverage[i] < 0 || in.coverage[i] > 256 || in.f[i] > 64.0f || in.f[i] < -64.0f || in.u[i] < 0
            || in.u[i] > 1.0f)
            return false;
    }
    return true;
}

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
    int32_t done = 0;
#if defined(PX_ROLLER_LAY_AVX2)
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2 && WideFits(dab, in, count))
        done = RowAVX2(dab, in, out, count);
#endif
    RowBaseline(dab, in, out, done, count);
}

} // namespace rollerlay
