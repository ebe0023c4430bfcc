#include <tools/HeadStretch.h>

#if defined(PX_HEAD_STRETCH_AVX2)

#include <tools/LanesAVX2.h>

#define PX_AVX2 PX_TOOLS_AVX2

namespace headstretch {

namespace {

    // The eight records at records as four arrays of eight words: colours, thicknesses, sheens and metals.
    struct Terms {
        __m256i colour, thickness, sheen, metal;
    };

    PX_AVX2 inline Terms Transposed(const CHeadRecord* records)
    {
        const __m256i* at = reinterpret_cast<const __m256i*>(records);
        // Each load holds two records, the first in the low half: {c t s m | c t s m}.
        const __m256i r01 = _mm256_loadu_si256(at), r23 = _mm256_loadu_si256(at + 1);
        const __m256i r45 = _mm256_loadu_si256(at + 2), r67 = _mm256_loadu_si256(at + 3);
        // {c0 c2 t0 t2 | c1 c3 t1 t3}, {s0 s2 m0 m2 | s1 s3 m1 m3} and the same for records 4..7.
        const __m256i ct03 = _mm256_unpacklo_epi32(r01, r23), sm03 = _mm256_unpackhi_epi32(r01, r23);
        const __m256i ct47 = _mm256_unpacklo_epi32(r45, r67), sm47 = _mm256_unpackhi_epi32(r45, r67);
        // {w0 w2 w4 w6 | w1 w3 w5 w7} back into record order.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        return { _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(ct03, ct47), order),
            _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(ct03, ct47), order),
            _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(sm03, sm47), order),
            _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(sm03, sm47), order) };
    }

} // namespace

PX_AVX2 int32_t TakeCellsAVX2(const CHeadRecord* records, const PaintCell* cells, const Taken& to, int32_t count)
{
    static_assert(sizeof(CHeadRecord) == 16 && sizeof(PaintCell) == 8, "records of four words, cells of two");
    const __m256i low16 = lanes::SplatInt(0xFFFF);
    // The low byte of each word to bytes 0..3 of its half (sheens) and 4..7 (metals), the rest cleared.
    const __m256i sheenBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
        12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i metalBytes = _mm256_setr_epi8(-1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1);
    // The second words of eight cells (two loads of four {colour, word} pairs) in cell order.
    const __m256i seconds = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        const Terms t = Transposed(records + i);
        lanes::StoreInts(to.sa + i, _mm256_srli_epi32(t.colour, 24));
        lanes::StoreInts(to.colour + i, _mm256_and_si256(t.colour, lanes::SplatInt(0x00FFFFFF)));
        lanes::StoreInts(to.deposit + i, _mm256_and_si256(t.thickness, low16));
        const __m256i sheen = _mm256_and_si256(t.sheen, lanes::SplatInt(PaintCell::kSheenMask));
        // {s0..s3 m0..m3 | s4..s7 m4..m7} as 32-bit words {S0 M0 . . | S1 M1 . .}, then {S0 S1 M0 M1}.
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_or_si256(_mm256_shuffle_epi8(sheen, sheenBytes), _mm256_shuffle_epi8(t.metal, metalBytes)),
            _mm256_setr_epi32(0, 4, 1, 5, 2, 3, 6, 7));
        const __m128i packed = _mm256_castsi256_si128(bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to.sheen + i), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to.metal + i), _mm_unpackhi_epi64(packed, packed));

        const __m256i* at = reinterpret_cast<const __m256i*>(cells + i);
        const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at), seconds);
        const __m256i high = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 1), seconds);
        const __m256i word = _mm256_blend_epi32(low, high, 0xF0);
        lanes::StoreInts(to.thickness + i, _mm256_and_si256(word, low16));
        lanes::StoreInts(
            to.flag + i, _mm256_and_si256(_mm256_srli_epi32(word, 16), lanes::SplatInt(PaintCell::kFlagBit)));
    }
    return whole;
}

} // namespace headstretch

#endif
