// The watercolour spreads through the wet paint under it, and nothing of it waits for time: a session
// that paints a stroke with a rest in it and then a second stroke across the first while it is wet,
// recorded through the touch pipeline on the screen's clock, plays back without a window into the
// painted cells, on one worker and on eight.

#include <tests/script/ScriptPlaybackSupport.h>

#include <gtest/gtest.h>
#include <resources/ResourceIds.h>

namespace {

constexpr int32_t kWatercolour = 4916;

TEST(ScriptWetMediaPlay, AWatercolourCrossingItsWetStrokePlaysBackIntoThePaintedCells)
{
    const playtest::Recording recording = playtest::RecordOnScreenClock([](playtest::ClockedSession& s) {
        ASSERT_EQ(s.ui->ExecuteCommand(ResourceIds::kParamToolSelect, kWatercolour, 0, nullptr, 0), kResultOK);
        s.session.display.Down(1, { 300, 300 });
        for (int i = 1; i <= 10; ++i) {
            s.wait(wholeapp::kTick);
            s.session.display.Move(1, { 300.0f + 40 * static_cast<float>(i), 300.0f + 30 * static_cast<float>(i % 3) });
            if (i == 5)
                s.wait(0.5); // the finger rests on the wet paint
        }
        s.session.display.Up(1, { 700, 330 });
        s.wait(0.3);
        // Across the first stroke, which is still wet.
        s.session.display.Down(1, { 500, 250 });
        for (int i = 1; i <= 10; ++i) {
            s.wait(wholeapp::kTick);
            s.session.display.Move(1, { 500.0f, 250.0f + 15 * static_cast<float>(i) });
        }
        s.session.display.Up(1, { 500, 400 });
        s.wait(0.3);
    });
    ASSERT_TRUE(recording.painted);
    for (int32_t workers : { 1, 8 }) {
        SCOPED_TRACE(workers);
        const playtest::Played played = playtest::PlayInFreshStart(recording.text, workers);
        EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
        EXPECT_EQ(played.digest, recording.digest) << "the played cells differ from the painted ones";
    }
}

} // namespace
