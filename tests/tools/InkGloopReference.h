#pragma once

// Slow, plainly written second versions of the ink pen's nib stamp and of the gloop pen's dab.
//
// The nib stamp, from its formulas in double
// precision: the step's mean pressure to the nib size and full coverage, the stamp rectangle, the round
// (elliptical) nib with exact sine and cosine instead of the shared table, the square nib, the soft or
// hard edge, and the maximum with the stored coverage. It shares no code with the pen. Its inputs are
// what the pen logged at each stamp: the point, the previous and current pressures, the size setting
// and the nib's current aspect. The pen computes in single precision with a table for the angle, so
// the two agree to a rounding step, not bit for bit.
//
// The gloop dab, from its formulas in double precision: the flow and size from the step's mean
// pressure, the direction, the tilt-shaped footprint and its rectangle, the scaled distance into the
// shared brush falloff table (the one thing shared with the pen), the tilt's bias, the grain term with
// its bilinear sampling, and the additive coverage. Its inputs are what the pen logged at each dab: the
// point, the pressures and tilts, the rotation and stroke direction, the reversed flag, the size
// setting and the dab's grain range; the grain image and its placement come from the stroke target.
// Threads: pure functions of their arguments; any thread.

#include <cstdint>
#include <vector>

namespace inkref {

struct NibStamp {
    double x { 0 }, y { 0 };
    double prevPressure { 0 }, curPressure { 0 };
    double sizeSetting { 0 };
    double aspect { 1 };
    bool square { false };
    bool softEdge { true };
};

// Stamps the nib into coverage (width x height, row by row), keeping the larger value per pixel.
void StampNib(const NibStamp& in, int32_t width, int32_t height, std::vector<uint16_t>& coverage);

struct GloopDab {
    double x { 0 }, y { 0 };
    double prevPressure { 0 }, curPressure { 0 };
    double prevTilt { 1 }, curTilt { 1 };
    double rotation { 0 };
    double directionX { 1 }, directionY { 0 };
    bool reversed { false };
    double sizeSetting { 0 };
    int32_t grainMin { 0 }, grainMax { 0 };
};

// The paper grain under the canvas: an 8-bit image (width x height, rows stride bytes apart), its
// strength (0: none) and step (16.16), and the paper's offset.
struct GloopGrain {
    const uint8_t* pixels { nullptr };
    int32_t width { 0 }, height { 0 }, stride { 0 };
    int32_t strength { 0 }, step { 65536 };
    int32_t offsetX { 0 }, offsetY { 0 };
};

// Lays the dab onto coverage (width x height, row by row): each pixel's share covers that much of what
// is still uncovered. falloff: the 10000-entry brush falloff table.
void LayGloopDab(const GloopDab& in, const GloopGrain& grain, const float* falloff, int32_t width, int32_t height,
    std::vector<uint16_t>& coverage);

} // namespace inkref
