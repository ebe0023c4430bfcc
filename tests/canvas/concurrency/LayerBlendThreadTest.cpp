// Layer blends on several threads: a composite cut into 1, 2 or 8 bands gives the same rows in every
// mode (dissolve included, whose position travels with each row), and pairs with different over
// variants blend at the same time without seeing each other's choice. Run under ThreadSanitizer (label
// concurrency).

#include <canvas/LayerBlendPair.h>

#include <foundation/GammaTables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 257;
constexpr int32_t kHeight = 64;

struct RowSet {
    std::vector<uint32_t> bottom;
    std::vector<uint32_t> top;
};

// Varied alphas and colours, a quarter of the bottom opaque, some tops transparent or opaque.
RowSet MakeRows()
{
    RowSet rows;
    rows.bottom.resize(static_cast<size_t>(kWidth) * kHeight);
    rows.top.resize(rows.bottom.size());
    uint32_t state = 2024;
    for (size_t i = 0; i < rows.bottom.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        rows.bottom[i] = i % 4 == 0 ? state | 0xFF000000u : state;
        state = state * 1664525u + 1013904223u;
        rows.top[i] = i % 7 == 0 ? state & 0x00FFFFFFu : (i % 5 == 0 ? state | 0xFF000000u : state);
    }
    return rows;
}

// Composites rows [first, last) in place, as a compositor band does: its own pair, the position y x
// width + x passed with each row.
void BlendBand(
    std::vector<uint32_t>* composite, const RowSet* rows, int32_t mode, uint32_t variant, int32_t first, int32_t last)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, mode, variant);
    const GammaTables* tables = &GetGammaTables();
    for (int32_t y = first; y < last; ++y) {
        size_t offset = static_cast<size_t>(y) * kWidth;
        uint32_t* row = composite->data() + offset;
        LayerBlendRow(&pair, row, row, rows->top.data() + offset, kWidth, tables, static_cast<uint32_t>(offset));
    }
}

std::vector<uint32_t> Composite(const RowSet& rows, int32_t mode, uint32_t variant, int32_t bands)
{
    std::vector<uint32_t> composite = rows.bottom;
    std::vector<std::thread> threads;
    for (int32_t band = 0; band < bands; ++band) {
        int32_t first = kHeight * band / bands;
        int32_t last = kHeight * (band + 1) / bands;
        threads.emplace_back(BlendBand, &composite, &rows, mode, variant, first, last);
    }
    for (std::thread& t : threads)
        t.join();
    return composite;
}

TEST(LayerBlendThreads, OneTwoAndEightBandsGiveTheSameRows)
{
    const RowSet rows = MakeRows();
    for (int32_t mode = 0; mode < kLayerBlendModeCount; ++mode) {
        std::vector<uint32_t> one = Composite(rows, mode, kLayerOverGamma, 1);
        for (int32_t bands : { 2, 8 })
            ASSERT_EQ(Composite(rows, mode, kLayerOverGamma, bands), one)
                << "mode " << mode << ", " << bands << " bands";
    }
}

TEST(LayerBlendThreads, PairsWithDifferentVariantsBlendAtOnce)
{
    const RowSet rows = MakeRows();
    const int32_t modes[] = { 0, 9, 12, 27 };
    for (int32_t mode : modes) {
        std::vector<uint32_t> expected[kLayerOverVariantCount];
        for (uint32_t v = 0; v < kLayerOverVariantCount; ++v)
            expected[v] = Composite(rows, mode, v, 1);
        // Three threads, one per variant, over the whole row set at the same time, twice over.
        for (int round = 0; round < 2; ++round) {
            std::vector<uint32_t> got[kLayerOverVariantCount];
            std::vector<std::thread> threads;
            for (uint32_t v = 0; v < kLayerOverVariantCount; ++v) {
                got[v] = rows.bottom;
                threads.emplace_back(BlendBand, &got[v], &rows, mode, v, 0, kHeight);
            }
            for (std::thread& t : threads)
                t.join();
            for (uint32_t v = 0; v < kLayerOverVariantCount; ++v)
                ASSERT_EQ(got[v], expected[v]) << "mode " << mode << " variant " << v;
        }
        // The variants really differ here, so a shared variant would have shown.
        EXPECT_NE(expected[kLayerOverCopy], expected[kLayerOverGamma]) << mode;
    }
}

} // namespace
