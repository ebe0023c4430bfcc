#pragma once

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <tools/BrushMath.h>
#include <tools/OilLayRows.h>

#include <cmath>
#include <cstdint>

// The paint roller's paint laid on a cell, the part that is integer and single-precision arithmetic on
// the cell's own values: the coverage fp, the paint squeezed out, the thickness the deposit gains over
// the paper, the wet flag and the thinner coverage of thin deposits. Worked out for a stretch of cells
// before the squeeze and the colour are laid, so that the wide form takes eight cells a step, as the oil
// brush's (OilLayRows.h): the AVX2 form gives the baseline's values bit for bit, and Row picks it where
// the processor runs it and the stretch lies in the range its 32-bit lanes hold (WideFits, the cells'
// bounds checked by the wide form itself), the last cells of a stretch (fewer than eight) taken as one
// group whose other lanes are neither read nor written.
// Threads: pure functions of their arguments; any thread.
namespace rollerlay {

// What the dab gives every cell: the deposit's factor 1 - 0.5 x53, the pressures of the previous and
// the current head (0..1) and the paper ranges of the previous and the current dab.
struct Dab {
    float depositFactor { 1.0f };
    float prevPressure { 0 };
    float curPressure { 0 };
    int32_t prevMin { 0 }, prevMax { 0 };
    int32_t curMin { 0 }, curMax { 0 };
};

// One cell's inputs, as the oil brush's.
using CellIn = oillay::CellIn;

// What the cell takes: its coverage fp (0..255), the paint squeezed out (removed, at least 0), the
// thickness gained after the squeeze, and whether the deposit sets the wet flag (1; 0 leaves the flag as
// the squeeze leaves it).
struct CellOut {
    int32_t fp;
    int32_t removed;
    int64_t gain;
    uint32_t wets;
};

inline CellOut Cell(const Dab& dab, const CellIn& in)
{
    using namespace brushmath;
    // The coverage fp and the pressure along the step.
    int32_t fp = Nearest(in.f * static_cast<float>(in.sa) * static_cast<float>(in.coverage)) / 256;
    fp = fp < 0 ? 0 : (fp > 255 ? 255 : fp);
    const float u = in.u;
    const float p0 = dab.prevPressure;
    const float pu = p0 + (dab.curPressure - p0) * u;

    // The paper range along the step; base: the paper (wet cell) or the paper plus half the paint.
    const int32_t su = Nearest(256.0f * u);
    const int32_t loH = MoveToward(dab.prevMin, dab.curMin, su);
    const int32_t hiH = MoveToward(dab.prevMax, dab.curMax, su);
    const int32_t hc = Between(in.grain, loH, hiH);
    const int32_t t0 = static_cast<int32_t>(in.thickness);
    const int32_t base = in.flag != 0 ? hc : hc + t0 / 2;

    // D2 = nearest(max(0, 1 - pu) (1 - 0.5 x53) D): full pressure lays no new thickness.
    const int32_t d2 = Nearest(std::fmax(0.0f, 1.0f - pu) * dab.depositFactor * static_cast<float>(in.deposit));
    const int64_t target = Word16(static_cast<int64_t>(loH) - base + static_cast<int64_t>(d2) * fp / 256);

    // Squeezing: removed = nearest(fp (1 + w pu^2 f / 240) / 255 (thickness + 2 (hi - hc))).
    const float squeezed = static_cast<float>(fp) * (1.0f + static_cast<float>(in.coverage) * pu * pu * in.f / 240.0f)
        / 255.0f * static_cast<float>(t0 + 2 * (hiH - hc));
    const int32_t removedRaw = Nearest(squeezed);
    CellOut out {};
    out.removed = removedRaw > 0 ? removedRaw : 0;
    // The thickness gains (nearest(w f) T + 127) >> 8.
    out.gain = (static_cast<int64_t>(Nearest(static_cast<float>(in.coverage) * in.f)) * target + 127) >> 8;
    out.wets = d2 >= 11 ? 1 : 0;

    // Thin deposits cover less where the paper stands high (or, on flat paper, under pressure).
    if (d2 <= 32) {
        const float kd = static_cast<float>(d2) / 32.0f;
        const float a = static_cast<float>(fp) + static_cast<float>(256 - fp) * kd;
        float q = 1.0f - 0.5f * pu;
        if (hiH != loH) {
            const int32_t top = hiH > base ? hiH : base;
            const int32_t span = top - loH > 1 ? top - loH : 1;
            q = static_cast<float>(base - loH) / static_cast<float>(span);
        }
        fp = Nearest(static_cast<float>(fp) * (kd * a + (1.0f - kd) * a * q)) / 256;
        fp = fp < 0 ? 0 : (fp > 255 ? 255 : fp);
    }
    out.fp = fp;
    return out;
}

// A stretch of count cells: cell i's inputs and outputs at index i of each array (inputs as the oil
// brush's).
using RowIn = oillay::RowIn;

struct RowOut {
    int32_t* fp;
    int32_t* removed;
    int64_t* gain;
    uint32_t* wets;
};

// Every cell of the stretch as Cell gives it, in the form chosen for the process where WideFits.
void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count);
// The baseline alone, cell i from index from on.
void RowBaseline(const Dab& dab, const RowIn& in, const RowOut& out, int32_t from, int32_t count);
// Whether the wide form's 32-bit lanes hold every value of the stretch: the dab's (DabFitsWide), and
// deposits and thicknesses 0..65535, alphas 0..255, edge coverages 0..256, profiles f within 64 of 0 and
// places along 0..1 (NaN allowed for f and u).
bool WideFits(const Dab& dab, const RowIn& in, int32_t count);
// The dab's part of WideFits: paper ranges within 2^20 of 0, the deposit's factor and both pressures in
// 0..1.
bool DabFitsWide(const Dab& dab);
// What a cell's lay terms leave on it before its colour: the paint squeezed out (removed, never negative)
// comes off the thickness, and what the thickness cannot give comes off the alpha, the metal and (twice)
// the sheen, the wet flag cleared with it; then the thickness gains gain (held to 0..65535) and the cell
// turns wet where wets is set.
inline void Finish(PaintCell* cell, int32_t removed, int64_t gain, uint32_t wets)
{
    const int32_t t0 = cell->thickness;
    if (removed > 0 && removed >= t0) {
        const uint32_t e = static_cast<uint32_t>(removed - t0);
        cell->thickness = 0;
        const uint32_t alpha = cell->Alpha();
        cell->colour = (cell->colour & CPixel::kColourMask) | ((alpha - (e < alpha ? e : alpha)) << 24);
        cell->metal = static_cast<uint8_t>(cell->metal - (e < cell->metal ? e : cell->metal));
        const uint32_t sheen = cell->Sheen();
        const uint32_t sheenLoss = 2 * e < sheen ? 2 * e : sheen;
        cell->sheen = static_cast<uint8_t>((sheen - sheenLoss) & PaintCell::kSheenMask);
    } else {
        cell->thickness = static_cast<uint16_t>(t0 - removed);
    }
    cell->thickness = static_cast<uint16_t>(brushmath::Word16(cell->thickness + gain));
    if (wets)
        cell->SetFlag(1);
}

// Finish for every cell of a stretch from its lay terms (cell i from index i of out's removed, gain and
// wets), in the form chosen for the process.
void FinishRow(PaintCell* cells, const RowOut& out, int32_t count);
// The baseline alone, cell i from index from on.
void FinishRowBaseline(PaintCell* cells, const RowOut& out, int32_t from, int32_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_ROLLER_LAY_AVX2 1
// The AVX2 form of FinishRow alone over the leading whole groups of eight; returns how many cells that is.
// Call only where ProcessorRunsAVX2. Its 64-bit gains are added in 64-bit lanes, so every value is the
// baseline's.
int32_t FinishRowAVX2(PaintCell* cells, const RowOut& out, int32_t count);
// The AVX2 form alone over every cell of the stretch, eight at a time, the last group (fewer than eight)
// masked. Returns count where the cells lie within WideFits' bounds (their values then the baseline's),
// else 0 (the outputs of the stretch then hold no meaning, and the baseline lays it again). Call only
// where ProcessorRunsAVX2 and DabFitsWide.
int32_t RowAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count);
#endif

} // namespace rollerlay
