// The headset stylus reader's audio thread decoding buffers while the main thread reads the pressure and
// the buttons and changes the reading request. Run under ThreadSanitizer (label concurrency): a plain
// shared word here is a reported race.

#include <app/BlueToothStylusInput.h>

#include <tests/app/StylusTestSignals.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts the button messages, which arrive on the audio thread.
struct CountingDelegate : BlueToothStylusDelegate {
    std::atomic<int32_t> changes { 0 };
    void BlueToothButtonStateChange(int32_t, bool) override { changes.fetch_add(1); }
};

TEST(StylusThreads, TheAudioThreadWritesWhatTheMainThreadReads)
{
    BlueToothStylusInput::initialize();
    CountingDelegate delegate;
    BlueToothStylusInput::setDelegate(&delegate);

    // Two windows with the first button held at 441 Hz (pressure 68), then two without it at 700 Hz
    // (pressure 166): every eight buffers the button goes down and up and the pressure moves.
    const std::vector<float> held = stylustest::Tone(441.0, 0.24);
    const std::vector<float> released = stylustest::Tone(700.0, 0.06);
    constexpr int kRounds = 400;
    std::atomic<bool> done { false };
    std::atomic<bool> reading { false };

    std::thread audio([&] {
        // The buffers start once the main thread reads, so the two overlap.
        while (!reading)
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<float>& buffer = (round / 4) % 2 == 0 ? held : released;
            BlueToothStylusInput::RenderBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
        }
        done = true;
    });

    int32_t reads = 0;
    bool sawOtherPressure = false;
    do {
        int32_t pressure = BlueToothStylusInput::pressure();
        EXPECT_TRUE(pressure == 0 || pressure == 68 || pressure == 166) << pressure;
        sawOtherPressure = sawOtherPressure || pressure != 0;
        bool button1 = BlueToothStylusInput::isButton1Down();
        EXPECT_FALSE(button1 && BlueToothStylusInput::isButton2Down());
        BlueToothStylusInput::startReadingBlueToothData();
        BlueToothStylusInput::stopReadingBlueToothData();
        ++reads;
        reading = true;
    } while (!done);
    audio.join();

    EXPECT_GT(reads, 0);
    EXPECT_TRUE(sawOtherPressure || BlueToothStylusInput::pressure() != 0);
    // 400 buffers are 50 cycles of down and up.
    EXPECT_EQ(delegate.changes.load(), 2 * kRounds / 8);
    BlueToothStylusInput::initialize();
}

} // namespace
