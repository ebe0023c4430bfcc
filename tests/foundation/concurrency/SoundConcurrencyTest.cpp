#include <foundation/CSound.h>
#include <foundation/CSoundVoice.h>
#include <foundation/ResultCode.h>
#include <host/HostAudio.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/WAVBytes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The device's thread mixes (and refills buffers) while the main thread starts sounds, stops them and
// reloads them. Stopping takes the voice out of the mix before its buffers and the sound's samples are
// freed: under ThreadSanitizer and AddressSanitizer a fill that still read them would be reported.
TEST(SoundConcurrencyTest, StoppingWhileTheDeviceMixes)
{
    WAVBytes wav;
    wav.channels = 2;
    for (int32_t i = 0; i < 20000; ++i)
        WAVBytes::Put16(wav.samples, static_cast<uint16_t>(i));
    const std::vector<uint8_t> bytes = wav.Build();

    host::NullAudio device(host::AudioFormat { 44100, 2 });
    CSoundVoiceList voices(&device);
    CSound sounds[3];
    for (CSound& sound : sounds) {
        FileInMemory file(bytes);
        ASSERT_EQ(sound.LoadWAV(file.Stream()), kResultOK);
    }
    std::atomic<bool> quit { false };
    std::thread audio([&device, &quit] {
        while (!quit.load()) {
            device.Pump(256);
            device.TakePlayed();
        }
    });
    for (int32_t round = 0; round < 200; ++round) {
        CSound& sound = sounds[round % 3];
        voices.AddVoice(&sound, 0);
        voices.AddVoice(&sounds[(round + 1) % 3], 0);
        if (round % 4 == 0)
            sound.Stop();
        if (round % 7 == 0) {
            FileInMemory file(bytes);
            ASSERT_EQ(sound.LoadWAV(file.Stream()), kResultOK);
        }
        if (round % 10 == 0)
            voices.StopAll();
        std::this_thread::yield();
    }
    quit.store(true);
    audio.join();
    voices.StopAll();
    EXPECT_EQ(voices.GetCount(), 0);
}
