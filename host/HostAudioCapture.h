#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// Called by a capture device with the next frames mono samples (-1 to 1) of microphone input.
using AudioCaptureProc = void (*)(void* context, const float* samples, int32_t frames);

// The system's audio input: one mono float stream at a fixed rate, pushed buffer by buffer to a procedure
// on the device's own thread. Opened only when a caller asks (nothing opens it by default).
// Threads: Start, Stop and RouteName on the main thread; the procedure runs on the device's thread. Stop
// returns only once no call of the procedure is running.
// Ownership: owned by whoever opened it.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    int32_t SampleRate() const { return m_sampleRate; }
    // Begins calling proc with context; true when the device runs.
    virtual bool Start(AudioCaptureProc proc, void* context) = 0;
    virtual void Stop() = 0;
    // What the input is: "HeadsetBT" for a Bluetooth headset, "HeadsetInOut" for a wired headset, else the
    // device's own name (empty when it has none).
    virtual std::string RouteName() const = 0;

protected:
    explicit AudioCapture(int32_t sampleRate)
        : m_sampleRate(sampleRate)
    {
    }

    int32_t m_sampleRate;
};

// The default capture device through SDL at sampleRate with buffers of about bufferFrames frames; null
// when no input is available.
std::unique_ptr<AudioCapture> OpenSDLAudioCapture(int32_t sampleRate, int32_t bufferFrames);

} // namespace host
