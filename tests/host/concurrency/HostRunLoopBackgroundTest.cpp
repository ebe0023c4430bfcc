#include <host/HostHeadless.h>
#include <host/HostRunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using host::ClockMode;
using host::RunLoop;

TEST(HostRunLoopBackground, CompletionsComeBackToTheMainQueue)
{
    RunLoop loop(ClockMode::Manual);
    const std::thread::id mainThread = std::this_thread::get_id();
    constexpr int kJobs = 8;
    std::atomic<int> worked { 0 };
    std::vector<int> completed; // touched on the main thread only
    for (int i = 0; i < kJobs; ++i) {
        loop.RunInBackground(
            [&, mainThread] {
                EXPECT_NE(std::this_thread::get_id(), mainThread);
                ++worked;
            },
            [&, i, mainThread] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                completed.push_back(i);
            });
    }
    loop.RunInBackground([&] { ++worked; }, nullptr); // no completion is fine
    loop.WaitForBackgroundWork();
    EXPECT_EQ(worked.load(), kJobs + 1);
    EXPECT_TRUE(completed.empty()); // nothing runs until the main thread turns the loop
    EXPECT_EQ(loop.RunPending(), static_cast<size_t>(kJobs));
    ASSERT_EQ(completed.size(), static_cast<size_t>(kJobs));
}

TEST(HostRunLoopBackground, PostFromAnyThreadWakesAWaitingLoop)
{
    RunLoop loop(ClockMode::Steady);
    std::atomic<int> wakes { 0 };
    loop.SetWakeHandler([&] { ++wakes; });
    bool ran = false;
    std::thread poster([&] { loop.Post([&] { ran = true; }); });
    // Returns as soon as the task is posted (the limit is only a safety net).
    loop.WaitForWork(60);
    poster.join();
    loop.RunPending();
    EXPECT_TRUE(ran);
    EXPECT_EQ(wakes.load(), 1);
}

TEST(HostRunLoopBackground, DestroyingTheLoopWaitsForRunningWork)
{
    std::atomic<bool> finished { false };
    {
        RunLoop loop(ClockMode::Manual);
        loop.RunInBackground([&] { finished = true; }, [] { FAIL() << "a completion never run must be dropped"; });
    }
    EXPECT_TRUE(finished.load());
}

// The window's event loop on the headless display's steady clock: with nothing scheduled it sleeps
// without a limit until a task is posted from another thread; a pass that ran a posted task tells the
// activity handler, one that only ran a delayed call does not; Quit ends it.
TEST(HostRunLoopBackground, TheSteadyEventLoopSleepsUntilWorkComesAndTellsActivity)
{
    host::HeadlessDisplay display(host::Screen::Tablet(), ClockMode::Steady);
    int activity = 0; // main thread only
    display.SetActivityHandler([&] { ++activity; });
    int activitySeenByTheDelayedCall = -1;
    int activitySeenByThePost = -1;
    std::thread poster;
    display.Loop().PerformAfterDelay(nullptr, 0, [&] {
        activitySeenByTheDelayedCall = activity;
        // Nothing else is scheduled: the loop now sleeps until this post wakes it.
        poster = std::thread([&] {
            display.Loop().Post([&] {
                activitySeenByThePost = activity;
                display.Quit();
            });
        });
    });
    EXPECT_EQ(display.Run(), 0);
    poster.join();
    EXPECT_EQ(activitySeenByTheDelayedCall, 0);
    EXPECT_EQ(activitySeenByThePost, 0);
    EXPECT_EQ(activity, 1);
    EXPECT_EQ(display.Loop().PostedTasksRun(), 1u);
}
