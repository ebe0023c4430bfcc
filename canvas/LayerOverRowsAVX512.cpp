#include <canvas/LayerOverRowsAVX512.h>

#if defined(PX_LAYER_OVER_AVX512)

#include <bit>
#include <immintrin.h>

// GCC 12 warns at -O1 that its own AVX-512 shift intrinsics read an uninitialised value: the
// placeholder (_mm512_undefined_epi32) they pass for the lanes a full mask never keeps. Nothing reads
// it, so the warning is switched off for this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Every function that uses wide registers is compiled for AVX-512 alone; the table building is plain.
#define PX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace layerrows {

namespace {

    // The entry of L by the split: below 256 whole, else the block's base and its steps.
    uint32_t SplitEntry(const OverByteTables& bytes, uint32_t l)
    {
        if (l < 256)
            return bytes.below256[l];
        const uint32_t block = l >> 4;
        const uint32_t j = l & 15;
        return bytes.blockBase[block] + (j >= bytes.firstStep[block] ? 1u : 0u)
            + (j >= bytes.secondStep[block] ? 1u : 0u);
    }

    // Builds the split of the 12-bit to 8-bit table; false when a block of 16 entries at or above 256
    // climbs by more than two.
    bool BuildSplit(const GammaTables& gamma, OverByteTables& bytes)
    {
        for (uint32_t i = 0; i < 256; ++i) {
            bytes.to12Low[i] = static_cast<uint8_t>(gamma.to12[i] & 0xFF);
            bytes.to12High[i] = static_cast<uint8_t>(gamma.to12[i] >> 8);
            bytes.below256[i] = gamma.to8[i];
            bytes.blockBase[i] = gamma.to8[16 * i];
            bytes.firstStep[i] = 16;
            bytes.secondStep[i] = 16;
            if (i < 16)
                continue;
            for (uint32_t j = 1; j < 16; ++j) {
                const int32_t climb = gamma.to8[16 * i + j] - gamma.to8[16 * i + j - 1];
                for (int32_t k = 0; k < climb; ++k) {
                    if (bytes.firstStep[i] == 16)
                        bytes.firstStep[i] = static_cast<uint8_t>(j);
                    else if (bytes.secondStep[i] == 16)
                        bytes.secondStep[i] = static_cast<uint8_t>(j);
                    else
                        return false;
                }
                if (climb < 0)
                    return false;
            }
        }
        for (uint32_t l = 0; l < 4096; ++l) {
            if (SplitEntry(bytes, l) != gamma.to8[l])
                return false;
        }
        return true;
    }

    // The 256-entry byte table at table for every byte lane of index.
    PX_AVX512 inline __m512i Lookup(__m512i index, const uint8_t* table)
    {
        const auto* rows = reinterpret_cast<const __m512i*>(table);
        const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(rows), index, _mm512_load_si512(rows + 1));
        const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(rows + 2), index, _mm512_load_si512(rows + 3));
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
    }

    // One half of the channels (the byte unpacks' lanes): L = Lb + sign(d) ((|d| w + 32767) >> 16) with
    // d = Lt - Lb, on sixteen-bit lanes. (|d| w + 32767) >> 16 is the high half of |d| w plus one where
    // its low half exceeds 32768.
    PX_AVX512 inline __m512i MixLinear(__m512i lb, __m512i lt, __m512i w)
    {
        const __m512i d = _mm512_sub_epi16(lt, lb);
        const __m512i m = _mm512_abs_epi16(d);
        const __m512i high = _mm512_mulhi_epu16(m, w);
        const __mmask32 roundsUp = _mm512_cmpgt_epu16_mask(_mm512_mullo_epi16(m, w), _mm512_set1_epi16(-32768));
        const __m512i step = _mm512_mask_add_epi16(high, roundsUp, high, _mm512_set1_epi16(1));
        return _mm512_mask_sub_epi16(_mm512_add_epi16(lb, step), _mm512_movepi16_mask(d), lb, step);
    }

    // Each pixel's alpha in the four sixteen-bit lanes of its channels, times 257.
    PX_AVX512 inline __m512i Weights(__m512i channels)
    {
        const __m512i alpha = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(channels, 0xFF), 0xFF);
        return _mm512_or_si512(_mm512_slli_epi16(alpha, 8), alpha);
    }

    // Sixteen pixels of the opaque over's mix (every top alpha; the ends are chosen by the caller): each
    // channel in linear light, then back through the split 12-bit to 8-bit table, alpha 255.
    PX_AVX512 inline __m512i MixSixteen(__m512i b, __m512i t, const OverByteTables& bytes)
    {
        const __m512i zero = _mm512_setzero_si512();
        const __m512i bLow = Lookup(b, bytes.to12Low), bHigh = Lookup(b, bytes.to12High);
        const __m512i tLow = Lookup(t, bytes.to12Low), tHigh = Lookup(t, bytes.to12High);
        // Bytes 0..7 and 8..15 of every 128-bit lane as sixteen-bit values.
        const __m512i l0 = MixLinear(_mm512_unpacklo_epi8(bLow, bHigh), _mm512_unpacklo_epi8(tLow, tHigh),
            Weights(_mm512_unpacklo_epi8(t, zero)));
        const __m512i l1 = MixLinear(_mm512_unpackhi_epi8(bLow, bHigh), _mm512_unpackhi_epi8(tLow, tHigh),
            Weights(_mm512_unpackhi_epi8(t, zero)));
        // The packs undo the unpacks: byte lanes in the pixels' order again.
        const __m512i block = _mm512_packus_epi16(_mm512_srli_epi16(l0, 4), _mm512_srli_epi16(l1, 4));
        const __m512i lowByte = _mm512_packus_epi16(
            _mm512_and_si512(l0, _mm512_set1_epi16(0xFF)), _mm512_and_si512(l1, _mm512_set1_epi16(0xFF)));
        const __m512i within = _mm512_and_si512(lowByte, _mm512_set1_epi8(15));
        __m512i entry = Lookup(block, bytes.blockBase);
        const __m512i one = _mm512_set1_epi8(1);
        entry = _mm512_mask_add_epi8(entry, _mm512_cmpge_epu8_mask(within, Lookup(block, bytes.firstStep)), entry, one);
        entry
            = _mm512_mask_add_epi8(entry, _mm512_cmpge_epu8_mask(within, Lookup(block, bytes.secondStep)), entry, one);
        entry = _mm512_mask_blend_epi8(
            _mm512_cmplt_epu8_mask(block, _mm512_set1_epi8(16)), entry, Lookup(lowByte, bytes.below256));
        return _mm512_or_si512(entry, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    template<uint32_t Variant>
    PX_AVX512 int32_t OverRowOf(uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count,
        const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables)
    {
        const __m512i opaque = _mm512_set1_epi32(255);
        const __m512i zero = _mm512_setzero_si512();
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m512i b = _mm512_loadu_si512(bottom + i);
            const __m512i t = _mm512_loadu_si512(top + i);
            const __m512i at = _mm512_srli_epi32(t, 24);
            const __mmask16 topClear = _mm512_cmpeq_epi32_mask(at, zero);
            const __mmask16 topOpaque = _mm512_cmpeq_epi32_mask(at, opaque);
            __m512i result;
            if (static_cast<uint32_t>(topClear | topOpaque) == 0xFFFFu)
                result = t; // the ends alone: no table read
            else
                result = MixSixteen(b, t, bytes);
            result = _mm512_mask_blend_epi32(topClear, result, b);
            result = _mm512_mask_blend_epi32(topOpaque, result, t);
            if constexpr (Variant == 2) {
                // A bottom that is not opaque: transparent takes the top; partly covering under a partly
                // covering top divides, pixel by pixel.
                const __m512i ab = _mm512_srli_epi32(b, 24);
                const __mmask16 settled = topClear | topOpaque | _mm512_cmpeq_epi32_mask(ab, opaque);
                const __mmask16 bottomClear = _mm512_mask_cmpeq_epi32_mask(static_cast<__mmask16>(~settled), ab, zero);
                result = _mm512_mask_blend_epi32(bottomClear, result, t);
                uint32_t divides = static_cast<uint32_t>(static_cast<__mmask16>(~(settled | bottomClear)));
                if (divides != 0) {
                    alignas(64) uint32_t lanes[16];
                    _mm512_store_si512(lanes, result);
                    for (; divides != 0; divides &= divides - 1) {
                        const int32_t lane = std::countr_zero(divides);
                        lanes[lane] = general(bottom[i + lane], top[i + lane], tables);
                    }
                    result = _mm512_load_si512(lanes);
                }
            }
            _mm512_storeu_si512(out + i, result);
        }
        return i;
    }

} // namespace

const OverByteTables* OverByteTablesFor(const GammaTables* tables)
{
    static const OverByteTables* split = [] {
        auto* built = new OverByteTables;
        if (BuildSplit(GetGammaTables(), *built))
            return static_cast<const OverByteTables*>(built);
        delete built;
        return static_cast<const OverByteTables*>(nullptr);
    }();
    return tables == &GetGammaTables() ? split : nullptr;
}

int32_t OverRowAVX512(uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top, int32_t count,
    const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables)
{
    if (variant == 1)
        return OverRowOf<1>(out, bottom, top, count, bytes, general, tables);
    if (variant == 2)
        return OverRowOf<2>(out, bottom, top, count, bytes, general, tables);
    return 0;
}

} // namespace layerrows

#endif
