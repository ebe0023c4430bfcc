/*
 * Works out in double precision what one dab leaves on one paint cell, and how much a clean-line
 * disc covers. Each dab takes the cell by value, fades the profile amount at the stroke's ends,
 * places the grain in the paper range at u, and turns these with the pressure into an alpha laid
 * through the gamma deposit. Thickness wears down even where the alpha comes to 0, so an unpainted
 * cell can still change. The pencil and the pen wear it before laying, the pastel and the chalk
 * after.
 */
#include "DryMediaDabReference.h"

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>

#include <algorithm>
#include <cmath>

namespace dryref {

namespace {

    // Halves away from zero; NaN gives 0.
    int64_t Round(double x)
    {
        if (!(x == x))
            return 0;
        // The cast truncates toward zero, so the half is added on the value's own side: -2.5
        // becomes -3.0 and gives -3.
        return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
    }

    double G(double x)
    {
        return std::exp(-0.5 * (3.5 * x) * (3.5 * x));
    }

    // Scales the amount by a ramp on s, a product of two bells: 0 up to lo, the full amount from
    // hi on, linear between. In phase 4, s = 0.465 gives (0.465 - 0.3) / 0.33, half the amount.
    // Phase -1 has no cap.
    double EndCap(const DabInput& in, double a)
    {
        const double u = in.u, gv = G(in.v - 0.5);
        double s = 0, lo = 0, hi = 0.3;
        switch (in.phase) {
        case -1:
            return a;
        case 0:
            s = gv * G(std::clamp(1.35 - 1.5 * u, 0.0, 1.0));
            break;
        case 1:
            s = gv * G(std::max(0.0, 1.5 * u - 0.35));
            break;
        case 3:
            s = gv * G(1 - u);
            break;
        case 4:
            s = G(u - 0.5) * gv;
            lo = 0.3;
            hi = 0.63;
            break;
        default:
            s = gv * G(u);
        }
        if (s <= lo)
            return 0;
        return s >= hi ? a : a * (s - lo) / (hi - lo);
    }

    // lo, hi of the paper range at u, and h held inside it.
    struct Paper {
        int64_t lo, hi, h;
    };
    Paper PaperAt(const DabInput& in)
    {
        const int64_t k = Round(256 * in.u);
        auto move = [k](int64_t from, int64_t to) {
            // The step is taken on the distance and then signed, so falling and rising ranges
            // round alike: from 100 to 50 at k = 128, (6400 + 127) >> 8 = 25 gives 75.
            const int64_t step = (std::llabs(to - from) * k + 127) >> 8;
            return to > from ? from + step : from - step;
        };
        Paper p { move(in.prevMin, in.curMin), move(in.prevMax, in.curMax), 0 };
        p.h = std::min<int64_t>(std::max<int64_t>(in.grain, p.lo), p.hi);
        // If the range is inverted (hi below lo), the min above leaves h under lo; this keeps h -
        // lo from going negative.
        if (p.h < p.lo)
            p.h = p.lo;
        return p;
    }

    double PressureAt(const DabInput& in)
    {
        return std::clamp(in.prevPressure + (in.curPressure - in.prevPressure) * in.u, 0.0, 1.0);
    }

    uint32_t WithAlpha(uint32_t colour, int64_t alpha)
    {
        return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)) << 24);
    }

    // The factor is in 256ths and must not exceed 256, which keeps the alpha as it is. The result
    // truncates: alpha 200 at factor 128 gives 100.
    uint32_t AlphaScaled(uint32_t colour, uint32_t factor)
    {
        const uint64_t product = static_cast<uint64_t>(colour >> 8) * factor;
        return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>((product >> 24) & 0xFF) << 24);
    }

    void Lay(PaintCell* cell, uint32_t colour, int64_t alpha, uint32_t sheen, uint32_t metal)
    {
        PaintCellDeposit(cell, WithAlpha(colour, alpha), static_cast<uint8_t>(sheen), static_cast<uint8_t>(metal),
            &GetGammaTables());
    }

} // namespace

PaintCell PencilDab(const DabInput& in, PaintCell cell)
{
    double a = in.amount;
    // A tap reads the profile by distance from the dab's middle instead of across the head, so its
    // mark is round.
    if (in.phase == 4) {
        const double r = std::hypot(in.u - 0.5, in.v - 0.5);
        a = in.profileAt(0.4 - r);
    }
    a = EndCap(in, a);
    const int64_t iA = Round(in.strength * a * CPixel::A(in.colour)) >> 8;
    const Paper paper = PaperAt(in);
    const double p = PressureAt(in);
    const double pp = std::min(1.0, p * (1 + in.softness / 2));
    const double g = paper.hi != paper.lo
        ? 0.75 + 0.25 * pp - static_cast<double>(paper.h - paper.lo + 3) / static_cast<double>(paper.hi - paper.lo)
        : 0.0;
    const int64_t t = cell.thickness;
    // The min stops the wear at zero, since the + 280 can ask for more than the cell holds: t =
    // 200 at full strength, pressure and amount asks for 512 and leaves 0.
    cell.thickness = static_cast<uint16_t>(t - std::min(t, Round(in.strength * pp * pp * a / 240.0 * (t + 280.0))));
    double value = iA * (pp * a) * (pp * a);
    if (pp * a < g)
        value *= g * pp * a;
    // The factor reaches 1 at size 0.1, so there is no jump there; size 0.05 gives 0.6.
    if (in.size <= 0.1)
        value *= 8 * in.size + 0.2;
    const double d = 0.2 * pp + 0.2;
    const double f = d - (g - 0.9 * pp * a) / d;
    // Softness mixes between value (0) and value * f (1). f can be negative, which the clamp below
    // turns into no paint.
    value += in.softness * value * (f - 1);
    const int64_t alpha = std::clamp<int64_t>(Round(value), 0, 255);
    // Returns the worn cell, not the one passed in.
    if (alpha == 0)
        return cell;
    const int64_t m = Round(255 * in.metallic);
    Lay(&cell, in.colour, alpha, static_cast<uint32_t>(150 + ((m * 105) >> 8)), static_cast<uint32_t>(m));
    cell.SetFlag(0);
    return cell;
}

PaintCell PenDab(const DabInput& in, PaintCell cell)
{
    const double a = std::min(1.0, EndCap(in, in.amount));
    const double base = CPixel::A(in.colour) * static_cast<double>(in.strength) * a;
    double b0 = base / 256;
    // Nibs under 2.5 wide fade instead of narrowing further: width 1.25 halves the alpha.
    if (in.penWidth < 2.5)
        b0 *= std::max(0.0, in.penWidth) / 2.5;
    const Paper paper = PaperAt(in);
    const double den = paper.hi - paper.lo > 1 ? static_cast<double>(paper.hi - paper.lo) : 1.0;
    const double pp = std::min(1.0, 1.2 * std::sqrt(PressureAt(in)));
    // Opaque ink leaves the colour's own alpha out of the wet value.
    const double x = in.opaque ? in.strength * a : base / 255;
    const double d = 0.7 + 0.3 * pp;
    const double f = std::max(0.0, d - (0.7 - (paper.h - paper.lo) / den - pp * a)) / d;
    const double y = std::min(210.0, b0 * std::max(0.2, pp) * f * f);
    double alpha = y + in.wetness * (std::min(210.0, x) - y);
    const int sum = static_cast<int>(CPixel::R(in.colour) + CPixel::G(in.colour) + CPixel::B(in.colour));
    // Both terms of the mix stop at 210, so this stretches opaque ink's ceiling to 255. Other ink
    // fades with lightness instead: a channel sum of 576 halves it.
    if (in.opaque)
        alpha *= 255.0 / 210.0;
    else if (sum > 384)
        alpha *= 1 - (sum - 384) / 384.0;
    const int64_t t = cell.thickness;
    // Below pp = 0.5 the product is negative and the guard on the next line leaves the thickness
    // alone. At a = 1, pp = 1, t = 100 the wear is 40.5, rounded to 41.
    const double wear = 0.8 * a * t * (pp - 0.5) + 0.5;
    cell.thickness = static_cast<uint16_t>(t - std::min(t, wear > 0 ? Round(wear) : 0));
    uint32_t white = 0xFFFFFFFFu;
    // Taken before the cell's alpha is scaled below, so the ink mixes with the colour the cell had
    // on entry, seen over white.
    CPixel::BlendOverGamma(white, cell.colour, &GetGammaTables());
    const int64_t a8 = std::clamp<int64_t>(Round(alpha), 0, 255);
    if (cell.thickness == 0) {
        if (a8 != 0)
            cell.SetFlag(0);
        if (!in.opaque) {
            // Wet ink thins the paint of a cell with no thickness left, even when a8 is 0. Wetness
            // 1 and a = 1 give k = 70, so the alpha keeps 186/256.
            const int64_t k = std::clamp<int64_t>(Round(70 * in.wetness * a / (3 - 2 * a)), 0, 256);
            cell.colour = AlphaScaled(cell.colour, static_cast<uint32_t>(256 - k));
        }
    }
    if (a8 == 0)
        return cell;
    const int64_t t8 = std::clamp<int64_t>(Round(128 * in.wetness), 0, 256);
    uint32_t laid = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int64_t nib = (in.colour >> shift) & 0xFF, w = (white >> shift) & 0xFF;
        // The darker of ink and ground per channel, so plain ink never lightens. Opaque ink then
        // moves back toward its own colour: fully at wetness 0, halfway at 1 (ink 200 over 100
        // gives 150).
        int64_t m = std::min(nib, w);
        if (in.opaque)
            m += ((256 - t8) * (nib - m) + 127) >> 8;
        laid |= static_cast<uint32_t>(m) << shift;
    }
    Lay(&cell, laid, a8, 128, static_cast<uint32_t>(Round(255 * in.metallic)));
    return cell;
}

PaintCell PastelDab(const DabInput& in, PaintCell cell)
{
    const double a = EndCap(in, in.amount);
    const int64_t iA = Round(a * in.strength * CPixel::A(in.colour)) >> 8;
    const Paper paper = PaperAt(in);
    const double p = PressureAt(in), p2 = p * p;
    const double g = paper.hi == paper.lo
        ? -0.05
        : p2 / 3 + 0.4 - static_cast<double>(paper.h - paper.lo + 3) / static_cast<double>(paper.hi - paper.lo);
    const double worn = std::min(1.0, 0.8 * p2 * a);
    const double d = 0.2 * p2 + 0.2 * (1 - in.softness);
    const double e = std::max(0.0, d - (g - worn));
    // d is 0 when softness is 1 and the pressure 0, hence the guard. The ceiling rises from 230 to
    // 255 with softness.
    const double value = d > 0 ? std::min(iA * p2 * e / d, 230 + 25 * in.softness) : 0.0;
    const int64_t a8 = std::clamp<int64_t>(Round(value), 0, 255);
    if (a8 != 0) {
        uint32_t sheen = in.headSheen & 0xFE, metal = in.headMetal & 0xFF;
        if (in.scattered) {
            // The scattered sheen stays below a8, so faint cells get little of it; the metal is
            // scaled by the scatter alone.
            sheen = static_cast<uint32_t>((in.scatter * a8) >> 16);
            metal = (metal * in.scatter) >> 16;
        }
        Lay(&cell, in.colour, a8, sheen, metal);
        cell.SetFlag(0);
    }
    const int64_t t = cell.thickness;
    cell.thickness = static_cast<uint16_t>(t - std::clamp<int64_t>(Round(worn * t), 0, t));
    return cell;
}

PaintCell ChalkDab(const DabInput& in, PaintCell cell)
{
    const double a = EndCap(in, in.amount);
    const int64_t iA = Round(a * in.strength * CPixel::A(in.colour)) >> 8;
    const Paper paper = PaperAt(in);
    const double p = PressureAt(in);
    const double g = paper.hi == paper.lo
        ? -0.05
        : p / 3 + 0.4 - static_cast<double>(paper.h - paper.lo + 3) / static_cast<double>(paper.hi - paper.lo);
    const double worn = std::min(1.0, 0.8 * p * a);
    // At least 0.2 whatever the pressure, so the division below needs no guard, unlike the
    // pastel's.
    const double d = std::min(1.0, 0.2 * p + 0.2);
    const double e = std::max(0.0, d - (g - worn));
    const int64_t a8 = std::clamp<int64_t>(Round(iA * p * e / d), 0, 255);
    if (a8 != 0) {
        const uint32_t sheen = static_cast<uint32_t>((in.scatter * a8) >> 16);
        const uint32_t metal = static_cast<uint32_t>(Round(in.metallic * in.scatter) >> 8);
        Lay(&cell, in.colour, a8, sheen, metal);
        cell.SetFlag(0);
    }
    const int64_t t = cell.thickness;
    cell.thickness = static_cast<uint16_t>(t - std::clamp<int64_t>(Round(worn * t), 0, t));
    return cell;
}

int32_t CleanDiscValue(double d2, double rho, double scale, double softness, const float* falloff)
{
    // Written as a negated comparison so that a zero radius or a NaN also gives 0, before the
    // division by rho squared.
    if (!(d2 < rho * rho))
        return 0;
    const int64_t index = std::clamp<int64_t>(Round(9999 * d2 / (rho * rho)), 0, 9999);
    const int64_t v = std::clamp<int64_t>(Round(scale * static_cast<double>(falloff[index])), 0, 65535);
    const int64_t q = (v * v) >> 16;
    const int64_t k = std::clamp<int64_t>(Round(65535 * softness), 0, 65535);
    // Softness mixes from the squared value to the plain one: v = 32768 gives q = 16384 at
    // softness 0 and 32768 at softness 1.
    return static_cast<int32_t>(q + ((k * (v - q) + 32767) >> 16));
}

} // namespace dryref
