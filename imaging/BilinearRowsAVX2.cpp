#include <imaging/BilinearRows.h>

#if defined(PX_BILINEAR_AVX2)

#include <foundation/CPixel.h>

#include <algorithm>
#include <bit>
#include <immintrin.h>

// Every function here is compiled for AVX2 (and nothing beyond it: no fused multiply-add, and the
// build's -ffp-contract=off keeps each product and sum rounded on its own); the rest of the library for
// the baseline processor. The float mix is AlphaWeightedFourSSE2's on eight lanes: IEEE division,
// products and sums are exact per lane, so each lane has the one-pixel form's bits.
#define PX_AVX2 __attribute__((target("avx2")))

namespace bilinear {

namespace {

    PX_AVX2 inline __m256i Load(const uint32_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    PX_AVX2 inline __m256i Load16(const uint16_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    // BilinearOf on eight lanes: top = tl + (tr - tl) u, bottom = bl + (br - bl) u, top + v (bottom - top).
    PX_AVX2 inline __m256 Mix(__m256 tl, __m256 tr, __m256 bl, __m256 br, __m256 u, __m256 v)
    {
        const __m256 top = _mm256_add_ps(tl, _mm256_mul_ps(_mm256_sub_ps(tr, tl), u));
        const __m256 bottom = _mm256_add_ps(bl, _mm256_mul_ps(_mm256_sub_ps(br, bl), u));
        return _mm256_add_ps(top, _mm256_mul_ps(v, _mm256_sub_ps(bottom, top)));
    }

    // The byte of every pixel at shift, as a float.
    PX_AVX2 inline __m256 Channel(__m256i words, int shift)
    {
        return _mm256_cvtepi32_ps(
            _mm256_and_si256(_mm256_srl_epi32(words, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(255)));
    }

    // x rounded half away from zero: x + copysign (0.5, x), truncated.
    PX_AVX2 inline __m256i Round(__m256 x)
    {
        const __m256 half = _mm256_or_ps(_mm256_set1_ps(0.5f), _mm256_and_ps(x, _mm256_set1_ps(-0.0f)));
        return _mm256_cvttps_epi32(_mm256_add_ps(x, half));
    }

    // Four pixels from the 32-bit lanes of blue, green, red and alpha values (the saturating packs
    // clamp them to 0..255), interleaved as bytes b g r a.
    PX_AVX2 inline __m128i Interleave(__m128i blue, __m128i green, __m128i red, __m128i alpha)
    {
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(blue, green), _mm_packs_epi32(red, alpha));
        const __m128i blueGreen = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
        const __m128i redAlpha = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
        return _mm_unpacklo_epi16(blueGreen, redAlpha);
    }

    // CPixel::Bilinear's float mix for eight pixels, one per lane: alpha = the mix of the four alphas
    // (0 below 0.5); each colour = the mix of (channel x alpha) divided by alpha; every value rounded
    // half away from zero and clamped to 0..255. Each lane has its own fractions fx and fy.
    PX_AVX2 inline __m256i WeightedEightOf(
        __m256i wordTL, __m256i wordTR, __m256i wordBL, __m256i wordBR, __m256i fx, __m256i fy)
    {
        const __m256 u = _mm256_div_ps(_mm256_cvtepi32_ps(fx), _mm256_set1_ps(255.0f));
        const __m256 v = _mm256_div_ps(_mm256_cvtepi32_ps(fy), _mm256_set1_ps(255.0f));
        const __m256 aTL = Channel(wordTL, 24), aTR = Channel(wordTR, 24);
        const __m256 aBL = Channel(wordBL, 24), aBR = Channel(wordBR, 24);
        const __m256 alpha = Mix(aTL, aTR, aBL, aBR, u, v);
        __m256i colours[3];
        for (int c = 0; c < 3; ++c) {
            const int shift = 8 * c;
            const __m256 sum
                = Mix(_mm256_mul_ps(Channel(wordTL, shift), aTL), _mm256_mul_ps(Channel(wordTR, shift), aTR),
                    _mm256_mul_ps(Channel(wordBL, shift), aBL), _mm256_mul_ps(Channel(wordBR, shift), aBR), u, v);
            colours[c] = Round(_mm256_div_ps(sum, alpha));
        }
        const __m256i alphaBytes = Round(alpha);
        const __m128i low = Interleave(_mm256_castsi256_si128(colours[0]), _mm256_castsi256_si128(colours[1]),
            _mm256_castsi256_si128(colours[2]), _mm256_castsi256_si128(alphaBytes));
        const __m128i high
            = Interleave(_mm256_extracti128_si256(colours[0], 1), _mm256_extracti128_si256(colours[1], 1),
                _mm256_extracti128_si256(colours[2], 1), _mm256_extracti128_si256(alphaBytes, 1));
        const __m256i pixels = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i clear = _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(0.5f), _CMP_LT_OQ));
        return _mm256_andnot_si256(clear, pixels);
    }

    PX_AVX2 void WeightedEight(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
        const uint32_t* fx, uint32_t fy, uint32_t* out)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
            WeightedEightOf(Load(tl), Load(tr), Load(bl), Load(br), Load(fx), _mm256_set1_epi32(static_cast<int>(fy))));
    }

    // Columns waiting for the eight-lane mix.
    struct PendingFixes : PendingColumns<8> {
        PX_AVX2 void Flush(uint32_t* out, uint32_t fy)
        {
            if (count == 0)
                return;
            RepeatFirstLane();
            uint32_t results[8];
            WeightedEight(tl, tr, bl, br, fx, fy, results);
            for (int i = 0; i < count; ++i)
                out[column[i]] = results[i];
            count = 0;
        }
    };

    // LerpChannel on sixteen 16-bit lanes of d and s (0..255) with weights w (0..255), rest = 256 - w:
    //   (d * rest + s * w + 127 + (s < d)) >> 8, as LerpLanes16 of the SSE2 forms; the sum stays below
    // 2^16, so the unsigned 16-bit products, adds and shift are exact.
    PX_AVX2 inline __m256i LerpLanes16(__m256i d, __m256i s, __m256i w, __m256i rest)
    {
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(d, rest), _mm256_mullo_epi16(s, w));
        const __m256i falling = _mm256_cmpgt_epi16(d, s); // -1 where s < d
        return _mm256_srli_epi16(_mm256_sub_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(127)), falling), 8);
    }

    // Eight columns x .. x + 7 in two registers of four columns each, the 128-bit halves holding
    // columns (0, 1 | 4, 5) and (2, 3 | 6, 7): the byte unpacks and packs work within a half, so each
    // half is the SSE2 forms' pair of columns and a pack of the two gives columns 0..3 | 4..7 in order.
    struct EightPairs {
        __m256i pixels0145; // L0 L1 R0 R1 | L4 L5 R4 R5
        __m256i pixels2367; // L2 L3 R2 R3 | L6 L7 R6 R7
    };

    PX_AVX2 inline EightPairs LoadPairs(const uint32_t* row, const int32_t* index)
    {
        auto pairAt = [row](int32_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)); };
        auto two = [&](int a, int b) { return _mm_unpacklo_epi32(pairAt(index[a]), pairAt(index[b])); };
        return { _mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(4, 5), 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(two(2, 3)), two(6, 7), 1) };
    }

    // The weights of columns x .. x + 7 from the spread lanes (4 per column), in the halves of
    // EightPairs: columns (0, 1 | 4, 5) and (2, 3 | 6, 7).
    struct EightWeights {
        __m256i w0145, w2367, rest0145, rest2367;
    };

    PX_AVX2 inline __m256i HalvesAt(const uint16_t* low, const uint16_t* high)
    {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }

    PX_AVX2 inline EightWeights SpreadWeights(Columns columns, size_t x)
    {
        const uint16_t* lanes = columns.lanes + 4 * x;
        const uint16_t* rests = columns.rests + 4 * x;
        return { HalvesAt(lanes, lanes + 16), HalvesAt(lanes + 8, lanes + 24), HalvesAt(rests, rests + 16),
            HalvesAt(rests + 8, rests + 24) };
    }

    // The horizontal step of eight columns, h0145 and h2367 in EightPairs' halves.
    PX_AVX2 inline void LerpPairs(const EightPairs& pairs, const EightWeights& weights, __m256i& h0145, __m256i& h2367)
    {
        const __m256i zero = _mm256_setzero_si256();
        h0145 = LerpLanes16(_mm256_unpacklo_epi8(pairs.pixels0145, zero), _mm256_unpackhi_epi8(pairs.pixels0145, zero),
            weights.w0145, weights.rest0145);
        h2367 = LerpLanes16(_mm256_unpacklo_epi8(pairs.pixels2367, zero), _mm256_unpackhi_epi8(pairs.pixels2367, zero),
            weights.w2367, weights.rest2367);
    }

    // The pair alphas of eight columns in order, as eight 16-bit lanes: A(left) where both alphas
    // agree, 256 where they differ.
    PX_AVX2 inline __m128i PairAlphas(const EightPairs& pairs)
    {
        const __m256i leftAlpha = _mm256_srli_epi32(_mm256_unpacklo_epi64(pairs.pixels0145, pairs.pixels2367), 24);
        const __m256i rightAlpha = _mm256_srli_epi32(_mm256_unpackhi_epi64(pairs.pixels0145, pairs.pixels2367), 24);
        const __m256i same = _mm256_cmpeq_epi32(leftAlpha, rightAlpha);
        const __m256i value
            = _mm256_or_si256(_mm256_and_si256(same, leftAlpha), _mm256_andnot_si256(same, _mm256_set1_epi32(256)));
        // Columns 0..3 0..3 | 4..7 4..7 as 16-bit lanes; the first and third quarters in order.
        return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(value, value), 0x08));
    }

    // h of eight columns stored in order (four lanes per column) from EightPairs' halves, and loaded back.
    PX_AVX2 inline void StoreSteps(uint16_t* h, __m256i h0145, __m256i h2367)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h), _mm256_permute2x128_si256(h0145, h2367, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + 16), _mm256_permute2x128_si256(h0145, h2367, 0x31));
    }

    PX_AVX2 inline void LoadSteps(const uint16_t* h, __m256i& h0145, __m256i& h2367)
    {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h)); // 0 1 | 2 3
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + 16)); // 4 5 | 6 7
        h0145 = _mm256_permute2x128_si256(first, second, 0x20);
        h2367 = _mm256_permute2x128_si256(first, second, 0x31);
    }

    // RowAVX2 with its options fixed, as the SSE2 form's RowOf; returns the first column not done.
    template<bool CachedUpper, bool KeepLower, bool Pairs>
    PX_AVX2 size_t RowOf(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin,
        size_t end, uint32_t fy, RowSteps steps)
    {
        const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(fy));
        const __m256i rest = _mm256_set1_epi16(static_cast<int16_t>(256 - fy));
        size_t x = begin;
        for (; x + 8 <= end; x += 8) {
            const EightWeights weights = SpreadWeights(columns, x);
            __m256i u0145, u2367, l0145, l2367;
            if constexpr (CachedUpper) {
                LoadSteps(steps.hUpper + 4 * x, u0145, u2367);
            } else {
                const EightPairs pairs = LoadPairs(upper, columns.index + x);
                LerpPairs(pairs, weights, u0145, u2367);
                if constexpr (Pairs)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps.pairUpper + x), PairAlphas(pairs));
            }
            const EightPairs pairs = LoadPairs(lower, columns.index + x);
            LerpPairs(pairs, weights, l0145, l2367);
            if constexpr (Pairs)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(steps.pairLower + x), PairAlphas(pairs));
            if constexpr (KeepLower)
                StoreSteps(steps.hLower + 4 * x, l0145, l2367);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                _mm256_packus_epi16(LerpLanes16(u0145, l0145, weight, rest), LerpLanes16(u2367, l2367, weight, rest)));
        }
        return x;
    }

    template<bool Pairs>
    PX_AVX2 size_t RowWithPairs(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
        size_t begin, size_t end, uint32_t fy, RowSteps steps)
    {
        if (steps.hUpper)
            return steps.hLower ? RowOf<true, true, Pairs>(out, upper, lower, columns, begin, end, fy, steps)
                                : RowOf<true, false, Pairs>(out, upper, lower, columns, begin, end, fy, steps);
        return steps.hLower ? RowOf<false, true, Pairs>(out, upper, lower, columns, begin, end, fy, steps)
                            : RowOf<false, false, Pairs>(out, upper, lower, columns, begin, end, fy, steps);
    }

} // namespace

// Eight columns per step where the fractions come spread (Columns::lanes), the rest of the row (and
// rows whose fractions are not spread, or whose option mix the SSE2 form leaves to the portable one)
// by the SSE2 form.
PX_AVX2 void RowAVX2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin,
    size_t end, uint32_t fy, RowSteps steps)
{
    size_t x = begin;
    if (columns.lanes && columns.rests) {
        if (steps.pairLower && (steps.hUpper || steps.pairUpper))
            x = RowWithPairs<true>(out, upper, lower, columns, begin, end, fy, steps);
        else if (!steps.pairLower && (steps.hUpper || !steps.pairUpper))
            x = RowWithPairs<false>(out, upper, lower, columns, begin, end, fy, steps);
    }
    RowSSE2(out, upper, lower, columns, x, end, fy, steps);
}

// Eight columns per step where the fractions come spread, the rest by the SSE2 form.
PX_AVX2 void HorizontalAVX2(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair)
{
    size_t x = begin;
    if (columns.lanes && columns.rests) {
        for (; x + 8 <= end; x += 8) {
            const EightPairs pairs = LoadPairs(row, columns.index + x);
            __m256i h0145, h2367;
            LerpPairs(pairs, SpreadWeights(columns, x), h0145, h2367);
            StoreSteps(h + 4 * x, h0145, h2367);
            if (pair)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pair + x), PairAlphas(pairs));
        }
    }
    HorizontalSSE2(row, columns, x, end, h, pair);
}

// Thirty-two channels (eight pixels) per step: the packs of the two halves give channels 0-7, 16-23 |
// 8-15, 24-31, put in order by one permute; the rest by the SSE2 form.
PX_AVX2 void VerticalAVX2(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w)
{
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(w));
    const __m256i rest = _mm256_set1_epi16(static_cast<int16_t>(256 - w));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i low = LerpLanes16(Load16(upper + i), Load16(lower + i), weight, rest);
        const __m256i high = LerpLanes16(Load16(upper + i + 16), Load16(lower + i + 16), weight, rest);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    VerticalSSE2(out + i, upper + i, lower + i, count - i, w);
}

PX_AVX2 void AlphaWeightedEightAVX2(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
    const uint32_t* fx, uint32_t fy, uint32_t* out)
{
    WeightedEight(tl, tr, bl, br, fx, fy, out);
    for (int i = 0; i < 8; ++i) {
        const uint32_t a = CPixel::A(tl[i]);
        if (a == CPixel::A(tr[i]) && a == CPixel::A(bl[i]) && a == CPixel::A(br[i]))
            out[i] = CPixel::Bilinear(tl[i], tr[i], bl[i], br[i], fx[i], fy);
    }
}

// Eight columns per step are checked at once (their pair alphas in 16-bit lanes). A group with three or
// more columns to correct is mixed whole, its four corners gathered by the column indices (every
// column in [begin, end) has a right neighbour, so every lane reads inside the rows), and only those
// columns (and the cleared ones: four transparent pixels) are replaced. A group with fewer gathers them
// one by one for the eight-lane mix, and clears with a masked store.
PX_AVX2 void AlphaFixAVX2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi16(256);
    const auto* upperWords = reinterpret_cast<const int*>(upper);
    const auto* lowerWords = reinterpret_cast<const int*>(lower);
    PendingFixes pending;
    size_t x = begin;
    for (; x + 8 <= end; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairUpper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairLower + x));
        const __m128i same = _mm_cmpeq_epi16(a, b);
        const __m128i keeps = _mm_and_si128(same, _mm_and_si128(_mm_cmpgt_epi16(a, zero), _mm_cmplt_epi16(a, limit)));
        const __m128i clear = _mm_and_si128(same, _mm_cmpeq_epi16(a, zero));
        const uint32_t keepBits = static_cast<uint32_t>(_mm_movemask_epi8(keeps));
        if (keepBits == 0xFFFFu)
            continue;
        const uint32_t clearBits = static_cast<uint32_t>(_mm_movemask_epi8(clear));
        uint32_t fixes = ~(keepBits | clearBits) & 0xFFFFu;
        auto* words = reinterpret_cast<__m256i*>(out + x);
        if (std::popcount(fixes) >= 6) {
            const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.index + x));
            const __m256i mixed = WeightedEightOf(_mm256_i32gather_epi32(upperWords, index, 4),
                _mm256_i32gather_epi32(upperWords + 1, index, 4), _mm256_i32gather_epi32(lowerWords, index, 4),
                _mm256_i32gather_epi32(lowerWords + 1, index, 4),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.fraction + x)),
                _mm256_set1_epi32(static_cast<int>(fy)));
            // Kept columns keep their word, cleared ones become 0, the rest take the mix.
            const __m256i kept = _mm256_cvtepi16_epi32(keeps);
            const __m256i cleared = _mm256_cvtepi16_epi32(clear);
            const __m256i result = _mm256_blendv_epi8(mixed, _mm256_loadu_si256(words), kept);
            _mm256_storeu_si256(words, _mm256_andnot_si256(cleared, result));
            continue;
        }
        if (clearBits != 0)
            _mm256_storeu_si256(words, _mm256_andnot_si256(_mm256_cvtepi16_epi32(clear), _mm256_loadu_si256(words)));
        while (fixes) {
            const size_t lane = static_cast<size_t>(std::countr_zero(fixes)) / 2;
            pending.Add(upper, lower, columns, x + lane);
            if (pending.count == 8)
                pending.Flush(out, fy);
            fixes &= ~(3u << (2 * lane));
        }
    }
    for (; x < end; ++x) {
        if (pending.TakeColumn(out, upper, lower, columns, pairUpper, pairLower, x))
            pending.Flush(out, fy);
    }
    pending.Flush(out, fy);
}

namespace {

    // The sixteen-bit lanes of the weights of four pixels' channels, for the byte unpacks of EightPairs'
    // layout: lowOrder picks the fractions of lanes 0, 1 | 4, 5, highOrder those of 2, 3 | 6, 7, each
    // repeated over the four channels of its pixel, high bytes zero.
    PX_AVX2 inline __m256i SpreadFractions(__m256i fractions, bool lowOrder)
    {
        const int8_t a = lowOrder ? 0 : 8;
        const int8_t b = lowOrder ? 4 : 12;
        const int8_t z = -128;
        const __m256i order = _mm256_setr_epi8(
            a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z);
        return _mm256_shuffle_epi8(fractions, order);
    }

    // Bytes of EightPairs' lanes 0, 1 | 4, 5 (lowOrder) or 2, 3 | 6, 7 widened to sixteen bits.
    PX_AVX2 inline __m256i Widen(__m256i pixels, bool lowOrder)
    {
        return lowOrder ? _mm256_unpacklo_epi8(pixels, _mm256_setzero_si256())
                        : _mm256_unpackhi_epi8(pixels, _mm256_setzero_si256());
    }

    // Bilerp of the four pixels of one unpack order, as sixteen-bit channels.
    PX_AVX2 inline __m256i BilerpHalf(
        __m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i fx, __m256i fy, bool lowOrder)
    {
        const __m256i whole = _mm256_set1_epi16(256);
        const __m256i wx = SpreadFractions(fx, lowOrder);
        const __m256i wy = SpreadFractions(fy, lowOrder);
        const __m256i restX = _mm256_sub_epi16(whole, wx);
        const __m256i top = LerpLanes16(Widen(tl, lowOrder), Widen(tr, lowOrder), wx, restX);
        const __m256i bottom = LerpLanes16(Widen(bl, lowOrder), Widen(br, lowOrder), wx, restX);
        return LerpLanes16(top, bottom, wy, _mm256_sub_epi16(whole, wy));
    }

    // Bilerp of eight pixels from their corners, each lane with its own fractions (0..255). The unpacks
    // keep lanes 0, 1 | 4, 5 and 2, 3 | 6, 7; the pack puts them back in order.
    PX_AVX2 inline __m256i BilerpEight(__m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i fx, __m256i fy)
    {
        return _mm256_packus_epi16(BilerpHalf(tl, tr, bl, br, fx, fy, true), BilerpHalf(tl, tr, bl, br, fx, fy, false));
    }

} // namespace

// Lanes hold 32-bit positions: every position of the walk lies inside the image, below 2^31, so the
// wrapping 32-bit sums give the exact positions. Lanes whose four alphas agree take the integer mix (0
// for transparent ones), the others the float mix; a group whose alphas all agree skips the float mix.
PX_AVX2 void WalkAVX2(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du,
    int64_t dv, size_t count)
{
    if (count == 0)
        return;
    // The largest pixel offset read: the larger of the two ends' rows (the walk is straight), plus the
    // row below and the right neighbour of the widest column.
    const int64_t lastU = u + static_cast<int64_t>(count - 1) * du;
    const int64_t lastV = v + static_cast<int64_t>(count - 1) * dv;
    const int64_t reach = (std::max(v, lastV) >> 16) * rowPixels + rowPixels + (std::max(u, lastU) >> 16) + 1;
    if (rowPixels <= 0 || reach >= (int64_t { 1 } << 31)) {
        WalkPortable(out, pixels, rowPixels, u, v, du, dv, count);
        return;
    }
    const auto* words = reinterpret_cast<const int*>(pixels);
    const int stride = static_cast<int>(rowPixels);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepU = _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(du))));
    const __m256i stepV = _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv))));
    const __m256i byte = _mm256_set1_epi32(255);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const int64_t u0 = u + static_cast<int64_t>(i) * du;
        const int64_t v0 = v + static_cast<int64_t>(i) * dv;
        const __m256i lanesU = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u0)), stepU);
        const __m256i lanesV = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v0)), stepV);
        const __m256i offset
            = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(lanesV, 16), _mm256_set1_epi32(stride)),
                _mm256_srli_epi32(lanesU, 16));
        const __m256i tl = _mm256_i32gather_epi32(words, offset, 4);
        const __m256i tr = _mm256_i32gather_epi32(words + 1, offset, 4);
        const __m256i bl = _mm256_i32gather_epi32(words + stride, offset, 4);
        const __m256i br = _mm256_i32gather_epi32(words + stride + 1, offset, 4);
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(lanesU, 8), byte);
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(lanesV, 8), byte);
        const __m256i alpha = _mm256_srli_epi32(tl, 24);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(tr, 24)),
            _mm256_and_si256(_mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(bl, 24)),
                _mm256_cmpeq_epi32(alpha, _mm256_srli_epi32(br, 24))));
        const __m256i clear = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
        __m256i result = _mm256_andnot_si256(clear, BilerpEight(tl, tr, bl, br, fx, fy));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(same)) != 0xFF)
            result = _mm256_blendv_epi8(WeightedEightOf(tl, tr, bl, br, fx, fy), result, same);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
    }
    WalkPortable(out + i, pixels, rowPixels, u + static_cast<int64_t>(i) * du, v + static_cast<int64_t>(i) * dv, du, dv,
        count - i);
}

} // namespace bilinear

#endif
