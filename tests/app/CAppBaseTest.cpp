#include <app/CAppBase.h>

#include <foundation/CSound.h>
#include <foundation/CSoundVoice.h>
#include <foundation/CThreadPool.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <foundation/vCResourceObject.h>
#include <host/HostAudio.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/ManualClock.h>
#include <tests/support/WAVBytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every OnCommand call lands in one shared log as "<name>", and the target answers with its value.
struct CallLog {
    std::vector<std::string> calls;
};

class LoggingTarget : public vCCmdTarget {
public:
    LoggingTarget(CallLog* log, std::string name, int32_t answer)
        : m_log(log)
        , m_name(std::move(name))
        , m_answer(answer)
    {
    }
    int32_t OnCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override
    {
        m_log->calls.push_back(m_name);
        if (onCall)
            onCall();
        return m_answer;
    }
    std::function<void()> onCall;

private:
    CallLog* m_log;
    std::string m_name;
    int32_t m_answer;
};

// An application whose own command hook is logged too.
class LoggingApp : public CAppBase {
public:
    explicit LoggingApp(CallLog* log)
        : m_log(log)
    {
    }
    int32_t OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c) override
    {
        m_log->calls.push_back("app");
        last = { id, a, b, c };
        return answer;
    }
    int32_t answer { 0 };
    struct {
        uint32_t id;
        PXMsgWord a, b, c;
    } last {};

private:
    CallLog* m_log;
};

} // namespace

TEST(CAppBase, ConstructionMakesItTheGlobalApplicationAndDestructionUndoesIt)
{
    ASSERT_EQ(GetGlobalApp(), nullptr);
    vCCmdTarget ui;
    {
        CAppBase app;
        EXPECT_EQ(GetGlobalApp(), &app);
        EXPECT_TRUE(IsMainThread());
        SetUITarget(&ui);
        EXPECT_EQ(app.GetStartState(), 0);
        EXPECT_EQ(app.GetAppCode(), 0x3F3F3F3Fu);
        EXPECT_EQ(app.IsRunning(), 0);
        EXPECT_EQ(app.IsQuitRequested(), 0);
        // The application owns the pool that job counters find, with one worker per processor (at
        // least one, at most 20): more threads than processors only cost starting and joining them.
        ASSERT_NE(app.GetThreadPool(), nullptr);
        EXPECT_EQ(CThreadPool::AppPool(), app.GetThreadPool());
        const int32_t processors = static_cast<int32_t>(std::thread::hardware_concurrency());
        EXPECT_EQ(app.GetThreadPool()->MaxThreads(), std::clamp(processors, 1, CAppBase::kMaxWorkers));
        EXPECT_EQ(app.GetResourceFolderName(), vCString(u"Resources"));
        EXPECT_EQ(app.GetResourceFileName(), vCString(u"system.vrf"));
        EXPECT_EQ(app.GetStringFileName(), vCString(u"system.vsf"));
        EXPECT_TRUE(app.GetAltBaseFolder().IsEmpty());
        EXPECT_EQ(app.GetBaseFolder()[app.GetBaseFolder().Length() - 1], u'/');
    }
    EXPECT_EQ(GetGlobalApp(), nullptr);
    EXPECT_EQ(CThreadPool::AppPool(), nullptr);
    // A send after the application has gone must not reach a destroyed interface.
    EXPECT_EQ(GetUITarget(), nullptr);
}

TEST(CAppBase, StartTimerRecordsTheConstructionTime)
{
    ManualClock clock(5);
    ClockScope scope(&clock);
    {
        CAppBase app;
        clock.AdvanceMs(120);
        EXPECT_EQ(app.GetStartTimer().GetStartMs(), 5u);
        EXPECT_EQ(app.GetStartTimer().GetElapsedMs(), 120u);
    }
}

TEST(CAppBase, BroadcastAsksTheApplicationThenTheListenersAndStopsAtTheFirstAnswer)
{
    struct Case {
        int32_t appAnswer;
        int32_t firstAnswer;
        int32_t secondAnswer;
        int32_t expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, { "app", "first", "second" } },
        { 7, 1, 1, 7, { "app" } },
        { 0, 5, 6, 5, { "app", "first" } },
        { 0, 0, -1, -1, { "app", "first", "second" } },
    };
    for (const Case& c : cases) {
        CallLog log;
        LoggingApp app(&log);
        LoggingTarget first(&log, "first", c.firstAnswer);
        LoggingTarget second(&log, "second", c.secondAnswer);
        ASSERT_EQ(app.AddMessageListener(&first), kResultOK);
        ASSERT_EQ(app.AddMessageListener(&second), kResultOK);
        app.answer = c.appAnswer;
        EXPECT_EQ(app.BroadcastMessage(0xF0000003, 1, 2, 3), c.expected);
        EXPECT_EQ(log.calls, c.calls);
        EXPECT_EQ(app.last.id, 0xF0000003u);
        EXPECT_EQ(app.last.a, 1);
        EXPECT_EQ(app.last.c, 3);
    }
}

TEST(CAppBase, ListenersRegisteredTwiceAreAskedTwiceAndRemovedOneAtATime)
{
    CallLog log;
    LoggingApp app(&log);
    LoggingTarget a(&log, "a", 0);
    LoggingTarget b(&log, "b", 0);
    ASSERT_EQ(app.AddMessageListener(&a), kResultOK);
    ASSERT_EQ(app.AddMessageListener(&b), kResultOK);
    ASSERT_EQ(app.AddMessageListener(&a), kResultOK);
    EXPECT_EQ(app.AddMessageListener(nullptr), 6);
    EXPECT_EQ(kResultOK, app.BroadcastMessage(1, 0, 0, 0));
    EXPECT_EQ(log.calls, std::vector<std::string>({ "app", "a", "b", "a" }));

    log.calls.clear();
    app.RemoveMessageListener(&a);
    app.RemoveMessageListener(&a);
    app.RemoveMessageListener(&a); // absent: nothing happens
    EXPECT_EQ(kResultOK, app.BroadcastMessage(1, 0, 0, 0));
    EXPECT_EQ(log.calls, std::vector<std::string>({ "app", "b" }));
}

TEST(CAppBase, ListenersThatChangeTheHubDuringABroadcastAreHandledSafely)
{
    CallLog log;
    LoggingApp app(&log);
    LoggingTarget a(&log, "a", 0);
    LoggingTarget b(&log, "b", 0);
    LoggingTarget c(&log, "c", 0);
    LoggingTarget late(&log, "late", 0);
    ASSERT_EQ(app.AddMessageListener(&a), kResultOK);
    ASSERT_EQ(app.AddMessageListener(&b), kResultOK);
    ASSERT_EQ(app.AddMessageListener(&c), kResultOK);
    // a removes b and c and adds a newcomer: the walk goes by index within the count taken at the
    // start, so it must stop at the end of what is left and never read past it.
    a.onCall = [&] {
        app.RemoveMessageListener(&b);
        app.RemoveMessageListener(&c);
        EXPECT_EQ(kResultOK, app.AddMessageListener(&late));
    };
    EXPECT_EQ(app.BroadcastMessage(1, 0, 0, 0), 0);
    EXPECT_EQ(log.calls, std::vector<std::string>({ "app", "a", "late" }));
    a.onCall = nullptr;

    log.calls.clear();
    EXPECT_EQ(kResultOK, app.BroadcastMessage(1, 0, 0, 0));
    EXPECT_EQ(log.calls, std::vector<std::string>({ "app", "a", "late" }));
}

TEST(CAppBase, ProgressReportsReachTheListeners)
{
    ManualClock clock(5);
    ClockScope scope(&clock);
    {
        CallLog log;
        LoggingApp app(&log);
        std::vector<uint32_t> ids;
        struct IdTarget : vCCmdTarget {
            std::vector<uint32_t>* ids;
            int32_t OnCommand(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord) override
            {
                ids->push_back(id);
                return id == vCProgress::kMessageShow ? 1 : 0;
            }
        } listener;
        listener.ids = &ids;
        ASSERT_EQ(app.AddMessageListener(&listener), kResultOK);
        {
            vCProgress progress(10, vCString(u"Loading"), 0);
            clock.AdvanceMs(200);
            EXPECT_EQ(progress.Step(1), 1); // the listener cancels at the show
            EXPECT_EQ(progress.Step(1), 4);
        }
        EXPECT_EQ(ids, std::vector<uint32_t>({ 0xF1000300, 0xF1000301, 0xF1000303 }));
    }
}

TEST(CAppBase, CursorStateIsSavedOnceAndRestoredByTheMatchingPop)
{
    CAppBase app;
    // A pop without a push changes nothing.
    app.PopCursorState();
    EXPECT_EQ(app.IsCursorVisible(), 1);
    EXPECT_EQ(app.PushCursorState(), 1);
    EXPECT_EQ(app.PushCursorState(), 1); // second push keeps the first state
    app.PopCursorState();
    app.PopCursorState(); // nothing left to pop
    EXPECT_EQ(app.IsCursorVisible(), 1);
    EXPECT_EQ(app.IsWidgetCursorVisible(), 0);
    EXPECT_EQ(app.GetPointerShape(), 0);
}

TEST(CAppBase, PlatformQueriesAnswerAsThisPlatformDoes)
{
    CAppBase app;
    EXPECT_EQ(app.IsShiftDown(), 0);
    EXPECT_EQ(app.IsCommandDown(), 0);
    EXPECT_EQ(app.IsAltDown(), 0);
    EXPECT_EQ(app.IsControlDown(), 0);
    EXPECT_EQ(app.SetPointerPosition({ 12, 34 }), kResultOK);
    vCPoint where;
    app.GetPointerPosition(where);
    EXPECT_EQ(where.x, 12);
    EXPECT_EQ(where.y, 34);
    app.StartRunning();
    EXPECT_EQ(app.IsRunning(), 1);
    app.StopRunning();
    EXPECT_EQ(app.IsRunning(), 0);
    app.Quit();
    EXPECT_EQ(app.IsQuitRequested(), 1);
    app.SetAppCode('AXNP');
    EXPECT_EQ(app.GetAppCode(), static_cast<uint32_t>('AXNP'));
    EXPECT_EQ(app.StartServices(), kResultOK);
    EXPECT_GE(app.GetProcessorCount(), 0);
    // Start-up sets the worker count to the processors, at least one, and switches threading on.
    EXPECT_EQ(g_nWorkerCount, std::max(1, app.GetProcessorCount()));
    EXPECT_EQ(g_fThreading, 1);
}

TEST(CAppBase, PoolsOwnTheirObjectsAndSearchingAllSkipsTheFontPool)
{
    std::vector<int> deleted;
    struct Tracked : vCResourceObject {
        std::vector<int>* deleted { nullptr };
        int tag { 0 };
        ~Tracked() override { deleted->push_back(tag); }
    };
    {
        CAppBase app;
        EXPECT_EQ(app.GetResourcePool(-1), nullptr);
        EXPECT_EQ(app.GetResourcePool(6), nullptr);
        for (int pool = 0; pool < CAppBase::kResourcePoolCount; ++pool) {
            Tracked* object = PXNew<Tracked>();
            object->deleted = &deleted;
            object->tag = pool;
            object->SetID(100);
            object->SetName(vCString(u"same"));
            ASSERT_EQ(app.GetResourcePool(pool)->Add(object), 0);
        }
        Tracked* fontOnly = PXNew<Tracked>();
        fontOnly->deleted = &deleted;
        fontOnly->tag = 50;
        fontOnly->SetID(200);
        ASSERT_EQ(app.GetResourcePool(5)->Add(fontOnly), 0);

        EXPECT_EQ(app.FindResource(-1, 100), app.GetResourcePool(0)->GetAt(0));
        EXPECT_EQ(app.FindResourceByName(3, vCString(u"same")), app.GetResourcePool(3)->GetAt(0));
        EXPECT_EQ(app.FindResource(-1, 200), nullptr);
        EXPECT_EQ(app.FindResource(5, 200), fontOnly);
    }
    // Pools are emptied 0 to 5 in order when the application goes.
    EXPECT_EQ(deleted, std::vector<int>({ 0, 1, 2, 3, 4, 5, 50 }));
}

TEST(CAppBase, BaseFolderEndsInExactlyOneSlash)
{
    struct Case {
        const char16_t* bundle;
        const char16_t* expected;
    };
    const Case cases[] = {
        { u"/apps/Pinxora.app", u"/apps/Pinxora.app/AppResources/" },
        { u"/apps/Pinxora.app/", u"/apps/Pinxora.app//AppResources/" },
        { u"", u"/AppResources/" },
    };
    for (const Case& c : cases) {
        vCString out;
        ASSERT_EQ(CAppBase::MakeBaseFolder(vCString(c.bundle), out), kResultOK);
        EXPECT_EQ(out, vCString(c.expected));
    }
}

namespace {

// A pooled sound that notes, as the pools free it, how many voices the application still plays and
// whether the device still mixes.
class WatchedSound : public CSound {
public:
    ~WatchedSound() override
    {
        if (vCAppServices* app = GetGlobalApp()) {
            voicesLeft = app->GetSoundVoices()->GetCount();
        }
        deviceRunning = device && device->IsRunning();
    }
    static inline int32_t voicesLeft = -1;
    static inline bool deviceRunning = true;
    static inline host::AudioDevice* device = nullptr;
};

} // namespace

// At exit the voices stop and the device stops mixing before the resource pools free the sounds.
TEST(CAppBaseTest, SoundVoicesStopBeforeThePoolsFreeTheirSounds)
{
    host::NullAudio device(host::AudioFormat { 22050, 2 });
    WatchedSound::device = &device;
    WAVBytes wav;
    wav.samples.assign(40000, 7);
    {
        CAppBase app;
        app.GetSoundVoices()->SetDevice(&device);
        auto* sound = PXNew<WatchedSound>();
        FileInMemory file(wav.Build());
        ASSERT_EQ(sound->LoadWAV(file.Stream()), kResultOK);
        ASSERT_EQ(app.GetResourcePool(0)->Add(sound), kResultOK);
        ASSERT_GE(sound->Play(0), 0);
        ASSERT_GE(sound->Play(3), 0);
        ASSERT_TRUE(device.Pump(256)) << "the voices play";
        ASSERT_EQ(app.GetSoundVoices()->GetCount(), 2);
    }
    EXPECT_EQ(WatchedSound::voicesLeft, 0);
    EXPECT_FALSE(WatchedSound::deviceRunning);
    WatchedSound::device = nullptr;
}

// Once the last sound has played, the mix asks for an idle call at once and that call stops the device,
// so a program that played a sound has no audio thread left waking for silence.
TEST(CAppBaseTest, TheIdleCallAfterTheLastSoundStopsTheDevice)
{
    host::NullAudio device(host::AudioFormat { 22050, 2 });
    WAVBytes wav;
    wav.samples.assign(3000, 7);
    CAppBase app;
    app.GetSoundVoices()->SetDevice(&device);
    std::vector<double> requests;
    app.SetIdleRequestHandler([&requests](double seconds) { requests.push_back(seconds); });
    CSound sound;
    FileInMemory file(wav.Build());
    ASSERT_EQ(sound.LoadWAV(file.Stream()), kResultOK);
    ASSERT_GE(sound.Play(0), 0);
    for (int32_t i = 0; i < 40 && requests.empty(); ++i)
        ASSERT_TRUE(device.Pump(512));
    ASSERT_EQ(requests, std::vector<double> { 0.0 });
    EXPECT_TRUE(device.IsRunning());
    (void)app.OnIdle(0); // not running: 2, after the device check
    EXPECT_FALSE(device.IsRunning());
    sound.Stop();
}
