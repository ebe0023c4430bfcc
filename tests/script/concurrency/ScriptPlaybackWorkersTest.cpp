// A session painted in the whole application through the touch pipeline while it is recorded, then the
// recording played without a window in a fresh start of the application: the played painting must hold
// the same cells, bit for bit, whatever the worker count, every time it is played. The tools render
// their strokes on the thread pool, so this runs under the thread sanitizer too.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScriptPlaybackSupport.h>
#include <tests/support/TempDir.h>

#include <foundation/CThreadPool.h>
#include <script/CScriptHeadlessRun.h>
#include <script/CScriptManager.h>
#include <script/ScriptCellDigest.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using playtest::PlayInFreshStart;
using playtest::RecordSession;

// The tools of the phone screens, each chosen by its menu command (so the choice is recorded) and
// drawn with: oil brush, pencil, palette knife, pastel, paint tube, eraser, ink pen, and the fill's tap.
void PaintWithEveryTool(wholeapp::WholeSession& session, CPX3UIManager* ui)
{
    struct Use {
        uint32_t command;
        host::Point from;
        host::Point to;
    };
    const Use uses[] = {
        { 0xB2DFA06Eu, { 300, 300 }, { 520, 380 } }, // oil brush
        { 0xB2DFA06Eu, { 320, 420 }, { 500, 260 } }, // across the first: it picks the paint up
        { 0xB2DFA06Fu, { 200, 500 }, { 600, 540 } }, // pencil
        { 0xB2DFA070u, { 300, 250 }, { 480, 450 } }, // palette knife through the oil
        { 0xB2DFA074u, { 150, 200 }, { 420, 160 } }, // pastel
        { 0xB2DFA076u, { 600, 200 }, { 700, 420 } }, // paint tube
        { 0xB2DFA07Eu, { 250, 600 }, { 650, 620 } }, // ink pen
        { 0xB2DFA078u, { 400, 150 }, { 420, 600 } }, // eraser
    };
    for (const Use& use : uses) {
        ASSERT_EQ(ui->ExecuteCommand(use.command, 0, 0, nullptr, 0), kResultOK) << std::hex << use.command;
        session.Stroke(use.from, use.to);
    }
}

TEST(ScriptPlayback, ARecordedSessionPlaysIntoTheSameCellsOnOneAndEightWorkers)
{
    const playtest::Recording recording = RecordSession(PaintWithEveryTool);
    ASSERT_FALSE(recording.text.empty());
    ASSERT_TRUE(recording.painted) << "the session painted nothing";
    for (int32_t workers : { 1, 8, 8, 1 }) {
        SCOPED_TRACE(workers);
        const playtest::Played played = PlayInFreshStart(recording.text, workers);
        EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
        EXPECT_EQ(played.digest, recording.digest) << "the played cells differ from the recorded session's";
    }
}

} // namespace
