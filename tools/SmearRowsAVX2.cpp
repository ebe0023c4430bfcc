#include <tools/SmearRows.h>

#if defined(PX_SMEAR_ROWS_AVX2)

#include <immintrin.h>

// Compiled for AVX2 alone (no fused multiply-add). Eight cells a step: their colour words and second
// words are split into two vectors of eight 32-bit lanes, in the lane order 0 1 4 5 2 3 6 7 that the
// split leaves (the deposit's column lanes are made in the same order), and every formula is
// PaintCellLerp256's integer formula lane by lane, so the results are the baseline's bit for bit.
#define PX_AVX2 __attribute__((target("avx2")))

namespace smearrows {

namespace {

    PX_AVX2 inline __m256i Set(int32_t v)
    {
        return _mm256_set1_epi32(v);
    }

    PX_AVX2 inline __m256i Load(const PaintCell* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    PX_AVX2 inline void Store(PaintCell* p, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }

    // Eight cells (two loads of four) split into colour words and second words.
    struct Cells8 {
        __m256i colour;
        __m256i second;
    };

    PX_AVX2 inline Cells8 Split(__m256i lo, __m256i hi)
    {
        const __m256 a = _mm256_castsi256_ps(lo), b = _mm256_castsi256_ps(hi);
        return { _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)),
            _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)) };
    }

    PX_AVX2 inline void StoreCells(PaintCell* p, const Cells8& c)
    {
        Store(p, _mm256_unpacklo_epi32(c.colour, c.second));
        Store(p + 4, _mm256_unpackhi_epi32(c.colour, c.second));
    }

    // LerpChannel: d moved toward s by (w |s - d| + 127) >> 8, lane by lane (values below 2^16).
    PX_AVX2 inline __m256i RoundedLerp(__m256i d, __m256i s, __m256i w)
    {
        const __m256i diff = _mm256_sub_epi32(s, d);
        const __m256i step
            = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(diff), w), Set(127)), 8);
        return _mm256_add_epi32(d, _mm256_sign_epi32(step, diff));
    }

    // d + w (s - d) / 256 with the division truncating toward zero (CPixel::Lerp's channel).
    PX_AVX2 inline __m256i TruncatedLerp(__m256i d, __m256i s, __m256i w)
    {
        const __m256i diff = _mm256_sub_epi32(s, d);
        const __m256i step = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(diff), w), 8);
        return _mm256_add_epi32(d, _mm256_sign_epi32(step, diff));
    }

    PX_AVX2 inline __m256i Byte(__m256i word, int shift)
    {
        return _mm256_and_si256(_mm256_srli_epi32(word, shift), Set(0xFF));
    }

    PX_AVX2 inline __m256i Select(__m256i mask, __m256i yes, __m256i no)
    {
        return _mm256_blendv_epi8(no, yes, mask);
    }

    // The colour word of PaintCellLerp256 for w 1..255.
    PX_AVX2 inline __m256i LerpColour(__m256i c, __m256i o, __m256i w)
    {
        const __m256i rgb = Set(0xFFFFFF), zero = _mm256_setzero_si256();
        const __m256i ca = _mm256_srli_epi32(c, 24), oa = _mm256_srli_epi32(o, 24);
        const __m256i caZero = _mm256_cmpeq_epi32(ca, zero), oaZero = _mm256_cmpeq_epi32(oa, zero);
        // Both covered: CPixel::Lerp (the same colour moves only the alpha, rounded).
        __m256i both = _mm256_slli_epi32(TruncatedLerp(ca, oa, w), 24);
        for (int shift = 0; shift < 24; shift += 8)
            both = _mm256_or_si256(both, _mm256_slli_epi32(TruncatedLerp(Byte(c, shift), Byte(o, shift), w), shift));
        const __m256i same = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(c, o), rgb), zero);
        const __m256i sameColour
            = _mm256_or_si256(_mm256_and_si256(c, rgb), _mm256_slli_epi32(RoundedLerp(ca, oa, w), 24));
        both = Select(same, sameColour, both);
        // Only the cell bare: the other's colour at (w oa) >> 8; only the other bare: (ca (256 - w)) >> 8.
        const __m256i take = _mm256_or_si256(
            _mm256_and_si256(o, rgb), _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(w, oa), 8), 24));
        const __m256i fade = _mm256_or_si256(_mm256_and_si256(c, rgb),
            _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(ca, _mm256_sub_epi32(Set(256), w)), 8), 24));
        __m256i out = Select(oaZero, fade, both);
        out = Select(caZero, Select(oaZero, c, take), out);
        return out;
    }

    // The second word of PaintCellLerp256 for w 1..255: thickness, sheen (the flag kept) and metal by
    // LerpChannel.
    PX_AVX2 inline __m256i LerpSecond(__m256i s, __m256i o, __m256i w)
    {
        const __m256i low16 = Set(0xFFFF);
        const __m256i thickness = RoundedLerp(_mm256_and_si256(s, low16), _mm256_and_si256(o, low16), w);
        const __m256i sheenMask = Set(0xFE);
        const __m256i sheen
            = _mm256_or_si256(_mm256_and_si256(RoundedLerp(_mm256_and_si256(_mm256_srli_epi32(s, 16), sheenMask),
                                                   _mm256_and_si256(_mm256_srli_epi32(o, 16), sheenMask), w),
                                  sheenMask),
                _mm256_and_si256(_mm256_srli_epi32(s, 16), Set(1)));
        const __m256i metal = RoundedLerp(_mm256_srli_epi32(s, 24), _mm256_srli_epi32(o, 24), w);
        return _mm256_or_si256(_mm256_or_si256(thickness, _mm256_slli_epi32(sheen, 16)), _mm256_slli_epi32(metal, 24));
    }

    // PaintCellLerp256 of eight cells by the lanes' weights 0..256.
    PX_AVX2 inline Cells8 Lerp(const Cells8& cell, const Cells8& other, __m256i w)
    {
        // The formulas run with w clamped to 1..255; 0 keeps the cell, 256 copies the other.
        const __m256i inner = _mm256_max_epi32(_mm256_min_epi32(w, Set(255)), Set(1));
        Cells8 out { LerpColour(cell.colour, other.colour, inner), LerpSecond(cell.second, other.second, inner) };
        const __m256i none = _mm256_cmpeq_epi32(w, _mm256_setzero_si256());
        const __m256i whole = _mm256_cmpgt_epi32(w, Set(255));
        out.colour = Select(none, cell.colour, Select(whole, other.colour, out.colour));
        out.second = Select(none, cell.second, Select(whole, other.second, out.second));
        return out;
    }

    // The lanes where both words equal the marker's.
    PX_AVX2 inline __m256i IsMarker(const Cells8& c, PaintCell marker)
    {
        return _mm256_and_si256(_mm256_cmpeq_epi32(c.colour, Set(static_cast<int32_t>(marker.colour))),
            _mm256_cmpeq_epi32(c.second, Set(static_cast<int32_t>(marker.SecondWord()))));
    }

    // nearest(v) for lanes whose value lies in 0 .. 2^31 (others give what cvtt gives).
    PX_AVX2 inline __m256i NearestNonNegative(__m256 v)
    {
        const __m256i i = _mm256_cvttps_epi32(v);
        const __m256 fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(i));
        const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
        return _mm256_sub_epi32(i, up);
    }

    // The lanes (in the split's order) of the cells at or past first within a group of eight.
    PX_AVX2 inline __m256i LanesFrom(int32_t first)
    {
        const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        return _mm256_cmpgt_epi32(order, Set(first - 1));
    }

    // One group of eight pick-up cells at i, changing only the lanes of live.
    PX_AVX2 inline void PickUpEight(
        PaintCell* patch, const PaintCell* source, int32_t i, __m256i w, __m256i live, PaintCell marker)
    {
        const Cells8 empty { _mm256_setzero_si256(), _mm256_setzero_si256() };
        const Cells8 carried = Split(Load(patch + i), Load(patch + i + 4));
        const Cells8 from = source ? Split(Load(source + i), Load(source + i + 4)) : empty;
        Cells8 out = Lerp(carried, from, w);
        const __m256i replace = IsMarker(carried, marker);
        out.colour = Select(live, Select(replace, from.colour, out.colour), carried.colour);
        out.second = Select(live, Select(replace, from.second, out.second), carried.second);
        StoreCells(patch + i, out);
    }

} // namespace

PX_AVX2 int32_t PickUpRowAVX2(
    PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    // Whole groups of eight, then (when the row has eight cells) the last group taken from count - 8
    // with only its cells past the whole groups changed: they are loaded after the groups before them
    // were stored, so the lanes left alone store back what those groups wrote.
    if (count < 8)
        return 0;
    const __m256i w = Set(static_cast<int32_t>(weight));
    const __m256i all = Set(-1);
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        PickUpEight(patch, source, i, w, all, marker);
    if (whole < count)
        PickUpEight(patch, source, count - 8, w, LanesFrom(whole - (count - 8)), marker);
    return count;
}

namespace {

    // One group of eight deposit cells at i (columns x0 + i ...), changing only the lanes of live;
    // the columns mixed join left and right.
    PX_AVX2 inline void DepositEight(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t i,
        const SDepositRow& row, __m256i live, __m256i* left, __m256i* right)
    {
        // The columns in the split's lane order.
        const __m256i x = _mm256_add_epi32(Set(x0 + i), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        const __m256 qxx = _mm256_permutevar8x32_ps(
            _mm256_loadu_ps(row.columnTerms + (x0 + i - row.termsLeft)), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        const __m256 q = _mm256_add_ps(qxx, _mm256_set1_ps(row.qyy));
        const __m256 one = _mm256_set1_ps(1.0f);
        // Inside: !(q >= 1), as the baseline tests it.
        const __m256i inside = _mm256_and_si256(live, _mm256_castps_si256(_mm256_cmp_ps(q, one, _CMP_NGE_UQ)));
        if (_mm256_testz_si256(inside, inside))
            return;
        const __m256i index = _mm256_max_epi32(
            _mm256_min_epi32(NearestNonNegative(_mm256_mul_ps(q, _mm256_set1_ps(9999.0f))), Set(9999)),
            _mm256_setzero_si256());
        const __m256 f = _mm256_i32gather_ps(row.falloff, index, 4);
        // min(1, K f) as std::min(1.0f, v) takes it: v where v < 1, else 1.
        const __m256 s = _mm256_min_ps(_mm256_mul_ps(_mm256_set1_ps(row.deposit), f), one);
        const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256i w = NearestNonNegative(_mm256_mul_ps(_mm256_set1_ps(256.0f), s));
        const Cells8 carried = Split(Load(patch + i), Load(patch + i + 4));
        const __m256i active = _mm256_andnot_si256(IsMarker(carried, row.marker), _mm256_and_si256(inside, positive));
        if (_mm256_testz_si256(active, active))
            return;
        const Cells8 cell = Split(Load(cells + i), Load(cells + i + 4));
        Cells8 out = Lerp(cell, carried, w);
        out.colour = Select(active, out.colour, cell.colour);
        out.second = Select(active, out.second, cell.second);
        StoreCells(cells + i, out);
        *left = _mm256_min_epi32(*left, Select(active, x, Set(INT32_MAX)));
        *right = _mm256_max_epi32(*right, Select(active, x, Set(-1)));
    }

} // namespace

PX_AVX2 int32_t DepositRowAVX2(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    // Whole groups of eight, then the last group from count - 8 as the pick-up takes it.
    if (count < 8)
        return 0;
    __m256i left = Set(INT32_MAX), right = Set(-1);
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        DepositEight(cells, patch, x0, i, row, Set(-1), &left, &right);
    if (whole < count)
        DepositEight(cells, patch, x0, count - 8, row, LanesFrom(whole - (count - 8)), &left, &right);
    alignas(32) int32_t lanes[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), left);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), right);
    mixed->TakeLanes(lanes);
    return count;
}

} // namespace smearrows

#endif
