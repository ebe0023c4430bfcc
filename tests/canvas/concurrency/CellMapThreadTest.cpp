// Threads on one paint-cell map: band jobs that create the same tiles at once, and navigators on
// several threads over one paged-out map. Run under ThreadSanitizer (label concurrency).

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 700;
constexpr int32_t kHeight = 300;

// Deposits a pattern into rows [top, bottom): colour and sheen from the position, over a first pass
// of opaque cells so that both the whole-copy and the mixing paths run.
void PaintBand(CPaintCellMap* map, int32_t top, int32_t bottom)
{
    const GammaTables* tables = &GetGammaTables();
    const vCRect band { 0, top, kWidth, bottom };
    CPaintCellNav nav(map, &band);
    for (int32_t r = 0; r < nav.Height(); ++r) {
        int32_t y = top + r;
        nav.Position(0, r);
        for (int32_t x = 0; x < kWidth; ++x) {
            if ((x + y) % 5 == 0) {
                nav.NextCell(1); // leave some cells missing or empty
                continue;
            }
            PaintCell* cell = nav.NextCell(0);
            ASSERT_NE(cell, nullptr);
            uint32_t colour
                = 0x80000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF);
            PaintCellDeposit(cell, colour, static_cast<uint8_t>(x), static_cast<uint8_t>(y), tables);
            PaintCellDeposit(cell, colour ^ 0x00FF00FFu, 30, 40, tables);
            cell->thickness = static_cast<uint16_t>(x + y);
        }
    }
}

std::vector<PaintCell> Snapshot(CPaintCellMap& map)
{
    std::vector<PaintCell> cells(static_cast<size_t>(kWidth) * kHeight);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            PaintCell* cell = nav.NextCell(1);
            cells[static_cast<size_t>(y) * kWidth + x] = cell ? *cell : PaintCell {};
        }
    }
    return cells;
}

TEST(CellMapThreads, EightBandsGiveTheCellsOfOneThread)
{
    CPaintCellMap serial;
    ASSERT_EQ(serial.SetSize(kWidth, kHeight), 0);
    PaintBand(&serial, 0, kHeight);
    const std::vector<PaintCell> expected = Snapshot(serial);

    for (int32_t round = 0; round < 3; ++round) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(kWidth, kHeight), 0);
        // Bands of 37 or 38 rows: every tile row is shared by several bands, which race to create it.
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < 8; ++i)
            threads.emplace_back(PaintBand, &map, kHeight * i / 8, kHeight * (i + 1) / 8);
        for (std::thread& t : threads)
            t.join();
        const std::vector<PaintCell> got = Snapshot(map);
        ASSERT_EQ(got.size(), expected.size());
        ASSERT_TRUE(std::memcmp(got.data(), expected.data(), got.size() * sizeof(PaintCell)) == 0) << round;
    }
}

TEST(CellMapThreads, TransitTilesAreMadeOnceAndCommitLikeOneThread)
{
    // Eight threads raise the coverage of interleaved rows (so every tile is reached by all of them at
    // once); the commit then gives the cells of the same coverage written by one thread.
    auto cover = [](CPaintCellMap* map, int32_t first, int32_t step) {
        CPaintCellNav nav(map, nullptr);
        for (int32_t y = first; y < kHeight; y += step) {
            nav.SeekCellAndTransit(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                PaintCell* cell = nullptr;
                uint16_t* value = nav.NextCellAndTransit(&cell, 0);
                ASSERT_NE(value, nullptr);
                *value = static_cast<uint16_t>((x * 97 + y * 31) & 0xFFFF);
            }
        }
    };
    CPaintCellMap serial;
    ASSERT_EQ(serial.SetSize(kWidth, kHeight), 0);
    cover(&serial, 0, 1);
    ASSERT_EQ(serial.CommitTransitColour(0xC0336699u, 150, 20, 0), kResultOK);
    const std::vector<PaintCell> expected = Snapshot(serial);

    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(kWidth, kHeight), 0);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 8; ++i)
        threads.emplace_back(cover, &map, i, 8);
    for (std::thread& t : threads)
        t.join();
    int32_t transitTiles = 0;
    for (int32_t n = 0; n < map.TileCount(); ++n)
        transitTiles += map.LoadTransitTile(n) != nullptr;
    EXPECT_EQ(transitTiles, ((kWidth + 127) / 128) * ((kHeight + 127) / 128));
    ASSERT_EQ(map.CommitTransitColour(0xC0336699u, 150, 20, 0), kResultOK);
    const std::vector<PaintCell> got = Snapshot(map);
    EXPECT_TRUE(std::memcmp(got.data(), expected.data(), got.size() * sizeof(PaintCell)) == 0);
}

TEST(CellMapThreads, NavigatorsOnSeveralThreadsKeepAPagedOutMapPagedIn)
{
    TempDir home;
    host::SetHomeOverride(home.Path());
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(kWidth, kHeight), 0);
    PaintBand(&map, 0, kHeight);
    const std::vector<PaintCell> expected = Snapshot(map);
    ASSERT_EQ(map.PageOut(), kResultOK);
    ASSERT_TRUE(map.IsPagedOut());

    // Each thread reads the whole map many times over its own navigators, which come and go at
    // different moments: the map must stay in memory while any of them lives.
    std::vector<std::thread> threads;
    std::vector<int32_t> mismatches(8, 0);
    for (int32_t i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int32_t pass = 0; pass < 4; ++pass) {
                CPaintCellNav nav(&map, nullptr);
                for (int32_t y = i; y < kHeight; y += 8) {
                    nav.Position(0, y);
                    for (int32_t x = 0; x < kWidth; ++x) {
                        PaintCell* cell = nav.NextCell(1);
                        PaintCell got = cell ? *cell : PaintCell {};
                        if (!(got == expected[static_cast<size_t>(y) * kWidth + x]))
                            ++mismatches[static_cast<size_t>(i)];
                    }
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(mismatches[static_cast<size_t>(i)], 0) << i;
    EXPECT_TRUE(map.IsPagedOut());
    ASSERT_EQ(map.PageIn(), kResultOK);
    const std::vector<PaintCell> back = Snapshot(map);
    EXPECT_TRUE(std::memcmp(back.data(), expected.data(), back.size() * sizeof(PaintCell)) == 0);
    host::SetHomeOverride("");
}

} // namespace
