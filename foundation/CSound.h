#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCResourceObject.h>

#include <cstdint>

class CSoundVoiceList;
class vCResIndex;
class vCStream;
class vCString;

// 10^(semitones x log10(2) / 12) in double precision: 2^(semitones / 12), exactly 1 for 0.
float PitchFactor(int32_t semitones);

// A sound resource ('audi'): linear PCM samples read from WAV data (from the resource file, a memory
// block, or left in an open stream and read while playing). Playing it adds a voice to the
// application's voice list (or the list given), which plays it through the audio device.
// WAV data comes from outside: every size is checked against what remains, and damaged data gives
// 17 (10 when it does not begin with "RIFF") with no samples and nothing to play.
// Threads: main thread. While a voice plays it, the voice's fill reads the samples (or the stream) on
// the audio thread; every operation that changes the format or the samples, and the destructor, stops
// the sound's voices first, so no voice reads samples that are being replaced.
// Ownership: a free object deleted by its creator, or a pool's. The stream of a streamed sound is the
// caller's and must outlive the sound's voices.
class CSound : public vCResourceObject {
public:
    static constexpr uint32_t kResourceType = 'audi';
    static constexpr int32_t kDefaultSampleRate = 22000;
    // The highest sample rate a WAV file may declare; 0 and higher rates are damage.
    static constexpr uint32_t kMaxSampleRate = 1000000;

    CSound();
    ~CSound() override;

    // is16Bit when bits is 16; bytes per frame 4 or 2 (16-bit stereo or mono), 2 or 1 (8-bit); stops
    // the sound's voices; dataLength = frames x bytes per frame. 0.
    [[nodiscard]] int32_t SetFormat(int32_t bits, int32_t stereo, int32_t sampleRate, int32_t frames);
    // Stops the voices; dataLength = frames x bytes per frame; the samples become exactly that many zero
    // bytes (0 frees them). 5 out of memory, 6 for a negative count or one whose bytes overflow.
    [[nodiscard]] int32_t SetFrameCount(int32_t frames);
    // WAV data at the stream's position into the samples: 17 for fewer than 20 bytes or damaged data, 10
    // when it does not begin with "RIFF", the stream's code for a failing read, 5 out of memory.
    [[nodiscard]] int32_t LoadWAV(vCStream* stream);
    [[nodiscard]] int32_t LoadWAVFromBlock(CMemBlock* block);
    // Parses the header only and leaves the samples in the stream, read while playing.
    [[nodiscard]] int32_t StreamFromStream(vCStream* stream);
    // Loads the 'audi' resource of that ID (or name): a null stream, or the application's, means the
    // application's resource file and its index. The payload is a 32-bit size and the WAV data.
    [[nodiscard]] virtual int32_t LoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // Plays the sound once through the application's voice list: the voice id, or -1 (no application,
    // no list, or a voice that could not start).
    int32_t Play(int32_t semitones);
    // Stops and removes every voice of this sound.
    void Stop();

    bool Is16Bit() const { return m_is16Bit != 0; }
    bool IsStereo() const { return m_isStereo != 0; }
    int32_t SampleRate() const { return m_sampleRate; }
    int32_t BytesPerFrame() const { return m_bytesPerFrame; }
    int32_t DataLength() const { return m_dataLength; }
    int32_t FrameCount() const { return m_bytesPerFrame > 0 ? m_dataLength / m_bytesPerFrame : 0; }
    const char* Samples() const { return m_samples.GetData(); }
    char* Samples() { return m_samples.GetData(); }
    vCStream* Stream() const { return m_pStream; }
    int64_t DataStart() const { return m_dataStart; }
    uint32_t Serial() const { return m_serial; }

    // The list the sound's voices were added to (set by CSoundVoiceList); null when none plays.
    CSoundVoiceList* VoiceList() const { return m_pVoiceList; }
    void SetVoiceList(CSoundVoiceList* list) { m_pVoiceList = list; }

private:
    void StopVoices();
    // The locate result of a resource load, then the 32-bit size and the WAV data.
    [[nodiscard]] int32_t LoadLocated(int32_t locateResult, vCStream* stream);

    CMemBlockT<char> m_samples;
    int32_t m_is16Bit { 0 };
    int32_t m_isStereo { 0 };
    int32_t m_sampleRate { kDefaultSampleRate };
    int32_t m_bytesPerFrame { 1 };
    vCStream* m_pStream { nullptr };
    int64_t m_dataStart { 0 };
    int32_t m_dataLength { 0 };
    uint32_t m_serial { 0 };
    CSoundVoiceList* m_pVoiceList { nullptr };
};

// Checks the WAV header at the stream's position (RIFF, WAVE, "fmt ", an optional "fact", "data"),
// sets the sound's format with 0 frames and reports the data size; the stream is left at the first
// sample. 17 for damaged or inconsistent data, or the stream's code.
[[nodiscard]] int32_t ParseWAVHeader(vCStream* stream, CSound* sound, uint32_t* dataSize);
