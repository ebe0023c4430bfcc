#include <host/HostAudio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Counter {
    int32_t calls { 0 };
    int32_t frames { 0 };
};

void CountingMix(void* context, int16_t* out, int32_t frames)
{
    Counter* counter = static_cast<Counter*>(context);
    ++counter->calls;
    counter->frames += frames;
    for (int32_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(i);
}

} // namespace

// The null device mixes only while started and only when pumped; what it mixed is kept until taken.
TEST(HostAudioTest, NullDevicePumpsOnlyWhileStarted)
{
    host::NullAudio device(host::AudioFormat { 22050, 2 });
    Counter counter;
    EXPECT_FALSE(device.IsRunning());
    EXPECT_FALSE(device.Pump(64));
    ASSERT_TRUE(device.Start(CountingMix, &counter));
    EXPECT_TRUE(device.IsRunning());
    EXPECT_TRUE(device.Pump(64));
    EXPECT_TRUE(device.Pump(32));
    EXPECT_EQ(counter.calls, 2);
    EXPECT_EQ(counter.frames, 96);
    const std::vector<int16_t> played = device.TakePlayed();
    ASSERT_EQ(played.size(), 192u);
    EXPECT_EQ(played[129], 1);
    EXPECT_TRUE(device.TakePlayed().empty());
    device.Stop();
    EXPECT_FALSE(device.Pump(64));
    EXPECT_EQ(counter.calls, 2);
    EXPECT_FALSE(device.Start(nullptr, nullptr));
}

// The program always gets a device: the system's when one opens, else a null one.
TEST(HostAudioTest, OpenAudioAlwaysGivesADevice)
{
    std::unique_ptr<host::AudioDevice> device = host::OpenAudio(host::AudioFormat { 44100, 2 });
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Format().sampleRate, 44100);
    EXPECT_FALSE(device->IsRunning());
    device->Stop();
}

// Opening the audio says at most one line, whatever the machine has: without a sound card the sound
// library's lookup used to print eight lines of its own on every start.
TEST(HostAudioTest, OpeningSaysAtMostOneLine)
{
    testing::internal::CaptureStderr();
    std::unique_ptr<host::AudioDevice> device = host::OpenAudio(host::AudioFormat { 44100, 2 });
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, nullptr);
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
}
