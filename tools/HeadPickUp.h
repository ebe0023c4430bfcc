#pragma once

#include <canvas/PaintCell.h>
#include <tools/CHeadState.h>

#include <bit>
#include <cstdint>

// The oil brush's give-off over a whole head at once: for every record of the head, the paint it gives
// off and the paint load it keeps (its thickness word), and the values its colour take-up reads after it
// (the cell's wet paint W and CW = W / 3, the strengths SA and PA, the load before it), eight records a
// step in AVX2 lanes. The records are independent of each other, so the lanes give each record what the
// brush's own one-record step gives it; the colour and opacity steps stay with the brush, record by record.
// Threads: pure functions of their arguments; any thread.
namespace headpickup {

// What the give-off of one dab reads besides the records and their cells: the outflow cap P, the step's
// thinning th and the pressure pr (the take-up kt = nearest((2 th - 1) n pr 500) where th > 0.5), whether
// the head keeps its load (a full loading), whether the streaks have ridges (the give-off then scaled by
// 1 + the record's ridge factor) and whether wet paint is ignored (W then 0).
struct OilDab {
    float p { 0 };
    float th { 0 };
    float pr { 0 };
    bool keepsLoad { false };
    bool ridged { false };
    bool ignoreWet { false };
};

// Each record's own values (kHeadCells each, by record index): the outflow factor (pr g + 0.5) g, the
// strengths times the outflow o and the profile c, the ridge factor, the pick-up noise n and the head's
// profile (b is o).
struct OilTerms {
    const float* outFactor;
    const float* strengthO;
    const float* strengthC;
    const float* ridge;
    const float* noise;
    const CProfilePair* profile;
};

// Per record index: its new thickness word and what its take-up reads: the paint given off (the oil
// brush's after the ridges), SA (the oil brush's alone), PA, W, CW and the load L20 before the give-off
// (20 x the load). Only the thickness word, given and L20 hold for a record outside the canvas.
struct Given {
    alignas(32) uint32_t thickness[kHeadCells];
    alignas(32) int32_t given[kHeadCells];
    alignas(32) int32_t sa[kHeadCells];
    alignas(32) int32_t pa[kHeadCells];
    alignas(32) int32_t w[kHeadCells];
    alignas(32) int32_t cw[kHeadCells];
    alignas(32) int32_t l20[kHeadCells];
};

// The oil brush's opacity step after a record's colour take-up, for every record over the canvas: what the
// dab reads besides the records, cells and Given: the step's thinning th, whether the head is loaded at
// all (loading above 0) and the loaded colour the thinned paint is pulled back toward.
struct OilOpacityDab {
    float th { 0 };
    bool loaded { false };
    uint32_t colour { 0 };
};

// The paint roller's give-off: OUTMAX, the cap of the paint a sleeve record gives off, and whether the
// dab is a tap (the flow over the canvas x 30).
struct RollerDab {
    float outMax { 0 };
    bool tap { false };
};

// Where the head's positions lie over the canvas at a pick-up: position i at (x0 + dx i / 120 - left, y0
// + dy i / 120 - top) in the navigator's cells (the single-precision steps in that order), taking part
// when 0 <= x < right and 0 <= y < bottom (right and bottom the last column and row, which a position's
// four cells cannot start on).
struct PickUpLine {
    float x0 { 0 };
    float y0 { 0 };
    float dx { 0 };
    float dy { 0 };
    float left { 0 };
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
};

// Each position's cell (cx, cy) = the truncated position and its 8-bit fractions (fx, fy) = the low byte
// of the truncated position x 256; a position that takes no part has cell (-1, -1) and fractions 0. Bit i
// of inside: position i takes part; bit i of starts: position i begins a run of positions over the same
// cell (its cell differs from position i - 1's; position 0 always begins one), and bit kHeadCells is set
// so that the last run ends there. The positions of a run share their four cells and, outside the canvas,
// all take none.
struct PickUpPositions {
    alignas(32) int32_t cx[kHeadCells];
    alignas(32) int32_t cy[kHeadCells];
    alignas(32) int32_t fx[kHeadCells];
    alignas(32) int32_t fy[kHeadCells];
    uint64_t inside[2];
    uint64_t starts[2];

    bool Inside(int32_t i) const { return ((inside[i >> 6] >> (i & 63)) & 1) != 0; }
    // The first run start after position i (kHeadCells after the last run).
    int32_t NextStart(int32_t i) const
    {
        const int32_t from = i + 1;
        const uint64_t low = from < 64 ? starts[0] & (~uint64_t { 0 } << from) : 0;
        if (low != 0)
            return std::countr_zero(low);
        return 64 + std::countr_zero(starts[1] & (~uint64_t { 0 } << (from > 64 ? from - 64 : 0)));
    }
};

// The chosen form; the AVX2 form gives the same values, eight positions a step.
void FindPickUpPositions(const PickUpLine& line, PickUpPositions* out);
void FindPickUpPositionsBaseline(const PickUpLine& line, PickUpPositions* out);

// The chosen form (ChosenSimdForms): the AVX2 form's answer where it runs, else false (the brush's own
// record-by-record step then runs, the baseline).
bool OilGiveOff(const CHeadRecord* head, const PaintCell* cells, const bool* over, const OilDab& dab,
    const OilTerms& terms, Given* out);

// The roller's give-off of every record of head over cells (over as above) into *out, with profile the
// head's profile (b is the outflow o): OUT = nearest(min(OUTMAX, flow)), the flow o x L20 over the canvas
// (x 30 at a tap) and 30 o x L20 off it; the load kept (L20 + CW - OUT over the canvas, L20 - OUT off
// it) / 20 where above 0; PA = nearest(o x the cell's alpha); W and CW as the oil brush's (wet paint
// is never ignored). The chosen form, false where the AVX2 form does not run or refuses the dab.
bool RollerGiveOff(const CHeadRecord* head, const PaintCell* cells, const bool* over, const RollerDab& dab,
    const CProfilePair* profile, Given* out);

// The oil brush's opacity step over every record k with over[k] (head[k].colour as its colour take-up
// left it, ha[k] its alpha before that, its thickness word and given's values those of its give-off),
// as the brush takes it record by record: the chosen form, where OilOpacityRuns (else the brush's own
// record-by-record step, the baseline).
bool OilOpacityRuns();
void OilOpacity(CHeadRecord* head, const PaintCell* cells, const bool* over, const uint32_t* ha, const Given& given,
    const OilOpacityDab& dab);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_HEAD_PICK_UP_AVX2 1
// The oil brush's opacity step on eight 32-bit lanes: the single-precision steps in their order, the
// colour moves as the 8-bit steps are. Call only where ProcessorRunsAVX2.
void OilOpacityAVX2(CHeadRecord* head, const PaintCell* cells, const bool* over, const uint32_t* ha, const Given& given,
    const OilOpacityDab& dab);
// The give-off of every record of head over cells[k] (over[k] false: record k lies outside the canvas)
// into *out; head is only read. False (out then undefined) where a dab's values leave the range the
// lanes hold exactly (a give-off or take-up of 2^22 or more, which the brushes' caps of a few thousand
// never reach); the brush's own record-by-record step then runs. Call only where ProcessorRunsAVX2.
bool OilGiveOffAVX2(const CHeadRecord* head, const PaintCell* cells, const bool* over, const OilDab& dab,
    const OilTerms& terms, Given* out);
// Call only where ProcessorRunsAVX2.
void FindPickUpPositionsAVX2(const PickUpLine& line, PickUpPositions* out);
// The roller's AVX2 form; false (out then undefined) where a give-off reaches 2^22 or more. Call only
// where ProcessorRunsAVX2.
bool RollerGiveOffAVX2(const CHeadRecord* head, const PaintCell* cells, const bool* over, const RollerDab& dab,
    const CProfilePair* profile, Given* out);
#endif

} // namespace headpickup
