// The terms a stretch's cells take from their head samples and their own cells, in the chosen form against
// the baseline: records and cells of every bit pattern (alphas, thickness words past 16 bits, sheens with
// and without the flag bit, sheen and metal words past a byte), every stretch length up to five groups and
// the longest stretch, and nothing written past the stretch.

#include <tools/HeadStretch.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kMax = headstretch::Samples::kMax;

struct Terms {
    // Every output set to a value no cell takes, to show which ones a form wrote.
    Terms()
        : sa(kMax, 0xDEADu)
        , deposit(kMax, -7)
        , thickness(kMax, 0xDEADu)
        , flag(kMax, 0xDEADu)
        , colour(kMax, 0xDEADBEEFu)
        , sheen(kMax, 0x5B)
        , metal(kMax, 0x5B)
    {
    }
    std::vector<uint32_t> sa;
    std::vector<int32_t> deposit;
    std::vector<uint32_t> thickness, flag, colour;
    std::vector<uint8_t> sheen, metal;
    headstretch::Taken To()
    {
        return { sa.data(), deposit.data(), thickness.data(), flag.data(), colour.data(), sheen.data(), metal.data() };
    }
    bool SameAt(const Terms& other, size_t i) const
    {
        return sa[i] == other.sa[i] && deposit[i] == other.deposit[i] && thickness[i] == other.thickness[i]
            && flag[i] == other.flag[i] && colour[i] == other.colour[i] && sheen[i] == other.sheen[i]
            && metal[i] == other.metal[i];
    }
};

uint32_t Next(uint32_t* state)
{
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

} // namespace

TEST(HeadStretch, ChosenTakeGivesTheBaselineTermsOnEveryStretchLength)
{
    uint32_t r = 0x9E3779B9u;
    std::vector<CHeadRecord> records(kMax);
    std::vector<PaintCell> cells(kMax);
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 41; ++n)
        lengths.push_back(n);
    lengths.push_back(kMax);
    for (int32_t count : lengths) {
        for (int32_t i = 0; i < kMax; ++i) {
            // Whole random words, with every alpha and both flag states among them.
            records[static_cast<size_t>(i)] = { Next(&r), Next(&r), Next(&r), Next(&r) };
            records[static_cast<size_t>(i)].colour = (records[static_cast<size_t>(i)].colour & 0x00FFFFFFu)
                | (static_cast<uint32_t>(i * 37 + count) % 256u << 24);
            const uint32_t word = Next(&r);
            cells[static_cast<size_t>(i)] = { Next(&r), static_cast<uint16_t>(word), static_cast<uint8_t>(word >> 16),
                static_cast<uint8_t>(word >> 24) };
        }
        Terms chosen, baseline;
        headstretch::TakeCells(records.data(), cells.data(), chosen.To(), count);
        headstretch::TakeCellsBaseline(records.data(), cells.data(), baseline.To(), 0, count);
        int32_t wet = 0;
        for (size_t i = 0; i < kMax; ++i) {
            ASSERT_TRUE(chosen.SameAt(baseline, i)) << count << " " << i;
            wet += i < static_cast<size_t>(count) ? static_cast<int32_t>(baseline.flag[i]) : 0;
        }
        // Past the stretch both are left as they were.
        if (count < kMax)
            EXPECT_EQ(0xDEADu, chosen.flag[static_cast<size_t>(count)]) << count;
        if (count >= 16) {
            EXPECT_GT(wet, 0);
            EXPECT_LT(wet, count);
        }
    }
}
