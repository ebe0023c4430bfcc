/*
 * Feeds synthetic tones to the stylus decoder, then drives the reader built around it. A tone's
 * period becomes the pressure, and its level, judged over pairs of buffers, becomes a button state
 * that is reported to a delegate. The later tests replace the capture device with a counting fake
 * and change the audio route, which decides whether the reader counts as connected and whether it
 * captures. The reader's state is static and shared by the tests, so a fixture resets it around
 * each one and between table rows.
 */
#include <app/StylusSignal.h>

#include <app/BlueToothStylusInput.h>
#include <app/CAppBase.h>
#include <foundation/ResultCode.h>
#include <host/HostAudioCapture.h>
#include <tests/app/StylusTestSignals.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using stylustest::Crossings;
using stylustest::Tone;

// A longer period means less pressure. For 441 Hz the period is 44100 / 441 = 100 frames, and
// 332.61 - 263.98 = 68.63 truncates to 68.
TEST(StylusSignal, ATonesPeriodGivesThePressure)
{
    struct Case {
        double freq;
        double level;
        int32_t expectedPressure;
    };
    // pressure = trunc(period / -0.378823529 + 332.6086957), clamped to 0..255; the period is 44100 / freq.
    const Case cases[] = {
        { 441.0, 0.06, 68 }, // period 100
        { 700.0, 0.06, 166 }, // period 63
        { 1000.0, 0.24, 216 }, // period 44.1; the level does not matter
        { 330.0, 0.06, 0 }, // period 133.6 gives -20: pinned at 0
        { 2000.0, 0.06, 255 }, // period 22.05 gives 274: pinned at 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        std::vector<float> tone = Tone(c.freq, c.level);
        StylusDecoderState state;
        // No row expects 123, so a decoder that left the pressure untouched would fail each of
        // them.
        state.pressure = 123;
        DecodeStylusBuffer(state, tone.data(), tone.size());
        EXPECT_EQ(state.pressure, c.expectedPressure);
    }
}

// The level is the amplitude times 1000, so 0.06 measures as 60. The measurement ends with two
// estimates, the number the decoder compares before it moves the pressure.
TEST(StylusSignal, A441HzToneMeasuresTwoPeriodsOfAHundredAtLevelSixty)
{
    std::vector<float> tone = Tone(441.0, 0.06);
    StylusBufferMeasure measure = MeasureStylusBuffer(tone.data(), tone.size());
    ASSERT_EQ(measure.estimateCount, 2);
    EXPECT_NEAR(measure.estimates[0], 100.0, 0.05);
    EXPECT_NEAR(measure.estimates[1], 100.0, 0.05);
    EXPECT_NEAR(measure.level, 60.0f, 0.1f);

    // Two buffers make one whole window, so the button logic has really judged this level. Level
    // 60 means no button, which is already the state, so nothing may be left pending either.
    StylusDecoderState state;
    DecodeStylusBuffer(state, tone.data(), tone.size());
    DecodeStylusBuffer(state, tone.data(), tone.size());
    EXPECT_EQ(state.buttonState, kStylusNoButton);
    EXPECT_EQ(state.pendingState, kStylusNoPendingState);
}

TEST(StylusSignal, OnlyTwoConsistentEstimatesMoveThePressure)
{
    struct Case {
        const char* what;
        // Positions in frames, with fractions that matter. An estimate is twice the gap between
        // neighbouring crossings: 60.35 to 112.1 is 51.75, giving 103.5 and pressure 59. Rounded
        // to whole frames the gap would be 52, the estimate 104 and the pressure 58.
        std::vector<double> crossings;
        size_t frames;
        int32_t expectedPressure;
    };
    // Differs from both computed results, 59 and 68, so a row expecting it proves that the
    // pressure was left alone.
    const int32_t kBefore = 200;
    const Case cases[] = {
        // estimates 100 and 104.5 differ by 4.5: not one tone
        { "periods 100 and 104.5", { 10.25, 60.25, 112.5, 162.5, 212.5 }, 220, kBefore },
        // estimates 100 and 103.5 differ by 3.5: the second one counts (103.5 gives 59.39)
        { "periods 100 and 103.5", { 10.35, 60.35, 112.1, 162.1, 212.1 }, 220, 59 },
        // the scan stops at the second estimate: a wild third period changes nothing
        { "a third period is not read", { 10.25, 60.25, 110.25, 112.0, 213.0 }, 220, 68 },
        // one estimate only
        { "two crossings", { 10.25, 60.25 }, 220, kBefore },
        { "no crossing", {}, 220, kBefore },
        { "an empty buffer", {}, 0, kBefore },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> wave = Crossings(c.crossings, 0.06, c.frames);
        StylusDecoderState state;
        state.pressure = kBefore;
        // For the empty row the size is 0 and data() may be null, so the decoder must not read a
        // sample before checking the size.
        DecodeStylusBuffer(state, wave.data(), wave.size());
        EXPECT_EQ(state.pressure, c.expectedPressure);
    }
}

// Records what the reader tells its delegate.
struct RecordingDelegate : BlueToothStylusDelegate {
    // Kept in order of arrival and compared as a whole, so a missing, repeated or reordered
    // notification fails the test.
    std::vector<std::string> messages;
    void BlueToothConnected() override { messages.push_back("connected"); }
    void BlueToothDisconnected(bool headphones) override
    {
        messages.push_back(headphones ? "disconnected headphones" : "disconnected");
    }
    void BlueToothButtonStateChange(int32_t button, bool isDown) override
    {
        // Buttons are numbered from 0 here: kStylusButton1 arrives as button 0 and kStylusButton2
        // as button 1.
        messages.push_back("button " + std::to_string(button) + (isDown ? " down" : " up"));
    }
};

// Resets the reader's statics around a test.
class StylusReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        BlueToothStylusInput::shutdown();
        BlueToothStylusInput::initialize();
        // The reader is given a pointer to a fixture member, so the fixture has to outlive every
        // notification.
        BlueToothStylusInput::setDelegate(&m_delegate);
    }
    void TearDown() override
    {
        BlueToothStylusInput::shutdown();
        BlueToothStylusInput::initialize();
    }
    RecordingDelegate m_delegate;
};

TEST_F(StylusReader, ButtonsChangeAfterTwoWindowsThatAgree)
{
    struct Case {
        const char* what;
        // buffer levels (scaled by 1000), two per window
        std::vector<float> levels;
        int32_t expectedState;
        std::vector<std::string> expectedMessages;
    };
    // A change needs two agreeing windows in a row. In the cancelling rows the middle window
    // breaks the run, so the last pair is only a first proposal again. The levels 212 and 268
    // average 240, inside the first band, but each lies 28 away from it, and that spread alone
    // rejects the window. Silence differs from level 60: three silent windows keep the button
    // down, while two windows at 60 release it.
    const Case cases[] = {
        { "two windows in the first band", { 240, 238, 240, 238 }, kStylusButton1, { "button 0 down" } },
        { "one window changes nothing", { 240, 238 }, kStylusNoButton, {} },
        { "a window in no band cancels the pending change", { 240, 238, 240, 300, 240, 238 }, kStylusNoButton, {} },
        { "a level too far from the centre cancels", { 240, 238, 212, 268, 240, 238 }, kStylusNoButton, {} },
        { "the second band", { 450, 440, 460, 450 }, kStylusButton2, { "button 1 down" } },
        { "first button to second", { 240, 240, 240, 240, 450, 450, 450, 450 }, kStylusButton2,
            { "button 0 down", "button 0 up", "button 1 down" } },
        { "back to no button", { 240, 240, 240, 240, 60, 60, 60, 60 }, kStylusNoButton,
            { "button 0 down", "button 0 up" } },
        { "silence keeps the state", { 240, 240, 240, 240, 0, 0, 0, 0, 0, 0 }, kStylusButton1, { "button 0 down" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has already run this once; running it again keeps a pressed button or a
        // pending change from reaching the next row.
        SetUp();
        for (float level : c.levels) {
            std::vector<float> tone = Tone(441.0, static_cast<double>(level) / 1000.0);
            // Each call delivers one buffer, so every second call completes a window.
            BlueToothStylusInput::RenderBuffer(tone.data(), static_cast<int32_t>(tone.size()));
        }
        EXPECT_EQ(m_delegate.messages, c.expectedMessages);
        EXPECT_EQ(BlueToothStylusInput::isButton1Down(), c.expectedState == kStylusButton1);
        EXPECT_EQ(BlueToothStylusInput::isButton2Down(), c.expectedState == kStylusButton2);
        // SetUp resets the reader but does not empty this list, so it is cleared by hand.
        m_delegate.messages.clear();
    }
}

// A capture device that delivers nothing and records whether it runs.
class FakeCapture : public host::AudioCapture {
public:
    // The reader takes the device over through a unique_ptr, so the counts go to integers that the
    // test keeps and can still read.
    FakeCapture(std::string route, int* starts, int* stops)
        : AudioCapture(BlueToothStylusInput::kSampleRate)
        , m_route(std::move(route))
        , m_starts(starts)
        , m_stops(stops)
    {
    }
    bool Start(host::AudioCaptureProc, void*) override
    {
        ++*m_starts;
        return true;
    }
    void Stop() override { ++*m_stops; }
    // The route at the time of initialisation. Later changes do not come from here but through
    // RouteChanged.
    std::string RouteName() const override { return m_route; }

private:
    std::string m_route;
    int* m_starts;
    int* m_stops;
};

TEST_F(StylusReader, TheRouteDecidesTheConnectionAndTheReading)
{
    struct Case {
        const char* what;
        // The request is made before any route is reported. It has to be remembered, since reading
        // can start only once the stylus connects.
        bool requestFirst;
        // Plain pointers rather than strings, so that a route without a name can be passed as
        // null.
        std::vector<const char*> routes;
        bool expectedConnected;
        // Set only when a wired route replaces a connected stylus. The last row, a wired headset
        // with no stylus before it, expects false and no message.
        bool expectedHeadphones;
        bool expectedReading;
        std::vector<std::string> expectedMessages;
    };
    const Case cases[] = {
        { "a headset with reading requested", true, { "HeadsetBT" }, true, false, true, { "connected" } },
        { "a headset without a request", false, { "HeadsetBT" }, true, false, false, { "connected" } },
        { "the same route twice", true, { "HeadsetBT", "HeadsetBT" }, true, false, true, { "connected" } },
        { "a wired headset after the stylus", true, { "HeadsetBT", "HeadsetInOut" }, false, true, false,
            { "connected", "disconnected headphones" } },
        { "headphones and microphone", true, { "HeadsetBT", "HeadphonesAndMicrophone" }, false, true, false,
            { "connected", "disconnected headphones" } },
        { "the speaker", true, { "HeadsetBT", "Speaker" }, false, false, false, { "connected", "disconnected" } },
        { "a route without a name", true, { "HeadsetBT", nullptr }, false, false, false,
            { "connected", "disconnected" } },
        { "a wired headset alone", true, { "HeadsetInOut" }, false, false, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int starts = 0;
        int stops = 0;
        // Starting on the speaker leaves the reader unconnected and sends no message, so what
        // follows comes from the listed routes alone.
        ASSERT_EQ(BlueToothStylusInput::initWithCapture(std::make_unique<FakeCapture>("Speaker", &starts, &stops)),
            kResultOK);
        if (c.requestFirst)
            BlueToothStylusInput::startReadingBlueToothData();
        for (const char* route : c.routes)
            BlueToothStylusInput::RouteChanged(route);
        EXPECT_EQ(BlueToothStylusInput::isConnected(), c.expectedConnected);
        EXPECT_EQ(BlueToothStylusInput::isHeadphonesPluggedIn(), c.expectedHeadphones);
        EXPECT_EQ(BlueToothStylusInput::isReadingBlueToothData(), c.expectedReading);
        // The difference tells whether the device is running now: 1 - 0 while reading, 1 - 1 after
        // the stylus is lost, 0 - 0 if it was never requested. A repeated route must not start it
        // twice.
        EXPECT_EQ(starts - stops, c.expectedReading ? 1 : 0);
        EXPECT_EQ(m_delegate.messages, c.expectedMessages);
        m_delegate.messages.clear();
        // The device points at this row's counters, so the reader is shut down while they still
        // exist.
        BlueToothStylusInput::shutdown();
    }
}

TEST_F(StylusReader, ReadingFollowsTheRequestWhileConnectedAndStopsWhenTheApplicationQuits)
{
    int starts = 0;
    int stops = 0;
    ASSERT_EQ(
        BlueToothStylusInput::initWithCapture(std::make_unique<FakeCapture>("HeadsetBT", &starts, &stops)), kResultOK);
    // No RouteChanged call was needed: initialisation takes the device's own route into account.
    // Being connected does not start the capture without a request.
    EXPECT_TRUE(BlueToothStylusInput::isConnected());
    EXPECT_FALSE(BlueToothStylusInput::isReadingBlueToothData());
    EXPECT_EQ(starts, 0);

    BlueToothStylusInput::startReadingBlueToothData();
    // A second request while already reading must not start the device again, so the count stays
    // at 1.
    BlueToothStylusInput::startReadingBlueToothData();
    EXPECT_TRUE(BlueToothStylusInput::isReadingBlueToothData());
    EXPECT_EQ(starts, 1);

    {
        CAppBase app;
        // The application is never handed the reader; quitting reaches it through its static
        // state. The block also destroys the application before the checks, and the two together
        // may stop the device only once.
        app.Quit();
    }
    EXPECT_FALSE(BlueToothStylusInput::isReadingBlueToothData());
    EXPECT_EQ(stops, 1);
    // Stopping again does nothing.
    BlueToothStylusInput::stopReadingBlueToothData();
    EXPECT_EQ(stops, 1);
}

TEST_F(StylusReader, NothingListensWithoutTheSetting)
{
    // Any value counts as set, even an empty one, because only the variable's presence is tested.
    // The result expected from init() below holds only without it.
    if (std::getenv("PINXORA_HEADSET_STYLUS") != nullptr)
        GTEST_SKIP() << "the headset-stylus setting is on in this environment";
    EXPECT_EQ(BlueToothStylusInput::init(), kResultBadFormat);
    EXPECT_FALSE(BlueToothStylusInput::isConnected());
    EXPECT_FALSE(BlueToothStylusInput::isReadingBlueToothData());
    // A null device is refused with a code of its own, separate from the one for the absent
    // setting.
    EXPECT_EQ(BlueToothStylusInput::initWithCapture(nullptr), kResultBadArgument);
}

} // namespace
