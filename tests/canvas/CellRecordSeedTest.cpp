// The seed corpus of the cell-record fuzz harness (fuzz/corpus/CellRecords) is written by our own
// writer from the small layers below. This test rebuilds every seed and compares it with the committed
// file; run it with PX_WRITE_FUZZ_SEEDS=1 to write the files instead (after changing a layer or the writer).

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/SeedCorpus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

struct SeedLayer {
    const char* name;
    int32_t width;
    int32_t height;
    std::function<PaintCell(int32_t x, int32_t y)> cell;
};

const SeedLayer kSeeds[] = {
    // 8 x 8: always raw.
    { "raw-8x8", 8, 8,
        [](int32_t x, int32_t y) {
            return PaintCell { Pack(255, static_cast<uint32_t>(x * 30), static_cast<uint32_t>(y * 30), 7),
                static_cast<uint16_t>(x + y), static_cast<uint8_t>(x & 1), 3 };
        } },
    // One opaque colour: every channel run-length coded, one run per row.
    { "one-colour-12x10", 12, 10,
        [](int32_t, int32_t) {
            return PaintCell { Pack(255, 200, 100, 50), 40, 0x81, 9 };
        } },
    // Runs and literals mixed, transparent cells, flags, sheen and metal varying.
    { "mixed-20x12", 20, 12,
        [](int32_t x, int32_t y) {
            bool run = (x / 5 + y / 3) % 2 == 0;
            uint32_t alpha = run ? 255u : static_cast<uint32_t>((x * 37 + y * 11) % 256);
            return PaintCell { Pack(alpha, run ? 1u : static_cast<uint32_t>(x), 2, static_cast<uint32_t>(y)),
                static_cast<uint16_t>(run ? 500 : x * y * 97), static_cast<uint8_t>(run ? 0x41 : x * 13),
                static_cast<uint8_t>(run ? 2 : y * 21) };
        } },
    // Wider than a tile, with a band of cells left empty (a missing tile).
    { "two-tiles-140x9", 140, 9,
        [](int32_t x, int32_t y) {
            return x >= 128 ? PaintCell {} : PaintCell { Pack(128, 9, 9, 9), static_cast<uint16_t>(y), 0, 0 };
        } },
};

std::string Written(const SeedLayer& seed)
{
    CPaintCellMap map;
    EXPECT_EQ(map.SetSize(seed.width, seed.height), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 0; y < seed.height; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < seed.width; ++x) {
                PaintCell cell = seed.cell(x, y);
                nav.WriteCell(&cell);
            }
        }
    }
    vCMemFile stream;
    EXPECT_EQ(map.WriteCellRecords(&stream, nullptr), kResultOK);
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

TEST(CellRecordSeeds, CommittedSeedsAreWhatTheWriterWrites)
{
    std::vector<Seed> seeds;
    for (const SeedLayer& seed : kSeeds)
        seeds.emplace_back(seed.name, Written(seed));
    ExpectSeedCorpus("CellRecords", seeds);
}

} // namespace
