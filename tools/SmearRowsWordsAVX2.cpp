#include <tools/SmearRows.h>

#if defined(PX_SMEAR_ROWS_AVX2)

#include <immintrin.h>

// Compiled for AVX2 alone (no fused multiply-add). Sixteen cells a step in 16-bit lanes: the cells'
// four 16-bit words (blue and green, red and alpha, thickness, sheen and metal) are transposed into
// four planes of sixteen lanes, in the lane order 0 1 4 5 8 9 12 13 2 3 6 7 10 11 14 15 that the
// transpose leaves (the deposit's weights are packed into the same order). Every channel move of
// PaintCellLerp256 fits a 16-bit lane exactly: an 8-bit channel's |s - d| w + 127 is at most 65,152,
// and the thickness's 24-bit product is taken as its high and low words. So the results are the
// baseline's bit for bit, with twice the lanes of the 32-bit form.
#define PX_AVX2 __attribute__((target("avx2")))

namespace smearrows {

namespace {

    PX_AVX2 inline __m256i Set16(int32_t v)
    {
        return _mm256_set1_epi16(static_cast<int16_t>(v));
    }

    // Sixteen cells as four planes of 16-bit words.
    struct Planes {
        __m256i bg; // blue | green << 8
        __m256i ra; // red | alpha << 8
        __m256i t; // thickness
        __m256i sm; // sheen byte | metal << 8
    };

    // The 4 x 4 transpose of 32-bit words within each 128-bit half, its own inverse.
    PX_AVX2 inline void Transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d)
    {
        const __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
        const __m256i t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
        a = _mm256_unpacklo_epi64(t0, t2);
        b = _mm256_unpackhi_epi64(t0, t2);
        c = _mm256_unpacklo_epi64(t1, t3);
        d = _mm256_unpackhi_epi64(t1, t3);
    }

    // Within each half, the two cells' words paired: word k of both cells in 32-bit word k.
    PX_AVX2 inline __m256i PairWords(__m256i v)
    {
        const __m256i order = _mm256_setr_epi8(
            0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        return _mm256_shuffle_epi8(v, order);
    }

    PX_AVX2 inline __m256i UnpairWords(__m256i v)
    {
        const __m256i order = _mm256_setr_epi8(
            0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        return _mm256_shuffle_epi8(v, order);
    }

    PX_AVX2 inline Planes LoadPlanes(const PaintCell* p)
    {
        const __m256i* v = reinterpret_cast<const __m256i*>(p);
        Planes out { PairWords(_mm256_loadu_si256(v)), PairWords(_mm256_loadu_si256(v + 1)),
            PairWords(_mm256_loadu_si256(v + 2)), PairWords(_mm256_loadu_si256(v + 3)) };
        Transpose(out.bg, out.ra, out.t, out.sm);
        return out;
    }

    PX_AVX2 inline void StorePlanes(PaintCell* p, Planes c)
    {
        Transpose(c.bg, c.ra, c.t, c.sm);
        __m256i* v = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(v, UnpairWords(c.bg));
        _mm256_storeu_si256(v + 1, UnpairWords(c.ra));
        _mm256_storeu_si256(v + 2, UnpairWords(c.t));
        _mm256_storeu_si256(v + 3, UnpairWords(c.sm));
    }

    PX_AVX2 inline __m256i Low(__m256i v)
    {
        return _mm256_and_si256(v, Set16(0xFF));
    }

    PX_AVX2 inline __m256i High(__m256i v)
    {
        return _mm256_srli_epi16(v, 8);
    }

    PX_AVX2 inline __m256i Join(__m256i low, __m256i high)
    {
        return _mm256_or_si256(low, _mm256_slli_epi16(high, 8));
    }

    PX_AVX2 inline __m256i Select(__m256i mask, __m256i yes, __m256i no)
    {
        return _mm256_blendv_epi8(no, yes, mask);
    }

    // d + sign(s - d) x ((|s - d| w + rounding) >> 8) for 8-bit channels (LerpChannel with rounding
    // 127, CPixel::Lerp's truncating channel with 0).
    PX_AVX2 inline __m256i Move8(__m256i d, __m256i s, __m256i w, __m256i rounding)
    {
        const __m256i diff = _mm256_sub_epi16(s, d);
        const __m256i step
            = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_abs_epi16(diff), w), rounding), 8);
        return _mm256_add_epi16(d, _mm256_sign_epi16(step, diff));
    }

    // LerpChannel on full 16-bit values: the product |s - d| w (up to 24 bits) as its high and low
    // words; (low + 127) >> 8 is the average of low and 126 shifted by 7, with no carry lost.
    PX_AVX2 inline __m256i Move16(__m256i d, __m256i s, __m256i w)
    {
        const __m256i top = _mm256_max_epu16(d, s);
        const __m256i magnitude = _mm256_sub_epi16(top, _mm256_min_epu16(d, s));
        const __m256i high = _mm256_mulhi_epu16(magnitude, w);
        const __m256i low = _mm256_mullo_epi16(magnitude, w);
        const __m256i step
            = _mm256_add_epi16(_mm256_slli_epi16(high, 8), _mm256_srli_epi16(_mm256_avg_epu16(low, Set16(126)), 7));
        const __m256i up = _mm256_cmpeq_epi16(top, s);
        return Select(up, _mm256_add_epi16(d, step), _mm256_sub_epi16(d, step));
    }

    // The colour words (bg, ra) of PaintCellLerp256 for w 1..255.
    PX_AVX2 inline void LerpColour(const Planes& c, const Planes& o, __m256i w, __m256i* bg, __m256i* ra)
    {
        const __m256i zero = _mm256_setzero_si256(), half = Set16(127);
        const __m256i ca = High(c.ra), oa = High(o.ra);
        const __m256i caZero = _mm256_cmpeq_epi16(ca, zero), oaZero = _mm256_cmpeq_epi16(oa, zero);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi16(c.bg, o.bg), _mm256_cmpeq_epi16(Low(c.ra), Low(o.ra)));
        // Both covered: CPixel::Lerp, truncating (the same colour moves only the alpha, rounded). A
        // bare cell under a covered one gets the truncated alpha too, (w oa) >> 8, with the other's
        // colour; a bare other fades the cell's alpha to (ca (256 - w)) >> 8.
        // Every case's alpha is one move of ca toward oa with its own rounding: 0 truncates (both covered,
        // or the cell bare: (w oa) >> 8), 127 rounds (the same colour), and 255 gives a bare other's fade
        // (ca (256 - w)) >> 8, which is ca - ceil(ca w / 256).
        const __m256i rounding = Select(oaZero, Set16(255), _mm256_and_si256(_mm256_andnot_si256(caZero, same), half));
        const __m256i alpha = Move8(ca, oa, w, rounding);
        const __m256i mixedBG = Join(Move8(Low(c.bg), Low(o.bg), w, zero), Move8(High(c.bg), High(o.bg), w, zero));
        const __m256i mixedR = Move8(Low(c.ra), Low(o.ra), w, zero);
        const __m256i take = _mm256_andnot_si256(oaZero, caZero);
        *bg = Select(take, o.bg, Select(oaZero, c.bg, mixedBG));
        *ra = Join(Select(take, Low(o.ra), Select(oaZero, Low(c.ra), mixedR)), alpha);
    }

    // PaintCellLerp256 of sixteen cells by the lanes' weights, each 1..255.
    PX_AVX2 inline Planes LerpInner(const Planes& c, const Planes& o, __m256i inner)
    {
        Planes out;
        LerpColour(c, o, inner, &out.bg, &out.ra);
        out.t = Move16(c.t, o.t, inner);
        const __m256i sheenMask = Set16(0xFE);
        const __m256i sheen = _mm256_or_si256(
            _mm256_and_si256(
                Move8(_mm256_and_si256(c.sm, sheenMask), _mm256_and_si256(o.sm, sheenMask), inner, Set16(127)),
                sheenMask),
            _mm256_and_si256(c.sm, Set16(1)));
        out.sm = Join(sheen, Move8(High(c.sm), High(o.sm), inner, Set16(127)));
        return out;
    }

    // PaintCellLerp256 of sixteen cells by the lanes' weights 0..256: the formulas run with w clamped to
    // 1..255; 0 keeps the cell, 256 copies the other.
    PX_AVX2 inline Planes Lerp(const Planes& c, const Planes& o, __m256i w)
    {
        Planes out = LerpInner(c, o, _mm256_max_epi16(_mm256_min_epi16(w, Set16(255)), Set16(1)));
        const __m256i none = _mm256_cmpeq_epi16(w, _mm256_setzero_si256());
        const __m256i whole = _mm256_cmpgt_epi16(w, Set16(255));
        out.bg = Select(none, c.bg, Select(whole, o.bg, out.bg));
        out.ra = Select(none, c.ra, Select(whole, o.ra, out.ra));
        out.t = Select(none, c.t, Select(whole, o.t, out.t));
        out.sm = Select(none, c.sm, Select(whole, o.sm, out.sm));
        return out;
    }

    PX_AVX2 inline Planes Choose(__m256i mask, const Planes& yes, const Planes& no)
    {
        return { Select(mask, yes.bg, no.bg), Select(mask, yes.ra, no.ra), Select(mask, yes.t, no.t),
            Select(mask, yes.sm, no.sm) };
    }

    // The lanes where all four words equal the marker's.
    PX_AVX2 inline __m256i IsMarker(const Planes& c, PaintCell marker)
    {
        const __m256i bg = _mm256_cmpeq_epi16(c.bg, Set16(static_cast<int32_t>(marker.colour & 0xFFFF)));
        const __m256i ra = _mm256_cmpeq_epi16(c.ra, Set16(static_cast<int32_t>(marker.colour >> 16)));
        const __m256i t = _mm256_cmpeq_epi16(c.t, Set16(marker.thickness));
        const __m256i sm = _mm256_cmpeq_epi16(c.sm, Set16(marker.sheen | (marker.metal << 8)));
        return _mm256_and_si256(_mm256_and_si256(bg, ra), _mm256_and_si256(t, sm));
    }

    // The lanes (in the transpose's order) of the cells at or past first within a group of sixteen.
    PX_AVX2 inline __m256i LanesFrom(int32_t first)
    {
        const __m256i order = _mm256_setr_epi16(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        return _mm256_cmpgt_epi16(order, Set16(first - 1));
    }

    // One group of sixteen pick-up cells at i, changing only the lanes of live. The row's weight is the
    // same in every lane: inner (1..255) mixes without the cases of 0 and 256.
    template<bool inner>
    PX_AVX2 inline __attribute__((always_inline)) void PickUpSixteen(
        PaintCell* patch, const PaintCell* source, int32_t i, __m256i w, __m256i live, PaintCell marker)
    {
        const __m256i zero = _mm256_setzero_si256();
        const Planes carried = LoadPlanes(patch + i);
        const Planes from = source ? LoadPlanes(source + i) : Planes { zero, zero, zero, zero };
        const Planes mixed
            = Choose(IsMarker(carried, marker), from, inner ? LerpInner(carried, from, w) : Lerp(carried, from, w));
        StorePlanes(patch + i, Choose(live, mixed, carried));
    }

    // Whole groups of sixteen, then (when the row has sixteen cells) the last group taken from
    // count - 16 with only its cells past the whole groups changed: they are loaded after the groups
    // before them were stored, so the lanes left alone store back what those groups wrote.
    template<bool inner>
    PX_AVX2 void PickUpGroups(PaintCell* patch, const PaintCell* source, int32_t count, __m256i w, PaintCell marker)
    {
        const int32_t whole = count & ~15;
        for (int32_t i = 0; i < whole; i += 16)
            PickUpSixteen<inner>(patch, source, i, w, Set16(-1), marker);
        if (whole < count)
            PickUpSixteen<inner>(patch, source, count - 16, w, LanesFrom(whole - (count - 16)), marker);
    }

} // namespace

PX_AVX2 int32_t PickUpRowWordsAVX2(
    PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    if (count < 16)
        return 0;
    const __m256i w = Set16(static_cast<int32_t>(weight));
    if (weight >= 1 && weight <= 255)
        PickUpGroups<true>(patch, source, count, w, marker);
    else
        PickUpGroups<false>(patch, source, count, w, marker);
    return count;
}

namespace {

    // nearest(v) for lanes whose value lies in 0 .. 2^31 (others give what cvtt gives).
    PX_AVX2 inline __m256i NearestNonNegative(__m256 v)
    {
        const __m256i i = _mm256_cvttps_epi32(v);
        const __m256 fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(i));
        const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
        return _mm256_sub_epi32(i, up);
    }

    // Eight deposit weights (32-bit lanes) of the columns whose terms are at t in the order of
    // lanes, and the lanes that mix: inside the disc (!(q >= 1), as the baseline tests it), live and
    // with s above 0.
    struct Weights8 {
        __m256i w;
        __m256i mixes;
    };

    PX_AVX2 inline Weights8 DepositWeights(const float* t, const SDepositRow& row, __m256i lanes, __m256i live)
    {
        const __m256 q = _mm256_add_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(t), lanes), _mm256_set1_ps(row.qyy));
        const __m256 one = _mm256_set1_ps(1.0f);
        const __m256i inside = _mm256_and_si256(live, _mm256_castps_si256(_mm256_cmp_ps(q, one, _CMP_NGE_UQ)));
        if (_mm256_testz_si256(inside, inside))
            return { _mm256_setzero_si256(), inside };
        const __m256i index = _mm256_max_epi32(
            _mm256_min_epi32(NearestNonNegative(_mm256_mul_ps(q, _mm256_set1_ps(9999.0f))), _mm256_set1_epi32(9999)),
            _mm256_setzero_si256());
        const __m256 f
            = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), row.falloff, index, _mm256_castsi256_ps(inside), 4);
        // min(1, K f) as std::min(1.0f, v) takes it: v where v < 1, else 1.
        const __m256 s = _mm256_min_ps(_mm256_mul_ps(_mm256_set1_ps(row.deposit), f), one);
        const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256i w = NearestNonNegative(_mm256_mul_ps(_mm256_set1_ps(256.0f), s));
        return { _mm256_and_si256(w, inside), _mm256_and_si256(inside, positive) };
    }

    // The live lanes of a group of sixteen in 32-bit lanes, the first eight of the transpose's order
    // and the last eight.
    PX_AVX2 inline void LiveHalves(__m256i live16, __m256i* first, __m256i* second)
    {
        *first = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(live16));
        *second = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(live16, 1));
    }

    // One group of sixteen deposit cells at i (columns x0 + i ...), changing only the lanes of live;
    // the columns mixed join left and right.
    PX_AVX2 inline void DepositSixteen(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t i,
        const SDepositRow& row, __m256i live, __m256i* left, __m256i* right)
    {
        // The transpose's order is cells 0 1 4 5 8 9 12 13 | 2 3 6 7 10 11 14 15; weights of cells
        // 0 1 4 5 2 3 6 7 and 8 9 12 13 10 11 14 15 in 32-bit lanes pack (per half) into it.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        __m256i liveA, liveB;
        LiveHalves(_mm256_permute4x64_epi64(live, 0xD8), &liveA, &liveB);
        const float* terms = row.columnTerms + (x0 + i - row.termsLeft);
        const Weights8 a = DepositWeights(terms, row, lanes, liveA);
        const Weights8 b = DepositWeights(terms + 8, row, lanes, liveB);
        const __m256i mixes16 = _mm256_packs_epi32(a.mixes, b.mixes);
        if (_mm256_testz_si256(mixes16, mixes16))
            return;
        const Planes carried = LoadPlanes(patch + i);
        const __m256i active = _mm256_andnot_si256(IsMarker(carried, row.marker), mixes16);
        if (_mm256_testz_si256(active, active))
            return;
        const Planes cell = LoadPlanes(cells + i);
        StorePlanes(cells + i, Choose(active, Lerp(cell, carried, _mm256_packus_epi32(a.w, b.w)), cell));
        // The columns mixed, in the 32-bit lanes' orders.
        __m256i activeA, activeB;
        LiveHalves(_mm256_permute4x64_epi64(active, 0xD8), &activeA, &activeB);
        const __m256i xa = _mm256_add_epi32(_mm256_set1_epi32(x0 + i), lanes);
        const __m256i xb = _mm256_add_epi32(xa, _mm256_set1_epi32(8));
        *left = _mm256_min_epi32(*left, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), xa, activeA));
        *left = _mm256_min_epi32(*left, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), xb, activeB));
        *right = _mm256_max_epi32(*right, _mm256_blendv_epi8(_mm256_set1_epi32(-1), xa, activeA));
        *right = _mm256_max_epi32(*right, _mm256_blendv_epi8(_mm256_set1_epi32(-1), xb, activeB));
    }

} // namespace

PX_AVX2 int32_t DepositRowWordsAVX2(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    // Whole groups of sixteen, then the last group from count - 16 as the pick-up takes it.
    if (count < 16)
        return 0;
    __m256i left = _mm256_set1_epi32(INT32_MAX), right = _mm256_set1_epi32(-1);
    const int32_t whole = count & ~15;
    for (int32_t i = 0; i < whole; i += 16)
        DepositSixteen(cells, patch, x0, i, row, Set16(-1), &left, &right);
    if (whole < count)
        DepositSixteen(cells, patch, x0, count - 16, row, LanesFrom(whole - (count - 16)), &left, &right);
    alignas(32) int32_t lanes[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), left);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), right);
    mixed->TakeLanes(lanes);
    return count;
}

} // namespace smearrows

#endif
