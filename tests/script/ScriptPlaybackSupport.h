#pragma once

// Recording a session of the whole application as a painter paints it (through the touch pipeline), and
// playing a recording without a window in a fresh start of the application, each on its own home.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScreenClock.h>
#include <tests/support/TempDir.h>

#include <foundation/CThreadPool.h>
#include <foundation/vCCmdTarget.h>
#include <script/CScriptHeadlessRun.h>
#include <script/CScriptManager.h>
#include <script/ScriptCellDigest.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace playtest {

struct Recording {
    std::string text; // the recording file's bytes
    uint64_t digest { 0 }; // the painting's cells when the recording stopped
    bool painted { false };
};

struct Played {
    CScriptHeadlessRun::Outcome outcome { CScriptHeadlessRun::Outcome::NotAScript };
    uint64_t digest { 0 };
    std::string reports;
    uint64_t scriptMs { 0 };
};

// Stops the recording, detaches the recorder and gives back the recording file's bytes. The recording's
// lines reach the file when a call that wrote them returns; stopping flushes all.
inline std::string StopAndDetach(CScriptManager& scripts, CHCRBackbone* backbone, CPX3UIManager* ui)
{
    EXPECT_EQ(scripts.StopRecordingAndPlayback(), kResultOK);
    std::ifstream in(scripts.GetRecordingPath().ToUTF8(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CScriptManager::Detach(backbone, ui);
    return text;
}

// Attaches scripts to a started session's backbone and interface manager and gives the manager back;
// null, with a failure added, when the application did not start.
inline CPX3UIManager* AttachToSession(CScriptManager& scripts, wholeapp::WholeSession& session)
{
    EXPECT_EQ(session.result, 0);
    CHCRBackbone* backbone = session.Backbone();
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    if (!backbone || !ui) {
        ADD_FAILURE() << "the application did not start";
        return nullptr;
    }
    scripts.Attach(backbone, ui);
    return ui;
}

// Starts the application, starts a recording with the menu command, lets paint act, and gives back the
// recording and the cells.
inline Recording RecordSession(const std::function<void(wholeapp::WholeSession&, CPX3UIManager*)>& paint)
{
    Recording out;
    TempDir home;
    CScriptManager scripts;
    wholeapp::WholeSession session(home.Path());
    CPX3UIManager* ui = AttachToSession(scripts, session);
    if (!ui)
        return out;
    CHCRBackbone* backbone = session.Backbone();
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
    paint(session, ui);
    session.Wait(0.3);
    out.painted = session.PaintingHasPaint();
    out.digest = DigestPaintCells(session.Canvas());
    out.text = StopAndDetach(scripts, backbone, ui);
    return out;
}

// A session on the screen's clock: wait lets time pass on both the screen and the clock, a tick at a
// time, with the idle calls (and so the canvas's heartbeats) a window would get.
struct ClockedSession {
    wholeapp::WholeSession& session;
    CPX3UIManager* ui;
    std::function<void(double)> wait;
};

// RecordSession on the screen's clock: the clock is the process's while the session paints.
inline Recording RecordOnScreenClock(const std::function<void(ClockedSession&)>& paint)
{
    Recording out;
    TempDir home;
    ScreenClock clock;
    vCClockSource* previous = SetClockSource(&clock);
    {
        CScriptManager scripts(&clock);
        wholeapp::WholeSession session(home.Path());
        EXPECT_EQ(session.result, 0);
        CHCRBackbone* backbone = session.Backbone();
        auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        if (backbone && ui) {
            scripts.Attach(backbone, ui);
            ClockedSession clocked { session, ui, [&](double seconds) {
                                        for (double t = 0; t < seconds - 1e-9; t += wholeapp::kTick) {
                                            clock.seconds = clock.seconds + wholeapp::kTick;
                                            session.Wait(wholeapp::kTick);
                                        }
                                    } };
            clocked.wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
            EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
            paint(clocked);
            clocked.wait(0.3);
            out.painted = session.PaintingHasPaint();
            out.digest = DigestPaintCells(session.Canvas());
            out.text = StopAndDetach(scripts, backbone, ui);
        } else {
            ADD_FAILURE() << "the application did not start";
        }
    }
    SetClockSource(previous);
    return out;
}

// A recording's UTF-16 text as ASCII (other characters as '?').
inline std::string RecordingAscii(const std::string& text)
{
    std::string ascii;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        ascii += text[i + 1] == 0 ? text[i] : '?';
    return ascii;
}

// Plays text in a fresh start of the application with the given worker count.
inline Played PlayInFreshStart(const std::string& text, int32_t workers)
{
    Played out;
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    EXPECT_EQ(session.result, 0);
    if (!session.Backbone())
        return out;
    const int32_t before = g_nWorkerCount;
    g_nWorkerCount = workers;
    {
        CScriptHeadlessRun run(session.Backbone());
        testing::internal::CaptureStderr();
        out.outcome = run.Play(text, u"/recordings/session.txt");
        (void)testing::internal::GetCapturedStderr(); // the reports are kept by the run
        out.reports = run.GetReports();
        out.scriptMs = run.GetScriptMs();
    }
    out.digest = DigestPaintCells(session.Canvas());
    g_nWorkerCount = before;
    return out;
}

} // namespace playtest
