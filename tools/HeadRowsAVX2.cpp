#include <tools/HeadRows.h>

#if defined(PX_HEAD_ROWS_AVX2)

#include <tools/LanesAVX2.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>

// Compiled for AVX2 alone: the baseline's steps on eight 32-bit lanes (the filter) and on four double
// lanes (the window mix); see the header.
#define PX_AVX2 PX_TOOLS_AVX2

namespace headrows {

using lanes::LoadInts;
using lanes::SplatInt;
using lanes::StoreInts;

namespace {

    // The head split into one array per value, each entry one on: entry 0 a record without alpha (the
    // first record's missing neighbour) and entry kHeadCells + 1 the last record again (its own next).
    // The channels are held as the record's colour weight 257 x alpha times the channel (below 2^24): each
    // record's three products are made once, where every output reading it as a neighbour would make them
    // again.
    struct SplitHead {
        static constexpr int32_t kSize = kHeadCells + 8;
        alignas(32) int32_t alpha[kSize];
        alignas(32) int32_t red[kSize];
        alignas(32) int32_t green[kSize];
        alignas(32) int32_t blue[kSize];
        alignas(32) int32_t load[kSize];
        alignas(32) int32_t sheen[kSize];
        alignas(32) int32_t metal[kSize];
        alignas(32) int32_t deposit[kSize];
    };

    // The entries 0, 2, 4, 6 | 1, 3, 5, 7 of v put in order.
    PX_AVX2 inline __m256i InOrder(__m256 v)
    {
        return _mm256_permutevar8x32_epi32(_mm256_castps_si256(v), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    // Whether every sheen and metal of head lies below 2^22 (then split holds the head). Eight records a
    // step: their four words transposed into one register each (every 128-bit half holds one record of
    // the four loaded, so the halves are transposed as four by four and their entries put in order).
    PX_AVX2 bool Split(const CHeadRecord* head, SplitHead* split)
    {
        static_assert(kHeadCells % 8 == 0 && sizeof(CHeadRecord) == 16);
        const float* words = reinterpret_cast<const float*>(head);
        const __m256i byte = SplatInt(0xFF);
        __m256i wide = _mm256_setzero_si256();
        for (int32_t base = 0; base < kHeadCells; base += 8) {
            const float* w = words + 4 * base;
            const __m256 h0 = _mm256_loadu_ps(w), h1 = _mm256_loadu_ps(w + 8);
            const __m256 h2 = _mm256_loadu_ps(w + 16), h3 = _mm256_loadu_ps(w + 24);
            const __m256 t0 = _mm256_unpacklo_ps(h0, h1), t1 = _mm256_unpackhi_ps(h0, h1);
            const __m256 t2 = _mm256_unpacklo_ps(h2, h3), t3 = _mm256_unpackhi_ps(h2, h3);
            const __m256i colour = InOrder(_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
            const __m256i thickness = InOrder(_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
            const __m256i sheen = InOrder(_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
            const __m256i metal = InOrder(_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)));
            const int32_t at = base + 1;
            const __m256i alpha = _mm256_srli_epi32(colour, 24);
            const __m256i weight = _mm256_add_epi32(_mm256_slli_epi32(alpha, 8), alpha);
            StoreInts(split->alpha + at, alpha);
            StoreInts(
                split->red + at, _mm256_mullo_epi32(weight, _mm256_and_si256(_mm256_srli_epi32(colour, 16), byte)));
            StoreInts(
                split->green + at, _mm256_mullo_epi32(weight, _mm256_and_si256(_mm256_srli_epi32(colour, 8), byte)));
            StoreInts(split->blue + at, _mm256_mullo_epi32(weight, _mm256_and_si256(colour, byte)));
            StoreInts(split->load + at, _mm256_srli_epi32(thickness, 16));
            StoreInts(split->deposit + at, _mm256_and_si256(thickness, SplatInt(0xFFFF)));
            StoreInts(split->sheen + at, sheen);
            StoreInts(split->metal + at, metal);
            wide = _mm256_or_si256(wide, _mm256_or_si256(sheen, metal));
        }
        // Entry 0: no record (no alpha); entry kHeadCells + 1: the last record again.
        for (int32_t* values :
            { split->alpha, split->red, split->green, split->blue, split->load, split->sheen, split->metal }) {
            values[0] = 0;
            values[kHeadCells + 1] = values[kHeadCells];
        }
        return _mm256_testz_si256(_mm256_srli_epi32(wide, 22), _mm256_srli_epi32(wide, 22)) != 0;
    }

    // The three entries of one value a group of outputs reads: the previous records, their own and the
    // next ones.
    struct Taps {
        __m256i left, centre, right;
    };

    PX_AVX2 inline Taps TapsAt(const int32_t* values, int32_t i)
    {
        return { LoadInts(values + i), LoadInts(values + i + 1), LoadInts(values + i + 2) };
    }

    // 2 x centre + the neighbours that take part (their masks all ones); with kEvery both take part.
    template<bool kEvery> PX_AVX2 inline __m256i Weighted(const Taps& v, __m256i takesLeft, __m256i takesRight)
    {
        if constexpr (kEvery)
            return _mm256_add_epi32(_mm256_add_epi32(v.centre, v.centre), _mm256_add_epi32(v.left, v.right));
        return _mm256_add_epi32(_mm256_add_epi32(v.centre, v.centre),
            _mm256_add_epi32(_mm256_and_si256(v.left, takesLeft), _mm256_and_si256(v.right, takesRight)));
    }

} // namespace

namespace {

    // What one group of outputs divides by: the weights' sum (4 with both neighbours, else 3) and the
    // colour weight 257 x the alpha sum (257 in its place where it is 0, those quotients then cleared),
    // with the colour weight's single-precision reciprocal, which the three channels share.
    struct Divisors {
        __m256i both;
        __m256i halfWeight;
        __m256i noWeight;
        __m256i colourWeight;
        __m256 reciprocal;
    };

    // n / 3 for 0 <= n <= 3 x 2^22 - 2 (a sum of weight 3 of values below 2^22, plus 1): n (exact as a
    // float) times the single-precision 1/3, truncated. That factor lies above 1/3, so the product never
    // falls below floor(n / 3), and its excess (n x 1e-8) stays under what would round the product of n =
    // 3k + 2 up to k + 1 throughout that range (the first such n is 12582914). A multiplication where a
    // division would take several times as long; lanes whose sum has weight 4 take the quarter instead.
    PX_AVX2 inline __m256i Third(__m256i n)
    {
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(1.0f / 3.0f)));
    }

    // n / d for 0 <= n < 2^28 and 257 <= d < 2^18 from d's reciprocal r (1 / d in single precision): n and
    // r are each off by at most 2^-24 of themselves, so with a quotient below 2^20 the truncated product
    // lies within one of it, and one step either way by the remainder gives it (the smoothing's colour
    // quotients are bytes).
    PX_AVX2 inline __m256i QuotientBy(__m256i n, __m256i d, __m256 r)
    {
        __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), r));
        const __m256i rest = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
        q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), rest));
        return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, _mm256_sub_epi32(d, SplatInt(1))));
    }

    // sum / the weights' sum, rounded to nearest (a sum of weight 3 below 3 x 2^22: values below 2^22). With
    // kEvery every sum has weight 4.
    template<bool kEvery> PX_AVX2 inline __m256i ByWeight(const Divisors& d, __m256i sum)
    {
        const __m256i quarter = _mm256_srli_epi32(_mm256_add_epi32(sum, SplatInt(2)), 2);
        if constexpr (kEvery)
            return quarter;
        const __m256i third = Third(_mm256_add_epi32(sum, SplatInt(1)));
        return _mm256_blendv_epi8(third, quarter, d.both);
    }

    // A channel's weighted sum by the colour weight, rounded to nearest (0 without weight), from the
    // records' weighted channels (a neighbour without alpha weighs 0, so it adds nothing unmasked). With
    // kEvery every lane has weight.
    template<bool kEvery> PX_AVX2 inline __m256i ByColour(const Divisors& d, const int32_t* weighted, int32_t i)
    {
        const Taps c = TapsAt(weighted, i);
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(c.centre, 1), c.left), c.right);
        const __m256i q = QuotientBy(_mm256_add_epi32(sum, d.halfWeight), d.colourWeight, d.reciprocal);
        if constexpr (kEvery)
            return q;
        return _mm256_andnot_si256(d.noWeight, q);
    }

    // Eight records from their four words in order, written over head[0..7] but where stays is set (those
    // records left as they are): the words transposed back within each 128-bit half (records 0 and 4, 1
    // and 5, ...), whose halves then pair records 0 and 1, 2 and 3, and so on.
    template<bool kEvery>
    PX_AVX2 inline void StoreGroup(
        CHeadRecord* head, __m256i colour, __m256i thickness, __m256i sheen, __m256i metal, __m256i stays)
    {
        const __m256i ct0 = _mm256_unpacklo_epi32(colour, thickness), ct1 = _mm256_unpackhi_epi32(colour, thickness);
        const __m256i sm0 = _mm256_unpacklo_epi32(sheen, metal), sm1 = _mm256_unpackhi_epi32(sheen, metal);
        const __m256i r04 = _mm256_unpacklo_epi64(ct0, sm0), r15 = _mm256_unpackhi_epi64(ct0, sm0);
        const __m256i r26 = _mm256_unpacklo_epi64(ct1, sm1), r37 = _mm256_unpackhi_epi64(ct1, sm1);
        const __m256i pairs[4] = { _mm256_permute2x128_si256(r04, r15, 0x20), _mm256_permute2x128_si256(r26, r37, 0x20),
            _mm256_permute2x128_si256(r04, r15, 0x31), _mm256_permute2x128_si256(r26, r37, 0x31) };
        __m256i* out = reinterpret_cast<__m256i*>(head);
        if constexpr (kEvery) {
            // No record stays.
            for (int32_t k = 0; k < 4; ++k)
                _mm256_storeu_si256(out + k, pairs[k]);
            return;
        }
        for (int32_t k = 0; k < 4; ++k) {
            // Records 2k and 2k + 1: each one's stays lane over its four words.
            const __m256i keep = _mm256_permutevar8x32_epi32(
                stays, _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1, 2 * k + 1, 2 * k + 1));
            _mm256_storeu_si256(out + k, _mm256_blendv_epi8(pairs[k], _mm256_loadu_si256(out + k), keep));
        }
    }

} // namespace

namespace {

    // The eight outputs of records i .. i + 7 (split's entries i + 1 .. i + 8), alpha their alpha taps and
    // takesLeft and takesRight the lanes whose neighbours have alpha. With kEvery every lane's neighbours
    // both have alpha (a head's usual group away from its first record and its gaps): then every sum has
    // weight 4, every colour weight is at least 4 x 257 and no record stays, so the steps for the other
    // cases fall away with the same values.
    template<bool kEvery>
    PX_AVX2 inline void SmoothGroup(
        CHeadRecord* head, const SplitHead& split, int32_t i, const Taps& alpha, __m256i takesLeft, __m256i takesRight)
    {
        const __m256i zero = _mm256_setzero_si256();
        // A neighbour without alpha adds nothing to the alpha and the alpha-weighted channels.
        const __m256i alphaSum
            = _mm256_add_epi32(_mm256_add_epi32(alpha.centre, alpha.centre), _mm256_add_epi32(alpha.left, alpha.right));
        const __m256i colourWeight = _mm256_add_epi32(_mm256_slli_epi32(alphaSum, 8), alphaSum);
        __m256i noWeight = zero;
        __m256i divisor = colourWeight;
        if constexpr (!kEvery) {
            noWeight = _mm256_cmpeq_epi32(colourWeight, zero);
            divisor = _mm256_blendv_epi8(colourWeight, SplatInt(257), noWeight);
        }
        const Divisors d { _mm256_and_si256(takesLeft, takesRight), _mm256_srli_epi32(colourWeight, 1), noWeight,
            divisor, _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(divisor)) };
        const __m256i packed = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ByWeight<kEvery>(d, alphaSum), 24),
                                                   _mm256_slli_epi32(ByColour<kEvery>(d, split.red, i), 16)),
            _mm256_or_si256(
                _mm256_slli_epi32(ByColour<kEvery>(d, split.green, i), 8), ByColour<kEvery>(d, split.blue, i)));
        const __m256i thickness = _mm256_or_si256(
            _mm256_slli_epi32(ByWeight<kEvery>(d, Weighted<kEvery>(TapsAt(split.load, i), takesLeft, takesRight)), 16),
            LoadInts(split.deposit + i + 1));
        const __m256i sheen = ByWeight<kEvery>(d, Weighted<kEvery>(TapsAt(split.sheen, i), takesLeft, takesRight));
        const __m256i metal = ByWeight<kEvery>(d, Weighted<kEvery>(TapsAt(split.metal, i), takesLeft, takesRight));
        // A record whose neighbours both lack alpha stays as it is.
        const __m256i stays = _mm256_andnot_si256(_mm256_or_si256(takesLeft, takesRight), SplatInt(-1));
        StoreGroup<kEvery>(head + i, packed, thickness, sheen, metal, stays);
    }

} // namespace

PX_AVX2 bool SmoothAVX2(CHeadRecord* head)
{
    SplitHead split;
    if (!Split(head, &split))
        return false;
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t i = 0; i < kHeadCells; i += 8) {
        const Taps alpha = TapsAt(split.alpha, i);
        const __m256i takesLeft = _mm256_xor_si256(_mm256_cmpeq_epi32(alpha.left, zero), SplatInt(-1));
        const __m256i takesRight = _mm256_xor_si256(_mm256_cmpeq_epi32(alpha.right, zero), SplatInt(-1));
        if (_mm256_movemask_epi8(_mm256_and_si256(takesLeft, takesRight)) == -1)
            SmoothGroup<true>(head, split, i, alpha, takesLeft, takesRight);
        else
            SmoothGroup<false>(head, split, i, alpha, takesLeft, takesRight);
    }
    return true;
}

namespace {

    PX_AVX2 inline __m256d SplatDouble(double v)
    {
        return _mm256_set1_pd(v);
    }

    // Where mask is set, yes; else no.
    PX_AVX2 inline __m256d PickDouble(__m256d mask, __m256d yes, __m256d no)
    {
        return _mm256_blendv_pd(no, yes, mask);
    }

    // ByteOf on four lanes: NaN and below 0 give 0, from 254.5 up 255, else trunc(value + 0.5).
    PX_AVX2 inline __m128i Bytes(__m256d value)
    {
        const __m256d x = _mm256_add_pd(value, SplatDouble(0.5));
        __m256d y = PickDouble(_mm256_cmp_pd(x, SplatDouble(255.0), _CMP_GE_OQ), SplatDouble(255.0), x);
        y = _mm256_and_pd(_mm256_cmp_pd(value, _mm256_setzero_pd(), _CMP_GE_OQ), y);
        return _mm256_cvttpd_epi32(y);
    }

    // WordOf on four lanes: NaN and below 0 give 0, from 4294967294.5 up 0xFFFFFFFF, else trunc(value +
    // 0.5); from 2^31 on converted less 2^31 (exact in doubles) with the top bit put back.
    PX_AVX2 inline __m128i Words(__m256d value)
    {
        __m256d y = _mm256_add_pd(value, SplatDouble(0.5));
        y = _mm256_and_pd(_mm256_cmp_pd(value, _mm256_setzero_pd(), _CMP_GE_OQ), y);
        y = _mm256_min_pd(y, SplatDouble(4294967295.0));
        const __m256d high = _mm256_cmp_pd(y, SplatDouble(2147483648.0), _CMP_GE_OQ);
        y = PickDouble(high, _mm256_sub_pd(y, SplatDouble(2147483648.0)), y);
        const __m128i top = _mm_slli_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(high, SplatDouble(1.0))), 31);
        return _mm_or_si128(_mm256_cvttpd_epi32(y), top);
    }

    // One field of the window's two tables at every lane's weights: keep x first + take x second.
    PX_AVX2 inline __m256d Lerp(__m256d keep, __m256d take, double first, double second)
    {
        return _mm256_add_pd(_mm256_mul_pd(keep, SplatDouble(first)), _mm256_mul_pd(take, SplatDouble(second)));
    }

} // namespace

namespace {

    // Whether every value of both tables lies in 0 <= v < 2^30: then every lane's mix lies in 0 <= v <
    // 2^31 (its weights lie in 0..1 and sum to 1 exactly), so neither the zero nor the word limit can be
    // met and only the byte limit is left. Each table's eight values in two registers (TableValues' order,
    // the weight first, which is not checked), compared at once: ordered compares, so NaN is not plain.
    PX_AVX2 bool PlainValues(const Window& window)
    {
        static_assert(sizeof(TableValues) == 8 * sizeof(double));
        const __m256d zero = _mm256_setzero_pd(), limit = SplatDouble(1073741824.0);
        const __m256d weightLane = _mm256_castsi256_pd(_mm256_setr_epi64x(-1, 0, 0, 0));
        __m256d plain = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        for (const TableValues& table : window.values) {
            for (int32_t half = 0; half < 2; ++half) {
                const __m256d v = _mm256_loadu_pd(&table.weight + 4 * half);
                __m256d in = _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, limit, _CMP_LT_OQ));
                if (half == 0)
                    in = _mm256_or_pd(in, weightLane);
                plain = _mm256_and_pd(plain, in);
            }
        }
        return _mm256_movemask_pd(plain) == 0xF;
    }

    // Bytes and Words for mixes known to lie in 0 <= v < 2^30 (PlainValues).
    PX_AVX2 inline __m128i PlainBytes(__m256d value)
    {
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(value, SplatDouble(0.5)), SplatDouble(255.0)));
    }

    PX_AVX2 inline __m128i PlainWords(__m256d value)
    {
        return _mm256_cvttpd_epi32(_mm256_add_pd(value, SplatDouble(0.5)));
    }

    // The four records of one group from its mixed values, through Bytes and Words (wide: any value) or
    // their plain forms.
    template<bool kPlain> struct Convert {
        PX_AVX2 static __m128i Byte(__m256d v) { return kPlain ? PlainBytes(v) : Bytes(v); }
        PX_AVX2 static __m128i Word(__m256d v) { return kPlain ? PlainWords(v) : Words(v); }
    };

    template<bool kPlain>
    PX_AVX2 int32_t MixGroups(CHeadRecord* out, const Window& window, const float* t, int32_t count)
    {
        using C = Convert<kPlain>;
        const TableValues& a = window.values[0];
        const TableValues& b = window.values[1];
        const bool both = window.has[0] && window.has[1];
        const bool one = window.has[0] != window.has[1];
        const TableValues& only = window.values[window.has[0] ? 0 : 1];
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            // The mix limited to 0..1, NaN 0; and its two weights.
            __m128 mix = _mm_loadu_ps(t + i);
            mix = _mm_and_ps(_mm_cmpgt_ps(mix, _mm_setzero_ps()), mix);
            mix = _mm_min_ps(mix, _mm_set1_ps(1.0f));
            const __m256d take = _mm256_cvtps_pd(mix);
            const __m256d keep = _mm256_sub_pd(SplatDouble(1.0), take);
            __m256d alpha = _mm256_setzero_pd(), red = alpha, green = alpha, blue = alpha, thickness = alpha,
                    sheen = alpha, metal = alpha;
            if (both) {
                alpha = Lerp(keep, take, a.alpha, b.alpha);
                red = Lerp(keep, take, a.red, b.red);
                green = Lerp(keep, take, a.green, b.green);
                blue = Lerp(keep, take, a.blue, b.blue);
                thickness = Lerp(keep, take, a.thickness, b.thickness);
                sheen = Lerp(keep, take, a.sheen, b.sheen);
                metal = Lerp(keep, take, a.metal, b.metal);
            } else if (one) {
                const __m256d k = window.has[0] ? keep : take;
                alpha = _mm256_mul_pd(SplatDouble(only.alpha), k);
                red = SplatDouble(only.red);
                green = SplatDouble(only.green);
                blue = SplatDouble(only.blue);
                thickness = _mm256_mul_pd(SplatDouble(only.thickness), k);
                sheen = _mm256_mul_pd(SplatDouble(only.sheen), k);
                metal = _mm256_mul_pd(SplatDouble(only.metal), k);
            }
            const __m128i alphaBytes = C::Byte(alpha);
            const __m128i colour
                = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(alphaBytes, 24), _mm_slli_epi32(C::Byte(red), 16)),
                    _mm_or_si128(_mm_slli_epi32(C::Byte(green), 8), C::Byte(blue)));
            const __m128i noAlpha = _mm_cmpeq_epi32(alphaBytes, _mm_setzero_si128());
            const __m128i thick = _mm_andnot_si128(noAlpha, _mm_and_si128(C::Word(thickness), _mm_set1_epi32(0xFFFF)));
            // Four records of four words: the four value vectors transposed.
            const __m128i sheens = C::Word(sheen), metals = C::Word(metal);
            const __m128i cs0 = _mm_unpacklo_epi32(colour, thick), cs1 = _mm_unpackhi_epi32(colour, thick);
            const __m128i sm0 = _mm_unpacklo_epi32(sheens, metals), sm1 = _mm_unpackhi_epi32(sheens, metals);
            __m128i* records = reinterpret_cast<__m128i*>(out + i);
            _mm_storeu_si128(records, _mm_unpacklo_epi64(cs0, sm0));
            _mm_storeu_si128(records + 1, _mm_unpackhi_epi64(cs0, sm0));
            _mm_storeu_si128(records + 2, _mm_unpacklo_epi64(cs1, sm1));
            _mm_storeu_si128(records + 3, _mm_unpackhi_epi64(cs1, sm1));
        }
        return i;
    }

} // namespace

PX_AVX2 int32_t MixWindowAVX2(CHeadRecord* out, const Window& window, const float* t, int32_t count)
{
    return PlainValues(window) ? MixGroups<true>(out, window, t, count) : MixGroups<false>(out, window, t, count);
}

namespace {

    // The colour word of four lanes of blue, green, red and alpha, each through ByteOf.
    PX_AVX2 inline uint32_t ColourWord(__m256d lanes)
    {
        const __m128i bytes = Bytes(lanes);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes)));
    }

} // namespace

PX_AVX2 void MixWindowCellsAVX2(CHeadRecord* out, const Window& window, const float* t, int32_t count)
{
    // Two registers of four double lanes: blue, green, red and alpha (a colour word's byte order), and
    // thickness, sheen, metal and a spare 0.
    const TableValues& a = window.values[0];
    const TableValues& b = window.values[1];
    const __m256d firstColour = _mm256_setr_pd(a.blue, a.green, a.red, a.alpha);
    const __m256d secondColour = _mm256_setr_pd(b.blue, b.green, b.red, b.alpha);
    const __m256d firstWords = _mm256_setr_pd(a.thickness, a.sheen, a.metal, 0);
    const __m256d secondWords = _mm256_setr_pd(b.thickness, b.sheen, b.metal, 0);
    if (!window.has[0] && !window.has[1]) {
        std::fill_n(out, count, CHeadRecord {});
        return;
    }
    const bool both = window.has[0] && window.has[1];
    const __m256d onlyColour = window.has[0] ? firstColour : secondColour;
    const __m256d onlyWords = window.has[0] ? firstWords : secondWords;
    for (int32_t i = 0; i < count; ++i) {
        const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
        const double take = static_cast<double>(mix);
        const double keep = 1.0 - take;
        __m256d colour, words;
        if (both) {
            colour = _mm256_add_pd(
                _mm256_mul_pd(SplatDouble(keep), firstColour), _mm256_mul_pd(SplatDouble(take), secondColour));
            words = _mm256_add_pd(
                _mm256_mul_pd(SplatDouble(keep), firstWords), _mm256_mul_pd(SplatDouble(take), secondWords));
        } else {
            // The channels as the table has them (times 1), the amounts by the table's own weight.
            const double k = window.has[0] ? keep : take;
            colour = _mm256_mul_pd(onlyColour, _mm256_setr_pd(1.0, 1.0, 1.0, k));
            words = _mm256_mul_pd(onlyWords, SplatDouble(k));
        }
        const uint32_t word = ColourWord(colour);
        const __m128i values = Words(words);
        out[i].colour = word;
        out[i].thickness = (word >> 24) != 0 ? static_cast<uint32_t>(_mm_cvtsi128_si32(values)) & 0xFFFF : 0;
        out[i].sheen = static_cast<uint32_t>(_mm_extract_epi32(values, 1));
        out[i].metal = static_cast<uint32_t>(_mm_extract_epi32(values, 2));
    }
}

PX_AVX2 void MixWindowColoursAVX2(uint32_t* out, const Window& window, const float* t, int32_t count)
{
    // The lanes hold blue, green, red and alpha, the order of a colour word's bytes.
    const TableValues& a = window.values[0];
    const TableValues& b = window.values[1];
    const __m256d first = _mm256_setr_pd(a.blue, a.green, a.red, a.alpha);
    const __m256d second = _mm256_setr_pd(b.blue, b.green, b.red, b.alpha);
    if (!window.has[0] && !window.has[1]) {
        std::fill_n(out, count, 0u);
        return;
    }
    const bool both = window.has[0] && window.has[1];
    const __m256d only = window.has[0] ? first : second;
    for (int32_t i = 0; i < count; ++i) {
        const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
        const double take = static_cast<double>(mix);
        const double keep = 1.0 - take;
        if (both) {
            out[i] = ColourWord(
                _mm256_add_pd(_mm256_mul_pd(SplatDouble(keep), first), _mm256_mul_pd(SplatDouble(take), second)));
        } else {
            // The alpha by the table's own weight, the channels as the table has them.
            const double k = window.has[0] ? keep : take;
            out[i] = ColourWord(_mm256_mul_pd(only, _mm256_setr_pd(1.0, 1.0, 1.0, k)));
        }
    }
}

namespace {

    // MixWord of c toward d on eight lanes of weights, for |d - c| below 2^23 (the step stays in 32 bits).
    PX_AVX2 inline __m256i MixWords(uint32_t c, uint32_t d, __m256i weight)
    {
        const uint32_t difference = d >= c ? d - c : c - d;
        const __m256i step = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(SplatInt(static_cast<int32_t>(difference)), weight), SplatInt(127)), 8);
        const __m256i from = SplatInt(static_cast<int32_t>(c));
        return d >= c ? _mm256_add_epi32(from, step) : _mm256_sub_epi32(from, step);
    }

    // The byte of one channel (0 blue .. 3 alpha) of a row's spread lanes.
    uint32_t LaneByte(uint64_t lanes, int32_t channel)
    {
        return static_cast<uint32_t>((lanes >> (16 * channel)) & 0xFF);
    }

    // CPixel's RoundToByte on eight lanes: trunc(v + 0.5) held to 0..255 (below 0, NaN and past the
    // 32-bit range 0, as the conversion's indefinite value is negative).
    PX_AVX2 inline __m256i RoundToBytes(__m256 v)
    {
        const __m256i n = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
        return _mm256_min_epi32(_mm256_max_epi32(n, _mm256_setzero_si256()), SplatInt(255));
    }

    // Value i of the weighted rows mixed at v: top + v (bottom - top).
    PX_AVX2 inline __m256 RowMix(const CPixel::BilinearRows& rows, __m256 v, int32_t i)
    {
        const __m256 top = _mm256_set1_ps(rows.topValues[i]);
        return _mm256_add_ps(top, _mm256_mul_ps(v, _mm256_sub_ps(_mm256_set1_ps(rows.bottomValues[i]), top)));
    }

    // The colours at eight bytes fy of the point's rows (BilinearRows::At).
    PX_AVX2 inline __m256i ColoursAt(const CPixel::BilinearRows& rows, __m256i fy)
    {
        if (rows.kind == 1) {
            // Every channel's lane mix of the two rows by fy.
            __m256i colour = _mm256_setzero_si256();
            for (int32_t channel = 0; channel < 4; ++channel)
                colour = _mm256_or_si256(colour,
                    _mm256_slli_epi32(
                        MixWords(LaneByte(rows.top, channel), LaneByte(rows.bottom, channel), fy), 8 * channel));
            return colour;
        }
        if (rows.kind != 2)
            return _mm256_setzero_si256();
        // Each value's row mix top + v (bottom - top) at v = fy / 255, the channels by the mixed alpha.
        const __m256 v = _mm256_div_ps(_mm256_cvtepi32_ps(fy), _mm256_set1_ps(255.0f));
        const __m256 alpha = RowMix(rows, v, 3);
        __m256i colour = _mm256_slli_epi32(RoundToBytes(alpha), 24);
        for (int32_t channel = 0; channel < 3; ++channel)
            colour = _mm256_or_si256(
                colour, _mm256_slli_epi32(RoundToBytes(_mm256_div_ps(RowMix(rows, v, channel), alpha)), 8 * channel));
        // Below half an alpha step nothing.
        return _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(0.5f), _CMP_LT_OQ)), colour);
    }

    // The bytes nearest(255 mix) of eight mixes limited to 0..1 (NaN 0).
    PX_AVX2 inline __m256i AcrossOf(const float* t)
    {
        __m256 mix = _mm256_loadu_ps(t);
        mix = _mm256_and_ps(_mm256_cmp_ps(mix, _mm256_setzero_ps(), _CMP_GT_OQ), mix);
        mix = _mm256_min_ps(mix, _mm256_set1_ps(1.0f));
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(255.0f), mix), _mm256_set1_ps(0.5f)));
    }

} // namespace

PX_AVX2 int32_t MixPointColoursAVX2(uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t count)
{
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8)
        StoreInts(out + i, ColoursAt(colours, AcrossOf(t + i)));
    return whole;
}

PX_AVX2 int32_t MixPointAVX2(CHeadRecord* out, const Point& point, const float* t, int32_t count)
{
    constexpr uint32_t kWide = 1u << 23;
    if (point.sheen[0] >= kWide || point.sheen[1] >= kWide || point.metal[0] >= kWide || point.metal[1] >= kWide
        || point.thickness[0] >= kWide || point.thickness[1] >= kWide)
        return 0;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i across = AcrossOf(t + i);
        const __m256i colour = ColoursAt(point.colours, across);
        const __m256i hasAlpha = _mm256_cmpgt_epi32(_mm256_srli_epi32(colour, 24), _mm256_setzero_si256());
        const __m256i thick = _mm256_and_si256(hasAlpha, MixWords(point.thickness[0], point.thickness[1], across));
        const __m256i sheen = MixWords(point.sheen[0], point.sheen[1], across);
        const __m256i metal = MixWords(point.metal[0], point.metal[1], across);
        // Eight records of four words: records 0 and 4, 1 and 5, .. from the unpacks, then in order.
        const __m256i ctLow = _mm256_unpacklo_epi32(colour, thick), ctHigh = _mm256_unpackhi_epi32(colour, thick);
        const __m256i smLow = _mm256_unpacklo_epi32(sheen, metal), smHigh = _mm256_unpackhi_epi32(sheen, metal);
        const __m256i r04 = _mm256_unpacklo_epi64(ctLow, smLow), r15 = _mm256_unpackhi_epi64(ctLow, smLow);
        const __m256i r26 = _mm256_unpacklo_epi64(ctHigh, smHigh), r37 = _mm256_unpackhi_epi64(ctHigh, smHigh);
        __m256i* records = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(records, _mm256_permute2x128_si256(r04, r15, 0x20));
        _mm256_storeu_si256(records + 1, _mm256_permute2x128_si256(r26, r37, 0x20));
        _mm256_storeu_si256(records + 2, _mm256_permute2x128_si256(r04, r15, 0x31));
        _mm256_storeu_si256(records + 3, _mm256_permute2x128_si256(r26, r37, 0x31));
    }
    return i;
}

} // namespace headrows

#endif
