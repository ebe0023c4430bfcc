#include <tools/CellDepositRows.h>

#if defined(PX_CELL_DEPOSIT_AVX2)

#include <tools/LanesAVX2.h>

#include <cstring>

// Compiled for AVX2 alone: each step is PaintCellDeposit's integer step on eight lanes (see the header).
#define PX_AVX2 PX_TOOLS_AVX2

namespace depositrows {

using lanes::Quotient;
using lanes::SplatInt;
using lanes::To12;
using lanes::To8;

namespace {

    // ld moved toward ls by sa / 65536 with the magnitude rounded: (|ls - ld| sa + 32767) >> 16.
    PX_AVX2 inline __m256i MoveLinear(__m256i ld, __m256i ls, __m256i sa)
    {
        const __m256i step = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(ls, ld)), sa), SplatInt(32767)), 16);
        return _mm256_blendv_epi8(_mm256_sub_epi32(ld, step), _mm256_add_epi32(ld, step), _mm256_cmpgt_epi32(ls, ld));
    }

    // CellMove16: v + ((a (t - v)) >> 16), the shift arithmetic.
    PX_AVX2 inline __m256i Move16(__m256i v, __m256i t, __m256i a)
    {
        return _mm256_add_epi32(v, _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(t, v)), 16));
    }

    PX_AVX2 inline __m256i ChannelOf(__m256i colour, int shift)
    {
        return _mm256_and_si256(_mm256_srl_epi32(colour, _mm_cvtsi32_si128(shift)), SplatInt(0xFF));
    }

    // The cells' colours over the tables, for the lanes of the opaque mix and of the partial one (a the
    // deposit's 16-bit alpha, w the cell's weight and b their joint alpha): one channel, at shift.
    struct Mix {
        __m256i a, w, b, partial;

        PX_AVX2 __m256i Channel(const GammaTables* tables, __m256i cell, __m256i deposit, int shift) const
        {
            const __m256i ld = To12(tables, ChannelOf(cell, shift));
            const __m256i ls = To12(tables, ChannelOf(deposit, shift));
            const __m256i opaque = MoveLinear(ld, ls, a);
            const __m256i both = Quotient(_mm256_add_epi32(_mm256_mullo_epi32(a, ls), _mm256_mullo_epi32(w, ld)), b);
            return _mm256_sll_epi32(To8(tables, _mm256_blendv_epi8(opaque, both, partial)), _mm_cvtsi32_si128(shift));
        }
    };

} // namespace

namespace {

    // The cells' sheen or metal bytes i .. i + 7 as lanes; with kMasked only the first n (the others 0).
    template<bool kMasked> PX_AVX2 inline __m256i Bytes(const uint8_t* p, int32_t n)
    {
        uint64_t bytes = 0;
        if constexpr (kMasked)
            std::memcpy(&bytes, p, static_cast<size_t>(n));
        else
            std::memcpy(&bytes, p, sizeof(bytes));
        return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
    }

    // Cells i .. i + 7 (with kMasked only the first n of them: the others are neither read nor written, and
    // their deposits are read as alpha 0).
    template<bool kMasked>
    PX_AVX2 inline void Group(PaintCell* cells, const RowIn& in, int32_t i, int32_t n, const GammaTables* tables)
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i full = SplatInt(65535);
        const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i interleave = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        // Cells i .. i + 3 and i + 4 .. i + 7, each two 32-bit words.
        const lanes::GroupAt<kMasked> deposits { lanes::LanesBefore(n) };
        const lanes::GroupAt<kMasked> lowCells { lanes::LanesBefore(2 * n) };
        const lanes::GroupAt<kMasked> highCells { lanes::LanesBefore(2 * n - 8) };
        const __m256i deposit = deposits.Ints(in.colour + i);
        const __m256i a = _mm256_mullo_epi32(_mm256_srli_epi32(deposit, 24), SplatInt(257));
        const __m256i none = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(none) == -1)
            return;
        // Cells i .. i + 7 as their colours and their second words (thickness, sheen byte, metal).
        PaintCell* at = cells + i;
        const __m256i low = _mm256_permutevar8x32_epi32(lowCells.Ints(at), split);
        const __m256i high = _mm256_permutevar8x32_epi32(highCells.Ints(at + 4), split);
        const __m256i colour = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i word = _mm256_permute2x128_si256(low, high, 0x31);

        const __m256i s = _mm256_and_si256(Bytes<kMasked>(in.sheen + i, n), SplatInt(0xFE));
        const __m256i m = Bytes<kMasked>(in.metal + i, n);
        const __m256i sheenByte = ChannelOf(word, 16);
        const __m256i flag = _mm256_and_si256(sheenByte, SplatInt(1));
        const __m256i sheen = _mm256_and_si256(sheenByte, SplatInt(0xFE));
        const __m256i metal = _mm256_srli_epi32(word, 24);
        const __m256i ca = _mm256_mullo_epi32(_mm256_srli_epi32(colour, 24), SplatInt(257));

        // a = 65535 or ca = 0: the deposit replaces the colour, sheen and metal.
        const __m256i copy
            = _mm256_andnot_si256(none, _mm256_or_si256(_mm256_cmpeq_epi32(a, full), _mm256_cmpeq_epi32(ca, zero)));
        __m256i outColour = _mm256_blendv_epi8(colour, deposit, copy);
        __m256i outSheen = _mm256_blendv_epi8(sheen, s, copy);
        __m256i outMetal = _mm256_blendv_epi8(metal, m, copy);
        const __m256i tabled = _mm256_andnot_si256(_mm256_or_si256(none, copy), _mm256_set1_epi32(-1));
        if (_mm256_movemask_epi8(tabled) != 0) {
            const __m256i opaque = _mm256_and_si256(tabled, _mm256_cmpeq_epi32(ca, full));
            const __m256i partial = _mm256_andnot_si256(opaque, tabled);
            // w = ((65535 - a) ca) >> 16, b = 65535 - (((65535 - a)(65535 - ca)) >> 16): products below 2^32.
            const __m256i clear = _mm256_sub_epi32(full, a);
            const __m256i w = _mm256_srli_epi32(_mm256_mullo_epi32(clear, ca), 16);
            const __m256i b
                = _mm256_sub_epi32(full, _mm256_srli_epi32(_mm256_mullo_epi32(clear, _mm256_sub_epi32(full, ca)), 16));
            const Mix mix { a, w, b, partial };
            const __m256i rgb = _mm256_or_si256(mix.Channel(tables, colour, deposit, 16),
                _mm256_or_si256(mix.Channel(tables, colour, deposit, 8), mix.Channel(tables, colour, deposit, 0)));
            // Over an opaque cell the colour stays as it is where the deposit's is the same.
            const __m256i same
                = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(colour, deposit), SplatInt(0x00FFFFFF)), zero);
            const __m256i opaqueColour
                = _mm256_blendv_epi8(_mm256_or_si256(rgb, SplatInt(static_cast<int32_t>(0xFF000000u))), colour, same);
            const __m256i partialColour = _mm256_or_si256(rgb, _mm256_slli_epi32(_mm256_srli_epi32(b, 8), 24));
            outColour = _mm256_blendv_epi8(outColour, opaqueColour, opaque);
            outColour = _mm256_blendv_epi8(outColour, partialColour, partial);
            const __m256i sheenMix = _mm256_blendv_epi8(Move16(sheen, s, a),
                Quotient(_mm256_add_epi32(_mm256_mullo_epi32(a, s), _mm256_mullo_epi32(w, sheen)), b), partial);
            const __m256i metalMix = _mm256_blendv_epi8(Move16(metal, m, a),
                Quotient(_mm256_add_epi32(_mm256_mullo_epi32(a, m), _mm256_mullo_epi32(w, metal)), b), partial);
            outSheen = _mm256_blendv_epi8(outSheen, _mm256_and_si256(sheenMix, SplatInt(0xFE)), tabled);
            outMetal = _mm256_blendv_epi8(outMetal, _mm256_and_si256(metalMix, SplatInt(0xFF)), tabled);
        }
        const __m256i outWord = _mm256_or_si256(_mm256_and_si256(word, SplatInt(0xFFFF)),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_or_si256(outSheen, flag), 16), _mm256_slli_epi32(outMetal, 24)));
        lowCells.Store(
            at, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outColour, outWord, 0x20), interleave));
        highCells.Store(
            at + 4, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outColour, outWord, 0x31), interleave));
    }

} // namespace

PX_AVX2 int32_t RowAVX2(PaintCell* cells, const RowIn& in, int32_t count, const GammaTables* tables)
{
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        Group<false>(cells, in, i, 8, tables);
    if (whole < count)
        Group<true>(cells, in, whole, count - whole, tables);
    return count;
}

} // namespace depositrows

#endif
