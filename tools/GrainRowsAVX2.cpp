#include <tools/CGrainRowCache.h>

#if defined(PX_GRAIN_ROWS_AVX2)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

// Compiled for AVX2 alone: the cursor's bilinear sample on eight 32-bit lanes. The texels the run reads
// are copied first, from the run's first texel on and wrapping at the row's end, so that each group's
// texels and their right neighbours lie in one sixteen-byte window of the copy, picked by byte shuffles.
#define PX_AVX2 __attribute__((target("avx2")))

namespace grainrows {

namespace {

    // a + ((b - a) f + 127) / 256 with the quotient truncated toward zero: a negative n = (b - a) f + 127
    // is raised by 255 before the arithmetic shift. The differences and fractions fit 16 bits, so one
    // 16-bit multiply-add forms the product (the high halves are 0 x -1 or 0 x 0).
    PX_AVX2 inline __m256i Mix(__m256i a, __m256i b, __m256i f)
    {
        const __m256i n = _mm256_add_epi32(_mm256_madd_epi16(_mm256_sub_epi32(b, a), f), _mm256_set1_epi32(127));
        const __m256i raise = _mm256_and_si256(_mm256_srai_epi32(n, 31), _mm256_set1_epi32(255));
        return _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(n, raise), 8));
    }

    PX_AVX2 inline void Store(int32_t* to, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }

    // Values 0..255: packed to words, then to bytes, the eight in order.
    PX_AVX2 inline void Store(uint8_t* to, __m256i v)
    {
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(words, words));
    }

    // The most bytes a run reads: its last cell's texel (below 2 x kWideRun texels past the first) and a
    // window of sixteen from there.
    constexpr int32_t kCopied = 2 * kWideRun + 16;

    // count bytes of row (w bytes) from texel tx on, wrapping at its end: the bytes to the row's end and
    // from its start up to tx make one period, which is then doubled (a narrow grain wraps many times).
    void CopyWrapping(const uint8_t* row, int32_t w, int32_t tx, uint8_t* out, int32_t count)
    {
        const int32_t tail = std::min(w - tx, count);
        std::memcpy(out, row + tx, static_cast<size_t>(tail));
        const int32_t head = std::min(tx, count - tail);
        std::memcpy(out + tail, row, static_cast<size_t>(head));
        for (int32_t filled = tail + head; filled < count;) {
            const int32_t n = std::min(filled, count - filled);
            std::memcpy(out + filled, out, static_cast<size_t>(n));
            filled += n;
        }
    }

    // Cell c's column place d = fraction + c step (16.16 from the run's first texel): its texel offset
    // d >> 16 and its fraction (d >> 8) & 255. A group reads from its first cell's texel o0 on: with steps
    // of two texels at most, the last cell's right neighbour lies at most 15 past it.
    template<typename T> PX_AVX2 int32_t Groups(const Place& place, T* out, int32_t count)
    {
        const int32_t cells = std::min(count, kWideRun) & ~7;
        if (cells == 0)
            return 0;
        uint8_t top[kCopied], bottom[kCopied];
        const int32_t copied = ((place.fraction + (cells - 1) * place.step) >> 16) + 16;
        CopyWrapping(place.row0, place.w, place.tx, top, copied);
        CopyWrapping(place.row1, place.w, place.tx, bottom, copied);
        const __m256i steps
            = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(place.step));
        const __m256i fy = _mm256_set1_epi32(place.fy);
        // Each lane's low byte picks its texel; the other three bytes pick zero.
        const __m256i zeroHigh = _mm256_set1_epi32(static_cast<int32_t>(0x80808000u));
        for (int32_t c = 0; c < cells; c += 8) {
            const int32_t first = place.fraction + c * place.step;
            const int32_t o0 = first >> 16;
            const __m256i d = _mm256_add_epi32(_mm256_set1_epi32(first), steps);
            const __m256i left
                = _mm256_or_si256(_mm256_sub_epi32(_mm256_srli_epi32(d, 16), _mm256_set1_epi32(o0)), zeroHigh);
            const __m256i right = _mm256_add_epi32(left, _mm256_set1_epi32(1));
            const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(d, 8), _mm256_set1_epi32(255));
            const __m256i w0 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + o0)));
            const __m256i w1
                = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + o0)));
            const __m256i upper = Mix(_mm256_shuffle_epi8(w0, left), _mm256_shuffle_epi8(w0, right), fx);
            const __m256i lower = Mix(_mm256_shuffle_epi8(w1, left), _mm256_shuffle_epi8(w1, right), fx);
            Store(out + c, Mix(upper, lower, fy));
        }
        return cells;
    }

} // namespace

PX_AVX2 int32_t TruncatedAVX2(const Place& place, int32_t* out, int32_t count)
{
    return Groups(place, out, count);
}

PX_AVX2 int32_t TruncatedAVX2(const Place& place, uint8_t* out, int32_t count)
{
    return Groups(place, out, count);
}

} // namespace grainrows

#endif
