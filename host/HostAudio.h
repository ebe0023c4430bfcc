#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

// The format every audio device plays: interleaved signed 16-bit samples at a fixed rate.
struct AudioFormat {
    int32_t sampleRate { 44100 };
    int32_t channels { 2 };
};

// Called by a device for the next frames frames (frames x channels samples) of mixed sound; the
// callee must write every sample.
using AudioMixProc = void (*)(void* context, int16_t* out, int32_t frames);

// The platform's sound output: one stream of mixed 16-bit PCM that the device pulls from a callback.
// Voices, queues and mixing belong to the engine; the device only takes the mixed buffers. Two back
// ends: the system's audio through SDL (OpenSDLAudio) and a null device (NullAudio) that plays nothing
// and calls the mix only when pumped, for tests and machines without sound.
// Threads: Start and Stop on the main thread. The mix procedure runs on the device's own thread (SDL)
// or on whichever thread pumps the null device. Stop returns only once no mix call is running, and
// none follows until the next Start, so after Stop the caller may free what the mix reads.
// Ownership: owned by the application object (or a test); it owns nothing of the engine's.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const AudioFormat& Format() const { return m_format; }
    // Begins calling mix with context; true when the device runs. Starting a running device replaces
    // its procedure.
    virtual bool Start(AudioMixProc mix, void* context) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;

protected:
    explicit AudioDevice(const AudioFormat& format)
        : m_format(format)
    {
    }

    AudioFormat m_format;
};

// The system's default output through SDL audio at format (SDL may pick a buffer size; the format is
// fixed); null when no audio is available (no device, headless machine, SDL refuses).
std::unique_ptr<AudioDevice> OpenSDLAudio(const AudioFormat& format = AudioFormat {});

// A device that plays nothing. Pump asks the mix for frames on the calling thread, as a real device
// would on its thread; each pump's output is kept for tests (Played) until TakePlayed.
// Threads: Pump from any one thread at a time; m_lock serialises pumping with Start and Stop.
class NullAudio : public AudioDevice {
public:
    explicit NullAudio(const AudioFormat& format = AudioFormat {})
        : AudioDevice(format)
    {
    }
    bool Start(AudioMixProc mix, void* context) override;
    void Stop() override;
    bool IsRunning() const override;
    // Mixes frames frames when the device runs; false (nothing mixed) when it is stopped.
    bool Pump(int32_t frames);
    // The samples mixed since the last call, and clears them.
    std::vector<int16_t> TakePlayed();

private:
    mutable std::mutex m_lock;
    AudioMixProc m_mix { nullptr };
    void* m_context { nullptr };
    std::vector<int16_t> m_played;
};

// The SDL device when one opens, else a null device: what the program uses.
std::unique_ptr<AudioDevice> OpenAudio(const AudioFormat& format = AudioFormat {});

} // namespace host
