// A sticker spray stroke stamping into a paint layer gives the same cells on 1 and 8 workers: the
// random values are drawn on the stroke's thread in a fixed order, and the bands write only their own
// rows (tile creation and the shared rectangle under the spray's mutex). Run under ThreadSanitizer
// (label concurrency).

#include "../StickerSprayTestSupport.h"

#include <tests/support/ManualClock.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <vector>

TEST(StickerStampThreads, OneAndEightWorkersStampTheSameCells)
{
    auto sheet = stickertest::MakeTwoStickerSheet();
    std::vector<uint32_t> cells[2];
    int32_t placements[2] = { 0, 0 };
    for (int32_t run = 0; run < 2; ++run) {
        WorkerPoolScope pool(8, run == 0 ? 1 : 8);
        ManualClock clock(0);
        ClockScope scope(&clock);
        spraytest::SteppedSpray spray;
        CStickerGun::SSettings settings = spray.GetSettings();
        settings.weights[CStickerGun::kOpacity][CStickerGun::kConstant] = 0.8f;
        settings.weights[CStickerGun::kIndexOffset][CStickerGun::kRandom] = 1.0f;
        settings.weights[CStickerGun::kScale][CStickerGun::kConstant] = 1.0f;
        settings.weights[CStickerGun::kScale][CStickerGun::kFirstInput + 4] = 0;
        spray.SetSettings(settings);
        spray.SetSize(10.0f); // the longest sticker side 44 pixels, with its shadow: bands on 8 workers
        spray.SetCurrentSheet(sheet->Handle());
        spraytest::PaintTarget paint(300, 200);
        spray.BeginStrokeAt(99);
        for (int32_t i = 0; i < 30; ++i) {
            clock.AdvanceMs(16);
            const float x = 20.0f + 9.0f * static_cast<float>(i);
            ASSERT_EQ(spray.Step(&paint.target, spraytest::At(x, 100.0f + 40.0f * ((i % 4) - 1.5f), 0.9f)), 2);
        }
        placements[run] = spray.PlacementCount();
        cells[run] = paint.Colours();
    }
    EXPECT_GT(placements[0], 10);
    EXPECT_EQ(placements[0], placements[1]);
    EXPECT_EQ(cells[0], cells[1]);
}
