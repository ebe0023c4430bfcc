/*
 * Drives the progress reporter, the pause and cursor guards, and the screen, folder and resource
 * helpers against a fake application, checking which calls reach it and in what order. The fixture
 * installs a hand-moved clock, so timing thresholds are tested to the millisecond without
 * sleeping. The fake registers itself as the global application, which is how the code under test
 * finds it without being passed it. Broadcasts land in a list and cursor or running calls in a
 * string, and the tests compare both after the reporter or guard has gone out of scope, because
 * destructors send the closing calls.
 */
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/CResourcePool.h>
#include <foundation/CTimer.h>
#include <foundation/CursorShownGuard.h>
#include <foundation/PauseRunningGuard.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCProgress.h>
#include <tests/support/ManualClock.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Broadcast {
    uint32_t id;
    PXMsgWord sender;
    PXMsgWord data;
    PXMsgWord extra;
};

// A stand-in for the application object: it records broadcasts and the cursor calls it receives, and
// answers broadcasts through a test-supplied function.
class FakeApp : public vCAppServices {
public:
    // Whichever thread builds the fake counts as the main thread from then on. The
    // background-thread test depends on this: its worker must be seen as a different thread.
    FakeApp()
    {
        MarkMainThread();
        SetGlobalApp(this);
    }
    // Clears the global pointer so that it does not dangle between tests, and so that the test
    // without an application can assert that it is null.
    ~FakeApp() override { SetGlobalApp(nullptr); }

    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override
    {
        broadcasts.push_back({ id, sender, data, extra });
        // The message is recorded before it is answered, so a cancelling broadcast still appears
        // in the list. The check for an unset function matters, because calling an empty
        // std::function throws.
        return answer ? answer(id) : 0;
    }
    int32_t IsRunning() override { return running; }
    void StartRunning() override
    {
        running = 1;
        calls += "start ";
    }
    void StopRunning() override
    {
        running = 0;
        calls += "stop ";
    }
    int32_t PushCursorState() override
    {
        calls += "push ";
        return 1;
    }
    void PopCursorState() override { calls += "pop "; }
    int32_t GetPointerShape() override { return pointerShape; }
    void SetPointerShape(int32_t shape) override
    {
        pointerShape = shape;
        calls += "shape" + std::to_string(shape) + " ";
    }
    int32_t IsCursorVisible() override { return cursorVisible; }
    void ShowCursor() override
    {
        cursorVisible = 1;
        calls += "show ";
    }
    void HideCursor() override
    {
        cursorVisible = 0;
        calls += "hide ";
    }
    void HideAllCursors() override
    {
        cursorVisible = 0;
        widgetCursorVisible = 0;
        calls += "hideall ";
    }
    int32_t IsWidgetCursorVisible() override { return widgetCursorVisible; }
    void ShowWidgetCursor() override
    {
        widgetCursorVisible = 1;
        calls += "showwidget ";
    }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        // A pool number outside the array gives null rather than a bad address; searches that pass
        // -2 or too large a number rely on this.
        return pool >= 0 && pool < kResourcePoolCount ? &pools[pool] : nullptr;
    }
    const CTimer& GetStartTimer() const override { return startTimer; }
    CThreadPool* GetThreadPool() const override { return nullptr; }
    float GetScreenScale() const override { return scale; }
    vCRRect GetMainScreenBounds() const override { return bounds; }
    const vCString& GetBaseFolder() const override { return baseFolder; }
    const vCString& GetAltBaseFolder() const override { return altBaseFolder; }

    std::vector<Broadcast> broadcasts;
    std::function<int32_t(uint32_t)> answer;
    // Call names in order, with a space after each, so one string comparison checks the order, the
    // number and the absence of calls.
    std::string calls;
    int32_t running { 1 };
    // Differs from shape 2, which the reporter sets, so a missing restore would show.
    int32_t pointerShape { 7 };
    int32_t cursorVisible { 1 };
    int32_t widgetCursorVisible { 0 };
    CResourcePool pools[kResourcePoolCount];
    CTimer startTimer;
    float scale { 1.0f };
    vCRRect bounds;
    vCString baseFolder;
    vCString altBaseFolder;

    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const Broadcast& b : broadcasts)
            ids.push_back(b.id);
        return ids;
    }
};

class Progress : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the scope holding the
    // clock's address goes before the clock itself.
    ManualClock clock { 1 };
    FakeApp app;

private:
    ClockScope m_scope { &clock };
};

constexpr uint32_t kBegin = vCProgress::kMessageBegin;
constexpr uint32_t kShow = vCProgress::kMessageShow;
constexpr uint32_t kUpdate = vCProgress::kMessageUpdate;
constexpr uint32_t kEnd = vCProgress::kMessageEnd;

} // namespace

// A hundred steps of 1 ms end at 100 ms, short of the 200 ms at which the reporter would show
// itself. The cursor is changed in the constructor without waiting for that delay, and the old
// shape is put back before the pop.
TEST_F(Progress, AShortOperationSendsOnlyBeginAndEndAndBracketsTheCursor)
{
    {
        vCProgress progress(100, vCString(u"Saving"), 0);
        EXPECT_EQ(app.calls, "push shape2 ");
        EXPECT_EQ(progress.GetTitle(), vCString(u"Saving"));
        for (int i = 0; i < 100; ++i) {
            clock.AdvanceMs(1);
            EXPECT_EQ(progress.Step(1), 0);
        }
        EXPECT_EQ(progress.GetCurrent(), 100);
    }
    EXPECT_EQ(app.Ids(), std::vector<uint32_t>({ kBegin, kEnd }));
    EXPECT_EQ(app.calls, "push shape2 shape7 pop ");
    EXPECT_EQ(app.pointerShape, 7);
}

// After the update at 200, the one at 250 is exactly 50 ms later and is held back, so 251 is the
// next, then 302 and 353. The following one would fall at 404, after the 400 calls have ended.
TEST_F(Progress, ALongOperationShowsAt200MsThenUpdatesAboutEvery51Ms)
{
    std::vector<uint64_t> showAt;
    std::vector<uint64_t> updateAt;
    uint64_t now = 0;
    {
        vCProgress progress(1000, vCString(), 0);
        for (int i = 0; i < 400; ++i) {
            clock.AdvanceMs(1);
            ++now;
            // Begin is already in the list here and end arrives after the loop, so the messages
            // sorted below are shows and updates.
            size_t before = app.broadcasts.size();
            EXPECT_EQ(progress.SetPosition(i, -1), kResultOK);
            for (size_t b = before; b < app.broadcasts.size(); ++b) {
                EXPECT_EQ(app.broadcasts[b].sender, reinterpret_cast<PXMsgWord>(&progress));
                (app.broadcasts[b].id == kShow ? showAt : updateAt).push_back(now);
            }
        }
    }
    EXPECT_EQ(showAt, std::vector<uint64_t>({ 200 }));
    // The first update comes in the same call as the show; later ones once more than 50 ms have passed.
    EXPECT_EQ(updateAt, std::vector<uint64_t>({ 200, 251, 302, 353 }));
    EXPECT_EQ(app.broadcasts.front().id, kBegin);
    EXPECT_EQ(app.broadcasts.back().id, kEnd);
}

// The factor is 16777215, or 2^24 - 1. Half of it is 8388607.5, which becomes 8388608. The result
// is split as a signed 64-bit number: -8388608 has the low word 0xFF800000 and the high word
// 0xFFFFFFFF.
TEST_F(Progress, TheFractionIsScaledTo24BitsAndSplitIntoTwoWords)
{
    struct Case {
        float fraction;
        PXMsgWord data;
        PXMsgWord extra;
    };
    const Case cases[]
        = { { 0.5f, 8388608, 0 }, { 0.0f, 0, 0 }, { 1.0f, 16777215, 0 }, { -0.5f, 0xFF800000, 0xFFFFFFFF } };
    for (const Case& c : cases) {
        // Starting from -1 proves that both words are written even when the result is 0.
        PXMsgWord data = -1;
        PXMsgWord extra = -1;
        vCProgress::ScaleFraction(c.fraction, data, extra);
        EXPECT_EQ(data, c.data) << c.fraction;
        EXPECT_EQ(extra, c.extra) << c.fraction;
    }

    vCProgress progress(4, vCString(), 0);
    clock.AdvanceMs(250);
    // Position 2 with -1 keeps the total of 4, giving the fraction 0.5. At 250 ms the show and the
    // first update come from this one call, which puts the update at index 2.
    EXPECT_EQ(progress.SetPosition(2, -1), kResultOK);
    ASSERT_EQ(app.Ids(), std::vector<uint32_t>({ kBegin, kShow, kUpdate }));
    EXPECT_EQ(app.broadcasts[2].data, 8388608);
    EXPECT_EQ(app.broadcasts[2].extra, 0);
}

TEST_F(Progress, AfterAReportOfOneLaterReportsAreQuiet)
{
    vCProgress progress(10, vCString(), 0);
    clock.AdvanceMs(250);
    EXPECT_EQ(progress.SetFraction(1.0f), kResultOK);
    size_t count = app.broadcasts.size();
    // Well over the 50 ms spacing, so the silence that follows comes from the finished state and
    // not from the update interval.
    clock.AdvanceMs(100);
    EXPECT_EQ(progress.SetFraction(0.3f), kResultOK);
    clock.AdvanceMs(100);
    EXPECT_EQ(progress.Step(1), 0);
    EXPECT_EQ(app.broadcasts.size(), count);
    EXPECT_FLOAT_EQ(progress.GetFraction(), 1.0f);
}

TEST_F(Progress, ANonZeroAnswerToBeginOrShowCancelsForGood)
{
    for (uint32_t cancelling : { kBegin, kShow }) {
        // The previous round's reporter sent its end message when it was destroyed, so the list
        // must be emptied before the next round.
        app.broadcasts.clear();
        app.answer = [cancelling](uint32_t id) { return id == cancelling ? 9 : 0; };
        vCProgress progress(10, vCString(), 0);
        clock.AdvanceMs(250);
        int32_t first = progress.Step(1);
        // A refusal of begin happens inside the constructor, so the first step already reports 4,
        // the cancelled result. A refusal of show happens during the step, which passes the raw
        // answer 9 back once; later calls then give 4.
        EXPECT_EQ(first, cancelling == kBegin ? 4 : 9);
        EXPECT_TRUE(progress.IsCancelled());
        clock.AdvanceMs(100);
        EXPECT_EQ(progress.Step(1), 4);
        EXPECT_EQ(progress.SetFraction(0.5f), 4);
        EXPECT_EQ(progress.SetPosition(5, 20), 4);
        // Nothing but the end follows the cancelling message.
        for (const Broadcast& b : app.broadcasts)
            EXPECT_NE(b.id, kUpdate);
    }
}

// The second step comes 10 ms after the first update and sends nothing, so it returns 0. The third
// comes 70 ms after that update, is due again, and brings back the answer 3.
TEST_F(Progress, ANonZeroAnswerToAnUpdateIsPassedBackWithoutCancelling)
{
    app.answer = [](uint32_t id) { return id == kUpdate ? 3 : 0; };
    vCProgress progress(10, vCString(), 0);
    clock.AdvanceMs(250);
    EXPECT_EQ(progress.Step(1), 3);
    EXPECT_FALSE(progress.IsCancelled());
    clock.AdvanceMs(10);
    EXPECT_EQ(progress.Step(1), 0); // too soon for another update
    clock.AdvanceMs(60);
    EXPECT_EQ(progress.Step(1), 3);
}

TEST_F(Progress, ASilentReporterBroadcastsNothingAndCannotBeCancelled)
{
    // This answer would cancel a normal reporter at begin, so the zero results below show that the
    // application was not asked. Silent mode still changes and restores the pointer.
    app.answer = [](uint32_t) { return 1; };
    {
        vCProgress progress(10, vCString(), vCProgress::kModeSilent);
        clock.AdvanceMs(300);
        EXPECT_EQ(progress.Step(5), 0);
        clock.AdvanceMs(300);
        EXPECT_EQ(progress.Step(5), 0);
    }
    EXPECT_TRUE(app.broadcasts.empty());
    EXPECT_EQ(app.calls, "push shape2 shape7 pop ");
}

// With a total of 0 there is nothing to divide by; the reporter still shows and updates, sending 0
// as the fraction.
TEST_F(Progress, AZeroTotalReportsAZeroFraction)
{
    vCProgress progress(0, vCString(), 0);
    clock.AdvanceMs(250);
    EXPECT_EQ(progress.Step(3), 0);
    ASSERT_EQ(app.Ids(), std::vector<uint32_t>({ kBegin, kShow, kUpdate }));
    EXPECT_EQ(app.broadcasts[2].data, 0);
}

// Long operations such as saving run on background threads; their progress must not reach the widget
// tree (or the cursor) from there.
TEST_F(Progress, ReportsFromABackgroundThreadStayOffTheInterface)
{
    std::thread worker([this] {
        vCProgress progress(10, vCString(), 0);
        clock.AdvanceMs(250);
        EXPECT_EQ(progress.Step(5), 0);
        clock.AdvanceMs(100);
        EXPECT_EQ(progress.Step(5), 0);
        EXPECT_FLOAT_EQ(progress.GetFraction(), 1.0f);
    });
    // The fake's list and string have no lock, so the worker must finish before they are read.
    worker.join();
    EXPECT_TRUE(app.broadcasts.empty());
    EXPECT_TRUE(app.calls.empty());

    // A reporter made on the main thread and fed from a worker broadcasts only its main-thread parts.
    {
        // Construction and destruction happen on the main thread and send begin and end. The step
        // at 250 ms would normally add a show and an update, but it runs on the feeder.
        vCProgress progress(10, vCString(), 0);
        std::thread feeder([&] {
            clock.AdvanceMs(250);
            EXPECT_EQ(progress.Step(5), 0);
        });
        feeder.join();
    }
    EXPECT_EQ(app.Ids(), std::vector<uint32_t>({ kBegin, kEnd }));
}

// Uses no fixture, so no application is registered; progress is still counted, and 1 of 2 gives
// 0.5.
TEST(ProgressWithoutApplication, ReportsWorkAndNothingIsSent)
{
    ASSERT_EQ(GetGlobalApp(), nullptr);
    vCProgress progress(2, vCString(), 0);
    EXPECT_EQ(progress.Step(1), 0);
    EXPECT_FLOAT_EQ(progress.GetFraction(), 0.5f);
}

// Each guard calls stop on entry, but calls start on exit just when it found the application
// running. The inner guard finds it already stopped, hence one start for two stops. In the second
// half nothing was running, so nothing is started.
TEST_F(Progress, NestedPauseGuardsRestoreRunningOnlyAtTheOutermost)
{
    {
        PauseRunningGuard outer;
        EXPECT_EQ(app.running, 0);
        {
            PauseRunningGuard inner;
            EXPECT_EQ(app.running, 0);
        }
        EXPECT_EQ(app.running, 0);
    }
    EXPECT_EQ(app.running, 1);
    EXPECT_EQ(app.calls, "stop stop start ");

    app.running = 0;
    app.calls.clear();
    {
        PauseRunningGuard guard;
    }
    EXPECT_EQ(app.running, 0);
    EXPECT_EQ(app.calls, "stop ");
}

// The shown guard acts when the main cursor is hidden and ignores the widget cursor. The hidden
// guard hides everything in each case, then shows again whichever cursor was visible; with neither
// visible it restores nothing.
TEST_F(Progress, CursorGuardsRestoreWhatTheyFound)
{
    struct Case {
        int32_t cursor;
        int32_t widgetCursor;
        const char* shownGuardCalls;
        const char* hiddenGuardCalls;
    };
    const Case cases[] = {
        { 1, 0, "", "hideall show " },
        { 0, 0, "show hide ", "hideall " },
        { 0, 1, "show hide ", "hideall showwidget " },
    };
    for (const Case& c : cases) {
        app.cursorVisible = c.cursor;
        app.widgetCursorVisible = c.widgetCursor;
        app.calls.clear();
        {
            CursorShownGuard guard;
            EXPECT_EQ(app.cursorVisible, 1);
        }
        EXPECT_EQ(app.calls, c.shownGuardCalls);
        app.cursorVisible = c.cursor;
        app.widgetCursorVisible = c.widgetCursor;
        app.calls.clear();
        {
            AllCursorsHiddenGuard guard;
            EXPECT_EQ(app.cursorVisible, 0);
        }
        EXPECT_EQ(app.calls, c.hiddenGuardCalls);
    }

    app.cursorVisible = 0;
    app.calls.clear();
    // Refreshing a hidden cursor shows and hides it again, leaving it hidden; a visible one is
    // left alone. Both cases return 0.
    EXPECT_EQ(RefreshCursor(), 0);
    EXPECT_EQ(app.calls, "show hide ");
    app.cursorVisible = 1;
    app.calls.clear();
    EXPECT_EQ(RefreshCursor(), 0);
    EXPECT_EQ(app.calls, "");
}

// In the second case 320.7 is cut to 320 before scaling, giving 480; scaling first would give
// 481.05 and so 481. With scale -1 the right edge becomes -320, less than the left edge 0, so the
// two are swapped.
TEST_F(Progress, ScreenRectIsThePointBoundsTimesTheScale)
{
    struct Case {
        vCRRect bounds;
        float scale;
        vCRect expected;
    };
    const Case cases[] = {
        { { 0, 0, 320, 480 }, 2.0f, { 0, 0, 640, 960 } },
        { { 0, 0, 320.7f, 480.2f }, 1.5f, { 0, 0, 480, 720 } }, // truncated before scaling
        { { 0, 0, 3, 5 }, 1.5f, { 0, 0, 5, 8 } }, // 4.5 and 7.5 round away from zero
        { { 0, 0, 320, 480 }, -1.0f, { -320, -480, 0, 0 } }, // put back in order
        { {}, 2.0f, {} },
    };
    for (const Case& c : cases) {
        app.bounds = c.bounds;
        app.scale = c.scale;
        // The nines must be overwritten even when the bounds are empty.
        vCRect out { 9, 9, 9, 9 };
        GetScreenRect(out, 3);
        EXPECT_EQ(out, c.expected) << c.bounds.right << " x " << c.bounds.bottom << " at " << c.scale;
        vCRect work;
        GetScreenWorkRect(work, 0);
        EXPECT_EQ(work, c.expected);
        vCRect desktop;
        GetDesktopRect(desktop);
        EXPECT_EQ(desktop, c.expected);
    }
}

TEST_F(Progress, BaseFoldersAreCopiedFromTheApplication)
{
    app.baseFolder = vCString(u"/bundle/AppResources/");
    vCString out(u"old");
    GetAppBaseFolder(out);
    EXPECT_EQ(out, app.baseFolder);
    // The output still holds the base folder from the call above, so an empty alternative folder
    // must replace it and not leave it unchanged.
    GetAppAltBaseFolder(out);
    EXPECT_TRUE(out.IsEmpty());
}

// Pool number -1 searches the pools together but passes over pool 5, whose objects are found when
// it is named directly. ID 43 sits in pool 2, so the null results for 6 and -2 come from the pool
// number and not from a missing object; -2 is not another way to say all.
TEST_F(Progress, ResourceLookupThroughTheApplicationSkipsPoolFiveWhenSearchingAll)
{
    vCResourceObject* inFive = PXNew<vCResourceObject>();
    inFive->SetID(42);
    inFive->SetName(vCString(u"font"));
    ASSERT_EQ(app.pools[5].Add(inFive), 0);
    vCResourceObject* inTwo = PXNew<vCResourceObject>();
    inTwo->SetID(43);
    ASSERT_EQ(app.pools[2].Add(inTwo), 0);

    EXPECT_EQ(app.FindResource(5, 42), inFive);
    EXPECT_EQ(app.FindResource(-1, 42), nullptr);
    EXPECT_EQ(app.FindResourceByName(-1, vCString(u"font")), nullptr);
    EXPECT_EQ(app.FindResourceByName(5, vCString(u"font")), inFive);
    EXPECT_EQ(app.FindResource(-1, 43), inTwo);
    EXPECT_EQ(app.FindResource(6, 43), nullptr);
    EXPECT_EQ(app.FindResource(-2, 43), nullptr);
}
