// The noise patterns built on a grid of cells with jittered feature points: cellular distances (8, 9,
// 10, 22, 23, 30, 31), clusters of shaped bumps (32 to 36) and escape-time tiles (24, 25). Conventions
// as in NoisePatterns.h.

#include <imaging/NoisePatterns.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kCellUnits = 8192; // a cell in 1/8192 steps

uint32_t Seed()
{
    return NoiseSeedState().z;
}

// Jit(w) = ((w AND 0xFFF8) XOR (w >> 16)) >> 3: a 13-bit offset 0..8191.
int32_t Jit(uint32_t w)
{
    return static_cast<int32_t>(((w & 0xFFF8u) ^ (w >> 16)) >> 3);
}

// The point's cell and its offset from the cell's far corner, in 1/8192 of a cell (-8192..0):
// u = x sx, v = y sy; cu = trunc(u) - (u < 0); lx = round((u - cu - 1) x 8192).
struct CellPosition {
    int32_t cu;
    int32_t cv;
    int32_t lx;
    int32_t ly;
};

CellPosition Locate(float x, float y, float scaleX, float scaleY)
{
    const float u = x * scaleX;
    const float v = y * scaleY;
    CellPosition p {};
    p.cu = NoiseFloorCell(u);
    p.cv = NoiseFloorCell(v);
    p.lx = NoiseRound((u - static_cast<float>(p.cu) - 1.0f) * 8192.0f);
    p.ly = NoiseRound((v - static_cast<float>(p.cv) - 1.0f) * 8192.0f);
    return p;
}

// One neighbour (di, dj), dj the outer loop: hash indices I = cu + 32 + di, J = cv + 76 + dj.
struct Neighbour {
    uint32_t i;
    uint32_t j;
    int32_t di;
    int32_t dj;
};

template<typename Visit> void ForNeighbours(const CellPosition& p, Visit visit)
{
    for (int32_t dj = 0; dj < 3; ++dj)
        for (int32_t di = 0; di < 3; ++di)
            visit(Neighbour { static_cast<uint32_t>(p.cu) + 32u + static_cast<uint32_t>(di),
                static_cast<uint32_t>(p.cv) + 76u + static_cast<uint32_t>(dj), di, dj });
}

// Point k of a neighbour: jitter from the indices advanced per point; dx = lx + (1 - di) 8192 + jx,
// likewise dy; point 0 is the cell's ordinary feature point.
struct PointOffset {
    int32_t dx;
    int32_t dy;
    int32_t d2;
};

PointOffset Offset(uint32_t s, const CellPosition& p, const Neighbour& n, uint32_t k)
{
    const int32_t jx = Jit(LatticeHash32(s, n.i + 123u * k, n.j + 137u * k));
    const int32_t jy = Jit(LatticeHash32(s, n.j + 173u * k, n.i + 31u * k));
    // Each offset lies within -16384..16383 for any position inside the 32-bit range, so d^2 <= 2^29; the
    // words wrap and d^2 is capped only so that positions beyond that range cannot overflow.
    PointOffset o {};
    o.dx = static_cast<int32_t>(static_cast<uint32_t>(p.lx) + static_cast<uint32_t>((1 - n.di) * kCellUnits + jx));
    o.dy = static_cast<int32_t>(static_cast<uint32_t>(p.ly) + static_cast<uint32_t>((1 - n.dj) * kCellUnits + jy));
    const uint64_t d2 = static_cast<uint64_t>(static_cast<int64_t>(o.dx) * o.dx)
        + static_cast<uint64_t>(static_cast<int64_t>(o.dy) * o.dy);
    o.d2 = static_cast<int32_t>(std::min<uint64_t>(d2, INT32_MAX));
    return o;
}

// F1 (smallest d^2) with the hash of its neighbour, and the gap F2 - F1 kept while scanning: after the
// first two candidates the gap is their difference; a new smallest d makes it old F1 - d, any other d
// shortens it to d - F1 when that is smaller.
struct CellDistances {
    int32_t f1 { 0 };
    int32_t gap { 0 };
    uint32_t nearestHash { 0 };
};

CellDistances Distances(float x, float y, float scale)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, scale, scale);
    CellDistances result;
    int32_t seen = 0;
    ForNeighbours(p, [&](const Neighbour& n) {
        const int32_t d = Offset(s, p, n, 0).d2;
        if (seen == 0) {
            result.f1 = d;
            result.nearestHash = LatticeHash(s, n.i, n.j);
        } else if (seen == 1) {
            result.gap = std::abs(d - result.f1);
            if (d < result.f1) {
                result.f1 = d;
                result.nearestHash = LatticeHash(s, n.i, n.j);
            }
        } else if (d < result.f1) {
            result.gap = result.f1 - d;
            result.f1 = d;
            result.nearestHash = LatticeHash(s, n.i, n.j);
        } else if (d - result.f1 < result.gap) {
            result.gap = d - result.f1;
        }
        ++seen;
    });
    return result;
}

uint32_t ClampTo16(int32_t v)
{
    return static_cast<uint32_t>(std::min(v, 65535));
}

// The cell gates of the cluster patterns: density D (a slowly varying smooth octave) and the cell hash
// C of a neighbour, and its radius word h2.
uint32_t Density(uint32_t s, const Neighbour& n)
{
    return SmoothOctave(s, static_cast<int32_t>(28672u * n.i), static_cast<int32_t>(28672u * n.j));
}

uint32_t CellHash(uint32_t s, const Neighbour& n)
{
    const uint32_t h = LatticeHash32(s, 28672u * n.i, 28672u * n.j);
    return ((h & 0xF000u) ^ (h >> 16)) >> 12;
}

constexpr int32_t kClusterReach = 1 << 26; // d^2 below which a point adds its bump

// frac(w) = ((w XOR (w << 16)) AND 0x0FFFFFFF) x 2^-28.
float Frac(uint32_t w)
{
    return static_cast<float>((w ^ (w << 16)) & 0x0FFFFFFFu) * 0x1p-28f;
}

// The escape-time figure of tile (fi, fj) at local point (a, b).
float Figure(uint32_t fi, uint32_t fj, float a, float b, bool stretched)
{
    const uint32_t s = Seed();
    const float p = Frac(LatticeHash32(s, fi, fj));
    const float q = stretched ? 4.0f + 4.0f * Frac(LatticeHash32(s, fi, fj + 7u)) : 1.0f;
    return EscapeTime(a, b, p, q);
}

// Escape tiles of 1000 units: figures sit on tiles with odd ci + cj; a tile shows the largest of the
// figures that reach it (its own and the diagonal ones, or the four edge neighbours').
uint32_t EscapeTiles(float x, float y, bool stretched)
{
    const float u = x * 0.001f + 0.5f;
    const float v = y * 0.001f + 0.5f;
    const int32_t ti = SaturateToInt32(static_cast<double>(u));
    const int32_t tj = SaturateToInt32(static_cast<double>(v));
    const uint32_t ci = static_cast<uint32_t>(ti);
    const uint32_t cj = static_cast<uint32_t>(tj);
    const float a = (u - static_cast<float>(ti)) - 0.5f;
    const float b = (v - static_cast<float>(tj)) - 0.5f;
    float largest = 0.0f;
    auto take = [&largest](float value) { largest = std::max(largest, value); };
    if (((ci + cj) & 1u) != 0) {
        take(Figure(ci, cj, a, b, stretched));
        take(Figure(ci + 1u, cj + 1u, a - 1.0f, b - 1.0f, stretched));
        take(Figure(ci - 1u, cj + 1u, a + 1.0f, b - 1.0f, stretched));
        take(Figure(ci - 1u, cj - 1u, a + 1.0f, b + 1.0f, stretched));
        take(Figure(ci + 1u, cj - 1u, a - 1.0f, b + 1.0f, stretched));
    } else {
        take(Figure(ci + 1u, cj, a - 1.0f, b, stretched));
        take(Figure(ci, cj + 1u, a, b - 1.0f, stretched));
        take(Figure(ci - 1u, cj, a + 1.0f, b, stretched));
        take(Figure(ci, cj - 1u, a, b + 1.0f, stretched));
    }
    return static_cast<uint32_t>(NoiseRound(largest * 65535.0f)) & 0xFFFFu;
}

// The points of the ring and ripple clusters: a cell with C < 3 holds C + 1 points, each reaching out
// to a radius R that radiusOf gives from the cell's second hash h2. inside(k, d^2, R, R^2) is called,
// cell by cell in ForNeighbours' order and point by point, for each point with d^2 < R^2.
template<typename RadiusOf, typename Inside>
void ForRingPoints(uint32_t s, const CellPosition& p, RadiusOf radiusOf, Inside inside)
{
    ForNeighbours(p, [&](const Neighbour& n) {
        const uint32_t c = CellHash(s, n);
        if (c >= 3u)
            return;
        const int32_t radius = radiusOf(LatticeHash32(s, n.i, n.j));
        const int32_t radius2 = radius * radius;
        for (uint32_t k = 0; k <= c; ++k) {
            const int32_t d2 = Offset(s, p, n, k).d2;
            if (d2 < radius2)
                inside(k, d2, radius, radius2);
        }
    });
}

} // namespace

uint32_t CellularNoise(float x, float y, int32_t shift)
{
    const int32_t m = Distances(x, y, 0.01f).f1 >> shift;
    return m < 65536 ? static_cast<uint32_t>(65535 - m) : 0u;
}

int32_t CellularGap(float x, float y)
{
    return Distances(x, y, 0.01f).gap;
}

float EscapeTime(float a, float b, float p, float q)
{
    const float m = 2.0f * p - 1.0f;
    const float n = 1.0f - std::fabs(m);
    float zr = m * b - n * a;
    float zi = q * (m * a + n * b);
    if (zr * zr + zi * zi > 4.0f)
        return 0.0f;
    // (zr, zi) <- (zi^2 - zr^2, 2 zr zi + 1), eighteen times, escaping after the 4th, 8th and 12th.
    for (int32_t iteration = 1; iteration <= 18; ++iteration) {
        const float r = zi * zi - zr * zr;
        zi = 2.0f * zr * zi + 1.0f;
        zr = r;
        if ((iteration == 4 || iteration == 8 || iteration == 12) && zr * zr + zi * zi > 4.0f)
            return 0.0f;
    }
    const float magnitude = zr * zr + zi * zi;
    if (magnitude <= 2.0f)
        return 1.0f;
    const float l = static_cast<float>(std::log(std::log(static_cast<double>(magnitude))));
    const float t = 1.0f + -0.35620999f * l;
    // Not a number (a figure that overflowed) counts as escaped.
    if (!(t >= 0.0f))
        return 0.0f;
    return std::min(t, 1.0f);
}

// 8 and 9: 65535 - (F1 >> 10) and 65535 - (F1 >> 9).
uint32_t NoiseCellsSoft(float x, float y)
{
    return CellularNoise(x, y, 10);
}

uint32_t NoiseCellsSharp(float x, float y)
{
    return CellularNoise(x, y, 9);
}

// 10: d = round(sqrt(F1) x 7); 65535 from 65536 up, else SmoothStep16(d).
uint32_t NoiseCellsRounded(float x, float y)
{
    const float f1 = static_cast<float>(Distances(x, y, 0.01f).f1);
    const int32_t d = NoiseRound(std::sqrt(static_cast<double>(f1)) * 7.0);
    return d >= 65536 ? 65535u : SmoothStep16(static_cast<uint32_t>(d));
}

// 22: SmoothStep16(min(F1 >> 11, 65535)) at cell scale 0.005.
uint32_t NoiseCellsSquared(float x, float y)
{
    return SmoothStep16(ClampTo16(Distances(x, y, 0.005f).f1 >> 11));
}

// 23: the hash of the nearest feature point's cell (the first found on a tie), at cell scale 0.005.
uint32_t NoiseFlatCells(float x, float y)
{
    return Distances(x, y, 0.005f).nearestHash;
}

// 30: d = trunc(sqrt(F2 - F1) x 6); 65535 from 65535 up.
uint32_t NoiseCellEdges(float x, float y)
{
    const float gap = static_cast<float>(CellularGap(x, y));
    const int32_t d = SaturateToInt32(std::sqrt(static_cast<double>(gap)) * 6.0);
    return d >= 65535 ? 65535u : static_cast<uint32_t>(d) & 0xFFFFu;
}

// 31: SmoothStep16(min((F2 - F1) >> 10, 65535)).
uint32_t NoiseCellEdgesSoft(float x, float y)
{
    return SmoothStep16(ClampTo16(CellularGap(x, y) >> 10));
}

uint32_t NoiseStretchedEscapeTiles(float x, float y)
{
    return EscapeTiles(x, y, true);
}

uint32_t NoiseEscapeTiles(float x, float y)
{
    return EscapeTiles(x, y, false);
}

// 32: cells of density D >= 32768 hold (D >> 13) + 1 points; each point within reach adds
// round(cos(sqrt(d^2) 2^-13 pi) x 2816 + 2816); result min(A, 65535).
uint32_t NoiseBubbleClusters(float x, float y)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, 0.01f, 0.01f);
    int64_t sum = 0;
    ForNeighbours(p, [&](const Neighbour& n) {
        const uint32_t density = Density(s, n);
        if (density < 32768u)
            return;
        const uint32_t count = (density >> 13) + 1u;
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t d2 = Offset(s, p, n, k).d2;
            if (d2 >= kClusterReach)
                continue;
            const double r = std::sqrt(static_cast<double>(static_cast<float>(d2)));
            sum += NoiseRound(std::cos(r * 0x1p-13 * 3.1415927410125732) * 2816.0 + 2816.0);
        }
    });
    return static_cast<uint32_t>(std::min<int64_t>(sum, 65535));
}

// 33: c = (D AND 0xC000) >> 14; cells with c < 3 hold c + 1 points; each point within reach gives
// e = round(exp(-d^2 / 8000000) x 65535) and A = abs(A - e).
uint32_t NoiseGaussianClusters(float x, float y)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, 0.01f, 0.01f);
    int32_t a = 0;
    ForNeighbours(p, [&](const Neighbour& n) {
        const uint32_t c = (Density(s, n) & 0xC000u) >> 14;
        if (c >= 3u)
            return;
        for (uint32_t k = 0; k <= c; ++k) {
            const int32_t d2 = Offset(s, p, n, k).d2;
            if (d2 >= kClusterReach)
                continue;
            const float exponent = static_cast<float>(-d2) / 8000000.0f;
            const int32_t e = NoiseRound(std::exp(static_cast<double>(exponent)) * 65535.0);
            a = std::abs(a - e);
        }
    });
    return static_cast<uint32_t>(a) & 0xFFFFu;
}

// 34: cells at x 0.01 and y 0.003; D < 32768 holds (D >> 13) + 1 points; each point within reach gives
// t = ((65535 - (d^2 >> 10)) x (value noise >> (1 + (k AND 1)))) >> 16 (signed) and A = abs(A - t).
uint32_t NoiseTexturedClusters(float x, float y)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, 0.01f, 0.003f);
    const uint32_t rx = static_cast<uint32_t>(NoiseRound(9024.0f * x));
    const uint32_t ry = static_cast<uint32_t>(NoiseRound(8023.0f * y));
    int32_t a = 0;
    ForNeighbours(p, [&](const Neighbour& n) {
        const uint32_t density = Density(s, n);
        if (density >= 32768u)
            return;
        const uint32_t count = (density >> 13) + 1u;
        for (uint32_t k = 0; k < count; ++k) {
            const PointOffset o = Offset(s, p, n, k);
            if (o.d2 >= kClusterReach)
                continue;
            const uint32_t value
                = ValueNoiseSmooth(&NoiseSeedState(), static_cast<int32_t>(static_cast<uint32_t>(o.dx) + rx),
                    static_cast<int32_t>(ry + static_cast<uint32_t>(o.dy)));
            const uint32_t product = (65535u - (static_cast<uint32_t>(o.d2) >> 10)) * (value >> (1u + (k & 1u)));
            const int32_t t = static_cast<int32_t>(product) >> 16;
            a = std::abs(a - t);
        }
    });
    return static_cast<uint32_t>(a) & 0xFFFFu;
}

// 35: cells with C < 3 hold C + 1 points on rings of radius R = 4096 OR (((h2 AND 0xFFF0) XOR
// (h2 >> 16)) >> 4); inside: f = round(d^2 / R^2 x 65536), g = ((65536 - f) f) >> (17 + (k AND 1)),
// A += ((65535 - A) g) >> 16.
uint32_t NoiseRingClusters(float x, float y)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, 0.01f, 0.01f);
    int32_t a = 0;
    const auto radiusOf
        = [](uint32_t h2) { return static_cast<int32_t>(4096u | (((h2 & 0xFFF0u) ^ (h2 >> 16)) >> 4)); };
    ForRingPoints(s, p, radiusOf, [&](uint32_t k, int32_t d2, int32_t, int32_t radius2) {
        const int32_t f = NoiseRound(static_cast<float>(d2) / static_cast<float>(radius2) * 65536.0f);
        const int32_t g = ((65536 - f) * f) >> (17 + static_cast<int32_t>(k & 1u));
        a += static_cast<int32_t>((static_cast<int64_t>(65535 - a) * g) >> 16);
    });
    return static_cast<uint32_t>(a) & 0xFFFFu;
}

// 36: cells with C < 3 hold C + 1 points with ripples of radius R = 4096 + (((h2 AND 0xFFF8) XOR
// (h2 >> 16)) >> 3); inside: w0 = round(sin((R - r) / 256) x 134213632 / R), f = round(d^2 / R^2 x 65536),
// w = (65536 - f)^2 >> 16 (32-bit), z = the signed top half of f w0, A += (w ((w z) >> 16)) >> 15;
// result 32767 + A.
uint32_t NoiseRippleClusters(float x, float y)
{
    const uint32_t s = Seed();
    const CellPosition p = Locate(x, y, 0.01f, 0.01f);
    int32_t a = 0;
    const auto radiusOf = [](uint32_t h2) { return 4096 + static_cast<int32_t>(((h2 & 0xFFF8u) ^ (h2 >> 16)) >> 3); };
    ForRingPoints(s, p, radiusOf, [&](uint32_t, int32_t d2, int32_t radius, int32_t radius2) {
        const float r = std::sqrt(static_cast<float>(d2));
        const float phase = (static_cast<float>(radius) - r) * 0.00390625f;
        const int32_t w0 = NoiseRound(std::sin(static_cast<double>(phase)) * 134213632.0 / radius);
        const int32_t f = NoiseRound(static_cast<float>(d2) / static_cast<float>(radius2) * 65536.0f);
        const uint32_t fall = static_cast<uint32_t>(65536 - f);
        const int32_t w = static_cast<int32_t>((fall * fall) >> 16);
        const int32_t z = static_cast<int32_t>(static_cast<uint32_t>(f) * static_cast<uint32_t>(w0)) >> 16;
        const int32_t inner = (w * z) >> 16;
        a += static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(w) * inner) & 0xFFFFFFFFu) >> 15;
    });
    return static_cast<uint32_t>(32767 + a) & 0xFFFFu;
}
