#include <tools/GrainSoftRange.h>

#if defined(PX_GRAIN_RANGES_AVX2)

#include <tools/LanesAVX2.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>

// Compiled for AVX2 alone (no fused multiply-add): eight rows walk their columns together, one lane a
// row. Each lane takes its row's samples in the baseline's order with the baseline's integer steps and
// the same single-precision sum for the falloff index, so its range is the baseline's bit for bit;
// a lane outside its row's cells at a column leaves its range alone.
namespace grainrange {

namespace {

    // Eight rows' lanes: their cells [left, right) (an idle lane never holds a column), sample offsets
    // from base, dy^2, and the columns all of them span.
    struct Lanes {
        alignas(32) int32_t left[8];
        alignas(32) int32_t right[8];
        alignas(32) int32_t offset[8];
        alignas(32) float dy2[8];
        const uint8_t* base { nullptr };
        int32_t from { INT_MAX };
        int32_t to { INT_MIN };
    };

    // The lanes of rows[0, n) (n <= 8); false when a row's samples lie beyond a 32-bit offset of the first.
    bool LanesOf(const Row* rows, int32_t n, Lanes* lanes)
    {
        for (int32_t r = 0; r < 8; ++r) {
            lanes->left[r] = INT_MAX;
            lanes->right[r] = INT_MIN;
            lanes->offset[r] = 0;
            lanes->dy2[r] = 0;
            if (r >= n || rows[r].right <= rows[r].left)
                continue;
            if (!lanes->base)
                lanes->base = rows[r].samples;
            const ptrdiff_t offset = rows[r].samples - lanes->base;
            if (offset < INT_MIN / 2 || offset > INT_MAX / 2 || rows[r].right > INT_MAX / 2)
                return false;
            lanes->left[r] = rows[r].left;
            lanes->right[r] = rows[r].right;
            lanes->offset[r] = static_cast<int32_t>(offset);
            lanes->dy2[r] = rows[r].dy2;
            lanes->from = std::min(lanes->from, rows[r].left);
            lanes->to = std::max(lanes->to, rows[r].right);
        }
        return true;
    }

    // One lane step of SoftRange::Take on the lanes in take: most += ((v - most) w + 127) >> 8 where v is
    // above most, least -= ((least - v) w + 127) >> 8 where v is below least (never both: least <= most).
    PX_TOOLS_AVX2 inline void TakeLanes(__m256i v, __m256i w, __m256i take, __m256i* least, __m256i* most)
    {
        const __m256i half = _mm256_set1_epi32(127);
        const __m256i up = _mm256_and_si256(take, _mm256_cmpgt_epi32(v, *most));
        const __m256i down = _mm256_and_si256(take, _mm256_cmpgt_epi32(*least, v));
        const __m256i rise
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(v, *most), w), half), 8);
        const __m256i fall
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(*least, v), w), half), 8);
        *most = _mm256_add_epi32(*most, _mm256_and_si256(up, rise));
        *least = _mm256_sub_epi32(*least, _mm256_and_si256(down, fall));
    }

    // One group's lanes in registers: their rows' extents, sample offsets and dy^2, and the ranges so far.
    struct LaneWalk {
        __m256i left, right, offset, least, most;
        __m256 dy2;
    };

    PX_TOOLS_AVX2 inline LaneWalk StartWalk(const Lanes& lanes)
    {
        return { _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.left)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.right)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.offset)), _mm256_setzero_si256(),
            _mm256_setzero_si256(), _mm256_load_ps(lanes.dy2) };
    }

    // The values each lane's step needs beside its own: Scale's terms and the falloff weights.
    struct StepTerms {
        __m256i flip, strength;
        __m128i shift;
        const int* samples;
        const int32_t* weights;
    };

    // Column x of every lane of walk: a lane in its row's cells takes the sample there (its first cell sets
    // the range).
    PX_TOOLS_AVX2 inline void StepWalk(LaneWalk& walk, int32_t x, __m256 dx2, const StepTerms& terms)
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i column = _mm256_set1_epi32(x);
        // In the row: left <= x < right; the row's first cell sets its range, the rest are taken.
        const __m256i inRow
            = _mm256_andnot_si256(_mm256_cmpgt_epi32(walk.left, column), _mm256_cmpgt_epi32(walk.right, column));
        const __m256i first = _mm256_cmpeq_epi32(walk.left, column);
        const __m256i take = _mm256_andnot_si256(first, inRow);
        // g = the sample byte; v = ((g - flip) strength) >> shift, Scale's value.
        const __m256i g = _mm256_and_si256(
            _mm256_mask_i32gather_epi32(zero, terms.samples, _mm256_add_epi32(walk.offset, column), inRow, 1),
            _mm256_set1_epi32(255));
        const __m256i v
            = _mm256_sra_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(g, terms.flip), terms.strength), terms.shift);
        // The falloff index trunc((dx^2 + dy^2) + 0.5) of the cells in the disc, and its weight.
        const __m256 sum = _mm256_add_ps(_mm256_add_ps(dx2, walk.dy2), _mm256_set1_ps(0.5f));
        const __m256i inside
            = _mm256_and_si256(take, _mm256_castps_si256(_mm256_cmp_ps(sum, _mm256_set1_ps(10000.0f), _CMP_LT_OQ)));
        const __m256i index = _mm256_and_si256(inside, _mm256_cvttps_epi32(sum));
        const __m256i w = _mm256_mask_i32gather_epi32(zero, terms.weights, index, inside, 4);
        walk.least = _mm256_blendv_epi8(walk.least, v, first);
        walk.most = _mm256_blendv_epi8(walk.most, v, first);
        TakeLanes(v, w, take, &walk.least, &walk.most);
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

    // Two groups of lanes walked over their columns side by side (each step of a lane waits on its last; two
    // groups keep the processor busy meanwhile). lanes[1] may be idle.
    PX_TOOLS_AVX2 void WalkLanes(const Lanes lanes[2], const int32_t n[2], const Columns& columns, const Scale& scale,
        const int32_t* weights, SoftRange* out)
    {
        const StepTerms terms { _mm256_set1_epi32(scale.strength < 0 ? 255 : 0), _mm256_set1_epi32(scale.strength),
            _mm_cvtsi32_si128(scale.shifted ? 8 : 0), nullptr, weights };
        StepTerms first = terms, second = terms;
        first.samples = reinterpret_cast<const int*>(lanes[0].base);
        second.samples = reinterpret_cast<const int*>(lanes[1].base);
        LaneWalk a = StartWalk(lanes[0]), b = StartWalk(lanes[1]);
        const bool both = lanes[1].base != nullptr;
        const int32_t from = both ? std::min(lanes[0].from, lanes[1].from) : lanes[0].from;
        const int32_t to = both ? std::max(lanes[0].to, lanes[1].to) : lanes[0].to;
        for (int32_t x = from; x < to; ++x) {
            const __m256 dx2 = _mm256_set1_ps(columns.dx2[x - columns.left]);
            StepWalk(a, x, dx2, first);
            if (both)
                StepWalk(b, x, dx2, second);
        }
        StoreWalk(a, lanes[0], n[0], out);
        if (both)
            StoreWalk(b, lanes[1], n[1], out + 8);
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
        Lanes lanes[2];
        int32_t n[2] = { std::min(8, count - g), std::clamp(count - g - 8, 0, 8) };
        if (g == 0) {
            lanes[0] = kept[0];
            if (n[1] > 0)
                lanes[1] = kept[1];
            else
                (void)LanesOf(rows + count, 0, &lanes[1]);
        } else {
            (void)LanesOf(rows + g, n[0], &lanes[0]);
            (void)LanesOf(rows + std::min(g + 8, count), n[1], &lanes[1]);
        }
        SoftRange* groupOut = out + g;
        if (!lanes[0].base) {
            // Only the second group has rows of the disc: it walks alone.
            std::swap(lanes[0], lanes[1]);
            std::swap(n[0], n[1]);
            groupOut += 8;
        }
        if (lanes[0].base)
            WalkLanes(lanes, n, columns, scale, weights, groupOut);
    }
    return true;
}

} // namespace grainrange

#endif
