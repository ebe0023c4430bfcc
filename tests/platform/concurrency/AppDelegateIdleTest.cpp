#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CHCRApp.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <chrono>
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
    HomeApp app;
    host::RunLoop loop(host::ClockMode::Manual);
    Pinxora_iPhoneAppDelegate delegate(&app, &loop, nullptr);
    delegate.StartIdleTimerThread();
    // Nobody runs the main loop: after the first queued call the thread waits for it to be taken, so
    // however long the main thread is busy, one call is queued.
    ASSERT_TRUE(WaitForPendingCall(app));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(loop.RunPending(), 1u);
    EXPECT_EQ(app.IsIdleCallPending(), 0);
    delegate.StopIdleTimerThread();
    EXPECT_FALSE(delegate.HasIdleThread());
    EXPECT_EQ(app.IsIdleThreadRunning(), 0);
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
