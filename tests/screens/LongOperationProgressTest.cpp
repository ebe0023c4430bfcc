// Long opens and saves in the whole painting application with the program's view layer on a headless
// screen: the open or save runs as a document job whose reading or writing the backbone does on the
// main thread, and the view layer, listening to the progress reports, shows a panel with the report's
// title and fraction and has the display answer the window at each show and update. A clock that moves
// on at every reading stands for the work's time, so the reports come by the work done, never by the
// machine's speed. What the tests give the display from inside a report (a press, a shortcut, a close
// request) is what a painter would give meanwhile.
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CTimer.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCProgress.h>
#include <host/HostKeys.h>
#include <programs/pinxora/ViewLayer.h>
#include <screens/CProgressPanel.h>
#include <screens/ScreenClasses.h>
#include <ui/managers/CPX3DocumentJobs.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/ManualClock.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// Counts the keys and text that reach the program's keyboard, and passes them on to it.
class CountingKeys : public host::KeyResponder {
public:
    explicit CountingKeys(host::KeyResponder* next)
        : m_next(next)
    {
    }
    void KeyDown(const host::KeyInput& input) override
    {
        ++heard;
        m_next->KeyDown(input);
    }
    void KeyUp(const host::KeyInput& input) override
    {
        ++heard;
        m_next->KeyUp(input);
    }
    void TextTyped(std::u16string_view text, host::KeyModifiers modifiers) override
    {
        ++heard;
        m_next->TextTyped(text, modifiers);
    }
    bool WantsText() override { return m_next->WantsText(); }
    void ModifiersChanged(host::KeyModifiers held) override { m_next->ModifiersChanged(held); }

    int heard { 0 };

private:
    host::KeyResponder* m_next;
};

// What the window showed at one progress message, seen after the view layer has handled it.
struct Seen {
    uint32_t id;
    bool panelShown;
    std::string title;
    std::string reporterTitle;
    float fraction;
    uint64_t frames;
    uint64_t answers;
    uint32_t fillPixel; // the frame's pixel inside the bar's filled part (0 when it has none)
};

// Listens after the view layer (it registers later) and records what the window shows; the action, when
// set, runs once at the first update.
class Watcher : public vCCmdTarget {
public:
    Watcher(host::HeadlessDisplay& display, const ProgramViewLayer& views)
        : m_display(display)
        , m_views(views)
    {
    }
    int32_t OnCommand(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        if (id < vCProgress::kMessageBegin || id > vCProgress::kMessageEnd)
            return 0;
        const CProgressPanel& panel = m_views.ProgressView();
        Seen seen { id, panel.IsShown(), panel.GetTitle().ToUTF8(),
            reinterpret_cast<const vCProgress*>(sender)->GetTitle().ToUTF8(), panel.GetFraction(),
            m_display.FrameCount(), m_display.WindowAnswers(), 0 };
        if (panel.IsShown() && panel.GetFraction() > 0.05f) {
            const host::Rect frame = panel.Frame();
            const host::Rect filled = panel.FilledRect();
            const float s = m_display.GetScreen().scale;
            seen.fillPixel = m_display.PixelAt(static_cast<int>((frame.x + filled.x + 2) * s),
                static_cast<int>((frame.y + filled.y + filled.height / 2) * s));
        }
        messages.push_back(seen);
        if (id == vCProgress::kMessageUpdate && action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
        return 0;
    }
    int Count(uint32_t id) const
    {
        int n = 0;
        for (const Seen& seen : messages)
            n += seen.id == id ? 1 : 0;
        return n;
    }

    std::vector<Seen> messages;
    std::function<void()> action;

private:
    host::HeadlessDisplay& m_display;
    const ProgramViewLayer& m_views;
};

bool NearColour(uint32_t pixel, const host::Color& colour)
{
    auto near = [](uint32_t channel, float value) {
        return std::abs(static_cast<int>(channel) - std::lround(value * 255)) <= 2;
    };
    return near((pixel >> 16) & 0xFF, colour.red) && near((pixel >> 8) & 0xFF, colour.green)
        && near(pixel & 0xFF, colour.blue);
}

class LongOperationProgress : public ::testing::Test {
protected:
    static constexpr int32_t kSide = 2048;

    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_EQ(RegisterScreenClasses(), kResultOK);
        views.Start();
        ASSERT_NE(views.Jobs(), nullptr);
        manager = dynamic_cast<CPX3UIManager*>(session.app.GetUIManager());
        ASSERT_NE(manager, nullptr);
        session.display.SetKeyResponder(&keys);
        ASSERT_EQ(session.app.AddMessageListener(&watcher), kResultOK);
    }
    void TearDown() override
    {
        session.app.RemoveMessageListener(&watcher);
        RunJobs();
        session.display.SetKeyResponder(nullptr);
        views.Finish();
    }

    // Time passes as in the window: due timers and posted tasks, then the idle call.
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            session.display.AdvanceTime(kTick);
            session.display.Loop().RunPending();
            (void)session.app.OnIdle(0);
        }
    }
    // Runs the document jobs to their ends, as the program's idle calls do, with the work's clock.
    void RunJobs()
    {
        EXPECT_TRUE(session.RunLoopUntil([this] { return !manager || !manager->IsDocumentJobRunning(); }))
            << "a document job never ended";
        session.display.Loop().RunPending();
    }
    // A new painting of kSide x kSide whose layer is painted in bands of changing colour.
    void PaintLargePainting()
    {
        ASSERT_EQ(session.startHost.NewPainting(&session.app, kSide, kSide, vCString(u"Large"), 0), kResultOK);
        auto* layer = dynamic_cast<CLayer*>(session.Canvas()->GetLayerManager()->GetLayerAt(0));
        ASSERT_NE(layer, nullptr);
        for (int32_t top = 0; top < kSide; top += 16) {
            const vCRect band { 0, top, kSide, top + 16 };
            CPaintCellNav nav(layer->GetCellMap(), &band);
            const PaintCell cell { 0xFF000000u | static_cast<uint32_t>(top * 2654435761u >> 8), 900, 0x40, 0 };
            nav.FillRect(&cell);
        }
    }
    // The large painting saved as "Large.ptg" in the paintings (its path in *target), then a new, small
    // painting open in its place.
    void SaveLargePaintingAndStartASmallOne(vCString* target)
    {
        PaintLargePainting();
        ASSERT_EQ(target->SetFromUTF8(session.PaintingsFolder() + "Large.ptg"), kResultOK);
        ASSERT_EQ(session.startHost.SavePainting(&session.app, *target), kResultOK);
        ASSERT_EQ(session.startHost.NewPainting(&session.app, 640, 480, vCString(u"Small"), 0), kResultOK);
    }
    // The open painting saved by a document job, as the program's saves run; the job's result.
    int32_t SaveAsJob(const std::string& path)
    {
        int32_t result = -1;
        bool done = false;
        vCString target;
        EXPECT_EQ(target.SetFromUTF8(path), kResultOK);
        views.Jobs()->RunDocumentJob([this, target] { return session.startHost.SavePainting(&session.app, target); },
            [&](int32_t r) {
                result = r;
                done = true;
            });
        EXPECT_TRUE(session.RunLoopUntil([&done] { return done; })) << "the save's job never ended";
        return result;
    }
    // What every long operation must show: the panel from the show on with the reporter's title, a
    // fraction that grows, the frame with the bar's fill, frames presented and the window answered at
    // every show and update; nothing of it after the end.
    void ExpectProgressShown()
    {
        ASSERT_GE(watcher.Count(vCProgress::kMessageShow), 1);
        ASSERT_GE(watcher.Count(vCProgress::kMessageUpdate), 3) << "too few reports for a large painting";
        float last = -1;
        uint64_t frames = 0, lastFrames = 0, answers = 0;
        bool filled = false;
        int shown = 0;
        for (const Seen& seen : watcher.messages) {
            if (seen.id == vCProgress::kMessageShow || seen.id == vCProgress::kMessageUpdate) {
                if (!seen.panelShown)
                    continue; // a reporter inside the one the panel shows
                ++shown;
                EXPECT_FALSE(seen.title.empty());
                EXPECT_EQ(seen.title, seen.reporterTitle);
                EXPECT_GE(seen.fraction, last);
                last = seen.fraction;
                EXPECT_GT(seen.answers, answers) << "the window was not answered at a report";
                answers = seen.answers;
                // A frame is presented when the panel changed (a fraction the bar shows the same way
                // draws nothing new).
                if (frames == 0)
                    frames = seen.frames;
                lastFrames = seen.frames;
                if (seen.fillPixel)
                    filled = filled || NearColour(seen.fillPixel, CProgressPanel::kFillColour);
            }
        }
        EXPECT_GE(shown, 3);
        EXPECT_GE(lastFrames, frames + 2) << "too few frames presented during the operation";
        EXPECT_GT(last, 0.5f);
        EXPECT_TRUE(filled) << "the frame never showed the bar's fill";
        EXPECT_FALSE(views.ProgressView().IsShown());
        EXPECT_FALSE(session.display.InOperation());
    }

    AdvancingClock clock; // first: it outlives every reader of it
    TempDir home;
    WholeSession session { home.Path() };
    ProgramViewLayer views { session.display, session.app, session.startHost };
    CountingKeys keys { views.Keyboard() };
    Watcher watcher { session.display, views };
    CPX3UIManager* manager { nullptr };
};

} // namespace

// The file menu's open of a large painting: the panel shows its progress and the window is answered,
// while a press, a drag and Ctrl+Z given during the read are dropped: nothing reaches the keyboard,
// nothing is painted, and once the open is over the same input works again.
TEST_F(LongOperationProgress, AnOpenShowsProgressAndDropsTheInputGivenMeanwhile)
{
    vCString target;
    SaveLargePaintingAndStartASmallOne(&target);
    Pass(0.2);
    watcher.messages.clear();

    host::HeadlessDisplay& display = session.display;
    int touchesDuring = -1;
    watcher.action = [&] {
        display.Down(1, { 500, 400 });
        touchesDuring = static_cast<int>(display.TouchCount());
        display.Move(1, { 600, 450 });
        display.Move(1, { 700, 500 });
        display.Up(1, { 700, 500 });
        display.KeyDown(host::keys::kControl);
        display.PressKey('z');
        display.KeyUp(host::keys::kControl);
        display.Type("a");
    };
    {
        ClockScope work(&clock);
        const vCFRef file { target };
        ASSERT_EQ(manager->OpenPaintingFile(&file, 1), kResultOK);
        RunJobs();
    }
    ASSERT_EQ(session.Canvas()->GetWidth(), kSide);
    ExpectProgressShown();
    EXPECT_EQ(touchesDuring, 0) << "a finger given during the open was taken";
    EXPECT_EQ(keys.heard, 0) << "a key given during the open reached the program";
    Pass(1.0);
    EXPECT_EQ(session.Modified(), 0) << "a press given during the open painted";
    EXPECT_EQ(display.TouchCount(), 0u);

    // After the open, the same input reaches the program again.
    display.PressKey('z');
    EXPECT_GT(keys.heard, 0);
    display.Down(1, { 500, 400 });
    for (int i = 1; i <= 10; ++i) {
        Pass(kTick);
        display.Move(1, { 500.0f + 20 * i, 400.0f + 10 * i });
    }
    display.Up(1, { 700, 500 });
    Pass(0.3);
    session.WaitForStrokeEnd();
    EXPECT_EQ(session.Modified(), 1) << "a drag after the open did not paint";
}

// A close request given during the open is kept: the open goes on to its end (reports keep coming and
// the chosen painting opens), and the close stands once it is over.
TEST_F(LongOperationProgress, ACloseRequestedDuringAnOpenStandsOnceTheOpenIsOver)
{
    vCString target;
    SaveLargePaintingAndStartASmallOne(&target);
    watcher.messages.clear();

    size_t requestedAt = 0;
    watcher.action = [&] {
        session.display.RequestClose();
        requestedAt = watcher.messages.size();
    };
    {
        ClockScope work(&clock);
        const vCFRef file { target };
        ASSERT_EQ(manager->OpenPaintingFile(&file, 1), kResultOK);
        RunJobs();
    }
    ASSERT_GT(requestedAt, 0u);
    EXPECT_GT(watcher.messages.size(), requestedAt + 1) << "the open stopped at the close request";
    EXPECT_EQ(session.Canvas()->GetWidth(), kSide);
    EXPECT_EQ(session.Canvas()->GetHeight(), kSide);
    EXPECT_TRUE(session.display.IsCloseRequested());
    EXPECT_EQ(session.app.GetErrorReporter().Alerts().size(), 0u);
}

// A reporter outside a document job, as a stroke's or a layer command's own work makes amid the
// painter's input, neither holds the input nor answers the window: a finger that moves while it reports
// goes on with its stroke (holding the input there once cut the end off a quick stroke).
TEST_F(LongOperationProgress, AReporterOutsideADocumentJobLeavesTheInputAlone)
{
    host::HeadlessDisplay& display = session.display;
    display.Down(1, { 500, 400 });
    watcher.messages.clear();
    const uint64_t answers = display.WindowAnswers();
    bool held = true;
    watcher.action = [&] {
        held = display.InOperation();
        display.Move(1, { 600, 450 });
    };
    {
        ClockScope work(&clock);
        vCProgress busy(10, vCString(u"Busy"), 0);
        for (int i = 0; i < 10; ++i)
            (void)busy.Step(1);
    }
    display.Loop().RunPending();
    ASSERT_GE(watcher.Count(vCProgress::kMessageUpdate), 1);
    EXPECT_FALSE(held) << "the input was held for a reporter outside a document job";
    EXPECT_EQ(display.WindowAnswers(), answers);
    for (const Seen& seen : watcher.messages)
        EXPECT_FALSE(seen.panelShown);
    EXPECT_EQ(display.TouchCount(), 1u) << "the finger's stroke was cancelled";
    display.Up(1, { 600, 450 });
}

// A save of a large painting, run as the program runs its saves, shows its progress the same way.
TEST_F(LongOperationProgress, ASaveShowsProgressAndAnswersTheWindow)
{
    PaintLargePainting();
    watcher.messages.clear();
    int32_t result = -1;
    {
        ClockScope work(&clock);
        result = SaveAsJob(session.PaintingsFolder() + "Saved.ptg");
    }
    EXPECT_EQ(result, kResultOK);
    ExpectProgressShown();
}
