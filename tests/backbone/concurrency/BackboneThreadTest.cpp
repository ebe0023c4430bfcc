// Document messages sent to the backbone from other threads run on the main thread's idle call; a
// message still waiting when the backbone goes is refused.

#include <tests/backbone/BackboneTestSupport.h>

#include <atomic>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <thread>

namespace {

// The backbone fixture under a suite name of its own: each suite is one ctest test.
class BackboneThreadTest : public BackboneTest { };

TEST_F(BackboneThreadTest, DocumentMessagesFromOtherThreadsRunOnTheMainThread)
{
    const uint32_t ids[] = { ResourceIds::kMsgNewPainting, ResourceIds::kMsgSave, ResourceIds::kMsgOpen };
    for (uint32_t id : ids) {
        ui.seen.clear();
        ui.mainThread.clear();
        std::atomic<int32_t> result { -1 };
        CProjectInfo request;
        std::thread caller([&] { result = GetBackboneTarget()->NotifyBackbone(id, 0, PXMsgWord(&request), 0); });
        while (result.load() == -1)
            EXPECT_EQ(kResultOK, app.OnAppIdle());
        caller.join();
        EXPECT_EQ(result.load(), 0);
        ASSERT_TRUE(ui.Saw(id)) << std::hex << id;
        for (bool onMain : ui.mainThread)
            EXPECT_TRUE(onMain) << std::hex << id;
    }
    // A tool message from another thread is handled where it is sent.
    ui.mainThread.clear();
    std::thread other([] { GetBackboneTarget()->NotifyBackbone(0xFF001234, 0, 0, 0); });
    other.join();
    ASSERT_EQ(ui.mainThread.size(), 1u);
    EXPECT_FALSE(ui.mainThread[0]);
}

TEST_F(BackboneThreadTest, APostedMessageIsRefusedWhenTheBackboneGoes)
{
    std::atomic<int32_t> result { -1 };
    CProjectInfo request;
    std::thread caller(
        [&] { result = GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSave, 0, PXMsgWord(&request), 0); });
    while (backbone->GetPostedCount() == 0)
        std::this_thread::yield();
    app.SetBackbone(nullptr);
    caller.join();
    EXPECT_EQ(result.load(), 22);
    EXPECT_FALSE(ui.Saw(ResourceIds::kMsgSave));
    EXPECT_EQ(GetBackboneTarget(), nullptr);
}

} // namespace
