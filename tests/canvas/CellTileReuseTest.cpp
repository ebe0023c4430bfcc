// Tiles freed by one map are made again for another: every way a map makes a tile must give empty
// cells (or exactly the cells it copies), whatever the freed tile held; and a whole-map copy gives the
// source's cells and only its painted tiles, in memory and paged out.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <functional>
#include <vector>

namespace {

constexpr PaintCell kStale { 0xFFABCDEFu, 0x1234, 0x57, 0x9A };

// Maps whose every cell holds paint, freed at once: their tiles go back for reuse (more of them than
// are kept, so some are freed for good as well).
void FreeManyPaintedTiles()
{
    for (int32_t round = 0; round < 3; ++round) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(128 * 24, 128 * 10), 0);
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 0; y < nav.Height(); ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < nav.Width(); ++x)
                nav.WriteCell(&kStale);
        }
    }
}

std::vector<PaintCell> Cells(CPaintCellMap& map)
{
    std::vector<PaintCell> cells;
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.NextCell(1);
            cells.push_back(cell ? *cell : PaintCell {});
        }
    }
    return cells;
}

int32_t PresentTiles(CPaintCellMap& map)
{
    int32_t count = 0;
    for (int32_t n = 0; n < map.TileCount(); ++n)
        count += map.LoadTile(n) != nullptr;
    return count;
}

class CellTileReuse : public ::testing::Test {
protected:
    void SetUp() override { host::SetHomeOverride(m_home.Path()); }
    void TearDown() override { host::SetHomeOverride(""); }
    TempDir m_home;
};

TEST_F(CellTileReuse, EveryNewTileStartsEmpty)
{
    const PaintCell one { 0xFF000001u, 7, 0, 0 };
    struct Case {
        const char* what;
        // Makes tiles in the 300 x 200 map and returns the cells it wrote as (x, y, cell).
        std::function<void(CPaintCellMap&)> make;
        int32_t x;
        int32_t y;
        PaintCell cell;
    };
    const Case cases[] = {
        { "GetTile", [](CPaintCellMap& map) { map.GetTile(4, 0); }, 0, 0, PaintCell {} },
        { "one cell written",
            [&](CPaintCellMap& map) {
                CPaintCellNav nav(&map, nullptr);
                nav.WriteCellAt(130, 5, &one);
            },
            130, 5, one },
        { "a smaller tile copied in",
            [&](CPaintCellMap& map) {
                CPaintCellMap::CPaintCellTile small(2, 1);
                small.Cells()[1] = one;
                EXPECT_EQ(kResultOK, map.CopyTile(2, &small));
            },
            257, 0, one },
        { "paged out and in",
            [&](CPaintCellMap& map) {
                {
                    CPaintCellNav nav(&map, nullptr);
                    nav.WriteCellAt(10, 150, &one);
                }
                ASSERT_EQ(map.PageOut(), kResultOK);
                ASSERT_EQ(map.PageIn(), kResultOK);
            },
            10, 150, one },
    };
    for (const Case& c : cases) {
        FreeManyPaintedTiles();
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(300, 200), 0);
        c.make(map);
        EXPECT_GE(PresentTiles(map), 1) << c.what;
        const std::vector<PaintCell> cells = Cells(map);
        for (size_t i = 0; i < cells.size(); ++i) {
            const int32_t x = static_cast<int32_t>(i % 300);
            const int32_t y = static_cast<int32_t>(i / 300);
            const PaintCell expected = x == c.x && y == c.y ? c.cell : PaintCell {};
            ASSERT_EQ(cells[i], expected) << c.what << " at " << x << ", " << y;
        }
    }
}

TEST_F(CellTileReuse, CopyGivesTheSourceCellsAndOnlyPaintedTiles)
{
    struct Case {
        const char* what;
        bool sourcePagedOut;
        bool targetPagedOut;
    };
    const Case cases[] = {
        { "in memory", false, false },
        { "source paged out", true, false },
        { "target paged out stays paged out", false, true },
    };
    for (const Case& c : cases) {
        FreeManyPaintedTiles();
        // Tiles 0 and 4 painted in part, tile 1 present but empty, the rest missing.
        CPaintCellMap source;
        ASSERT_EQ(source.SetSize(300, 200), 0);
        {
            CPaintCellNav nav(&source, nullptr);
            uint32_t state = 5;
            for (int32_t y = 0; y < 60; ++y) {
                for (int32_t x = 0; x < 120; x += 3) {
                    state = state * 1664525u + 1013904223u;
                    const PaintCell cell { state | 0x01000000u, static_cast<uint16_t>(state >> 7), 0, 0 };
                    nav.WriteCellAt(x, y, &cell);
                    nav.WriteCellAt(x + 130, y + 130, &cell);
                }
            }
        }
        source.GetTile(1, 0);
        const std::vector<PaintCell> expected = Cells(source);

        CPaintCellMap copy;
        ASSERT_EQ(copy.SetSize(300, 200), 0);
        {
            CPaintCellNav nav(&copy, nullptr);
            nav.WriteCellAt(200, 10, &kStale); // replaced by the copy
        }
        if (c.sourcePagedOut) {
            ASSERT_EQ(source.PageOut(), 0) << c.what;
        }
        if (c.targetPagedOut) {
            ASSERT_EQ(copy.PageOut(), 0) << c.what;
        }
        ASSERT_EQ(copy.CopyFrom(&source), 0) << c.what;
        EXPECT_EQ(copy.IsPagedOut(), c.targetPagedOut) << c.what;
        if (c.targetPagedOut) {
            ASSERT_EQ(copy.PageIn(), 0) << c.what;
        }
        EXPECT_EQ(PresentTiles(copy), 2) << c.what;
        EXPECT_NE(copy.LoadTile(0), nullptr) << c.what;
        EXPECT_NE(copy.LoadTile(4), nullptr) << c.what;
        EXPECT_EQ(Cells(copy), expected) << c.what;
    }
}

} // namespace
