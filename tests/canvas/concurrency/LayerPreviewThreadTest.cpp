// Thumbnails asked for in one batch rebuild their layers' stale previews at once on a pool of eight
// workers, one layer a job, paged-out layers included (each job pages its own layer in and out again):
// the previews and thumbnails are those of the requests asked one at a time. Run under
// ThreadSanitizer (label concurrency): the jobs share the tile arena, the scratch folder and the
// process-wide preview settings, and write only their own layers.

#include "../PreviewBatchSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace previewbatch;

TEST(LayerPreviewThreads, EightWorkersGiveThePreviewsOfOneThread)
{
    const StackCase cases[] = {
        { 300, 200, 40, 30, Stale::Whole, true },
        { 300, 200, 40, 30, Stale::Patch, true },
        { 47, 37, 40, 30, Stale::Whole, false },
        { 300, 200, 40, 30, Stale::Opened, true },
    };
    const std::vector<int32_t> batch = { 7, 6, 5, 4, 3, 2, 1, 0, -1 };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " stale " << StaleName(c.stale));
        CLayerManager single;
        BuildStack(single, c);
        const auto expected = OneAtATime(single, batch, 20, 30);
        for (int32_t round = 0; round < 3; ++round) {
            CLayerManager batched;
            BuildStack(batched, c);
            std::vector<std::vector<uint32_t>> got;
            {
                ScopedWorkers pool(8);
                got = InOneBatch(batched, batch, 20, 30);
            }
            EXPECT_EQ(got, expected) << round;
            for (int32_t i = 0; i < kEntries; ++i) {
                if (CLayer* paint = PaintAt(batched, i))
                    EXPECT_EQ(ImagePixels(paint->GetImage()), ImagePixels(PaintAt(single, i)->GetImage()))
                        << i << " " << round;
            }
        }
    }
}

} // namespace
