/*
 * Recomputes a smear step and an eraser cell in double precision, for comparison with what the
 * tools paint. Smear walks a dab along the step, taking paint from behind it into the caller's
 * patch and then laying the patch onto the grid, so steps must run in stroke order with the same
 * patch. EraserDab samples the table made by EraserProfile and wears down one cell, keeping
 * nothing between calls.
 */
#include "SmudgeReference.h"

#include "BrushDabReference.h"

#include <algorithm>
#include <cmath>

namespace smudgeref {

namespace {

    // Halves away from zero.
    int64_t Round(double x)
    {
        return static_cast<int64_t>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
    }

    const PaintCell kMarker { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };

    double Gauss(double x)
    {
        return std::exp(-0.5 * (3.5 * x) * (3.5 * x));
    }

} // namespace

double Falloff(int32_t index)
{
    const double d = 0.035 * std::sqrt(static_cast<double>(index));
    // The offset and divisor stretch the bell to run from about 1 at index 0 to about 0 at 9999,
    // so the dab has no visible rim.
    return (std::exp(-0.5 * d * d) - 0.0021888309) / 0.9978112;
}

void Smear(Grid& grid, Patch& patch, const SmearStep& step)
{
    const double size = std::max(3.0, step.size);
    const double h = size / 2;
    const double dx = step.toX - step.fromX, dy = step.toY - step.fromY;
    const double length = std::sqrt(dx * dx + dy * dy);
    // The unit direction; a step without length has none.
    const double ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
    // The share of fresh paint mixed into the patch: smear length 0 gives 254, 0.5 gives 127 and 1
    // gives 0, which keeps the carried paint unchanged.
    const int64_t weight = std::clamp<int64_t>(255 - Round(1 + 254 * step.smearLength), 0, 254);
    const double k
        = step.size > 0 ? (step.pressureFactor + step.previousPressureFactor) / 2 * 80 / step.size * 150 / 255 : 0;
    const int64_t n = std::max<int64_t>(1, Round(length));
    // Counts down so that the last position is exactly the step's end; the start is left out
    // unless the step has no length.
    for (int64_t i = n - 1; i >= 0; --i) {
        const double px = step.toX - dx * static_cast<double>(i) / static_cast<double>(n);
        const double py = step.toY - dy * static_cast<double>(i) / static_cast<double>(n);
        const int64_t left = Round(px - h) - 1, top = Round(py - h) - 1;
        const int64_t right = Round(px + h) + 1, bottom = Round(py + h) + 1;
        const int32_t w = static_cast<int32_t>(right - left), hb = static_cast<int32_t>(bottom - top);
        // Growing discards the carried paint, since the old cells were laid out for another row
        // width.
        if (patch.width < w || patch.height < hb) {
            patch.width = std::max(w, 1);
            patch.height = std::max(hb, 1);
            patch.cells.assign(static_cast<size_t>(patch.width) * patch.height, kMarker);
            patch.reset = false;
        } else if (patch.reset) {
            for (int32_t y = 0; y < hb; ++y)
                for (int32_t x = 0; x < w; ++x)
                    patch.cells[static_cast<size_t>(y * patch.width + x)] = kMarker;
            patch.reset = false;
        }
        // Indexed from the box corner, so the carried paint travels with the dab.
        auto carried = [&](int64_t x, int64_t y) -> PaintCell& {
            return patch.cells[static_cast<size_t>((y - top) * patch.width + (x - left))];
        };
        const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, grid.width);
        const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, grid.height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        // Rows whose row behind lies on the layer (and whose first column behind is not past it).
        auto rowBehind = [&](int64_t y, int64_t* ys, int64_t* xs) {
            *ys = Round(static_cast<double>(y) - uy);
            *xs = Round(static_cast<double>(x0) - ux);
            return *ys >= 0 && *ys < grid.height && *xs < grid.width;
        };
        // Pick-up finishes for the whole box before anything is laid down; in a single pass, cells
        // would pick up paint this same position had just laid.
        for (int64_t y = y0; y < y1; ++y) {
            int64_t ys = 0, xs0 = 0;
            if (!rowBehind(y, &ys, &xs0))
                continue;
            for (int64_t x = x0; x < x1; ++x) {
                const int64_t xs = xs0 + (x - x0);
                if (xs < 0 || xs >= grid.width)
                    continue;
                const PaintCell source = grid.At(static_cast<int32_t>(xs), static_cast<int32_t>(ys));
                PaintCell& c = carried(x, y);
                // The first contact copies, so the marker's own colour never mixes into the paint.
                if (c == kMarker)
                    c = source;
                else
                    PaintCellLerp256(&c, &source, static_cast<uint32_t>(weight));
            }
        }
        for (int64_t y = y0; y < y1; ++y) {
            int64_t ys = 0, xs0 = 0;
            if (!rowBehind(y, &ys, &xs0))
                continue;
            for (int64_t x = x0; x < x1; ++x) {
                const double qx = (static_cast<double>(x) - px) / h, qy = (static_cast<double>(y) - py) / h;
                const double q = qx * qx + qy * qy;
                const PaintCell& c = carried(x, y);
                if (q >= 1 || c == kMarker)
                    continue;
                const double s
                    = std::min(1.0, k * Falloff(static_cast<int32_t>(std::clamp<int64_t>(Round(q * 9999), 0, 9999))));
                if (s <= 0)
                    continue;
                PaintCellLerp256(&grid.At(static_cast<int32_t>(x), static_cast<int32_t>(y)), &c,
                    static_cast<uint32_t>(Round(256 * s)));
            }
        }
    }
}

void EraserProfile(double softness, CProfilePair* out)
{
    const double g = 1 - 0.5 * std::clamp(softness, 0.0, 1.0);
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const double e = Gauss(static_cast<double>(i - 60) / 60);
        // Softness 1 makes g 0.5 and leaves the bell as it is; softness 0 makes g 1 and flattens
        // it to 1 everywhere.
        out[i].a = static_cast<float>(e / (1 + (1 - e) * (1 / g - 2)));
        out[i].b = 0;
    }
}

PaintCell EraserDab(const EraserState& s, double u, double v, double width, int32_t coverage, PaintCell cell)
{
    static const CHeadRecord heads[kHeadCells] {};
    dabref::DabState dab;
    dab.profile = s.profile;
    dab.prevHead = heads;
    dab.curHead = heads;
    auto profileAt = [&](double position) { return dabref::SampleHead(dab, u, position, width).profile; };
    double w = profileAt(s.flipped ? 1 - v : v);
    if (s.phase == 4) {
        const double d2 = (2 * (u - 0.5)) * (2 * (u - 0.5)) + (2 * (v - 0.5)) * (2 * (v - 0.5));
        if (d2 > 1) {
            w = 0;
        } else {
            const double d = std::sqrt(d2);
            // Replaces the sample taken across the head: the centre reads the profile's middle and
            // the rim its start.
            w = profileAt(0.5 - d / 2);
            // Fades the outer 2 / width of the radius: at width 20 the fade starts at d = 0.9, and
            // d = 0.95 halves w.
            if (1 - d < 2 / width)
                w *= (1 - d) * width / 2;
        }
    } else if (s.phase != -1) {
        const double z = s.phase == 1 || s.phase == 2 ? u : 1 - u;
        const double f = Gauss(v - 0.5) * Gauss(z);
        if (f <= 0)
            w = 0;
        else if (f < 0.3)
            w *= f / 0.3;
    }
    const double pu = s.prevPressure + (s.curPressure - s.prevPressure) * u;
    const int64_t t = cell.thickness;
    // The added 280 lets even a cell without thickness lose colour. Thickness 100 at a combined
    // factor of 0.5 gives e = 190: the thickness goes to 0 and the remaining 90 comes off alpha
    // and metal, and twice that off the sheen.
    const int64_t e = std::max<int64_t>(0, Round(w * s.strength * pu * coverage / 240 * static_cast<double>(t + 280)));
    if (e < t) {
        cell.thickness = static_cast<uint16_t>(t - e);
        return cell;
    }
    cell.thickness = 0;
    const int64_t rest = e - t;
    const int64_t a = cell.colour >> 24;
    cell.colour = (cell.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a - std::min(a, rest)) << 24);
    // The low bit is masked off and the amount subtracted is even, so it stays clear in the
    // result.
    const int64_t sheen = cell.sheen & 0xFE;
    cell.sheen = static_cast<uint8_t>(sheen - std::min(2 * rest, sheen));
    cell.metal = static_cast<uint8_t>(cell.metal - std::min<int64_t>(cell.metal, rest));
    return cell;
}

} // namespace smudgeref
