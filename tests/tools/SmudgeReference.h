#pragma once

// A slow, plainly written second version of the smear step of the smudge engine and of the eraser's
// cell rule, in double precision, from the formulas: no code shared with the tools beyond the cell
// mix PaintCellLerp256, the record layouts and the head-profile sampling of BrushDabReference. The
// tools compute in single precision, so the two agree to a rounding step, not bit for bit: a box edge
// or a weight that lands within a float's rounding of a half can come out one step apart.
// Threads: pure functions of their arguments (the smear's patch is the caller's); any thread.

#include <canvas/PaintCell.h>
#include <tools/CHeadState.h>

#include <cstdint>
#include <vector>

namespace smudgeref {

// The brush falloff at a squared normalised distance index 0..9999, in double precision.
double Falloff(int32_t index);

// A layer's cells, row by row.
struct Grid {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<PaintCell> cells;
    PaintCell& At(int32_t x, int32_t y) { return cells[static_cast<size_t>(y * width + x)]; }
};

// The patch the smear carries from step to step: cells by their place in the dab box.
struct Patch {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<PaintCell> cells;
    bool reset { true }; // refilled with the empty marker at the next position
};

// What one smear step reads: where it comes from and goes to, the effective size before its lower
// limit, the step's smear length after the pressure mapping and its two pressure factors.
struct SmearStep {
    double fromX { 0 }, fromY { 0 };
    double toX { 0 }, toY { 0 };
    double size { 0 };
    double smearLength { 0 };
    double pressureFactor { 1 };
    double previousPressureFactor { 1 };
};

// Runs the step over the grid and the patch.
void Smear(Grid& grid, Patch& patch, const SmearStep& step);

// The eraser's head profile for a softness: 120 pairs {bump, 0}.
void EraserProfile(double softness, CProfilePair* out);

// What one eraser cell reads: the profile table, the flip, the dab's phase, the two heads' pressures
// and the erase strength of the step.
struct EraserState {
    const CProfilePair* profile { nullptr };
    bool flipped { false };
    int32_t phase { -1 };
    double prevPressure { 0 };
    double curPressure { 0 };
    double strength { 0 };
};

// The cell after one eraser dab at (u along the step, v across the head), head width and coverage.
PaintCell EraserDab(const EraserState& state, double u, double v, double width, int32_t coverage, PaintCell cell);

} // namespace smudgeref
