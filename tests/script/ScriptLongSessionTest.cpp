// A longer session of the benchmark's kind (a 2048 x 1536 painting, the five stroke tools of the phone
// screens switched between strokes, curved strokes of 60 moves) recorded through the touch pipeline:
// the recording, played back in a fresh start up to the end of each stroke, gives the cells the session
// had at that point.

#include <tests/script/ScriptPlaybackSupport.h>

#include <foundation/CTimer.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Records fifteen strokes in one session and notes, after each, how long the recording file is and
// what digest the canvas has. The complete recording is then played in a fresh application, and a
// matching final digest ends the test. Otherwise shorter prefixes of the recording, cut at the
// noted lengths, are played in fresh applications too, until the first stroke that differs is
// found and its events are printed.
struct Checkpoint {
    size_t bytes { 0 }; // of the recording when the stroke had ended
    uint64_t digest { 0 };
};

void NewPainting(wholeapp::WholeSession& session)
{
    CProjectInfo info;
    info.nWidth = 2048;
    info.nHeight = 1536;
    info.sName = vCString(u"Long");
    // The message carries the address of the local info, which lives until the call returns.
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0, 1),
        kResultOK);
    session.Wait(0.2);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recording's first bytes with the events block closed after them.
std::string Prefix(const std::string& text, size_t bytes)
{
    std::string out = text.substr(0, bytes);
    // The recording is UTF-16 with the low byte first, so each ASCII character is followed by a
    // zero byte.
    for (char c : std::string("</Events>\r\n")) {
        out += c;
        out += '\0';
    }
    return out;
}

uint64_t PlayPrefix(const std::string& text)
{
    // Each playback gets its own home and application and a painting of the recorded size, so
    // nothing carries over from an earlier one.
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    EXPECT_EQ(session.result, 0);
    NewPainting(session);
    CScriptHeadlessRun run(session.Backbone());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Play(text, u"/recordings/long.txt"), CScriptHeadlessRun::Outcome::Done) << run.GetReports();
    (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
    return DigestPaintCells(session.Canvas());
}

TEST(ScriptLongSession, EveryStrokeOfALongSessionReplaysIntoTheRecordedCells)
{
    constexpr int kStrokes = 15;
    constexpr int kMoves = 60;
    std::string text;
    std::vector<Checkpoint> checkpoints;
    {
        TempDir home;
        wholeapp::WholeSession session(home.Path());
        ASSERT_EQ(session.result, 0);
        NewPainting(session);
        ScreenClock clock;
        vCClockSource* previous = SetClockSource(&clock);
        CScriptManager scripts(&clock);
        auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        ASSERT_NE(ui, nullptr);
        scripts.Attach(session.Backbone(), ui);
        // Moves the clock and the session on by the same tick, so that recorded times agree with
        // the time the canvas has seen.
        const auto wait = [&](double seconds) {
            for (double t = 0; t < seconds; t += wholeapp::kTick) {
                clock.seconds = clock.seconds + wholeapp::kTick;
                session.Wait(wholeapp::kTick);
            }
        };
        ASSERT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
        const uint32_t tools[] = { 0xB2DFA06Eu, 0xB2DFA06Fu, 0xB2DFA070u, 0xB2DFA074u, 0xB2DFA07Eu };
        for (int s = 0; s < kStrokes; ++s) {
            ASSERT_EQ(ui->ExecuteCommand(tools[s % 5], 0, 0, nullptr, 0), kResultOK);
            // Spreads the strokes over the canvas without random numbers: stroke 6 has 582 % 560 =
            // 22 and so starts at y 122.
            const float y0 = 100.0f + static_cast<float>((s * 97) % 560);
            const float x0 = 80.0f + static_cast<float>((s * 53) % 300);
            session.display.Down(1, { x0, y0 });
            for (int i = 1; i <= kMoves; ++i) {
                wait(wholeapp::kTick);
                const float t = static_cast<float>(i) / kMoves;
                session.display.Move(1, { x0 + 560 * t, y0 + 80 * std::sin(6.0f * t + static_cast<float>(s)) });
            }
            session.display.Up(1, { x0 + 560, y0 + 80 * std::sin(6.0f + static_cast<float>(s)) });
            wait(0.2);
            // A tool may finish its stroke after the pen is up. The checkpoint waits for that, for
            // at most 250 ticks, so that the digest and the file length include the late work.
            for (int tick = 0; tick < 250 && session.Backbone()->GetCurrentTool()
                 && session.Backbone()->GetCurrentTool()->HasDeferredEnd();
                 ++tick)
                wait(wholeapp::kTick);
            checkpoints.push_back(
                { ReadBytes(scripts.GetRecordingPath().ToUTF8()).size(), DigestPaintCells(session.Canvas()) });
        }
        // Stopping flushes the remaining lines, so the file is read again only after this.
        ASSERT_EQ(scripts.StopRecordingAndPlayback(), kResultOK);
        text = ReadBytes(scripts.GetRecordingPath().ToUTF8());
        CScriptManager::Detach(session.Backbone(), ui);
        SetClockSource(previous);
    }
    // The first stroke whose replay differs, found by halving.
    size_t good = 0;
    size_t bad = checkpoints.size() + 1;
    if (PlayPrefix(text) == checkpoints.back().digest)
        return;
    bad = checkpoints.size();
    // The first good strokes replay correctly and the first bad strokes do not; the loop closes
    // the gap between the two counts. From 0 and 15 it tries 7, then 11 if those seven match or 3
    // if they differ.
    while (bad - good > 1) {
        const size_t mid = (good + bad) / 2;
        if (PlayPrefix(Prefix(text, checkpoints[mid - 1].bytes)) == checkpoints[mid - 1].digest)
            good = mid;
        else
            bad = mid;
    }
    // The failing stroke's events lie between the previous checkpoint and its own; for the first
    // stroke the file's opening lines are included.
    const size_t from = good ? checkpoints[good - 1].bytes : 0;
    std::string ascii;
    for (size_t i = from; i + 1 < checkpoints[bad - 1].bytes; i += 2)
        ascii += text[i + 1] == 0 ? text[i] : '?';
    ADD_FAILURE() << "stroke " << bad << " of " << checkpoints.size() << " replays into other cells; its events:\n"
                  << ascii.substr(0, 4000);
}

} // namespace
