#pragma once

#include <tools/BrushMath.h>

#include <cmath>
#include <cstdint>

// The glitter's square and disc flakes along one row of a flake's rectangle: each cell's coverage and
// the height of the plane through the flake's flattened corners there (before the grain), worked out
// for a whole row before its cells are visited, so that the wide form takes eight cells a step. The
// AVX2 form gives the baseline's values bit for bit (the same single-precision operations in the same
// order, no fused multiply-add) for corner heights within kMaxCornerHeight; FlakeRow picks it where the
// processor runs it and the heights allow.
// Threads: pure functions of their arguments; any thread.
namespace flakerows {

// Corner heights beyond this (in size) are left to the baseline: the wide form moves heights in 32-bit
// lanes, (|b - a| 255 + 127) staying below 2^31.
inline constexpr int32_t kMaxCornerHeight = 1 << 22;

struct SFlakeRow {
    float cx { 0 }, cy { 0 }; // the flake's centre
    float sinPhi { 0 }, cosPhi { 0 }; // its orientation
    float s { 1 }; // its half-size S
    int32_t h[4] {}; // its flattened corner heights
    bool square { true }; // the square, else the disc
};

// Square coverage per axis: 0 outside -S..S, a one-pixel ramp at each side, 1 inside.
inline float SquareAxis(float w, float s)
{
    if (w <= -s || w >= s)
        return 0;
    if (w < 1.0f - s)
        return s + w;
    if (w > s - 1.0f)
        return s - w;
    return 1.0f;
}

// Disc coverage at squared distance d2: 1 inside S - 1, a one-pixel ramp to S, 0 beyond.
inline float DiscCoverage(float d2, float s)
{
    if (d2 >= s * s)
        return 0;
    if (d2 < (s - 1.0f) * (s - 1.0f))
        return 1.0f;
    return std::min(1.0f, std::max(0.0f, s - std::sqrt(d2)));
}

// The plane through the flattened corners h at flake coordinates (u, v): fu = round((u / S + 1) 127.5)
// along, fv across; e1 on the edge py = -S, e2 on py = S, then between them.
inline int32_t PlaneHeight(const int32_t h[4], float u, float v, float s)
{
    using brushmath::MoveToward;
    using brushmath::Nearest;
    const int32_t fu = Nearest((u / s + 1.0f) * 127.5f);
    const int32_t fv = Nearest((v / s + 1.0f) * 127.5f);
    const int32_t e1 = MoveToward(h[0], h[1], fu);
    const int32_t e2 = MoveToward(h[3], h[2], fu);
    return MoveToward(e1, e2, fv);
}

// The coverage and plane height of count cells from column x0 of row y (plane only where the coverage
// is above 0), from the flake coordinates u = cos dx + sin dy, v = cos dy - sin dx.
void FlakeRow(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane);

// The baseline form alone, and the AVX2 form alone (every cell, eight a step; returns count; callable
// only where ProcessorRunsAVX2, and only for heights within kMaxCornerHeight).
void FlakeRowBaseline(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_FLAKE_ROWS_AVX2 1
int32_t FlakeRowAVX2(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane);
#endif

} // namespace flakerows
