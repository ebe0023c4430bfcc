#pragma once

#include <canvas/PaintCell.h>
#include <tools/BrushMath.h>

#include <cstdint>

// The oil brush's paint laid on a cell, the part that is integer and single-precision arithmetic on the
// cell's own values: the coverage fp, the thickness the deposit builds over the paper, the wet flag and
// the thinner coverage of thin deposits where the paper stands high. Worked out for a stretch of cells
// before the tint and the colour are laid, so that the wide form takes eight cells a step. The AVX2 form
// gives the baseline's values bit for bit (the same operations in the same order, no fused
// multiply-add, both sides of each choice worked out and the cell's side kept); Row picks it where the
// processor runs it and the stretch lies in the range its 32-bit lanes hold (WideFits), the last cells of a
// stretch (fewer than eight) taken as one group whose other lanes are neither read nor written.
// Threads: pure functions of their arguments; any thread.
namespace oillay {

// What the dab gives every cell: the deposit's factor 1 - 0.8 min(1, 2 th), the paper ranges of the
// previous and the current dab, and whether wet paint is ignored.
struct Dab {
    float depositFactor { 1.0f };
    int32_t prevMin { 0 }, prevMax { 0 };
    int32_t curMin { 0 }, curMax { 0 };
    bool ignoreWet { false };
};

// One cell's inputs: the coverage profile f, the head sample's alpha sa and deposit (its thickness word's
// low 16 bits), the edge coverage (0..256), the place along the step u, the grain under the cell, and the
// cell's thickness and wet flag.
struct CellIn {
    float f;
    uint32_t sa;
    int32_t deposit;
    int32_t coverage;
    float u;
    int32_t grain;
    uint32_t thickness;
    uint32_t flag;
};

// What the cell takes: its coverage fp (0..255), the deposit D', the thin deposit's share kd (1 when D' is
// above 32), the new thickness and the new wet flag.
struct CellOut {
    int32_t fp;
    int32_t dPrime;
    float kd;
    uint32_t thickness;
    uint32_t flag;
};

inline CellOut Cell(const Dab& dab, const CellIn& in)
{
    using namespace brushmath;
    // The coverage fp of this cell, 0..255.
    int32_t fp = Nearest(in.f * static_cast<float>(in.sa) * static_cast<float>(in.coverage)) / 256;
    fp = fp < 0 ? 0 : (fp > 255 ? 255 : fp);
    const bool wet = in.flag != 0 && !dab.ignoreWet;

    // The paper range moves from the previous dab's to this one's along the step (smoothstep).
    const float u = in.u;
    const int32_t sm = Nearest(u * u * (3.0f - 2.0f * u) * 256.0f);
    const int32_t loH = MoveToward(dab.prevMin, dab.curMin, sm);
    const int32_t hiH = MoveToward(dab.prevMax, dab.curMax, sm);
    const int32_t hc = Between(in.grain, loH, hiH);

    // Thickness: the deposit D' fills toward T = D' fp / 1900 + lo - base; wet paint is pulled toward T,
    // dry paint has T added: T0 + ((T - (wet ? T0 : 0)) (fp + 1)) >> 8.
    const int32_t t0 = static_cast<int32_t>(in.thickness);
    const int32_t dPrime = Nearest(dab.depositFactor * static_cast<float>(in.deposit));
    const int32_t base = wet ? hc : hc + t0 / 2;
    const int64_t target = static_cast<int64_t>(Word16(static_cast<int64_t>(dPrime) * fp / 1900 + loH - base));
    const int64_t change = ((target - (wet ? t0 : 0)) * (fp + 1)) >> 8;
    CellOut out {};
    out.thickness = Word16(t0 + change);
    out.flag = dab.ignoreWet ? 0 : (dPrime >= 11 ? 1 : in.flag);

    // Thin deposits cover less where the paper stands high: q = (base - lo) / max(1, max(hi, base) - lo).
    float kd = 1.0f;
    if (dPrime <= 32) {
        kd = static_cast<float>(dPrime) / 32.0f;
        const float a = static_cast<float>(fp) + static_cast<float>(256 - fp) * kd;
        const int32_t top = hiH > base ? hiH : base;
        const int32_t span = top - loH > 1 ? top - loH : 1;
        const float q = static_cast<float>(base - loH) / static_cast<float>(span);
        fp = Nearest(static_cast<float>(fp) * (kd * a + (1.0f - kd) * a * q)) / 256;
        fp = fp < 0 ? 0 : (fp > 255 ? 255 : fp);
    }
    out.fp = fp;
    out.dPrime = dPrime;
    out.kd = kd;
    return out;
}

// A stretch of count cells: cell i's inputs at index i of each array (thickness and flag read from the
// cells' own values), its outputs at index i of out's.
struct RowIn {
    const float* f;
    const uint32_t* sa;
    const int32_t* deposit;
    const int32_t* coverage;
    const float* u;
    const int32_t* grain;
    const uint32_t* thickness;
    const uint32_t* flag;
};

struct RowOut {
    int32_t* fp;
    int32_t* dPrime;
    float* kd;
    uint32_t* thickness;
    uint32_t* flag;
};

// Whether the paper ranges of the previous and the current dab lie within 2^20 of 0, where every sum
// and product of a wide form (the oil brush's and the roller's) stays inside 32 bits: the move along the
// step |hi - lo| 256 + 127 below 2^30, base and the target below 2^22.
bool PaperRangesFitWide(int32_t prevMin, int32_t prevMax, int32_t curMin, int32_t curMax);
// Every cell of the stretch as Cell gives it, in the form chosen for the process where WideFits.
void Row(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count);
// The baseline alone, cell i from index from on.
void RowBaseline(const Dab& dab, const RowIn& in, const RowOut& out, int32_t from, int32_t count);
// Whether the wide form's 32-bit lanes hold every value of the stretch: paper ranges within 2^20 of 0,
// the deposit's factor in 0..1, deposits and thicknesses 0..65535, alphas 0..255 and places along 0..1
// (or NaN).
bool WideFits(const Dab& dab, const RowIn& in, int32_t count);
// The lay row's new thicknesses and wet flags stored into a stretch's cells (cell i from index i of
// thickness, its low 16 bits, and of flag, set where non-zero), the rest of each cell as it was; in the
// form chosen for the process.
void StoreRow(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t count);
// The baseline alone, cell i from index from on.
void StoreRowBaseline(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t from, int32_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_OIL_LAY_AVX2 1
// The AVX2 form of StoreRow alone over the leading whole groups of eight; returns how many cells that is.
// Call only where ProcessorRunsAVX2.
int32_t StoreRowAVX2(PaintCell* cells, const uint32_t* thickness, const uint32_t* flag, int32_t count);
// The AVX2 form alone over every cell of the stretch, eight at a time, the last group (fewer than eight)
// masked; returns count. Call only where ProcessorRunsAVX2 and WideFits.
int32_t RowAVX2(const Dab& dab, const RowIn& in, const RowOut& out, int32_t count);
#endif

} // namespace oillay
