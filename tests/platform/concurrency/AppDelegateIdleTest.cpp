#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CHCRApp.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The application object with its special folders under a temporary home.
class HomeApp : public CHCRApp {
public:
    HomeApp() { host::SetHomeOverride(home.Path()); }
    ~HomeApp() override { host::SetHomeOverride(""); }
    TempDir home;
};

// Waits (up to 10 s) until the idle thread has queued a call.
bool WaitForPendingCall(const CHCRApp& app)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!app.IsIdleCallPending() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return app.IsIdleCallPending() != 0;
}

} // namespace

TEST(AppDelegate, TheIdleThreadQueuesOneIdleCallAtATime)
{
    // Counts the idle calls the main loop has run.
    class CountingApp : public HomeApp {
    public:
        int32_t OnIdle(PXMsgWord arg) override
        {
            ran.fetch_add(1);
            return HomeApp::OnIdle(arg);
        }
        std::atomic<int> ran { 0 };
    };
    CountingApp app;
    host::RunLoop loop(host::ClockMode::Manual);
    // Every post of the idle thread is seen as it happens: at that moment no earlier idle call may still
    // wait in the queue, however long the main thread leaves the loop alone.
    std::mutex mutex;
    std::condition_variable posted;
    int posts = 0;
    int mostQueued = 0;
    loop.SetWakeHandler([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++posts;
        mostQueued = std::max(mostQueued, posts - app.ran.load());
        posted.notify_all();
    });
    Pinxora_iPhoneAppDelegate delegate(&app, &loop, nullptr);
    delegate.StartIdleTimerThread();
    for (int round = 1; round <= 3; ++round) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A safety limit only: the wait ends at the post.
            ASSERT_TRUE(posted.wait_for(lock, std::chrono::seconds(120), [&] { return posts >= round; }))
                << "no idle call was queued in round " << round;
        }
        EXPECT_EQ(loop.RunPending(), 1u) << "one idle call queued at a time";
        EXPECT_EQ(app.ran.load(), round);
    }
    delegate.StopIdleTimerThread();
    EXPECT_FALSE(delegate.HasIdleThread());
    EXPECT_EQ(app.IsIdleThreadRunning(), 0);
    // A call queued after the last round may still wait; it runs, and nothing else was queued.
    EXPECT_LE(loop.RunPending(), 1u);
    loop.SetWakeHandler(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(mostQueued, 1);
}

TEST(AppDelegate, StoppingDoesNotWaitForAPendingCallThatCannotRun)
{
    HomeApp app;
    host::RunLoop loop(host::ClockMode::Manual);
    Pinxora_iPhoneAppDelegate delegate(&app, &loop, nullptr);
    delegate.StartIdleTimerThread();
    ASSERT_TRUE(WaitForPendingCall(app));
    // The main thread is busy stopping: the queued call cannot run, yet the stop ends at once.
    const auto start = Clock::now();
    delegate.StopIdleTimerThread();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}
