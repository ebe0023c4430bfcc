#pragma once

#include <foundation/Rounding.h>
#include <imaging/RandomState.h>
#include <imaging/ValueNoise.h>

#include <cmath>
#include <cstdint>

// The 38 procedural noise patterns: free functions that turn a point (x, y) of pattern space into a
// value 0..65535, reproducibly from one process-wide seed word S (the z word of the noise seed state).
// CNoise selects one by its pattern type 0..37 (GetNoisePattern). Types 8, 9, 10, 22, 23, 24, 25 and
// 30 to 36 (cells, clusters and escape-time tiles) live in CellularNoise.cpp, the others in
// NoisePatterns.cpp.
// Arithmetic: integer words wrap modulo 2^32; float products are single precision unless a formula
// says double; NoiseRound rounds half away from zero in the precision of its argument; every float to
// integer conversion saturates (not a number gives 0, minus infinity the most negative value).
// Threads: the patterns only read the seed word and the unit-vector table, so any thread may evaluate
// them. The table is built once, on first use, under the language's guard for local statics; the seed
// state is stepped only by CNoise's blend mode 11 on the main thread, which must not overlap an
// evaluation.
// Ownership: the table and the seed state are process-wide and live as long as the process.

// A pattern: (x, y) in pattern space -> 0..65535.
using NoiseValueProc = uint32_t (*)(float x, float y);

inline constexpr uint32_t kNoisePatternCount = 38;
inline constexpr int32_t kNoiseUnitVectorCount = 4096;

// The function of pattern type 0..37, or null above 37.
NoiseValueProc GetNoisePattern(uint32_t type);

// The process-wide state whose z word seeds every pattern; zero when the process starts.
RandomState& NoiseSeedState();

// The table of 4096 random unit vectors x 32767 as (gx, gy) pairs that gradient noise reads, filled on
// first use (FillNoiseUnitVectors' values); identical in every run.
const int32_t (*NoiseUnitVectors())[2];
// Fills table from a generator started at {10000, 0}: entry i = (round(sin(angle) x 32767),
// round(cos(angle) x 32767)), angle = r x 2^-28 x 6.2831855 for r = (v XOR (v << 16)) AND 0x0FFFFFFF of
// the i-th output v. Returns the generator's final state.
RandomState FillNoiseUnitVectors(int32_t (*table)[2]);

// Half away from zero in single precision: v + 0.5 for v > 0, else v - 0.5, then toward zero. The
// same values as RoundHalfAwayByAdding, with the truncation of a cast instead of floor and ceil: the
// patterns round in every pixel.
inline int32_t NoiseRound(float v)
{
    return SaturateToInt32(static_cast<double>(v > 0.0f ? v + 0.5f : v - 0.5f));
}
// The same in double precision.
inline int32_t NoiseRound(double v)
{
    return SaturateToInt32(v > 0.0 ? v + 0.5 : v - 0.5);
}
// The cell below v: trunc(v) - 1 for negative v, else trunc(v), saturated and wrapping like every word.
inline int32_t NoiseFloorCell(float v)
{
    const uint32_t whole = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(v)));
    return static_cast<int32_t>(whole - (v < 0.0f ? 1u : 0u));
}

// a + floor((b - a) * f / 65536) on 16-bit values with b - a signed.
inline uint32_t NoiseLerp(uint32_t a, uint32_t b, uint32_t f)
{
    const int64_t step = (static_cast<int64_t>(b) - static_cast<int64_t>(a)) * static_cast<int64_t>(f);
    return static_cast<uint32_t>(static_cast<int64_t>(a) + (step >> 16));
}

// The 32-bit word of the lattice hash before its folding: a = (S + i * 214013) * 0xD5B132B9 + 0x41C618B1;
// p = a * (i + 0x9E3779B9); q = (j * 214013 + 0x9E3779B9) * (j + 0x9E3779B9); v = (p * q) XOR p.
inline uint32_t LatticeHash32(uint32_t s, uint32_t i, uint32_t j)
{
    const uint32_t a = (s + i * 214013u) * 0xD5B132B9u + 0x41C618B1u;
    const uint32_t p = a * (i + 0x9E3779B9u);
    const uint32_t q = (j * 214013u + 0x9E3779B9u) * (j + 0x9E3779B9u);
    return (p * q) ^ p;
}

// One smooth value-noise octave at 16.16 (X, Y): cells X >> 16, Y >> 16 (arithmetic), fractions through
// SmoothStep16, the four cell hashes blended with NoiseLerp; 16-bit.
uint32_t SmoothOctave(uint32_t s, int32_t x, int32_t y);

// Pattern 12: gradient noise over the unit-vector table, centred on 32767 (cells of 32768 / 204 units).
uint32_t GradientNoise2D(float x, float y);
// Pattern 13: (16 G1 + 8 G2 + 4 G4 + 2 G8 + G16) >> 5 with Gk = GradientNoise2D(k x, k y).
uint32_t FractalNoise2D(float x, float y);

// The cellular cores: 65535 - (F1 >> shift) (0 once that reaches 65536), F1 the smallest squared
// distance to the nine neighbouring feature points at cell scale 0.01.
uint32_t CellularNoise(float x, float y, int32_t shift);
// F2 - F1 at cell scale 0.01, kept while scanning the nine neighbours.
int32_t CellularGap(float x, float y);
// The escape-time figure of rotation p and stretch q at local point (a, b): 0..1.
float EscapeTime(float a, float b, float p, float q);

// The cellular, cluster and escape-time patterns that GetNoisePattern hands out (CellularNoise.cpp).
uint32_t NoiseCellsSoft(float x, float y);
uint32_t NoiseCellsSharp(float x, float y);
uint32_t NoiseCellsRounded(float x, float y);
uint32_t NoiseCellsSquared(float x, float y);
uint32_t NoiseFlatCells(float x, float y);
uint32_t NoiseStretchedEscapeTiles(float x, float y);
uint32_t NoiseEscapeTiles(float x, float y);
uint32_t NoiseCellEdges(float x, float y);
uint32_t NoiseCellEdgesSoft(float x, float y);
uint32_t NoiseBubbleClusters(float x, float y);
uint32_t NoiseGaussianClusters(float x, float y);
uint32_t NoiseTexturedClusters(float x, float y);
uint32_t NoiseRingClusters(float x, float y);
uint32_t NoiseRippleClusters(float x, float y);
