#pragma once

#include <foundation/vCArray.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CSound;
namespace host {
class AudioDevice;
}

// One playing sound: a queue of two 4096-byte buffers that the voice keeps refilled from the sound's
// samples (FillBuffer), consumed by the voice list's mix at the device's rate. A buffer that has been
// played comes back to BufferPlayed, which fills it again and queues it; once nothing more is written
// and both buffers are empty the voice is done.
// Threads: made, started and stopped on the main thread; mixed, refilled and finished on the audio
// thread. m_lock is held while a buffer is filled; the list's mix lock keeps the mix away from a voice
// being stopped. done and stopping are atomic flags.
// Ownership: owned by its CSoundVoiceList, which frees it when it is stopped.
class CSoundVoice {
public:
    static constexpr int32_t kBufferBytes = 4096;
    static constexpr int32_t kBufferCount = 2;
    // A fill ends once fewer than this many frames would fit in what is left of the buffer.
    static constexpr int32_t kMinFillFrames = 256;

    CSoundVoice(CSound* sound, int32_t id, float pitch);
    CSoundVoice(const CSoundVoice&) = delete;
    CSoundVoice& operator=(const CSoundVoice&) = delete;

    // Writes the next frames of the sound into destination (up to 4096 bytes) under the voice's lock and
    // returns the bytes written: 0 with no sound or once the position reached 1.0. The last two frames
    // of a sound are never played; loops counts plays still to come (-1 forever).
    int32_t FillBuffer(uint8_t* destination);
    // Fills both buffers and queues those that received bytes; false when the sound's format cannot
    // be played (the voice is then done).
    bool Prime();
    // Adds frames frames of this voice, converted to 16 bits and resampled to the device's rate, to the
    // accumulator (channels samples per frame). Buffers that run out come back through BufferPlayed.
    void MixInto(int32_t* accumulator, int32_t frames, int32_t deviceRate, int32_t channels);

    bool IsDone() const { return m_done.load() != 0; }
    bool IsStopping() const { return m_stopping.load() != 0; }
    int32_t Id() const { return m_id; }
    CSound* Sound() const { return m_sound; }
    double Position() const { return m_position; }
    int32_t Loops() const { return m_loops; }
    float Pitch() const { return m_pitch; }

    void SetDone() { m_done.store(1); }
    void SetStopping() { m_stopping.store(1); }
    void SetFailed()
    {
        m_done.store(1);
        m_id = -1;
    }
    void SetLoops(int32_t loops) { m_loops = loops; }

private:
    // The callback for a buffer that has been played.
    void BufferPlayed(int32_t buffer);
    // Copies count frames from frame on (the samples, or the stream of a streamed sound); false when
    // a streamed read fails.
    bool CopyFrames(uint8_t* destination, int64_t frame, int32_t count);
    // One frame of the current buffer at index as 16-bit left and right.
    void ReadFrame(const uint8_t* frame, int32_t* left, int32_t* right) const;

    std::atomic<int32_t> m_done { 0 };
    std::atomic<int32_t> m_stopping { 0 };
    int32_t m_id;
    std::mutex m_lock;
    float m_pitch;
    double m_position { 0.0 };
    int32_t m_loops { 1 };
    CSound* m_sound;
    // The queue: buffers in play order; the first is being played from m_phase (16.16 frames).
    uint8_t m_buffers[kBufferCount][kBufferBytes] {};
    int32_t m_bufferBytes[kBufferCount] {};
    int32_t m_queue[kBufferCount] {};
    int32_t m_queued { 0 };
    uint64_t m_phase { 0 };
};

// All voices of the application, in order of creation, and the mix that plays them through the audio
// device. Starting a voice fills its buffers and hands it to the mix; stopping one takes it out of the
// mix before anything is freed, so the audio thread never reads a freed buffer or sample.
// Threads: AddVoice and the Stop operations on the main thread; Mix on the device's thread. m_mixLock
// guards membership of m_voices against the mix, which holds it for a whole mix.
// Ownership: embedded in the application object (or a test); it owns its voices, not the device.
class CSoundVoiceList {
public:
    explicit CSoundVoiceList(host::AudioDevice* device = nullptr);
    ~CSoundVoiceList();
    CSoundVoiceList(const CSoundVoiceList&) = delete;
    CSoundVoiceList& operator=(const CSoundVoiceList&) = delete;

    // The device voices play through; null leaves new voices unable to start. Stops every voice first.
    void SetDevice(host::AudioDevice* device);
    host::AudioDevice* Device() const { return m_device; }

    // A voice playing sound once: its id, or -1. A voice that cannot start (no device, a format that
    // cannot play) stays in the list with done set and id -1; one that cannot be appended is freed.
    int32_t AddVoice(CSound* sound, int32_t semitones);
    // Stops and removes the voices of sound, walking from the end; other voices are left alone.
    void StopVoicesOf(CSound* sound);
    void StopAll();
    // The slot for one streaming voice, which nothing fills.
    void StopStreamVoice();

    // A running device keeps its thread waking for every buffer, even when it plays only silence. The
    // mix calls handler once (on the audio thread) when it finds every voice done; the application then
    // asks for an idle call, where StopDeviceWhenSilent stops the device on the main thread. Set it
    // before voices play.
    void SetSilenceHandler(std::function<void()> handler);
    // Stops the device when it runs and every voice is done: true when it stopped it. The next voice
    // starts it again.
    bool StopDeviceWhenSilent();

    int32_t GetCount() const { return m_voices.GetCount(); }
    CSoundVoice* GetVoice(int32_t index) const { return m_voices[index]; }

private:
    static void Mix(void* context, int16_t* out, int32_t frames);
    void MixChunk(int16_t* out, int32_t frames);
    // Takes voice index out of the mix and frees it.
    void RemoveVoice(int32_t index);

    vCArray<CSoundVoice*> m_voices { -1 };
    CSoundVoice* m_streamVoice { nullptr };
    host::AudioDevice* m_device { nullptr };
    std::mutex m_mixLock;
    // Guarded by m_mixLock: the handler, and whether the mix told it since the last voice started.
    std::function<void()> m_silenceHandler;
    bool m_silenceTold { false };
    // Whether every voice is done; the caller holds m_mixLock.
    bool AllVoicesDone() const;
};
