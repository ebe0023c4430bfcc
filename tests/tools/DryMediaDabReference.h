#pragma once

// A slow, plainly written second version of the dry media's dab rules (textured pencil, pen, pastel,
// chalk) and of the clean-line pencil's disc value, step by step from the formulas in double precision.
// It shares no code with the tools beyond the gamma tables' deposit and mixes (PaintCellDeposit,
// CPixel::BlendOverGamma) and the record layouts: the end caps, the paper range, the paper terms, the
// wear and the alphas are written again here. Its inputs are what the tool logged at the cell: the head
// sample (colour, sheen, metal) and profile value the tool's samplers gave, the paper ranges, the
// pressures and the step's effective settings. The tools compute in single precision and fixed point,
// so the two agree to a rounding step, not bit for bit: the tests compare them with a stated tolerance.
// Threads: pure functions of their arguments; any thread.

#include <canvas/PaintCell.h>

#include <cstdint>
#include <functional>

namespace dryref {

struct DabInput {
    // The cell's place: paper height, u along the step, v across the head, the integer strength 0..256.
    int32_t grain { 0 };
    double u { 0 };
    double v { 0 };
    int32_t strength { 256 };
    // The step.
    int32_t phase { -1 };
    int32_t prevMin { 0 }, prevMax { 0 }, curMin { 0 }, curMax { 0 };
    double prevPressure { 0 }, curPressure { 0 };
    double softness { 0 }; // the step's effective softness
    double wetness { 0 }; // the pen's effective wetness
    double size { 0 }; // the tool's size setting
    double penWidth { 0 }; // the pen's width before its floor
    bool opaque { false }; // the pen's Opaque Ink
    // The colour laid: the current colour (pencil, chalk) or the head sample's (pen, pastel), with the
    // head sample's sheen and metal bytes; the metallic value 0..1.
    uint32_t colour { 0 };
    uint32_t headSheen { 0 };
    uint32_t headMetal { 0 };
    double metallic { 0 };
    // The profile value (amount) the tool's sampler gave at the cell, and, for the pencil's tap dab, the
    // sampler itself (position across the head -> profile value).
    double amount { 0 };
    std::function<double(double)> profileAt;
    // The pastel without pick-up and the chalk: the scattered 16-bit value R of the cell.
    bool scattered { false };
    uint32_t scatter { 0 };
};

PaintCell PencilDab(const DabInput& in, PaintCell cell);
PaintCell PenDab(const DabInput& in, PaintCell cell);
PaintCell PastelDab(const DabInput& in, PaintCell cell);
PaintCell ChalkDab(const DabInput& in, PaintCell cell);

// The clean-line disc's coverage at squared distance d2 from its centre, radius rho, coverage scale
// (65536 x mean pressure, times width / 3 below 3) and softness, from the falloff table's entry.
int32_t CleanDiscValue(double d2, double rho, double scale, double softness, const float* falloff);

} // namespace dryref
