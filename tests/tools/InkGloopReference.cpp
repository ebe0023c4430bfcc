/*
 * Computes, pixel by pixel in doubles, what one dab of a pen adds to a 16-bit coverage map.
 * StampNib and LayGloopDab each turn pressure into a size, clip a bounding box to the map, work
 * out a strength from 0 to 1 per pixel and merge it into the caller's map. They differ in the
 * merge: nib stamps keep the larger value, so overlaps don't darken and their order doesn't
 * matter, while gloop dabs pile up on what is stored. No state is kept between calls except that
 * map.
 */
#include <foundation/MathConstants.h>

#include "InkGloopReference.h"

#include <algorithm>
#include <cmath>

namespace inkref {

namespace {

    // Halves away from zero, as the pen rounds.
    int32_t Nearest(double v)
    {
        return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5);
    }

    // Turns a distance inside the outline, in pixels, into coverage: a soft edge ramps over one
    // pixel, a hard one switches at half a pixel.
    double Edge(double v, bool soft)
    {
        if (!soft)
            v = v < 0.5 ? 0.0 : 1.0;
        return std::clamp(v, 0.0, 1.0);
    }

} // namespace

// The map is row-major and must already hold width * height entries. A current pressure of zero
// gives the smallest nib even if the previous pressure was higher.
void StampNib(const NibStamp& in, int32_t width, int32_t height, std::vector<uint16_t>& coverage)
{
    // The size at the step's mean pressure, between 0.5 and 80 pixels, at least 2.
    const double pressure = in.curPressure > 0 ? std::min(1.0, (in.prevPressure + in.curPressure) / 2) : 0.0;
    // With a size setting of 1 and mean pressure 0.5 this is 40.25, so hs is 20.125.
    const double raw = 0.5 + in.sizeSetting * pressure * (80.0 - 0.5);
    const double hs = std::max(2.0, raw) / 2;
    // A soft nib thinner than 2 pixels draws lighter instead of thinner.
    const double full = (in.softEdge && raw < 2.0) ? raw * 0.5 * 65535 : 65535.0;

    // The nib's width runs along x; its direction is that of a hair above angle 0.
    const double c = 1.0, s = 1.3907092e-07, phase = 3 * kPi;
    const double a = in.aspect;
    const int32_t left = std::max(0, Nearest(in.x - hs * (1 + a * s) - 1));
    const int32_t right = std::min(width, Nearest(in.x + hs * (1 + a * s) + 1));
    const int32_t top = std::max(0, Nearest(in.y - hs * (a + s) - 1));
    const int32_t bottom = std::min(height, Nearest(in.y + hs * (a + s) + 1));

    // Half height of the nib, with a floor so that a flat aspect doesn't make it vanish.
    const double b = in.square ? std::max(a * hs, std::min(2.0, hs)) : std::max(1.0, a * hs);
    // Within b - 2 of the centre a pixel is over a pixel from the outline as long as b is at most
    // hs, so full coverage is known without the trigonometry.
    const double core = b > 2 ? (b - 2) * (b - 2) : 0.0;
    for (int32_t py = top; py < bottom; ++py) {
        for (int32_t px = left; px < right; ++px) {
            const double dx = px - in.x, dy = py - in.y;
            double v = 0;
            if (in.square) {
                const double u = dx * c + dy * s, w = dx * s - dy * c;
                v = Edge(std::min(1.0, b - std::abs(w)), in.softEdge)
                    * Edge(std::min(1.0, hs - std::abs(u)), in.softEdge);
            } else {
                const double d2 = dx * dx + dy * dy;
                if (d2 > hs * hs)
                    continue;
                if (d2 < core) {
                    v = 1.0;
                } else {
                    // The radius of the ellipse (half width hs, half height b) towards the pixel.
                    double theta = std::atan2(-dx, dy) + phase - 2 * kPi;
                    if (theta < 0)
                        theta += 2 * kPi;
                    const double S = std::sin(theta), C = std::cos(theta);
                    const double r2 = hs * hs * b * b / ((b * S) * (b * S) + (hs * C) * (hs * C));
                    if (d2 > r2)
                        continue;
                    v = Edge(std::sqrt(r2) - std::sqrt(d2), in.softEdge);
                }
            }
            const int32_t q = Nearest(v * full);
            uint16_t& stored = coverage[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
            if (q > stored)
                stored = static_cast<uint16_t>(std::min(q, 65535));
        }
    }
}

namespace {

    // e0 moved towards e1 by h / 256 of the way, in the grain's integer steps.
    int32_t Mix(int32_t e0, int32_t e1, int32_t h)
    {
        // The size of the difference is rounded before the sign is applied, so both directions
        // step alike: 10 to 20 at h 128 adds 5, and 20 to 10 takes off 5.
        const int32_t step = (std::abs(e1 - e0) * h + 127) >> 8;
        return e1 >= e0 ? e0 + step : e0 - step;
    }

    // The % operator keeps the sign of v, so a negative remainder is lifted by one period: -1 with
    // period 5 gives 4.
    int64_t Wrap(int64_t v, int64_t period)
    {
        const int64_t r = v % period;
        return r < 0 ? r + period : r;
    }

} // namespace

// Mean tilt must be above zero, as the reach divides by its root, and falloff needs 10000 entries,
// indexed by squared distance.
void LayGloopDab(const GloopDab& in, const GloopGrain& grain, const float* falloff, int32_t width, int32_t height,
    std::vector<uint16_t>& coverage)
{
    // Flow and size from the step's mean pressure; a dab thinner than 3 pixels draws lighter.
    const double mean = (in.prevPressure + in.curPressure) / 2;
    const double pressure = mean > 0 ? std::min(1.0, mean) : 0.0;
    // Flow rises fast at light pressure: 0.5 gives 0.75, an amount of 15000.
    const double flow = 1 - (1 - pressure) * (1 - pressure);
    const double raw = 1.0 + in.sizeSetting * pressure * 149.0;
    const double hs = std::max(3.0, raw) / 2;
    double amount = flow * 20000.0;
    if (raw < 3.0)
        amount *= raw / 3.0;

    // Upright, the dab follows the stroke; tilted, the rotation input.
    const double tilt = (in.prevTilt + in.curTilt) / 2;
    const double turns
        = tilt > 0.95 ? std::atan2(in.directionY, in.directionX) / (2 * kPi) + (in.reversed ? 0.5 : 0.0) : in.rotation;
    const double angle = (1.5 - turns) * 2 * kPi;
    const double c = std::cos(angle), s = std::sin(angle);

    // The footprint reaches hs / sqrt(T) along the tilt and E hs on the other side.
    const double reach = hs / std::sqrt(tilt);
    const double e = 0.9 * tilt * tilt / (1 - 0.7654321 * (1 - tilt * tilt)) + 0.1;
    const double xs[4] = { -hs * c - reach * s, hs * c - reach * s, hs * c + e * hs * s, -hs * c + e * hs * s };
    const double ys[4] = { -hs * s - reach * c, hs * s - reach * c, -hs * s + e * hs * c, hs * s + e * hs * c };
    const int32_t left = std::max(0, Nearest(in.x + *std::min_element(xs, xs + 4)));
    const int32_t right = std::min(width, Nearest(in.x + *std::max_element(xs, xs + 4)));
    const int32_t top = std::max(0, Nearest(in.y + *std::min_element(ys, ys + 4)));
    const int32_t bottom = std::min(height, Nearest(in.y + *std::max_element(ys, ys + 4)));

    // Scales the dab so that its half width is 100 units; with hs 50, a pixel 30 across lies at 60
    // and reads falloff[3600].
    const double k = 100 / std::max(1.0, hs);
    const int32_t ox = Nearest((grain.width - width) / 2.0 - grain.offsetX);
    const int32_t oy = Nearest((grain.height - height) / 2.0 - grain.offsetY);
    const int32_t mid = in.grainMin + (in.grainMax - in.grainMin) / 2;
    for (int32_t py = top; py < bottom; ++py) {
        for (int32_t px = left; px < right; ++px) {
            const double dx = in.x - px, dy = in.y - py;
            const double along = k * (dx * s + dy * c), across = k * (dx * c - dy * s);
            const int32_t q = Nearest(across * across + tilt * along * along);
            if (q > 9999)
                continue;
            // The falloff, thickened where the bias position lies above a half and thinned below.
            const double f = falloff[q];
            const double g = std::max(0.0, along / 200 + tilt * tilt * (0.5 - along / 200));
            // Bias curve: g of 0.5 leaves f as it is, and an f of 0.5 becomes g itself. At g = 0
            // the limit is used, which avoids dividing by zero.
            double v = g > 0 ? f / ((1 - f) * (1 / g - 2) + 1) : (f >= 1 ? 1.0 : 0.0);
            if (grain.strength) {
                // Grain positions are 16.16 fixed point, so a step of 98304 puts column 3 at 4.5:
                // cell 4, fraction 128. Neighbours past the last row or column wrap to 0, so the
                // grain tiles.
                const int64_t rp = Wrap(static_cast<int64_t>(grain.step) * (py + oy), int64_t { grain.height } * 65536);
                const int64_t cp = Wrap(static_cast<int64_t>(grain.step) * (px + ox), int64_t { grain.width } * 65536);
                const int32_t r0 = static_cast<int32_t>(rp >> 16), r1 = r0 + 1 < grain.height ? r0 + 1 : 0;
                const int32_t c0 = static_cast<int32_t>(cp >> 16), c1 = c0 + 1 < grain.width ? c0 + 1 : 0;
                const int32_t fy = static_cast<int32_t>((rp >> 8) & 255), fx = static_cast<int32_t>((cp >> 8) & 255);
                auto at = [&](int32_t row, int32_t col) { return int32_t { grain.pixels[row * grain.stride + col] }; };
                const int32_t sample = Mix(Mix(at(r0, c0), at(r0, c1), fx), Mix(at(r1, c0), at(r1, c1), fx), fy);
                // A negative strength inverts the grain. Values above mid take paint away and
                // values below add it: strength 200, sample 200 and mid 25000 lower v by 0.1.
                const double gv
                    = static_cast<double>((grain.strength < 0 ? sample - 255 : sample) * grain.strength - mid);
                v -= gv / 150000;
            }
            const int32_t w = Nearest(std::clamp(v, 0.0, 1.0) * amount);
            if (w == 0)
                continue;
            uint16_t& stored = coverage[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
            // Each dab covers a share of what is still free: w 20000 takes 0 to 19999, then to
            // 33895. As w is at most 20000, the product fits in 32 bits.
            stored = static_cast<uint16_t>(std::min(65535, stored + (((65535 - stored) * w) >> 16)));
        }
    }
}

} // namespace inkref
