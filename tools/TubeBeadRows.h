#pragma once

#include <canvas/PaintCell.h>
#include <tools/BrushMath.h>

#include <cstdint>

// The paint tube's bead over a stretch of cells side by side: the steps of a cell that depend on the cell
// alone and are the same for every dab kind, or for the plain dab (no cap, no tap). Arrays hold one value
// per cell, cell i of the stretch at index i. Notation as in CTubeNew_Paint.cpp: nearest() rounds halves
// away from zero (NaN 0, saturating), trunc() toward zero; single precision in the order written.
//
// Each form has a baseline (one cell at a time, the tube's own per-cell steps) and an AVX2 form that takes
// eight cells a step and gives the same values and cells bit for bit: the floats by the same operations in
// the same order (no fused multiply-add), the integer steps in 32-bit lanes where their values provably
// fit. A group of eight whose values could leave that range (a long jump of the paper range, a thickness
// term beyond 2^30, thin paint that catches on the grain) is laid by the baseline instead. The last cells
// of a stretch (fewer than eight) are one more group whose lanes past the stretch are masked: nothing
// past the stretch is read or written.
// Threads: pure functions of their arguments and the cells they are given; any thread.
namespace tubebead {

// The thickness T less nearest(T min(1, s)), within 0..65535: what a scrape of strength s leaves.
inline int32_t Scraped(int32_t thickness, float s)
{
    const float f = s < 1.0f ? s : 1.0f;
    const int32_t removed = brushmath::Nearest(static_cast<float>(thickness) * f);
    // The difference wraps as the wide form's 32-bit lanes do, so a strength far below 0 (a brush's never
    // is: its coverage and profile are not negative) has one defined answer in both forms.
    const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(thickness) - static_cast<uint32_t>(removed));
    return left < 0 ? 0 : (left > 65535 ? 65535 : left);
}

// Pressure, scrape and deposit alpha of the plain dab, with the pressure at u p0 + rise u:
//   p = that pressure held to 0..1 (NaN 0);
//   T := T - nearest(T min(1, c Bias(b, 0.45) / 285)) within 0..65535 (a bare cell stays bare);
//   alpha = nearest(a colourAlpha c) >> 8 within 0..255.
struct PlainDab {
    float pressure { 0 };
    float pressureRise { 0 };
    float colourAlpha { 0 };
};

// u along the segment, the head profile's a and b, the coverage c.
struct PlainCells {
    const float* u { nullptr };
    const float* a { nullptr };
    const float* b { nullptr };
    const int32_t* coverage { nullptr };
};

// p and alpha are written; thickness holds T on the way in and the scraped T on the way out.
struct PlainOut {
    float* p { nullptr };
    int32_t* thickness { nullptr };
    int32_t* alpha { nullptr };
};

void PreparePlain(const PlainDab& dab, const PlainCells& cells, int32_t count, const PlainOut& out);
void PreparePlainBaseline(
    const PlainDab& dab, const PlainCells& cells, int32_t from, int32_t count, const PlainOut& out);

// The lay of the thickness and the catch on the grain, with the paper range lo..hi at u each end moved from
// the previous dab's toward this one's by U = nearest(256 u), g the grain held to lo..hi, W = T on a wet
// cell (flag set) else 0, and B = g + (wet ? 0 : trunc(T / 2)):
//   T0 = T - trunc(height W alpha / 255) (unless a tap, or W = 0 with a finite height);
//   target = nearest(alpha A b / 1760) + W + lo - B within 0..65535;
//   the cell's thickness = T0 + floor((target - W) alpha / 256) within 0..65535; its flag set where
//   alpha c != 0; and where A <= 32 the alpha caught on the grain's tops: with f = A / 32,
//   A2 = alpha + (256 - alpha) f, r = (B - lo) / (max(hi, B) - lo) (over 1 when that span is 1 or less),
//   alpha := nearest(alpha (f A2 + (1 - f) A2 r)) >> 8 within 0..255.
struct LayDab {
    int32_t prevMin { 0 };
    int32_t prevMax { 0 };
    int32_t curMin { 0 };
    int32_t curMax { 0 };
    bool tap { false };
};

// u, the grain sample, T, the amount A, the head profile's b, the coverage c, the bead height and the
// deposit alpha of each cell.
struct LayCells {
    const float* u { nullptr };
    const int32_t* grain { nullptr };
    const int32_t* thickness { nullptr };
    const int32_t* amount { nullptr };
    const float* b { nullptr };
    const int32_t* coverage { nullptr };
    const float* height { nullptr };
    const int32_t* alpha { nullptr };
};

// Lays cells[i]'s thickness and flag (nothing else of the cell changes) and writes the alpha its colour
// is laid at into alphaOut[i].
void Lay(const LayDab& dab, const LayCells& in, int32_t count, PaintCell* cells, int32_t* alphaOut);
void LayBaseline(
    const LayDab& dab, const LayCells& in, int32_t from, int32_t count, PaintCell* cells, int32_t* alphaOut);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_TUBE_BEAD_AVX2 1
// The AVX2 forms alone, over every cell (the last group masked); each returns count. Call only where
// ProcessorRunsAVX2.
int32_t PreparePlainAVX2(const PlainDab& dab, const PlainCells& cells, int32_t count, const PlainOut& out);
int32_t LayAVX2(const LayDab& dab, const LayCells& in, int32_t count, PaintCell* cells, int32_t* alphaOut);
#endif

} // namespace tubebead
