// Sticker renders and the sticker layer's composite run row bands and resample jobs on the pool; on 1
// and 8 workers they give the same pixels and cells. Run under ThreadSanitizer (label concurrency):
// the jobs read the sticker's images and write disjoint rows of their own images and of the cells.

#include "../StickerTestSupport.h"

#include <canvas/CPaintCellNav.h>

#include <stickers/CStickerLayer.h>

#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using stickertest::MakeTwoStickerSheet;
using stickertest::Pixels;
using stickertest::Placement;

std::vector<uint64_t> CellWords(CStickerLayer& layer)
{
    std::vector<uint64_t> out;
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.NextCell(1);
            out.push_back(cell ? (static_cast<uint64_t>(cell->colour) << 32 | cell->thickness) : 0);
        }
    }
    return out;
}

TEST(StickerThreads, OneAndEightWorkersGiveTheSameCells)
{
    auto sheet = MakeTwoStickerSheet();
    // Both sets of sticker 1 and a height map, so every resample, composite, shadow and glow job runs.
    ASSERT_EQ(sheet->SetStickerImage(
                  1, 1, stickertest::MakeImage8(8, 4, [](int32_t x, int32_t y) { return x * 25 + y * 7; })),
        kResultOK);
    ASSERT_EQ(
        sheet->SetStickerImage(1, 4,
            stickertest::MakeImage(8, 4, [](int32_t x, int32_t) { return 0x80FFFF00u | static_cast<uint32_t>(x); })),
        kResultOK);
    std::vector<uint64_t> cells[2];
    std::vector<uint32_t> images[2];
    for (int32_t run = 0; run < 2; ++run) {
        WorkerPoolScope pool(8, run == 0 ? 1 : 8);
        CStickerLayer layer;
        ASSERT_EQ(layer.SetSize(160, 120), kResultOK);
        SStickerPlacement a = Placement(*sheet, 1, 70.0f, 60.0f);
        a.fRotation = 0.15f;
        a.fScale = 1.3f;
        a.fSaturation = 0.2f;
        SStickerPlacement b = Placement(*sheet, 0, 90.0f, 70.0f);
        b.fOpacity = 0.6f;
        b.nShadowOffsetX = 9;
        ASSERT_EQ(layer.InsertInstance(a, 0, nullptr), kResultOK);
        ASSERT_EQ(layer.InsertInstance(b, 1, nullptr), kResultOK);
        cells[run] = CellWords(layer);
        images[run] = Pixels(layer.InstanceAt(0)->pRendered);
    }
    EXPECT_EQ(cells[1], cells[0]);
    EXPECT_EQ(images[1], images[0]);
}

} // namespace
