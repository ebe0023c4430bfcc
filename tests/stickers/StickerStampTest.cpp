// Stamping a sprayed sticker into a paint layer: the band rule, a sticker off the layer, the
// transparency lock, the stroke mask with the before-stroke tiles, and the rectangle handed back.

#include "StickerSprayTestSupport.h"

#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>

#include <canvas/CPaintCellMap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using spraytest::PaintTarget;
using stickertest::MakeTwoStickerSheet;
using stickertest::Placement;

// Sticker 0 (opaque red) as a 50 x 50 square centred on (x, y) (the sheet's longest side, 8 pixels,
// gets 100), without a shadow.
SStickerPlacement RedSquare(const CStickerSheet& sheet, float x, float y)
{
    SStickerPlacement p = Placement(sheet, 0, x, y);
    p.fSize = 100.0f;
    p.nShadowColour = 0;
    return p;
}

// Paints cells [x0, x1) x [y0, y1) of the layer with colour.
void PaintCells(CLayer& layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    const vCRect r { x0, y0, x1, y1 };
    CPaintCellNav nav(layer.GetCellMap(), &r);
    PaintCell cell {};
    cell.colour = colour;
    nav.FillRect(&cell);
}

uint32_t CellAt(const std::vector<uint32_t>& cells, int32_t width, int32_t x, int32_t y)
{
    return cells[static_cast<size_t>(y * width + x)];
}

} // namespace

TEST(StickerStamp, BandsFollowTheJobRule)
{
    // jobs = min(2 workers + 1, 8), band height max(rows / (jobs - 1) + 1, 4), a band for every first
    // row below the height. For 100 rows on 4 workers that is bands of 15 rows starting at 0, 15 ... 90:
    // seven of the eight jobs, the last ending at row 100.
    struct Case {
        int32_t rows, workers;
        int32_t jobs, height, bands;
    };
    for (const Case& c : { Case { 15, 4, 1, 15, 1 }, Case { 16, 1, 1, 16, 1 }, Case { 100, 4, 8, 15, 7 },
             Case { 16, 2, 5, 5, 4 }, Case { 512, 8, 8, 74, 7 }, Case { 17, 8, 8, 4, 5 } }) {
        const CStickerGun::SStampPlan plan = CStickerGun::PlanStampBands(c.rows, c.workers);
        EXPECT_EQ(plan.jobs, c.jobs) << c.rows << " rows, " << c.workers << " workers";
        EXPECT_EQ(plan.height, c.height) << c.rows << " rows, " << c.workers << " workers";
        EXPECT_EQ(plan.bands, c.bands) << c.rows << " rows, " << c.workers << " workers";
        // The bands cover every row and no band starts past the end.
        EXPECT_GE(plan.bands * plan.height, c.rows);
        EXPECT_LT((plan.bands - 1) * plan.height, c.rows);
    }
}

TEST(StickerStamp, AStickerOffTheLayerStampsNothing)
{
    auto sheet = MakeTwoStickerSheet();
    CStickerGun spray;
    PaintTarget paint(120, 80);
    for (const vCRPoint at :
        { vCRPoint { -200.0f, 40.0f }, vCRPoint { 60.0f, 400.0f }, vCRPoint { 500.0f, -300.0f } }) {
        vCRect changed { 1, 1, 2, 2 };
        EXPECT_EQ(spray.StampSticker(&paint.target, RedSquare(*sheet, at.x, at.y), &changed), kResultOK);
        EXPECT_TRUE(changed.right <= changed.left) << at.x << "," << at.y;
    }
    EXPECT_NE(paint.layer.GetCellMap()->IsEmpty(), 0);
}

TEST(StickerStamp, TheTransparencyLockKeepsEveryCellsAlpha)
{
    // Left third opaque white, middle third half-covered grey, right third empty; the red square
    // covers all three.
    struct Case {
        int32_t locked;
    };
    for (const Case& c : { Case { 0 }, Case { 1 } }) {
        auto sheet = MakeTwoStickerSheet();
        CStickerGun spray;
        PaintTarget paint(90, 60);
        PaintCells(paint.layer, 0, 0, 30, 60, 0xFFFFFFFFu);
        PaintCells(paint.layer, 30, 0, 60, 60, 0x80808080u);
        paint.layer.SetLocked(c.locked);
        vCRect changed {};
        // A 100-pixel square: its soft edges lie off the layer.
        SStickerPlacement p = RedSquare(*sheet, 45.0f, 30.0f);
        p.fSize = 200.0f;
        ASSERT_EQ(spray.StampSticker(&paint.target, p, &changed), kResultOK);
        const std::vector<uint32_t> cells = paint.Colours();
        for (const int32_t x : { 15, 45, 75 }) {
            const uint32_t cell = CellAt(cells, 90, x, 30);
            const uint32_t alpha = cell >> 24;
            if (c.locked)
                EXPECT_EQ(alpha, x < 30 ? 0xFFu : (x < 60 ? 0x80u : 0u)) << "locked, x " << x;
            else
                EXPECT_GT(alpha, x < 30 ? 0xFEu : 0x80u) << "unlocked, x " << x;
            if (alpha)
                EXPECT_GT((cell >> 16) & 0xFF, (cell & 0xFF) + 64) << "red over it, x " << x;
        }
    }
}

TEST(StickerStamp, MaskedPixelsAreSkippedAndTheBeforeStrokeTilesHoldTheLayerAsItWas)
{
    // A stroke with a mask: the before-stroke map starts without tiles. Mask columns 20..29 have the
    // high byte 255, columns 30..39 the low byte 255 (both left alone), 40..49 0x8080 (stamped).
    auto sheet = MakeTwoStickerSheet();
    CStickerGun spray;
    PaintTarget paint(200, 140);
    PaintCells(paint.layer, 0, 0, 200, 140, 0xFF0000FFu);
    CLayer before;
    ASSERT_EQ(before.SetSize(200, 140), kResultOK);
    CPaintCellNav beforeCells(before.GetCellMap(), nullptr);
    CImage16 mask(200, 140);
    {
        CImNav16 nav(&mask);
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < 140; ++y)
            for (int32_t x = 0; x < 200; ++x)
                nav.PixelRow(y)[x]
                    = x >= 20 && x < 30 ? 0xFF00 : (x >= 30 && x < 40 ? 0x00FF : (x >= 40 && x < 50 ? 0x8080 : 0));
    }
    paint.target.secondCells = &beforeCells;
    paint.target.maskHolder = &mask;
    const std::vector<uint32_t> was = paint.Colours();
    vCRect changed {};
    // The square spans columns 10..59 and rows 100..149: it reaches into a second row of tiles.
    ASSERT_EQ(spray.StampSticker(&paint.target, RedSquare(*sheet, 35.0f, 125.0f), &changed), kResultOK);
    const std::vector<uint32_t> cells = paint.Colours();
    for (const int32_t x : { 15, 25, 35, 45, 55 }) {
        const bool masked = x >= 20 && x < 40;
        EXPECT_EQ(CellAt(cells, 200, x, 120) == CellAt(was, 200, x, 120), masked) << "x " << x;
    }
    // Every tile the stamp met was copied before blending: the layer's cells as they were.
    for (int32_t n : { 0, 2 }) // tiles (0, 0) and (0, 1)
        ASSERT_NE(before.GetCellMap()->LoadTile(n), nullptr) << "tile " << n;
    CPaintCellNav readBefore(before.GetCellMap(), nullptr);
    for (const vCPoint at : { vCPoint { 15, 120 }, vCPoint { 45, 130 }, vCPoint { 55, 105 } }) {
        const PaintCell* cell = readBefore.SeekCell(at.x, at.y);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->colour, CellAt(was, 200, at.x, at.y)) << at.x << "," << at.y;
    }
}

TEST(StickerStamp, TheReturnedRectangleHoldsOnlyTheCellsThatChanged)
{
    // Sticker 1 has a transparent left column, so its rendered image's left edge changes nothing.
    auto sheet = MakeTwoStickerSheet();
    CStickerGun spray;
    PaintTarget paint(160, 100);
    SStickerPlacement p = Placement(*sheet, 1, 80.0f, 50.0f);
    p.nShadowColour = 0;
    SStickerInstance rendered;
    ASSERT_EQ(SetStickerPlacement(&rendered, p, 1, 0, stickertest::WideTarget()), kResultOK);
    vCRect changed {};
    ASSERT_EQ(spray.StampSticker(&paint.target, p, &changed), kResultOK);
    const std::vector<uint32_t> cells = paint.Colours();
    vCRect painted { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 160; ++x) {
            if (CellAt(cells, 160, x, y) == 0)
                continue;
            painted.left = std::min(painted.left, x);
            painted.top = std::min(painted.top, y);
            painted.right = std::max(painted.right, x + 1);
            painted.bottom = std::max(painted.bottom, y + 1);
        }
    }
    EXPECT_EQ(changed.left, painted.left);
    EXPECT_EQ(changed.top, painted.top);
    EXPECT_EQ(changed.right, painted.right);
    EXPECT_EQ(changed.bottom, painted.bottom);
    EXPECT_GT(changed.left, rendered.rBounds.left) << "the transparent column is not in it";
}
