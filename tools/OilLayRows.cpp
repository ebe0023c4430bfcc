#include <tools/OilLayRows.h>

#include <imaging/SimdForms.h>

#include <algorithm>
#include <cstdlib>

namespace oillay {

PaddedIn::PaddedIn(const RowIn& in, int32_t done, int32_t rest)
{
    std::copy_n(in.f + done, rest, f);
    std::copy_n(in.u + done, rest, u);
    std::copy_n(in.sa + done, rest, sa);
    std::copy_n(in.thickness + done, rest, thickness);
    std::copy_n(in.flag + done, rest, flag);
    std::copy_n(in.deposit + done, rest, deposit);
    std::copy_n(in.coverage + done, rest, coverage);
    std::copy_n(in.grain + done, rest, grain);
}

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

#if defined(PX_OIL_LAY_AVX2)
namespace {

    // The cells from done on (fewer than eight) through the wide form as one group, padded with zeros:
    // a dab's stretches are often shorter than a group (a row of the strip one dab spacing long). Below
    // kWideTail cells the baseline is the faster (measured by BM_OilStretchForms).
    constexpr int32_t kWideTail = 4;
    void TailAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t done, int32_t count)
    {
        const int32_t rest = count - done;
        const PaddedIn padded(in, done, rest);
        float kd[8] {};
        uint32_t outThickness[8] {}, outFlag[8] {};
        int32_t fp[8] {}, dPrime[8] {};
        RowAVX2(dab, padded.In(), { fp, dPrime, kd, outThickness, outFlag }, 8);
        std::copy_n(fp, rest, out.fp + done);
        std::copy_n(dPrime, rest, out.dPrime + done);
        std::copy_n(kd, rest, out.kd + done);
        std::copy_n(outThickness, rest, out.thickness + done);
        std::copy_n(outFlag, rest, out.flag + done);
    }

} // namespace
#endif

void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count)
{
#if defined(PX_OIL_LAY_AVX2)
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

} // namespace oillay
