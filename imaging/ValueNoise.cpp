#include <imaging/ValueNoise.h>

namespace {

enum class Interpolation { Linear, Smooth };

// a + floor((b - a) * f / 65536) with b - a signed; the product needs more than 32 bits, and the
// arithmetic shift of the 64-bit product is the floor.
inline uint32_t Lerp16(uint32_t a, uint32_t b, uint32_t f)
{
    int64_t step = (static_cast<int64_t>(b) - static_cast<int64_t>(a)) * static_cast<int64_t>(f);
    return static_cast<uint32_t>(static_cast<int64_t>(a) + (step >> 16));
}

// One octave at cell size 2^(Shift - 16) integer units. Cell (i, j) = (x, y) >> Shift (arithmetic);
// fractions fx, fy = ((x, y) >> (Shift - 16)) AND 0xFFFF, 16-bit. The linear variant keeps the low 16
// bits of each cell index; its neighbour i + 1 is not wrapped (cell 65535 neighbours 65536).
template<int Shift, Interpolation Mode> inline uint32_t Octave(uint32_t s, int32_t x, int32_t y)
{
    uint32_t i = static_cast<uint32_t>(x >> Shift);
    uint32_t j = static_cast<uint32_t>(y >> Shift);
    if constexpr (Mode == Interpolation::Linear) {
        i &= 0xFFFFu;
        j &= 0xFFFFu;
    }
    uint32_t fx = static_cast<uint32_t>(x >> (Shift - 16)) & 0xFFFFu;
    uint32_t fy = static_cast<uint32_t>(y >> (Shift - 16)) & 0xFFFFu;
    if constexpr (Mode == Interpolation::Smooth) {
        fx = SmoothStep16(fx);
        fy = SmoothStep16(fy);
    }
    uint32_t left = Lerp16(LatticeHash(s, i, j), LatticeHash(s, i, j + 1u), fy);
    uint32_t right = Lerp16(LatticeHash(s, i + 1u, j), LatticeHash(s, i + 1u, j + 1u), fy);
    return Lerp16(left, right, fx) & 0xFFFFu;
}

// T = o16 + 2 o17 + 4 o18 + 8 o19 + 16 o20, 0..2,031,585.
template<Interpolation Mode> inline uint32_t OctaveSum(uint32_t s, int32_t x, int32_t y)
{
    return Octave<16, Mode>(s, x, y) + 2u * Octave<17, Mode>(s, x, y) + 4u * Octave<18, Mode>(s, x, y)
        + 8u * Octave<19, Mode>(s, x, y) + 16u * Octave<20, Mode>(s, x, y);
}

} // namespace

uint32_t ValueNoiseLinear(const RandomState* seed, int32_t x, int32_t y)
{
    return (OctaveSum<Interpolation::Linear>(seed->z, x, y) * 17u) >> 9;
}

uint32_t ValueNoiseSmooth(const RandomState* seed, int32_t x, int32_t y)
{
    return (OctaveSum<Interpolation::Smooth>(seed->z, x, y) * 17u) >> 9;
}

uint32_t ValueNoiseCurve(const RandomState* seed, int32_t x, int32_t y)
{
    static constexpr uint32_t kCurve[17]
        = { 255, 180, 165, 170, 128, 120, 128, 160, 255, 115, 118, 0, 70, 160, 180, 245, 255 };
    // The curve spans T in steps of 131072: k picks the step, u is the position within it (16-bit),
    // smoothed to t; result (C[k + 1] * t + C[k] * (65536 - t)) >> 8.
    uint32_t total = OctaveSum<Interpolation::Smooth>(seed->z, x, y);
    uint32_t k = total >> 17;
    uint32_t t = SmoothStep16((total >> 1) & 0xFFFFu);
    return (kCurve[k + 1] * t + kCurve[k] * (65536u - t)) >> 8;
}
