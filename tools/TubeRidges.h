#pragma once

#include <imaging/ValueNoise.h>

#include <cstdint>

// The paint tube's ridge terms for a run of cells: its one-dimensional hashed noise, the tools'
// two-dimensional value noise with the lattice hashes of the last cell kept, and the smoothed ridge sine.
//
// Noise1(s, x) of seed word s at the 16.16 coordinate x: i = x >> 16 (arithmetic), f = x AND 0xFFFF,
// Fold(Hx(i)) moved toward Fold(Hx(i + 1)) by SmoothStep16(f), where Hx(i) = ((i 214013 + s) 0xD5B132B9
// + 0x41C618B1)(i + 0x9E3779B9) on wrapping 32-bit words and Fold(h) = (h AND 0xFFFF) XOR (h >> 16).
// The runs keep the lattice hashes while consecutive coordinates stay in one lattice cell (a row of a
// dab mostly does: the ridge coordinates move by a few thousandths of a cell per column), so a cell
// costs the interpolation alone; each value is the plain function's, bit for bit.
//
// The ridge sine's shape S' = float(S^2 (3 - 2S)), S = |sin(double(y) / double(divisor))|, in double.
// The baseline takes the library's sine. The AVX2 form takes a polynomial sine after a two-part
// reduction by pi / 2, whose distance from the library's sine stays below kAbsSineError (the argument
// is in the note above AbsSinesAVX2), works S' from it, and keeps it only where every double within
// kShapeMargin of it converts to the same float; elsewhere (about one cell in 10^5, arguments beyond
// 2^20 and NaN) it takes the library's sine for that cell. So both forms give the same floats.
// Threads: pure functions and per-caller objects; any thread.
namespace tuberidge {

// Fold(h) = (h AND 0xFFFF) XOR (h >> 16).
inline uint32_t Fold(uint32_t h)
{
    return (h & 0xFFFFu) ^ (h >> 16);
}

// Hx(i) = ((i x 214013 + s) x 0xD5B132B9 + 0x41C618B1) x (i + 0x9E3779B9), on wrapping 32-bit words.
inline uint32_t HashX(uint32_t s, uint32_t i)
{
    return ((i * 214013u + s) * 0xD5B132B9u + 0x41C618B1u) * (i + 0x9E3779B9u);
}

// h0 + floor((h1 - h0) S / 65536): the product of a signed difference takes 64 bits and the shift
// rounds toward minus infinity.
inline uint32_t Smoothed(uint32_t h0, uint32_t h1, uint32_t smooth)
{
    const int64_t d = static_cast<int64_t>(h1) - static_cast<int64_t>(h0);
    return static_cast<uint32_t>(static_cast<int64_t>(h0) + ((d * smooth) >> 16));
}

inline uint32_t Noise1(uint32_t s, int32_t x)
{
    const uint32_t i = static_cast<uint32_t>(x >> 16);
    const uint32_t f = static_cast<uint32_t>(x) & 0xFFFFu;
    return Smoothed(Fold(HashX(s, i)), Fold(HashX(s, i + 1)), SmoothStep16(f));
}

// Noise1 of one seed along a run of coordinates.
class Noise1Run {
public:
    explicit Noise1Run(uint32_t seed)
        : m_seed(seed)
    {
    }
    uint32_t At(int32_t x)
    {
        const uint32_t i = static_cast<uint32_t>(x >> 16);
        if (!m_kept || i != m_cell) {
            // A step to the next or the previous lattice cell keeps the hash the two cells share.
            if (m_kept && i == m_cell + 1) {
                m_h0 = m_h1;
                m_h1 = Fold(HashX(m_seed, i + 1));
            } else if (m_kept && i + 1 == m_cell) {
                m_h1 = m_h0;
                m_h0 = Fold(HashX(m_seed, i));
            } else {
                m_h0 = Fold(HashX(m_seed, i));
                m_h1 = Fold(HashX(m_seed, i + 1));
            }
            m_cell = i;
            m_kept = true;
        }
        return Smoothed(m_h0, m_h1, SmoothStep16(static_cast<uint32_t>(x) & 0xFFFFu));
    }

private:
    uint32_t m_seed;
    bool m_kept { false };
    uint32_t m_cell { 0 };
    uint32_t m_h0 { 0 };
    uint32_t m_h1 { 0 };
};

// The tools' value noise (CToolBase::ToolValueNoise) of one seed along a run of points: with
// i = x >> 16, j = y >> 16 and h(c, r) = LatticeHash(s, c, r), v(c) = h(c, j) + (((h(c, j + 1) -
// h(c, j)) s(fy)) >> 16) for c = i, i + 1, and the value (v(i) + (((v(i + 1) - v(i)) s(fx)) >> 16))
// AND 0xFFFF, s the 16-bit smoothstep, the products in 64 bits shifting toward minus infinity.
class Noise2Run {
public:
    explicit Noise2Run(uint32_t seed)
        : m_seed(seed)
    {
    }
    uint32_t At(int32_t x, int32_t y)
    {
        const uint32_t i = static_cast<uint32_t>(x >> 16);
        const uint32_t j = static_cast<uint32_t>(y >> 16);
        if (!m_kept || i != m_i || j != m_j) {
            for (uint32_t c = 0; c < 2; ++c) {
                m_h[c][0] = LatticeHash(m_seed, i + c, j);
                m_h[c][1] = LatticeHash(m_seed, i + c, j + 1);
            }
            m_i = i;
            m_j = j;
            m_kept = true;
            m_columnsKept = false;
        }
        // The two columns' values depend on y alone within the lattice cell: a row's cells mostly share it.
        if (!m_columnsKept || y != m_y) {
            const int64_t sy = SmoothStep16(static_cast<uint32_t>(y) & 0xFFFFu);
            m_v0 = m_h[0][0] + (((m_h[0][1] - m_h[0][0]) * sy) >> 16);
            m_v1 = m_h[1][0] + (((m_h[1][1] - m_h[1][0]) * sy) >> 16);
            m_y = y;
            m_columnsKept = true;
        }
        const int64_t sx = SmoothStep16(static_cast<uint32_t>(x) & 0xFFFFu);
        return static_cast<uint32_t>(m_v0 + (((m_v1 - m_v0) * sx) >> 16)) & 0xFFFFu;
    }

private:
    uint32_t m_seed;
    bool m_kept { false };
    uint32_t m_i { 0 };
    uint32_t m_j { 0 };
    int64_t m_h[2][2] {};
    bool m_columnsKept { false };
    int32_t m_y { 0 };
    int64_t m_v0 { 0 };
    int64_t m_v1 { 0 };
};

// What the ridge inputs of a dab's cells share: the seed word, the length travelled to the segment and
// the segment's length (L = travelled + u segment), the scale 5000 - 3500 z and the shift 3000 z.
struct RidgeDab {
    uint32_t seed { 0 };
    float travelled { 0 };
    float segment { 0 };
    float alongScale { 0 };
    float acrossShift { 0 };
};

// A run of cells: u along the segment, v across the stroke, the strip's width w and cos(1.4 (v - 0.5)).
struct RidgeCells {
    const float* u { nullptr };
    const float* v { nullptr };
    const float* w { nullptr };
    const float* cosine { nullptr };
};

// The ridge inputs of count cells, single precision as written:
//   L = travelled + u segment; N2 = Noise1(nearest(L alongScale)); Y = L + w (cosine + N2 / 300000);
//   N3 = Noise1(nearest(8000 Y - acrossShift)); f = Noise2(nearest(300 L), nearest(20000 (v - 0.5) w)) / 65535.
// The baseline runs the noises along the cells; the AVX2 form hashes eight cells at a time (the same
// 32-bit words; the products of the smoothing split so that they stay within 32 bits) and gives the
// same floats bit for bit.
void RidgeInputs(const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f);
void RidgeInputsBaseline(const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_TUBE_RIDGES_AVX2 1
// Every cell, eight a step (the last group's lanes past count masked: not read or written); returns count.
// Only where ProcessorRunsAVX2.
int32_t RidgeInputsAVX2(const RidgeDab& dab, const RidgeCells& cells, int32_t count, float* y, float* n3, float* f);
#endif

// The ridged amounts of count cells, in place: R = 512 Bias(f, 0.8), plus (p - 0.5) 0.25 A S' N3 / 65536
// where the pressure p is above one half (S' is read only there), and A = max(A + nearest(R), 0). Single
// precision in that order; the AVX2 form gives the same amounts.
void RidgedAmounts(const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount);
void RidgedAmountsBaseline(
    const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount);
#if defined(PX_TUBE_RIDGES_AVX2)
// Every cell, eight a step (the last group masked as above); returns count. Only where ProcessorRunsAVX2.
int32_t RidgedAmountsAVX2(
    const float* f, const float* p, const float* shape, const float* n3, int32_t count, int32_t* amount);
#endif

// The ridge sine's shape of one y.
float SineShape(float y, float divisor);

// The shapes of count ys into out, by the chosen form.
void SineShapes(const float* y, float divisor, int32_t count, float* out);

// The baseline form alone, and the AVX2 form alone (every y, four a step, the last group's lanes past
// count masked; returns count). The AVX2 form must be called only where ProcessorRunsAVX2.
void SineShapesBaseline(const float* y, float divisor, int32_t count, float* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_TUBE_SINES_AVX2 1
int32_t SineShapesAVX2(const float* y, float divisor, int32_t count, float* out);
// The wide form's |sin x| before any fallback, for leading whole groups of four (returns how many);
// out is NaN where |x| is beyond the reduction's range 2^20 or x is NaN.
int32_t AbsSinesAVX2(const double* x, int32_t count, double* out);
#endif

// Most the wide form's |sin x| lies from the library's within the reduction's range, and the margin
// around S' inside which the wide form keeps its own value (more than 1.5 kAbsSineError plus the
// rounding of S' in either form; see AbsSinesAVX2).
inline constexpr double kAbsSineError = 0x1p-48;
inline constexpr double kShapeMargin = 0x1p-46;

} // namespace tuberidge
