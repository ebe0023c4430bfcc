#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/AppIdlePacer.h>
#include <app/CHCRApp.h>
#include <foundation/ErrorHooks.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The application object with its special folders under a temporary home; counts the idle calls.
class CountingApp : public CHCRApp {
public:
    CountingApp() { host::SetHomeOverride(home.Path()); }
    ~CountingApp() override { host::SetHomeOverride(""); }
    int32_t OnIdle(PXMsgWord arg) override
    {
        ran.fetch_add(1);
        return CHCRApp::OnIdle(arg);
    }
    TempDir home;
    std::atomic<int> ran { 0 };
};

// The delegate's idle calls on a run loop of the manual clock.
struct IdleFixture : ::testing::Test {
    CountingApp app;
    host::RunLoop loop { host::ClockMode::Manual };
    Pinxora_iPhoneAppDelegate delegate { &app, &loop, nullptr };
};

constexpr double kPeriod = AppIdlePacer::kIdlePeriod;
constexpr double kQuiet = AppIdlePacer::kQuietTime;

} // namespace

TEST_F(IdleFixture, IdleCallsRunAfterActivityUntilItIsQuietThenNothingIsScheduled)
{
    delegate.StartIdleCalls();
    EXPECT_EQ(app.IsIdleThreadRunning(), 1);
    // Nothing happened yet: nothing runs, however long the program waits.
    loop.AdvanceBy(10);
    EXPECT_EQ(app.ran.load(), 0);
    EXPECT_EQ(loop.ScheduledCount(), 0u);

    delegate.WakeIdle();
    loop.AdvanceBy(kPeriod);
    EXPECT_EQ(app.ran.load(), 1) << "the first call comes one period after the activity";
    loop.AdvanceBy(kQuiet + 2 * kPeriod);
    const int calls = app.ran.load();
    EXPECT_GE(calls, static_cast<int>(kQuiet / kPeriod) - 1);
    EXPECT_LE(calls, static_cast<int>(kQuiet / kPeriod) + 2);
    // Quiet: no call is scheduled, and none runs.
    EXPECT_EQ(loop.ScheduledCount(), 0u);
    loop.AdvanceBy(60);
    EXPECT_EQ(app.ran.load(), calls);

    // The next activity starts them again.
    delegate.WakeIdle();
    loop.AdvanceBy(kPeriod);
    EXPECT_EQ(app.ran.load(), calls + 1);

    delegate.StopIdleCalls();
    EXPECT_FALSE(delegate.HasIdleCalls());
    EXPECT_EQ(app.IsIdleThreadRunning(), 0);
    EXPECT_EQ(loop.ScheduledCount(), 0u);
    delegate.WakeIdle();
    loop.AdvanceBy(1);
    EXPECT_EQ(app.ran.load(), calls + 1);
}

TEST_F(IdleFixture, TheBusyCheckKeepsTheCallsGoingAndAQuitEndsThem)
{
    bool busy = true;
    delegate.SetIdleBusyCheck([&busy] { return busy; });
    delegate.StartIdleCalls();
    delegate.WakeIdle();
    // A finger held down for ten seconds: a call every period all along.
    loop.AdvanceBy(10);
    EXPECT_GE(app.ran.load(), static_cast<int>(10 / kPeriod) - 1);
    busy = false;
    loop.AdvanceBy(kPeriod);
    EXPECT_EQ(loop.ScheduledCount(), 0u) << "the calls stop with the first one that finds nothing busy";

    // Quit clears the idle flag: a scheduled call does nothing and schedules no other.
    busy = true;
    delegate.WakeIdle();
    const int before = app.ran.load();
    app.SetIdleThreadRunning(0);
    loop.AdvanceBy(1);
    EXPECT_EQ(app.ran.load(), before);
    EXPECT_EQ(loop.ScheduledCount(), 0u);
}

TEST_F(IdleFixture, AnIdleRequestFromAnyThreadBringsACallAtItsTime)
{
    delegate.StartIdleCalls();
    // A worker asks for a call 5 ms from now: the request reaches the loop as a posted task.
    std::thread worker([this] { app.RequestIdleIn(0.005); });
    worker.join();
    EXPECT_EQ(loop.RunPending(), 1u);
    loop.AdvanceBy(0.004);
    EXPECT_EQ(app.ran.load(), 0);
    loop.AdvanceBy(0.001);
    EXPECT_EQ(app.ran.load(), 1);
    // A request for later than the call already due changes nothing; one for sooner brings it forward.
    delegate.WakeIdle();
    app.RequestIdleIn(1);
    (void)loop.RunPending();
    loop.AdvanceBy(kPeriod);
    EXPECT_EQ(app.ran.load(), 2);
    app.RequestIdleIn(0);
    (void)loop.RunPending();
    EXPECT_EQ(app.ran.load(), 2);
    loop.AdvanceBy(0);
    EXPECT_EQ(app.ran.load(), 3);
    // Once the calls have stopped a request is dropped.
    delegate.StopIdleCalls();
    app.RequestIdleIn(0);
    EXPECT_EQ(loop.RunPending(), 0u);
    loop.AdvanceBy(1);
    EXPECT_EQ(app.ran.load(), 3);
}

namespace {

// Counts what reaches the error log.
class CountingHost : public ErrorHookHost {
public:
    void Log(int32_t code, const vCString&) override { logged.push_back(code); }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t code, const vCString&) override { logged.push_back(code); }
    std::vector<int32_t> logged;
};

} // namespace

// A stopped application (a document job or a modal loop holds it) answers its idle calls with 2: that
// is no failure and nothing is logged; the same 2 from a running one is.
TEST_F(IdleFixture, TheIdleCallsOfAStoppedApplicationLogNoFailure)
{
    CountingHost sink;
    SetErrorHookHost(&sink);
    delegate.StartIdleCalls();
    app.StopRunning();
    delegate.WakeIdle();
    loop.AdvanceBy(3 * kPeriod);
    EXPECT_GE(app.ran.load(), 2);
    EXPECT_TRUE(sink.logged.empty());
    SetErrorHookHost(nullptr);
}
