// The dab rule of the oil brush and the paint roller in double precision, one formula step after the
// other, for the comparison tests. Speed does not matter here; every step is written as the formula
// reads, with nearest() rounding halves away from zero and integer divisions where the rule divides
// integers.

#include "BrushDabReference.h"

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <imaging/ValueNoise.h>
#include <tools/CToolBase.h>

#include <algorithm>
#include <cmath>

namespace dabref {
namespace {

    // nearest(x): halves away from zero, held within the int32 range (NaN gives 0).
    int64_t Nearest(double x)
    {
        if (std::isnan(x))
            return 0;
        return static_cast<int64_t>(std::round(std::clamp(x, -2147483648.0, 2147483647.0)));
    }

    // A noise coordinate: nearest(x) around the 32-bit range plus the pattern offset.
    int32_t Coordinate(double x, int32_t offset = 0)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(Nearest(x)) + static_cast<uint32_t>(offset));
    }

    double Noise(const DabState& s, int32_t x, int32_t y)
    {
        return static_cast<double>(CToolBase::ToolValueNoise(s.random.z, x, y)) / 65535.0;
    }

    // x moved toward y by s / 256: x + ((|y - x| s + 127) >> 8) toward y.
    int64_t Toward(int64_t x, int64_t y, int64_t s)
    {
        const int64_t step = ((y > x ? y - x : x - y) * s + 127) >> 8;
        return y > x ? x + step : x - step;
    }

    double Gauss(double x)
    {
        return std::exp(-0.5 * (3.5 * x) * (3.5 * x));
    }

    uint32_t Byte(double v)
    {
        return static_cast<uint32_t>(std::clamp<int64_t>(Nearest(v), 0, 255));
    }

    uint32_t WithAlpha(uint32_t colour, int64_t alpha)
    {
        return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)) << 24);
    }

    // One head table averaged over a window: colour and deposit weighted by weight x alpha, alpha, sheen
    // and metal by the weight alone. A transparent head cell carries no paint: it adds its weight and no
    // values, so its sheen and metal count as 0.
    struct Average {
        double weight = 0, alpha = 0, red = 0, green = 0, blue = 0, deposit = 0, sheen = 0, metal = 0;

        void Add(const CHeadRecord& r, double v)
        {
            const double a = CPixel::A(r.colour);
            weight += v;
            if (a == 0)
                return;
            alpha += v * a;
            red += v * a * CPixel::R(r.colour);
            green += v * a * CPixel::G(r.colour);
            blue += v * a * CPixel::B(r.colour);
            deposit += v * a * (r.thickness & 0xFFFF);
            sheen += v * r.sheen;
            metal += v * r.metal;
        }
        bool Resolve()
        {
            if (alpha <= 0 || weight <= 0)
                return false;
            red /= alpha;
            green /= alpha;
            blue /= alpha;
            deposit /= alpha;
            alpha /= weight;
            sheen /= weight;
            metal /= weight;
            return true;
        }
    };

    HeadSample ToSample(const Average& a, double profile)
    {
        HeadSample s;
        const uint32_t alpha = Byte(a.alpha);
        s.colour = CPixel::Pack(alpha, Byte(a.red), Byte(a.green), Byte(a.blue));
        s.deposit = alpha != 0 ? static_cast<int32_t>(std::clamp<int64_t>(Nearest(a.deposit), 0, 65535)) : 0;
        s.sheen = static_cast<uint32_t>(std::max<int64_t>(0, Nearest(a.sheen)));
        s.metal = static_cast<uint32_t>(std::max<int64_t>(0, Nearest(a.metal)));
        s.profile = profile;
        return s;
    }

    // (1 - t) first + t second where both tables have paint, else the one that has, its alpha and its
    // values scaled by its share.
    Average MixTables(Average first, Average second, double t)
    {
        const bool has0 = first.Resolve();
        const bool has1 = second.Resolve();
        Average out;
        double Average::*fields[] = { &Average::alpha, &Average::red, &Average::green, &Average::blue,
            &Average::deposit, &Average::sheen, &Average::metal };
        for (double Average::*f : fields) {
            if (has0 && has1)
                out.*f = (1 - t) * (first.*f) + t * (second.*f);
            else if (has0)
                out.*f = first.*f;
            else if (has1)
                out.*f = second.*f;
        }
        const double share = has0 && has1 ? 1.0 : (has0 ? 1 - t : (has1 ? t : 0.0));
        if (!(has0 && has1)) {
            out.alpha *= share;
            out.deposit *= share;
            out.sheen *= share;
            out.metal *= share;
        }
        return out;
    }

    // Steps 1 and 2 of both brushes: the jittered position across the head and the head sample there.
    double AcrossHead(const DabState& s, const DabCell& at, double jitterScale)
    {
        double across = s.flipped ? 1.0 - at.t : at.t;
        if (s.phase == 4) {
            const double n = CToolBase::ToolValueNoise(
                s.random.z, Coordinate(500000.0 * at.u, s.patternOffset), Coordinate(jitterScale * at.t));
            across = std::clamp(across + (n - 32768.0) / 524287.0, 0.0, 1.0);
        }
        return across;
    }

    // f shaped by the streak value m between lo and hi.
    double Streak(double f, double m, double lo, double hi)
    {
        if (m <= lo)
            return 0;
        if (m < hi)
            return f * (m - lo) / (hi - lo);
        return f;
    }

    // The paper range moved from the previous dab's toward this one's by s / 256, and h within it.
    struct PaperRange {
        int64_t lo, hi, hc;
    };
    PaperRange Paper(const DabState& s, int64_t by, int32_t grain)
    {
        PaperRange r;
        r.lo = Toward(s.prevGrainMin, s.curGrainMin, by);
        r.hi = Toward(s.prevGrainMax, s.curGrainMax, by);
        r.hc = std::max<int64_t>(std::min<int64_t>(grain, r.hi), r.lo);
        return r;
    }

    // Thin deposits cover less where the paper stands high: fp x (kd A + (1 - kd) A q) / 256.
    int64_t ThinCoverage(int64_t fp, double kd, double q)
    {
        const double a = fp + (256 - fp) * kd;
        return Nearest(fp * (kd * a + (1 - kd) * a * q)) / 256;
    }

    void Deposit(PaintCell* cell, const HeadSample& s, int64_t fp)
    {
        if (fp > 0)
            PaintCellDeposit(cell, WithAlpha(s.colour, fp), static_cast<uint8_t>(s.sheen & PaintCell::kSheenMask),
                static_cast<uint8_t>(s.metal & 0xFF), &GetGammaTables());
    }

} // namespace

HeadSample SampleHead(const DabState& s, double u, double position, double width)
{
    const double x = std::clamp(position, 0.0, 1.0) * (kHeadCells - 1);
    const double n = kHeadCells / width;
    const double t = std::clamp(u, 0.0, 1.0);
    Average tables[2];
    double profile = 0;
    if (n <= 1) {
        // Fine samples: linear between the two head positions around x - 0.5 (8-bit fractions), then
        // between the tables by nearest(255 t) / 256.
        const int64_t q = std::clamp<int64_t>(Nearest((x - 0.5) * 256), 0, (kHeadCells - 1) * 256 - 1);
        const int64_t i = q >> 8;
        const double f = static_cast<double>(q & 255) / 256;
        const double e0 = s.profile[i].a, e1 = s.profile[i + 1].a;
        profile = e0 + (e1 - e0) * f;
        const double across = static_cast<double>(Nearest(255 * t)) / 256;
        tables[0].Add(s.prevHead[i], 1 - f);
        tables[0].Add(s.prevHead[i + 1], f);
        tables[1].Add(s.curHead[i], 1 - f);
        tables[1].Add(s.curHead[i + 1], f);
        return ToSample(MixTables(tables[0], tables[1], across), profile);
    }
    // Coarse samples: the window [x - n/2, x + n/2] within 0..120, head position k standing for
    // [k, k + 1) and weighing its overlap with the window; the profile is divided by n.
    const double lo = std::max(0.0, x - n / 2);
    const double hi = std::min<double>(kHeadCells, x + n / 2);
    for (int32_t k = 0; k < kHeadCells; ++k) {
        const double v = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
        if (v <= 0)
            continue;
        profile += v * static_cast<double>(s.profile[k].a);
        tables[0].Add(s.prevHead[k], v);
        tables[1].Add(s.curHead[k], v);
    }
    return ToSample(MixTables(tables[0], tables[1], t), profile / n);
}

PaintCell OilDab(const DabState& s, const DabCell& at, PaintCell cell)
{
    const double u = at.u, t = at.t, wf = at.width, th = s.thinning, L = s.loading, sc = s.pickupScale;
    // 1-2. The position across the head and the head sample S with its coverage profile f.
    const double across = AcrossHead(s, at, 1000000.0);
    const HeadSample S = SampleHead(s, u, across, wf);
    double f = S.profile;
    const double m2 = std::min(1.0, 2 * th);
    double D = S.deposit;

    // 3. Streaks at the first, turning and last dabs.
    if (s.phase >= 0 && s.phase <= 3) {
        const double n = Noise(s, Coordinate(40 * u, s.patternOffset), Coordinate(3 * sc * t * wf));
        const double x = (s.phase == 0 || s.phase == 3) ? 1 - across : across;
        f = Streak(f, 0.475 * n + Gauss(x), 0.5, 0.73);
    } else if (s.phase == 4) {
        const double n = Noise(
            s, Coordinate((0.8 * wf + 40) * u, s.patternOffset), Coordinate((2 - 1.5 * m2 * L * L) * sc * t * wf));
        const double e1 = Gauss(u - 0.5);
        double x = t - 0.5;
        if (s.noTaper) {
            const double y = -0.75 * (1 - 2 * t);
            x = t < 0.5 ? t / (1 + y) - 0.5 : (y - t) / (y - 1) - 0.5;
        }
        const double e2 = Gauss(x);
        const double lo = 0.3 * (1 - L * L) + 0.1;
        const double hi = lo + 0.23;
        double m = lo * std::min(1.0, 0.5 * m2 + n) + e1 * e2 - 0.2;
        const int64_t A = ValueNoiseSmooth(&s.random, Coordinate(1.5 * sc * u * wf), Coordinate(4 * sc * t * wf));
        const int64_t B = ValueNoiseSmooth(&s.random, Coordinate(5 * sc * u * wf), Coordinate(10 * sc * t * wf));
        int64_t r = 0;
        if (s.streakMix > 0.5) {
            const int64_t k = Nearest(2 * (s.streakMix - 0.5) * 65535);
            const int64_t step = (std::abs(B - A) * k + 0x7FFF) >> 16;
            const int64_t N = B > A ? A + step : A - step;
            r = (0x8000 - std::abs(N - 0x8000)) / 2;
            if (m > lo)
                m = m + (lo - m) * static_cast<double>(r) / 8192 * (s.streakMix - 0.5);
        } else {
            r = (0x8000 - std::abs(A - 0x8000)) / 2;
        }
        const double ridge = static_cast<double>((static_cast<uint32_t>(r) * static_cast<uint32_t>(r)) >> 15);
        const double d4 = (1 - 0.8 * m2) * L * L * std::max(0.0, ridge - 512) + 60 - static_cast<double>(B) / 256;
        if (d4 < 0)
            f = std::max(0.0, f + d4 / 100);
        D = static_cast<double>(std::max<int64_t>(0, Nearest(d4)));
        f = Streak(f, m, lo, hi);
    }

    // 4. The coverage fp.
    const int64_t Sa = CPixel::A(S.colour);
    int64_t fp = Nearest(f * Sa * at.coverage) / 256;
    const bool wet = cell.Flag() && !s.ignoreWet;

    // 5. The paper range along the step (smoothstep of u).
    const PaperRange paper = Paper(s, Nearest(u * u * (3 - 2 * u) * 256), at.grain);

    // 6. Thickness.
    const int64_t T0 = cell.thickness;
    const int64_t Dp = Nearest((1 - 0.8 * m2) * D);
    const int64_t base = wet ? paper.hc : paper.hc + T0 / 2;
    const int64_t T = std::clamp<int64_t>((Dp * fp) / 1900 + paper.lo - base, 0, 65535);
    const int64_t change = ((T - (wet ? T0 : 0)) * (fp + 1)) >> 8;
    cell.thickness = static_cast<uint16_t>(std::clamp<int64_t>(T0 + change, 0, 65535));

    // 7. The wet flag.
    if (s.ignoreWet)
        cell.SetFlag(0);
    else if (Dp >= 11)
        cell.SetFlag(1);

    // 8. Thin deposits.
    double kd = 1;
    if (Dp <= 32) {
        kd = static_cast<double>(Dp) / 32;
        const double q = static_cast<double>(base - paper.lo)
            / static_cast<double>(std::max<int64_t>(1, std::max(paper.hi, base) - paper.lo));
        fp = ThinCoverage(fp, kd, q);
    }

    // 9. Thinned paint tints a cell without thickness.
    if (cell.thickness == 0 && th > 0.5 && !s.ignoreWet) {
        const int64_t z = Nearest((th - 0.5) * at.coverage * f * (Dp <= 32 ? kd : 1.0));
        if (Dp > 32 && cell.Alpha() == 0)
            cell.colour = WithAlpha(S.colour, 0);
        cell.colour = WithAlpha(cell.colour, Toward(cell.Alpha(), Sa, z));
    }

    // 10. The colour.
    Deposit(&cell, S, fp);
    return cell;
}

PaintCell RollerDab(const DabState& s, const DabCell& at, PaintCell cell)
{
    const double u = at.u, t = at.t, wf = at.width, x53 = s.thinning, sc = s.pickupScale;
    const int64_t w = at.coverage;
    // 1-2. The position across the sleeve and the sleeve sample.
    const double across = AcrossHead(s, at, 100000.0);
    const HeadSample S = SampleHead(s, u, across, wf);
    double f = S.profile;

    // 3. The grain at the first, turning and last dabs.
    if (s.phase >= 0 && s.phase <= 3) {
        const double n = Noise(s, Coordinate(40 * u, s.patternOffset), Coordinate(sc * t * wf));
        const double x = (s.phase == 0 || s.phase == 3) ? 1 - across : across;
        f = Streak(f, 0.475 * n + Gauss(x), 0.5, 0.73);
    } else if (s.phase == 4) {
        const double n = Noise(s, Coordinate((0.8 * wf + 40) * u, s.patternOffset), Coordinate(2 * sc * t * wf));
        const double lo = 0.3 * (1 - s.loading) + 0.1;
        f = Streak(f, n * lo + std::min(Gauss(u - 0.5), 0.7 * x53 + 0.3) - 0.2, lo, lo + 0.23);
    }

    // 4. fp and the pressure along the step.
    int64_t fp = Nearest(f * CPixel::A(S.colour) * w) / 256;
    const double p0 = std::clamp(s.prevPressure, 0.0, 1.0);
    const double pu = p0 + (std::clamp(s.curPressure, 0.0, 1.0) - p0) * u;

    // 5. The paper range and the base.
    const PaperRange paper = Paper(s, Nearest(256 * u), at.grain);
    const int64_t T0 = cell.thickness;
    const int64_t base = cell.Flag() ? paper.hc : paper.hc + T0 / 2;

    // 6. D2 and the target T.
    const int64_t D2 = Nearest(std::max(0.0, 1 - pu) * (1 - 0.5 * x53) * S.deposit);
    const int64_t T = std::clamp<int64_t>(paper.lo - base + D2 * fp / 256, 0, 65535);

    // 7. Squeezing.
    const int64_t removed = std::max<int64_t>(
        0, Nearest(fp * (1 + w * pu * pu * f / 240) / 255 * static_cast<double>(T0 + 2 * (paper.hi - paper.hc))));
    if (removed > 0 && removed >= T0) {
        const int64_t e = removed - T0;
        cell.thickness = 0;
        cell.colour = WithAlpha(cell.colour, cell.Alpha() - std::min<int64_t>(e, cell.Alpha()));
        cell.metal = static_cast<uint8_t>(cell.metal - std::min<int64_t>(e, cell.metal));
        const int64_t sheen = cell.Sheen();
        cell.sheen = static_cast<uint8_t>((sheen - std::min(2 * e, sheen)) & PaintCell::kSheenMask);
    } else {
        cell.thickness = static_cast<uint16_t>(T0 - removed);
    }

    // 8. The gain.
    const int64_t gain = (Nearest(w * f) * T + 127) >> 8;
    cell.thickness = static_cast<uint16_t>(std::clamp<int64_t>(cell.thickness + gain, 0, 65535));

    // 9. The wet flag.
    if (D2 >= 11)
        cell.SetFlag(1);

    // 10. Thin deposits.
    if (D2 <= 32) {
        const double kd = static_cast<double>(D2) / 32;
        double q = 1 - 0.5 * pu;
        if (paper.hi != paper.lo)
            q = static_cast<double>(base - paper.lo)
                / static_cast<double>(std::max<int64_t>(1, std::max(paper.hi, base) - paper.lo));
        fp = ThinCoverage(fp, kd, q);
    }

    // 11. The colour.
    Deposit(&cell, S, fp);
    return cell;
}

} // namespace dabref
