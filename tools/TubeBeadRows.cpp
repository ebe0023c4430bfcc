#include <tools/TubeBeadRows.h>

#include <imaging/SimdForms.h>
#include <tools/BiasCurve.h>

#include <algorithm>
#include <cmath>

namespace tubebead {

using namespace brushmath;

namespace {

    // The whole thickness a wet cell's height takes away (truncated). The lay clamps every thickness it
    // gives to 0..65535 after moving it by less than 2^17, so an amount beyond 2^40 either way gives the
    // same cell as 2^40 and is held there; a height that is not finite (no bead profile gives one) takes
    // everything, as the processor's invalid conversion made it do.
    int64_t TakenAway(float taken)
    {
        constexpr float kHeld = 1099511627776.0f; // 2^40
        if (!std::isfinite(taken))
            return int64_t { 1 } << 40;
        return static_cast<int64_t>(std::clamp(taken, -kHeld, kHeld));
    }

    // The thin paint's alpha caught on the grain's tops (B the cell's base, lo..hi the paper range).
    int32_t CaughtAlpha(int32_t alpha, int32_t amount, int64_t base, int32_t lo, int32_t hi)
    {
        const int64_t top = hi > base ? hi : base;
        const float span = top - lo > 1 ? static_cast<float>(top - lo) : 1.0f;
        const float ratio = static_cast<float>(base - lo) / span;
        const float f = static_cast<float>(amount) / 32.0f;
        const float a2 = static_cast<float>(alpha) + static_cast<float>(256 - alpha) * f;
        alpha = Nearest(static_cast<float>(alpha) * (f * a2 + (1.0f - f) * a2 * ratio)) >> 8;
        return alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    }

} // namespace

void PreparePlainBaseline(
    const PlainDab& dab, const PlainCells& cells, int32_t from, int32_t count, const PlainOut& out)
{
    for (int32_t i = from; i < count; ++i) {
        const float c = static_cast<float>(cells.coverage[i]);
        out.p[i] = Unit(dab.pressure + dab.pressureRise * cells.u[i]);
        // A bare cell stays bare whatever the strength (0 min(1, s) is 0 or NaN, which nearest() makes 0).
        if (out.thickness[i] != 0)
            out.thickness[i] = Scraped(out.thickness[i], c * Bias(cells.b[i], 0.45f) / 285.0f);
        const int32_t alpha = Nearest(cells.a[i] * dab.colourAlpha * c) >> 8;
        out.alpha[i] = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    }
}

void PreparePlain(const PlainDab& dab, const PlainCells& cells, int32_t count, const PlainOut& out)
{
    int32_t done = 0;
#if defined(PX_TUBE_BEAD_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = PreparePlainAVX2(dab, cells, count, out);
#endif
    PreparePlainBaseline(dab, cells, done, count, out);
}

void LayBaseline(
    const LayDab& dab, const LayCells& in, int32_t from, int32_t count, PaintCell* cells, int32_t* alphaOut)
{
    for (int32_t i = from; i < count; ++i) {
        PaintCell* cell = cells + i;
        const int32_t bigU = Nearest(256.0f * in.u[i]);
        const int32_t hi = MoveToward(dab.prevMax, dab.curMax, bigU);
        const int32_t lo = MoveToward(dab.prevMin, dab.curMin, bigU);
        const int32_t g = Between(in.grain[i], lo, hi);
        const int32_t alpha = in.alpha[i];
        const float bigT = in.height[i];
        const bool wet = cell->Flag() != 0;
        const int64_t wetT = wet ? in.thickness[i] : 0;
        const int64_t base = int64_t { g } + (wet ? 0 : in.thickness[i] / 2);
        int64_t t0 = in.thickness[i];
        // On dry paper W is 0 and so is what it takes away, for a finite height.
        if (!dab.tap && (wetT != 0 || !std::isfinite(bigT)))
            t0 -= TakenAway(bigT * static_cast<float>(wetT) * static_cast<float>(alpha) / 255.0f);
        const int64_t target = Word16(static_cast<int64_t>(Nearest(static_cast<float>(alpha)
                                          * static_cast<float>(in.amount[i]) * in.b[i] / 1760.0f))
            + wetT + lo - base);
        const int64_t moved = (target - wetT) * alpha;
        cell->thickness = static_cast<uint16_t>(Word16(t0 + (moved >= 0 ? moved / 256 : -((-moved + 255) / 256))));
        if (alpha * in.coverage[i] != 0)
            cell->SetFlag(1);
        alphaOut[i] = in.amount[i] <= 32 ? CaughtAlpha(alpha, in.amount[i], base, lo, hi) : alpha;
    }
}

void Lay(const LayDab& dab, const LayCells& in, int32_t count, PaintCell* cells, int32_t* alphaOut)
{
    int32_t done = 0;
#if defined(PX_TUBE_BEAD_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        done = LayAVX2(dab, in, count, cells, alphaOut);
#endif
    LayBaseline(dab, in, done, count, cells, alphaOut);
}

} // namespace tubebead
