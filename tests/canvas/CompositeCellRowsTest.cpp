// The compositor's walks over a layer's cells in their extra AVX-512 form against the baseline loops, bit
// for bit: the light words over every (alpha, target, value) triple for shine and reflect at once, at
// layer weights across 0..256 (and above, where the baseline alone runs); the maximum heights over every
// (alpha, thickness high byte) pair with varied low bytes and heights below, at the same weights. Rows of
// 16 x n + 7 cells so that the baseline tail runs after the wide part.

#include <canvas/CompositeCellRows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kWeights[] = { 0, 1, 2, 37, 128, 200, 255, 256, 257, 700 };

PaintCell Cell(uint32_t alpha, uint32_t rgb, uint32_t thickness, uint32_t sheen, uint32_t metal)
{
    PaintCell cell {};
    cell.colour = (alpha << 24) | (rgb & 0xFFFFFFu);
    cell.thickness = static_cast<uint16_t>(thickness);
    cell.sheen = static_cast<uint8_t>(sheen);
    cell.metal = static_cast<uint8_t>(metal);
    return cell;
}

TEST(CompositeCellRows, LightWordsGiveTheBaselineBitsOverEveryAlphaTargetAndValue)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: only the baseline runs";
    // Cell i of alpha a: sheen byte i (its flag bit among them), metal 255 - i; word shine i ^ 0x5A,
    // reflect (i x 7) & 255, with the word's other bytes set so that they must be dropped.
    std::vector<PaintCell> cells;
    std::vector<uint32_t> words;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t target = 0; target < 256; ++target) {
            for (uint32_t value = 0; value < 256; ++value) {
                cells.push_back(Cell(a, value * 65793u, value, target, 255 - target));
                words.push_back(0xA5000000u | (value << 16) | 0x3C00u | ((value * 7 + target) & 255));
            }
        }
    }
    cells.resize(cells.size() - 9); // 16 x n + 7
    words.resize(cells.size());
    const auto count = static_cast<int32_t>(cells.size());
    for (int32_t weight : kWeights) {
        std::vector<uint32_t> wide = words, narrow = words;
        compositerows::LightWordsTowardCells(SimdForms::AVX2, wide.data(), cells.data(), count, weight);
        compositerows::LightWordsTowardCells(SimdForms::Baseline, narrow.data(), cells.data(), count, weight);
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < wide.size(); ++i) {
            if (wide[i] != narrow[i] && mismatches++ == 0)
                first = i;
        }
        EXPECT_EQ(mismatches, 0u) << "weight " << weight << std::hex << ": first cell " << cells[first].colour
                                  << " word " << words[first] << " gave " << wide[first] << ", baseline "
                                  << narrow[first];
    }
}

TEST(CompositeCellRows, MaximumHeightsGiveTheBaselineBitsOverEveryAlphaAndThickness)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: only the baseline runs";
    std::vector<PaintCell> cells;
    std::vector<int32_t> heights;
    uint32_t state = 3;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t high = 0; high < 256; ++high) {
            state = state * 1664525u + 1013904223u;
            cells.push_back(Cell(a, state, (high << 8) | (state >> 24), state >> 8, state >> 16));
            // Heights below: negative, small, and near the largest a cell gives.
            const uint32_t kind = (state >> 4) % 3;
            heights.push_back(
                kind == 0 ? -static_cast<int32_t>(state >> 12) : static_cast<int32_t>(state >> (kind == 1 ? 20 : 8)));
        }
    }
    cells.resize(cells.size() - 9);
    heights.resize(cells.size());
    const auto count = static_cast<int32_t>(cells.size());
    for (int32_t weight : kWeights) {
        std::vector<int32_t> wide = heights, narrow = heights;
        const auto op256 = static_cast<uint32_t>(weight);
        compositerows::MaxHeightsOfCells(SimdForms::AVX2, wide.data(), cells.data(), count, op256);
        compositerows::MaxHeightsOfCells(SimdForms::Baseline, narrow.data(), cells.data(), count, op256);
        EXPECT_EQ(wide, narrow) << "weight " << weight;
    }
}

// The cover walk, wide against the baseline: rows of cover bytes in whole groups of sixteen uncovered,
// whole groups covered and mixed groups, over cells of alpha 255, 254 and others; lengths with and
// without a tail. The result is also checked against what it means: set bytes stay, exactly the open
// opaque cells take the rank, and the count is theirs.
TEST(CompositeCellRows, CoverGivesTheBaselineBits)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: only the baseline runs";
    uint32_t state = 11;
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const int32_t count : { 16, 23, 160, 1031 }) {
        std::vector<uint8_t> cover(static_cast<size_t>(count));
        std::vector<PaintCell> cells(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t group = static_cast<uint32_t>(i / 16) % 4;
            const uint32_t r = random();
            cover[static_cast<size_t>(i)] = static_cast<uint8_t>(group == 0 ? 0 : (group == 1 ? 200 : r % 8));
            const uint32_t alpha = r % 3 == 0 ? 255u : (r % 3 == 1 ? 254u : (r >> 4) & 255u);
            cells[static_cast<size_t>(i)] = Cell(alpha, random(), random(), random(), random());
        }
        for (const uint8_t rank : { uint8_t { 1 }, uint8_t { 4 }, uint8_t { 7 } }) {
            SCOPED_TRACE(testing::Message() << "count " << count << " rank " << int32_t { rank });
            std::vector<uint8_t> wideCover = cover, narrowCover = cover;
            const int32_t wideSet
                = compositerows::CoverOpaqueCells(SimdForms::AVX2, wideCover.data(), cells.data(), count, rank);
            const int32_t narrowSet
                = compositerows::CoverOpaqueCells(SimdForms::Baseline, narrowCover.data(), cells.data(), count, rank);
            ASSERT_EQ(wideCover, narrowCover);
            ASSERT_EQ(wideSet, narrowSet);
            int32_t marked = 0;
            for (size_t i = 0; i < cover.size(); ++i) {
                const bool open = cover[i] == 0 && cells[i].Alpha() == 255;
                ASSERT_EQ(narrowCover[i], open ? rank : cover[i]) << i;
                marked += open ? 1 : 0;
            }
            ASSERT_EQ(narrowSet, marked);
        }
    }
}

} // namespace
