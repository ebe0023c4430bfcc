#pragma once

#include <tools/BrushMath.h>
#include <tools/CHeadState.h>

#include <cstdint>

class vCStream;

// The dab shaping shared by the dry media (pencil, pen, pastel and chalk): the end caps that soften
// a stroke's first, last and tap dabs, the paper-height range at a point along a step, the per-cell
// hash that scatters the pastel's and the chalk's marks, and the pressure input of their input
// effects. Every float-to-integer conversion goes through brushmath::Nearest (halves away from zero,
// NaN 0, saturating), so no formula reaches an undefined conversion.
// Threads: stateless; the dab renderers call them on thread-pool workers.
namespace drymedia {

// The end-cap shaping of an amount a at dab position (u along the step, v across the head) for the
// dab kind (phase). With G(x) = exp(-0.5 (3.5 x)^2) and gv = G(v - 0.5):
//   phase -1: a;  0: s = gv G(clamp(1.35 - 1.5 u, 0, 1));  1: s = gv G(max(0, 1.5 u - 0.35));
//   3: s = gv G(1 - u);  4: s = G(u - 0.5) gv (band 0.3 .. 0.63);  other: s = gv G(u).
// Band lo .. hi (0 .. 0.3 unless said): s <= lo gives 0, s >= hi gives a, between a (s - lo) / (hi - lo).
// The exponentials are taken in double precision from single-precision arguments.
float ApplyDabEndCap(float u, float v, int32_t phase, float a);

// The paper-height range under the dab at u along the step: with k = nearest(256 u), each end of the
// previous dab's range moved toward the current dab's by (|difference| k + 127) >> 8.
struct PaperRange {
    int32_t lo { 0 };
    int32_t hi { 0 };
};
// Inline: every cell of a dab asks it.
inline PaperRange GetDabPaperRange(const CHeadState& previous, const CHeadState& current, float u)
{
    const int32_t k = brushmath::Nearest(256.0f * u);
    return { brushmath::MoveToward(previous.grainMin, current.grainMin, k),
        brushmath::MoveToward(previous.grainMax, current.grainMax, k) };
}

// A 32-bit hash of a stroke seed, the dab counter and a canvas cell: the same marks on every worker
// count and in every order the workers reach the cells.
uint32_t CellHash(uint32_t seed, int32_t dab, int32_t x, int32_t y);

// The input of the pressure effects of a step: min(1, the mean of the two head samples' pressures),
// 0 when that mean is not positive (or NaN).
float StepPressure(float previous, float current);

// The width of the pastel and the chalk at size s and pressure p: k = s (40 + 10 (1 - sqrt(1 - p^2))) / 50,
// 2.5 + k (75 - 2.5). The pressure is held to 0..1 first, so the root is always defined.
float CrayonWidth(float s, float p);

// The colour with its alpha replaced by bits 24..31 of ((colour >> 8) x factor): the alpha scaled
// by factor / 256 the way the dry media's pick-ups scale it (factor 1..256). Inline: the pen asks it of
// every bare cell it paints.
inline uint32_t ScaledAlpha(uint32_t colour, uint32_t factor)
{
    const uint64_t scaled = static_cast<uint64_t>(colour >> 8) * factor;
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>((scaled >> 24) & 0xFF) << 24);
}

// The thickness T of a cell less nearest(wear x T), held to 0..T (the pastel's and chalk's wear).
uint16_t WornThickness(uint16_t thickness, float wear);

// The pastel's and chalk's paper term g at paper height h (already inside the range): top - (h - lo + 3)
// / (hi - lo), or -0.05 for an empty range (hi = lo), which would divide by 0.
float CrayonPaperTerm(int32_t h, PaperRange range, float top);

// Reads a tool's own settings block of length bytes from the stream's position: the first values
// always, later ones only while bytes of the block remain (More), since older versions wrote shorter
// blocks. A value that would reach past the block is damage: 16. The caller reads into locals and
// stores them only when the whole block read.
class BlockReader {
public:
    BlockReader(vCStream* stream, int32_t length);
    bool More() const;
    // A 4-byte float; 16 past the block, else the stream's result.
    [[nodiscard]] int32_t Float(float* out);
    // A 4-byte boolean: non-zero gives 1.
    [[nodiscard]] int32_t Flag(int32_t* out);
    // A 4-byte integer, as it is stored (the caller clamps it).
    [[nodiscard]] int32_t Int(int32_t* out);

private:
    int64_t Left() const;
    vCStream* m_stream;
    int64_t m_start;
    int64_t m_length;
};

} // namespace drymedia
