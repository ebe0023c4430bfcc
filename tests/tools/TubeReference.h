#pragma once

// A slow, plainly written second version of the paint tube's bead, step by step from its formulas in
// double precision. It shares no code with the tool beyond the gamma tables' deposit (PaintCellDeposit),
// the shared sine and cosine table, the imaging library's smooth value noise of the caps and the cell
// layout: the bias curve, the caps, the tube's own hashed noises, the ridges, the thickness and the
// grain catch are written again here. Its inputs are what the tool logged at the cell: the profile
// values a, b and t its samplers gave at the mirrored position, the paper ranges, the pressures, the
// lengths and the stroke's seed and counter. The tool computes in single precision, so the two agree
// to a rounding step, not bit for bit.
// Threads: pure functions of their arguments; any thread.

#include <canvas/PaintCell.h>

#include <cstdint>

namespace tuberef {

struct TubeInput {
    int32_t grain { 0 };
    double u { 0 }, v { 0 }, width { 0 };
    int32_t coverage { 256 };
    int32_t kind { -1 };
    double a { 0 }, b { 0 }, t { 0 }; // the samplers' profile values at the mirrored position
    double size { 0 };
    double maxSize { 75 };
    double prevPressure { 0 }, curPressure { 0 };
    int32_t prevMin { 0 }, prevMax { 0 }, curMin { 0 }, curMax { 0 };
    double strokeLength { 0 }, segmentLength { 0 };
    uint32_t seed { 0 };
    int32_t counter { 0 };
    uint32_t colour { 0 };
    uint8_t metal { 0 };
};

PaintCell TubeDab(const TubeInput& in, PaintCell cell);

} // namespace tuberef
