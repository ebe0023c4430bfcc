#include <tools/PenNibLay.h>

#if defined(PX_PEN_LAY_AVX2)

#include <tools/CellDepositRows.h>
#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone (no fused multiply-add): each step is the baseline's operation on eight lanes
// (see the header).
namespace pennib {

using lanes::SplatInt;

namespace {

    PX_TOOLS_AVX2 inline __m256i ChannelOf(__m256i colour, int shift)
    {
        return _mm256_and_si256(_mm256_srl_epi32(colour, _mm_cvtsi32_si128(shift)), SplatInt(0xFF));
    }

    // One channel of W, the cell's colour c over opaque white: white where the cell is transparent or
    // its colour is white, c where it is opaque, else to8[ld - ((ld - ls) sa + 32767) >> 16] with ld the
    // white's linear value and ls the cell's (the magnitude taken either way, as the mix does).
    struct OverWhite {
        __m256i white; // lanes that stay white
        __m256i copy; // opaque lanes
        __m256i sa; // the cell's 16-bit alpha
        __m256i ld; // to12[255]
        bool mixes; // whether any lane is neither white nor opaque

        PX_TOOLS_AVX2 __m256i Channel(const GammaTables* tables, __m256i colour, int shift) const
        {
            const __m256i c = ChannelOf(colour, shift);
            if (!mixes)
                return _mm256_blendv_epi8(c, SplatInt(255), white);
            const __m256i ls = lanes::To12(tables, c);
            const __m256i step = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(ls, ld)), sa), SplatInt(32767)),
                16);
            const __m256i l = _mm256_blendv_epi8(
                _mm256_sub_epi32(ld, step), _mm256_add_epi32(ld, step), _mm256_cmpgt_epi32(ls, ld));
            const __m256i mixed = _mm256_blendv_epi8(lanes::To8(tables, l), c, copy);
            return _mm256_blendv_epi8(mixed, SplatInt(255), white);
        }
    };

    // The cells' thickness (the words' low 16 bits) less what the nib wears off at amount a and pressure
    // pp: nearest(0.8 a t (pp - 0.5) + 0.5) where that is above 0, at most the thickness.
    PX_TOOLS_AVX2 inline __m256i WornThickness(__m256i word, __m256 a, __m256 pp)
    {
        const __m256i t0 = _mm256_and_si256(word, SplatInt(0xFFFF));
        const __m256 wear
            = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(lanes::Splat(0.8f), a), _mm256_cvtepi32_ps(t0)),
                                _mm256_sub_ps(pp, lanes::Splat(0.5f))),
                lanes::Splat(0.5f));
        const __m256i lost = _mm256_and_si256(
            lanes::Nearest(wear), _mm256_castps_si256(_mm256_cmp_ps(wear, _mm256_setzero_ps(), _CMP_GT_OQ)));
        return _mm256_sub_epi32(t0, _mm256_min_epi32(lost, t0));
    }

    // The colour laid over the cells: per channel the least of the nib's and the cell's over white (an
    // opaque ink moved back toward the nib by dim / 256), alpha a8.
    PX_TOOLS_AVX2 inline __m256i LaidColour(bool opaque, const OverWhite& over, const GammaTables* tables, __m256i nib,
        __m256i colour, __m256i dim, __m256i a8)
    {
        __m256i rgb = _mm256_setzero_si256();
        for (int shift = 0; shift <= 16; shift += 8) {
            const __m256i n = ChannelOf(nib, shift);
            __m256i m = _mm256_min_epi32(n, over.Channel(tables, colour, shift));
            if (opaque)
                m = _mm256_add_epi32(m,
                    _mm256_srai_epi32(
                        _mm256_add_epi32(_mm256_mullo_epi32(dim, _mm256_sub_epi32(n, m)), SplatInt(127)), 8));
            rgb = _mm256_or_si256(rgb, _mm256_sll_epi32(m, _mm_cvtsi32_si128(shift)));
        }
        return _mm256_or_si256(rgb, _mm256_slli_epi32(a8, 24));
    }

} // namespace

PX_TOOLS_AVX2 int32_t LayAVX2(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t count)
{
    const int32_t whole = count & ~7;
    const GammaTables* tables = terms.tables;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i interleave = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i ld = SplatInt(tables->to12[255]);
    const __m256i dim = SplatInt(256 - terms.tone);
    const __m256 wetness = lanes::Splat(70.0f * terms.wet);
    uint32_t laid[8];
    uint8_t sheen[8], metal[8];
    for (int32_t k = 0; k < 8; ++k) {
        sheen[k] = 128;
        metal[k] = terms.metal;
    }
    for (int32_t i = 0; i < whole; i += 8) {
        const __m256 a = _mm256_loadu_ps(in.amount + i);
        const __m256 pp = _mm256_loadu_ps(in.pressure + i);
        const __m256i nib = lanes::LoadInts(in.colour + i);
        // Cells i .. i + 7 as their colours and their second words (thickness, sheen byte, metal).
        __m256i* at = reinterpret_cast<__m256i*>(cells + i);
        const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at), split);
        const __m256i high = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 1), split);
        __m256i colour = _mm256_permute2x128_si256(low, high, 0x20);
        __m256i word = _mm256_permute2x128_si256(low, high, 0x31);

        // 9. The wear.
        const __m256i thickness = WornThickness(word, a, pp);

        // 10-11. W and a8.
        const __m256i ca = _mm256_srli_epi32(colour, 24);
        const __m256i whiteColour
            = _mm256_cmpeq_epi32(_mm256_and_si256(colour, SplatInt(0x00FFFFFF)), SplatInt(0x00FFFFFF));
        const __m256i white = _mm256_or_si256(_mm256_cmpeq_epi32(ca, zero), whiteColour);
        const __m256i opaque = _mm256_cmpeq_epi32(ca, SplatInt(255));
        const OverWhite over { white, opaque, _mm256_mullo_epi32(ca, SplatInt(257)), ld,
            _mm256_movemask_epi8(_mm256_or_si256(white, opaque)) != -1 };
        const __m256i a8 = lanes::Clamp(lanes::Nearest(_mm256_loadu_ps(in.alpha + i)), 0, 255);

        // 12. Bare cells.
        const __m256i bare = _mm256_cmpeq_epi32(thickness, zero);
        const __m256i inked = _mm256_andnot_si256(_mm256_cmpeq_epi32(a8, zero), bare);
        word = _mm256_andnot_si256(_mm256_and_si256(inked, SplatInt(0x10000)), word);
        word = _mm256_or_si256(_mm256_and_si256(word, SplatInt(static_cast<int32_t>(0xFFFF0000u))), thickness);
        __m256i thinned = colour;
        if (!terms.opaque && _mm256_movemask_epi8(bare) != 0) {
            const __m256 k = _mm256_div_ps(
                _mm256_mul_ps(wetness, a), _mm256_sub_ps(lanes::Splat(3.0f), _mm256_mul_ps(lanes::Splat(2.0f), a)));
            const __m256i keep = _mm256_sub_epi32(SplatInt(256), lanes::Clamp(lanes::Nearest(k), 0, 256));
            const __m256i alpha = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(colour, 8), keep), 24);
            thinned = _mm256_blendv_epi8(colour,
                _mm256_or_si256(_mm256_and_si256(colour, SplatInt(0x00FFFFFF)), _mm256_slli_epi32(alpha, 24)), bare);
        }

        // 13. The colour laid (alpha 0, laying nothing, where a8 is 0).
        lanes::StoreInts(laid, LaidColour(terms.opaque, over, tables, nib, colour, dim, a8));
        _mm256_storeu_si256(
            at, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(thinned, word, 0x20), interleave));
        _mm256_storeu_si256(
            at + 1, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(thinned, word, 0x31), interleave));
        depositrows::RowAVX2(cells + i, { laid, sheen, metal }, 8, tables);
    }
    return whole;
}

} // namespace pennib

#endif
