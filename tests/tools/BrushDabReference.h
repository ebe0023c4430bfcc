#pragma once

// A slow, plainly written second version of the dab rule of the oil brush and the paint roller: what
// one canvas cell receives from the head at one dab, written step by step from the brushes' formulas
// in double precision, with no shared code with the tools beyond the value noises, the gamma tables'
// deposit (PaintCellDeposit) and the record layouts. The tools compute the same rule in single
// precision and integer fixed point, so the two agree to a rounding step, not bit for bit: the tests
// compare them with a stated tolerance.
// Threads: pure functions of their arguments; any thread.

#include <canvas/PaintCell.h>
#include <imaging/RandomState.h>
#include <tools/CHeadState.h>

#include <cstdint>

namespace dabref {

// Everything a dab reads besides the cell: the two head tables (previous and current dab), their
// paper-grain ranges and pressures, the head profile and the tool's settings for the step.
struct DabState {
    const CProfilePair* profile { nullptr }; // kHeadCells pairs: coverage, outflow
    const CHeadRecord* prevHead { nullptr }; // kHeadCells records
    const CHeadRecord* curHead { nullptr };
    int32_t prevGrainMin { 0 };
    int32_t prevGrainMax { 0 };
    int32_t curGrainMin { 0 };
    int32_t curGrainMax { 0 };
    double prevPressure { 0 };
    double curPressure { 0 };
    double thinning { 0 }; // the step's thinning
    double loading { 0 };
    double streakMix { 0.5 }; // oil brush only
    double pickupScale { 0 };
    bool ignoreWet { false }; // oil brush only
    bool noTaper { false }; // oil brush only
    bool flipped { false };
    int32_t phase { -1 };
    int32_t patternOffset { 0 };
    RandomState random { 0, 0 };
};

// One cell's place in the dab: the paper height under it, u along the step, t across the head, the
// strip's width and the integer coverage 0..256.
struct DabCell {
    int32_t grain { 0 };
    double u { 0 };
    double t { 0 };
    double width { 0 };
    int32_t coverage { 0 };
};

// The head sample at (u along the step, position across the head) for an output sample of the given
// width, in cell form: colour, deposit, sheen and metal rounded to integers; profile: the coverage
// profile there.
struct HeadSample {
    uint32_t colour { 0 };
    int32_t deposit { 0 };
    uint32_t sheen { 0 };
    uint32_t metal { 0 };
    double profile { 0 };
};
HeadSample SampleHead(const DabState& state, double u, double position, double width);

// The cell after one oil-brush dab, from the cell before it.
PaintCell OilDab(const DabState& state, const DabCell& at, PaintCell cell);

// The cell after one paint-roller dab, from the cell before it.
PaintCell RollerDab(const DabState& state, const DabCell& at, PaintCell cell);

} // namespace dabref
