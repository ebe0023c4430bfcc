// Strokes painted in the window while a recording runs, on the program's own clock: the mouse's presses,
// moves and releases become fingers as the window's back end makes them (MouseFingers), and the tools
// and the recorder read the real time, so the samples the strokes take, the ones they hold back and
// when their ends are finished are the window's. The painting is saved with its recording, and the
// recording, played without a window on the painting as it was before the recording (as the player's
// --start plays it), on one and on eight workers, must give the saved painting's cells.

#include <tests/script/ScriptPlaybackSupport.h>

#include <host/HostMouseFingers.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One stroke of the mouse: a wave of the given moves from a to b, each move after `pause` of real time;
// then the pointer rests for `rest` before the button is released.
struct MouseStroke {
    int32_t tool;
    host::Point from, to;
    int moves;
    std::chrono::milliseconds pause;
    std::chrono::milliseconds rest;
    bool settle; // the end is finished before the painter goes on
};

class WindowMouse {
public:
    explicit WindowMouse(wholeapp::WholeSession& session)
        : m_session(session)
        , m_mouse(session.display.GetScreen())
    {
    }
    void Press(host::Point at) { Hand(m_mouse.Press(host::MouseButton::Left, host::MouseModifiers::None, at), 0); }
    void MoveTo(host::Point at) { Hand(m_mouse.Move(at), 1); }
    void Release(host::Point at) { Hand(m_mouse.Release(host::MouseButton::Left, at), 2); }

    // Real time passes with the idle calls the window makes meanwhile (its heartbeats).
    void Pass(std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        do {
            std::this_thread::sleep_for(4ms);
            m_session.Wait(wholeapp::kTick);
        } while (std::chrono::steady_clock::now() < until);
    }

    void Paint(const MouseStroke& stroke)
    {
        Press(stroke.from);
        for (int i = 1; i <= stroke.moves; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(stroke.moves);
            MoveTo(Wave(stroke, t));
            if (stroke.pause.count() > 0)
                Pass(stroke.pause);
        }
        if (stroke.rest.count() > 0)
            Pass(stroke.rest);
        Release(Wave(stroke, 1));
        if (!stroke.settle)
            return;
        // The window finishes the end the tool kept at its next heartbeats.
        CToolBase* tool = m_session.Backbone()->GetCurrentTool();
        for (int tick = 0; tick < 500 && tool && tool->HasDeferredEnd(); ++tick)
            m_session.Wait(wholeapp::kTick);
        ASSERT_FALSE(tool && tool->HasDeferredEnd()) << "the stroke's end was never finished";
    }

private:
    static host::Point Wave(const MouseStroke& stroke, float t)
    {
        return { stroke.from.x + (stroke.to.x - stroke.from.x) * t,
            stroke.from.y + (stroke.to.y - stroke.from.y) * t + 40.0f * std::sin(6.2831853f * t) };
    }
    void Hand(const std::vector<host::FingerInput>& fingers, int kind)
    {
        for (const host::FingerInput& finger : fingers) {
            if (kind == 0)
                m_session.display.Down(finger.finger, finger.location);
            else if (kind == 1)
                m_session.display.Move(finger.finger, finger.location);
            else
                m_session.display.Up(finger.finger, finger.location);
        }
    }

    wholeapp::WholeSession& m_session;
    host::MouseFingers m_mouse;
};

struct Saved {
    std::string recording;
    uint64_t digest { 0 };
    uint64_t startDigest { 0 };
};

int32_t SavePainting(CHCRBackbone* backbone, const std::string& path)
{
    CProjectInfo target;
    target.sName = vCString(u"Waves");
    if (int32_t result = target.sPath.SetFromUTF8(path))
        return result;
    return backbone->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1);
}

int32_t OpenPainting(CHCRBackbone* backbone, const std::string& path)
{
    CProjectInfo source;
    if (int32_t result = source.sPath.SetFromUTF8(path))
        return result;
    return backbone->OnMessage(ResourceIds::kMsgOpen, 0, reinterpret_cast<PXMsgWord>(&source), 0, 1);
}

// Saves the painting as it is at `start`, records the strokes in the window and saves the painting at
// once after the last one (as going to the gallery does); gives back the recording the saved painting
// carries and its cells.
Saved RecordInTheWindow(const std::vector<MouseStroke>& strokes, const std::string& start, const std::string& end)
{
    Saved out;
    TempDir home;
    CScriptManager scripts; // on the program's clock
    wholeapp::WholeSession session(home.Path());
    CPX3UIManager* ui = playtest::AttachToSession(scripts, session);
    if (!ui)
        return out;
    CHCRBackbone* backbone = session.Backbone();
    WindowMouse mouse(session);
    mouse.Pass(150ms); // past the first 99 ms, when presses on the canvas are dropped
    EXPECT_EQ(SavePainting(backbone, start), kResultOK);
    out.startDigest = DigestPaintCells(session.Canvas());
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
    for (const MouseStroke& stroke : strokes) {
        SCOPED_TRACE(testing::Message() << "tool " << stroke.tool << ", " << stroke.moves << " moves");
        EXPECT_EQ(ui->ExecuteCommand(ResourceIds::kParamToolSelect, stroke.tool, 0, nullptr, 0), kResultOK);
        mouse.Paint(stroke);
    }
    EXPECT_EQ(SavePainting(backbone, end), kResultOK);
    // Opened again: the cells are the saved ones, and the recording comes out of the painting into a
    // new file, byte for byte as the extractor takes it out.
    EXPECT_EQ(OpenPainting(backbone, end), kResultOK);
    out.digest = DigestPaintCells(session.Canvas());
    std::ifstream in(scripts.GetRecordingPath().ToUTF8(), std::ios::binary);
    out.recording.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(scripts.StopRecordingAndPlayback(), kResultOK);
    CScriptManager::Detach(backbone, ui);
    return out;
}

// Plays the recording without a window as the player's --start does: a fresh start opens the painting
// and the headless run plays on it.
playtest::Played PlayOn(const std::string& start, const std::string& recording, int32_t workers)
{
    playtest::Played out;
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    EXPECT_EQ(session.result, 0);
    if (!session.Backbone())
        return out;
    EXPECT_EQ(OpenPainting(session.Backbone(), start), kResultOK);
    const int32_t before = g_nWorkerCount;
    g_nWorkerCount = workers;
    {
        CScriptHeadlessRun run(session.Backbone());
        testing::internal::CaptureStderr();
        out.outcome = run.Play(recording, u"/recordings/waves.txt");
        (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
        out.reports = run.GetReports();
    }
    out.digest = DigestPaintCells(session.Canvas());
    g_nWorkerCount = before;
    return out;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The oil brush and the pastel, each with a quick flick (the moves as fast as the window hands them
// over, the next tool chosen at once after the release) and a slow stroke that rests before its
// release; the last stroke is saved at once. Every stroke's end is in the recording, and the recording
// played on the painting as it was before it gives the saved cells on one and on eight workers.
TEST(ScriptWindowReplay, StrokesPaintedInTheWindowReplayIntoTheSavedCells)
{
    constexpr int32_t kOil = 4900;
    constexpr int32_t kPastel = 4902;
    const std::vector<MouseStroke> strokes = {
        { kOil, { 560, 420 }, { 860, 420 }, 12, 0ms, 0ms, false },
        { kPastel, { 560, 520 }, { 860, 520 }, 12, 0ms, 0ms, false },
        { kOil, { 300, 250 }, { 560, 300 }, 16, 25ms, 300ms, true },
        { kPastel, { 300, 600 }, { 560, 640 }, 16, 25ms, 300ms, false },
    };
    TempDir work;
    const std::string start = work.File("Start.ptg");
    const Saved saved = RecordInTheWindow(strokes, start, work.File("Waves.ptg"));
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(saved.digest, saved.startDigest) << "the strokes painted nothing";
    const std::string ascii = playtest::RecordingAscii(saved.recording);
    EXPECT_EQ(Count(ascii, "<StrokeEvent>"), strokes.size());
    EXPECT_EQ(Count(ascii, "Close stroke block"), 0u) << "a stroke's end is missing:\n" << ascii;
    EXPECT_EQ(Count(ascii, "Sn: "), strokes.size()) << "each stroke's end sample\n" << ascii;
    for (int32_t workers : { 1, 8 }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const playtest::Played played = PlayOn(start, saved.recording, workers);
        EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
        EXPECT_EQ(played.digest, saved.digest) << "the recording:\n" << ascii;
    }
}

} // namespace
