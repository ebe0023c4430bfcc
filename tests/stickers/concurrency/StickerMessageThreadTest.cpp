// The backbone passes its messages, with its canvas, through the sticker manager from whichever thread
// sends them: the main thread and a document job's thread at once. While the canvas stays the same
// neither pass stores anything, so the two do not race. Run under ThreadSanitizer (label concurrency).

#include <ui/stickers/CStickerManager.h>

#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <thread>

TEST(StickerMessageThreads, TwoThreadsPassingTheSameCanvasStoreNothing)
{
    CCanvas canvas;
    CStickerManager manager;
    manager.SetCanvas(&canvas);
    auto pass = [&manager, &canvas] {
        for (int32_t i = 0; i < 2000; ++i)
            EXPECT_EQ(manager.OnStickerMessage(&canvas, ResourceIds::kMsgViewChange, 0, 0, 0, 0), kResultOK);
    };
    std::thread job(pass);
    pass();
    job.join();
}
