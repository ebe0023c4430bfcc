#include <tools/RollerLayRows.h>

#include <imaging/SimdForms.h>

#include <algorithm>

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

#if defined(PX_ROLLER_LAY_AVX2)
namespace {

    // The cells from done on (fewer than eight) through the wide form as one group, padded with zeros:
    // a dab's stretches are often shorter than a group (a row of the strip one dab spacing long). Below
    // kWideTail cells the baseline is the faster (measured by BM_OilStretchForms).
    constexpr int32_t kWideTail = 4;
    void TailAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t done, int32_t count)
    {
        const int32_t rest = count - done;
        const oillay::PaddedIn padded(in, done, rest);
        uint32_t wets[8] {};
        int32_t fp[8] {}, removed[8] {};
        int64_t gain[8] {};
        RowAVX2(dab, padded.In(), { fp, removed, gain, wets }, 8);
        std::copy_n(fp, rest, out.fp + done);
        std::copy_n(removed, rest, out.removed + done);
        std::copy_n(gain, rest, out.gain + done);
        std::copy_n(wets, rest, out.wets + done);
    }

} // namespace
#endif

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
#if defined(PX_ROLLER_LAY_AVX2)
    if (count >= kWideTail && ChosenSimdForms() == SimdForms::AVX2 && WideFits(dab, in, count)) {
        const int32_t done = RowAVX2(dab, in, out, count);
        if (count - done >= kWideTail)
            TailAVX2(dab, in, out, done, count);
        else
            RowBaseline(dab, in, out, done, count);
        return;
    }
#endif
    RowBaseline(dab, in, out, 0, count);
}

} // namespace rollerlay
