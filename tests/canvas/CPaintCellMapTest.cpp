// The paint-cell map: grid geometry, lazy tiles, emptiness, bounds, clearing, moving and copying.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CRegion.h>

#include <foundation/ResultCode.h>
#include <gtest/gtest.h>

namespace {

// Sheen and metal stay 0, so whether such a cell counts as empty depends only on its alpha and
// thickness.
PaintCell Paint(uint32_t colour, uint16_t thickness = 0)
{
    return PaintCell { colour, thickness, 0, 0 };
}

// Counts through LoadTile, which returns null for a missing tile and never makes one; GetTile with
// 0 would create the very tiles being counted.
int32_t PresentTiles(CPaintCellMap& map)
{
    int32_t count = 0;
    for (int32_t n = 0; n < map.TileCount(); ++n)
        count += map.LoadTile(n) != nullptr;
    return count;
}

TEST(CPaintCellMap, GridGeometry)
{
    struct Case {
        int32_t w;
        int32_t h;
        int32_t across;
        int32_t count;
    };
    // Each side needs (length >> 7) + 1 tiles: 300 gives 2 + 1 = 3 and 200 gives 1 + 1 = 2, six in
    // all. A size of 0 still gets one tile.
    const Case cases[] = {
        { 128, 128, 2, 4 }, // a multiple of 128 gets a spare column and row
        { 129, 1, 2, 2 },
        { 127, 127, 1, 1 },
        { 300, 200, 3, 6 },
        { 0, 0, 1, 1 },
    };
    for (const Case& c : cases) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(c.w, c.h), 0);
        EXPECT_EQ(map.TilesAcross(), c.across) << c.w << "x" << c.h;
        EXPECT_EQ(map.TileCount(), c.count) << c.w << "x" << c.h;
        // Setting the size only lays out the grid. Bounds reports the size asked for, not one
        // rounded up to whole tiles.
        EXPECT_EQ(PresentTiles(map), 0);
        vCRect bounds = map.Bounds();
        EXPECT_EQ(bounds.right, c.w);
        EXPECT_EQ(bounds.bottom, c.h);
    }
    CPaintCellMap map;
    // A side below 0 or above kMaxSide is refused with 6, and the map stays unallocated.
    EXPECT_EQ(map.SetSize(-1, 5), 6);
    EXPECT_EQ(map.SetSize(5, CPaintCellMap::kMaxSide + 1), 6);
    EXPECT_FALSE(map.IsAllocated());
}

TEST(CPaintCellMap, SetSizeKeepsPaintOnlyForTheSameSize)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(200, 100), 0);
    const PaintCell red = Paint(0xFFFF0000u);
    {
        // The block ends the navigator before the map is inspected and resized.
        CPaintCellNav nav(&map, nullptr);
        nav.WriteCellAt(150, 20, &red);
    }
    ASSERT_EQ(PresentTiles(map), 1);
    ASSERT_EQ(map.SetSize(200, 100), 0);
    EXPECT_EQ(PresentTiles(map), 1);
    // 201 x 100 has the same 2 x 1 grid as 200 x 100, yet the paint is dropped: the exact size
    // decides, not the number of tiles.
    ASSERT_EQ(map.SetSize(201, 100), 0);
    EXPECT_EQ(PresentTiles(map), 0);
}

TEST(CPaintCellMap, GetTileCreatesOnceAndRespectsDontCreate)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 300), 0);
    // With 1 as the second argument a missing tile is only reported as null; with 0 it is created.
    // Later calls return the same tile.
    EXPECT_EQ(map.GetTile(4, 1), nullptr);
    CPaintCellMap::CPaintCellTile* tile = map.GetTile(4, 0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Width(), 128);
    EXPECT_TRUE(tile->Cells()[0].IsEmpty());
    EXPECT_EQ(map.GetTile(4, 0), tile);
    // An index outside the grid gives null even when creating is allowed.
    EXPECT_EQ(map.GetTile(-1, 0), nullptr);
    EXPECT_EQ(map.GetTile(map.TileCount(), 0), nullptr);
}

TEST(CPaintCellMap, EmptinessTests)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 300), 0);
    // Tiles that hold only empty cells: HasNoPaint keeps them, IsEmpty frees them.
    map.GetTile(0, 0);
    map.GetTile(5, 0);
    // HasNoPaint has to be checked before IsEmpty, because IsEmpty frees the blank tiles that the
    // count of 2 relies on.
    EXPECT_EQ(map.HasNoPaint(), 1);
    EXPECT_EQ(PresentTiles(map), 2);
    EXPECT_EQ(map.IsFlat(), 1);
    EXPECT_EQ(map.IsEmpty(), 1);
    EXPECT_EQ(PresentTiles(map), 0);

    // Alpha 0 with a thickness counts as paint everywhere; it also makes the map not flat.
    const PaintCell thick = Paint(0x00123456u, 1);
    {
        CPaintCellNav nav(&map, nullptr);
        nav.WriteCellAt(130, 10, &thick);
    }
    map.GetTile(0, 0);
    EXPECT_EQ(map.HasNoPaint(), 0);
    EXPECT_EQ(map.IsFlat(), 0);
    // Asking about a single tile also frees it when it is blank, so a tile pointer must not be
    // kept across this call. Tile 1 holds the thick cell and survives.
    EXPECT_EQ(map.IsTileEmpty(0), 1);
    EXPECT_EQ(map.LoadTile(0), nullptr);
    EXPECT_EQ(map.IsTileEmpty(1), 0);
    // An index past the grid counts as empty.
    EXPECT_EQ(map.IsTileEmpty(map.TileCount()), 1);
    EXPECT_EQ(map.IsEmpty(), 0);
    EXPECT_EQ(PresentTiles(map), 1);
}

TEST(CPaintCellMap, PaintBoundsWithAndWithoutMask)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    vCRect bounds;
    map.GetPaintBounds(&bounds, nullptr);
    // Without paint all four sides are -1, which callers must tell apart from a real rectangle.
    EXPECT_EQ(bounds, (vCRect { -1, -1, -1, -1 }));
    const PaintCell red = Paint(0xFFFF0000u);
    {
        CPaintCellNav nav(&map, nullptr);
        nav.WriteCellAt(5, 7, &red);
        nav.WriteCellAt(260, 150, &red);
        nav.WriteCellAt(100, 199, &red);
    }
    map.GetPaintBounds(&bounds, nullptr);
    // Right and bottom are exclusive: the furthest cells are in column 260 and row 199, which
    // gives 261 and 200.
    EXPECT_EQ(bounds, (vCRect { 5, 7, 261, 200 }));
    // A mask of the map's size hides cells whose value has the high byte 0xFF.
    CImage16 mask(300, 200);
    {
        CImNav16 nav(&mask);
        nav.PixelRow(150)[260] = 0xFF00;
        nav.PixelRow(199)[100] = 0xFEFF; // not hidden
    }
    map.GetPaintBounds(&bounds, &mask);
    // Hiding (260, 150) leaves column 100 as the furthest right, so right becomes 101. The bottom
    // stays 200, since (100, 199) is still counted.
    EXPECT_EQ(bounds, (vCRect { 5, 7, 101, 200 }));
    // A mask of another size is not used.
    CImage16 other(10, 10);
    map.GetPaintBounds(&bounds, &other);
    EXPECT_EQ(bounds, (vCRect { 5, 7, 261, 200 }));
}

TEST(CPaintCellMap, TileRects)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    // The tile is blank, but being present is enough for its rectangle to be added.
    map.GetTile(4, 0); // column 1, row 1
    CRegion region;
    ASSERT_EQ(map.AddTileRects(region), kResultOK);
    ASSERT_EQ(region.GetCount(), 1);
    // The rectangle covers the whole tile and is not clipped: its bottom is 256 although the map
    // is 200 high.
    EXPECT_EQ(region.GetRect(0), (vCRect { 128, 128, 256, 256 }));
}

TEST(CPaintCellMap, ClearMoveAndCopy)
{
    const PaintCell a = Paint(0xFF112233u, 40);
    const PaintCell b = Paint(0x80445566u, 0);
    CPaintCellMap source;
    ASSERT_EQ(source.SetSize(260, 130), 0);
    {
        CPaintCellNav nav(&source, nullptr);
        nav.WriteCellAt(1, 1, &a);
        // The last cell of a 260 x 130 map lies in tile 1 * 3 + 2 = 5, so the paint sits in the
        // first and last tiles of the grid.
        nav.WriteCellAt(259, 129, &b);
    }
    source.GetTile(1, 0); // present but empty: not copied

    CPaintCellMap copy;
    ASSERT_EQ(copy.SetSize(10, 10), 0);
    // The target takes over the source's size, so its former 10 x 10 does not matter.
    ASSERT_EQ(copy.CopyFrom(&source), kResultOK);
    EXPECT_EQ(copy.Width(), 260);
    EXPECT_EQ(PresentTiles(copy), 2);
    EXPECT_EQ(copy.LoadTile(1), nullptr);
    {
        CPaintCellNav nav(&copy, nullptr);
        EXPECT_EQ(*nav.SeekCell(1, 1), a);
        EXPECT_EQ(*nav.SeekCell(259, 129), b);
    }

    // Move into a target of another size: it is resized first; the source keeps its size, no paint.
    CPaintCellMap target;
    ASSERT_EQ(target.SetSize(5, 5), 0);
    ASSERT_EQ(source.MoveTo(&target), 0);
    EXPECT_EQ(target.Width(), 260);
    EXPECT_EQ(source.Width(), 260);
    EXPECT_EQ(source.HasNoPaint(), 1);
    EXPECT_EQ(PresentTiles(source), 0);
    {
        CPaintCellNav nav(&target, nullptr);
        EXPECT_EQ(*nav.SeekCell(259, 129), b);
    }
    CPaintCellMap unallocated;
    // The target must already have a size; an unallocated map is refused with 6, just like null.
    EXPECT_EQ(target.MoveTo(&unallocated), 6);
    EXPECT_EQ(target.MoveTo(nullptr), 6);

    // Clearing drops the tiles but keeps the size, so the map can be painted again without another
    // SetSize.
    target.Clear();
    EXPECT_EQ(PresentTiles(target), 0);
    EXPECT_EQ(target.Width(), 260);
}

TEST(CPaintCellMap, CopyTile)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(200, 200), 0);
    CPaintCellMap::CPaintCellTile source(128, 128);
    // Index 129 is column 1 of row 1. Tile 3 of this 2 x 2 grid starts at (128, 128), so the cell
    // appears at (129, 129).
    source.Cells()[129] = Paint(0xFF010203u, 9);
    EXPECT_EQ(map.CopyTile(map.TileCount(), &source), kResultBadArgument);
    EXPECT_EQ(map.CopyTile(-1, &source), kResultBadArgument);
    // A null source is not an error and creates no tile, unlike a bad index, which is refused.
    EXPECT_EQ(map.CopyTile(0, nullptr), kResultOK);
    EXPECT_EQ(PresentTiles(map), 0);
    ASSERT_EQ(map.CopyTile(3, &source), kResultOK);
    CPaintCellNav nav(&map, nullptr);
    EXPECT_EQ(*nav.SeekCell(129, 129), Paint(0xFF010203u, 9));
    // A smaller source fills the first bytes only.
    CPaintCellMap::CPaintCellTile small(2, 1);
    small.Cells()[0] = Paint(0xFF000001u);
    // The seek above left the navigator holding tile 3, so it lets go before the tile is
    // overwritten.
    EXPECT_EQ(kResultOK, nav.Release());
    ASSERT_EQ(map.CopyTile(3, &small), kResultOK);
    EXPECT_EQ(*nav.SeekCell(128, 128), Paint(0xFF000001u));
    // The copy runs through memory from the first cell, not by rows and columns. Two cells do not
    // reach index 129, so the earlier paint remains.
    EXPECT_EQ(*nav.SeekCell(129, 129), Paint(0xFF010203u, 9));
}

} // namespace
