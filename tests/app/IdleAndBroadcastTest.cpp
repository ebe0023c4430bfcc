/*
 * Checks the order in which an application object hands out idle ticks, broadcasts, quit steps and
 * jobs. The logging window, target and application append their names to one shared log and return
 * preset answers, so a test compares the whole call sequence as well as the result. In ticks and
 * broadcasts a nonzero answer ends the round and becomes its result. The window list and the main
 * window pointer are reached through free functions and outlast a single application object, so
 * tests leave the list empty and the pointer null.
 */
#include <app/CAppMac.h>
#include <app/CAppWindow.h>
#include <app/CHCRApp.h>
#include <app/CWindowBase.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A window that logs its heartbeat and its tree's answer to broadcasts, and deletes itself on Close.
class LoggingWindow : public CAppWindow {
public:
    // The log may be null only for a window whose Idle, HandleRootMessage and Close are not
    // called, since each of them writes to it unchecked.
    LoggingWindow(Log* log, std::string name, int32_t idleAnswer = 0, int32_t treeAnswer = 0)
        : m_log(log)
        , m_name(std::move(name))
        , m_idleAnswer(idleAnswer)
        , m_treeAnswer(treeAnswer)
    {
    }
    int32_t Idle() override
    {
        m_log->push_back(m_name);
        return m_idleAnswer;
    }
    int32_t HandleRootMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override
    {
        m_log->push_back(m_name + " tree");
        return m_treeAnswer;
    }
    int32_t Close() override
    {
        // The entry is written first because the delete below ends the life of m_log and m_name. A
        // window that gets closed must therefore come from PXNew; closing one that lives on the
        // stack would free memory PXNew did not hand out.
        m_log->push_back("close " + m_name);
        PXDelete(this);
        return 0;
    }

private:
    Log* m_log;
    std::string m_name;
    int32_t m_idleAnswer;
    int32_t m_treeAnswer;
};

// A listener for broadcasts: answering 0 lets the message travel on, anything else stops it here.
class LoggingTarget : public vCCmdTarget {
public:
    LoggingTarget(Log* log, std::string name, int32_t answer)
        : m_log(log)
        , m_name(std::move(name))
        , m_answer(answer)
    {
    }
    int32_t OnCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override
    {
        m_log->push_back(m_name);
        return m_answer;
    }

private:
    Log* m_log;
    std::string m_name;
    int32_t m_answer;
};

// An application whose own idle work and command hook are logged.
template<typename Base> class LoggingApp : public Base {
public:
    explicit LoggingApp(Log* log)
        : m_log(log)
    {
    }
    int32_t OnAppIdle() override
    {
        m_log->push_back("app idle");
        return appIdleAnswer;
    }
    int32_t OnCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override
    {
        m_log->push_back("app");
        return commandAnswer;
    }
    void OnPreQuit() override { m_log->push_back("pre-quit"); }
    int32_t ProcessPendingEvents() override
    {
        // Stands in for the real event pump, so Run can be tested without waiting for input; a
        // nonzero pendingAnswer makes Run give up with that value.
        m_log->push_back("events");
        return pendingAnswer;
    }
    // Drops the thread pool, as when it could not be made.
    void DropThreadPool()
    {
        // The shared pointer is cleared before the pool is deleted, so nothing can look up a freed
        // pool. The member is nulled afterwards so the application does not use or delete it
        // again.
        CThreadPool::SetAppPool(nullptr);
        PXDelete(this->m_pThreadPool);
        this->m_pThreadPool = nullptr;
    }
    int32_t appIdleAnswer { 0 };
    int32_t commandAnswer { 0 };
    int32_t pendingAnswer { 0 };

private:
    Log* m_log;
};

} // namespace

TEST(IdleTick, DoesNothingUntilTheApplicationRuns)
{
    Log log;
    // StartRunning is deliberately not called here, so the tick answers 2 before it asks the
    // application or the window.
    LoggingApp<CAppBase> app(&log);
    LoggingWindow* window = PXNew<LoggingWindow>(&log, "main");
    SetMainWindow(window);
    EXPECT_EQ(app.OnIdle(0), 2);
    EXPECT_TRUE(log.empty());
    // The base pump turns the not-running answer into 0; the platform's pumps nothing.
    EXPECT_EQ(app.PumpEvents(), kResultOK);
    EXPECT_TRUE(log.empty());
    window->Close();
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(IdleTick, RunsTheApplicationsWorkThenEveryWindowInListOrder)
{
    struct Case {
        const char* what;
        int32_t appIdle;
        bool mainWindow;
        int32_t firstAnswer;
        int32_t expected;
        Log log;
    };
    // With a first answer of 3 the tick returns 3 and "second" and "third" get no turn. Without a
    // main window all three are skipped although they are in the list.
    const Case cases[] = {
        { "all quiet", 0, true, 0, 0, { "app idle", "first", "second", "third" } },
        { "application busy", 7, true, 0, 7, { "app idle" } },
        { "no main window", 0, false, 0, 0, { "app idle" } },
        { "a window answers", 0, true, 3, 3, { "app idle", "first" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        LoggingApp<CAppBase> app(&log);
        app.StartRunning();
        app.appIdleAnswer = c.appIdle;
        // Construction registers the windows, so the order of these declarations is the list order
        // the expected logs depend on.
        LoggingWindow first(&log, "first", c.firstAnswer);
        LoggingWindow second(&log, "second");
        LoggingWindow third(&log, "third");
        // The main window is the second in the list, which shows that it only enables the window
        // round and does not go first.
        if (c.mainWindow)
            SetMainWindow(&second);
        EXPECT_EQ(app.OnIdle(0), c.expected);
        EXPECT_EQ(log, c.log);
        SetMainWindow(nullptr);
    }
    EXPECT_EQ(GetWindowList().GetCount(), 0);
}

TEST(Broadcast, ReachesTheApplicationTheListenersThenTheMainWindowsTree)
{
    struct Case {
        int32_t app;
        int32_t listener;
        int32_t tree;
        int32_t expected;
        Log log;
    };
    // The earliest nonzero answer wins: with 0, 4 and 9 the listener's 4 is returned and the tree
    // holding 9 is not asked.
    const Case cases[] = {
        { 0, 0, 0, 0, { "app", "listener", "main tree" } },
        { 0, 0, 9, 9, { "app", "listener", "main tree" } },
        { 0, 4, 9, 4, { "app", "listener" } },
        { 2, 4, 9, 2, { "app" } },
    };
    for (const Case& c : cases) {
        Log log;
        LoggingApp<CAppBase> app(&log);
        app.commandAnswer = c.app;
        LoggingTarget listener(&log, "listener", c.listener);
        ASSERT_EQ(app.AddMessageListener(&listener), kResultOK);
        // Registered but not the main window, so its tree must stay out of every expected log.
        LoggingWindow other(&log, "other");
        LoggingWindow main(&log, "main", 0, c.tree);
        SetMainWindow(&main);
        EXPECT_EQ(app.BroadcastMessage(0xF1000301, 0, 0, 0), c.expected);
        EXPECT_EQ(log, c.log);
        SetMainWindow(nullptr);
    }
}

TEST(Broadcast, ThePaintingApplicationAsksNobodyBeforeItsMainWindowExists)
{
    Log log;
    LoggingApp<CHCRApp> app(&log);
    LoggingTarget listener(&log, "listener", 5);
    ASSERT_EQ(app.AddMessageListener(&listener), kResultOK);
    // Not even the application's own OnCommand runs here, which the empty log proves; the
    // listener's 5 arrives only once a main window is set.
    EXPECT_EQ(app.BroadcastMessage(1, 0, 0, 0), 0);
    EXPECT_TRUE(log.empty());
    LoggingWindow main(&log, "main");
    SetMainWindow(&main);
    EXPECT_EQ(app.BroadcastMessage(1, 0, 0, 0), 5);
    EXPECT_EQ(log, Log({ "app", "listener" }));
    SetMainWindow(nullptr);
}

TEST(Windows, RegisterAndUnregisterWithTheWindowList)
{
    CAppBase app;
    Log log;
    {
        LoggingWindow a(&log, "a");
        LoggingWindow b(&log, "b");
        ASSERT_EQ(GetWindowList().GetCount(), 2);
        EXPECT_EQ(GetWindowList()[0], &a);
        // Removing takes every entry of the window.
        ASSERT_EQ(CAppBase::RegisterWindow(&a, 1), kResultOK);
        // Registering again does not check for duplicates: the list held a, b, a, and one removal
        // leaves just b.
        EXPECT_EQ(CAppBase::RegisterWindow(&a, 0), kResultOK);
        ASSERT_EQ(GetWindowList().GetCount(), 1);
        EXPECT_EQ(GetWindowList()[0], &b);
        EXPECT_EQ(kResultOK, CAppBase::RegisterWindow(&a, 1));
        SetMainWindow(&b);
    }
    EXPECT_EQ(GetWindowList().GetCount(), 0);
    // A main window that goes clears the pointer.
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(WindowList, AMainWindowThatGoesBeforeTheApplicationExistsLeavesNoPointer)
{
    {
        // A null log is enough, as this window is only built and destroyed.
        LoggingWindow early(nullptr, "early");
        SetMainWindow(&early);
    }
    CApp app;
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(Quit, ThePlatformClosesEveryWindowLastFirst)
{
    Log log;
    LoggingApp<CAppMac> app(&log);
    app.SetIdleThreadRunning(1);
    PXNew<LoggingWindow>(&log, "a");
    PXNew<LoggingWindow>(&log, "b");
    SetMainWindow(PXNew<LoggingWindow>(&log, "c"));
    app.Quit();
    // No "pre-quit" appears: Quit closes the windows and sets the flag, while the OnPreQuit call
    // comes from Run.
    EXPECT_EQ(log, Log({ "close c", "close b", "close a" }));
    EXPECT_EQ(GetWindowList().GetCount(), 0);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(app.IsQuitRequested(), 1);
    EXPECT_EQ(app.IsIdleThreadRunning(), 0);
}

TEST(Quit, RunStopsAtTheQuitFlagOrAtAFailure)
{
    {
        Log log;
        LoggingApp<CAppMac> app(&log);
        app.pendingAnswer = 6;
        app.SetIdleThreadRunning(1);
        EXPECT_EQ(app.Run(), 6);
        // The failure ends the loop right after the events, before any idle work and without the
        // pre-quit step.
        EXPECT_EQ(log, Log({ "events" }));
        EXPECT_EQ(app.IsIdleThreadRunning(), 0);
    }
    {
        Log log;
        LoggingApp<CAppMac> app(&log);
        // With the flag already set, Run leaves before pumping events, so only the pre-quit step
        // is logged.
        app.Quit();
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(log, Log({ "pre-quit" }));
    }
}

TEST(Jobs, RunInlineWhenThreadingIsOffAndOnThePoolOtherwise)
{
    // The job lambda captures nothing and gets no context pointer, so its counter has to be
    // static; the handler reaches its own counter through the context argument. Both are atomic
    // because pool threads write them.
    static std::atomic<int> calls { 0 };
    struct Context {
        std::atomic<int> handled { 0 };
    } context;
    auto job = [](uintptr_t arg) { calls += static_cast<int>(arg); };
    auto handler = [](void* ctx, uintptr_t arg) { static_cast<Context*>(ctx)->handled += static_cast<int>(arg); };

    Log log;
    LoggingApp<CAppBase> app(&log);
    int32_t saved = g_fThreading;
    ASSERT_EQ(app.RunJob(job, 2), kResultOK);
    ASSERT_EQ(app.RunHandlerJob(handler, &context, 3), kResultOK);
    // A successful result does not mean the job has finished, so the test polls, up to 500 times
    // with 2 ms sleeps. The limit turns a lost job into a failed expectation instead of a hang.
    for (int i = 0; i < 500 && (calls.load() != 2 || context.handled.load() != 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(context.handled.load(), 3);

    app.DropThreadPool();
    // Off and without a pool, jobs run on the calling thread: 2 + 5 gives 7 and 3 + 1 gives 4,
    // read with no waiting.
    g_fThreading = 0;
    EXPECT_EQ(app.RunJob(job, 5), kResultOK);
    EXPECT_EQ(calls.load(), 7); // ran before RunJob returned, without a pool
    EXPECT_EQ(app.RunHandlerJob(handler, &context, 1), kResultOK);
    EXPECT_EQ(context.handled.load(), 4);
    // Threading on with no pool gives an error result; there is no fall-back to running inline.
    g_fThreading = 1;
    EXPECT_EQ(app.RunJob(job, 1), kResultUnavailable);
    EXPECT_EQ(app.RunHandlerJob(handler, &context, 1), 22);
    // The flag is global, so later tests would otherwise inherit the changed value.
    g_fThreading = saved;
}

TEST(PlatformLayer, AnswersWithThePlatformsFixedResults)
{
    CHCRApp app;
    // Compares the bytes as they lie in memory, so the letters' order is checked rather than a
    // number.
    EXPECT_EQ(std::memcmp(&CHCRApp::kAppCode, "AXNP", 4), 0);
    EXPECT_EQ(app.GetAppCode(), CHCRApp::kAppCode);
    EXPECT_EQ(app.GetResourceFolderName(), vCString(u"Resources"));
    EXPECT_EQ(app.GetLargerScreenSide(), 1440);
    EXPECT_EQ(app.GetBackbone(), nullptr);
    EXPECT_EQ(app.GetUIManager(), nullptr);
    EXPECT_EQ(app.GetPenInput(), nullptr);
    EXPECT_EQ(app.GetScreenScale(), 1.0f);
    EXPECT_EQ(app.OnCloseRequest(), 2);
    // Without a display there is no clipboard: nothing is stored and there is no text to paste.
    EXPECT_EQ(app.SetClipboardText(vCString(u"x")), 2);
    vCString clip;
    EXPECT_EQ(app.GetClipboardText(clip), 2);
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_EQ(app.GetPixelUnderPointer(), 0xFF000000u);
    EXPECT_EQ(app.IsLeftButtonDown(), 0);
    EXPECT_EQ(app.OnAppIdle(), kResultOK);

    // The restored mode: entering takes RestoreMainWindow's answer, leaving its negation.
    EXPECT_EQ(app.IsRestoredMode(), 0);
    // The first toggle stores the answer 1, the second its negation 0, so two toggles lead back to
    // the start.
    app.ToggleRestoredMode();
    EXPECT_EQ(app.IsRestoredMode(), 1);
    app.ToggleRestoredMode();
    EXPECT_EQ(app.IsRestoredMode(), 0);
}
