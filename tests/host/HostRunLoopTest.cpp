#include <host/HostRunLoop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::ClockMode;
using host::RunLoop;

namespace {

// Records "name@time" for every call, in order.
struct Log {
    RunLoop& loop;
    std::vector<std::string> entries;

    std::function<void()> Entry(const std::string& name)
    {
        return
            [this, name] { entries.push_back(name + "@" + std::to_string(static_cast<int>(loop.Now() * 1000 + 0.5))); };
    }
};

} // namespace

TEST(HostRunLoop, DelayedCallsFireAtTheirFixedClockTimeInOrder)
{
    RunLoop loop(ClockMode::Manual);
    Log log { loop, {} };
    int owner = 0;
    loop.PerformAfterDelay(&owner, 0.1, log.Entry("b"));
    loop.PerformAfterDelay(&owner, 0.05, log.Entry("a"));
    loop.PerformAfterDelay(nullptr, 0.1, log.Entry("c")); // same time as b: scheduling order
    loop.PerformAfterDelay(nullptr, -3, log.Entry("now")); // negative delays are 0

    loop.AdvanceBy(0.0999);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "now@0", "a@50" }));
    loop.AdvanceBy(0.0001);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "now@0", "a@50", "b@100", "c@100" }));
    EXPECT_EQ(loop.ScheduledCount(), 0u);
    EXPECT_DOUBLE_EQ(loop.Now(), 0.1);

    // A call scheduled from inside a call during an advance fires within the same advance at its time.
    loop.PerformAfterDelay(nullptr, 0.2, [&] { loop.PerformAfterDelay(nullptr, 0.3, log.Entry("chained")); });
    loop.AdvanceBy(1);
    EXPECT_EQ(log.entries.back(), "chained@600");
    EXPECT_DOUBLE_EQ(loop.Now(), 1.1);

    // Bad advances do nothing.
    loop.AdvanceBy(-1);
    loop.AdvanceBy(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(loop.Now(), 1.1);
}

TEST(HostRunLoop, CancellingByTargetOrIdStopsOnlyThoseCalls)
{
    RunLoop loop(ClockMode::Manual);
    Log log { loop, {} };
    int viewA = 0, viewB = 0;
    loop.PerformAfterDelay(&viewA, 0.1, log.Entry("a1"));
    loop.PerformAfterDelay(&viewA, 0.2, log.Entry("a2"));
    loop.PerformAfterDelay(&viewB, 0.1, log.Entry("b"));
    host::TaskId lone = loop.PerformAfterDelay(nullptr, 0.1, log.Entry("lone"));
    host::TaskId timer = loop.ScheduleTimer(0.1, log.Entry("tick"));

    loop.CancelPreviousPerformRequests(&viewA); // timers and other targets stay
    EXPECT_TRUE(loop.Cancel(lone));
    EXPECT_FALSE(loop.Cancel(lone));
    loop.AdvanceBy(0.25);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "b@100", "tick@100", "tick@200" }));
    EXPECT_TRUE(loop.Cancel(timer));
    loop.AdvanceBy(1);
    EXPECT_EQ(log.entries.size(), 3u);

    // A call may cancel another that is due at the same moment, or itself being a timer.
    host::TaskId victim = 0, self = 0;
    loop.PerformAfterDelay(nullptr, 0.1, [&] { loop.Cancel(victim); });
    victim = loop.PerformAfterDelay(nullptr, 0.1, log.Entry("victim"));
    self = loop.ScheduleTimer(0.05, [&] {
        log.Entry("once")();
        loop.Cancel(self);
    });
    loop.AdvanceBy(1);
    EXPECT_EQ(log.entries.back(), "once@1300");
    EXPECT_EQ(loop.ScheduledCount(), 0u);
}

TEST(HostRunLoop, TimersRepeatWithoutDrift)
{
    RunLoop loop(ClockMode::Manual);
    Log log { loop, {} };
    loop.AdvanceBy(0.01);
    loop.ScheduleTimer(0.25, log.Entry("t"));
    loop.AdvanceBy(1);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "t@260", "t@510", "t@760", "t@1010" }));
    EXPECT_EQ(loop.ScheduledCount(), 1u);

    // A zero interval becomes 0.1 ms rather than a loop that never ends.
    RunLoop fast(ClockMode::Manual);
    int ticks = 0;
    fast.ScheduleTimer(0, [&] { ++ticks; });
    fast.AdvanceBy(0.001);
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 11);
}

TEST(HostRunLoop, PostedTasksRunInOrderAndRunPendingDoesNotChaseItsOwnWork)
{
    RunLoop loop(ClockMode::Manual);
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); }); // posted while running: next time
        loop.PerformAfterDelay(nullptr, 0, [&] { order.push_back(4); });
        EXPECT_EQ(loop.RunPending(), 0u); // not re-entrant
    });
    loop.Post([&] { order.push_back(2); });
    EXPECT_EQ(loop.SecondsUntilNextDue(), 0);
    EXPECT_EQ(loop.RunPending(), 2u);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(loop.RunPending(), 2u);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_LT(loop.SecondsUntilNextDue(), 0); // nothing left
    loop.PerformAfterDelay(nullptr, 0.5, [] {});
    EXPECT_DOUBLE_EQ(loop.SecondsUntilNextDue(), 0.5);
    EXPECT_EQ(loop.RunPending(), 0u); // not due yet, and the manual clock does not move by itself
}

TEST(HostRunLoop, SteadyClockRunsWhatIsDueAndIgnoresManualAdvances)
{
    RunLoop loop(ClockMode::Steady);
    double before = loop.Now();
    loop.AdvanceBy(100);
    EXPECT_LT(loop.Now() - before, 50);
    bool ran = false;
    loop.PerformAfterDelay(nullptr, 0, [&] { ran = true; });
    loop.RunPending();
    EXPECT_TRUE(ran);
}
