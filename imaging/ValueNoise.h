#pragma once

#include <imaging/RandomState.h>

#include <cstdint>

// Hash-based two-dimensional value noise in 16.16 fixed point: five octaves of a lattice hash at cell
// sizes 1, 2, 4, 8 and 16 integer units, the coarsest weighing most. Pure integer arithmetic on 32-bit
// words with wrap-around; no tables, no allocation, no state. The functions read only the z word of
// the seed state and never change it, so any thread may call them.

// 16-bit hash of seed word s and lattice cell (i, j):
// a = (s + i * 214013) * 0xD5B132B9 + 0x41C618B1; p = a * (i + 0x9E3779B9);
// q = (j * 214013 + 0x9E3779B9) * (j + 0x9E3779B9); v = (p * q) XOR p; result (v XOR (v >> 16)) AND 0xFFFF.
inline uint32_t LatticeHash(uint32_t s, uint32_t i, uint32_t j)
{
    uint32_t a = (s + i * 214013u) * 0xD5B132B9u + 0x41C618B1u;
    uint32_t p = a * (i + 0x9E3779B9u);
    uint32_t q = (j * 214013u + 0x9E3779B9u) * (j + 0x9E3779B9u);
    uint32_t v = (p * q) ^ p;
    return (v ^ (v >> 16)) & 0xFFFFu;
}

// 3u^2 - 2u^3 for u = f / 65536, scaled to 0..65535: (((f * f) >> 16) * (196608 - 2f)) >> 16.
// Stays within 32 bits for every f up to 65535.
inline uint32_t SmoothStep16(uint32_t f)
{
    return (((f * f) >> 16) * (196608u - 2u * f)) >> 16;
}

// Octaves interpolated linearly; cell indices keep only their low 16 bits. Result (T * 17) >> 9 where T is
// the weighted octave sum, 0..67454 (values above 65535 are returned as they are).
uint32_t ValueNoiseLinear(const RandomState* seed, int32_t x, int32_t y);

// Octaves interpolated with SmoothStep16 on the fractions; full signed cell indices. Range as the linear one.
uint32_t ValueNoiseSmooth(const RandomState* seed, int32_t x, int32_t y);

// The smooth octave sum mapped through a fixed 17-point curve, 0..65280.
uint32_t ValueNoiseCurve(const RandomState* seed, int32_t x, int32_t y);
