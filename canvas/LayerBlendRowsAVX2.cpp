#include <canvas/LayerBlendRowsAVX2.h>

#include <canvas/LayerBlendModeNumbers.h>

#if defined(PX_LAYER_ROWS_AVX2)

#include <immintrin.h>

// Every function here is compiled for AVX2 (and nothing beyond it: no fused multiply-add), the rest of
// the library for the baseline processor. Each channel works on eight 32-bit lanes holding one value of
// eight pixels, so every formula is the baseline's integer formula lane by lane; table reads are
// gathers, and the over's division is a double division, exact as shown at GeneralOverEight.
#define PX_AVX2 __attribute__((target("avx2")))

namespace layerrows {

namespace {

    using namespace layermodes;

    constexpr uint32_t kCopy = 0;
    constexpr uint32_t kGammaOpaque = 1;

    PX_AVX2 inline __m256i Load(const uint32_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    PX_AVX2 inline void Store(uint32_t* p, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }

    PX_AVX2 inline __m256i Set(int32_t v)
    {
        return _mm256_set1_epi32(v);
    }

    // The eight-bit mask of the 32-bit lanes where mask is all ones.
    PX_AVX2 inline int LaneBits(__m256i mask)
    {
        return _mm256_movemask_ps(_mm256_castsi256_ps(mask));
    }

    PX_AVX2 inline __m256i Select(__m256i mask, __m256i yes, __m256i no)
    {
        return _mm256_blendv_epi8(no, yes, mask);
    }

    PX_AVX2 inline __m256i Equal(__m256i a, int32_t v)
    {
        return _mm256_cmpeq_epi32(a, Set(v));
    }

    // Channel byte `Shift` of eight words, as 32-bit lanes.
    template<int Shift> PX_AVX2 inline __m256i Channel(__m256i words)
    {
        return _mm256_and_si256(_mm256_srli_epi32(words, Shift), Set(0xFF));
    }

    // table[index] for eight lanes of elements of Size bytes (1 or 2), without reading past table[last]:
    // a lane near the end reads the four bytes that end at table[last] and shifts its element down.
    // Indexes lie in 0..last.
    template<int Size> PX_AVX2 inline __m256i Gather(const void* table, __m256i index, int32_t last)
    {
        constexpr int32_t kSpare = 4 / Size - 1;
        const __m256i safe = _mm256_min_epi32(index, Set(last - kSpare));
        const __m256i words = _mm256_i32gather_epi32(static_cast<const int*>(table), safe, Size);
        const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(index, safe), Size == 1 ? 3 : 4);
        return _mm256_and_si256(_mm256_srlv_epi32(words, shift), Set(Size == 1 ? 0xFF : 0xFFFF));
    }

    PX_AVX2 inline __m256i Wide(const int32_t* table, __m256i index)
    {
        return _mm256_i32gather_epi32(table, index, 4);
    }

    // The opaque over (variant 1) of one channel: w = aT x 257,
    //   L = Lb + sign(d) ((|d| w + 32767) >> 16), d = Lt - Lb, to8[L & 0xFFF].
    template<int Shift> PX_AVX2 inline __m256i OpaqueChannel(__m256i b, __m256i t, __m256i w, const RowTables& g)
    {
        const __m256i lb = Wide(g.to12, Channel<Shift>(b));
        const __m256i d = _mm256_sub_epi32(Wide(g.to12, Channel<Shift>(t)), lb);
        const __m256i sign = _mm256_srai_epi32(d, 31);
        const __m256i step
            = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(d), w), Set(32767)), 16);
        const __m256i l = _mm256_add_epi32(lb, _mm256_sub_epi32(_mm256_xor_si256(step, sign), sign));
        return _mm256_slli_epi32(Wide(g.to8, _mm256_and_si256(l, Set(0xFFF))), Shift);
    }

    // Eight pixels of OverGammaOpaque: aT 0 the bottom, 255 the top, else the mix with alpha 255.
    PX_AVX2 inline __m256i OverOpaqueEight(__m256i b, __m256i t, const RowTables& g)
    {
        const __m256i at = _mm256_srli_epi32(t, 24);
        const __m256i w = _mm256_or_si256(_mm256_slli_epi32(at, 8), at);
        __m256i mixed = _mm256_or_si256(Set(static_cast<int32_t>(0xFF000000u)), OpaqueChannel<16>(b, t, w, g));
        mixed = _mm256_or_si256(mixed, OpaqueChannel<8>(b, t, w, g));
        mixed = _mm256_or_si256(mixed, OpaqueChannel<0>(b, t, w, g));
        return Select(Equal(at, 0), b, Select(Equal(at, 255), t, mixed));
    }

    // trunc(n / a) of eight lanes through double division, four lanes at a time. n < 2^29 and 1 <= a <
    // 2^16: a quotient that is not whole lies at least 1/a >= 2^-16 from the next whole number, far beyond
    // the division's rounding error (below 2^-39 for quotients under 2^13), so truncation gives the
    // integer quotient.
    PX_AVX2 inline __m256i Quotients(__m256i n, __m256i a)
    {
        const __m128i low = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_cvtepi32_pd(_mm256_castsi256_si128(n)), _mm256_cvtepi32_pd(_mm256_castsi256_si128(a))));
        const __m128i high = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1))));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    template<int Shift>
    PX_AVX2 inline __m256i GeneralChannel(
        __m256i b, __m256i t, __m256i wt, __m256i wbUnder, __m256i a, const RowTables& g)
    {
        const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(Wide(g.to12, Channel<Shift>(t)), wt),
            _mm256_mullo_epi32(Wide(g.to12, Channel<Shift>(b)), wbUnder));
        return _mm256_slli_epi32(Wide(g.to8, _mm256_and_si256(Quotients(n, a), Set(0xFFF))), Shift);
    }

    // Both alphas strictly between 0 and 255 (lanes outside that case are not selected; their a is made 1
    // so that nothing divides by zero): wbUnder = (wB (65536 - wT)) >> 16,
    // A = 65535 - (((65535 - wT)(65535 - wB)) >> 16), L = (Lt wT + Lb wbUnder) / A, alpha A >> 8.
    PX_AVX2 inline __m256i GeneralOverEight(
        __m256i b, __m256i t, __m256i at, __m256i ab, __m256i general, const RowTables& g)
    {
        const __m256i wt = _mm256_or_si256(_mm256_slli_epi32(at, 8), at);
        const __m256i wb = _mm256_or_si256(_mm256_slli_epi32(ab, 8), ab);
        const __m256i wbUnder = _mm256_srli_epi32(_mm256_mullo_epi32(wb, _mm256_sub_epi32(Set(65536), wt)), 16);
        const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(Set(65535), wt), _mm256_sub_epi32(Set(65535), wb));
        const __m256i full
            = _mm256_and_si256(_mm256_sub_epi32(Set(65535), _mm256_srli_epi32(product, 16)), Set(0xFFFF));
        const __m256i a = Select(general, full, Set(1));
        __m256i result = _mm256_slli_epi32(_mm256_srli_epi32(a, 8), 24);
        result = _mm256_or_si256(result, GeneralChannel<16>(b, t, wt, wbUnder, a, g));
        result = _mm256_or_si256(result, GeneralChannel<8>(b, t, wt, wbUnder, a, g));
        return _mm256_or_si256(result, GeneralChannel<0>(b, t, wt, wbUnder, a, g));
    }

    // Eight pixels of OverGamma: an opaque bottom takes the opaque over; else aT 255 the top, aT 0 the
    // bottom, a transparent bottom the top, the rest the coverage-weighted mean.
    PX_AVX2 inline __m256i OverGammaEight(__m256i b, __m256i t, const RowTables& g)
    {
        const __m256i ab = _mm256_srli_epi32(b, 24);
        const __m256i opaqueBottom = Equal(ab, 255);
        const int opaque = LaneBits(opaqueBottom);
        if (opaque == 255)
            return OverOpaqueEight(b, t, g);
        const __m256i at = _mm256_srli_epi32(t, 24);
        const __m256i topEnd = Equal(at, 255);
        const __m256i bottomEnd = Equal(at, 0);
        const __m256i givesTop = _mm256_or_si256(topEnd, Equal(ab, 0));
        const __m256i settled = _mm256_or_si256(_mm256_or_si256(opaqueBottom, givesTop), bottomEnd);
        __m256i result = t;
        if (LaneBits(settled) != 255)
            result = GeneralOverEight(b, t, at, ab, _mm256_xor_si256(settled, Set(-1)), g);
        result = Select(givesTop, t, result);
        result = Select(bottomEnd, b, result);
        result = Select(topEnd, t, result);
        if (opaque != 0)
            result = Select(opaqueBottom, OverOpaqueEight(b, t, g), result);
        return result;
    }

    template<uint32_t Variant> PX_AVX2 inline __m256i OverEight(__m256i b, __m256i t, const RowTables& g)
    {
        if constexpr (Variant == kCopy)
            return t;
        else if constexpr (Variant == kGammaOpaque)
            return OverOpaqueEight(b, t, g);
        else
            return OverGammaEight(b, t, g);
    }

    // The blended channel of each separable mode on lanes of b and t (0..255), at the top's alpha; the
    // baseline's BlendChannel formula by formula.
    template<int32_t Mode> PX_AVX2 inline __m256i BlendChannel(__m256i b, __m256i t, __m256i at, const uint8_t* table)
    {
        if constexpr (Mode == kDarken) {
            return _mm256_min_epi32(b, t);
        } else if constexpr (Mode == kLighten) {
            return _mm256_max_epi32(b, t);
        } else if constexpr (Mode == kMultiply) {
            // (b t 66050) >> 24: b t 66050 < 2^32.
            return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(b, t), Set(66050)), 24);
        } else if constexpr (Mode == kScreen) {
            const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(Set(255), b), _mm256_sub_epi32(Set(255), t));
            return _mm256_sub_epi32(Set(255), _mm256_srli_epi32(_mm256_mullo_epi32(product, Set(66050)), 24));
        } else if constexpr (Mode == kOverlay || Mode == kHardLight) {
            const __m256i dark = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(t, Set(1)), b), 7);
            const __m256i light = _mm256_sub_epi32(Set(255),
                _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Set(256), t), _mm256_sub_epi32(Set(255), b)), 7));
            const __m256i decides = Mode == kOverlay ? b : t;
            return Select(_mm256_cmpgt_epi32(Set(128), decides), dark, light);
        } else if constexpr (Mode == kSoftLight) {
            // b - ((b - ((b (b + 1)) >> 8)) (128 - t)) >> 7, arithmetic shift.
            const __m256i square = _mm256_srli_epi32(_mm256_mullo_epi32(b, _mm256_add_epi32(b, Set(1))), 8);
            const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(b, square), _mm256_sub_epi32(Set(128), t));
            return _mm256_sub_epi32(b, _mm256_srai_epi32(product, 7));
        } else if constexpr (Mode == kDifference) {
            return _mm256_abs_epi32(_mm256_sub_epi32(b, t));
        } else if constexpr (Mode == kExclusion) {
            return _mm256_sub_epi32(_mm256_add_epi32(b, t), _mm256_srli_epi32(_mm256_mullo_epi32(b, t), 7));
        } else if constexpr (Mode == kColourDodge || Mode == kColourBurn || Mode == kVividLight) {
            return Gather<1>(table, _mm256_or_si256(_mm256_slli_epi32(t, 8), b), 65535);
        } else if constexpr (Mode == kLinearBurn) {
            return _mm256_max_epi32(_mm256_sub_epi32(_mm256_add_epi32(b, t), Set(255)), _mm256_setzero_si256());
        } else if constexpr (Mode == kAdd) {
            return _mm256_min_epi32(_mm256_add_epi32(b, t), Set(255));
        } else if constexpr (Mode == kLinearLight) {
            const __m256i c = _mm256_sub_epi32(_mm256_add_epi32(b, _mm256_add_epi32(t, t)), Set(255));
            return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), Set(255));
        } else if constexpr (Mode == kPinLight) {
            const __m256i twice = _mm256_add_epi32(t, t);
            const __m256i dark = _mm256_min_epi32(b, twice);
            const __m256i light = _mm256_max_epi32(b, _mm256_sub_epi32(twice, Set(255)));
            return Select(_mm256_cmpgt_epi32(Set(128), t), dark, light);
        } else if constexpr (Mode == kHardMix) {
            return _mm256_andnot_si256(_mm256_cmpgt_epi32(Set(255), _mm256_add_epi32(t, b)), Set(255));
        } else {
            static_assert(Mode == kBurnCover, "not a separable integer mode");
            const __m256i c
                = _mm256_sub_epi32(_mm256_sub_epi32(b, _mm256_sub_epi32(Set(255), t)), _mm256_srli_epi32(at, 2));
            return _mm256_max_epi32(c, _mm256_setzero_si256());
        }
    }

    // c moved toward t by k/256: c + sign(t - c) ((k |t - c|) >> 8), low 8 bits kept.
    PX_AVX2 inline __m256i Pull(__m256i c, __m256i t, __m256i k)
    {
        const __m256i d = _mm256_sub_epi32(t, c);
        const __m256i sign = _mm256_srai_epi32(d, 31);
        const __m256i step = _mm256_srli_epi32(_mm256_mullo_epi32(k, _mm256_abs_epi32(d)), 8);
        return _mm256_and_si256(_mm256_add_epi32(c, _mm256_sub_epi32(_mm256_xor_si256(step, sign), sign)), Set(0xFF));
    }

    template<int32_t Mode, int Shift>
    PX_AVX2 inline __m256i ModeChannel(__m256i b, __m256i t, __m256i at, __m256i k, __m256i cover, const uint8_t* table)
    {
        const __m256i tc = Channel<Shift>(t);
        __m256i c = Pull(BlendChannel<Mode>(Channel<Shift>(b), tc, at, table), tc, k);
        if constexpr (Mode == kBurnCover)
            c = Pull(c, tc, cover);
        return _mm256_slli_epi32(c, Shift);
    }

    // Eight pixels of a separable mode's common frame: C = the mode's channels at alpha aT, pulled toward
    // T by k = ((256 - aB) 0x810101) >> 23 under a bottom that is not opaque (burn and cover once more by
    // its cover factor), laid over B by the variant; aT 0 gives the bottom and aB 0 the top.
    template<int32_t Mode, uint32_t Variant>
    PX_AVX2 inline __m256i ModeEight(__m256i b, __m256i t, const RowTables& tables)
    {
        const __m256i at = _mm256_srli_epi32(t, 24);
        const __m256i ab = _mm256_srli_epi32(b, 24);
        const __m256i k = _mm256_andnot_si256(
            Equal(ab, 255), _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Set(256), ab), Set(0x810101)), 23));
        __m256i cover = _mm256_setzero_si256();
        if constexpr (Mode == kBurnCover)
            cover = Wide(tables.cover, at);
        __m256i c = _mm256_slli_epi32(at, 24);
        c = _mm256_or_si256(c, ModeChannel<Mode, 16>(b, t, at, k, cover, tables.divide));
        c = _mm256_or_si256(c, ModeChannel<Mode, 8>(b, t, at, k, cover, tables.divide));
        c = _mm256_or_si256(c, ModeChannel<Mode, 0>(b, t, at, k, cover, tables.divide));
        const __m256i blended = OverEight<Variant>(b, c, tables);
        return Select(Equal(at, 0), b, Select(Equal(ab, 0), t, blended));
    }

    // The mode rows: eight transparent tops keep the bottom, in every variant.
    template<int32_t Mode, uint32_t Variant>
    PX_AVX2 int32_t ModeRow(
        uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count, const RowTables& tables)
    {
        const bool inPlace = out == bottom;
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m256i t = Load(top + i);
            if (LaneBits(_mm256_cmpeq_epi32(_mm256_srli_epi32(t, 24), _mm256_setzero_si256())) == 255) {
                if (!inPlace)
                    Store(out + i, Load(bottom + i));
                continue;
            }
            Store(out + i, ModeEight<Mode, Variant>(Load(bottom + i), t, tables));
        }
        return i;
    }

    template<int32_t Mode>
    PX_AVX2 int32_t ModeRowOf(uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
        int32_t count, const RowTables& tables)
    {
        if (variant == kCopy)
            return ModeRow<Mode, kCopy>(out, bottom, top, count, tables);
        if (variant == kGammaOpaque)
            return ModeRow<Mode, kGammaOpaque>(out, bottom, top, count, tables);
        return ModeRow<Mode, 2>(out, bottom, top, count, tables);
    }

} // namespace

PX_AVX2 int32_t ModeRowAVX2(int32_t mode, uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const RowTables& tables)
{
    if (variant > 2)
        return 0;
    switch (mode) {
    case kDarken:
        return ModeRowOf<kDarken>(variant, out, bottom, top, count, tables);
    case kLighten:
        return ModeRowOf<kLighten>(variant, out, bottom, top, count, tables);
    case kMultiply:
    case kMultiplyToo:
        return ModeRowOf<kMultiply>(variant, out, bottom, top, count, tables);
    case kScreen:
    case kScreenToo:
        return ModeRowOf<kScreen>(variant, out, bottom, top, count, tables);
    case kOverlay:
        return ModeRowOf<kOverlay>(variant, out, bottom, top, count, tables);
    case kHardLight:
        return ModeRowOf<kHardLight>(variant, out, bottom, top, count, tables);
    case kSoftLight:
        return ModeRowOf<kSoftLight>(variant, out, bottom, top, count, tables);
    case kDifference:
        return ModeRowOf<kDifference>(variant, out, bottom, top, count, tables);
    case kExclusion:
        return ModeRowOf<kExclusion>(variant, out, bottom, top, count, tables);
    case kColourDodge:
        return ModeRowOf<kColourDodge>(variant, out, bottom, top, count, tables);
    case kColourBurn:
        return ModeRowOf<kColourBurn>(variant, out, bottom, top, count, tables);
    case kLinearBurn:
    case kLinearBurnToo:
        return ModeRowOf<kLinearBurn>(variant, out, bottom, top, count, tables);
    case kAdd:
        return ModeRowOf<kAdd>(variant, out, bottom, top, count, tables);
    case kVividLight:
        return ModeRowOf<kVividLight>(variant, out, bottom, top, count, tables);
    case kLinearLight:
        return ModeRowOf<kLinearLight>(variant, out, bottom, top, count, tables);
    case kPinLight:
        return ModeRowOf<kPinLight>(variant, out, bottom, top, count, tables);
    case kHardMix:
        return ModeRowOf<kHardMix>(variant, out, bottom, top, count, tables);
    case kBurnCover:
        return ModeRowOf<kBurnCover>(variant, out, bottom, top, count, tables);
    default:
        return 0;
    }
}

} // namespace layerrows

#endif
