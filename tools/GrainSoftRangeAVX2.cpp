#include <tools/GrainSoftRange.h>

#if defined(PX_GRAIN_RANGES_AVX2)

#include <tools/LanesAVX2.h>

#include <algorithm>
#include <climits>
#include <cstddef>

// Compiled for AVX2 alone (no fused multiply-add): eight rows walk their columns together, one lane a
// row, eight columns a block whose samples are read row by row and transposed. Each lane takes its row's
// samples in the baseline's order with the baseline's integer steps (in 32-bit lanes, which give the
// baseline's values wherever its own arithmetic does not overflow) and the same single-precision sum for
// the falloff index, so its range is the baseline's bit for bit; a lane outside its row's cells at a
// column takes weight 0 there, which leaves its range alone.
namespace grainrange {

namespace {

    // Eight rows' lanes: their cells [left, right) (an idle lane never holds a column), sample offsets
    // from base, dy^2, the columns all of them span, and where each lane reads its samples: a block of
    // eight at column x is read from the lane's row at min(max(x, readFrom), readTo), which lies inside
    // what the row may be read at ([left - 8, right + 8)), and is the block itself wherever it meets the
    // row's cells. An idle lane reads the first row's bytes before its cells.
    struct Lanes {
        alignas(32) int32_t left[8];
        alignas(32) int32_t right[8];
        alignas(32) int32_t offset[8];
        alignas(32) float dy2[8];
        alignas(32) int32_t readFrom[8];
        alignas(32) int32_t readTo[8];
        const uint8_t* base { nullptr };
        int32_t from { INT_MAX };
        int32_t to { INT_MIN };
    };

    // The lanes of rows[0, n) (n <= 8); false when a row's samples lie beyond a 32-bit offset of the first
    // or its columns lie near the ends of the int32 range.
    bool LanesOf(const Row* rows, int32_t n, Lanes* lanes)
    {
        // The first row in use is the one base points at: idle lanes read its bytes just before its cells.
        int32_t idle = 0;
        for (int32_t r = 0; r < 8; ++r) {
            lanes->left[r] = INT_MAX;
            lanes->right[r] = INT_MIN;
            lanes->offset[r] = 0;
            lanes->dy2[r] = 0;
            if (r >= n || rows[r].right <= rows[r].left)
                continue;
            if (!lanes->base) {
                lanes->base = rows[r].samples;
                idle = rows[r].left - 8;
            }
            const ptrdiff_t offset = rows[r].samples - lanes->base;
            // Each lane's read place, its offset plus a column in [left - 8, right], then fits 32 bits.
            if (offset < INT_MIN / 2 || offset > INT_MAX / 2 || rows[r].right > INT_MAX / 2
                || rows[r].left < INT_MIN / 2 + 8)
                return false;
            lanes->left[r] = rows[r].left;
            lanes->right[r] = rows[r].right;
            lanes->offset[r] = static_cast<int32_t>(offset);
            lanes->dy2[r] = rows[r].dy2;
            lanes->readFrom[r] = rows[r].left - 8;
            lanes->readTo[r] = rows[r].right;
            lanes->from = std::min(lanes->from, rows[r].left);
            lanes->to = std::max(lanes->to, rows[r].right);
        }
        for (int32_t r = 0; r < 8; ++r) {
            if (lanes->left[r] == INT_MAX)
                lanes->readFrom[r] = lanes->readTo[r] = idle;
        }
        return true;
    }

    // One group's lanes in registers: their rows' extents and dy^2, and the ranges so far.
    struct LaneWalk {
        __m256i left, right, least, most;
        __m256 dy2;
    };

    // The walk's lanes, each range set by its row's first cell (Scale's value of the sample there).
    PX_TOOLS_AVX2 inline LaneWalk StartWalk(const Lanes& lanes, const Scale& scale)
    {
        alignas(32) int32_t firsts[8];
        for (int32_t r = 0; r < 8; ++r)
            firsts[r] = lanes.left[r] != INT_MAX ? scale(lanes.base[lanes.offset[r] + lanes.left[r]]) : 0;
        const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(firsts));
        return { _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.left)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.right)), first, first, _mm256_load_ps(lanes.dy2) };
    }

    // Scale's terms as the step takes them: v = (g' s') >> shift, where g' is the sample g, or 255 - g
    // (the byte complemented) for a negative strength with s' = -strength: (g - 255) s = (255 - g)(-s),
    // in 32-bit lanes too.
    struct StepTerms {
        __m256i strength;
        __m128i shift;
        __m128i complement;
        const int32_t* weights;
    };

    PX_TOOLS_AVX2 inline StepTerms TermsOf(const Scale& scale, const int32_t* weights)
    {
        const bool negative = scale.strength < 0;
        const int32_t strength = static_cast<int32_t>(
            negative ? 0u - static_cast<uint32_t>(scale.strength) : static_cast<uint32_t>(scale.strength));
        return { _mm256_set1_epi32(strength), _mm_cvtsi32_si128(scale.shifted ? 8 : 0),
            negative ? _mm_set1_epi8(-1) : _mm_setzero_si128(), weights };
    }

    // The samples of the eight columns from x on of every lane of lanes, transposed: block[c] holds
    // column x + 2c in its low eight bytes and column x + 2c + 1 in its high eight, a byte a lane, each
    // byte xored with complement. Each lane reads eight bytes of its own row (the block where it meets the
    // row's cells; elsewhere bytes beside them, which no step takes).
    PX_TOOLS_AVX2 inline void ReadBlock(const Lanes& lanes, int32_t x, __m128i complement, __m128i block[4])
    {
        const __m256i column = _mm256_set1_epi32(x);
        const __m256i at = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.offset)),
            _mm256_min_epi32(
                _mm256_max_epi32(column, _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.readFrom))),
                _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.readTo))));
        alignas(32) int32_t offsets[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), at);
        auto pair = [&](int32_t r) {
            const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes.base + offsets[r]));
            return _mm_castpd_si128(
                _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(lanes.base + offsets[r + 1])));
        };
        // Rows r and r + 1 in one register; three rounds of interleaving give the columns.
        const __m128i a = pair(0), b = pair(2), c = pair(4), d = pair(6);
        const __m128i t0 = _mm_unpacklo_epi8(a, b), t1 = _mm_unpackhi_epi8(a, b);
        const __m128i t2 = _mm_unpacklo_epi8(c, d), t3 = _mm_unpackhi_epi8(c, d);
        const __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi8(t2, t3), u3 = _mm_unpackhi_epi8(t2, t3);
        block[0] = _mm_xor_si128(_mm_unpacklo_epi32(u0, u2), complement);
        block[1] = _mm_xor_si128(_mm_unpackhi_epi32(u0, u2), complement);
        block[2] = _mm_xor_si128(_mm_unpacklo_epi32(u1, u3), complement);
        block[3] = _mm_xor_si128(_mm_unpackhi_epi32(u1, u3), complement);
    }

    // Column x of every lane of walk, g' its samples (see StepTerms): a lane past its row's first cell and
    // before its end takes the sample there by its weight w. Where w is 0 (the lanes not taking) neither
    // bound moves. Else most += ((v - most) w + 127) >> 8 where that is positive, which it is just where v
    // lies above most (the move's sign is that of v - most, w being at most 256 and the value fitting in
    // 32 bits), and least -= ((least - v) w + 127) >> 8 likewise; each bound's move waits on its last
    // through one multiply, as v w is taken beside the chain: (v - most) w = v w - most w.
    PX_TOOLS_AVX2 inline void StepWalk(LaneWalk& walk, __m256i column, __m256 dx2, __m256i g, const StepTerms& terms)
    {
        const __m256i take
            = _mm256_and_si256(_mm256_cmpgt_epi32(column, walk.left), _mm256_cmpgt_epi32(walk.right, column));
        // The falloff index trunc((dx^2 + dy^2) + 0.5) of the cells in the disc, and its weight.
        const __m256 sum = _mm256_add_ps(_mm256_add_ps(dx2, walk.dy2), _mm256_set1_ps(0.5f));
        const __m256i inside
            = _mm256_and_si256(take, _mm256_castps_si256(_mm256_cmp_ps(sum, _mm256_set1_ps(10000.0f), _CMP_LT_OQ)));
        const __m256i w
            = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), terms.weights, _mm256_cvttps_epi32(sum), inside, 4);
        const __m256i v = _mm256_sra_epi32(_mm256_mullo_epi32(g, terms.strength), terms.shift);
        const __m256i half = _mm256_set1_epi32(127);
        const __m256i vw = _mm256_mullo_epi32(v, w);
        const __m256i rise
            = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_add_epi32(vw, half), _mm256_mullo_epi32(walk.most, w)), 8);
        const __m256i fall
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(walk.least, w), _mm256_sub_epi32(half, vw)), 8);
        const __m256i zero = _mm256_setzero_si256();
        walk.most = _mm256_add_epi32(walk.most, _mm256_max_epi32(rise, zero));
        walk.least = _mm256_sub_epi32(walk.least, _mm256_max_epi32(fall, zero));
    }

    PX_TOOLS_AVX2 inline void StoreWalk(const LaneWalk& walk, const Lanes& lanes, int32_t n, SoftRange* out)
    {
        alignas(32) int32_t leasts[8], mosts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(leasts), walk.least);
        _mm256_store_si256(reinterpret_cast<__m256i*>(mosts), walk.most);
        for (int32_t r = 0; r < n; ++r)
            if (lanes.left[r] != INT_MAX)
                out[r] = { leasts[r], mosts[r] };
    }

    // One or two groups of lanes (second null: none) walked over their columns side by side (each step of a
    // lane waits on its last; a second group keeps the processor busy meanwhile), eight columns a block,
    // from the column after the leftmost first cell (a lane's first cell set its range). A block's columns
    // past the last cell of every row step no lane; they take the last column's dx^2, as the columns'
    // squared distances end there.
    PX_TOOLS_AVX2 void WalkLanes(const Lanes& first, int32_t firstCount, const Lanes* second, int32_t secondCount,
        const Columns& columns, const Scale& scale, const int32_t* weights, SoftRange* out)
    {
        const StepTerms terms = TermsOf(scale, weights);
        const bool both = second != nullptr;
        LaneWalk a = StartWalk(first, scale), b = both ? StartWalk(*second, scale) : a;
        const int32_t from = (both ? std::min(first.from, second->from) : first.from) + 1;
        const int32_t to = both ? std::max(first.to, second->to) : first.to;
        const float* dx2 = columns.dx2 - columns.left;
        for (int32_t x = from; x < to; x += 8) {
            __m128i blockA[4], blockB[4];
            ReadBlock(first, x, terms.complement, blockA);
            if (both)
                ReadBlock(*second, x, terms.complement, blockB);
#pragma GCC unroll 8
            for (int32_t c = 0; c < 8; ++c) {
                const __m256i column = _mm256_set1_epi32(x + c);
                const __m256 d = _mm256_set1_ps(dx2[std::min(x + c, to - 1)]);
                const __m128i pairA = c % 2 ? _mm_unpackhi_epi64(blockA[c / 2], blockA[c / 2]) : blockA[c / 2];
                StepWalk(a, column, d, _mm256_cvtepu8_epi32(pairA), terms);
                if (both) {
                    const __m128i pairB = c % 2 ? _mm_unpackhi_epi64(blockB[c / 2], blockB[c / 2]) : blockB[c / 2];
                    StepWalk(b, column, d, _mm256_cvtepu8_epi32(pairB), terms);
                }
            }
        }
        StoreWalk(a, first, firstCount, out);
        if (both)
            StoreWalk(b, *second, secondCount, out + 8);
    }

} // namespace

PX_TOOLS_AVX2 bool RowRangesAVX2(
    const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* weights, SoftRange* out)
{
    // Every group's lanes are made before any is walked, so that nothing is written when one fails; the
    // first two groups' (all a disc's measure asks for at once) are kept for their walk.
    constexpr int32_t kKept = 2;
    Lanes kept[kKept];
    for (int32_t g = 0; g < count; g += 8) {
        Lanes scratch;
        if (!LanesOf(rows + g, std::min(8, count - g), g / 8 < kKept ? &kept[g / 8] : &scratch))
            return false;
    }
    for (int32_t g = 0; g < count; g += 16) {
        Lanes made[2];
        const int32_t n[2] = { std::min(8, count - g), std::clamp(count - g - 8, 0, 8) };
        const Lanes* lanes[2] = { &kept[0], n[1] > 0 ? &kept[1] : nullptr };
        if (g > 0) {
            (void)LanesOf(rows + g, n[0], &made[0]);
            lanes[0] = &made[0];
            if (n[1] > 0) {
                (void)LanesOf(rows + g + 8, n[1], &made[1]);
                lanes[1] = &made[1];
            }
        }
        // A group with no row of the disc is idle: the other walks alone.
        if (lanes[1] && !lanes[1]->base)
            lanes[1] = nullptr;
        if (lanes[0]->base)
            WalkLanes(*lanes[0], n[0], lanes[1], n[1], columns, scale, weights, out + g);
        else if (lanes[1])
            WalkLanes(*lanes[1], n[1], nullptr, 0, columns, scale, weights, out + g + 8);
    }
    return true;
}

} // namespace grainrange

#endif
