#include <tools/PointColourRows.h>

#if defined(PX_POINT_COLOURS_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone: the mix in single precision as the baseline takes it, the channel steps in
// 32-bit lanes (see the header).
namespace pointcolours {

PX_TOOLS_AVX2 int32_t RowAVX2(const CPixel::BilinearRows& rows, const float* t, int32_t count, uint32_t* out)
{
    if (rows.kind != 1)
        return 0;
    const int32_t whole = count & ~7;
    // Per channel (blue first): the top value, the magnitude of the step toward the bottom and its way.
    int32_t top[4], magnitude[4];
    bool rising[4];
    for (int32_t c = 0; c < 4; ++c) {
        const int32_t d = static_cast<int32_t>((rows.top >> (16 * c)) & 0xFF);
        const int32_t s = static_cast<int32_t>((rows.bottom >> (16 * c)) & 0xFF);
        top[c] = d;
        rising[c] = s >= d;
        magnitude[c] = rising[c] ? s - d : d - s;
    }
    const __m256 zero = _mm256_setzero_ps(), one = lanes::Splat(1.0f);
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256 ti = _mm256_loadu_ps(t + i);
        __m256 mix = _mm256_and_ps(ti, _mm256_cmp_ps(ti, zero, _CMP_GT_OQ));
        mix = lanes::Pick(_mm256_cmp_ps(ti, one, _CMP_GT_OQ), one, mix);
        const __m256i w
            = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(lanes::Splat(255.0f), mix), lanes::Splat(0.5f)));
        __m256i colour = _mm256_setzero_si256();
        for (int32_t c = 0; c < 4; ++c) {
            const __m256i step = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(w, lanes::SplatInt(magnitude[c])), lanes::SplatInt(127)), 8);
            const __m256i value = rising[c] ? _mm256_add_epi32(lanes::SplatInt(top[c]), step)
                                            : _mm256_sub_epi32(lanes::SplatInt(top[c]), step);
            colour = _mm256_or_si256(colour, _mm256_sll_epi32(value, _mm_cvtsi32_si128(8 * c)));
        }
        lanes::StoreInts(out + i, colour);
    }
    return whole;
}

} // namespace pointcolours

#endif
