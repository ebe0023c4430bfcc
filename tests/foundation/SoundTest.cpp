/*
 * Follows WAV data from bytes in memory through loading and mixing to the samples a device
 * receives. WAVBytes builds the files, FileInMemory serves them as streams, and a CSound either
 * holds the samples or reads them from the stream. Playback goes through a CSoundVoiceList on a
 * null device that moves only when a test calls Pump, so the tests decide how far each voice gets.
 * A sound must outlive the voices that play it, so the tests declare sounds before the playback.
 */
#include <foundation/CSound.h>
#include <foundation/CSoundVoice.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostAudio.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/support/WAVBytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 16-bit stereo samples whose left value is the frame number and whose right is its negative.
std::vector<uint8_t> CountingFrames(int32_t frames)
{
    // Each frame takes four bytes. The remainder keeps values inside the int16 range: frame 29,999
    // holds 29999 and -29999, and frame 30,000 starts again at 0.
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < frames; ++i) {
        WAVBytes::Put16(out, static_cast<uint16_t>(static_cast<int16_t>(i % 30000)));
        WAVBytes::Put16(out, static_cast<uint16_t>(static_cast<int16_t>(-(i % 30000))));
    }
    return out;
}

// The file is gone when this returns, so a sound loaded here must play from its own samples.
// Streamed sounds need a file that the test keeps alive itself.
int32_t Load(CSound& sound, const std::vector<uint8_t>& bytes)
{
    FileInMemory file(bytes);
    return sound.LoadWAV(file.Stream());
}

} // namespace

// Twelve steps double the factor and twelve down halve it. Zero is compared exactly, so an
// unshifted pitch gives 1 without a rounding error.
TEST(SoundTest, PitchFactor)
{
    EXPECT_EQ(PitchFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(PitchFactor(12), 2.0f);
    EXPECT_FLOAT_EQ(PitchFactor(-12), 0.5f);
}

TEST(SoundTest, ParsesFormats)
{
    // Two rows are not plain arithmetic: bits of 0 with a block align of 1 is taken as 8-bit mono,
    // and three 16-bit channels count 2 bytes per frame, not 6.
    struct Case {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        int32_t blockAlign;
        int32_t bytesPerFrame;
        bool is16Bit;
        bool stereo;
    };
    const Case cases[] = {
        { "8-bit mono", 1, 8, -1, 1, false, false },
        { "8-bit stereo", 2, 8, -1, 2, false, true },
        { "16-bit mono", 1, 16, -1, 2, true, false },
        { "16-bit stereo", 2, 16, -1, 4, true, true },
        { "bits 0 with block align 1", 1, 0, 1, 1, false, false },
        { "three channels play as mono", 3, 16, -1, 2, true, false },
    };
    for (const Case& c : cases) {
        WAVBytes wav;
        wav.channels = c.channels;
        wav.bits = c.bits;
        wav.blockAlign = c.blockAlign;
        wav.sampleRate = 11025;
        // 120 bytes divide evenly by every frame size in the table, and also by the 6 bytes of a
        // three-channel block, so no row ends in a partial frame.
        wav.samples.assign(120, 0x80);
        CSound sound;
        ASSERT_EQ(Load(sound, wav.Build()), kResultOK) << c.name;
        EXPECT_EQ(sound.BytesPerFrame(), c.bytesPerFrame) << c.name;
        EXPECT_EQ(sound.Is16Bit(), c.is16Bit) << c.name;
        EXPECT_EQ(sound.IsStereo(), c.stereo) << c.name;
        EXPECT_EQ(sound.SampleRate(), 11025) << c.name;
        EXPECT_EQ(sound.DataLength(), 120 / c.bytesPerFrame * c.bytesPerFrame) << c.name;
    }
    // A "fact" chunk between "fmt " and "data" is skipped; a longer "fmt " chunk too.
    WAVBytes wav;
    // Two bytes more than the 16 that a plain PCM format chunk holds; the loader must step over
    // them to find the next chunk.
    wav.formatSize = 18;
    wav.extra = WAVBytes::Chunk("fact", { 1, 2, 3, 4 });
    wav.samples = { 1, 0, 2, 0, 3, 0 };
    CSound sound;
    ASSERT_EQ(Load(sound, wav.Build()), kResultOK);
    ASSERT_EQ(sound.DataLength(), 6);
    EXPECT_EQ(std::memcmp(sound.Samples(), wav.samples.data(), 6), 0);
}

// Damaged files give the loader's error and leave nothing to play.
TEST(SoundTest, RefusesDamagedFiles)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    WAVBytes good;
    good.samples.assign(64, 7);
    // Copies the good file and applies one change, so each row built this way differs from a
    // loadable file in one respect.
    auto with = [&good](auto change) {
        WAVBytes wav = good;
        change(wav);
        return wav.Build();
    };
    std::vector<uint8_t> nineteen = good.Build();
    // The RIFF header takes 12 bytes and the header of the format chunk 8, so 19 bytes end one
    // short of the first chunk's data.
    nineteen.resize(19);
    std::vector<uint8_t> notRiff = good.Build();
    // This is the one row that expects kResultBadFormat; every other damage gives kResultNotOpen.
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> notWave = good.Build();
    // The form type follows the 4-byte tag and the 4-byte size, hence offset 8.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    std::vector<uint8_t> cut = good.Build();
    // The sizes in the headers stay as they were, so the data chunk still announces 64 bytes while
    // 54 are left.
    cut.resize(cut.size() - 10);
    const Case cases[] = {
        { "19 bytes", nineteen, kResultNotOpen },
        { "not RIFF", notRiff, kResultBadFormat },
        { "not WAVE", notWave, kResultNotOpen },
        { "block align disagrees", with([](WAVBytes& w) { w.blockAlign = 3; }), kResultNotOpen },
        { "block align 0", with([](WAVBytes& w) { w.blockAlign = 0; }), kResultNotOpen },
        { "other chunk before data", with([](WAVBytes& w) {
             // A "fact" chunk in this place is skipped, but any other tag here, even in a
             // well-formed chunk, makes the load fail.
             w.extra = WAVBytes::Chunk("LIST", { 0, 0 });
         }),
            kResultNotOpen },
        { "RIFF size too large", with([](WAVBytes& w) { w.riffSize = 100000; }), kResultNotOpen },
        { "fmt size beyond the file", with([](WAVBytes& w) { w.formatSize = 0x7FFFFFF0u; }), kResultNotOpen },
        { "fmt size below its fields", with([](WAVBytes& w) { w.formatSize = 4; }), kResultNotOpen },
        { "fact size beyond the file", with([](WAVBytes& w) {
             w.extra = WAVBytes::Chunk("fact", {});
             // Bytes 4 to 7 of a chunk hold its size, lowest byte first. Setting the first and the
             // last turns the size 0 into 0x7F0000FF, far past the end of the file.
             w.extra[4] = 0xFF;
             w.extra[7] = 0x7F;
         }),
            kResultNotOpen },
        { "data size beyond the file", cut, kResultNotOpen },
        { "data size near 4 GiB", with([](WAVBytes& w) { w.dataSize = 0xFFFFFFF0; }), kResultNotOpen },
        { "sample rate 0", with([](WAVBytes& w) { w.sampleRate = 0; }), kResultNotOpen },
    };
    for (const Case& c : cases) {
        CSound sound;
        EXPECT_EQ(Load(sound, c.bytes), c.expected) << c.name;
        EXPECT_EQ(sound.DataLength(), 0) << c.name;
        EXPECT_EQ(sound.Samples(), nullptr) << c.name;
    }
}

TEST(SoundTest, LoadsFromABlockAndStreams)
{
    WAVBytes wav;
    wav.channels = 2;
    wav.samples = CountingFrames(50);
    const std::vector<uint8_t> bytes = wav.Build();
    CMemBlock block;
    ASSERT_TRUE(block.SetSize(static_cast<uint32_t>(bytes.size()), 0));
    std::memcpy(block.GetData(), bytes.data(), bytes.size());
    CSound sound;
    ASSERT_EQ(sound.LoadWAVFromBlock(&block), kResultOK);
    // 200 bytes of samples at 4 bytes per frame.
    EXPECT_EQ(sound.FrameCount(), 50);

    FileInMemory file(bytes);
    CSound streamed;
    ASSERT_EQ(streamed.StreamFromStream(file.Stream()), kResultOK);
    // A streamed sound holds no samples, only where they lie: 12 bytes of RIFF header, 24 of
    // format chunk and 8 of data header put the start at 44.
    EXPECT_EQ(streamed.Samples(), nullptr);
    EXPECT_EQ(streamed.DataLength(), 200);
    EXPECT_EQ(streamed.DataStart(), 44);
    // The sound keeps using the caller's stream, so the file must live as long as the sound; it is
    // declared first for that reason.
    EXPECT_EQ(streamed.Stream(), file.Stream());
}

namespace {

// A voice list playing through a null device at the WAV's own rate, so that the device receives the
// samples unchanged.
struct NullPlayback {
    // Must stay above the voice list, which takes its address: members are built in this order and
    // destroyed in reverse, so the list goes before its device.
    host::NullAudio device { host::AudioFormat { 22050, 2 } };
    CSoundVoiceList voices { &device };
};

} // namespace

// A 16-bit stereo sound of 10,000 frames plays frames 0 to 9,997; the voice is done once both buffers
// came back empty.
TEST(SoundTest, PlaysEveryFrameButTheLastTwo)
{
    WAVBytes wav;
    wav.channels = 2;
    wav.samples = CountingFrames(10000);
    CSound sound;
    ASSERT_EQ(Load(sound, wav.Build()), kResultOK);
    NullPlayback playback;
    const int32_t id = playback.voices.AddVoice(&sound, 0);
    ASSERT_GE(id, 0);
    ASSERT_EQ(playback.voices.GetCount(), 1);
    CSoundVoice* voice = playback.voices.GetVoice(0);
    EXPECT_FALSE(voice->IsDone());
    // The limit of 40 rounds makes a voice that never finishes fail the next check instead of
    // hanging the test.
    for (int32_t i = 0; i < 40 && !voice->IsDone(); ++i)
        playback.device.Pump(512);
    EXPECT_TRUE(voice->IsDone());
    const std::vector<int16_t> played = playback.device.TakePlayed();
    // The device receives two values per frame, so 9,998 frames are 19,996 values, left first.
    // Whatever was pumped beyond them must be silence.
    ASSERT_GE(played.size(), 2u * 9998u);
    for (int32_t frame = 0; frame < 9998; ++frame) {
        ASSERT_EQ(played[2 * frame], static_cast<int16_t>(frame % 30000)) << frame;
        ASSERT_EQ(played[2 * frame + 1], static_cast<int16_t>(-(frame % 30000))) << frame;
    }
    for (size_t i = 2u * 9998u; i < played.size(); ++i)
        ASSERT_EQ(played[i], 0) << i;
    // A finished voice stays in the list until its sound is stopped.
    EXPECT_EQ(playback.voices.GetCount(), 1);
    // Stopping goes through the sound, yet it empties the list that holds the voice.
    sound.Stop();
    EXPECT_EQ(playback.voices.GetCount(), 0);
}

// A device left running plays silence and keeps its thread waking: once every voice is done the mix
// tells the handler once, and the main thread's check stops the device; the next sound starts it again.
TEST(SoundTest, TheDeviceStopsOnceTheLastVoiceIsDone)
{
    // 3,000 bytes are 1,500 frames of 16-bit mono, long enough for the voice to be still playing
    // after the first short pump.
    WAVBytes wav;
    wav.samples.assign(3000, 7);
    CSound sound;
    ASSERT_EQ(Load(sound, wav.Build()), kResultOK);
    NullPlayback playback;
    int32_t told = 0;
    playback.voices.SetSilenceHandler([&told] { ++told; });
    EXPECT_FALSE(playback.voices.StopDeviceWhenSilent()) << "nothing runs yet";
    // The second round shows that a stopped device starts again with a new voice and that the
    // handler is told again, once for each time the voices run out.
    for (int32_t round = 0; round < 2; ++round) {
        ASSERT_GE(playback.voices.AddVoice(&sound, 0), 0);
        ASSERT_TRUE(playback.device.IsRunning());
        // Finished voices stay in the list, so the new one is last: index 0 in the first round, 1
        // in the second.
        CSoundVoice* voice = playback.voices.GetVoice(playback.voices.GetCount() - 1);
        ASSERT_TRUE(playback.device.Pump(256));
        EXPECT_EQ(told, round) << "a voice still plays";
        EXPECT_FALSE(playback.voices.StopDeviceWhenSilent());
        for (int32_t i = 0; i < 40 && !voice->IsDone(); ++i)
            ASSERT_TRUE(playback.device.Pump(512));
        ASSERT_TRUE(voice->IsDone());
        // Two more mixes with every voice done: the count must rise by one in all, not once for
        // each mix.
        ASSERT_TRUE(playback.device.Pump(512));
        ASSERT_TRUE(playback.device.Pump(512));
        EXPECT_EQ(told, round + 1) << "told once, however many silent mixes follow";
        EXPECT_TRUE(playback.voices.StopDeviceWhenSilent());
        EXPECT_FALSE(playback.device.IsRunning());
        // The device is already stopped, so there is nothing to stop and the answer is false.
        EXPECT_FALSE(playback.voices.StopDeviceWhenSilent());
    }
}

TEST(SoundTest, StoppingRemovesOnlyThatSoundsVoices)
{
    WAVBytes wav;
    wav.bits = 8;
    wav.samples.assign(5000, 200);
    CSound first;
    CSound second;
    ASSERT_EQ(Load(first, wav.Build()), kResultOK);
    ASSERT_EQ(Load(second, wav.Build()), kResultOK);
    NullPlayback playback;
    const int32_t a = playback.voices.AddVoice(&first, 0);
    const int32_t b = playback.voices.AddVoice(&second, 0);
    const int32_t c = playback.voices.AddVoice(&first, 0);
    const int32_t d = playback.voices.AddVoice(&first, 0);
    // IDs grow with each voice added, whichever sound it plays.
    EXPECT_LT(a, b);
    EXPECT_LT(c, d);
    ASSERT_EQ(playback.voices.GetCount(), 4);
    // Mixes while all four voices are in the list; the samples taken after the stop come from this
    // pump.
    playback.device.Pump(300);
    first.Stop();
    ASSERT_EQ(playback.voices.GetCount(), 1);
    // The remaining voice has moved from index 1 to 0, so an index does not identify a voice
    // across a stop; its ID does.
    EXPECT_EQ(playback.voices.GetVoice(0)->Id(), b);
    // Three 8-bit voices of 200 were mixed: (200 - 128) x 256 x 4 voices clips at 32767.
    const std::vector<int16_t> played = playback.device.TakePlayed();
    // One voice alone would give 72 x 256 = 18,432. Two already reach 36,864, so the mix must clip
    // rather than wrap to a negative value.
    EXPECT_EQ(played[0], 32767);
    // Reloading a sound stops its voices first.
    ASSERT_EQ(Load(second, wav.Build()), kResultOK);
    EXPECT_EQ(playback.voices.GetCount(), 0);
}

// Without a device, or with a format that cannot play, a voice stays in the list, done, with id -1.
TEST(SoundTest, VoicesThatCannotStart)
{
    WAVBytes wav;
    wav.samples.assign(100, 1);
    CSound sound;
    ASSERT_EQ(Load(sound, wav.Build()), kResultOK);
    CSoundVoiceList silent;
    EXPECT_EQ(silent.AddVoice(&sound, 0), -1);
    ASSERT_EQ(silent.GetCount(), 1);
    EXPECT_TRUE(silent.GetVoice(0)->IsDone());
    EXPECT_EQ(silent.GetVoice(0)->Id(), -1);
    // A null sound is refused with the same -1 as a voice that cannot start.
    EXPECT_EQ(silent.AddVoice(nullptr, 0), -1);
    silent.StopAll();
    EXPECT_EQ(silent.GetCount(), 0);
    // No application: Play gives -1.
    EXPECT_EQ(sound.Play(0), -1);
    // A sound of two frames has nothing to play: its voice is done at once.
    CSound tiny;
    ASSERT_EQ(tiny.SetFormat(16, 0, 22050, 0), kResultOK);
    ASSERT_EQ(tiny.SetFrameCount(2), kResultOK);
    NullPlayback playback;
    // Unlike the failures above, this voice gets a valid ID although it is done at once, so an ID
    // of 0 or more does not mean that anything will be heard.
    EXPECT_GE(playback.voices.AddVoice(&tiny, 0), 0);
    EXPECT_TRUE(playback.voices.GetVoice(0)->IsDone());
}

TEST(SoundTest, FillBufferLoopsAndStreams)
{
    WAVBytes wav;
    wav.bits = 8;
    // The cast wraps at 256, so frame 256 holds 0 and frame 297 holds 41. At the seam between two
    // plays 41 is followed by 0; the unplayed frame 298 would give 42.
    for (int32_t i = 0; i < 300; ++i)
        wav.samples.push_back(static_cast<uint8_t>(i));
    const std::vector<uint8_t> bytes = wav.Build();
    FileInMemory file(bytes);
    CSound streamed;
    ASSERT_EQ(streamed.StreamFromStream(file.Stream()), kResultOK);
    // The voice is used without a list or device; the test calls FillBuffer itself, and the
    // samples come from the file, which must stay alive.
    CSoundVoice voice(&streamed, 0, 1.0f);
    // The count is the total number of plays, not of repeats after the first: 2 gives 2 x 298 =
    // 596 bytes and leaves 0.
    voice.SetLoops(2);
    uint8_t buffer[CSoundVoice::kBufferBytes];
    // Two plays of frames 0..297 fit one buffer: 298 frames, the position starts over, 298 again.
    ASSERT_EQ(voice.FillBuffer(buffer), 596);
    for (int32_t i = 0; i < 596; ++i)
        ASSERT_EQ(buffer[i], static_cast<uint8_t>(i % 298)) << i;
    EXPECT_EQ(voice.Loops(), 0);
    // With no plays left nothing is written, and 0 tells the caller that the voice has run out.
    EXPECT_EQ(voice.FillBuffer(buffer), 0);
}

// A sound resource: a 32-bit size, then the WAV data, found by ID or by name.
TEST(SoundTest, LoadsFromAResourceFile)
{
    WAVBytes wav;
    wav.samples = { 1, 0, 2, 0, 3, 0, 4, 0 };
    std::vector<uint8_t> payload;
    const std::vector<uint8_t> bytes = wav.Build();
    // The size counts the WAV bytes alone, not its own four.
    WAVBytes::Put32(payload, static_cast<uint32_t>(bytes.size()));
    WAVBytes::PutBytes(payload, bytes);
    ResourceFileWriter writer;
    // An entry of another type comes first, so the sound is not simply the first resource in the
    // file.
    writer.AddResource('imag', 5, u"other");
    writer.AddResource(CSound::kResourceType, 7, u"click", payload);
    {
        FileInMemory file(writer.Bytes());
        CSound sound;
        ASSERT_EQ(sound.LoadFromRes(7, file.Stream(), nullptr), kResultOK);
        EXPECT_EQ(sound.FrameCount(), 4);
        // Loading gives the sound the ID of its resource.
        EXPECT_EQ(sound.GetID(), 7u);
    }
    {
        FileInMemory file(writer.Bytes());
        CSound sound;
        ASSERT_EQ(sound.LoadFromResByName(vCString(u"click"), file.Stream(), nullptr), kResultOK);
        EXPECT_EQ(sound.FrameCount(), 4);
        // A fresh stream over the same bytes, since the load before has already read from the
        // other one. The missing ID 99 gives kResultUnavailable, apart from the errors for damaged
        // data.
        FileInMemory again(writer.Bytes());
        EXPECT_EQ(sound.LoadFromRes(99, again.Stream(), nullptr), kResultUnavailable);
    }
}
