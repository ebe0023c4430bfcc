// Paging a paint-cell map to its scratch file and back: layout, round trips, the private folder, the
// navigators' lifetimes and failed page-ins.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostFolders.h>
#include <tests/canvas/LayerTestSupport.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every test pages into a private home of its own.
class CellPaging : public ::testing::Test {
protected:
    void SetUp() override { host::SetHomeOverride(m_home.Path()); }
    void TearDown() override { host::SetHomeOverride(""); }

    // This process's private scratch folder in the home's caches folder.
    static std::string ScratchFolder()
    {
        std::string folder;
        EXPECT_EQ(host::OpenScratchFolder(folder), host::HostError::None);
        return folder;
    }
    size_t FilesInCache() const
    {
        const std::string folder = ScratchFolder();
        if (!fs::exists(folder))
            return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    static std::string PageFile(CPaintCellMap& map)
    {
        vCString path;
        map.GetPageFilePath(path);
        std::string out;
        ToHostPath(path, out);
        return out;
    }

    TempDir m_home;
};

// A map of w x h with a distinct cell in a pattern of tiles; returns all its cells row by row.
std::vector<PaintCell> Fill(CPaintCellMap& map, int32_t w, int32_t h)
{
    EXPECT_EQ(map.SetSize(w, h), 0);
    std::vector<PaintCell> cells(static_cast<size_t>(w) * h);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < h; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < w; ++x) {
            // Leave tile column 1 empty so that present tiles are not consecutive entries.
            PaintCell cell {};
            if ((x >> 7) != 1)
                cell = PaintCell { 0x01000000u * static_cast<uint32_t>(1 + (x + y) % 255)
                        | static_cast<uint32_t>(x * 31 + y),
                    static_cast<uint16_t>(x * y), static_cast<uint8_t>(x), static_cast<uint8_t>(y) };
            cells[static_cast<size_t>(y) * w + x] = cell;
            nav.WriteCell(&cell);
        }
    }
    return cells;
}

TEST_F(CellPaging, EmptyMapPagesToItsCountWord)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    ASSERT_EQ(map.PageOut(), kResultOK);
    ASSERT_TRUE(map.IsPagedOut());
    std::string file = PageFile(map);
    EXPECT_EQ(ReadWholeFile(file), std::string("\x06\x00\x00\x00", 4));
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(ScratchFolder()));
    EXPECT_EQ(fs::path(ScratchFolder()).parent_path(), fs::path(m_home.File("cache")));
    for (const std::string& folder : { m_home.File("cache"), ScratchFolder() })
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::path(file).filename().string().rfind("PXU_", 0), 0u);
    ASSERT_EQ(map.PageIn(), kResultOK);
    EXPECT_FALSE(map.IsPagedOut());
    EXPECT_EQ(FilesInCache(), 0u);
}

TEST_F(CellPaging, RoundTripIsBitExactAndLeavesNoFile)
{
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 300, 260);
    ASSERT_EQ(map.PageOut(), kResultOK);
    std::string file = PageFile(map);
    // Present tiles are entries 0, 2, 3, 5, 6, 8: the k-th lies at 4 + k x 131072.
    const int32_t present[] = { 0, 2, 3, 5, 6, 8 };
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(map.PageOffset(present[k]), 4 + k * 131072) << k;
    EXPECT_EQ(map.PageOffset(1), 0);
    EXPECT_EQ(fs::file_size(file), 4u + 6u * 131072u);
    for (int32_t n = 0; n < map.TileCount(); ++n)
        EXPECT_EQ(map.LoadTile(n), nullptr);
    // Paging out again writes nothing new.
    ASSERT_EQ(map.PageOut(), kResultOK);
    EXPECT_EQ(PageFile(map), file);
    EXPECT_EQ(FilesInCache(), 1u);

    ASSERT_EQ(map.PageIn(), kResultOK);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(FilesInCache(), 0u);
    EXPECT_EQ(layertest::AllCells(map), cells);
    EXPECT_EQ(map.PageIn(), kResultOK);
}

TEST_F(CellPaging, QueriesWorkOnAPagedOutMap)
{
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 300, 130);
    map.GetTile(1, 0); // present, empty
    ASSERT_EQ(map.PageOut(), kResultOK);
    EXPECT_EQ(map.HasNoPaint(), 0);
    EXPECT_EQ(map.IsFlat(), 0);
    vCRect bounds;
    map.GetPaintBounds(&bounds, nullptr);
    EXPECT_EQ(bounds, (vCRect { 0, 0, 300, 130 }));
    EXPECT_NE(map.PageOffset(1), 0);
    EXPECT_EQ(map.IsTileEmpty(1), 1);
    EXPECT_EQ(map.PageOffset(1), 0);
    EXPECT_EQ(map.IsEmpty(), 0);
    EXPECT_TRUE(map.IsPagedOut());

    // A copy of a paged-out map holds the same cells; a paged-out target stays paged out.
    CPaintCellMap copy;
    ASSERT_EQ(copy.CopyFrom(&map), kResultOK);
    EXPECT_EQ(layertest::AllCells(copy), cells);
    CPaintCellMap pagedCopy;
    ASSERT_EQ(pagedCopy.SetSize(300, 130), 0);
    ASSERT_EQ(pagedCopy.PageOut(), kResultOK);
    ASSERT_EQ(pagedCopy.CopyFrom(&map), kResultOK);
    EXPECT_TRUE(pagedCopy.IsPagedOut());
    EXPECT_EQ(layertest::AllCells(pagedCopy), cells);

    // CopyTile into a paged-out map writes the page file; moving hands the file over.
    CPaintCellMap::CPaintCellTile tile(128, 128);
    tile.Cells()[0] = PaintCell { 0xFF0000FFu, 1, 2, 3 };
    ASSERT_EQ(map.CopyTile(1, &tile), kResultOK);
    CPaintCellMap moved;
    ASSERT_EQ(moved.SetSize(1, 1), 0);
    ASSERT_EQ(map.MoveTo(&moved), 0);
    EXPECT_FALSE(map.IsPagedOut());
    EXPECT_TRUE(moved.IsPagedOut());
    std::vector<PaintCell> expected = cells;
    expected[128] = PaintCell { 0xFF0000FFu, 1, 2, 3 };
    EXPECT_EQ(layertest::AllCells(moved), expected);
    moved.Clear();
    EXPECT_FALSE(moved.IsPagedOut());
}

TEST_F(CellPaging, NavigatorsKeepTheMapPagedInForTheirLifetime)
{
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 200, 200);
    {
        // Over a map in memory a navigator never pages.
        CPaintCellNav nav(&map, nullptr);
    }
    EXPECT_FALSE(map.IsPagedOut());
    EXPECT_EQ(FilesInCache(), 0u);

    ASSERT_EQ(map.PageOut(), kResultOK);
    {
        CPaintCellNav outer(&map, nullptr);
        EXPECT_FALSE(map.IsPagedOut());
        {
            CPaintCellNav inner(&map, nullptr);
            EXPECT_EQ(*inner.SeekCell(3, 4), cells[4 * 200 + 3]);
        }
        // The inner navigator ended first: the outer one still walks the tiles.
        EXPECT_FALSE(map.IsPagedOut());
        EXPECT_EQ(*outer.SeekCell(120, 199), cells[199 * 200 + 120]);
        // Asking for a page-out now defers it to the last navigator's end.
        EXPECT_EQ(map.PageOut(), kResultOK);
        EXPECT_FALSE(map.IsPagedOut());
        EXPECT_EQ(*outer.SeekCell(0, 0), cells[0]);
    }
    EXPECT_TRUE(map.IsPagedOut());
    ASSERT_EQ(map.PageIn(), kResultOK);
    EXPECT_EQ(layertest::AllCells(map), cells);
}

TEST_F(CellPaging, AFailedPageInLeavesTheMapPagedOutAndNavigatorsHarmless)
{
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 300, 260);
    ASSERT_EQ(map.PageOut(), kResultOK);
    std::string file = PageFile(map);
    const std::string bytes = ReadWholeFile(file);
    // Cut the file inside its third block: two tiles read, the third fails.
    fs::resize_file(file, 4 + 2 * 131072 + 100);
    EXPECT_NE(map.PageIn(), kResultOK);
    EXPECT_TRUE(map.IsPagedOut());
    for (int32_t n = 0; n < map.TileCount(); ++n)
        EXPECT_EQ(map.LoadTile(n), nullptr) << n;
    EXPECT_EQ(map.PageOffset(3), 4 + 2 * 131072);
    EXPECT_TRUE(fs::exists(file));
    {
        CPaintCellNav nav(&map, nullptr);
        EXPECT_NE(nav.Failed(), 0);
        EXPECT_EQ(nav.SeekCell(0, 0), nullptr);
        const PaintCell red { 0xFFFF0000u, 0, 0, 0 };
        nav.FillRect(&red);
        nav.Position(0, 0);
        EXPECT_EQ(nav.NextCell(0), nullptr);
        nav.WriteCellAt(1, 1, &red);
    }
    for (int32_t n = 0; n < map.TileCount(); ++n)
        EXPECT_EQ(map.LoadTile(n), nullptr) << n;
    EXPECT_TRUE(map.IsPagedOut());
    // With the file whole again the paint comes back untouched.
    ASSERT_TRUE(WriteWholeFile(file, bytes));
    ASSERT_EQ(map.PageIn(), kResultOK);
    EXPECT_EQ(layertest::AllCells(map), cells);
    EXPECT_EQ(FilesInCache(), 0u);
}

// Something put in place of a page file while the map is paged out (a link or a hard link to another
// file) is neither read as paint nor written: the page-in fails, the other file keeps its bytes, and the
// map stays paged out.
TEST_F(CellPaging, APageInNeverReadsOrWritesAFilePutInPlaceOfItsPageFile)
{
    enum class Planted { LinkToAnotherFile, HardLinkToAnotherFile };
    for (Planted planted : { Planted::LinkToAnotherFile, Planted::HardLinkToAnotherFile }) {
        SCOPED_TRACE(planted == Planted::LinkToAnotherFile ? "a link" : "a hard link");
        CPaintCellMap map;
        Fill(map, 300, 130);
        ASSERT_EQ(map.PageOut(), kResultOK);
        const std::string file = PageFile(map);
        // The other file looks like a page file of the map, so that a page-in that read it would pass.
        const std::string pageBytes = ReadWholeFile(file);
        const std::string victim = m_home.File("victim.bin");
        ASSERT_TRUE(WriteWholeFile(victim, pageBytes));
        fs::remove(file);
        if (planted == Planted::LinkToAnotherFile)
            fs::create_symlink(victim, file);
        else
            fs::create_hard_link(victim, file);

        // A tile copied into the paged-out map is written to its page file: not into the other file.
        CPaintCellMap::CPaintCellTile small(2, 1);
        small.Cells()[1] = PaintCell { 0xFF00FF00u, 3, 4, 5 };
        EXPECT_NE(map.CopyTile(1, &small), kResultOK);
        EXPECT_NE(map.PageIn(), kResultOK);
        EXPECT_TRUE(map.IsPagedOut());
        for (int32_t n = 0; n < map.TileCount(); ++n)
            EXPECT_EQ(map.LoadTile(n), nullptr) << n;
        EXPECT_EQ(ReadWholeFile(victim), pageBytes);
        fs::remove(file);
        fs::remove(victim);
    }
}

TEST_F(CellPaging, ASmallTileCopiedIntoAPagedOutMapTakesAWholeBlock)
{
    // The block appended for a 2 x 1 source is a whole tile's bytes, so the page-in that follows reads
    // a full tile there (and every block after it stays where its offset says).
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 140, 10);
    ASSERT_EQ(map.PageOut(), kResultOK);
    CPaintCellMap::CPaintCellTile small(2, 1);
    small.Cells()[1] = PaintCell { 0xFF00FF00u, 3, 4, 5 };
    ASSERT_EQ(map.CopyTile(1, &small), kResultOK);
    EXPECT_EQ(map.PageOffset(1), 4 + 131072);
    EXPECT_EQ(fs::file_size(PageFile(map)), 4u + 2u * 131072u);
    ASSERT_EQ(map.PageIn(), kResultOK);
    std::vector<PaintCell> expected = cells;
    expected[129] = PaintCell { 0xFF00FF00u, 3, 4, 5 };
    EXPECT_EQ(layertest::AllCells(map), expected);
}

TEST_F(CellPaging, BlocksOutOfEntryOrderAreReadBackOneAtATime)
{
    // Entry 1 gets its block appended after entry 8's: the page-in cannot read the blocks as one run
    // into the entries in order, and still gives every cell back.
    CPaintCellMap map;
    const std::vector<PaintCell> cells = Fill(map, 300, 260);
    ASSERT_EQ(map.PageOut(), kResultOK);
    CPaintCellMap::CPaintCellTile small(2, 1);
    small.Cells()[0] = PaintCell { 0xFF0000FFu, 6, 7, 8 };
    ASSERT_EQ(map.CopyTile(1, &small), kResultOK);
    EXPECT_EQ(map.PageOffset(1), 4 + 6 * 131072);
    EXPECT_GT(map.PageOffset(1), map.PageOffset(8));
    ASSERT_EQ(map.PageIn(), kResultOK);
    std::vector<PaintCell> expected = cells;
    expected[128] = PaintCell { 0xFF0000FFu, 6, 7, 8 };
    EXPECT_EQ(layertest::AllCells(map), expected);
    EXPECT_EQ(FilesInCache(), 0u);
}

TEST_F(CellPaging, DestroyingAPagedOutMapRemovesItsFile)
{
    {
        CPaintCellMap map;
        Fill(map, 130, 130);
        ASSERT_EQ(map.PageOut(), kResultOK);
        EXPECT_EQ(FilesInCache(), 1u);
    }
    EXPECT_EQ(FilesInCache(), 0u);
    CPaintCellMap map;
    Fill(map, 130, 130);
    ASSERT_EQ(map.PageOut(), kResultOK);
    ASSERT_EQ(map.SetSize(10, 10), 0);
    EXPECT_FALSE(map.IsPagedOut());
    EXPECT_EQ(FilesInCache(), 0u);
}

} // namespace
