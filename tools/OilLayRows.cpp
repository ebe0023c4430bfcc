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
    for (int32_t i = 0; i < count; ++i) {
        if (in.deposit[i] < 0 || in.deposit[i] > 65535 || in.thickness[i] > 65535 || in.sa[i] > 255 || in.u[i] < 0
            || in.u[i] > 1.0f)
            return false;
    }
    return true;
}

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
    int32_t done = 0;
#if defined(PX_OIL_LAY_AVX2)
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2 && WideFits(dab, in, count))
        done = RowAVX2(dab, in, out, count);
#endif
    RowBaseline(dab, in, out, done, count);
}

} // namespace oillay
