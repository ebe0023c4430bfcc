#pragma once

// A slow, plainly written second version of the ink pen's nib stamp, from its formulas in double
// precision: the step's mean pressure to the nib size and full coverage, the stamp rectangle, the round
// (elliptical) nib with exact sine and cosine instead of the shared table, the square nib, the soft or
// hard edge, and the maximum with the stored coverage. It shares no code with the pen. Its inputs are
// what the pen logged at each stamp: the point, the previous and current pressures, the size setting
// and the nib's current aspect. The pen computes in single precision with a table for the angle, so
// the two agree to a rounding step, not bit for bit.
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

} // namespace inkref
