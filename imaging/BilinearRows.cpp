#include <imaging/BilinearRows.h>

#include <foundation/CPixel.h>
#include <imaging/SimdForms.h>

#include <bit>

#if defined(PX_BILINEAR_SSE2)
#include <emmintrin.h>
#endif

namespace bilinear {

// h[4x + c] = lerp (left channel c, right channel c, fraction[x]), the four channels at once in the
// 16-bit lanes of CPixel::LerpLanes; pair[x] = A(left) when A(left) == A(right), else 256.
void HorizontalPortable(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair)
{
    for (size_t x = begin; x < end; ++x) {
        const uint32_t left = row[columns.index[x]];
        const uint32_t right = row[columns.index[x] + 1];
        const uint64_t lanes = CPixel::LerpLanes(CPixel::Spread(left), CPixel::Spread(right), columns.fraction[x]);
        for (size_t c = 0; c < 4; ++c)
            h[4 * x + c] = static_cast<uint16_t>(lanes >> (16 * c));
        if (pair)
            pair[x] = CPixel::A(left) == CPixel::A(right) ? static_cast<uint16_t>(CPixel::A(left)) : 256;
    }
}

void SpreadColumnWeights(const uint32_t* fraction, size_t count, uint16_t* lanes, uint16_t* rests)
{
    for (size_t x = 0; x < count; ++x) {
        for (size_t c = 0; c < 4; ++c) {
            lanes[4 * x + c] = static_cast<uint16_t>(fraction[x]);
            rests[4 * x + c] = static_cast<uint16_t>(256 - fraction[x]);
        }
    }
}

// out[i] = LerpChannel (upper[i], lower[i], w), written as plain arithmetic and a select.
void VerticalPortable(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w)
{
    for (size_t i = 0; i < count; ++i) {
        const int32_t d = upper[i];
        const int32_t s = lower[i];
        const int32_t diff = s - d;
        const int32_t magnitude = diff < 0 ? -diff : diff;
        const int32_t step = (magnitude * static_cast<int32_t>(w) + 127) >> 8;
        out[i] = static_cast<uint8_t>(diff < 0 ? d - step : d + step);
    }
}

// out[x] = Gather (LerpLanes (hu, hl, fy)) with hu and hl the horizontal steps of the two rows, which
// is CPixel::Bilerp; hu read from steps.hUpper when it is given; hl and the pair alphas stored where
// steps asks for them.
void RowPortable(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps)
{
    auto spreadAt = [](const uint16_t* h) {
        uint64_t lanes = 0;
        for (size_t c = 0; c < 4; ++c)
            lanes |= static_cast<uint64_t>(h[c]) << (16 * c);
        return lanes;
    };
    auto pairOf = [](uint32_t left, uint32_t right) {
        return CPixel::A(left) == CPixel::A(right) ? static_cast<uint16_t>(CPixel::A(left)) : uint16_t { 256 };
    };
    for (size_t x = begin; x < end; ++x) {
        const int32_t ix = columns.index[x];
        const uint32_t fx = columns.fraction[x];
        const uint64_t hu = steps.hUpper
            ? spreadAt(steps.hUpper + 4 * x)
            : CPixel::LerpLanes(CPixel::Spread(upper[ix]), CPixel::Spread(upper[ix + 1]), fx);
        const uint64_t hl = CPixel::LerpLanes(CPixel::Spread(lower[ix]), CPixel::Spread(lower[ix + 1]), fx);
        if (steps.hLower) {
            for (size_t c = 0; c < 4; ++c)
                steps.hLower[4 * x + c] = static_cast<uint16_t>(hl >> (16 * c));
        }
        if (!steps.hUpper && steps.pairUpper)
            steps.pairUpper[x] = pairOf(upper[ix], upper[ix + 1]);
        if (steps.pairLower)
            steps.pairLower[x] = pairOf(lower[ix], lower[ix + 1]);
        out[x] = CPixel::Gather(CPixel::LerpLanes(hu, hl, fy));
    }
}

namespace {

    inline void FixColumn(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
        const uint16_t* pairUpper, const uint16_t* pairLower, size_t x, uint32_t fy)
    {
        const int32_t ix = columns.index[x];
        out[x] = pairUpper[x] == 0 && pairLower[x] == 0
            ? 0
            : CPixel::Bilinear(upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], columns.fraction[x], fy);
    }

} // namespace

void AlphaFixPortable(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy)
{
    for (size_t x = begin; x < end; ++x) {
        if (!KeepsPlainMix(pairUpper[x], pairLower[x]))
            FixColumn(out, upper, lower, columns, pairUpper, pairLower, x, fy);
    }
}

void WalkPortable(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du,
    int64_t dv, size_t count)
{
    for (size_t i = 0; i < count; ++i, u += du, v += dv) {
        const uint32_t* tl = pixels + (v >> 16) * rowPixels + (u >> 16);
        out[i] = CPixel::Bilinear(tl[0], tl[1], tl[rowPixels], tl[rowPixels + 1], static_cast<uint32_t>((u >> 8) & 255),
            static_cast<uint32_t>((v >> 8) & 255));
    }
}

#if defined(PX_BILINEAR_SSE2)

namespace {

    // LerpChannel on eight 16-bit lanes of d and s (0..255) with weights w (0..255) and rest = 256 - w:
    //   step = (|s - d| * w + 127) >> 8, result = d + step when s >= d, else d - step,
    // which is the single rounded sum (d * rest + s * w + 127 + (s < d)) >> 8: moving down,
    // -floor((m + 127) / 256) = floor((128 - m) / 256). d * rest + s * w is at most 255 * 256, so the
    // sum stays below 2^16 and the unsigned 16-bit products, adds and shift are exact.
    inline __m128i LerpLanes16(__m128i d, __m128i s, __m128i w, __m128i rest)
    {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(s, w));
        const __m128i falling = _mm_cmpgt_epi16(d, s); // -1 where s < d
        return _mm_srli_epi16(_mm_sub_epi16(_mm_add_epi16(sum, _mm_set1_epi16(127)), falling), 8);
    }

} // namespace

namespace {

    // The weights of four columns spread into their lanes: w01 = f0 f0 f0 f0 f1 f1 f1 f1, w23 likewise
    // for f2 and f3 (the four 32-bit fractions narrowed to 16 bits), and rest = 256 - w.
    struct FourWeights {
        __m128i w01, w23, rest01, rest23;
    };

    inline FourWeights SpreadWeights(Columns columns, size_t x)
    {
        if (columns.lanes) {
            auto at = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            return { at(columns.lanes + 4 * x), at(columns.lanes + 4 * x + 8), at(columns.rests + 4 * x),
                at(columns.rests + 4 * x + 8) };
        }
        const uint32_t* fraction = columns.fraction + x;
        const __m128i fractions = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction));
        const __m128i narrow = _mm_packs_epi32(fractions, fractions);
        const __m128i paired = _mm_unpacklo_epi16(narrow, narrow);
        const __m128i w01 = _mm_unpacklo_epi32(paired, paired);
        const __m128i w23 = _mm_unpackhi_epi32(paired, paired);
        const __m128i whole = _mm_set1_epi16(256);
        return { w01, w23, _mm_sub_epi16(whole, w01), _mm_sub_epi16(whole, w23) };
    }

    // The left and right pixels of four columns: the 8-byte load at index[x] holds both pixels of
    // column x; unpacking two such loads puts both lefts and both rights side by side.
    struct FourPairs {
        __m128i pixels01; // L0 L1 R0 R1
        __m128i pixels23; // L2 L3 R2 R3
    };

    inline FourPairs LoadPairs(const uint32_t* row, const int32_t* index)
    {
        auto pairAt = [row](int32_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)); };
        return { _mm_unpacklo_epi32(pairAt(index[0]), pairAt(index[1])),
            _mm_unpacklo_epi32(pairAt(index[2]), pairAt(index[3])) };
    }

    // The horizontal step of four columns: bytes to 16 bits gives the lefts in d and the rights in s,
    // h01 holds columns 0 and 1 (four channels each), h23 columns 2 and 3.
    inline void LerpPairs(const FourPairs& pairs, const FourWeights& weights, __m128i& h01, __m128i& h23)
    {
        const __m128i zero = _mm_setzero_si128();
        h01 = LerpLanes16(_mm_unpacklo_epi8(pairs.pixels01, zero), _mm_unpackhi_epi8(pairs.pixels01, zero), weights.w01,
            weights.rest01);
        h23 = LerpLanes16(_mm_unpacklo_epi8(pairs.pixels23, zero), _mm_unpackhi_epi8(pairs.pixels23, zero), weights.w23,
            weights.rest23);
    }

    // The pair alphas of four columns, in the low four 16-bit lanes: A(left) where the two alphas
    // agree, 256 where they differ (fits a signed 16-bit lane).
    inline __m128i PairAlphas(const FourPairs& pairs)
    {
        const __m128i leftAlpha = _mm_srli_epi32(_mm_unpacklo_epi64(pairs.pixels01, pairs.pixels23), 24);
        const __m128i rightAlpha = _mm_srli_epi32(_mm_unpackhi_epi64(pairs.pixels01, pairs.pixels23), 24);
        const __m128i same = _mm_cmpeq_epi32(leftAlpha, rightAlpha);
        const __m128i value = _mm_or_si128(_mm_and_si128(same, leftAlpha), _mm_andnot_si128(same, _mm_set1_epi32(256)));
        return _mm_packs_epi32(value, value);
    }

} // namespace

// Four columns per step (LoadPairs, SpreadWeights, LerpPairs). The pair alphas come from the same
// registers: A(left) where the two alphas agree, 256 where they differ (fits a signed 16-bit lane).
void HorizontalSSE2(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair)
{
    size_t x = begin;
    for (; x + 4 <= end; x += 4) {
        const FourPairs pairs = LoadPairs(row, columns.index + x);
        __m128i h01, h23;
        LerpPairs(pairs, SpreadWeights(columns, x), h01, h23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4 * x), h01);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4 * x + 8), h23);
        if (pair)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pair + x), PairAlphas(pairs));
    }
    HorizontalPortable(row, columns, x, end, h, pair);
}

// Sixteen channels (four pixels) per step, packed back to bytes; the rest as the portable form.
void VerticalSSE2(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w)
{
    const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(w));
    const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(256 - w));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = LerpLanes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i)), weight, rest);
        const __m128i high = LerpLanes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i + 8)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i + 8)), weight, rest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    VerticalPortable(out + i, upper + i, lower + i, count - i, w);
}

namespace {

    // RowSSE2 with its options fixed, so the loop carries no test of them: the upper row's h read from
    // steps.hUpper (CachedUpper) or worked out, the lower row's h kept in steps.hLower (KeepLower) or
    // not, and the pair alphas of the rows worked out stored (Pairs) or not.
    template<bool CachedUpper, bool KeepLower, bool Pairs>
    void RowOf(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
        uint32_t fy, RowSteps steps)
    {
        const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(fy));
        const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
        size_t x = begin;
        for (; x + 4 <= end; x += 4) {
            const FourWeights weights = SpreadWeights(columns, x);
            __m128i u01, u23, l01, l23;
            if constexpr (CachedUpper) {
                u01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.hUpper + 4 * x));
                u23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.hUpper + 4 * x + 8));
            } else {
                const FourPairs pairs = LoadPairs(upper, columns.index + x);
                LerpPairs(pairs, weights, u01, u23);
                if constexpr (Pairs)
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(steps.pairUpper + x), PairAlphas(pairs));
            }
            const FourPairs pairs = LoadPairs(lower, columns.index + x);
            LerpPairs(pairs, weights, l01, l23);
            if constexpr (Pairs)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(steps.pairLower + x), PairAlphas(pairs));
            if constexpr (KeepLower) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(steps.hLower + 4 * x), l01);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(steps.hLower + 4 * x + 8), l23);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                _mm_packus_epi16(LerpLanes16(u01, l01, weight, rest), LerpLanes16(u23, l23, weight, rest)));
        }
        RowPortable(out, upper, lower, columns, x, end, fy, steps);
    }

    template<bool Pairs>
    void RowWithPairs(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin,
        size_t end, uint32_t fy, RowSteps steps)
    {
        if (steps.hUpper)
            steps.hLower ? RowOf<true, true, Pairs>(out, upper, lower, columns, begin, end, fy, steps)
                         : RowOf<true, false, Pairs>(out, upper, lower, columns, begin, end, fy, steps);
        else
            steps.hLower ? RowOf<false, true, Pairs>(out, upper, lower, columns, begin, end, fy, steps)
                         : RowOf<false, false, Pairs>(out, upper, lower, columns, begin, end, fy, steps);
    }

} // namespace

// Each combination of the options is its own loop. Pair alphas asked for the lower row only while the
// upper row's are neither cached nor asked for go the portable way, which writes each array alone.
void RowSSE2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps)
{
    const bool pairs = steps.pairLower && (steps.hUpper || steps.pairUpper);
    if (pairs)
        RowWithPairs<true>(out, upper, lower, columns, begin, end, fy, steps);
    else if (!steps.pairLower && (steps.hUpper || !steps.pairUpper))
        RowWithPairs<false>(out, upper, lower, columns, begin, end, fy, steps);
    else
        RowPortable(out, upper, lower, columns, begin, end, fy, steps);
}

namespace {

    // BilinearOf on four lanes: top = tl + (tr - tl) u, bottom = bl + (br - bl) u, top + v (bottom - top),
    // each operation rounded to single precision as the one-lane form rounds it.
    inline __m128 Mix(__m128 tl, __m128 tr, __m128 bl, __m128 br, __m128 u, __m128 v)
    {
        const __m128 top = _mm_add_ps(tl, _mm_mul_ps(_mm_sub_ps(tr, tl), u));
        const __m128 bottom = _mm_add_ps(bl, _mm_mul_ps(_mm_sub_ps(br, bl), u));
        return _mm_add_ps(top, _mm_mul_ps(v, _mm_sub_ps(bottom, top)));
    }

} // namespace

namespace {

    // CPixel::Bilinear's float mix for four pixels, one per lane, channel by channel: alpha = the mix of
    // the four alphas (0 below 0.5); each colour = the mix of (channel x alpha) divided by alpha; every
    // value rounded half away from zero (x + copysign (0.5, x), truncated) and clamped to 0..255 by the
    // saturating packs. Each lane sees the same single-precision operations in the same order as the
    // one-pixel form, so the bits agree.
    inline void WeightedFour(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
        const uint32_t* fx, uint32_t fy, uint32_t* out)
    {
        const __m128i wordTL = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tl));
        const __m128i wordTR = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tr));
        const __m128i wordBL = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bl));
        const __m128i wordBR = _mm_loadu_si128(reinterpret_cast<const __m128i*>(br));
        const __m128i byteMask = _mm_set1_epi32(255);
        auto channel = [byteMask](__m128i words, int shift) {
            return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(words, _mm_cvtsi32_si128(shift)), byteMask));
        };
        const __m128 u
            = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fx))), _mm_set1_ps(255.0f));
        const __m128 v = _mm_set1_ps(static_cast<float>(fy) / 255.0f);
        const __m128 aTL = channel(wordTL, 24), aTR = channel(wordTR, 24);
        const __m128 aBL = channel(wordBL, 24), aBR = channel(wordBR, 24);
        const __m128 alpha = Mix(aTL, aTR, aBL, aBR, u, v);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 signBit = _mm_set1_ps(-0.0f);
        auto round = [half, signBit](
                         __m128 x) { return _mm_cvttps_epi32(_mm_add_ps(x, _mm_or_ps(half, _mm_and_ps(x, signBit)))); };
        auto colour = [&](int shift) {
            const __m128 sum = Mix(_mm_mul_ps(channel(wordTL, shift), aTL), _mm_mul_ps(channel(wordTR, shift), aTR),
                _mm_mul_ps(channel(wordBL, shift), aBL), _mm_mul_ps(channel(wordBR, shift), aBR), u, v);
            return round(_mm_div_ps(sum, alpha));
        };
        // Bytes b0..b3 g0..g3 r0..r3 a0..a3, interleaved into four pixels.
        const __m128i bytes
            = _mm_packus_epi16(_mm_packs_epi32(colour(0), colour(8)), _mm_packs_epi32(colour(16), round(alpha)));
        const __m128i blueGreen = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
        const __m128i redAlpha = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
        const __m128i pixels = _mm_unpacklo_epi16(blueGreen, redAlpha);
        const __m128i clear = _mm_castps_si128(_mm_cmplt_ps(alpha, half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_andnot_si128(clear, pixels));
    }

} // namespace

// WeightedFour, and a lane whose four alphas are equal takes CPixel::Bilinear itself (the correction
// pass never sends such a pixel, so it calls WeightedFour directly).
void AlphaWeightedFourSSE2(const uint32_t* tl, const uint32_t* tr, const uint32_t* bl, const uint32_t* br,
    const uint32_t* fx, uint32_t fy, uint32_t* out)
{
    WeightedFour(tl, tr, bl, br, fx, fy, out);
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = CPixel::A(tl[i]);
        if (a == CPixel::A(tr[i]) && a == CPixel::A(bl[i]) && a == CPixel::A(br[i]))
            out[i] = CPixel::Bilinear(tl[i], tr[i], bl[i], br[i], fx[i], fy);
    }
}

namespace {

    // Whether the steps run their AVX2 forms, decided once for the process.
    [[maybe_unused]] bool UsesAVX2()
    {
        static const bool uses = ChosenSimdForms() == SimdForms::AVX2;
        return uses;
    }

} // namespace

// Each step's form is looked up once, on its first call.
#if defined(PX_BILINEAR_AVX2)
#define PX_BILINEAR_CHOSEN(step) (UsesAVX2() ? step##AVX2 : step##SSE2)
#else
#define PX_BILINEAR_CHOSEN(step) step##SSE2
#endif

void Horizontal(const uint32_t* row, Columns columns, size_t begin, size_t end, uint16_t* h, uint16_t* pair)
{
    static const auto form = PX_BILINEAR_CHOSEN(Horizontal);
    form(row, columns, begin, end, h, pair);
}

void Vertical(uint8_t* out, const uint16_t* upper, const uint16_t* lower, size_t count, uint32_t w)
{
    static const auto form = PX_BILINEAR_CHOSEN(Vertical);
    form(out, upper, lower, count, w);
}

void Row(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, size_t begin, size_t end,
    uint32_t fy, RowSteps steps)
{
    static const auto form = PX_BILINEAR_CHOSEN(Row);
    form(out, upper, lower, columns, begin, end, fy, steps);
}

void AlphaFix(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns, const uint16_t* pairUpper,
    const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy)
{
    static const auto form = PX_BILINEAR_CHOSEN(AlphaFix);
    form(out, upper, lower, columns, pairUpper, pairLower, begin, end, fy);
}

void Walk(uint32_t* out, const uint32_t* pixels, int64_t rowPixels, int64_t u, int64_t v, int64_t du, int64_t dv,
    size_t count)
{
#if defined(PX_BILINEAR_AVX2)
    static const auto form = UsesAVX2() ? WalkAVX2 : WalkPortable;
#else
    static const auto form = WalkPortable;
#endif
    form(out, pixels, rowPixels, u, v, du, dv, count);
}

#undef PX_BILINEAR_CHOSEN

namespace {

    // Columns waiting for the four-lane mix.
    struct PendingFixes : PendingColumns<4> {
        void Flush(uint32_t* out, uint32_t fy)
        {
            if (count == 0)
                return;
            RepeatFirstLane();
            uint32_t results[4];
            WeightedFour(tl, tr, bl, br, fx, fy, results);
            for (int i = 0; i < count; ++i)
                out[column[i]] = results[i];
            count = 0;
        }
    };

} // namespace

// Eight columns per step are checked at once: those of four transparent pixels are cleared with two
// masked stores, and those whose alphas differ are gathered four at a time for the four-lane mix.
void AlphaFixSSE2(uint32_t* out, const uint32_t* upper, const uint32_t* lower, Columns columns,
    const uint16_t* pairUpper, const uint16_t* pairLower, size_t begin, size_t end, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi16(256);
    PendingFixes pending;
    size_t x = begin;
    for (; x + 8 <= end; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairUpper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairLower + x));
        const __m128i same = _mm_cmpeq_epi16(a, b);
        const __m128i keeps = _mm_and_si128(same, _mm_and_si128(_mm_cmpgt_epi16(a, zero), _mm_cmplt_epi16(a, limit)));
        const __m128i clear = _mm_and_si128(same, _mm_cmpeq_epi16(a, zero));
        const uint32_t clearBits = static_cast<uint32_t>(_mm_movemask_epi8(clear));
        if (clearBits != 0) {
            auto* words = reinterpret_cast<__m128i*>(out + x);
            _mm_storeu_si128(words, _mm_andnot_si128(_mm_unpacklo_epi16(clear, clear), _mm_loadu_si128(words)));
            _mm_storeu_si128(words + 1, _mm_andnot_si128(_mm_unpackhi_epi16(clear, clear), _mm_loadu_si128(words + 1)));
        }
        uint32_t fixes = ~(static_cast<uint32_t>(_mm_movemask_epi8(keeps)) | clearBits) & 0xFFFFu;
        while (fixes) {
            const size_t lane = static_cast<size_t>(std::countr_zero(fixes)) / 2;
            pending.Add(upper, lower, columns, x + lane);
            if (pending.count == 4)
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

#endif

} // namespace bilinear
