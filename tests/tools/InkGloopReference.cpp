#include "InkGloopReference.h"

#include <algorithm>
#include <cmath>

namespace inkref {

namespace {

    constexpr double kPi = 3.14159265358979323846;

    // Halves away from zero, as the pen rounds.
    int32_t Nearest(double v)
    {
        return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5);
    }

    double Edge(double v, bool soft)
    {
        if (!soft)
            v = v < 0.5 ? 0.0 : 1.0;
        return std::clamp(v, 0.0, 1.0);
    }

} // namespace

void StampNib(const NibStamp& in, int32_t width, int32_t height, std::vector<uint16_t>& coverage)
{
    // The size at the step's mean pressure, between 0.5 and 80 pixels, at least 2.
    const double pressure = in.curPressure > 0 ? std::min(1.0, (in.prevPressure + in.curPressure) / 2) : 0.0;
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

    const double b = in.square ? std::max(a * hs, std::min(2.0, hs)) : std::max(1.0, a * hs);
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

} // namespace inkref
