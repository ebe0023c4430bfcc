// Cells and images: import, export, scaling, tiling, copying and sampling.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <foundation/ResultCode.h>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A w x h image whose pixel (x, y) is opaque with red x and green y.
void Gradient(CImage& image, int32_t w, int32_t h)
{
    ASSERT_EQ(image.Create(w, h), 0);
    CImNav nav(&image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = Pack(255, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0);
}

PaintCell CellAt(CPaintCellMap& map, int32_t x, int32_t y)
{
    CPaintCellNav nav(&map, nullptr);
    const PaintCell* cell = nav.SeekCell(x, y);
    return cell ? *cell : PaintCell {};
}

TEST(CellImageTransfer, ImportFillsTheCommonSizeOnly)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 300), 0);
    CImage image;
    Gradient(image, 10, 10);
    const vCRect area { 200, 100, 220, 120 };
    {
        CPaintCellNav nav(&map, &area);
        CImNav pixels(&image);
        EXPECT_EQ(ImportImageIntoCells(&nav, &pixels), kResultOK);
    }
    EXPECT_EQ(CellAt(map, 200, 100), (PaintCell { Pack(255, 0, 0, 0), 0, 0, 0 }));
    EXPECT_EQ(CellAt(map, 209, 109), (PaintCell { Pack(255, 9, 9, 0), 0, 0, 0 }));
    EXPECT_TRUE(CellAt(map, 210, 100).IsEmpty());
    EXPECT_TRUE(CellAt(map, 200, 110).IsEmpty());

    // Exported back over a larger image: the common size only; missing tiles give transparent pixels.
    CImage out(40, 40);
    {
        CImNav fill(&out);
        const uint32_t marker = 0x12345678u;
        fill.Fill(&marker);
    }
    const vCRect wider { 190, 100, 220, 130 };
    {
        CPaintCellNav nav(&map, &wider);
        CImNav pixels(&out);
        EXPECT_EQ(ExportCellsToImage(&nav, &pixels), kResultOK);
    }
    CImNav check(&out);
    EXPECT_EQ(check.PixelRow(0)[0], 0u); // cell (190, 100): no paint there
    EXPECT_EQ(check.PixelRow(5)[15], Pack(255, 5, 5, 0));
    EXPECT_EQ(check.PixelRow(0)[29], 0u); // inside the area, no paint
    EXPECT_EQ(check.PixelRow(0)[30], 0x12345678u); // beyond the 30-cell-wide area: untouched
    EXPECT_EQ(check.PixelRow(30)[0], 0x12345678u);
}

TEST(CellImageTransfer, ExportWithoutTilesIsTransparent)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(64, 64), 0);
    CImage out(16, 16);
    {
        CImNav fill(&out);
        const uint32_t marker = 0xFFFFFFFFu;
        fill.Fill(&marker);
    }
    CPaintCellNav nav(&map, nullptr);
    CImNav pixels(&out);
    EXPECT_EQ(kResultOK, ExportCellsToImage(&nav, &pixels));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixels.PixelRow(y)[x], 0u);
}

TEST(CellImageTransfer, ScalingPicksBoxOrBilinearByStep)
{
    // A 2 x 2 block of one opaque and three transparent pixels at step 2.0: the opaque colour at a / 4.
    const uint32_t src[4] = { Pack(200, 10, 20, 30), 0, 0, 0 };
    uint32_t dst = 0;
    ScaleColours(src, 2, 2, 2, &dst, 1, 1, 1);
    EXPECT_EQ(dst, Pack(50, 10, 20, 30));

    // 20 -> 10 (step exactly 2.0): every destination pixel averages two source columns and rows.
    CImage image;
    Gradient(image, 20, 20);
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(10, 10), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        CImNav pixels(&image);
        EXPECT_EQ(kResultOK, ImportImageIntoCellsScaled(&nav, &pixels));
    }
    EXPECT_EQ(CellAt(map, 3, 4).colour, Pack(255, (6 + 7) / 2, (8 + 9) / 2, 0));

    // 19 -> 10 (step 1.9): bilinear at ox + c x sx with ox = sx - 1.0.
    CImage smaller;
    Gradient(smaller, 19, 19);
    {
        CPaintCellNav nav(&map, nullptr);
        CImNav pixels(&smaller);
        EXPECT_EQ(kResultOK, ImportImageIntoCellsScaled(&nav, &pixels));
    }
    const int64_t sx = (19 << 16) / 10;
    const int64_t x = sx - 0x10000 + 3 * sx;
    const uint32_t ix = static_cast<uint32_t>(x >> 16);
    const uint32_t fx = static_cast<uint32_t>(x >> 8) & 255u;
    EXPECT_EQ(CPixel::R(CellAt(map, 3, 3).colour), ix + ((fx + 127) >> 8));
    // Cells made from images carry only a colour.
    EXPECT_EQ(CellAt(map, 3, 3).SecondWord(), 0u);

    // Upscaling a 2 x 1 row to 4 x 1: the last column mixes only vertical neighbours (here the same).
    const uint32_t row[2] = { Pack(255, 0, 0, 0), Pack(255, 200, 0, 0) };
    uint32_t wide[4] = {};
    ScaleColours(row, 2, 2, 1, wide, 4, 4, 1);
    EXPECT_EQ(wide[0], row[0]); // -0.5 clamps to column 0
    EXPECT_EQ(wide[3], row[1]);
}

TEST(CellImageTransfer, TilingAlignments)
{
    CImage image;
    Gradient(image, 4, 3);
    struct Case {
        int32_t alignment;
        int32_t areaWidth;
        int32_t areaHeight;
        uint32_t firstRed; // image column at the area's top-left corner
        uint32_t firstGreen; // image row there
    };
    const Case cases[] = {
        { 0, 10, 10, 0, 0 }, { 1, 4, 3, 3, 0 }, // as wide as the image: starts at column iw - 1
        { 1, 10, 10, 1, 0 }, // 4 - 1 - (10 mod 4) = 1
        { 2, 10, 10, 0, 1 }, // 3 - 1 - (10 mod 3) = 1
        { 3, 10, 10, 1, 1 }, { 4, 10, 10, 3 - 3 % 4, 2 - ((10 - 3) / 2) % 3 }, // iw - 1 - (((aw - iw) / 2) mod iw)
    };
    for (const Case& c : cases) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(c.areaWidth, c.areaHeight), 0);
        {
            CPaintCellNav nav(&map, nullptr);
            CImNav pixels(&image);
            EXPECT_EQ(kResultOK, TileImageIntoCells(&nav, &pixels, c.alignment));
        }
        uint32_t first = CellAt(map, 0, 0).colour;
        EXPECT_EQ(CPixel::R(first), c.firstRed) << c.alignment;
        EXPECT_EQ(CPixel::G(first), c.firstGreen) << c.alignment;
        uint32_t next = CellAt(map, 1, 0).colour;
        EXPECT_EQ(CPixel::R(next), (c.firstRed + 1) % 4) << c.alignment;
    }
}

TEST(CellImageTransfer, SamplingAndCopying)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(200, 200), 0);
    const PaintCell red { Pack(255, 255, 0, 0), 100, 0x81, 50 };
    const vCRect block { 120, 120, 140, 140 };
    {
        CPaintCellNav nav(&map, &block);
        nav.FillRect(&red);
    }
    CPaintCellNav nav(&map, &block);
    uint32_t colour = 1;
    SampleCellColour(&colour, &nav, 5 << 16, 5 << 16);
    EXPECT_EQ(colour, red.colour);
    SampleCellColour(&colour, &nav, -(1 << 15), 5 << 16); // half a cell left: mixes transparent black
    EXPECT_EQ(CPixel::R(colour), 255u);
    EXPECT_LT(CPixel::A(colour), 255u);
    EXPECT_GT(CPixel::A(colour), 0u);
    SampleCellColour(&colour, &nav, -(2 << 16), 5 << 16);
    EXPECT_EQ(colour, 0u);
    PaintCell cell {};
    SampleCell(&cell, &nav, 5 << 16, 5 << 16);
    EXPECT_EQ(cell, red);
    const vCRect emptyArea { 0, 0, 50, 50 };
    CPaintCellNav elsewhere(&map, &emptyArea);
    SampleCell(&cell, &elsewhere, 10 << 16, 10 << 16);
    EXPECT_TRUE(cell.IsEmpty());

    // Copy whole cells; a missing source tile writes empty cells, creating nothing.
    CPaintCellMap target;
    ASSERT_EQ(target.SetSize(300, 300), 0);
    {
        CPaintCellNav dst(&target, nullptr);
        const vCRect from { 100, 100, 160, 160 };
        CPaintCellNav src(&map, &from);
        EXPECT_EQ(CopyNavCells(&dst, &src), kResultOK);
    }
    EXPECT_EQ(CellAt(target, 20, 20), red);
    EXPECT_TRUE(CellAt(target, 19, 20).IsEmpty());
    EXPECT_EQ(target.LoadTile(1), nullptr);
}

} // namespace
