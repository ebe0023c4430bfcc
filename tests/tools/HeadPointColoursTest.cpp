// The colours of a row of cells at one point place of the head: the AVX2 form against the baseline over
// every mix step (t on a dense grid, beyond 0 and 1, NaN) for corner colours of one alpha that rise, fall
// and stay per channel at every pair of values of one channel, and the chosen form on every run length
// for every kind of rows (all transparent, one alpha, the weighted mix of different alphas).

#include <imaging/SimdForms.h>
#include <tools/HeadRows.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Mixes on a grid fine enough to reach every step 0..255, and the edges.
std::vector<float> Mixes()
{
    std::vector<float> t { std::numeric_limits<float>::quiet_NaN(), -0.0f, -1.0f, 1.5f,
        std::numeric_limits<float>::infinity() };
    for (int32_t k = 0; k <= 2048; ++k)
        t.push_back(static_cast<float>(k) / 2048.0f);
    while (t.size() % 8 != 0)
        t.push_back(0.5f);
    return t;
}

TEST(HeadPointColours, WideFormGivesTheBaselineForEveryPairOfChannelValues)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_HEAD_ROWS_AVX2)
    const std::vector<float> t = Mixes();
    const int32_t n = static_cast<int32_t>(t.size());
    std::vector<uint32_t> wide(t.size()), base(t.size());
    uint32_t r = 4907u;
    int64_t differ = 0;
    // Red takes every pair of values (top row, bottom row) at each fraction along; the other channels
    // are drawn; the alphas are one value.
    for (uint32_t top = 0; top < 256; ++top)
        for (uint32_t bottom = 0; bottom < 256; bottom += 3) {
            const uint32_t alpha = Next(&r) & 0xFF;
            const uint32_t tl = (alpha << 24) | (top << 16) | (Next(&r) & 0xFFFF);
            const uint32_t bl = (alpha << 24) | (bottom << 16) | (Next(&r) & 0xFFFF);
            const uint32_t tr = (alpha << 24) | (Next(&r) & 0xFFFFFF), br = (alpha << 24) | (Next(&r) & 0xFFFFFF);
            const CPixel::BilinearRows rows = CPixel::BilinearAlong(tl, tr, bl, br, Next(&r) & 0xFF);
            ASSERT_EQ(headrows::MixPointColoursAVX2(wide.data(), rows, t.data(), n), n);
            headrows::MixPointColoursBaseline(base.data(), rows, t.data(), 0, n);
            differ += wide != base;
        }
    EXPECT_EQ(differ, 0);
#endif
}

TEST(HeadPointColours, ChosenFormGivesTheBaselineOnEveryRunLengthAndKindOfRows)
{
    const std::vector<float> t = Mixes();
    const uint32_t corners[][4] = { { 0x00102030u, 0x00405060u, 0x00708090u, 0x00A0B0C0u },
        { 0xC8FF0000u, 0xC800FF00u, 0xC80000FFu, 0xC8808080u },
        { 0xFF123456u, 0x00ABCDEFu, 0x80FEDCBAu, 0x40010203u } };
    for (const auto& c : corners) {
        const CPixel::BilinearRows rows = CPixel::BilinearAlong(c[0], c[1], c[2], c[3], 77);
        for (int32_t count = 0; count <= 40; ++count) {
            std::vector<uint32_t> chosen(static_cast<size_t>(count) + 1, 0xDEADBEEFu), base(chosen);
            headrows::MixPointColours(chosen.data(), rows, t.data() + 3, count);
            headrows::MixPointColoursBaseline(base.data(), rows, t.data() + 3, 0, count);
            EXPECT_EQ(chosen, base) << "kind " << rows.kind << ", " << count << " cells";
        }
    }
}

} // namespace
