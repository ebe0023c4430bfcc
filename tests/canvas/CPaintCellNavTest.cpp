// The cell navigator: runs over tiles, lazy creation by writes only, channels, transit walks.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTransitTile.h>

#include <imaging/CImNav16.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <memory>
#include <vector>

namespace {

// Looks tiles up with LoadTile, so counting does not disturb the lazy creation that these tests
// measure.
int32_t PresentTiles(CPaintCellMap& map)
{
    int32_t count = 0;
    for (int32_t n = 0; n < map.TileCount(); ++n)
        count += map.LoadTile(n) != nullptr;
    return count;
}

// The cell (x, y) of the map, read straight from its tile; empty where the tile is missing.
PaintCell CellAt(CPaintCellMap& map, int32_t x, int32_t y)
{
    // The upper bits pick the tile and the lower seven the cell in it. In a map 300 wide, (260,
    // 150) is tile 1 * 3 + 2 = 5 and cell 22 * 128 + 4 = 2820.
    CPaintCellMap::CPaintCellTile* tile = map.LoadTile((y >> 7) * map.TilesAcross() + (x >> 7));
    return tile ? tile->Cells()[((y & 127) << 7) + (x & 127)] : PaintCell {};
}

TEST(CPaintCellNav, WritingWalkRunsOverTilesOfANonMultipleWidth)
{
    // A 300 x 200 map: row 0 is walked in runs of 128, 128 and 44 cells over tiles 0, 1 and 2.
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    CPaintCellNav nav(&map, nullptr);
    ASSERT_EQ(nav.Width(), 300);
    nav.Position(0, 0);
    std::vector<PaintCell*> cells;
    for (int32_t x = 0; x < 300; ++x)
        cells.push_back(nav.NextCell(0));
    // The argument 0 to NextCell asks for writing, which creates a tile for each run entered. Only
    // row 0 has been walked, so the second row of tiles is still missing.
    EXPECT_EQ(PresentTiles(map), 3);
    for (int32_t x = 0; x < 300; ++x) {
        CPaintCellMap::CPaintCellTile* tile = map.LoadTile(x >> 7);
        ASSERT_NE(tile, nullptr);
        // Pointers are compared rather than contents, which shows that each run starts at column 0
        // of its tile and goes on cell by cell.
        ASSERT_EQ(cells[static_cast<size_t>(x)], tile->Cells() + (x & 127)) << x;
    }
    // Every cell of the area, written through the navigator, lands where the grid says.
    for (int32_t y = 0; y < 200; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < 300; ++x) {
            // The colour holds the cell's running number, at most 59999, under a full alpha. Every
            // value is therefore unique, and none is empty and liable to be dropped.
            PaintCell cell { 0xFF000000u | static_cast<uint32_t>(y * 300 + x), static_cast<uint16_t>(x), 0, 0 };
            nav.WriteCell(&cell);
        }
    }
    // The navigator gives up its last tile before the cells are read directly from the map.
    EXPECT_EQ(kResultOK, nav.Release());
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 300; x += 3)
            ASSERT_EQ(CellAt(map, x, y).colour, 0xFF000000u | static_cast<uint32_t>(y * 300 + x)) << x << "," << y;
    EXPECT_EQ(PresentTiles(map), 6);
}

TEST(CPaintCellNav, ReadOnlyWalksCreateNothing)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < 200; ++y) {
        EXPECT_EQ(nav.SeekCell(0, y), nullptr);
        // An argument of 1 makes the walk read-only: missing cells come back as null, and no tile
        // is created.
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(nav.NextCell(1), nullptr);
        nav.SeekCellAndTransit(0, y);
        for (int32_t x = 0; x < 300; ++x) {
            // The pointer starts out as a non-null dummy, so the check below shows that the call
            // really set it to null.
            PaintCell* cell = reinterpret_cast<PaintCell*>(1);
            ASSERT_EQ(nav.NextCellAndTransit(&cell, 1), nullptr);
            ASSERT_EQ(cell, nullptr);
        }
    }
    EXPECT_EQ(PresentTiles(map), 0);
    EXPECT_FALSE(map.HasTransit());
}

TEST(CPaintCellNav, WalkFrom127CrossesAfterOneCell)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 10), 0);
    // Both tiles are made beforehand, because the read-only walk below would not create them.
    map.GetTile(0, 0);
    map.GetTile(1, 0);
    CPaintCellNav nav(&map, nullptr);
    PaintCell* first = nav.SeekCell(127, 3);
    EXPECT_EQ(first, map.LoadTile(0)->Cells() + 3 * 128 + 127);
    // Seeking does not use up the cell: the first NextCell returns the same one and then steps on.
    // Column 127 ends its tile, so the next call gives column 0 of the same row in tile 1.
    EXPECT_EQ(nav.NextCell(1), first);
    EXPECT_EQ(nav.NextCell(1), map.LoadTile(1)->Cells() + 3 * 128);
    // A second seek inside the held tile moves the pointer only.
    EXPECT_EQ(nav.SeekCell(130, 4), map.LoadTile(1)->Cells() + 4 * 128 + 2);
    EXPECT_EQ(nav.SeekCell(129, 3), map.LoadTile(1)->Cells() + 3 * 128 + 1);
}

TEST(CPaintCellNav, EmptyWritesIntoMissingTilesAreDropped)
{
    struct Case {
        const char* what;
        uint32_t value;
        int32_t channel;
        int32_t tilesAfter;
    };
    // An empty value makes no tile, since a missing tile already reads as empty. For a colour the
    // alpha decides: 0x00FFFFFF is dropped while 0x01000000 is kept.
    const Case cases[] = {
        { "colour with alpha 0", 0x00FFFFFFu, 0, 0 },
        { "zero thickness", 0, 1, 0 },
        { "colour with alpha 1", 0x01000000u, 0, 1 },
        { "thickness 1", 1, 1, 1 },
        { "flag", 1, 2, 1 },
        { "sheen", 2, 3, 1 },
        { "metal", 1, 4, 1 },
    };
    for (const Case& c : cases) {
        // Each case needs a new map, because a tile made by one write would remain for the next.
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(100, 100), 0);
        CPaintCellNav nav(&map, nullptr);
        nav.Position(10, 10);
        nav.WriteChannel(c.value, c.channel);
        EXPECT_EQ(PresentTiles(map), c.tilesAfter) << c.what;
    }
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 300), 0);
    CPaintCellNav nav(&map, nullptr);
    const PaintCell empty {};
    // Filling a rectangle and writing single cells follow the same rule, and a null cell is
    // ignored too.
    nav.FillRect(&empty);
    nav.FillRect(nullptr);
    nav.WriteCellAt(5, 5, nullptr);
    nav.Position(0, 0);
    nav.WriteCell(&empty);
    EXPECT_EQ(PresentTiles(map), 0);
}

TEST(CPaintCellNav, ChannelsWriteTheirFieldsOnly)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(40, 40), 0);
    CPaintCellNav nav(&map, nullptr);
    const PaintCell base { 0x80112233u, 500, 0x40, 7 };
    nav.FillRect(&base);
    struct Case {
        uint32_t value;
        int32_t channel;
        PaintCell expected;
    };
    // Values are cut to the width of their field: 0x12345 becomes 0x2345 and 0x1FF becomes 0xFF.
    // The flag is the lowest bit of the sheen, so writing 3 turns 0x40 into 0x41, and writing a
    // sheen of 0x81 leaves 0x80.
    const Case cases[] = {
        { 0xFF445566u, 0, { 0xFF445566u, 500, 0x40, 7 } },
        { 0x12345u, 1, { 0x80112233u, 0x2345, 0x40, 7 } },
        { 3, 2, { 0x80112233u, 500, 0x41, 7 } },
        { 0x81, 3, { 0x80112233u, 500, 0x80, 7 } },
        { 0x1FF, 4, { 0x80112233u, 500, 0x40, 0xFF } },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        nav.Position(static_cast<int32_t>(i), 3);
        nav.WriteChannel(cases[i].value, cases[i].channel);
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(*nav.SeekCell(static_cast<int32_t>(i), 3), cases[i].expected) << i;
    // Flag then sheen on one cell: each keeps the other.
    nav.Position(20, 20);
    nav.WriteChannel(1, 2);
    // The position is set again so that both writes reach the same cell.
    nav.Position(20, 20);
    nav.WriteChannel(0x7E, 3);
    // The sheen write fills the upper seven bits and keeps the flag: 0x7E | 1 = 0x7F.
    EXPECT_EQ(nav.SeekCell(20, 20)->sheen, 0x7F);
}

TEST(CPaintCellNav, AreaClipsToTheMap)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(100, 100), 0);
    const vCRect outside { 200, 200, 300, 300 };
    CPaintCellNav nav(&map, &outside);
    // An area wholly off the map can have a zero or negative size, so callers should test for <=
    // 0. Filling it does nothing.
    EXPECT_LE(nav.Width(), 0);
    EXPECT_LE(nav.Height(), 0);
    const PaintCell red { 0xFFFF0000u, 0, 0, 0 };
    nav.FillRect(&red);
    EXPECT_EQ(PresentTiles(map), 0);

    const vCRect partly { 90, -10, 150, 5 };
    CPaintCellNav clipped(&map, &partly);
    // The area is cut to the map on each side: -10 rises to 0 and 150 falls to 100.
    EXPECT_EQ(clipped.Area(), (vCRect { 90, 0, 100, 5 }));
    clipped.FillRect(&red);
    EXPECT_EQ(kResultOK, clipped.Release());
    EXPECT_EQ(CellAt(map, 90, 0), red);
    EXPECT_EQ(CellAt(map, 99, 4), red);
    // Column 89 and row 5 lie just outside the exclusive area, so they catch a fill that runs one
    // cell too far.
    EXPECT_TRUE(CellAt(map, 89, 0).IsEmpty());
    EXPECT_TRUE(CellAt(map, 90, 5).IsEmpty());
}

TEST(CPaintCellNav, PositionsOffTheMapTouchNoTile)
{
    // Cell (-1, 1) would otherwise address the last tile of the row above.
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 300), 0);
    const PaintCell red { 0xFFFF0000u, 0, 0, 0 };
    const vCRect area { 0, 128, 300, 300 };
    CPaintCellNav nav(&map, &area);
    // This is column -1 in map row 128. Without a range check the tile index would be 1 * 3 - 1 =
    // 2, a real tile at the other end of the row above.
    nav.WriteCellAt(-1, 0, &red);
    EXPECT_EQ(nav.SeekCell(-1, 0), nullptr);
    // Counted from the top of the area, row 200 is map row 328, past the height of 300.
    EXPECT_EQ(nav.SeekCell(0, 200), nullptr);
    EXPECT_EQ(PresentTiles(map), 0);
}

TEST(CPaintCellNav, TransitWalks)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 10), 0);
    auto nav = std::make_unique<CPaintCellNav>(&map, nullptr);
    // A writing walk makes both tiles of every run it enters.
    nav->SeekCellAndTransit(120, 2);
    // Twenty steps from column 120 end at 139: the first eight stay in tile 0 and the rest are in
    // tile 1. Column 256 is never reached, so tile 2 gets no transit tile.
    for (int32_t i = 0; i < 20; ++i) {
        PaintCell* cell = nullptr;
        uint16_t* value = nav->NextCellAndTransit(&cell, 0);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(cell, nullptr);
        *value = static_cast<uint16_t>(i == 3 ? 0 : 1000 + i);
    }
    // The navigator is destroyed before the transit tiles are inspected and freed, so that it does
    // not hold on to them.
    nav.reset();
    EXPECT_TRUE(map.HasTransit());
    EXPECT_NE(map.LoadTransitTile(0), nullptr);
    EXPECT_NE(map.LoadTransitTile(1), nullptr);
    EXPECT_EQ(map.LoadTransitTile(2), nullptr);

    // NextTransit: a cell tile only where the transit value is non-zero; transit tiles never made.
    map.FreeTransitTiles();
    EXPECT_FALSE(map.HasTransit());
    // The cell tiles from the first walk are removed too, so that the final count includes only
    // what NextTransit makes.
    map.Clear();
    CTransitTile* transit = map.GetTransitTile(1, 0);
    ASSERT_NE(transit, nullptr);
    EXPECT_TRUE(map.HasTransit());
    {
        CImNav16 values(transit);
        // Column 5 of tile 1 is map column 128 + 5 = 133, the only non-zero value in the transit
        // tile.
        values.PixelRow(2)[5] = 65535; // cell (133, 2)
    }
    nav = std::make_unique<CPaintCellNav>(&map, nullptr);
    nav->Position(0, 2);
    for (int32_t x = 0; x < 300; ++x) {
        PaintCell* cell = nullptr;
        uint16_t* value = nav->NextTransit(&cell, 0);
        // The transit pointer exists for all 128 columns of tile 1, even where the value is 0, and
        // is null over the two tiles without transit.
        ASSERT_EQ(value != nullptr, x >= 128 && x < 256) << x;
        if (x < 133) {
            // Zero values create no cell tile, so the cell stays null through column 132. The
            // value at 133 makes the tile, and later columns are left unchecked.
            ASSERT_EQ(cell, nullptr) << x;
        } else if (x == 133) {
            ASSERT_NE(cell, nullptr);
        }
    }
    nav.reset();
    // One non-zero transit value has made exactly one cell tile, and the walk has added no transit
    // tile at its far end.
    EXPECT_EQ(PresentTiles(map), 1);
    EXPECT_EQ(map.LoadTransitTile(2), nullptr);
}

} // namespace
