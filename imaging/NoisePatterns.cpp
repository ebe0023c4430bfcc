#include <imaging/NoisePatterns.h>

#include <algorithm>
#include <cmath>

namespace {

RandomState gNoiseSeedState;

uint32_t Seed()
{
    return gNoiseSeedState.z;
}

uint32_t Hash(uint32_t s, int32_t i, int32_t j)
{
    return LatticeHash(s, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
}

struct UnitVectorTable {
    int32_t entries[kNoiseUnitVectorCount][2];
};

const UnitVectorTable& Table()
{
    static const UnitVectorTable table = [] {
        UnitVectorTable t {};
        FillNoiseUnitVectors(t.entries);
        return t;
    }();
    return table;
}

// 0: 65535 where the parities of trunc(x / 200) + (x < 0) and trunc(y / 200) + (y < 0) differ.
uint32_t NoiseCheckerboard(float x, float y)
{
    const uint32_t cx = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(x / 200.0f))) + (x < 0.0f ? 1u : 0u);
    const uint32_t cy = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(y / 200.0f))) + (y < 0.0f ? 1u : 0u);
    return ((cx ^ cy) & 1u) != 0 ? 65535u : 0u;
}

// 1: round((sin(0.02 x) cos(0.02 y) + 1) x 32767), sine and cosine narrowed to float.
uint32_t NoiseSineGrid(float x, float y)
{
    const float s = static_cast<float>(std::sin(static_cast<double>(0.02f * x)));
    const float c = static_cast<float>(std::cos(static_cast<double>(0.02f * y)));
    return static_cast<uint32_t>(NoiseRound((s * c + 1.0f) * 32767.0f)) & 0xFFFFu;
}

// 2: one smooth octave with cells of 64 units.
uint32_t NoiseSmoothCells(float x, float y)
{
    return SmoothOctave(Seed(), NoiseRound(1024.0f * x), NoiseRound(1024.0f * y));
}

uint32_t ValueAt5024(float x, float y)
{
    return ValueNoiseSmooth(&gNoiseSeedState, NoiseRound(5024.0f * x), NoiseRound(5024.0f * y));
}

// 3: value noise, low 16 bits.
uint32_t NoiseValue(float x, float y)
{
    return ValueAt5024(x, y) & 0xFFFFu;
}

// 4: folded value noise: t = 2v - 65536, or 65535 - 2v when that wraps above 65536.
uint32_t NoiseFoldedValue(float x, float y)
{
    const uint32_t v = ValueAt5024(x, y);
    uint32_t t = 2u * v - 65536u;
    if (t > 65536u)
        t = 65535u - 2u * v;
    return t & 0xFFFFu;
}

// 5: value noise through the fixed curve.
uint32_t NoiseCurvedValue(float x, float y)
{
    return ValueNoiseCurve(&gNoiseSeedState, NoiseRound(5024.0f * x), NoiseRound(5024.0f * y)) & 0xFFFFu;
}

// The warp of patterns 6 and 7 at warp scale k: two smooth octaves along the diagonals, each mapped
// between two bounds taken from the seed alone.
void Warp(float x, float y, float k, uint32_t* m1, uint32_t* m2)
{
    const uint32_t s = Seed();
    const uint32_t n1 = SmoothOctave(s, NoiseRound((x + y + 30000.0f) * k), NoiseRound((y + 30000.0f - x) * k));
    const uint32_t n2 = SmoothOctave(s, NoiseRound((y + 30000.5f - x) * k), NoiseRound((x + y + 30000.5f) * k));
    const uint32_t c1 = s * 0x41C618B1u + 0xB5DA80E9u;
    const uint32_t c2 = s * 0x17774B6Au + 0x4380DF5Cu;
    const uint32_t lo = (c1 & 0xFFFFu) ^ (c1 >> 16);
    const uint32_t hi = (c2 & 0xFFFFu) ^ (c2 >> 16);
    *m1 = NoiseLerp(lo, hi, SmoothStep16(n1)) & 0xFFFFu;
    *m2 = NoiseLerp(lo, hi, SmoothStep16(n2)) & 0xFFFFu;
}

// 6: a smooth octave at (round(524 x) + 3 m1, 3 m2 + round(524 y)).
uint32_t NoiseWarpedSmooth(float x, float y)
{
    uint32_t m1 = 0;
    uint32_t m2 = 0;
    Warp(x, y, 502.0f, &m1, &m2);
    const uint32_t px = static_cast<uint32_t>(NoiseRound(524.0f * x)) + 3u * m1;
    const uint32_t py = 3u * m2 + static_cast<uint32_t>(NoiseRound(524.0f * y));
    return SmoothOctave(Seed(), static_cast<int32_t>(px), static_cast<int32_t>(py));
}

// 7: a smooth octave at (30 m1, 30 m2).
uint32_t NoiseRemappedSmooth(float x, float y)
{
    uint32_t m1 = 0;
    uint32_t m2 = 0;
    Warp(x, y, 102.0f, &m1, &m2);
    return SmoothOctave(Seed(), static_cast<int32_t>(30u * m1), static_cast<int32_t>(30u * m2));
}

// Discs (11 and 37): cells of 65536 units at (round(480 x), round(480 y)); d^2 from the cell's centre.
uint32_t Disc(float x, float y, bool domed)
{
    const uint32_t px = static_cast<uint32_t>(NoiseRound(480.0f * x));
    const uint32_t py = static_cast<uint32_t>(NoiseRound(480.0f * y));
    const int32_t dx = static_cast<int32_t>(px & 0xFFFFu) - 32767;
    const int32_t dy = static_cast<int32_t>(py & 0xFFFFu) - 32767;
    const uint32_t d2 = static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy);
    const uint32_t h = LatticeHash(Seed(), px >> 16, py >> 16);
    if (!domed)
        return d2 > 1073741822u ? 0u : h;
    // A dome of random height: ((65536 - (d^2 >> 14)) x h) >> 16 inside radius 32768.
    return d2 >= (1u << 30) ? 0u : ((65536u - (d2 >> 14)) * h) >> 16;
}

uint32_t NoiseRandomDiscs(float x, float y)
{
    return Disc(x, y, false);
}

uint32_t NoiseDomedDiscs(float x, float y)
{
    return Disc(x, y, true);
}

// 14: T of the fractal sum folded about 65535 (>> 4).
uint32_t FractalSum(float x, float y)
{
    return 16u * GradientNoise2D(x, y) + 8u * GradientNoise2D(2.0f * x, 2.0f * y)
        + 4u * GradientNoise2D(4.0f * x, 4.0f * y) + 2u * GradientNoise2D(8.0f * x, 8.0f * y)
        + GradientNoise2D(16.0f * x, 16.0f * y);
}

uint32_t NoiseFoldedFractal(float x, float y)
{
    const uint32_t t16 = FractalSum(x, y) >> 4;
    uint32_t t = t16 - 65535u;
    if (t > 65536u)
        t = 65534u - t16;
    return t & 0xFFFFu;
}

// 15: marble: round(cos(x / 20 + F / 2550) x 32767 + 32767), the argument in single precision.
uint32_t NoiseMarble(float x, float y)
{
    const float f = static_cast<float>(FractalNoise2D(x, y));
    const float argument = x / 20.0f + f / 2550.0f;
    return static_cast<uint32_t>(NoiseRound(std::cos(static_cast<double>(argument)) * 32767.0 + 32767.0)) & 0xFFFFu;
}

// 16: gradient noise at gradient-noise coordinates.
uint32_t NoiseWarpedGradient(float x, float y)
{
    const float u = static_cast<float>(GradientNoise2D(x, y)) / 50.0f;
    const float v = static_cast<float>(GradientNoise2D(y + y, x + x)) / 57.0f;
    return GradientNoise2D(u, v);
}

// Pinwheels (17 and 18): cells of 230.5 units; the angle about the cell's centre as a fraction of a
// turn plus the cell hash times a radial term, through 32 bits; even hashes invert.
uint32_t Pinwheel(float x, float y, bool spiral)
{
    const float u = x / 230.5f;
    const float v = y / 230.5f;
    const int32_t cx = NoiseFloorCell(u);
    const int32_t cy = NoiseFloorCell(v);
    const float lx = (u - static_cast<float>(cx)) - 0.5f;
    const float ly = (v - static_cast<float>(cy)) - 0.5f;
    const uint32_t h = Hash(Seed(), cx, cy);
    float t = static_cast<float>(std::atan2(static_cast<double>(ly), static_cast<double>(lx)) + 3.1415927410125732)
        * 0.15915494f;
    if ((h & 3u) == 3u)
        t = 1.0f - t;
    const float r2 = lx * lx + ly * ly;
    const float k = spiral ? static_cast<float>(std::log(static_cast<double>(r2)))
                           : static_cast<float>(std::sqrt(static_cast<double>(r2)) * 5.0);
    uint32_t w = static_cast<uint32_t>(NoiseRound(t * 65536.0f + static_cast<float>(h) * k));
    if ((h & 1u) == 0)
        w = ~w;
    return w & 0xFFFFu;
}

uint32_t NoisePinwheelCells(float x, float y)
{
    return Pinwheel(x, y, false);
}

uint32_t NoiseSpiralCells(float x, float y)
{
    return Pinwheel(x, y, true);
}

// W of pattern 20: the sine grid of two gradient values.
uint32_t SineOfGradients(float p, float q)
{
    const float a = 0.02f * (static_cast<float>(GradientNoise2D(p, q)) / 50.0f);
    const float b = 0.02f * (static_cast<float>(GradientNoise2D(q, p)) / 57.0f);
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    const float c = static_cast<float>(std::cos(static_cast<double>(b)));
    return static_cast<uint32_t>(NoiseRound((s * c + 1.0f) * 32767.0f)) & 0xFFFFu;
}

// Ridges (19 and 20): where the two largest of three fields meet; r = 3 delta or delta.
uint32_t Ridges(float x, float y, bool sine)
{
    const float yShifted = y + 100000.0f;
    uint32_t v[3];
    if (sine) {
        v[0] = SineOfGradients(x, y);
        v[1] = SineOfGradients(x + y, yShifted - x);
    } else {
        v[0] = GradientNoise2D(x, yShifted);
        v[1] = GradientNoise2D(x + y, yShifted - x);
    }
    v[2] = GradientNoise2D(yShifted + yShifted, x + x);
    std::sort(v, v + 3);
    const uint32_t delta = v[2] - v[1];
    const uint32_t r = sine ? delta : 3u * delta;
    return r < 65536u ? 65535u - r : 0u;
}

uint32_t NoiseRidges(float x, float y)
{
    return Ridges(x, y, false);
}

uint32_t NoiseSineRidges(float x, float y)
{
    return Ridges(x, y, true);
}

// Q(k) of the weave: a one-index hash.
uint32_t WeaveHash(uint32_t s, uint32_t k)
{
    const uint32_t p = ((s + 214013u * k) * 0xD5B132B9u + 0x41C618B1u) * (k + 0x9E3779B9u);
    const uint32_t w = p ^ (p * 0xE35E67B1u);
    return (w ^ (w >> 16)) & 0xFFFFu;
}

// 21: weave.
uint32_t NoiseWeave(float x, float y)
{
    const uint32_t s = Seed();
    const int32_t px = NoiseRound(104.0f * x);
    const int32_t py = NoiseRound(104.0f * y);
    const uint32_t n = SmoothOctave(s, px, py);
    const uint32_t v = (8u * static_cast<uint32_t>(py) + n) & 0xFFFFFu;
    const uint32_t band = (v >> 14) & 0x38u;
    const uint32_t col = (static_cast<uint32_t>(px) >> 14) & 63u;
    const uint32_t a = WeaveHash(s, band + col) & 7u;
    const uint32_t b = WeaveHash(s, band + (a | 32u)) & 3u;
    const uint32_t c = (a + b + 1u) & 7u;
    const uint32_t lo = std::min(a, c);
    const uint32_t hi = std::max(a, c);
    const uint32_t width = ((hi - lo) << 14) & 0xFFFF8000u;
    // f = X AND 0x3FFF; g = f^2 >> 14; e = g f >> 13: a cubic across each thread.
    const uint32_t f = static_cast<uint32_t>(px) & 0x3FFFu;
    const uint32_t g = (f * f) >> 14;
    const uint32_t e = (g * f) >> 13;
    const uint32_t t = (static_cast<uint32_t>(px) & 0x8000u) != 0 ? 3u * g - e : 16384u - 3u * g + e;
    const uint32_t tShifted = t + ((lo | band) << 14);
    uint32_t r = v - tShifted < width ? width - v + 2u * tShifted : v;
    r &= 0x7FFFu;
    if (r >= 16384u)
        r ^= 0x7FFFu;
    return SmoothStep16(2u * r);
}

// 26: cross-hatch of two stretched octaves.
uint32_t NoiseCrossHatch(float x, float y)
{
    const uint32_t s = Seed();
    const uint32_t n1 = SmoothOctave(s, NoiseRound(4096.0f * x), NoiseRound(205.0f * y));
    const uint32_t n2 = SmoothOctave(s, NoiseRound(4096.0f * y), NoiseRound(205.0f * x));
    return (n1 * n2) >> 16;
}

// 27: rings: round(cos(sqrt((x^2 + y^2) / 2000)) x 32767 + 32767).
uint32_t NoiseRings(float x, float y)
{
    const float q = (x * x + y * y) / 2000.0f;
    return static_cast<uint32_t>(NoiseRound(std::cos(std::sqrt(static_cast<double>(q))) * 32767.0 + 32767.0)) & 0xFFFFu;
}

// 28: stripes: round(sin(x / 50) x 32767 + 32767).
uint32_t NoiseStripes(float x, float)
{
    return static_cast<uint32_t>(NoiseRound(std::sin(static_cast<double>(x / 50.0f)) * 32767.0 + 32767.0)) & 0xFFFFu;
}

// One axis of a brick: 65534 - 2a below half, 2a - 65535 above.
int32_t BrickAxis(uint32_t a)
{
    return a < 32768u ? 65534 - 2 * static_cast<int32_t>(a) : 2 * static_cast<int32_t>(a) - 65535;
}

// 29: bricks 256 units wide and 128 high, every other row shifted by half a brick.
uint32_t NoiseBricks(float x, float y)
{
    uint32_t px = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(256.0f * x)));
    const uint32_t py = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(512.0f * y)));
    if ((py & 0x10000u) != 0)
        px += 32767u;
    const int32_t m = std::max(BrickAxis(px & 0xFFFFu), BrickAxis(py & 0xFFFFu));
    return 65535u ^ SmoothStep16(static_cast<uint32_t>(m));
}

constexpr NoiseValueProc kPatterns[kNoisePatternCount] = {
    NoiseCheckerboard, // 0
    NoiseSineGrid, // 1
    NoiseSmoothCells, // 2
    NoiseValue, // 3
    NoiseFoldedValue, // 4
    NoiseCurvedValue, // 5
    NoiseWarpedSmooth, // 6
    NoiseRemappedSmooth, // 7
    NoiseCellsSoft, // 8
    NoiseCellsSharp, // 9
    NoiseCellsRounded, // 10
    NoiseRandomDiscs, // 11
    GradientNoise2D, // 12
    FractalNoise2D, // 13
    NoiseFoldedFractal, // 14
    NoiseMarble, // 15
    NoiseWarpedGradient, // 16
    NoisePinwheelCells, // 17
    NoiseSpiralCells, // 18
    NoiseRidges, // 19
    NoiseSineRidges, // 20
    NoiseWeave, // 21
    NoiseCellsSquared, // 22
    NoiseFlatCells, // 23
    NoiseStretchedEscapeTiles, // 24
    NoiseEscapeTiles, // 25
    NoiseCrossHatch, // 26
    NoiseRings, // 27
    NoiseStripes, // 28
    NoiseBricks, // 29
    NoiseCellEdges, // 30
    NoiseCellEdgesSoft, // 31
    NoiseBubbleClusters, // 32
    NoiseGaussianClusters, // 33
    NoiseTexturedClusters, // 34
    NoiseRingClusters, // 35
    NoiseRippleClusters, // 36
    NoiseDomedDiscs, // 37
};

} // namespace

NoiseValueProc GetNoisePattern(uint32_t type)
{
    return type < kNoisePatternCount ? kPatterns[type] : nullptr;
}

RandomState& NoiseSeedState()
{
    return gNoiseSeedState;
}

RandomState FillNoiseUnitVectors(int32_t (*table)[2])
{
    RandomState state { 10000u, 0u };
    for (int32_t i = 0; i < kNoiseUnitVectorCount; ++i) {
        const uint32_t v = state.Next();
        const uint32_t r = (v ^ (v << 16)) & 0x0FFFFFFFu;
        const float angle = static_cast<float>(r) * 0x1p-28f * 6.2831855f;
        table[i][0] = NoiseRound(std::sin(static_cast<double>(angle)) * 32767.0);
        table[i][1] = NoiseRound(std::cos(static_cast<double>(angle)) * 32767.0);
    }
    return state;
}

const int32_t (*NoiseUnitVectors())[2]
{
    return Table().entries;
}

uint32_t SmoothOctave(uint32_t s, int32_t x, int32_t y)
{
    const uint32_t i = static_cast<uint32_t>(x >> 16);
    const uint32_t j = static_cast<uint32_t>(y >> 16);
    const uint32_t sx = SmoothStep16(static_cast<uint32_t>(x) & 0xFFFFu);
    const uint32_t sy = SmoothStep16(static_cast<uint32_t>(y) & 0xFFFFu);
    const uint32_t a = NoiseLerp(LatticeHash(s, i, j), LatticeHash(s, i, j + 1u), sy);
    const uint32_t b = NoiseLerp(LatticeHash(s, i + 1u, j), LatticeHash(s, i + 1u, j + 1u), sy);
    return NoiseLerp(a, b, sx) & 0xFFFFu;
}

uint32_t GradientNoise2D(float x, float y)
{
    const uint32_t s = Seed();
    const int32_t px = NoiseRound(x * 204.0f);
    const int32_t py = NoiseRound(y * 204.0f);
    const int32_t ci = px >> 15;
    const int32_t cj = py >> 15;
    const int64_t fx = px & 0x7FFF;
    const int64_t fy = py & 0x7FFF;
    const UnitVectorTable& table = Table();
    // The gradient of a corner: the table entry at the low 12 bits of its folded hash.
    auto dot = [&](int32_t i, int32_t j, int64_t ox, int64_t oy) {
        const uint32_t h = LatticeHash32(s, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
        const int32_t* g = table.entries[(h ^ (h >> 16)) & 0xFFFu];
        return static_cast<int32_t>((g[0] * ox + g[1] * oy) >> 15);
    };
    // d = (g . offset) >> 15 for each corner; the far offset is f - 32767.
    const int32_t d00 = dot(ci, cj, fx, fy);
    const int32_t d10 = dot(ci + 1, cj, fx - 32767, fy);
    const int32_t d01 = dot(ci, cj + 1, fx, fy - 32767);
    const int32_t d11 = dot(ci + 1, cj + 1, fx - 32767, fy - 32767);
    const int64_t sx = SmoothStep16(static_cast<uint32_t>(2 * fx));
    const int64_t sy = SmoothStep16(static_cast<uint32_t>(2 * fy));
    // A = 32767 + d00 + floor((d10 - d00) sx / 65536), B likewise, both to 16 bits; then along y.
    const int64_t a = (32767 + d00 + ((static_cast<int64_t>(d10 - d00) * sx) >> 16)) & 0xFFFF;
    const int64_t b = (32767 + d01 + ((static_cast<int64_t>(d11 - d01) * sx) >> 16)) & 0xFFFF;
    return static_cast<uint32_t>((a + (((b - a) * sy) >> 16)) & 0xFFFF);
}

uint32_t FractalNoise2D(float x, float y)
{
    return (FractalSum(x, y) >> 5) & 0xFFFFu;
}
