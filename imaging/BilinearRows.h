#pragma once

#include <cstddef>
#include <cstdint>

// The steps of row-by-row bilinear resampling of 32-bit pixels (0xAARRGGBB words, straight alpha;
// bytes blue, green, red, alpha in memory), as ScaleNav and ScaleNavBilinear32 run them on whole rows:
// the horizontal step of every destination column on one source row, the vertical step between two
// such rows, both at once for reductions (a one-pass row), and the alpha-weighted correction of the
// pixels whose four source alphas differ. Every step gives exactly the values of CPixel's per-pixel
// operations (LerpLanes, Bilerp, Bilinear).
// Each step has a portable form and, where the compiler targets SSE2 (every x86-64), an SSE2 form and
// an AVX2 form, all with the same results bit for bit. The plain names are the portable forms off
// x86-64, and on it the AVX2 or SSE2 form as ChosenSimdForms decides once per process; tests call every
// form the processor runs.
// Threads: stateless; any thread, on its own rows. Nothing is owned.
namespace bilinear {

// Where each destination column samples its source row: column x reads pixels index[x] and
// index[x] + 1 at fraction[x] (0..255, the 8-bit fraction of its 16.16 position).
// Optionally the fractions already spread for the SSE2 forms: lanes[4x + c] = fraction[x] and
// rests[4x + c] = 256 - fraction[x] for c 0..3 (SpreadColumnWeights), which saves working them out on
// every row; both null otherwise.
struct Columns {
    const int32_t* index;
    const uint32_t* fraction;
    const uint16_t* lanes { nullptr };
    const uint16_t* rests { nullptr };
};

// Whether a column keeps the plain mix: one common alpha in 1..255 on both rows (the pair words as the
// horizontal step writes them, 256 for differing alphas).
inline bool KeepsPlainMix(uint32_t pairUpper, uint32_t pairLower)
{
    return pairUpper == pairLower && pairUpper - 1 < 255;
}

// Columns gathered for an N-lane alpha-weighted mix: the four corner pixels and the weight of each, and
// the output column each lane goes back to.
template<int N> struct PendingColumns {
    uint32_t tl[N], tr[N], bl[N], br[N], fx[N];
    size_t column[N];
    int count { 0 };

    void Add(const uint32_t* upper, const uint32_t* lower, Columns columns, size_t x)
    {
        const int32_t ix = columns.index[x];
        tl[count] = upper[ix];
        tr[count] = upper[ix + 1];
        bl[count] = lower[ix];
        br[count] = lower[ix + 1];
        fx[count] = columns.fraction[x];
        column[count] = x;
        ++count;
    }
    // Column x of the correction pass, one at a time: left as mixed when it keeps the plain mix, cleared
    // when both rows are transparent there, else gathered. True when the lanes are full and want a flush.
    bool TakeColumn(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
        const uint16_t* pairUpper, const uint16_t* pairLower, size_t x)
    {
        if (KeepsPlainMix(pairUpper[x], pairLower[x]))
            return false;
        if (pairUpper[x] == 0 && pairLower[x] == 0) {
            out[x] = 0;
            return false;
        }
        Add(upper, lower, columns, x);
        return count == N;
    }
    // Lanes beyond count repeat lane 0, so the mix only ever sees real pixels.
    void RepeatFirstLane()
    {
        for (int i = count; i < N; ++i) {
            tl[i] = tl[0], tr[i] = tr[0], bl[i] = bl[0], br[i] = br[0], fx[i] = fx[0];
        }
    }
};

// Fills lanes and rests (4 * count entries each) from fraction[0 .. count - 1], as Columns describes.
void SpreadColumnWeights(const uint32_t* fraction, size_t count, uint16_t* lanes, uint16_t* rests);

// Horizontal step, for columns [begin, end), all with a right neighbour:
//   h[4x + c] = LerpChannel (row[index[x]] channel c, row[index[x] + 1] channel c, fraction[x])
// (c 0..3: blue, green, red, alpha). When pair is not null, also
//   pair[x] = the alpha of both pixels when they are equal, else 256.
void HorizontalPortable(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair);

// Vertical step over count channels: out[i] = LerpChannel (upper[i], lower[i], w), w 0..255.
void VerticalPortable(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w);

// What a one-pass row reads and stores besides the pixels; any of them may be null.
struct RowSteps {
    const uint16_t* hUpper; // the upper row's horizontal step (as Horizontal wrote it), read instead of worked out
    uint16_t* hLower; // the lower row's horizontal step, stored for the next row to read
    uint16_t* pairUpper; // the upper row's pair alphas, stored when its step is worked out (hUpper null)
    uint16_t* pairLower; // the lower row's pair alphas, stored
};

// Both steps at once for columns [begin, end), for rows that few destination rows share (reductions):
//   out[x] = Bilerp (upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fraction[x], fy),
// with the horizontal steps and pair alphas read and stored as steps says.
void RowPortable(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps);

// The alpha-weighted correction of a row that the two steps above made as a plain bilinear mix, for
// columns [begin, end): a pixel whose column pairs have one common alpha a in 1..255 on both rows
// (pairUpper[x] == pairLower[x] == a) keeps the plain mix; four transparent pixels give 0; any other
// takes CPixel::Bilinear (upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fraction[x], fy).
void AlphaFixPortable(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy);

// A walk of count destination pixels through an image of 32-bit pixels, rows rowPixels apart: pixel i
// samples at (u + i du, v + i dv) in 16.16, ix and iy the whole parts and fx, fy the top eight bits of the
// fractional parts:
//   out[i] = CPixel::Bilinear (p[iy][ix], p[iy][ix + 1], p[iy + 1][ix], p[iy + 1][ix + 1], fx, fy).
// Every position of the walk must have its four pixels inside the image (0 <= ix, ix + 1 < the row's
// width, 0 <= iy, iy + 1 < the image's height); the caller samples the others its own way.
void WalkPortable(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du,
    int64_t dv, size_t count);

#if defined(__SSE2__)
#define PX_BILINEAR_SSE2 1
void HorizontalSSE2(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair);
void VerticalSSE2(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w);
void RowSSE2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps);
void AlphaFixSSE2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy);
// out[i] = CPixel::Bilinear (tl[i], tr[i], bl[i], br[i], fx[i], fy) for i 0..3, four pixels of the float
// mix at once, one per lane.
void AlphaWeightedFourSSE2(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
    const uint32_t* fx, uint32_t fy, uint32_t* out);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The AVX2 forms: eight columns per step (sixteen channel pairs per lerp), the correction pass with
// the float mix on eight pixels at a time, and that mix on its own (AlphaWeightedFourSSE2 on eight
// lanes). Compiled for AVX2 alone, so only for processors that run it (ProcessorRunsAVX2). The
// horizontal and one-pass steps take eight columns at a time only with the fractions spread
// (Columns::lanes); otherwise, and for the ends of a row, they run the SSE2 forms.
#define PX_BILINEAR_AVX2 1
void HorizontalAVX2(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair);
void VerticalAVX2(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w);
void RowAVX2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps);
void AlphaFixAVX2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy);
void AlphaWeightedEightAVX2(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
    const uint32_t* fx, uint32_t fy, uint32_t* out);
// WalkPortable eight pixels at a time: the four corners gathered, the integer mix on sixteen-bit lanes
// and the float mix for the pixels whose four alphas differ. A walk whose pixel offsets do not fit 31
// bits runs the portable form.
void WalkAVX2(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du, int64_t dv,
    size_t count);
#endif

// The steps in the forms chosen for the process (ChosenSimdForms): AVX2 or SSE2.
void Horizontal(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair);
void Vertical(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w);
void Row(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps);
void AlphaFix(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, const uint16_t* pairUpper,
    const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy);
// The walk in the AVX2 form where that is chosen, else the portable one (there is no SSE2 form).
void Walk(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du, int64_t dv,
    size_t count);
#else
inline void Horizontal(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair)
{
    HorizontalPortable(row, columns, begin, end, h, pair);
}
inline void Vertical(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w)
{
    VerticalPortable(out, upper, lower, count, w);
}
inline void Row(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps)
{
    RowPortable(out, upper, lower, columns, begin, end, fy, steps);
}
inline void AlphaFix(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy)
{
    AlphaFixPortable(out, upper, lower, columns, pairUpper, pairLower, begin, end, fy);
}
inline void Walk(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du, int64_t dv,
    size_t count)
{
    WalkPortable(out, pixels, rowPixels, u, v, du, dv, count);
}
#endif

} // namespace bilinear
