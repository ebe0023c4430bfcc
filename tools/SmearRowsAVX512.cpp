#include <tools/SmearRows.h>

#if defined(PX_SMEAR_ROWS_AVX512)

#include <immintrin.h>

#include <algorithm>

#include <foundation/WideLaneWarnings.h>

// Compiled for AVX-512 foundation alone (no fused multiply-add). Sixteen cells a step: their colour words
// and second words are split into two vectors of sixteen 32-bit lanes, in the lane order
// 0 1 8 9 2 3 10 11 4 5 12 13 6 7 14 15 that the split leaves (the deposit's column lanes are made in the
// same order), and every formula is PaintCellLerp256's integer formula lane by lane, as the AVX2 form
// has it, so the results are the baseline's bit for bit. Choices are lane masks instead of blends.
#define PX_AVX512 __attribute__((target("avx512f")))

namespace smearrows {

namespace {

    PX_AVX512 inline __m512i Set(int32_t v)
    {
        return _mm512_set1_epi32(v);
    }

    // The split's lane order: lane k holds cell Order[k] of the sixteen.
    PX_AVX512 inline __m512i Order()
    {
        return _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    }

    struct Cells16 {
        __m512i colour;
        __m512i second;
    };

    // Sixteen cells (two loads of eight) split into colour words and second words.
    PX_AVX512 inline Cells16 LoadCells(const PaintCell* p)
    {
        const __m512 a = _mm512_castsi512_ps(_mm512_loadu_si512(p));
        const __m512 b = _mm512_castsi512_ps(_mm512_loadu_si512(p + 8));
        return { _mm512_castps_si512(_mm512_shuffle_ps(a, b, 0x88)),
            _mm512_castps_si512(_mm512_shuffle_ps(a, b, 0xDD)) };
    }

    PX_AVX512 inline void StoreCells(PaintCell* p, const Cells16& c)
    {
        _mm512_storeu_si512(p, _mm512_unpacklo_epi32(c.colour, c.second));
        _mm512_storeu_si512(p + 8, _mm512_unpackhi_epi32(c.colour, c.second));
    }

    // d + sign(s - d) x step.
    PX_AVX512 inline __m512i Toward(__m512i d, __m512i diff, __m512i step)
    {
        const __mmask16 down = _mm512_cmplt_epi32_mask(diff, _mm512_setzero_si512());
        return _mm512_mask_sub_epi32(_mm512_add_epi32(d, step), down, d, step);
    }

    // LerpChannel: d moved toward s by (w |s - d| + 127) >> 8, lane by lane (values below 2^16).
    PX_AVX512 inline __m512i RoundedLerp(__m512i d, __m512i s, __m512i w)
    {
        const __m512i diff = _mm512_sub_epi32(s, d);
        const __m512i step
            = _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(diff), w), Set(127)), 8);
        return Toward(d, diff, step);
    }

    // d + w (s - d) / 256 with the division truncating toward zero (CPixel::Lerp's channel).
    PX_AVX512 inline __m512i TruncatedLerp(__m512i d, __m512i s, __m512i w)
    {
        const __m512i diff = _mm512_sub_epi32(s, d);
        return Toward(d, diff, _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(diff), w), 8));
    }

    PX_AVX512 inline __m512i Byte(__m512i word, int shift)
    {
        return _mm512_and_si512(_mm512_srli_epi32(word, static_cast<unsigned>(shift)), Set(0xFF));
    }

    // The colour word of PaintCellLerp256 for w 1..255.
    PX_AVX512 inline __m512i LerpColour(__m512i c, __m512i o, __m512i w)
    {
        const __m512i rgb = Set(0xFFFFFF), zero = _mm512_setzero_si512();
        const __m512i ca = _mm512_srli_epi32(c, 24), oa = _mm512_srli_epi32(o, 24);
        const __mmask16 caZero = _mm512_cmpeq_epi32_mask(ca, zero), oaZero = _mm512_cmpeq_epi32_mask(oa, zero);
        // Both covered: CPixel::Lerp (the same colour moves only the alpha, rounded).
        __m512i both = _mm512_slli_epi32(TruncatedLerp(ca, oa, w), 24);
        for (int shift = 0; shift < 24; shift += 8)
            both = _mm512_or_si512(both,
                _mm512_slli_epi32(TruncatedLerp(Byte(c, shift), Byte(o, shift), w), static_cast<unsigned>(shift)));
        const __mmask16 same = _mm512_cmpeq_epi32_mask(_mm512_and_si512(_mm512_xor_si512(c, o), rgb), zero);
        const __m512i sameColour
            = _mm512_or_si512(_mm512_and_si512(c, rgb), _mm512_slli_epi32(RoundedLerp(ca, oa, w), 24));
        both = _mm512_mask_blend_epi32(same, both, sameColour);
        // Only the cell bare: the other's colour at (w oa) >> 8; only the other bare: (ca (256 - w)) >> 8.
        const __m512i take = _mm512_or_si512(
            _mm512_and_si512(o, rgb), _mm512_slli_epi32(_mm512_srli_epi32(_mm512_mullo_epi32(w, oa), 8), 24));
        const __m512i fade = _mm512_or_si512(_mm512_and_si512(c, rgb),
            _mm512_slli_epi32(_mm512_srli_epi32(_mm512_mullo_epi32(ca, _mm512_sub_epi32(Set(256), w)), 8), 24));
        const __m512i out = _mm512_mask_blend_epi32(oaZero, both, fade);
        return _mm512_mask_blend_epi32(caZero, out, _mm512_mask_blend_epi32(oaZero, take, c));
    }

    // The second word of PaintCellLerp256 for w 1..255: thickness, sheen (the flag kept) and metal by
    // LerpChannel.
    PX_AVX512 inline __m512i LerpSecond(__m512i s, __m512i o, __m512i w)
    {
        const __m512i low16 = Set(0xFFFF), sheenMask = Set(0xFE);
        const __m512i thickness = RoundedLerp(_mm512_and_si512(s, low16), _mm512_and_si512(o, low16), w);
        const __m512i sheen
            = _mm512_or_si512(_mm512_and_si512(RoundedLerp(_mm512_and_si512(_mm512_srli_epi32(s, 16), sheenMask),
                                                   _mm512_and_si512(_mm512_srli_epi32(o, 16), sheenMask), w),
                                  sheenMask),
                _mm512_and_si512(_mm512_srli_epi32(s, 16), Set(1)));
        const __m512i metal = RoundedLerp(_mm512_srli_epi32(s, 24), _mm512_srli_epi32(o, 24), w);
        return _mm512_or_si512(_mm512_or_si512(thickness, _mm512_slli_epi32(sheen, 16)), _mm512_slli_epi32(metal, 24));
    }

    // PaintCellLerp256 of sixteen cells by the lanes' weights 0..256.
    PX_AVX512 inline Cells16 Lerp(const Cells16& cell, const Cells16& other, __m512i w)
    {
        // The formulas run with w clamped to 1..255; 0 keeps the cell, 256 copies the other.
        const __m512i inner = _mm512_max_epi32(_mm512_min_epi32(w, Set(255)), Set(1));
        const __m512i colour = LerpColour(cell.colour, other.colour, inner);
        const __m512i second = LerpSecond(cell.second, other.second, inner);
        const __mmask16 none = _mm512_cmpeq_epi32_mask(w, _mm512_setzero_si512());
        const __mmask16 whole = _mm512_cmpgt_epi32_mask(w, Set(255));
        return { _mm512_mask_blend_epi32(none, _mm512_mask_blend_epi32(whole, colour, other.colour), cell.colour),
            _mm512_mask_blend_epi32(none, _mm512_mask_blend_epi32(whole, second, other.second), cell.second) };
    }

    // The lanes where both words equal the marker's.
    PX_AVX512 inline __mmask16 IsMarker(const Cells16& c, PaintCell marker)
    {
        return _mm512_cmpeq_epi32_mask(c.colour, Set(static_cast<int32_t>(marker.colour)))
            & _mm512_cmpeq_epi32_mask(c.second, Set(static_cast<int32_t>(marker.SecondWord())));
    }

    // nearest(v) for lanes whose value lies in 0 .. 2^31 (others give what cvtt gives).
    PX_AVX512 inline __m512i NearestNonNegative(__m512 v)
    {
        const __m512i i = _mm512_cvttps_epi32(v);
        const __m512 fraction = _mm512_sub_ps(v, _mm512_cvtepi32_ps(i));
        const __mmask16 up = _mm512_cmp_ps_mask(fraction, _mm512_set1_ps(0.5f), _CMP_GE_OQ);
        return _mm512_mask_add_epi32(i, up, i, Set(1));
    }

    // The lanes (in the split's order) of the cells at or past first within a group of sixteen.
    PX_AVX512 inline __mmask16 LanesFrom(int32_t first)
    {
        return _mm512_cmpgt_epi32_mask(Order(), Set(first - 1));
    }

    // One group of sixteen pick-up cells at i, changing only the lanes of live.
    PX_AVX512 inline void PickUpSixteen(
        PaintCell* patch, const PaintCell* source, int32_t i, __m512i w, __mmask16 live, PaintCell marker)
    {
        const Cells16 empty { _mm512_setzero_si512(), _mm512_setzero_si512() };
        const Cells16 carried = LoadCells(patch + i);
        const Cells16 from = source ? LoadCells(source + i) : empty;
        const Cells16 mixed = Lerp(carried, from, w);
        const __mmask16 replace = IsMarker(carried, marker);
        const Cells16 out {
            _mm512_mask_blend_epi32(live, carried.colour, _mm512_mask_blend_epi32(replace, mixed.colour, from.colour)),
            _mm512_mask_blend_epi32(live, carried.second, _mm512_mask_blend_epi32(replace, mixed.second, from.second))
        };
        StoreCells(patch + i, out);
    }

} // namespace

PX_AVX512 int32_t PickUpRowAVX512(
    PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    // Whole groups of sixteen, then (when the row has sixteen cells) the last group taken from
    // count - 16 with only its cells past the whole groups changed, as the AVX2 form does it.
    if (count < 16)
        return 0;
    const __m512i w = Set(static_cast<int32_t>(weight));
    const int32_t whole = count & ~15;
    for (int32_t i = 0; i < whole; i += 16)
        PickUpSixteen(patch, source, i, w, 0xFFFF, marker);
    if (whole < count)
        PickUpSixteen(patch, source, count - 16, w, LanesFrom(whole - (count - 16)), marker);
    return count;
}

namespace {

    // One group of sixteen deposit cells at i (columns x0 + i ...), changing only the lanes of live;
    // the columns mixed join left and right.
    PX_AVX512 inline void DepositSixteen(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t i,
        const SDepositRow& row, __mmask16 live, __m512i* left, __m512i* right)
    {
        // The columns in the split's lane order.
        const __m512i x = _mm512_add_epi32(Set(x0 + i), Order());
        const __m512 qxx = _mm512_permutexvar_ps(Order(), _mm512_loadu_ps(row.columnTerms + (x0 + i - row.termsLeft)));
        const __m512 q = _mm512_add_ps(qxx, _mm512_set1_ps(row.qyy));
        const __m512 one = _mm512_set1_ps(1.0f);
        // Inside: !(q >= 1), as the baseline tests it.
        const __mmask16 inside = live & _mm512_cmp_ps_mask(q, one, _CMP_NGE_UQ);
        if (inside == 0)
            return;
        const __m512i index = _mm512_max_epi32(
            _mm512_min_epi32(NearestNonNegative(_mm512_mul_ps(q, _mm512_set1_ps(9999.0f))), Set(9999)),
            _mm512_setzero_si512());
        const __m512 f = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), inside, index, row.falloff, 4);
        // min(1, K f) as std::min(1.0f, v) takes it: v where v < 1, else 1.
        const __m512 s = _mm512_min_ps(_mm512_mul_ps(_mm512_set1_ps(row.deposit), f), one);
        const __mmask16 positive = _mm512_cmp_ps_mask(s, _mm512_setzero_ps(), _CMP_GT_OQ);
        const __m512i w = NearestNonNegative(_mm512_mul_ps(_mm512_set1_ps(256.0f), s));
        const Cells16 carried = LoadCells(patch + i);
        const __mmask16 active = static_cast<__mmask16>(~IsMarker(carried, row.marker) & inside & positive);
        if (active == 0)
            return;
        const Cells16 cell = LoadCells(cells + i);
        const Cells16 mixed = Lerp(cell, carried, w);
        StoreCells(cells + i,
            { _mm512_mask_blend_epi32(active, cell.colour, mixed.colour),
                _mm512_mask_blend_epi32(active, cell.second, mixed.second) });
        *left = _mm512_mask_min_epi32(*left, active, *left, x);
        *right = _mm512_mask_max_epi32(*right, active, *right, x);
    }

} // namespace

PX_AVX512 int32_t DepositRowAVX512(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    // Whole groups of sixteen, then the last group from count - 16 as the pick-up takes it.
    if (count < 16)
        return 0;
    __m512i left = Set(INT32_MAX), right = Set(-1);
    const int32_t whole = count & ~15;
    for (int32_t i = 0; i < whole; i += 16)
        DepositSixteen(cells, patch, x0, i, row, 0xFFFF, &left, &right);
    if (whole < count)
        DepositSixteen(cells, patch, x0, count - 16, row, LanesFrom(whole - (count - 16)), &left, &right);
    const int32_t l = _mm512_reduce_min_epi32(left), r = _mm512_reduce_max_epi32(right);
    mixed->left = l < mixed->left ? l : mixed->left;
    mixed->right = r > mixed->right ? r : mixed->right;
    return count;
}

namespace {

    // The columns of a at ... a + 15 inside the disc (!(q >= 1), as the baseline tests it), bit k for
    // column a + k.
    PX_AVX512 inline uint32_t InsideColumns(int32_t a, const SDepositRow& row)
    {
        const __m512 q = _mm512_add_ps(_mm512_loadu_ps(row.columnTerms + (a - row.termsLeft)), _mm512_set1_ps(row.qyy));
        return _mm512_cmp_ps_mask(q, _mm512_set1_ps(1.0f), _CMP_NGE_UQ);
    }

} // namespace

PX_AVX512 bool DiscColumnsAVX512(int32_t x0, int32_t count, const SDepositRow& row, int32_t* first, int32_t* end)
{
    // The columns inside are one run: its first column is the first inside in a window of sixteen
    // around the guess whose first column is outside (or the row's first), and its last the last
    // inside in a window around the guess whose last column is outside (or the row's last). A run that
    // misses a window, or reaches past it, is left to the walk.
    if (count < 16)
        return false;
    const int32_t last = x0 + count - 16;
    const int32_t a = std::clamp(*first - 8, x0, last), b = std::clamp(*end - 9, x0, last);
    const uint32_t left = InsideColumns(a, row), right = InsideColumns(b, row);
    if (left == 0 || right == 0 || ((left & 1u) != 0 && a > x0) || ((right & 0x8000u) != 0 && b < last))
        return false;
    *first = a + __builtin_ctz(left);
    *end = b + 32 - __builtin_clz(right);
    return true;
}

} // namespace smearrows

#endif
