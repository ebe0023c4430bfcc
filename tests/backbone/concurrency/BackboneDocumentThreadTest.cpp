// A save sent from a background thread (as when the program leaves the foreground or ends) is written
// on the main thread, and the sender is answered with the save's own result only once it is done.

#include <tests/backbone/BackboneTestSupport.h>

#include <atomic>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <thread>

namespace {

class ThreadRecordingBackbone : public TestBackbone {
public:
    std::atomic<int32_t> saves { 0 };
    std::atomic<bool> savedOnMain { false };

protected:
    int32_t SaveDocument(const CProjectInfo* request) override
    {
        savedOnMain = IsMainThread();
        ++saves;
        return TestBackbone::SaveDocument(request);
    }
};

TEST(BackboneDocumentThreads, ABackgroundSaveRunsOnTheMainThreadAndAnswersWhenDone)
{
    QuittingApp app;
    auto* backbone = PXNew<ThreadRecordingBackbone>();
    app.SetBackbone(backbone);
    ASSERT_EQ(backbone->Init(), kResultOK);
    for (int32_t code : { 0, 14 }) {
        backbone->saveResult = code;
        backbone->saves = 0;
        CProjectInfo request;
        request.sPath = vCString(u"/paintings/PXRestart.ptg");
        std::atomic<int32_t> result { -1 };
        std::thread saver(
            [&] { result = GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSave, 0, PXMsgWord(&request), 0); });
        // Nothing is written until the main thread's idle call runs the save.
        while (backbone->GetPostedCount() == 0)
            std::this_thread::yield();
        EXPECT_EQ(backbone->saves.load(), 0);
        EXPECT_EQ(result.load(), -1);
        while (result.load() == -1)
            EXPECT_EQ(kResultOK, app.OnAppIdle());
        saver.join();
        EXPECT_EQ(result.load(), code);
        EXPECT_EQ(backbone->saves.load(), 1);
        EXPECT_TRUE(backbone->savedOnMain.load());
    }
}

} // namespace
