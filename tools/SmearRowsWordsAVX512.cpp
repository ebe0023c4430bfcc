#include <tools/SmearRows.h>

#if defined(PX_SMEAR_ROWS_AVX512)

#include <immintrin.h>

#include <foundation/WideLaneWarnings.h>

// Compiled for AVX-512 foundation and word lanes alone (no fused multiply-add). Thirty-two cells a step
// in 16-bit lanes, as the 16-bit AVX2 form takes sixteen: the cells' four 16-bit words are transposed
// into four planes within each 128-bit quarter, leaving cells 2k, 2k + 1, 2k + 8, 2k + 9, 2k + 16,
// 2k + 17, 2k + 24, 2k + 25 in quarter k; the deposit's weights are packed into the same order. The
// channel moves are that form's, lane by lane, so the results are the baseline's bit for bit. Choices
// are lane masks instead of blends.
#define PX_AVX512W __attribute__((target("avx512f,avx512bw")))

namespace smearrows {

namespace {

    PX_AVX512W inline __m512i Set16(int32_t v)
    {
        return _mm512_set1_epi16(static_cast<int16_t>(v));
    }

    // Thirty-two cells as four planes of 16-bit words.
    struct Planes {
        __m512i bg; // blue | green << 8
        __m512i ra; // red | alpha << 8
        __m512i t; // thickness
        __m512i sm; // sheen byte | metal << 8
    };

    // The 4 x 4 transpose of 32-bit words within each 128-bit quarter, its own inverse.
    PX_AVX512W inline void Transpose(__m512i& a, __m512i& b, __m512i& c, __m512i& d)
    {
        const __m512i t0 = _mm512_unpacklo_epi32(a, b), t1 = _mm512_unpackhi_epi32(a, b);
        const __m512i t2 = _mm512_unpacklo_epi32(c, d), t3 = _mm512_unpackhi_epi32(c, d);
        a = _mm512_unpacklo_epi64(t0, t2);
        b = _mm512_unpackhi_epi64(t0, t2);
        c = _mm512_unpacklo_epi64(t1, t3);
        d = _mm512_unpackhi_epi64(t1, t3);
    }

    // Within each quarter, the two cells' words paired: word k of both cells in 32-bit word k; and back.
    PX_AVX512W inline __m512i PairWords(__m512i v)
    {
        return _mm512_shuffle_epi8(
            v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15)));
    }

    PX_AVX512W inline __m512i UnpairWords(__m512i v)
    {
        return _mm512_shuffle_epi8(
            v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15)));
    }

    PX_AVX512W inline Planes LoadPlanes(const PaintCell* p)
    {
        Planes out { PairWords(_mm512_loadu_si512(p)), PairWords(_mm512_loadu_si512(p + 8)),
            PairWords(_mm512_loadu_si512(p + 16)), PairWords(_mm512_loadu_si512(p + 24)) };
        Transpose(out.bg, out.ra, out.t, out.sm);
        return out;
    }

    PX_AVX512W inline void StorePlanes(PaintCell* p, Planes c)
    {
        Transpose(c.bg, c.ra, c.t, c.sm);
        _mm512_storeu_si512(p, UnpairWords(c.bg));
        _mm512_storeu_si512(p + 8, UnpairWords(c.ra));
        _mm512_storeu_si512(p + 16, UnpairWords(c.t));
        _mm512_storeu_si512(p + 24, UnpairWords(c.sm));
    }

    PX_AVX512W inline __m512i Low(__m512i v)
    {
        return _mm512_and_si512(v, Set16(0xFF));
    }

    PX_AVX512W inline __m512i High(__m512i v)
    {
        return _mm512_srli_epi16(v, 8);
    }

    PX_AVX512W inline __m512i Join(__m512i low, __m512i high)
    {
        return _mm512_or_si512(low, _mm512_slli_epi16(high, 8));
    }

    PX_AVX512W inline __m512i Select(__mmask32 mask, __m512i yes, __m512i no)
    {
        return _mm512_mask_blend_epi16(mask, no, yes);
    }

    // d + sign(s - d) x ((|s - d| w + rounding) >> 8) for 8-bit channels.
    PX_AVX512W inline __m512i Move8(__m512i d, __m512i s, __m512i w, __m512i rounding)
    {
        const __m512i diff = _mm512_sub_epi16(s, d);
        const __m512i step
            = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_abs_epi16(diff), w), rounding), 8);
        return _mm512_mask_sub_epi16(_mm512_add_epi16(d, step), _mm512_movepi16_mask(diff), d, step);
    }

    // LerpChannel on full 16-bit values, the product's high and low words as the AVX2 form takes them.
    PX_AVX512W inline __m512i Move16(__m512i d, __m512i s, __m512i w)
    {
        const __m512i top = _mm512_max_epu16(d, s);
        const __m512i magnitude = _mm512_sub_epi16(top, _mm512_min_epu16(d, s));
        const __m512i high = _mm512_mulhi_epu16(magnitude, w);
        const __m512i low = _mm512_mullo_epi16(magnitude, w);
        const __m512i step
            = _mm512_add_epi16(_mm512_slli_epi16(high, 8), _mm512_srli_epi16(_mm512_avg_epu16(low, Set16(126)), 7));
        return _mm512_mask_sub_epi16(_mm512_add_epi16(d, step), _mm512_cmpneq_epi16_mask(top, s), d, step);
    }

    // The colour words (bg, ra) of PaintCellLerp256 for w 1..255, as the AVX2 form has them.
    PX_AVX512W inline void LerpColour(const Planes& c, const Planes& o, __m512i w, __m512i* bg, __m512i* ra)
    {
        const __m512i zero = _mm512_setzero_si512(), half = Set16(127);
        const __m512i ca = High(c.ra), oa = High(o.ra);
        const __mmask32 caZero = _mm512_cmpeq_epi16_mask(ca, zero), oaZero = _mm512_cmpeq_epi16_mask(oa, zero);
        const __mmask32 same = _mm512_cmpeq_epi16_mask(c.bg, o.bg) & _mm512_cmpeq_epi16_mask(Low(c.ra), Low(o.ra));
        // The alpha of every case is one move of ca toward oa with its own rounding: truncated (0) where
        // both are covered or the cell is bare, (w oa) >> 8; rounded (127) for the same colour; and a bare
        // other's fade (ca (256 - w)) >> 8, which is ca - ceil(ca w / 256), with 255.
        const __m512i rounding = _mm512_mask_mov_epi16(
            _mm512_maskz_mov_epi16(static_cast<__mmask32>(~caZero & same), half), oaZero, Set16(255));
        const __m512i alpha = Move8(ca, oa, w, rounding);
        const __m512i mixedBG = Join(Move8(Low(c.bg), Low(o.bg), w, zero), Move8(High(c.bg), High(o.bg), w, zero));
        const __m512i mixedR = Move8(Low(c.ra), Low(o.ra), w, zero);
        const __mmask32 take = static_cast<__mmask32>(caZero & ~oaZero);
        *bg = Select(take, o.bg, Select(oaZero, c.bg, mixedBG));
        *ra = Join(Select(take, Low(o.ra), Select(oaZero, Low(c.ra), mixedR)), alpha);
    }

    PX_AVX512W inline Planes Choose(__mmask32 mask, const Planes& yes, const Planes& no)
    {
        return { Select(mask, yes.bg, no.bg), Select(mask, yes.ra, no.ra), Select(mask, yes.t, no.t),
            Select(mask, yes.sm, no.sm) };
    }

    // PaintCellLerp256 of thirty-two cells by the lanes' weights, each 1..255.
    PX_AVX512W inline Planes LerpInner(const Planes& c, const Planes& o, __m512i inner)
    {
        Planes out;
        LerpColour(c, o, inner, &out.bg, &out.ra);
        out.t = Move16(c.t, o.t, inner);
        const __m512i sheenMask = Set16(0xFE);
        const __m512i sheen = _mm512_or_si512(
            _mm512_and_si512(
                Move8(_mm512_and_si512(c.sm, sheenMask), _mm512_and_si512(o.sm, sheenMask), inner, Set16(127)),
                sheenMask),
            _mm512_and_si512(c.sm, Set16(1)));
        out.sm = Join(sheen, Move8(High(c.sm), High(o.sm), inner, Set16(127)));
        return out;
    }

    // The weights clamped to 1..255, as LerpInner takes them.
    PX_AVX512W inline __m512i Inner(__m512i w)
    {
        return _mm512_max_epi16(_mm512_min_epi16(w, Set16(255)), Set16(1));
    }

    // PaintCellLerp256 of thirty-two cells by the lanes' weights 0..256: 0 keeps the cell, 256 copies
    // the other.
    PX_AVX512W inline Planes Lerp(const Planes& c, const Planes& o, __m512i w)
    {
        const Planes out = LerpInner(c, o, Inner(w));
        const __mmask32 none = _mm512_cmpeq_epi16_mask(w, _mm512_setzero_si512());
        const __mmask32 whole = _mm512_cmpgt_epi16_mask(w, Set16(255));
        return Choose(none, c, Choose(whole, o, out));
    }

    // The marker's four words, spread once per row.
    PX_AVX512W inline Planes MarkerPlanes(PaintCell marker)
    {
        return { Set16(static_cast<int32_t>(marker.colour & 0xFFFF)), Set16(static_cast<int32_t>(marker.colour >> 16)),
            Set16(marker.thickness), Set16(marker.sheen | (marker.metal << 8)) };
    }

    // The lanes where all four words equal the marker's.
    PX_AVX512W inline __mmask32 IsMarker(const Planes& c, const Planes& marker)
    {
        return _mm512_cmpeq_epi16_mask(c.bg, marker.bg) & _mm512_cmpeq_epi16_mask(c.ra, marker.ra)
            & _mm512_cmpeq_epi16_mask(c.t, marker.t) & _mm512_cmpeq_epi16_mask(c.sm, marker.sm);
    }

    // The cell of each lane in the transpose's order.
    PX_AVX512W inline __m512i Order()
    {
        return _mm512_set_epi16(31, 30, 23, 22, 15, 14, 7, 6, 29, 28, 21, 20, 13, 12, 5, 4, 27, 26, 19, 18, 11, 10, 3,
            2, 25, 24, 17, 16, 9, 8, 1, 0);
    }

    // The lanes (in the transpose's order) of the cells at or past first within a group of thirty-two.
    PX_AVX512W inline __mmask32 LanesFrom(int32_t first)
    {
        return _mm512_cmpgt_epi16_mask(Order(), Set16(first - 1));
    }

    // One group of thirty-two pick-up cells at i, changing only the lanes of live. The row's weight is
    // the same in every lane: inner (1..255) mixes without the cases of 0 and 256.
    template<bool inner>
    PX_AVX512W inline __attribute__((always_inline)) void PickUpThirtyTwo(
        PaintCell* patch, const PaintCell* source, int32_t i, __m512i w, __mmask32 live, const Planes& marker)
    {
        const __m512i zero = _mm512_setzero_si512();
        const Planes carried = LoadPlanes(patch + i);
        const Planes from = source ? LoadPlanes(source + i) : Planes { zero, zero, zero, zero };
        const Planes mixed
            = Choose(IsMarker(carried, marker), from, inner ? LerpInner(carried, from, w) : Lerp(carried, from, w));
        StorePlanes(patch + i, Choose(live, mixed, carried));
    }

    // The groups of a pick-up row of at least thirty-two cells: whole groups of thirty-two, then the last
    // group from count - 32 with only its cells past the whole groups changed, as the other forms take it.
    template<bool inner>
    PX_AVX512W void PickUpGroups(PaintCell* patch, const PaintCell* source, int32_t count, __m512i w, PaintCell marker)
    {
        const Planes markers = MarkerPlanes(marker);
        const int32_t whole = count & ~31;
        for (int32_t i = 0; i < whole; i += 32)
            PickUpThirtyTwo<inner>(patch, source, i, w, 0xFFFFFFFFu, markers);
        if (whole < count)
            PickUpThirtyTwo<inner>(patch, source, count - 32, w, LanesFrom(whole - (count - 32)), markers);
    }

} // namespace

PX_AVX512W int32_t PickUpRowWordsAVX512(
    PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    if (count < 32)
        return 0;
    const __m512i w = Set16(static_cast<int32_t>(weight));
    if (weight >= 1 && weight <= 255)
        PickUpGroups<true>(patch, source, count, w, marker);
    else
        PickUpGroups<false>(patch, source, count, w, marker);
    return count;
}

PX_AVX512W void PickUpPiecesWordsAVX512(const SPickUpPiece* pieces, int32_t count, uint32_t weight, PaintCell marker)
{
    const __m512i w = Set16(static_cast<int32_t>(weight));
    if (weight >= 1 && weight <= 255) {
        for (int32_t k = 0; k < count; ++k)
            PickUpGroups<true>(pieces[k].patch, pieces[k].source, pieces[k].count, w, marker);
    } else {
        for (int32_t k = 0; k < count; ++k)
            PickUpGroups<false>(pieces[k].patch, pieces[k].source, pieces[k].count, w, marker);
    }
}

namespace {

    // nearest(v) for lanes whose value lies in 0 ... 16384 (others give what cvtt gives for v + 0.5).
    // Adding 0.5 and truncating is exact there but for one value, checked over every float of the
    // range: the greatest float below 0.5, whose sum rounds up to 1.
    PX_AVX512W inline __m512i NearestNonNegative(__m512 v)
    {
        const __m512i i = _mm512_cvttps_epi32(_mm512_add_ps(v, _mm512_set1_ps(0.5f)));
        const __mmask16 below = _mm512_cmp_ps_mask(v, _mm512_set1_ps(0.49999997f), _CMP_EQ_OQ);
        return _mm512_mask_mov_epi32(i, below, _mm512_setzero_si512());
    }

    // The falloff indices of sixteen columns in order (their terms t), and the lanes inside the disc
    // (!(q >= 1), as the baseline tests it) among live; a lane outside holds index 0.
    struct Indices16 {
        __m512i index;
        __mmask16 inside;
    };

    PX_AVX512W inline Indices16 FalloffIndices(__m512 t, float qyy, __mmask16 live)
    {
        const __m512 q = _mm512_add_ps(t, _mm512_set1_ps(qyy));
        const __mmask16 inside = live & _mm512_cmp_ps_mask(q, _mm512_set1_ps(1.0f), _CMP_NGE_UQ);
        if (inside == 0)
            return { _mm512_setzero_si512(), 0 };
        // q lies in 0 ... 1 - 2^-24 inside, so its index lies in 0 ... 9999; a NaN q (inside by the test
        // above, as in the baseline) gives cvtt's least value, which the bound at 0 makes index 0.
        const __m512i index
            = _mm512_max_epi32(NearestNonNegative(_mm512_mul_ps(q, _mm512_set1_ps(9999.0f))), _mm512_setzero_si512());
        return { index, inside };
    }

    // Sixteen weights in the low words of 32-bit lanes, -1 in every lane that mixes nothing (outside,
    // past the row, or s not above 0): what each lane inside reads at its index in the weights table
    // when one is given (a 32-bit read whose low half is the entry, -1 where nothing is mixed), else
    // its weight worked out from its falloff entry.
    PX_AVX512W inline __m512i WeightsAt(const Indices16& at, const SDepositRow& row)
    {
        const __m512i none = _mm512_set1_epi32(-1);
        if (at.inside == 0)
            return none;
        if (row.weights)
            return _mm512_mask_i32gather_epi32(none, at.inside, at.index, row.weights, 2);
        return _mm512_castps_si512(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), at.inside, at.index, row.falloff, 4));
    }

    // The weights of what WeightsAt read from the falloff (the table's are read as they are).
    PX_AVX512W inline __m512i WorkedOut(__m512i read, __mmask16 inside, const SDepositRow& row)
    {
        const __m512 f = _mm512_castsi512_ps(read);
        // min(1, K f) as std::min(1.0f, v) takes it: v where v < 1, else 1.
        const __m512 s = _mm512_min_ps(_mm512_mul_ps(_mm512_set1_ps(row.deposit), f), _mm512_set1_ps(1.0f));
        const __mmask16 positive = _mm512_cmp_ps_mask(s, _mm512_setzero_ps(), _CMP_GT_OQ);
        const __m512i w = NearestNonNegative(_mm512_mul_ps(_mm512_set1_ps(256.0f), s));
        return _mm512_mask_mov_epi32(_mm512_set1_epi32(-1), static_cast<__mmask16>(inside & positive), w);
    }

    // The weights of count halves: all the reads first, so that the falloff's table reads overlap, then
    // the worked-out weights where the row has no table.
    PX_AVX512W inline void ReadWeights(const Indices16* indices, __m512i* reads, int32_t count, const SDepositRow& row)
    {
        for (int32_t k = 0; k < count; ++k)
            reads[k] = WeightsAt(indices[k], row);
        if (!row.weights) {
            for (int32_t k = 0; k < count; ++k) {
                if (indices[k].inside != 0)
                    reads[k] = WorkedOut(reads[k], indices[k].inside, row);
            }
        }
    }

    // The low words of two halves' weights (columns 0-15 and 16-31 of a group) in the transpose's
    // order: lane L takes column Order()[L], the low word 2 Order()[L] of the pair. Weights are at most
    // 256, so narrowing them to 16 bits keeps them; -1 stays -1.
    PX_AVX512W inline __m512i Narrowed(__m512i a, __m512i b)
    {
        return _mm512_permutex2var_epi16(a, _mm512_slli_epi16(Order(), 1), b);
    }

    // Mixes thirty-two cells at i by their weights w (the transpose's order, -1 where nothing is mixed);
    // the columns mixed, relative to the row's first, join left and right in 16-bit lanes (a lane whose
    // weight rounded to 0 counts as mixed and keeps its cell).
    PX_AVX512W inline void MixThirtyTwo(PaintCell* cells, const PaintCell* patch, int32_t i, __m512i w,
        const Planes& marker, __m512i* left, __m512i* right)
    {
        const __mmask32 mixes = _mm512_cmpgt_epi16_mask(w, Set16(-1));
        if (mixes == 0)
            return;
        const Planes carried = LoadPlanes(patch + i);
        const __mmask32 active = static_cast<__mmask32>(mixes & ~IsMarker(carried, marker));
        if (active == 0)
            return;
        const Planes cell = LoadPlanes(cells + i);
        Planes out = LerpInner(cell, carried, Inner(w));
        const __mmask32 whole = _mm512_cmpgt_epi16_mask(w, Set16(255));
        if (whole != 0)
            out = Choose(whole, carried, out);
        const __mmask32 changed = active & ~_mm512_cmpeq_epi16_mask(w, _mm512_setzero_si512());
        StorePlanes(cells + i, Choose(changed, out, cell));
        const __m512i columns = _mm512_add_epi16(Order(), Set16(i));
        *left = _mm512_mask_min_epu16(*left, active, *left, columns);
        *right = _mm512_mask_max_epu16(*right, active, *right, columns);
    }

    // The least and greatest of thirty-two 16-bit lanes.
    PX_AVX512W inline int32_t LeastWord(__m512i v)
    {
        return _mm512_reduce_min_epi32(_mm512_min_epu32(
            _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1))));
    }

    PX_AVX512W inline int32_t GreatestWord(__m512i v)
    {
        return _mm512_reduce_max_epi32(_mm512_max_epu32(
            _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1))));
    }

    // The cells of a long row's stretches (DepositRowWordsAVX512): a row of at most kSpanCells + 32
    // cells has its columns relative to its first in 16-bit lanes, below the 0xFFFF that marks none.
    constexpr int32_t kSpanCells = kPieceCells;

} // namespace

PX_AVX512W int32_t DepositRowWordsAVX512(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    // A long row in stretches of whole groups, the last of more than thirty-two cells: the same groups
    // as the row's, so that each stretch's columns fit 16-bit lanes.
    if (count < 32)
        return 0;
    // Each stretch is a piece of the pieces' stream, whose batches then come from that piece alone.
    int32_t done = 0;
    for (; count - done > kSpanCells + 32; done += kSpanCells) {
        const SDepositPiece span { cells + done, patch + done, x0 + done, kSpanCells, row.qyy, mixed };
        DepositPiecesWordsAVX512(&span, 1, row);
    }
    const SDepositPiece last { cells + done, patch + done, x0 + done, count - done, row.qyy, mixed };
    DepositPiecesWordsAVX512(&last, 1, row);
    return count;
}

namespace {

    // The columns a piece mixed (left and right relative to its first column, 0xFFFF in every lane when
    // none) joined to its record.
    PX_AVX512W inline void HandColumns(const SDepositPiece& piece, __m512i left, __m512i right)
    {
        const int32_t l = LeastWord(left), r = GreatestWord(right);
        if (l == 0xFFFF)
            return;
        SMixedColumns* mixed = piece.mixed;
        mixed->left = piece.x0 + l < mixed->left ? piece.x0 + l : mixed->left;
        mixed->right = piece.x0 + r > mixed->right ? piece.x0 + r : mixed->right;
    }

} // namespace

PX_AVX512W void DepositPiecesWordsAVX512(const SDepositPiece* pieces, int32_t count, const SDepositRow& row)
{
    // Whole groups of thirty-two, then each piece's last group from count - 32 as the pick-up takes it,
    // piece after piece in one stream. The groups are taken a batch at a time: first every group's
    // falloff indices, then every lookup one after another (so that they overlap, none held up by the
    // arithmetic of the one before), then each group weighed and mixed; a batch may hold groups of
    // several pieces. A group is mixed after the groups before it were stored, as a piece's last group's
    // lanes left alone need. A group's columns are read in order, and its weights narrowed into the
    // transpose's order. The columns mixed are gathered in the lanes for the piece in hand and handed to
    // its record when the stream moves on.
    constexpr int32_t kBatch = kDepositBatchGroups;
    Indices16 indices[2 * kBatch];
    __m512i reads[2 * kBatch];
    int32_t starts[kBatch];
    int32_t owners[kBatch];
    const Planes markers = MarkerPlanes(row.marker);
    __m512i left = Set16(0xFFFF), right = Set16(0);
    int32_t current = -1;
    for (int32_t piece = 0, i = 0; piece < count;) {
        int32_t n = 0;
        for (; n < kBatch && piece < count; ++n) {
            const SDepositPiece& p = pieces[piece];
            const int32_t whole = p.count & ~31;
            const bool last = i >= whole;
            const int32_t at = last ? p.count - 32 : i;
            const uint32_t live = last ? 0xFFFFFFFFu << (whole - at) : 0xFFFFFFFFu;
            const float* terms = row.columnTerms + (p.x0 + at - row.termsLeft);
            indices[2 * n] = FalloffIndices(_mm512_loadu_ps(terms), p.qyy, static_cast<__mmask16>(live));
            indices[2 * n + 1] = FalloffIndices(_mm512_loadu_ps(terms + 16), p.qyy, static_cast<__mmask16>(live >> 16));
            starts[n] = at;
            owners[n] = piece;
            i += 32;
            if (i >= p.count) {
                ++piece;
                i = 0;
            }
        }
        ReadWeights(indices, reads, 2 * n, row);
        for (int32_t g = 0; g < n; ++g) {
            if (owners[g] != current) {
                if (current >= 0)
                    HandColumns(pieces[current], left, right);
                current = owners[g];
                left = Set16(0xFFFF);
                right = Set16(0);
            }
            const SDepositPiece& p = pieces[current];
            const __m512i w = Narrowed(reads[2 * g], reads[2 * g + 1]);
            MixThirtyTwo(p.cells, p.patch, starts[g], w, markers, &left, &right);
        }
    }
    if (current >= 0)
        HandColumns(pieces[current], left, right);
}

} // namespace smearrows

#endif
