// The over's light words at the full layer weight (the form the plain over takes beside its colours)
// against the one-pixel LightWordToward at weight 256, bit for bit, over every (alpha, target, value)
// triple for shine and reflect at once: the weight's step at alpha 170/171, the alpha copied into both
// halves of a lane, and the moved values at both ends of 0..255 with no hold left in the lanes.

// Before the lanes' code: GCC reports what their intrinsics expand to where the header defines them.
#include <foundation/WideLaneWarnings.h>

#include <canvas/CompositeCellLanes.h>
#include <canvas/CompositeCellRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

#if defined(PX_COMPOSITE_CELL_LANES)

// The words of count cells (a multiple of 16) moved at the full weight, sixteen at a time.
PX_CELL_LANES void LightWordsAtFull(uint32_t* words, const PaintCell* cells, size_t count)
{
    namespace lanes = compositerows::lanes;
    const auto* cellWords = reinterpret_cast<const uint32_t*>(cells);
    for (size_t i = 0; i + 16 <= count; i += 16) {
        const __m512i low = _mm512_loadu_si512(cellWords + 2 * i);
        const __m512i high = _mm512_loadu_si512(cellWords + 2 * i + 16);
        _mm512_storeu_si512(words + i,
            lanes::LightWordsTowardAtFull(
                _mm512_loadu_si512(words + i), lanes::ColoursOf(low, high), lanes::SecondWordsOf(low, high)));
    }
}

TEST(CompositeCellLanes, LightWordsAtFullWeightGiveTheOnePixelBitsForEveryAlphaTargetAndValue)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: the over has no wide form";
    // One alpha's cells at a time: sheen and metal both the target (the sheen's flag bit among them), the
    // word's shine and reflect both the value, with the word's other bytes and the colour's set so that
    // they must be dropped.
    std::vector<PaintCell> cells(256 * 256);
    std::vector<uint32_t> words(cells.size()), expected(cells.size());
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t target = 0; target < 256; ++target) {
            for (uint32_t value = 0; value < 256; ++value) {
                const size_t i = target * 256 + value;
                PaintCell& cell = cells[i];
                cell.colour = (alpha << 24) | ((target * 7919u + value) & 0xFFFFFFu);
                cell.thickness = static_cast<uint16_t>(value * 257u ^ target);
                cell.sheen = static_cast<uint8_t>(target);
                cell.metal = static_cast<uint8_t>(target);
                words[i] = 0x5A00C300u | (value << 16) | value;
                expected[i] = compositerows::LightWordToward<int32_t>(words[i], cell, 256);
            }
        }
        LightWordsAtFull(words.data(), cells.data(), cells.size());
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i] != expected[i] && mismatches++ == 0)
                first = i;
        }
        ASSERT_EQ(mismatches, 0u) << "alpha " << alpha << ", target " << first / 256 << ", value " << first % 256
                                  << std::hex << ": gave " << words[first] << ", one pixel " << expected[first];
    }
}

#endif

} // namespace
