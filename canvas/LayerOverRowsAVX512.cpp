#include <canvas/LayerOverRowsAVX512.h>

#if defined(PX_LAYER_OVER_AVX512)

#include <canvas/CompositeCellLanes.h>
#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/PaintCell.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>
#include <utility>

#include <foundation/WideLaneWarnings.h>

// Every function that uses wide registers is compiled for AVX-512 alone; the table building is plain.
// prfchw lets a prefetch ask for a line to write (every processor with these byte permutes has it).
#define PX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,prfchw")))

namespace layerrows {

namespace {

    // The entry of L by the split: below 256 whole, else the block's base and its steps.
    uint32_t SplitEntry(const OverByteTables& bytes, uint32_t l)
    {
        if (l < 256)
            return bytes.below256[l];
        const uint32_t block = l >> 4;
        const uint32_t j = l & 15;
        const uint32_t steps = bytes.steps[block];
        return bytes.blockBase[block] + (j > (steps & 15) ? 1u : 0u) + (j > (steps >> 4) ? 1u : 0u);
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
            // The j of each step, 16 for none; a step at j is taken from j on, so the nibble is j - 1.
            uint32_t first = 16, second = 16;
            for (uint32_t j = 1; j < 16 && i >= 16; ++j) {
                const int32_t climb = gamma.to8[16 * i + j] - gamma.to8[16 * i + j - 1];
                if (climb < 0)
                    return false;
                for (int32_t k = 0; k < climb; ++k) {
                    if (first == 16)
                        first = j;
                    else if (second == 16)
                        second = j;
                    else
                        return false;
                }
            }
            bytes.steps[i] = static_cast<uint8_t>((first - 1) | ((second - 1) << 4));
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
    // d = Lt - Lb, on sixteen-bit lanes. (|d| w + 32767) >> 16 is the high half of |d| w plus the carry of
    // its low half plus 32767, which is bit 15 of the rounded average of the low half and 32766 (the
    // average's sum stays within seventeen bits): no mask register between the product and the step.
    PX_AVX512 inline __m512i MixLinear(__m512i lb, __m512i lt, __m512i w)
    {
        const __m512i d = _mm512_sub_epi16(lt, lb);
        const __m512i m = _mm512_abs_epi16(d);
        const __m512i high = _mm512_mulhi_epu16(m, w);
        const __m512i carry
            = _mm512_srli_epi16(_mm512_avg_epu16(_mm512_mullo_epi16(m, w), _mm512_set1_epi16(32766)), 15);
        const __m512i step = _mm512_add_epi16(high, carry);
        return _mm512_mask_sub_epi16(_mm512_add_epi16(lb, step), _mm512_movepi16_mask(d), lb, step);
    }

    // Each pixel's alpha times 257 (the alpha byte in both bytes) in the four sixteen-bit lanes of its
    // channels, in the order of the byte unpacks: pixels 0 and 1 of every 128-bit lane (High false) or 2
    // and 3. One byte shuffle of the words.
    template<bool High> PX_AVX512 inline __m512i Weights(__m512i words)
    {
        constexpr char a = High ? 11 : 3;
        constexpr char b = High ? 15 : 7;
        const __m512i alphas
            = _mm512_set_epi8(b, b, b, b, b, b, b, b, a, a, a, a, a, a, a, a, b, b, b, b, b, b, b, b, a, a, a, a, a, a,
                a, a, b, b, b, b, b, b, b, b, a, a, a, a, a, a, a, a, b, b, b, b, b, b, b, b, a, a, a, a, a, a, a, a);
        return _mm512_shuffle_epi8(words, alphas);
    }

    // The first half of the opaque over's mix of 64 channel bytes: b and t the bottom's and the top's
    // channels, w0 and w1 each channel's top alpha times 257 in the order of the byte unpacks (bytes 0..7
    // and 8..15 of every 128-bit lane); each channel's mix in linear light, bytes 0..7 of every 128-bit
    // lane in l0 and 8..15 in l1 as sixteen-bit values.
    PX_AVX512 __attribute__((always_inline)) inline void MixInLinearLight(
        __m512i b, __m512i t, __m512i w0, __m512i w1, const OverByteTables& bytes, __m512i* l0, __m512i* l1)
    {
        const __m512i bLow = Lookup(b, bytes.to12Low), bHigh = Lookup(b, bytes.to12High);
        const __m512i tLow = Lookup(t, bytes.to12Low), tHigh = Lookup(t, bytes.to12High);
        *l0 = MixLinear(_mm512_unpacklo_epi8(bLow, bHigh), _mm512_unpacklo_epi8(tLow, tHigh), w0);
        *l1 = MixLinear(_mm512_unpackhi_epi8(bLow, bHigh), _mm512_unpackhi_epi8(tLow, tHigh), w1);
    }

    // The second half: the linear values of MixInLinearLight back through the split 12-bit to 8-bit table,
    // as bytes in the channels' order.
    PX_AVX512 __attribute__((always_inline)) inline __m512i LinearToBytes(
        __m512i l0, __m512i l1, const OverByteTables& bytes)
    {
        // The packs undo the unpacks: byte lanes in the pixels' order again.
        const __m512i block = _mm512_packus_epi16(_mm512_srli_epi16(l0, 4), _mm512_srli_epi16(l1, 4));
        const __m512i lowByte = _mm512_packus_epi16(
            _mm512_and_si512(l0, _mm512_set1_epi16(0xFF)), _mm512_and_si512(l1, _mm512_set1_epi16(0xFF)));
        const __m512i nibble = _mm512_set1_epi8(15);
        const __m512i within = _mm512_and_si512(lowByte, nibble);
        __m512i entry = Lookup(block, bytes.blockBase);
        const __m512i steps = Lookup(block, bytes.steps);
        const __m512i one = _mm512_set1_epi8(1);
        entry
            = _mm512_mask_add_epi8(entry, _mm512_cmpgt_epu8_mask(within, _mm512_and_si512(steps, nibble)), entry, one);
        entry = _mm512_mask_add_epi8(
            entry, _mm512_cmpgt_epu8_mask(within, _mm512_and_si512(_mm512_srli_epi16(steps, 4), nibble)), entry, one);
        return _mm512_mask_blend_epi8(
            _mm512_cmplt_epu8_mask(block, _mm512_set1_epi8(16)), entry, Lookup(lowByte, bytes.below256));
    }

    // The opaque over's mix of 64 channel bytes (MixInLinearLight, then LinearToBytes).
    PX_AVX512 inline __m512i MixChannels(__m512i b, __m512i t, __m512i w0, __m512i w1, const OverByteTables& bytes)
    {
        __m512i l0, l1;
        MixInLinearLight(b, t, w0, w1, bytes, &l0, &l1);
        return LinearToBytes(l0, l1, bytes);
    }

    // MixChannels of three vectors of channel bytes at once, each half for all three before the next: one
    // vector's mix is a long chain of dependent permutes and products, and the processor keeps its units
    // busier with three such chains side by side than with one after the other (measured: the 64-pixel
    // mix about 5% faster).
    PX_AVX512 __attribute__((always_inline)) inline void MixThreeChannelsInline(const __m512i* b, const __m512i* t,
        const __m512i* w0, const __m512i* w1, __m512i* mixed, const OverByteTables& bytes)
    {
        __m512i l0[3], l1[3];
        for (int32_t n = 0; n < 3; ++n)
            MixInLinearLight(b[n], t[n], w0[n], w1[n], bytes, &l0[n], &l1[n]);
        for (int32_t n = 0; n < 3; ++n)
            mixed[n] = LinearToBytes(l0[n], l1[n], bytes);
    }

    // The same kept out of line, for the mixes inside the rows' classing: inlined there, its registers
    // crowd theirs.
    PX_AVX512 __attribute__((noinline)) void MixThreeChannels(const __m512i* b, const __m512i* t, const __m512i* w0,
        const __m512i* w1, __m512i* mixed, const OverByteTables& bytes)
    {
        MixThreeChannelsInline(b, t, w0, w1, mixed, bytes);
    }

    // Sixteen pixels of the opaque over's mix (every top alpha; the ends are chosen by the caller): each
    // channel in linear light, then back through the split 12-bit to 8-bit table, alpha 255.
    PX_AVX512 inline __m512i MixSixteen(__m512i b, __m512i t, const OverByteTables& bytes)
    {
        return _mm512_or_si512(MixChannels(b, t, Weights<false>(t), Weights<true>(t), bytes),
            _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    // The byte permutes of MixSixtyFour: colour byte q of 64 pixels (pixel q / 3, channel q % 3) lies at
    // byte 4 (q / 3) + q % 3 of their words, its pixel's alpha at 4 (q / 3) + 3; vector k of the colours
    // (q = 64 k + j) reads words k and k + 1, and word vector m (pixels 16 m ..) reads colour vectors
    // 48 m / 64 and the next (its alpha bytes are set after).
    struct ColourBytePermutes {
        alignas(64) uint8_t colours[3][64] {};
        alignas(64) uint8_t alphas[3][64] {};
        alignas(64) uint8_t words[4][64] {};
        constexpr ColourBytePermutes()
        {
            for (int32_t k = 0; k < 3; ++k) {
                for (int32_t j = 0; j < 64; ++j) {
                    const int32_t q = 64 * k + j;
                    colours[k][j] = static_cast<uint8_t>(4 * (q / 3) + q % 3 - 64 * k);
                    alphas[k][j] = static_cast<uint8_t>(4 * (q / 3) + 3 - 64 * k);
                }
            }
            for (int32_t m = 0; m < 4; ++m) {
                for (int32_t j = 0; j < 64; ++j) {
                    const int32_t channel = std::min(j % 4, 2);
                    words[m][j] = static_cast<uint8_t>(3 * (16 * m + j / 4) + channel - 64 * (48 * m / 64));
                }
            }
        }
    };
    constexpr ColourBytePermutes kColourBytes {};

    // 64 pixels of the opaque over's mix, as four of MixSixteen, from the words b and t into mixed: their
    // colour bytes gathered into three vectors, so that no lookup is spent on the alpha bytes, each
    // channel's top alpha beside it, and the mixed colours put back into words. Inline takes the three
    // channels' mix inline (for loops that do nothing else) rather than calling MixThreeChannels.
    template<bool Inline = false>
    PX_AVX512 __attribute__((always_inline)) inline void MixSixtyFourWords(
        const __m512i* b, const __m512i* t, __m512i* mixed, const OverByteTables& bytes)
    {
        __m512i colours[3], bottoms[3], tops[3], w0[3], w1[3];
        for (int32_t k = 0; k < 3; ++k) {
            const __m512i from = _mm512_load_si512(kColourBytes.colours[k]);
            const __m512i a = _mm512_permutex2var_epi8(t[k], _mm512_load_si512(kColourBytes.alphas[k]), t[k + 1]);
            bottoms[k] = _mm512_permutex2var_epi8(b[k], from, b[k + 1]);
            tops[k] = _mm512_permutex2var_epi8(t[k], from, t[k + 1]);
            w0[k] = _mm512_unpacklo_epi8(a, a);
            w1[k] = _mm512_unpackhi_epi8(a, a);
        }
        if constexpr (Inline)
            MixThreeChannelsInline(bottoms, tops, w0, w1, colours, bytes);
        else
            MixThreeChannels(bottoms, tops, w0, w1, colours, bytes);
        const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
        const auto* words = kColourBytes.words;
        mixed[0] = _mm512_or_si512(_mm512_permutexvar_epi8(_mm512_load_si512(words[0]), colours[0]), alpha);
        mixed[1]
            = _mm512_or_si512(_mm512_permutex2var_epi8(colours[0], _mm512_load_si512(words[1]), colours[1]), alpha);
        mixed[2]
            = _mm512_or_si512(_mm512_permutex2var_epi8(colours[1], _mm512_load_si512(words[2]), colours[2]), alpha);
        mixed[3] = _mm512_or_si512(_mm512_permutexvar_epi8(_mm512_load_si512(words[3]), colours[2]), alpha);
    }

    // MixSixtyFourWords from bottoms and tops into out (which may be bottoms), for loops over packed pixels
    // that do nothing else: the mix inline, so that its operands and results stay in registers rather than
    // going through memory into and out of MixThreeChannels, which lengthens every mix's chain (measured:
    // the rows of the plain over and of add about 1.10-1.15 times as fast, in and out of the caches).
    PX_AVX512 inline void MixSixtyFour(
        const uint32_t* bottoms, const uint32_t* tops, uint32_t* out, const OverByteTables& bytes)
    {
        __m512i b[4], t[4], mixed[4];
        for (int32_t v = 0; v < 4; ++v) {
            b[v] = _mm512_loadu_si512(bottoms + 16 * v);
            t[v] = _mm512_loadu_si512(tops + 16 * v);
        }
        MixSixtyFourWords<true>(b, t, mixed, bytes);
        for (int32_t v = 0; v < 4; ++v)
            _mm512_storeu_si512(out + 16 * v, mixed[v]);
    }

    PX_AVX512 inline __m512i Set32(int32_t v)
    {
        return _mm512_set1_epi32(v);
    }

    // Sixteen colour words at a layer's weight below the full one: the alpha times the weight in the top
    // byte, the colour kept, and 0 where that leaves less than one step of alpha.
    PX_AVX512 __attribute__((always_inline)) inline __m512i Weighted(__m512i colours, __m512i weight)
    {
        const __m512i q = _mm512_mullo_epi32(_mm512_srli_epi32(colours, 8), weight);
        const __m512i word = _mm512_or_si512(
            _mm512_and_si512(q, Set32(static_cast<int32_t>(0xFF000000u))), _mm512_and_si512(colours, Set32(0xFFFFFF)));
        return _mm512_maskz_mov_epi32(_mm512_cmpge_epu32_mask(q, Set32(1 << 24)), word);
    }

    // Channel byte `Shift` of sixteen words, as 32-bit lanes.
    template<int Shift> PX_AVX512 inline __m512i Channel(__m512i words)
    {
        return _mm512_and_si512(_mm512_srli_epi32(words, Shift), Set32(0xFF));
    }

    // table[index] of a byte table for sixteen lanes (indexes 0..last), never reading past table[last]:
    // a lane near the end reads the four bytes that end at table[last] and shifts its byte down.
    PX_AVX512 inline __m512i GatherBytes(const uint8_t* table, __m512i index, int32_t last)
    {
        const __m512i safe = _mm512_min_epi32(index, Set32(last - 3));
        const __m512i words = _mm512_i32gather_epi32(safe, table, 1);
        const __m512i shift = _mm512_slli_epi32(_mm512_sub_epi32(index, safe), 3);
        return _mm512_and_si512(_mm512_srlv_epi32(words, shift), Set32(0xFF));
    }

    // The blended channel of each separable mode on lanes of b and t (0..255) at the top's alpha: the
    // baseline's BlendChannel formula by formula.
    template<int32_t Mode> PX_AVX512 inline __m512i BlendChannel(__m512i b, __m512i t, __m512i at, const uint8_t* table)
    {
        using namespace layermodes;
        const __m512i zero = _mm512_setzero_si512();
        if constexpr (Mode == kDarken) {
            return _mm512_min_epi32(b, t);
        } else if constexpr (Mode == kLighten) {
            return _mm512_max_epi32(b, t);
        } else if constexpr (Mode == kMultiply) {
            // (b t 66050) >> 24: b t 66050 < 2^32.
            return _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_mullo_epi32(b, t), Set32(66050)), 24);
        } else if constexpr (Mode == kScreen) {
            const __m512i product
                = _mm512_mullo_epi32(_mm512_sub_epi32(Set32(255), b), _mm512_sub_epi32(Set32(255), t));
            return _mm512_sub_epi32(Set32(255), _mm512_srli_epi32(_mm512_mullo_epi32(product, Set32(66050)), 24));
        } else if constexpr (Mode == kOverlay || Mode == kHardLight) {
            const __m512i dark = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_add_epi32(t, Set32(1)), b), 7);
            const __m512i light = _mm512_sub_epi32(Set32(255),
                _mm512_srli_epi32(
                    _mm512_mullo_epi32(_mm512_sub_epi32(Set32(256), t), _mm512_sub_epi32(Set32(255), b)), 7));
            const __m512i decides = Mode == kOverlay ? b : t;
            return _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(decides, Set32(128)), light, dark);
        } else if constexpr (Mode == kSoftLight) {
            // b - ((b - ((b (b + 1)) >> 8)) (128 - t)) >> 7, arithmetic shift.
            const __m512i square = _mm512_srli_epi32(_mm512_mullo_epi32(b, _mm512_add_epi32(b, Set32(1))), 8);
            const __m512i product = _mm512_mullo_epi32(_mm512_sub_epi32(b, square), _mm512_sub_epi32(Set32(128), t));
            return _mm512_sub_epi32(b, _mm512_srai_epi32(product, 7));
        } else if constexpr (Mode == kDifference) {
            return _mm512_abs_epi32(_mm512_sub_epi32(b, t));
        } else if constexpr (Mode == kExclusion) {
            return _mm512_sub_epi32(_mm512_add_epi32(b, t), _mm512_srli_epi32(_mm512_mullo_epi32(b, t), 7));
        } else if constexpr (Mode == kColourDodge || Mode == kColourBurn || Mode == kVividLight) {
            return GatherBytes(table, _mm512_or_si512(_mm512_slli_epi32(t, 8), b), 65535);
        } else if constexpr (Mode == kLinearBurn) {
            return _mm512_max_epi32(_mm512_sub_epi32(_mm512_add_epi32(b, t), Set32(255)), zero);
        } else if constexpr (Mode == kAdd) {
            return _mm512_min_epi32(_mm512_add_epi32(b, t), Set32(255));
        } else if constexpr (Mode == kLinearLight) {
            const __m512i c = _mm512_sub_epi32(_mm512_add_epi32(b, _mm512_add_epi32(t, t)), Set32(255));
            return _mm512_min_epi32(_mm512_max_epi32(c, zero), Set32(255));
        } else if constexpr (Mode == kPinLight) {
            const __m512i twice = _mm512_add_epi32(t, t);
            const __m512i dark = _mm512_min_epi32(b, twice);
            const __m512i light = _mm512_max_epi32(b, _mm512_sub_epi32(twice, Set32(255)));
            return _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(t, Set32(128)), light, dark);
        } else if constexpr (Mode == kHardMix) {
            return _mm512_maskz_mov_epi32(_mm512_cmpge_epi32_mask(_mm512_add_epi32(t, b), Set32(255)), Set32(255));
        } else {
            static_assert(Mode == kBurnCover, "not a separable integer mode");
            const __m512i c
                = _mm512_sub_epi32(_mm512_sub_epi32(b, _mm512_sub_epi32(Set32(255), t)), _mm512_srli_epi32(at, 2));
            return _mm512_max_epi32(c, zero);
        }
    }

    // c moved toward t by k/256: c + sign(t - c) ((k |t - c|) >> 8), low 8 bits kept.
    PX_AVX512 inline __m512i Pull(__m512i c, __m512i t, __m512i k)
    {
        const __m512i d = _mm512_sub_epi32(t, c);
        const __m512i sign = _mm512_srai_epi32(d, 31);
        const __m512i step = _mm512_srli_epi32(_mm512_mullo_epi32(k, _mm512_abs_epi32(d)), 8);
        return _mm512_and_si512(_mm512_add_epi32(c, _mm512_sub_epi32(_mm512_xor_si512(step, sign), sign)), Set32(0xFF));
    }

    template<int32_t Mode, int Shift, bool Pulls = true>
    PX_AVX512 inline __m512i ModeChannel(
        __m512i b, __m512i t, __m512i at, __m512i k, __m512i cover, const uint8_t* table)
    {
        const __m512i tc = Channel<Shift>(t);
        __m512i c = BlendChannel<Mode>(Channel<Shift>(b), tc, at, table);
        if constexpr (Pulls)
            c = Pull(c, tc, k);
        if constexpr (Mode == layermodes::kBurnCover)
            c = Pull(c, tc, cover);
        return _mm512_slli_epi32(c, Shift);
    }

    // ---------------------------------------------------------------------------------------------------
    // Hue and saturation in single-precision lanes: the colour models' float steps one by one, in their
    // order, with every branch a mask, so that each lane gives the floats of the one-pixel conversion.

    constexpr float kOneSixth = 1.0f / 6.0f;
    constexpr float kOneThird = 1.0f / 3.0f;
    constexpr float kTwoThirds = 2.0f / 3.0f;

    PX_AVX512 inline __m512 Float(float v)
    {
        return _mm512_set1_ps(v);
    }

    // A channel byte of sixteen words over 255 (a division, as the one-pixel form divides).
    template<int Shift> PX_AVX512 inline __m512 ChannelOver255(__m512i words)
    {
        return _mm512_div_ps(_mm512_cvtepi32_ps(Channel<Shift>(words)), Float(255.0f));
    }

    // The three channels of sixteen words as floats 0..1, their largest and smallest.
    struct Rgb {
        __m512 r, g, b, maxC, minC;
    };

    PX_AVX512 inline Rgb RgbOf(__m512i words)
    {
        Rgb c;
        c.r = ChannelOver255<16>(words);
        c.g = ChannelOver255<8>(words);
        c.b = ChannelOver255<0>(words);
        c.maxC = _mm512_max_ps(_mm512_max_ps(c.r, c.g), c.b);
        c.minC = _mm512_min_ps(_mm512_min_ps(c.r, c.g), c.b);
        return c;
    }

    PX_AVX512 inline __mmask16 Equal(__m512 a, __m512 b)
    {
        return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ);
    }

    PX_AVX512 inline __mmask16 Less(__m512 a, __m512 b)
    {
        return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
    }

    // HLS hue, lightness and saturation; a grey (no spread) has hue and saturation 0.
    PX_AVX512 inline void HlsOf(const Rgb& c, __m512* h, __m512* l, __m512* s)
    {
        const __m512 sum = _mm512_add_ps(c.maxC, c.minC);
        *l = _mm512_mul_ps(sum, Float(0.5f));
        const __m512 delta = _mm512_sub_ps(c.maxC, c.minC);
        const __mmask16 spread = _mm512_cmp_ps_mask(delta, _mm512_setzero_ps(), _CMP_NEQ_UQ);
        const __m512 far = _mm512_sub_ps(_mm512_sub_ps(Float(2.0f), c.maxC), c.minC);
        *s = _mm512_maskz_div_ps(spread, delta, _mm512_mask_blend_ps(Less(*l, Float(0.5f)), far, sum));
        // Sixths of a turn from the largest channel, red winning a tie with green.
        const __mmask16 red = Equal(c.maxC, c.r);
        const __mmask16 green = static_cast<__mmask16>(~red) & Equal(c.maxC, c.g);
        __m512 numerator = _mm512_sub_ps(c.r, c.g);
        numerator = _mm512_mask_blend_ps(green, numerator, _mm512_sub_ps(c.b, c.r));
        numerator = _mm512_mask_blend_ps(red, numerator, _mm512_sub_ps(c.g, c.b));
        const __m512 quotient = _mm512_maskz_div_ps(spread, numerator, delta);
        __m512 sixths = _mm512_add_ps(Float(4.0f), quotient);
        sixths = _mm512_mask_blend_ps(green, sixths, _mm512_add_ps(Float(2.0f), quotient));
        sixths = _mm512_mask_blend_ps(red, sixths, quotient);
        __m512 hue = _mm512_mul_ps(sixths, Float(kOneSixth));
        hue = _mm512_mask_add_ps(hue, Less(hue, _mm512_setzero_ps()), hue, Float(1.0f));
        *h = _mm512_maskz_mov_ps(spread, hue);
    }

    // One HLS channel from the hue position t between p and q.
    PX_AVX512 inline __m512 HlsChannel(__m512 p, __m512 q, __m512 t)
    {
        const __mmask16 over = _mm512_cmp_ps_mask(t, Float(1.0f), _CMP_GE_OQ);
        const __mmask16 under = static_cast<__mmask16>(~over) & Less(t, _mm512_setzero_ps());
        t = _mm512_mask_sub_ps(t, over, t, Float(1.0f));
        t = _mm512_mask_add_ps(t, under, t, Float(1.0f));
        const __m512 span = _mm512_sub_ps(q, p);
        const __m512 rising = _mm512_add_ps(p, _mm512_mul_ps(_mm512_mul_ps(span, t), Float(6.0f)));
        const __m512 falling
            = _mm512_add_ps(p, _mm512_mul_ps(_mm512_mul_ps(span, _mm512_sub_ps(Float(kTwoThirds), t)), Float(6.0f)));
        __m512 channel = _mm512_mask_blend_ps(Less(t, Float(kTwoThirds)), p, falling);
        channel = _mm512_mask_blend_ps(Less(t, Float(0.5f)), channel, q);
        return _mm512_mask_blend_ps(Less(t, Float(kOneSixth)), channel, rising);
    }

    // A channel 0..1 as a byte: 0 for nothing above 0 (and NaN), 255 from 255 up, else x 255 + 0.5
    // truncated.
    PX_AVX512 inline __m512i ChannelByte(__m512 channel)
    {
        const __m512 scaled = _mm512_mul_ps(channel, Float(255.0f));
        __m512i byte = _mm512_and_si512(_mm512_cvttps_epi32(_mm512_add_ps(scaled, Float(0.5f))), Set32(0xFF));
        byte = _mm512_mask_mov_epi32(byte, _mm512_cmp_ps_mask(scaled, Float(255.0f), _CMP_GE_OQ), Set32(255));
        return _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(scaled, _mm512_setzero_ps(), _CMP_GT_OQ), byte);
    }

    // The hue mode's colour: the top's hue at the bottom's lightness and saturation (a grey bottom gives
    // its lightness in every channel). grey marks the lanes whose top has no saturation: the bottom stays.
    PX_AVX512 inline __m512i HueColour(__m512i b, __m512i t, __mmask16* grey)
    {
        __m512 th, tl, ts, bh, bl, bs;
        HlsOf(RgbOf(t), &th, &tl, &ts);
        *grey = Equal(ts, _mm512_setzero_ps());
        HlsOf(RgbOf(b), &bh, &bl, &bs);
        const __m512 q = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(bl, Float(0.5f), _CMP_LE_OQ),
            _mm512_sub_ps(_mm512_add_ps(bl, bs), _mm512_mul_ps(bl, bs)),
            _mm512_mul_ps(bl, _mm512_add_ps(Float(1.0f), bs)));
        const __m512 p = _mm512_sub_ps(_mm512_mul_ps(Float(2.0f), bl), q);
        const __mmask16 flat = Equal(bs, _mm512_setzero_ps());
        const __m512 r = _mm512_mask_blend_ps(flat, HlsChannel(p, q, _mm512_add_ps(th, Float(kOneThird))), bl);
        const __m512 g = _mm512_mask_blend_ps(flat, HlsChannel(p, q, th), bl);
        const __m512 bl2 = _mm512_mask_blend_ps(flat, HlsChannel(p, q, _mm512_sub_ps(th, Float(kOneThird))), bl);
        return _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(ChannelByte(r), 16), _mm512_slli_epi32(ChannelByte(g), 8)),
            ChannelByte(bl2));
    }

    // A float channel back to a byte: round half away from zero of x 255, the low 8 bits kept.
    PX_AVX512 inline __m512i FloatToChannel(__m512 x)
    {
        const __m512 scaled = _mm512_mul_ps(x, Float(255.0f));
        const __mmask16 negative = Less(scaled, _mm512_setzero_ps());
        const __m512 away = _mm512_mask_sub_ps(_mm512_add_ps(scaled, Float(0.5f)), negative, scaled, Float(0.5f));
        return _mm512_and_si512(_mm512_cvttps_epi32(away), Set32(0xFF));
    }

    // The saturation mode's colour: HSV with the bottom's hue and value and the top's saturation.
    PX_AVX512 inline __m512i SaturationColour(__m512i b, __m512i t)
    {
        const __m512 zero = _mm512_setzero_ps();
        const Rgb top = RgbOf(t);
        const __m512 topDelta = _mm512_sub_ps(top.maxC, top.minC);
        const __m512 s = _mm512_maskz_div_ps(_mm512_cmp_ps_mask(topDelta, zero, _CMP_NEQ_UQ), topDelta, top.maxC);
        const Rgb c = RgbOf(b);
        const __m512 v = c.maxC;
        const __m512 delta = _mm512_sub_ps(c.maxC, c.minC);
        const __mmask16 spread = _mm512_cmp_ps_mask(delta, zero, _CMP_NEQ_UQ);
        // The bottom's hue from the channels' distances to the largest, in sixths plus one half.
        const __m512 k = _mm512_maskz_div_ps(spread, Float(1.0f), _mm512_mul_ps(Float(6.0f), delta));
        const __m512 dr = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(v, c.r), k), Float(0.5f));
        const __m512 dg = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(v, c.g), k), Float(0.5f));
        const __m512 db = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(v, c.b), k), Float(0.5f));
        const __mmask16 red = Equal(v, c.r);
        const __mmask16 green = static_cast<__mmask16>(~red) & Equal(v, c.g);
        __m512 hue = _mm512_sub_ps(_mm512_add_ps(dg, Float(kTwoThirds)), dr);
        hue = _mm512_mask_blend_ps(green, hue, _mm512_sub_ps(_mm512_add_ps(dr, Float(kOneThird)), db));
        hue = _mm512_mask_blend_ps(red, hue, _mm512_sub_ps(db, dg));
        hue = _mm512_mask_add_ps(hue, Less(hue, zero), hue, Float(1.0f));
        hue = _mm512_mask_sub_ps(hue, _mm512_cmp_ps_mask(hue, Float(1.0f), _CMP_GT_OQ), hue, Float(1.0f));
        hue = _mm512_maskz_mov_ps(spread, hue);
        // HSV back to RGB: the sector of x = 6 h (0 at h = 1), truncated; out of int's range the last.
        const __m512 x = _mm512_maskz_mul_ps(static_cast<__mmask16>(~Equal(hue, Float(1.0f))), hue, Float(6.0f));
        const __mmask16 inRange = Less(Float(-2147483648.0f), x) & Less(x, Float(2147483648.0f));
        const __m512i sector = _mm512_mask_mov_epi32(Set32(5), inRange, _mm512_cvttps_epi32(x));
        const __m512 f = _mm512_sub_ps(x, _mm512_cvtepi32_ps(sector));
        const __m512 one = Float(1.0f);
        const __m512 p = _mm512_mul_ps(v, _mm512_sub_ps(one, s));
        const __m512 q = _mm512_mul_ps(v, _mm512_sub_ps(one, _mm512_mul_ps(f, s)));
        const __m512 u = _mm512_mul_ps(v, _mm512_sub_ps(one, _mm512_mul_ps(_mm512_sub_ps(one, f), s)));
        // Sectors 0..4, the rest as 5: (v, u, p) (q, v, p) (p, v, u) (p, q, v) (u, p, v) (v, p, q).
        __m512 r = v, g = p, bl = q;
        r = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(sector, Set32(4)), r, u);
        g = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(sector, Set32(0)), g, u);
        g = _mm512_mask_blend_ps(
            _mm512_cmpeq_epi32_mask(sector, Set32(1)) | _mm512_cmpeq_epi32_mask(sector, Set32(2)), g, v);
        g = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(sector, Set32(3)), g, q);
        r = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(sector, Set32(1)), r, q);
        r = _mm512_mask_blend_ps(
            _mm512_cmpeq_epi32_mask(sector, Set32(2)) | _mm512_cmpeq_epi32_mask(sector, Set32(3)), r, p);
        bl = _mm512_mask_blend_ps(
            _mm512_cmpeq_epi32_mask(sector, Set32(0)) | _mm512_cmpeq_epi32_mask(sector, Set32(1)), bl, p);
        bl = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(sector, Set32(2)), bl, u);
        bl = _mm512_mask_blend_ps(
            _mm512_cmpeq_epi32_mask(sector, Set32(3)) | _mm512_cmpeq_epi32_mask(sector, Set32(4)), bl, v);
        // No saturation: every channel the value.
        const __mmask16 flat = Equal(s, zero);
        r = _mm512_mask_blend_ps(flat, r, v);
        g = _mm512_mask_blend_ps(flat, g, v);
        bl = _mm512_mask_blend_ps(flat, bl, v);
        return _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(FloatToChannel(r), 16), _mm512_slli_epi32(FloatToChannel(g), 8)),
            FloatToChannel(bl));
    }

    // The modes whose channel rule holds on bytes as they stand (saturating and unsigned byte lanes), so that
    // all four bytes of sixteen words take one or two instructions instead of a 32-bit pass per channel.
    template<int32_t Mode>
    constexpr bool kByteWise = Mode == layermodes::kDarken || Mode == layermodes::kLighten || Mode == layermodes::kAdd
        || Mode == layermodes::kLinearBurn || Mode == layermodes::kDifference || Mode == layermodes::kHardMix;

    // A byte-wise mode's channels of sixteen words (every byte; the caller replaces the alpha bytes):
    // min (b, t), max (b, t), min (255, b + t), max (0, b + t - 255) = b - (255 - t) saturating, |b - t|,
    // and 255 where t >= 255 - b (t + b >= 255), else 0.
    template<int32_t Mode> PX_AVX512 inline __m512i ByteChannels(__m512i b, __m512i t)
    {
        using namespace layermodes;
        if constexpr (Mode == kDarken)
            return _mm512_min_epu8(b, t);
        else if constexpr (Mode == kLighten)
            return _mm512_max_epu8(b, t);
        else if constexpr (Mode == kAdd)
            return _mm512_adds_epu8(b, t);
        else if constexpr (Mode == kLinearBurn)
            return _mm512_subs_epu8(b, _mm512_xor_si512(t, _mm512_set1_epi8(-1)));
        else if constexpr (Mode == kDifference)
            return _mm512_or_si512(_mm512_subs_epu8(b, t), _mm512_subs_epu8(t, b));
        else {
            static_assert(Mode == kHardMix, "not a byte-wise mode");
            const __mmask64 high = _mm512_cmpge_epu8_mask(t, _mm512_xor_si512(b, _mm512_set1_epi8(-1)));
            return _mm512_movm_epi8(high);
        }
    }

    // The colour a mode lays over the bottom, alpha aT: the plain over lays the top itself; a separable
    // mode its channels pulled toward T by k = ((256 - aB) 0x810101) >> 23 under a bottom that is not
    // opaque (burn and cover once more by its cover factor). Pulls is false where every bottom of the group
    // is opaque: k is 0 there and a pull by 0 leaves a channel as it is, so it is not taken.
    template<int32_t Mode, bool Pulls = true>
    PX_AVX512 inline __m512i ModeColour(__m512i b, __m512i t, __m512i at, const ModeRowTables& mode, __mmask16* grey)
    {
        const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
        if constexpr (Mode == layermodes::kNormal) {
            return t;
        } else if constexpr (Mode >= layermodes::kHue && Mode <= layermodes::kLuminosity) {
            // The colour, then pulled toward the top under a bottom that is not opaque.
            __m512i rgb;
            if constexpr (Mode == layermodes::kHue) {
                rgb = HueColour(b, t, grey);
            } else if constexpr (Mode == layermodes::kSaturation) {
                rgb = SaturationColour(b, t);
            } else {
                alignas(64) uint32_t bottoms[16], tops[16], colours[16];
                _mm512_store_si512(bottoms, b);
                _mm512_store_si512(tops, t);
                LabColoursAVX512(Mode, bottoms, tops, colours);
                rgb = _mm512_load_si512(colours);
            }
            if constexpr (!Pulls)
                return _mm512_ternarylogic_epi32(rgb, t, alphaByte, 0xF8); // rgb | (t & alpha)
            const __m512i ab = _mm512_srli_epi32(b, 24);
            const __m512i k = _mm512_maskz_srli_epi32(_mm512_cmpneq_epi32_mask(ab, Set32(255)),
                _mm512_mullo_epi32(_mm512_sub_epi32(Set32(256), ab), Set32(0x810101)), 23);
            __m512i c = _mm512_slli_epi32(at, 24);
            c = _mm512_or_si512(c, _mm512_slli_epi32(Pull(Channel<16>(rgb), Channel<16>(t), k), 16));
            c = _mm512_or_si512(c, _mm512_slli_epi32(Pull(Channel<8>(rgb), Channel<8>(t), k), 8));
            return _mm512_or_si512(c, Pull(Channel<0>(rgb), Channel<0>(t), k));
        } else if constexpr (!Pulls && kByteWise<Mode>) {
            // The top's alpha over the mode's channel bytes.
            return _mm512_ternarylogic_epi32(ByteChannels<Mode>(b, t), t, alphaByte, 0xD8); // alpha ? t : channels
        } else {
            const __m512i ab = _mm512_srli_epi32(b, 24);
            const __m512i k = Pulls ? _mm512_maskz_srli_epi32(_mm512_cmpneq_epi32_mask(ab, Set32(255)),
                                  _mm512_mullo_epi32(_mm512_sub_epi32(Set32(256), ab), Set32(0x810101)), 23)
                                    : _mm512_setzero_si512();
            __m512i cover = _mm512_setzero_si512();
            if constexpr (Mode == layermodes::kBurnCover)
                cover = _mm512_i32gather_epi32(at, mode.cover, 4);
            __m512i c = _mm512_slli_epi32(at, 24);
            c = _mm512_or_si512(c, ModeChannel<Mode, 16, Pulls>(b, t, at, k, cover, mode.divide));
            c = _mm512_or_si512(c, ModeChannel<Mode, 8, Pulls>(b, t, at, k, cover, mode.divide));
            return _mm512_or_si512(c, ModeChannel<Mode, 0, Pulls>(b, t, at, k, cover, mode.divide));
        }
    }

    // ModeColour with the pulls left out where every bottom of the group is opaque.
    template<int32_t Mode>
    PX_AVX512 inline __m512i ModeColourOver(
        __m512i b, __m512i t, __m512i at, __mmask16 bottomOpaque, const ModeRowTables& mode, __mmask16* grey)
    {
        if (bottomOpaque == 0xFFFFu)
            return ModeColour<Mode, false>(b, t, at, mode, grey);
        return ModeColour<Mode, true>(b, t, at, mode, grey);
    }

    // The tops of a row: words as they stand.
    struct WordTops {
        const uint32_t* top;
        PX_AVX512 __m512i operator()(int32_t i) const { return _mm512_loadu_si512(top + i); }
    };

    // Word tops whose row, bottoms and (out of place) output are fetched ahead of the classing pass (see
    // FetchAhead), packed in shorter runs (kStreamedRunGroups). The plain over's and the add mode's rows
    // read them.
    struct StreamedWordTops : WordTops { };

    // A packed row reads its bottoms and tops only while it classes a run and then mixes and places the
    // run without them, so its reads come in bursts that the processor's own stream prefetch follows
    // poorly. A streamed row classes runs of 32 groups and fetches the lines 256 pixels (half a run) ahead
    // of the classing, so that the next run's lines arrive while this run is mixed and placed. Measured in
    // one process over rows of 2048 x 256 words (out of the caches) beside runs of 16, 64 and 128 groups
    // and distances of 192 to 2048: the rows about 1.15 times as fast as unfetched runs of 64; over rows
    // held in the caches up to 3% slower.
    constexpr int32_t kStreamedRunGroups = 32;
    constexpr int32_t kFetchAhead = 256;

    // The lines of the 64 pixels kFetchAhead past i of the tops, the bottoms and (null: none) the output,
    // the output for writing. The addresses are worked out as integers: past the row's end they name the
    // next row's words or nothing, and a prefetch of any address is harmless.
    PX_AVX512 inline void FetchAhead(const uint32_t* top, const uint32_t* bottom, uint32_t* out, int32_t i)
    {
        const auto at = [i](const void* row) {
            return reinterpret_cast<const char*>(
                reinterpret_cast<uintptr_t>(row) + 4u * static_cast<uint32_t>(i + kFetchAhead));
        };
        for (int32_t line = 0; line < 256; line += 64) {
            _mm_prefetch(at(top) + line, _MM_HINT_T0);
            _mm_prefetch(at(bottom) + line, _MM_HINT_T0);
            if (out)
                _mm_prefetch(at(out) + line, _MM_HINT_ET0);
        }
    }

    // The tops of a row taken from cells (two words each, the colour first) at a layer weight op256 of
    // 0..256: q = (colour >> 8) op256, below 2^24 transparent, else (q & 0xFF000000) | the colour's RGB.
    // At the full weight 256 that is the colour itself wherever its alpha is not 0, and a clear top's RGB
    // is never read, so the colours serve as they are. With side rows, each group's light words and
    // maximum heights move toward its cells from the same loads (the row calls a group's tops once).
    // Where a row's cells lie: end to end, with the cells to prefetch beside them (null: none).
    struct CellArray {
        const uint32_t* cells;
        const char* ahead;
        const uint32_t* Group(int32_t i) const { return cells + 2 * i; }
        const char* Ahead(int32_t i) const { return ahead ? ahead + 8 * i : nullptr; }
    };

    // Or in runs of kCellRunCells, each with its own cells to prefetch (null: none).
    struct CellRunArray {
        const PaintCell* const* runs;
        const PaintCell* const* ahead;
        const uint32_t* Group(int32_t i) const
        {
            return reinterpret_cast<const uint32_t*>(runs[i / kCellRunCells] + i % kCellRunCells);
        }
        const char* Ahead(int32_t i) const
        {
            const PaintCell* run = ahead ? ahead[i / kCellRunCells] : nullptr;
            return run ? reinterpret_cast<const char*>(run + i % kCellRunCells) : nullptr;
        }
    };

    template<bool FullWeight, typename Cells = CellArray> struct CellTops {
        Cells cells;
        __m512i weight;
        uint32_t* light;
        int32_t* heights;
        // At the full weight: the side rows' constants (unused below it).
        compositerows::lanes::SideRowsAtFullConstants sideConstants;
        PX_AVX512 __m512i operator()(int32_t i) const
        {
            if (const char* ahead = cells.Ahead(i)) {
                _mm_prefetch(ahead, _MM_HINT_T0);
                _mm_prefetch(ahead + 64, _MM_HINT_T0);
            }
            const uint32_t* group = cells.Group(i);
            const __m512i low = _mm512_loadu_si512(group);
            const __m512i high = _mm512_loadu_si512(group + 16);
            const __m512i colours = compositerows::lanes::ColoursOf(low, high);
            if (light || heights)
                SideRows(i, colours, compositerows::lanes::SecondWordsOf(low, high));
            if constexpr (FullWeight)
                return colours;
            return Weighted(colours, weight);
        }
        // At the full weight the side rows take the forms without the weight's multiplies. The rows are
        // held in locals: a store through one would otherwise reload the other from the object.
        PX_AVX512 void SideRows(int32_t i, __m512i colours, __m512i seconds) const
        {
            namespace lanes = compositerows::lanes;
            uint32_t* const lightRow = light;
            int32_t* const heightRow = heights;
            if (lightRow) {
                const __m512i words = _mm512_loadu_si512(lightRow + i);
                _mm512_storeu_si512(lightRow + i,
                    FullWeight ? lanes::LightWordsTowardAtFull(words, colours, seconds, sideConstants)
                               : lanes::LightWordsToward(words, colours, seconds, weight));
            }
            if (heightRow) {
                const __m512i under = _mm512_loadu_si512(heightRow + i);
                _mm512_storeu_si512(heightRow + i,
                    FullWeight ? lanes::MaxHeightsAtFull(under, colours, seconds, sideConstants)
                               : lanes::MaxHeights(under, colours, seconds, weight));
            }
        }
    };

    // The mixing pixels of a block of 64 over opaque bottoms from which the whole block is mixed rather
    // than its mixing pixels packed (measured: about as fast at half the block, faster above).
    constexpr int32_t kWholeBlockMix = 40;

    // Pixels packed for the opaque mix: their bottoms (mixed in place) and tops, with room for a whole
    // vector past the last. The count is the caller's (a local the compiler keeps in a register: as a
    // member beside the words it would be reloaded after every store of them).
    struct PackedMix {
        // 64 groups a run: long runs give the mix many pixels at once, which it works through faster
        // than a few at a time.
        static constexpr int32_t kGroups = 64;
        alignas(64) uint32_t bottoms[16 * kGroups + 16];
        alignas(64) uint32_t tops[16 * kGroups + 16];

        PX_AVX512 void Add(int32_t& count, __mmask16 lanes, __m512i b, __m512i t)
        {
            _mm512_storeu_si512(bottoms + count, _mm512_maskz_compress_epi32(lanes, b));
            _mm512_storeu_si512(tops + count, _mm512_maskz_compress_epi32(lanes, t));
            count += std::popcount(static_cast<uint32_t>(lanes));
        }

        // Mixes the count packed pixels, 64 at a time while as many are left, then sixteen at a time;
        // the lanes past the last mix as zeros. Kept out of line: its inlined mix would crowd the registers
        // of the rows that call it.
        PX_AVX512 __attribute__((noinline)) void Mix(int32_t count, const OverByteTables& bytes)
        {
            _mm512_storeu_si512(bottoms + count, _mm512_setzero_si512());
            _mm512_storeu_si512(tops + count, _mm512_setzero_si512());
            int32_t k = 0;
            for (; k + 64 <= count; k += 64)
                MixSixtyFour(bottoms + k, tops + k, bottoms + k, bytes);
            for (; k < count; k += 16) {
                _mm512_store_si512(
                    bottoms + k, MixSixteen(_mm512_load_si512(bottoms + k), _mm512_load_si512(tops + k), bytes));
            }
        }
    };

    // The lanes divides of result replaced by the one-pixel function of their bottoms and tops.
    PX_AVX512 inline __m512i ByGeneral(
        __m512i result, __m512i b, __m512i t, uint32_t divides, OverPixelProc general, const GammaTables* tables)
    {
        alignas(64) uint32_t results[16], bottoms[16], topWords[16];
        _mm512_store_si512(results, result);
        _mm512_store_si512(bottoms, b);
        _mm512_store_si512(topWords, t);
        for (; divides != 0; divides &= divides - 1) {
            const int32_t lane = std::countr_zero(divides);
            results[lane] = general(bottoms[lane], topWords[lane], tables);
        }
        return _mm512_load_si512(results);
    }

    // One group of the packed over: the ends laid and the pixels the general function decides (variant 2,
    // a partly covering top over a partly covering bottom) written to out, the mix done at once when every
    // pixel mixes, else the mixing pixels packed. Returns the lanes packed.
    template<uint32_t Variant>
    PX_AVX512 inline __mmask16 OverGroupPacked(uint32_t* out, __m512i b, __m512i t, __mmask16 topClear,
        PackedMix& packed, int32_t& packedCount, const OverByteTables& bytes, OverPixelProc general,
        const GammaTables* tables)
    {
        // Alphas are classed on the words themselves: 255 is a word at or above 0xFF000000, 0 one with no
        // bit in the alpha byte.
        const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
        auto mixes = static_cast<__mmask16>(~(topClear | _mm512_cmpge_epu32_mask(t, alphaByte)));
        __mmask16 divides = 0;
        if constexpr (Variant == 2) {
            // A partly covering top mixes over an opaque bottom, is itself over a clear one and divides
            // over a partly covering one.
            const __mmask16 bottomOpaque = _mm512_cmpge_epu32_mask(b, alphaByte);
            divides = mixes & static_cast<__mmask16>(~bottomOpaque) & _mm512_test_epi32_mask(b, alphaByte);
            mixes &= bottomOpaque;
        }
        __m512i result = _mm512_mask_blend_epi32(topClear, t, b);
        __mmask16 lanes = 0;
        if (mixes == 0xFFFFu) {
            result = MixSixteen(b, t, bytes);
        } else if (mixes != 0) {
            packed.Add(packedCount, mixes, b, t);
            lanes = mixes;
        }
        if (divides != 0)
            result = ByGeneral(result, b, t, divides, general, tables);
        _mm512_storeu_si512(out, result);
        return lanes;
    }

    // One group of a separable or non-separable mode's packed row: C = the mode's colour at alpha aT laid
    // over B by the variant (1 or 2). A clear top keeps the bottom, an opaque top gives C, a clear bottom
    // the top itself, a grey top under hue the bottom; variant 2 over a partly covering bottom under a
    // partly covering top divides, and those pixels go whole to the mode's one-pixel function. The pixels
    // left mix C over B: at once when they are all sixteen, else packed. Returns the lanes packed.
    template<int32_t Mode, uint32_t Variant>
    PX_AVX512 inline __mmask16 ModeGroupPacked(uint32_t* out, __m512i b, __m512i t, __mmask16 topClear,
        PackedMix& packed, int32_t& packedCount, const OverByteTables& bytes, const ModeRowTables& mode,
        const GammaTables* tables)
    {
        // Alphas are classed on the words themselves, as the over classes them.
        const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
        const __m512i at = _mm512_srli_epi32(t, 24);
        const __mmask16 bottomOpaque = _mm512_cmpge_epu32_mask(b, alphaByte);
        const __mmask16 bottomClear = _mm512_mask_testn_epi32_mask(static_cast<__mmask16>(~topClear), b, alphaByte);
        __mmask16 grey = 0;
        const __m512i c = ModeColourOver<Mode>(b, t, at, bottomOpaque, mode, &grey);
        grey &= static_cast<__mmask16>(~(topClear | bottomClear));
        __m512i result = _mm512_mask_blend_epi32(topClear, c, b);
        result = _mm512_mask_blend_epi32(bottomClear, result, t);
        result = _mm512_mask_blend_epi32(grey, result, b);
        const __mmask16 settled = topClear | _mm512_cmpge_epu32_mask(t, alphaByte) | bottomClear | grey;
        const auto divides = static_cast<__mmask16>(Variant == 2 ? ~(settled | bottomOpaque) : 0);
        const auto mixes = static_cast<__mmask16>(~(settled | divides));
        __mmask16 lanes = 0;
        if (mixes == 0xFFFFu) {
            result = MixSixteen(b, c, bytes);
        } else if (mixes != 0) {
            packed.Add(packedCount, mixes, b, c);
            lanes = mixes;
        }
        if (divides != 0)
            result = ByGeneral(result, b, t, divides, mode.general, tables);
        _mm512_storeu_si512(out, result);
        return lanes;
    }

    // One group of a packed row outside the blocks over opaque bottoms: a group whose tops are all clear
    // keeps its bottom; any other goes to lay. Returns the lanes packed.
    template<typename Lay>
    PX_AVX512 inline __mmask16 LayGroup(uint32_t* out, const uint32_t* bottom, __m512i t, __mmask16 topClear,
        bool inPlace, PackedMix& packed, int32_t& packedCount, const Lay& lay)
    {
        if (topClear != 0xFFFFu)
            return lay(out, _mm512_loadu_si512(bottom), t, topClear, packed, packedCount);
        if (!inPlace)
            _mm512_storeu_si512(out, _mm512_loadu_si512(bottom));
        return 0;
    }

    // A row laid with the opaque mix run only where it decides a pixel, 64 pixels (four groups) a block.
    // Over a block of opaque bottoms (the usual composite) the ends are laid at once, and when at least
    // kWholeBlockMix of its pixels mix (a layer at partial opacity, a soft edge, a glaze) the whole block
    // goes through the 64-pixel mix with its ends laid over the mixed pixels after: that costs less than
    // packing most of the block. In any other block, and in the last groups of a row, the mixing pixels are
    // packed, with those of the next groups (up to PackedMix::kGroups of them), mixed together and unpacked
    // into their places after; layers of paint, whose pixels are mostly clear or opaque with partly
    // covering ones between, mix fewer pixels so. Blocks over bottoms that are not all opaque go group by
    // group to lay (out, b, t, topClear, packed, packedCount), which lays a group and answers the lanes it
    // packed; lay.OverOpaque (b, t, topClear, &result, &colour) classes a group over opaque bottoms: the
    // ends in result, the colour that mixes in colour, the lanes that mix as its answer. A group whose tops
    // are all clear keeps its bottom. The row calls tops once per group, in order.
    template<typename Tops, typename Lay>
    PX_AVX512 int32_t PackedRow(uint32_t* out, const uint32_t* bottom, const Tops& tops, int32_t count,
        const OverByteTables& bytes, const Lay& lay)
    {
        constexpr int32_t kRun
            = 16 * (std::is_same_v<Tops, StreamedWordTops> ? kStreamedRunGroups : PackedMix::kGroups);
        static_assert(kRun <= 16 * PackedMix::kGroups, "a run fits the packed pixels");
        static_assert(kRun % 64 == 0, "runs hold whole blocks");
        PackedMix packed;
        __mmask16 packedLanes[PackedMix::kGroups];
        const bool inPlace = out == bottom;
        const int32_t whole = count & ~15;
        const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
        for (int32_t start = 0; start < whole; start += kRun) {
            const int32_t end = std::min(whole, start + kRun);
            int32_t packedCount = 0;
            int32_t i = start;
            for (; i + 64 <= end; i += 64) {
                if constexpr (std::is_same_v<Tops, StreamedWordTops>)
                    FetchAhead(tops.top, bottom, inPlace ? nullptr : out, i);
                __mmask16* lanes = packedLanes + ((i - start) >> 4);
                __m512i t[4], b[4];
                __mmask16 topClear[4];
                __mmask16 bottomsOpaque = 0xFFFFu;
                for (int32_t v = 0; v < 4; ++v) {
                    t[v] = tops(i + 16 * v);
                    topClear[v] = _mm512_testn_epi32_mask(t[v], alphaByte);
                    b[v] = _mm512_loadu_si512(bottom + i + 16 * v);
                    bottomsOpaque &= _mm512_cmpge_epu32_mask(b[v], alphaByte);
                }
                if (bottomsOpaque != 0xFFFFu || (topClear[0] & topClear[1] & topClear[2] & topClear[3]) == 0xFFFFu) {
                    for (int32_t v = 0; v < 4; ++v) {
                        lanes[v] = LayGroup(out + i + 16 * v, bottom + i + 16 * v, t[v], topClear[v], inPlace, packed,
                            packedCount, lay);
                    }
                    continue;
                }
                __m512i result[4], colour[4];
                __mmask16 mixes[4];
                int32_t mixing = 0;
                for (int32_t v = 0; v < 4; ++v) {
                    mixes[v] = lay.OverOpaque(b[v], t[v], topClear[v], &result[v], &colour[v]);
                    mixing += std::popcount(static_cast<uint32_t>(mixes[v]));
                }
                if (mixing >= kWholeBlockMix) {
                    __m512i mixed[4];
                    MixSixtyFourWords(b, colour, mixed, bytes);
                    for (int32_t v = 0; v < 4; ++v) {
                        lanes[v] = 0;
                        _mm512_storeu_si512(out + i + 16 * v, _mm512_mask_blend_epi32(mixes[v], result[v], mixed[v]));
                    }
                    continue;
                }
                for (int32_t v = 0; v < 4; ++v) {
                    lanes[v] = mixes[v];
                    if (mixes[v] != 0)
                        packed.Add(packedCount, mixes[v], b[v], colour[v]);
                    _mm512_storeu_si512(out + i + 16 * v, result[v]);
                }
            }
            for (; i < end; i += 16) {
                const __m512i t = tops(i);
                packedLanes[(i - start) >> 4] = LayGroup(
                    out + i, bottom + i, t, _mm512_testn_epi32_mask(t, alphaByte), inPlace, packed, packedCount, lay);
            }
            if (packedCount == 0)
                continue;
            packed.Mix(packedCount, bytes);
            for (int32_t k = start, taken = 0; k < end; k += 16) {
                const __mmask16 lanes = packedLanes[(k - start) >> 4];
                if (lanes == 0)
                    continue;
                _mm512_storeu_si512(out + k,
                    _mm512_mask_expand_epi32(
                        _mm512_loadu_si512(out + k), lanes, _mm512_loadu_si512(packed.bottoms + taken)));
                taken += std::popcount(static_cast<uint32_t>(lanes));
            }
        }
        return whole;
    }

    // The plain over's groups: a clear top keeps the bottom; an opaque top, or in variant 2 a top over a
    // clear bottom, gives the top.
    template<uint32_t Variant> struct OverLay {
        const OverByteTables& bytes;
        OverPixelProc general;
        const GammaTables* tables;
        PX_AVX512 __mmask16 operator()(
            uint32_t* out, __m512i b, __m512i t, __mmask16 topClear, PackedMix& packed, int32_t& packedCount) const
        {
            return OverGroupPacked<Variant>(out, b, t, topClear, packed, packedCount, bytes, general, tables);
        }
        // A group over opaque bottoms: result gets the ends (a clear top keeps the bottom, an opaque one
        // gives the top), colour the colour that mixes; answers the lanes that mix.
        PX_AVX512 __mmask16 OverOpaque(__m512i b, __m512i t, __mmask16 topClear, __m512i* result, __m512i* colour) const
        {
            *colour = t;
            *result = _mm512_mask_blend_epi32(topClear, t, b);
            return static_cast<__mmask16>(
                ~(topClear | _mm512_cmpge_epu32_mask(t, Set32(static_cast<int32_t>(0xFF000000u)))));
        }
    };

    template<int32_t Mode, uint32_t Variant> struct ModeLay {
        const OverByteTables& bytes;
        const ModeRowTables& mode;
        const GammaTables* tables;
        PX_AVX512 __mmask16 operator()(
            uint32_t* out, __m512i b, __m512i t, __mmask16 topClear, PackedMix& packed, int32_t& packedCount) const
        {
            return ModeGroupPacked<Mode, Variant>(out, b, t, topClear, packed, packedCount, bytes, mode, tables);
        }
        // A group over opaque bottoms, as ModeGroupPacked classes it there.
        PX_AVX512 __mmask16 OverOpaque(__m512i b, __m512i t, __mmask16 topClear, __m512i* result, __m512i* colour) const
        {
            __mmask16 grey = 0;
            const __m512i c = ModeColour<Mode, false>(b, t, _mm512_srli_epi32(t, 24), mode, &grey);
            grey &= static_cast<__mmask16>(~topClear);
            *colour = c;
            *result = _mm512_mask_blend_epi32(grey, _mm512_mask_blend_epi32(topClear, c, b), b);
            return static_cast<__mmask16>(
                ~(topClear | grey | _mm512_cmpge_epu32_mask(t, Set32(static_cast<int32_t>(0xFF000000u)))));
        }
    };

    template<int32_t Mode, typename Tops>
    PX_AVX512 int32_t ModeRowIn(uint32_t variant, uint32_t* out, const uint32_t* bottom, const Tops& tops,
        int32_t count, const OverByteTables& bytes, const ModeRowTables& mode, const GammaTables* tables)
    {
        if (variant == 1)
            return PackedRow(out, bottom, tops, count, bytes, ModeLay<Mode, 1> { bytes, mode, tables });
        if (variant == 2)
            return PackedRow(out, bottom, tops, count, bytes, ModeLay<Mode, 2> { bytes, mode, tables });
        return 0;
    }

    template<typename Tops>
    PX_AVX512 int32_t OverRowIn(uint32_t variant, uint32_t* out, const uint32_t* bottom, const Tops& tops,
        int32_t count, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables)
    {
        if (variant == 1)
            return PackedRow(out, bottom, tops, count, bytes, OverLay<1> { bytes, general, tables });
        if (variant == 2)
            return PackedRow(out, bottom, tops, count, bytes, OverLay<2> { bytes, general, tables });
        return 0;
    }

    // A layer's tops from offset on, for the over of a stretch of a row.
    template<typename Inner> struct OffsetTops {
        Inner inner;
        int32_t offset;
        PX_AVX512 __m512i operator()(int32_t i) const { return inner(offset + i); }
    };

    // A stack layer's run of cells at a row's column: its cells, those to prefetch beside them (null: none)
    // and whether it is at the full weight. Tops are as CellTops takes them without side rows (the cells
    // to prefetch asked for first), inlined whole, so that a stack's classing keeps its registers.
    struct RunCells {
        const uint32_t* cells;
        const char* ahead;
        bool full;
        // The run of the layer's row holding column i, from the run's first column.
        static RunCells Of(const OverStackLayer& layer, int32_t i)
        {
            const PaintCell* ahead = layer.ahead ? layer.ahead[i / kCellRunCells] : nullptr;
            return { reinterpret_cast<const uint32_t*>(layer.runs[i / kCellRunCells]),
                reinterpret_cast<const char*>(ahead), layer.op256 == 256 };
        }
        // The sixteen tops from cell j of the run on.
        template<bool FullWeight>
        PX_AVX512 __attribute__((always_inline)) inline __m512i Tops(__m512i weight, int32_t j) const
        {
            if (ahead) {
                _mm_prefetch(ahead + 8 * j, _MM_HINT_T0);
                _mm_prefetch(ahead + 8 * j + 64, _MM_HINT_T0);
            }
            const uint32_t* group = cells + 2 * j;
            const __m512i colours
                = compositerows::lanes::ColoursOf(_mm512_loadu_si512(group), _mm512_loadu_si512(group + 16));
            if constexpr (FullWeight)
                return colours;
            return Weighted(colours, weight);
        }
        // The words of the sixteen cells from cell j of the run on, as two vectors of eight cells (the
        // cells to prefetch asked for first).
        PX_AVX512 __attribute__((always_inline)) inline void Words(int32_t j, __m512i& low, __m512i& high) const
        {
            if (ahead) {
                _mm_prefetch(ahead + 8 * j, _MM_HINT_T0);
                _mm_prefetch(ahead + 8 * j + 64, _MM_HINT_T0);
            }
            const uint32_t* group = cells + 2 * j;
            low = _mm512_loadu_si512(group);
            high = _mm512_loadu_si512(group + 16);
        }
    };

    // The side rows of sixteen cells at the full weight for the stack, from the two vectors of their words
    // as loaded: the bits of LightWordsTowardAtFull and MaxHeightsAtFull. The light words come in and go
    // out as two values of 0..255 in the halves of each lane (the stack masks them once, before its
    // first layer, and every step keeps them so); the cell bytes they need are picked straight from the
    // words, each pixel's metal, alpha, sheen and alpha into one lane, its thickness into another.
    struct StackSideAtFull {
        __m512i picks, thicknessPicks, alphaAbove, two, targetBits;
        static PX_AVX512 StackSideAtFull Make()
        {
            alignas(64) uint8_t picks[64], thickness[64];
            for (int32_t c = 0; c < 16; ++c) {
                const auto at = static_cast<uint8_t>(8 * c);
                picks[4 * c] = static_cast<uint8_t>(at + 7); // metal
                picks[4 * c + 1] = static_cast<uint8_t>(at + 3); // alpha
                picks[4 * c + 2] = static_cast<uint8_t>(at + 6); // sheen
                picks[4 * c + 3] = static_cast<uint8_t>(at + 3); // alpha
                thickness[4 * c] = static_cast<uint8_t>(at + 4);
                thickness[4 * c + 1] = static_cast<uint8_t>(at + 5);
                thickness[4 * c + 2] = 0;
                thickness[4 * c + 3] = 0;
            }
            StackSideAtFull k { _mm512_load_si512(picks), _mm512_load_si512(thickness), _mm512_set1_epi16(170),
                _mm512_set1_epi16(2), _mm512_set1_epi32(0x00FE00FF) };
            asm("" : "+v"(k.picks), "+v"(k.thicknessPicks), "+v"(k.alphaAbove), "+v"(k.two), "+v"(k.targetBits));
            return k;
        }
        // Light words moved toward the cells: w = alpha + (alpha > 170), doubled, in both halves.
        PX_AVX512 __attribute__((always_inline)) inline __m512i Light(__m512i values, __m512i low, __m512i high) const
        {
            const __m512i bytes = _mm512_permutex2var_epi8(low, picks, high);
            const __m512i alphaBoth = _mm512_srli_epi16(bytes, 8);
            const __m512i twice = _mm512_add_epi16(alphaBoth, alphaBoth);
            const __m512i twiceW
                = _mm512_mask_add_epi16(twice, _mm512_cmpgt_epu16_mask(alphaBoth, alphaAbove), twice, two);
            const __m512i targets = _mm512_and_si512(bytes, targetBits);
            const __m512i step = _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(targets, values), 7), twiceW);
            return _mm512_add_epi16(values, step);
        }
        // max(heights, thickness x alpha).
        PX_AVX512 __attribute__((always_inline)) inline __m512i Heights(
            __m512i heights, __m512i colours, __m512i low, __m512i high) const
        {
            const __m512i thickness = _mm512_maskz_permutex2var_epi8(0x3333333333333333ull, low, thicknessPicks, high);
            return _mm512_max_epi32(heights, _mm512_mullo_epi32(thickness, _mm512_srli_epi32(colours, 24)));
        }
    };

    // The pixels of a row whose bottoms variant 2 checks at a time (a stretch with a partly covering one is
    // laid layer by layer).
    constexpr int32_t kStackStretch = 512;

    // A stretch of a stack of N layers (all at the full weight where Full) over a row whose bottoms are
    // opaque (or any in variant 1). A pixel's topmost opaque cell gives its colour whatever lies below it
    // (in both variants), so the cells under it are left out; the partly covering cells that show above it
    // (or above dest where it has none) are the pixel's levels, counted from the bottom: the pixel takes
    // the colour under them and mixes each in turn. The stretch is classed from the top down, group by
    // group, and each level's cells go into a list of their own, in the order of the pixels that reach
    // that level; the lists are then mixed level by level, 64 pixels at a time, the pixels with more
    // levels moving on to the next list in the same order. So every pixel mixes exactly its own levels,
    // however deep the lowest of them lies (on a stack of paint most pixels have a few). The results go
    // back from the deepest list to the first, each list's pixels that go on taking the next list's
    // results in order, and the first list into its groups' lanes: expands, not scatters.
    // With Side, the side rows (light words, heights: null for none) are taken from the same loads: each
    // group's cells are read from the bottom layer up, as the light words move toward every layer's cells
    // in turn, and the tops worked out there are the ones the classing reads from the top down. Every
    // layer's cells move the light words, hidden or not.
    template<int32_t N, bool Full, bool Side> struct StackRow {
        // The groups whose side rows are taken side by side.
        static constexpr int32_t kSideGroups = 2;
        static constexpr int32_t kRoom = kStackStretch + 16;
        static constexpr int32_t kGroups = kRoom / 16;
        // Per level, the cells of the pixels that reach it; the mix leaves each pixel's result in place.
        alignas(64) uint32_t cells[N][kRoom];
        // Of the pixels that reach the level being mixed (and, in the other set, the next): the colour
        // each has reached and how many levels it has.
        alignas(64) uint32_t reached[2][kRoom];
        alignas(64) int32_t levels[2][kRoom];
        // Per level and sixteen of its list, the pixels that go on to the next level; per group of the
        // stretch, the pixels with a level; and how many pixels reach each level.
        __mmask16 goesOn[N][kGroups];
        __mmask16 groupLevels[kGroups];
        int32_t counts[N];

        PX_AVX512 void Lay(const OverStackLayer* layers, uint32_t* dest, int32_t start, int32_t length,
            const OverByteTables& bytes, uint32_t* light, int32_t* heights)
        {
            const int32_t reach = MixLevels(Class(layers, dest, start, length, light, heights), bytes);
            Settle(dest, start, length, reach);
        }

        // The side rows of G groups side by side (light and heights at the first group's first column;
        // null: none) moved through every layer from the bottom up, and each group's layers' tops into
        // tops[g]. The light words' steps depend each on the last, so the groups' chains run together.
        template<int32_t G>
        PX_AVX512 __attribute__((always_inline)) static inline void SideLayers(const RunCells* runs,
            const __m512i* weights, int32_t j, uint32_t* light, int32_t* heights, __m512i (*tops)[N],
            const StackSideAtFull& k)
        {
            namespace lanes = compositerows::lanes;
            __m512i words[G], under[G];
            for (int32_t g = 0; g < G; ++g) {
                // The light words' two values; every step keeps them so.
                words[g] = light ? _mm512_and_si512(_mm512_loadu_si512(light + 16 * g), Set32(0x00FF00FF))
                                 : _mm512_setzero_si512();
                under[g] = heights ? _mm512_loadu_si512(heights + 16 * g) : _mm512_setzero_si512();
            }
#pragma GCC unroll 16
            for (int32_t l = 0; l < N; ++l) {
                const bool full = Full || runs[l].full;
#pragma GCC unroll 4
                for (int32_t g = 0; g < G; ++g) {
                    __m512i low, high;
                    runs[l].Words(j + 16 * g, low, high);
                    const __m512i colours = lanes::ColoursOf(low, high);
                    if (full) {
                        if (light)
                            words[g] = k.Light(words[g], low, high);
                        if (heights)
                            under[g] = k.Heights(under[g], colours, low, high);
                        tops[g][l] = colours;
                    } else {
                        const __m512i seconds = lanes::SecondWordsOf(low, high);
                        if (light)
                            words[g] = lanes::LightWordsToward(words[g], colours, seconds, weights[l]);
                        if (heights)
                            under[g] = lanes::MaxHeights(under[g], colours, seconds, weights[l]);
                        tops[g][l] = Weighted(colours, weights[l]);
                    }
                }
            }
            for (int32_t g = 0; g < G; ++g) {
                if (light)
                    _mm512_storeu_si512(light + 16 * g, words[g]);
                if (heights)
                    _mm512_storeu_si512(heights + 16 * g, under[g]);
            }
        }

        // Layer N - 1 - T of a group, with T layers above it (compile-time, so that the pushes stay in
        // registers): an opaque cell that shows becomes the colour under the pixel's levels, a partly
        // covering one that shows is pushed in as its lowest level.
        // With Side the layer's tops are those SideLayers worked out.
        template<int32_t T>
        PX_AVX512 __attribute__((always_inline)) static inline void ClassLayer(const RunCells* runs,
            const __m512i* weights, const __m512i* tops, int32_t j, __m512i& under, __m512i* level, __m512i& depth,
            __mmask16& open, __mmask16& mixing)
        {
            constexpr int32_t l = N - 1 - T;
            const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
            __m512i t;
            if constexpr (Side)
                t = tops[l];
            else
                t = Full || runs[l].full ? runs[l].Tops<true>(weights[l], j) : runs[l].Tops<false>(weights[l], j);
            const __mmask16 opaque = open & _mm512_cmpge_epu32_mask(t, alphaByte);
            const __mmask16 shows = (open & ~opaque) & _mm512_test_epi32_mask(t, alphaByte);
            under = _mm512_mask_mov_epi32(under, opaque, t);
            open &= static_cast<__mmask16>(~opaque);
#pragma GCC unroll 16
            for (int32_t k = T; k > 0; --k)
                level[k] = _mm512_mask_mov_epi32(level[k], shows, level[k - 1]);
            level[0] = _mm512_mask_mov_epi32(level[0], shows, t);
            depth = _mm512_mask_add_epi32(depth, shows, depth, Set32(1));
            mixing |= shows;
        }

        template<int32_t... T>
        PX_AVX512 __attribute__((always_inline)) static inline void ClassLayers(const RunCells* runs,
            const __m512i* weights, const __m512i* tops, int32_t j, __m512i& under, __m512i* level, __m512i& depth,
            __mmask16& open, __mmask16& mixing, std::integer_sequence<int32_t, T...>)
        {
            (ClassLayer<T>(runs, weights, tops, j, under, level, depth, open, mixing), ...);
        }

        // Each group's opaque ends into dest and its levels into the lists; returns how many pixels have a
        // level. From the top down, a partly covering cell that shows pushes the pixel's levels seen so far
        // up by one and becomes its lowest: after the last layer, level k holds the (k + 1)-th from the
        // bottom. Below the top T layers at most T levels are held, so each push moves only those.
        PX_AVX512 int32_t Class(const OverStackLayer* layers, uint32_t* dest, int32_t start, int32_t length,
            uint32_t* light, int32_t* heights)
        {
            __m512i weights[N];
            for (int32_t l = 0; l < N; ++l)
                weights[l] = Set32(static_cast<int32_t>(layers[l].op256));
            // The tops of a set of groups' layers (Side: worked out once, by SideLayers, a set at a time)
            // and the side rows' constants.
            __m512i tops[kSideGroups][Side ? N : 1];
            StackSideAtFull sideConstants {};
            if constexpr (Side)
                sideConstants = StackSideAtFull::Make();
            int32_t listed[N] = {};
            RunCells runs[N];
            for (int32_t i = start; i < start + length; i += 16) {
                // Each layer's run of cells, found once per run rather than per group.
                const int32_t j = i % kCellRunCells;
                if (i == start || j == 0) {
                    for (int32_t l = 0; l < N; ++l)
                        runs[l] = RunCells::Of(layers[l], i);
                }
                __m512i under = _mm512_loadu_si512(dest + i);
                __m512i level[N];
                for (int32_t k = 0; k < N; ++k)
                    level[k] = _mm512_setzero_si512();
                __m512i depth = _mm512_setzero_si512();
                auto open = static_cast<__mmask16>(0xFFFFu);
                __mmask16 mixing = 0;
                const int32_t slot = ((i - start) >> 4) & (kSideGroups - 1);
                if constexpr (Side) {
                    // A stretch starts at a multiple of kSideGroups groups, so a whole set lies in one run;
                    // the groups of a set the stretch ends within take their side rows one by one.
                    static_assert(kStackStretch % (16 * kSideGroups) == 0 && kCellRunCells % (16 * kSideGroups) == 0,
                        "whole sets of groups in a run");
                    uint32_t* lightAt = light ? light + i : nullptr;
                    int32_t* heightsAt = heights ? heights + i : nullptr;
                    const bool wholeSet = i - 16 * slot + 16 * kSideGroups <= start + length;
                    if (slot == 0 && wholeSet)
                        SideLayers<kSideGroups>(runs, weights, j, lightAt, heightsAt, tops, sideConstants);
                    else if (!wholeSet)
                        SideLayers<1>(runs, weights, j, lightAt, heightsAt, tops + slot, sideConstants);
                }
                ClassLayers(runs, weights, tops[slot], j, under, level, depth, open, mixing,
                    std::make_integer_sequence<int32_t, N>());
                _mm512_storeu_si512(dest + i, under);
                groupLevels[(i - start) >> 4] = mixing;
                if (mixing == 0)
                    continue;
                const int32_t count = listed[0];
                _mm512_storeu_si512(reached[0] + count, _mm512_maskz_compress_epi32(mixing, under));
                _mm512_storeu_si512(levels[0] + count, _mm512_maskz_compress_epi32(mixing, depth));
                // The pixels reaching level k are those with more than k levels.
#pragma GCC unroll 16
                for (int32_t k = 0; k < N; ++k) {
                    const __mmask16 reach = k == 0 ? mixing : _mm512_cmpgt_epu32_mask(depth, Set32(k));
                    _mm512_storeu_si512(cells[k] + listed[k], _mm512_maskz_compress_epi32(reach, level[k]));
                    listed[k] += std::popcount(static_cast<uint32_t>(reach));
                }
            }
            for (int32_t k = 0; k < N; ++k)
                counts[k] = listed[k];
            return listed[0];
        }

        // Sixteen mixed pixels of level k's list from p on (lanes of them), kept in the list: those with
        // more levels go on to the other set after its kept.
        PX_AVX512 __attribute__((always_inline)) inline void Keep(
            __m512i mixed, int32_t k, int32_t from, int32_t p, __mmask16 lanes, int32_t& kept)
        {
            _mm512_storeu_si512(cells[k] + p, mixed);
            const __m512i depth = _mm512_maskz_loadu_epi32(lanes, levels[from] + p);
            const __mmask16 on = _mm512_mask_cmpgt_epu32_mask(lanes, depth, Set32(k + 1));
            goesOn[k][p >> 4] = on;
            const int32_t to = from ^ 1;
            _mm512_storeu_si512(reached[to] + kept, _mm512_maskz_compress_epi32(on, mixed));
            _mm512_storeu_si512(levels[to] + kept, _mm512_maskz_compress_epi32(on, depth));
            kept += std::popcount(static_cast<uint32_t>(on));
        }

        // The lists mixed level by level; returns how many levels were mixed.
        PX_AVX512 int32_t MixLevels(int32_t count, const OverByteTables& bytes)
        {
            int32_t from = 0, k = 0;
            for (; k < N && count > 0; ++k) {
                int32_t kept = 0;
                int32_t p = 0;
                for (; p + 64 <= count; p += 64) {
                    __m512i b[4], t[4], mixed[4];
                    for (int32_t v = 0; v < 4; ++v) {
                        b[v] = _mm512_load_si512(reached[from] + p + 16 * v);
                        t[v] = _mm512_load_si512(cells[k] + p + 16 * v);
                    }
                    MixSixtyFourWords(b, t, mixed, bytes);
                    for (int32_t v = 0; v < 4; ++v)
                        Keep(mixed[v], k, from, p + 16 * v, static_cast<__mmask16>(0xFFFFu), kept);
                }
                for (; p < count; p += 16) {
                    const auto lanes = static_cast<__mmask16>(count - p >= 16 ? 0xFFFFu : (1u << (count - p)) - 1u);
                    const __m512i b = _mm512_maskz_load_epi32(lanes, reached[from] + p);
                    const __m512i t = _mm512_maskz_load_epi32(lanes, cells[k] + p);
                    Keep(MixSixteen(b, t, bytes), k, from, p, lanes, kept);
                }
                from ^= 1;
                count = kept;
            }
            return k;
        }

        // The results from the deepest of the depth levels mixed back to the first list (each pixel that
        // goes on takes the next list's result, in order), then the first list into its groups.
        PX_AVX512 void Settle(uint32_t* dest, int32_t start, int32_t length, int32_t depth)
        {
            for (int32_t k = depth - 2; k >= 0; --k) {
                const uint32_t* next = cells[k + 1];
                for (int32_t p = 0; p < counts[k]; p += 16) {
                    const __mmask16 on = goesOn[k][p >> 4];
                    if (on == 0)
                        continue;
                    _mm512_storeu_si512(cells[k] + p,
                        _mm512_mask_expand_epi32(_mm512_loadu_si512(cells[k] + p), on, _mm512_loadu_si512(next)));
                    next += std::popcount(static_cast<uint32_t>(on));
                }
            }
            const uint32_t* results = cells[0];
            for (int32_t i = start; i < start + length; i += 16) {
                const __mmask16 mixing = groupLevels[(i - start) >> 4];
                if (mixing == 0)
                    continue;
                _mm512_storeu_si512(dest + i,
                    _mm512_mask_expand_epi32(_mm512_loadu_si512(dest + i), mixing, _mm512_loadu_si512(results)));
                results += std::popcount(static_cast<uint32_t>(mixing));
            }
        }
    };

    // A layer's whole stretch laid by the straight over from runs (the stack's form where it cannot sort),
    // with the side rows of the row's columns (null: none).
    PX_AVX512 void LayStretch(uint32_t variant, uint32_t* dest, const OverStackLayer& layer, int32_t start,
        int32_t length, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
        int32_t* heights)
    {
        const CellRunArray array { layer.runs, layer.ahead };
        const __m512i weight = Set32(static_cast<int32_t>(layer.op256));
        if (layer.op256 == 256) {
            const OffsetTops<CellTops<true, CellRunArray>> tops {
                { array, weight, light, heights, compositerows::lanes::MakeSideRowsAtFullConstants() }, start
            };
            OverRowIn(variant, dest + start, dest + start, tops, length, bytes, general, tables);
        } else {
            const OffsetTops<CellTops<false, CellRunArray>> tops { { array, weight, light, heights, {} }, start };
            OverRowIn(variant, dest + start, dest + start, tops, length, bytes, general, tables);
        }
    }

    template<int32_t N, bool Full, bool Side>
    PX_AVX512 void LayStack(uint32_t variant, uint32_t* dest, const OverStackLayer* layers, int32_t whole,
        const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
        int32_t* heights)
    {
        const __m512i alphaByte = Set32(static_cast<int32_t>(0xFF000000u));
        StackRow<N, Full, Side> row;
        for (int32_t start = 0; start < whole; start += kStackStretch) {
            const int32_t length = std::min(kStackStretch, whole - start);
            // Variant 2 divides over a partly covering bottom: such stretches go layer by layer.
            if (variant == 2) {
                __mmask16 opaque = 0xFFFFu;
                for (int32_t i = start; i < start + length; i += 16)
                    opaque &= _mm512_cmpge_epu32_mask(_mm512_loadu_si512(dest + i), alphaByte);
                if (opaque != 0xFFFFu) {
                    for (int32_t l = 0; l < N; ++l)
                        LayStretch(variant, dest, layers[l], start, length, bytes, general, tables, light, heights);
                    continue;
                }
            }
            row.Lay(layers, dest, start, length, bytes, light, heights);
        }
    }

    using LayStackProc = void (*)(uint32_t, uint32_t*, const OverStackLayer*, int32_t, const OverByteTables&,
        OverPixelProc, const GammaTables*, uint32_t*, int32_t*);

    template<bool Full, bool Side, int32_t... N>
    constexpr std::array<LayStackProc, sizeof...(N)> LayStackProcs(std::integer_sequence<int32_t, N...>)
    {
        return { &LayStack<N + 1, Full, Side>... };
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

PX_AVX512 int32_t OverRowAVX512(uint32_t variant, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables)
{
    return OverRowIn(variant, out, bottom, StreamedWordTops { { top } }, count, bytes, general, tables);
}

PX_AVX512 int32_t OverCellsRowAVX512(uint32_t variant, uint32_t* dest, const uint32_t* cells, int32_t count,
    uint32_t op256, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
    int32_t* heights, const void* ahead)
{
    if (op256 > 256)
        return 0;
    const __m512i weight = _mm512_set1_epi32(static_cast<int32_t>(op256));
    const CellArray array { cells, static_cast<const char*>(ahead) };
    if (op256 == 256)
        return OverRowIn(variant, dest, dest,
            CellTops<true> { array, weight, light, heights, compositerows::lanes::MakeSideRowsAtFullConstants() },
            count, bytes, general, tables);
    return OverRowIn(
        variant, dest, dest, CellTops<false> { array, weight, light, heights, {} }, count, bytes, general, tables);
}

PX_AVX512 int32_t OverCellRunsRowAVX512(uint32_t variant, uint32_t* dest, const PaintCell* const* runs, int32_t count,
    uint32_t op256, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
    int32_t* heights, const PaintCell* const* ahead)
{
    if (op256 > 256)
        return 0;
    const __m512i weight = _mm512_set1_epi32(static_cast<int32_t>(op256));
    static_assert(sizeof(PaintCell) == 8 && offsetof(PaintCell, colour) == 0, "a cell is its colour and one word");
    const CellRunArray array { runs, ahead };
    if (op256 == 256)
        return OverRowIn(variant, dest, dest,
            CellTops<true, CellRunArray> {
                array, weight, light, heights, compositerows::lanes::MakeSideRowsAtFullConstants() },
            count, bytes, general, tables);
    return OverRowIn(variant, dest, dest, CellTops<false, CellRunArray> { array, weight, light, heights, {} }, count,
        bytes, general, tables);
}

PX_AVX512 int32_t OverStackRowAVX512(uint32_t variant, uint32_t* dest, const OverStackLayer* layers, int32_t layerCount,
    int32_t count, const OverByteTables& bytes, OverPixelProc general, const GammaTables* tables, uint32_t* light,
    int32_t* heights)
{
    if (layerCount < 1 || layerCount > kOverStackLayers || (variant != 1 && variant != 2))
        return 0;
    bool full = true;
    for (int32_t l = 0; l < layerCount; ++l) {
        if (layers[l].op256 > 256)
            return 0;
        full = full && layers[l].op256 == 256;
    }
    using Layers = std::make_integer_sequence<int32_t, kOverStackLayers>;
    static constexpr auto kFull = LayStackProcs<true, false>(Layers());
    static constexpr auto kWeighted = LayStackProcs<false, false>(Layers());
    static constexpr auto kFullSide = LayStackProcs<true, true>(Layers());
    static constexpr auto kWeightedSide = LayStackProcs<false, true>(Layers());
    const bool side = light || heights;
    const auto& procs = side ? (full ? kFullSide : kWeightedSide) : (full ? kFull : kWeighted);
    const int32_t whole = count & ~15;
    procs[static_cast<size_t>(layerCount - 1)](variant, dest, layers, whole, bytes, general, tables, light, heights);
    return whole;
}

PX_AVX512 void MixOpaqueAVX512(
    uint32_t* bottoms, const uint32_t* tops, int32_t count, const OverByteTables& bytes, bool addChannels)
{
    const __m512i alphas = Set32(static_cast<int32_t>(0xFF000000u));
    int32_t k = 0;
    for (; k + 64 <= count; k += 64) {
        if (!addChannels) {
            MixSixtyFour(bottoms + k, tops + k, bottoms + k, bytes);
            continue;
        }
        alignas(64) uint32_t sums[64];
        for (int32_t v = 0; v < 64; v += 16) {
            const __m512i t = _mm512_loadu_si512(tops + k + v);
            _mm512_store_si512(sums + v,
                _mm512_ternarylogic_epi32(_mm512_adds_epu8(_mm512_loadu_si512(bottoms + k + v), t), t, alphas, 0xD8));
        }
        MixSixtyFour(bottoms + k, sums, bottoms + k, bytes);
    }
    for (; k + 16 <= count; k += 16) {
        const __m512i b = _mm512_loadu_si512(bottoms + k);
        __m512i t = _mm512_loadu_si512(tops + k);
        if (addChannels)
            t = _mm512_ternarylogic_epi32(_mm512_adds_epu8(b, t), t, alphas, 0xD8); // alpha ? t : b + t
        _mm512_storeu_si512(bottoms + k, MixSixteen(b, t, bytes));
    }
}

PX_AVX512 int32_t ModeRowAVX512(int32_t mode, uint32_t variant, uint32_t* out, const uint32_t* bottom,
    const uint32_t* top, int32_t count, const OverByteTables& bytes, const ModeRowTables& tablesOfMode,
    const GammaTables* tables)
{
    using namespace layermodes;
    const WordTops tops { top };
#define PX_MODE_ROW(Mode) return ModeRowIn<Mode>(variant, out, bottom, tops, count, bytes, tablesOfMode, tables)
    switch (mode) {
    case kNormal:
    case kNormalToo:
        return OverRowIn(
            variant, out, bottom, StreamedWordTops { { top } }, count, bytes, tablesOfMode.general, tables);
    case kDarken:
        PX_MODE_ROW(kDarken);
    case kLighten:
        PX_MODE_ROW(kLighten);
    case kHue:
        PX_MODE_ROW(kHue);
    case kSaturation:
        PX_MODE_ROW(kSaturation);
    case kColour:
        PX_MODE_ROW(kColour);
    case kLuminosity:
        PX_MODE_ROW(kLuminosity);
    case kMultiply:
    case kMultiplyToo:
        PX_MODE_ROW(kMultiply);
    case kScreen:
    case kScreenToo:
        PX_MODE_ROW(kScreen);
    case kOverlay:
        PX_MODE_ROW(kOverlay);
    case kHardLight:
        PX_MODE_ROW(kHardLight);
    case kSoftLight:
        PX_MODE_ROW(kSoftLight);
    case kDifference:
        PX_MODE_ROW(kDifference);
    case kExclusion:
        PX_MODE_ROW(kExclusion);
    case kColourDodge:
        PX_MODE_ROW(kColourDodge);
    case kColourBurn:
        PX_MODE_ROW(kColourBurn);
    case kLinearBurn:
    case kLinearBurnToo:
        PX_MODE_ROW(kLinearBurn);
    case kAdd:
        return ModeRowIn<kAdd>(variant, out, bottom, StreamedWordTops { { top } }, count, bytes, tablesOfMode, tables);
    case kVividLight:
        PX_MODE_ROW(kVividLight);
    case kLinearLight:
        PX_MODE_ROW(kLinearLight);
    case kPinLight:
        PX_MODE_ROW(kPinLight);
    case kHardMix:
        PX_MODE_ROW(kHardMix);
    case kBurnCover:
        PX_MODE_ROW(kBurnCover);
    default:
        return 0;
    }
#undef PX_MODE_ROW
}

} // namespace layerrows

#endif
