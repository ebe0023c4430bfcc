/*
 * Checks tick clocks, easing curves and the time-driven classes built on them. Apart from one test
 * that reads the host's real clocks and one that calls the curves directly, the tests run on a
 * hand-moved clock, so each expected value is exact arithmetic and nothing waits. A timer, step or
 * track takes its start from the clock when it is constructed, so a test builds the object first,
 * then advances the clock, then reads the value. Step() and Evaluate() turn the elapsed time into
 * a value, and IsRunning() is read after them.
 */
#include <foundation/CTimeStep.h>
#include <foundation/CTimeTrack.h>
#include <foundation/CTimer.h>
#include <tests/support/ManualClock.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class Clocks : public ::testing::Test {
protected:
    ManualClock clock { 0, 1700000000 };

private:
    // Declared after the clock it points to, so it is built second and destroyed first; the clock
    // outlives its use.
    ClockScope m_scope { &clock };
};

} // namespace

TEST(HostClocks, AdvanceAndAgreeWithEachOther)
{
    // The millisecond reading is taken between two microsecond readings, so it can be bounded on
    // both sides without guessing a tolerance.
    uint64_t before = GetTickCountUs();
    uint32_t ms = GetTickCountMs();
    uint64_t after = GetTickCountUs();
    EXPECT_LE(before, after);
    EXPECT_LE(static_cast<uint32_t>(before / 1000), ms);
    EXPECT_LE(ms, static_cast<uint32_t>(after / 1000));
    auto wall
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The two clocks are read one after the other and a second may turn over in between, hence a
    // tolerance and not equality.
    EXPECT_NEAR(static_cast<double>(GetTimeOfDaySeconds()), static_cast<double>(static_cast<int32_t>(wall)), 2.0);
}

TEST_F(Clocks, TheMillisecondClockIsTheMicrosecondClockOverAThousandCutTo32Bits)
{
    clock.SetMs((uint64_t(1) << 32) + 5);
    EXPECT_EQ(GetTickCountUs(), ((uint64_t(1) << 32) + 5) * 1000);
    EXPECT_EQ(GetTickCountMs(), 5u);
}

TEST_F(Clocks, ElapsedTimeIsTheUnsignedDifferenceAcrossTheWrap)
{
    // 16 ms before the 32-bit wrap. Advancing 32 ms leaves a reading of 0x10, and 0x10 -
    // 0xFFFFFFF0 in unsigned arithmetic is 0x20.
    clock.SetMs(0xFFFFFFF0u);
    CTimer timer;
    EXPECT_EQ(timer.GetStartMs(), 0xFFFFFFF0u);
    clock.AdvanceMs(0x20);
    EXPECT_EQ(GetTickCountMs(), 0x10u);
    EXPECT_EQ(timer.GetElapsedMs(), 0x20u);
    EXPECT_EQ(timer.GetElapsedUs(), 0x20u * 1000u);

    timer.Restart();
    EXPECT_EQ(timer.GetStartMs(), 0x10u);
    clock.AdvanceMs(3);
    EXPECT_EQ(timer.GetElapsedMs(), 3u);
}

TEST(Easing, CurvesAtTheirKnownPoints)
{
    struct Case {
        int easing;
        float t;
        float shape;
        float expected;
    };
    // Easing 1 is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625. The two gain rows at 0.75
    // mirror each other about the middle: 0.625 = 1 - 0.375. The peak 1.075 is 1 + 0.1 x 0.75.
    const Case cases[] = {
        { 1, 0.0f, 0.75f, 0.0f },
        { 1, 0.5f, 0.75f, 0.5f },
        { 1, 0.25f, 0.75f, 0.15625f },
        { 1, 1.0f, 0.75f, 1.0f },
        { 3, 0.5f, 0.75f, 0.75f }, // bias above 0.5 eases out
        { 3, 0.3f, 0.5f, 0.3f }, // bias 0.5 is linear
        { 4, 0.5f, 0.75f, 0.5f }, // gain passes through the middle
        { 4, 0.25f, 0.5f, 0.25f }, // gain 0.5 is linear
        { 4, 0.75f, 0.5f, 0.75f },
        { 4, 0.25f, 0.75f, 0.375f }, // gain above 0.5 leaves the middle slowly
        { 4, 0.75f, 0.75f, 0.625f },
        { 2, 0.0f, 0.75f, 0.0f },
        { 2, 0.8f, 0.75f, 1.075f }, // the overshoot's peak, A = 1 + 0.1 s
        { 2, 0.92f, 0.75f, 0.925f }, // the dip, B = 1 - 0.1 s
        { 2, 1.0f, 0.75f, 1.0f },
        { 0, 0.3f, 0.75f, 0.3f }, // not a curve: unchanged
        { 5, 0.3f, 0.75f, 0.3f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ApplyEasing(c.easing, c.t, c.shape), c.expected, 1e-5f)
            << "easing " << c.easing << " at " << c.t << " shape " << c.shape;
}

TEST_F(Clocks, TimeStepMovesInWholeStepsAndStopsAtTheEnd)
{
    CTimeStep step(0.0f, 10.0f, 100.0f, 3.0f, 1);
    // Curve off, so the raw steps show; the default curve would bend the values.
    step.SetEasing(0);
    struct Case {
        uint64_t atMs;
        float expected;
        int32_t running;
    };
    // The call at 50 ms must not use up the half interval, because 100 ms already gives a step.
    // The call at 300 ms makes two steps at once, and at 400 ms the sum 12 is cut to 10.
    const Case cases[] = { { 50, 0.0f, 1 }, { 100, 3.0f, 1 }, { 300, 9.0f, 1 }, { 400, 10.0f, 0 } };
    uint64_t now = 0;
    for (const Case& c : cases) {
        clock.AdvanceMs(c.atMs - now);
        now = c.atMs;
        EXPECT_FLOAT_EQ(step.Step(), c.expected) << "at " << c.atMs << " ms";
        EXPECT_EQ(step.IsRunning(), c.running) << "at " << c.atMs << " ms";
    }
    // Once at the end it stays there.
    clock.AdvanceMs(1000);
    EXPECT_FLOAT_EQ(step.Step(), 10.0f);
}

TEST_F(Clocks, TimeStepDownwardIgnoresTheSignOfTheStepAndShapesWithTheCurve)
{
    CTimeStep step(10.0f, 0.0f, 100.0f, 2.5f, 1);
    clock.AdvanceMs(100);
    // 7.5 unshaped: t = 0.25 of the way, smoothstep 0.15625, so 10 - 10 x 0.15625.
    EXPECT_FLOAT_EQ(step.Step(), 8.4375f);
    // GetCurrent() gives the position before the curve, Step() the shaped value.
    EXPECT_FLOAT_EQ(step.GetCurrent(), 7.5f);
    clock.AdvanceMs(300);
    EXPECT_FLOAT_EQ(step.Step(), 0.0f);
    EXPECT_EQ(step.IsRunning(), 0);
}

TEST_F(Clocks, TimeStepWithoutAPositiveIntervalGoesStraightToItsEnd)
{
    // The clock does not move here: the first call alone must reach the end.
    CTimeStep step(0.0f, 4.0f, 0.0f, 0.0f, 1);
    EXPECT_FLOAT_EQ(step.Step(), 4.0f);
    EXPECT_EQ(step.IsRunning(), 0);
}

TEST_F(Clocks, TimeTrackRepeatingIsASawTooth)
{
    CTimeTrack track(0.0f, 1.0f, 1000.0f, 0.0f, CTimeTrack::kRepeat, 1);
    track.SetEasing(0);
    clock.AdvanceMs(250);
    EXPECT_FLOAT_EQ(track.Evaluate(), 0.25f);
    // At 1250 ms the track is 250 ms into its second period.
    clock.AdvanceMs(1000);
    EXPECT_FLOAT_EQ(track.Evaluate(), 0.25f);
    EXPECT_EQ(track.IsRunning(), 1);
}

TEST_F(Clocks, TimeTrackPingPongRisesAndFalls)
{
    CTimeTrack track(0.0f, 1.0f, 1000.0f, 0.0f, CTimeTrack::kPingPong, 1);
    track.SetEasing(0);
    struct Case {
        uint64_t atMs;
        float expected;
        float tolerance;
    };
    // A full cycle is two periods: 1500 ms is halfway down, and 2250 ms is 250 ms into the next
    // rise.
    const Case cases[] = { { 500, 0.5f, 1e-6f }, { 999, 0.999f, 1e-5f }, { 1500, 0.5f, 1e-6f }, { 1999, 0.001f, 1e-5f },
        { 2250, 0.25f, 1e-6f } };
    uint64_t now = 0;
    for (const Case& c : cases) {
        clock.AdvanceMs(c.atMs - now);
        now = c.atMs;
        EXPECT_NEAR(track.Evaluate(), c.expected, c.tolerance) << "at " << c.atMs << " ms";
    }
}

TEST_F(Clocks, TimeTrackPingPongEasesTheFallAsTheMirrorOfTheRise)
{
    CTimeTrack track(0.0f, 1.0f, 1000.0f, 0.0f, CTimeTrack::kPingPong, 1);
    track.SetEasing(3); // bias 0.75: eases out, so the rise is ahead of linear
    clock.AdvanceMs(500); // rising, t = 0.5
    EXPECT_FLOAT_EQ(track.Evaluate(), 0.75f);
    clock.AdvanceMs(1000); // falling at 1500 ms, t = 0.5 mirrored
    // The fall is 1 - 0.75; playing the rise backwards would give 0.75 again.
    EXPECT_FLOAT_EQ(track.Evaluate(), 0.25f);
}

TEST_F(Clocks, TimeTrackOnceClampsStopsAndQuantises)
{
    CTimeTrack once(2.0f, 4.0f, 1000.0f, 0.0f, CTimeTrack::kOnce, 1);
    clock.AdvanceMs(500);
    EXPECT_FLOAT_EQ(once.Evaluate(), 3.0f); // smoothstep of 0.5 is 0.5
    EXPECT_EQ(once.IsRunning(), 1);
    clock.AdvanceMs(500);
    EXPECT_FLOAT_EQ(once.Evaluate(), 4.0f);
    EXPECT_EQ(once.IsRunning(), 0);

    // Built when the clock already reads 1000 ms, so its 300 ms count from there. With 4 steps,
    // 0.3 x 4 = 1.2 is cut to 1, which is 0.25.
    CTimeTrack stepped(0.0f, 1.0f, 1000.0f, 4.0f, CTimeTrack::kOnce, 1);
    stepped.SetEasing(0);
    clock.AdvanceMs(300); // progress 0.3 snaps down to 0.25
    EXPECT_FLOAT_EQ(stepped.Evaluate(), 0.25f);

    // Equal ends make a range of zero, and dividing by it would give NaN.
    CTimeTrack flat(3.0f, 3.0f, 1000.0f, 0.0f, CTimeTrack::kOnce, 1);
    EXPECT_FLOAT_EQ(flat.Evaluate(), 3.0f);
}

TEST_F(Clocks, TimeTrackOvershootIsNotClampedAndRunsOnEightyPercentTime)
{
    CTimeTrack track(0.0f, 1.0f, 1000.0f, 0.0f, CTimeTrack::kOnce, 1);
    track.SetEasing(2);
    clock.AdvanceMs(1000); // e = 800 ms: t = 0.8, the peak
    EXPECT_NEAR(track.Evaluate(), 1.075f, 1e-5f);
    // Past its nominal period but still running: at 80 percent speed it needs 1000 / 0.8 = 1250
    // ms.
    EXPECT_EQ(track.IsRunning(), 1);
    clock.AdvanceMs(250); // e = 1000 ms: done
    EXPECT_FLOAT_EQ(track.Evaluate(), 1.0f);
    EXPECT_EQ(track.IsRunning(), 0);
}

TEST_F(Clocks, TimeTrackWithoutAPositivePeriodIsAtItsEnd)
{
    // A period of zero cannot be divided by, so even a repeating track reports its end value.
    CTimeTrack track(0.0f, 1.0f, 0.0f, 0.0f, CTimeTrack::kRepeat, 1);
    clock.AdvanceMs(10);
    EXPECT_FLOAT_EQ(track.Evaluate(), 1.0f);
}
