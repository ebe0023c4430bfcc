#pragma once

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <tools/BrushMath.h>
#include <tools/CHeadState.h>
#include <tools/CToolBase.h>

#include <cmath>
#include <cstdint>

// What the oil brush and the paint roller share in painting a dab cell by cell: a head cell's load, a
// colour at a limited alpha, the tap's jitter across the head, the streaks of a stroke's first,
// turning and last dabs that cut the coverage profile f, and the sample's colour laid on a cell. Every step in single
// precision, in the order each tool's dab takes it. Threads: plain functions of their arguments; the rendering jobs
// call them for disjoint cells.
namespace headpaint {

// A head cell's paint load (in units of 20 thickness steps), the high 16 bits of its thickness word.
inline uint32_t LoadOf(const CHeadRecord& head)
{
    return head.thickness >> 16;
}

// colour at alpha, limited to 255.
inline uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    return (colour & CPixel::kColourMask) | ((alpha > 255 ? 255 : alpha) << 24);
}

// exp(-0.5 (3.5 x)^2)
inline float Gauss35(float x)
{
    const float y = 3.5f * x;
    return std::exp(-0.5f * y * y);
}

// The place across the head of a cell at (u, t): t, mirrored when the head is flipped; a tap's dab
// (tap) jitters it by (noise(nearest(500000 u) + offset, nearest(jitterScale t)) - 32768) / 524287,
// limited to 0..1.
inline float Across(float u, float t, bool flipped, bool tap, uint32_t seed, int32_t offset, float jitterScale)
{
    float across = flipped ? 1.0f - t : t;
    if (tap) {
        const int32_t x = brushmath::WrapAdd(brushmath::Nearest(500000.0f * u), offset);
        const float jitter
            = (static_cast<float>(CToolBase::ToolValueNoise(seed, x, brushmath::Nearest(jitterScale * t))) - 32768.0f)
            / 524287.0f;
        across = brushmath::Unit(across + jitter);
    }
    return across;
}

// The streak value m of a first (phase 0), last (1) or turning (2, 3) dab: m = 0.475 n + gauss(x), n
// from the noise along u (nearest(40 u) + offset) and across t (nearest(scale t width)), / 65535, x the
// distance from the head's leading side.
inline float EdgeStreak(
    int32_t phase, float u, float t, float across, float width, float scale, uint32_t seed, int32_t offset)
{
    const float n
        = static_cast<float>(CToolBase::ToolValueNoise(
              seed, brushmath::WrapAdd(brushmath::Nearest(40.0f * u), offset), brushmath::Nearest(scale * t * width)))
        / 65535.0f;
    const float x = (phase == 0 || phase == 3) ? 1.0f - across : across;
    return 0.475f * n + Gauss35(x);
}

// The streaks' cut of the coverage profile *f by the streak value m: 0 at or below lo, scaled by
// (m - lo) / (hi - lo) between, kept from hi up.
inline void CutProfile(float m, float lo, float hi, float* f)
{
    if (m <= lo)
        *f = 0;
    else if (m < hi)
        *f = *f * (m - lo) / (hi - lo);
}

// The colour step of a dab's cell: the head sample's colour at alpha fp (limited to 255; nothing where
// fp is 0 or less), moving the cell's sheen and metal toward the sample's.
inline void LaySample(PaintCell* cell, const CHeadRecord& sample, int32_t fp, const GammaTables* tables)
{
    if (fp > 0)
        PaintCellDeposit(cell, WithAlpha(sample.colour, static_cast<uint32_t>(fp)),
            static_cast<uint8_t>(sample.sheen & PaintCell::kSheenMask), static_cast<uint8_t>(sample.metal & 0xFF),
            tables);
}

} // namespace headpaint
