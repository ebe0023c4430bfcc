#include <canvas/ReliefMapValues.h>

#include <imaging/CImNav8.h>

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_RELIEF_MAP_AVX512 1
#include <canvas/ReliefLanes.h>
#include <immintrin.h>
#endif

#include <foundation/WideLaneWarnings.h>

namespace {

// Half away from zero for values known to be >= 0 (and below 2^31): the truncation is exact and so is
// the remainder, so this gives std::round's result without a library call per pixel.
inline int32_t RoundNonNegative(double v)
{
    const int32_t whole = static_cast<int32_t>(v);
    return whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

#if defined(PX_RELIEF_MAP_AVX512)
#define PX_AVX512 __attribute__((target("avx512f,avx2")))

using relieflanes::Positions;

// The map's bytes at eight offsets 0..last, never reading past base[last].
PX_AVX512 inline __m256i Texels(const uint8_t* base, __m256i offset, int32_t last)
{
    const __m256i safe = _mm256_min_epi32(offset, _mm256_set1_epi32(last - 3));
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), safe, 1);
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(offset, safe), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFF));
}

// m0 x 65536 + f (m1 - m0).
PX_AVX512 inline __m256i Lerp(__m256i m0, __m256i m1, __m256i f)
{
    return _mm256_add_epi32(_mm256_slli_epi32(m0, 16), _mm256_mullo_epi32(f, _mm256_sub_epi32(m1, m0)));
}

PX_AVX512 int32_t MapValuesAVX512(int32_t* values, const CImNav8& map, const float* nx, const float* ny, int32_t count)
{
    const int32_t w = map.Width(), h = map.Height();
    const int32_t rowBytes = map.RowBytes();
    const uint8_t* base = map.PixelRow(0);
    const int32_t last = (h - 1) * rowBytes + (w - 1);
    const __m512d width = relieflanes::SpanOf(w);
    const __m512d height = relieflanes::SpanOf(h);
    const __m256i lastX = _mm256_set1_epi32(std::max(w - 2, 0)), lastY = _mm256_set1_epi32(std::max(h - 2, 0));
    const __m256i zero = _mm256_setzero_si256(), fraction = _mm256_set1_epi32(0xFFFF);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i u = Positions(_mm256_loadu_ps(nx + i), width), v = Positions(_mm256_loadu_ps(ny + i), height);
        const __m256i ix = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(u, 16), zero), lastX);
        const __m256i iy = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 16), zero), lastY);
        const __m256i ix1 = _mm256_min_epi32(_mm256_add_epi32(ix, _mm256_set1_epi32(1)), _mm256_set1_epi32(w - 1));
        const __m256i iy1 = _mm256_min_epi32(_mm256_add_epi32(iy, _mm256_set1_epi32(1)), _mm256_set1_epi32(h - 1));
        const __m256i row0 = _mm256_mullo_epi32(iy, _mm256_set1_epi32(rowBytes));
        const __m256i row1 = _mm256_mullo_epi32(iy1, _mm256_set1_epi32(rowBytes));
        const __m256i fx = _mm256_and_si256(u, fraction), fy = _mm256_and_si256(v, fraction);
        const __m256i top
            = Lerp(Texels(base, _mm256_add_epi32(row0, ix), last), Texels(base, _mm256_add_epi32(row0, ix1), last), fx);
        const __m256i bottom
            = Lerp(Texels(base, _mm256_add_epi32(row1, ix), last), Texels(base, _mm256_add_epi32(row1, ix1), last), fx);
        const __m256i mixed = _mm256_add_epi32(
            _mm256_slli_epi32(top, 4), _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_sub_epi32(bottom, top), 12), fy));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(values + i), _mm256_and_si256(_mm256_srai_epi32(mixed, 12), fraction));
    }
    return i;
}

// Sixteen normals a step for maps of two texels or more each way, where a texel's right neighbour is the
// next byte: each row's pair comes from one gathered word. Returns how many values it wrote.
PX_AVX512 int32_t MapValuePairsAVX512(
    int32_t* values, const CImNav8& map, const float* nx, const float* ny, int32_t count)
{
    const int32_t w = map.Width(), h = map.Height();
    if (w < 2 || h < 2)
        return 0;
    const relieflanes::MapPairs pairs = relieflanes::MapPairsOf(map.PixelRow(0), w, h, map.RowBytes());
    int32_t i = 0;
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_si512(
            values + i, relieflanes::MapValues(pairs, _mm512_loadu_ps(nx + i), _mm512_loadu_ps(ny + i)));
    return i;
}
#endif

} // namespace

int32_t ReliefMapValue(const CImNav8* map, float nx, float ny)
{
    const int32_t w = map->Width();
    const int32_t h = map->Height();
    // u = round((nx + 1) x 32768 x (w - 1)), v likewise; ix = min(u >> 16, w - 2), fx = u & 0xFFFF.
    // nx, ny lie in -1..1, so the positions are never negative.
    const int32_t u = RoundNonNegative(std::max((static_cast<double>(nx) + 1.0) * 32768.0 * (w - 1), 0.0));
    const int32_t v = RoundNonNegative(std::max((static_cast<double>(ny) + 1.0) * 32768.0 * (h - 1), 0.0));
    const int32_t ix = std::clamp(u >> 16, 0, std::max(w - 2, 0));
    const int32_t iy = std::clamp(v >> 16, 0, std::max(h - 2, 0));
    const int32_t ix1 = std::min(ix + 1, w - 1);
    const int32_t iy1 = std::min(iy + 1, h - 1);
    const int32_t fx = u & 0xFFFF;
    const int32_t fy = v & 0xFFFF;
    const uint8_t* row0 = map->PixelRow(iy);
    const uint8_t* row1 = map->PixelRow(iy1);
    const int32_t m00 = row0[ix], m10 = row0[ix1], m01 = row1[ix], m11 = row1[ix1];
    // top = m00 x 65536 + fx (m10 - m00), bottom likewise;
    // L = (((top << 4) + ((bottom - top) >> 12) fy) >> 12) & 0xFFFF, arithmetic shifts.
    const int32_t top = m00 * 65536 + fx * (m10 - m00);
    const int32_t bottom = m01 * 65536 + fx * (m11 - m01);
    return (((top * 16) + ((bottom - top) >> 12) * fy) >> 12) & 0xFFFF;
}

void ReliefMapValues(
    SimdForms forms, int32_t* values, const CImNav8* map, const float* nx, const float* ny, int32_t count)
{
    int32_t done = 0;
#if defined(PX_RELIEF_MAP_AVX512)
    // Byte offsets of the map must fit the gather's 32-bit lanes, with rows laid downward, four bytes
    // at least (the gather reads a word ending at the last texel).
    const int64_t span = static_cast<int64_t>(map->Height() - 1) * map->RowBytes() + map->Width();
    if (forms == SimdForms::AVX2 && ChosenAVX512Extras() && map->RowBytes() >= map->Width() && span >= 4
        && span < (int64_t { 1 } << 30)) {
        done = MapValuePairsAVX512(values, *map, nx, ny, count);
        done += MapValuesAVX512(values + done, *map, nx + done, ny + done, count - done);
    }
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i)
        values[i] = ReliefMapValue(map, nx[i], ny[i]);
}
