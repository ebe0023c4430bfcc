#include <foundation/CSoundVoice.h>

#include <foundation/CSound.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <host/HostAudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::atomic<int32_t> gVoiceCounter { 0 };

// The mix works through the device's request in chunks of this many frames, on the stack.
constexpr int32_t kMixChunkFrames = 512;
constexpr int32_t kMaxChannels = 2;

int64_t RoundHalfAway(double v)
{
    return static_cast<int64_t>(v > 0.0 ? v + 0.5 : v - 0.5);
}

} // namespace

CSoundVoice::CSoundVoice(CSound* sound, int32_t id, float pitch)
    : m_id(id)
    , m_pitch(pitch)
    , m_sound(sound)
{
}

bool CSoundVoice::CopyFrames(uint8_t* destination, int64_t frame, int32_t count)
{
    const int32_t bytesPerFrame = m_sound->BytesPerFrame();
    const int64_t bytes = static_cast<int64_t>(count) * bytesPerFrame;
    if (vCStream* stream = m_sound->Stream()) {
        if (stream->Seek(m_sound->DataStart() + frame * bytesPerFrame) != 0)
            return false;
        return stream->ReadExact(destination, static_cast<int32_t>(bytes)) == 0;
    }
    std::memcpy(destination, m_sound->Samples() + frame * bytesPerFrame, static_cast<size_t>(bytes));
    return true;
}

int32_t CSoundVoice::FillBuffer(uint8_t* destination)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_sound || m_position >= 1.0)
        return 0;
    const int32_t bytesPerFrame = m_sound->BytesPerFrame();
    const int64_t total = m_sound->FrameCount();
    // A sound of two frames or fewer has nothing to play (its last two frames never play).
    if (bytesPerFrame <= 0 || total <= 2)
        return 0;
    const double last = static_cast<double>(total - 2);
    const double pitch = static_cast<double>(m_pitch);
    int32_t written = 0;
    while (m_loops != 0) {
        const int32_t room = (kBufferBytes - written) / bytesPerFrame;
        if (room < kMinFillFrames)
            break;
        // from = N x position; to = min(N, from + room x pitch); count = (to - from) / pitch, rounded.
        const double from = last * m_position;
        const double to = std::min(last, from + room * pitch);
        int64_t count = RoundHalfAway((to - from) / pitch);
        m_position = std::min(to / last, 1.0);
        if (m_position >= 1.0) {
            if (m_loops > 0)
                --m_loops;
            if (m_loops != 0)
                m_position = 0.0;
        }
        const int64_t first = RoundHalfAway(from);
        count = std::clamp<int64_t>(count, 0, room);
        uint8_t* out = destination + written;
        if (pitch == 1.0) {
            count = std::min(count, total - first);
            if (!CopyFrames(out, first, static_cast<int32_t>(count)))
                return 0;
        } else {
            // Other speeds take the nearest frame.
            for (int64_t i = 0; i < count; ++i) {
                const int64_t frame = std::min(RoundHalfAway(from + static_cast<double>(i) * pitch), total - 1);
                if (!CopyFrames(out + i * bytesPerFrame, frame, 1))
                    return 0;
            }
        }
        written += static_cast<int32_t>(count) * bytesPerFrame;
    }
    return written;
}

bool CSoundVoice::Prime()
{
    const int32_t bytesPerFrame = m_sound ? m_sound->BytesPerFrame() : 0;
    if (bytesPerFrame != 1 && bytesPerFrame != 2 && bytesPerFrame != 4)
        return false;
    if (m_sound->SampleRate() <= 0)
        return false;
    for (int32_t buffer = 0; buffer < kBufferCount; ++buffer) {
        if (buffer > 0 && m_position >= 1.0)
            break;
        const int32_t bytes = FillBuffer(m_buffers[buffer]);
        m_bufferBytes[buffer] = bytes;
        if (bytes > 0)
            m_queue[m_queued++] = buffer;
    }
    if (m_queued == 0)
        SetDone();
    return true;
}

void CSoundVoice::BufferPlayed(int32_t buffer)
{
    if (IsStopping())
        return;
    const int32_t bytes = FillBuffer(m_buffers[buffer]);
    m_bufferBytes[buffer] = bytes;
    if (bytes > 0) {
        m_queue[m_queued++] = buffer;
        return;
    }
    // Nothing more to play and both buffers back: the voice is done.
    if (m_queued == 0)
        SetDone();
}

void CSoundVoice::ReadFrame(const uint8_t* frame, int32_t* left, int32_t* right) const
{
    // 8-bit samples are unsigned (WAV), 16-bit signed little-endian; both end up signed 16-bit.
    auto sample = [this](const uint8_t* at) -> int32_t {
        if (!m_sound->Is16Bit())
            return (static_cast<int32_t>(*at) - 128) * 256;
        int16_t value = 0;
        std::memcpy(&value, at, sizeof(value));
        return value;
    };
    *left = sample(frame);
    *right = m_sound->IsStereo() ? sample(frame + (m_sound->Is16Bit() ? 2 : 1)) : *left;
}

void CSoundVoice::MixInto(int32_t* accumulator, int32_t frames, int32_t deviceRate, int32_t channels)
{
    if (IsStopping() || IsDone() || !m_sound)
        return;
    const int32_t bytesPerFrame = m_sound->BytesPerFrame();
    // 16.16 source frames per device frame.
    const uint64_t step = std::max<uint64_t>(
        (static_cast<uint64_t>(m_sound->SampleRate()) << 16) / static_cast<uint64_t>(deviceRate), 1);
    for (int32_t f = 0; f < frames;) {
        if (m_queued == 0)
            return;
        const int32_t buffer = m_queue[0];
        const uint64_t bufferFrames = static_cast<uint64_t>(m_bufferBytes[buffer] / bytesPerFrame);
        const uint64_t index = m_phase >> 16;
        if (index >= bufferFrames) {
            // This buffer has been played: out of the queue and back to be refilled.
            m_phase -= bufferFrames << 16;
            m_queue[0] = m_queue[1];
            --m_queued;
            BufferPlayed(buffer);
            continue;
        }
        int32_t left = 0;
        int32_t right = 0;
        ReadFrame(m_buffers[buffer] + index * static_cast<uint64_t>(bytesPerFrame), &left, &right);
        if (channels == 2) {
            accumulator[2 * f] += left;
            accumulator[2 * f + 1] += right;
        } else {
            accumulator[f] += (left + right) / 2;
        }
        ++f;
        m_phase += step;
    }
}

CSoundVoiceList::CSoundVoiceList(host::AudioDevice* device)
    : m_device(device)
{
}

CSoundVoiceList::~CSoundVoiceList()
{
    if (m_device)
        m_device->Stop();
    StopAll();
    PXDelete(m_streamVoice);
}

void CSoundVoiceList::SetDevice(host::AudioDevice* device)
{
    if (m_device)
        m_device->Stop();
    StopAll();
    m_device = device;
}

int32_t CSoundVoiceList::AddVoice(CSound* sound, int32_t semitones)
{
    if (!sound)
        return -1;
    CSoundVoice* voice = PXNew<CSoundVoice>(sound, gVoiceCounter.fetch_add(1), PitchFactor(semitones));
    if (!voice)
        return -1;
    // The buffers are filled before the mix can see the voice.
    const bool started = m_device && voice->Prime() && (m_device->IsRunning() || m_device->Start(Mix, this));
    if (!started)
        voice->SetFailed();
    {
        std::lock_guard<std::mutex> lock(m_mixLock);
        if (started)
            m_silenceTold = false;
        if (m_voices.Add(voice) != 0) {
            voice->SetStopping();
            PXDelete(voice);
            return -1;
        }
    }
    sound->SetVoiceList(this);
    return voice->Id();
}

void CSoundVoiceList::RemoveVoice(int32_t index)
{
    CSoundVoice* voice = m_voices[index];
    voice->SetStopping();
    {
        // The mix holds this lock for a whole pass: once it is ours no fill of this voice is running,
        // and after the removal none starts, so its buffers and its sound's samples may go.
        std::lock_guard<std::mutex> lock(m_mixLock);
        m_voices.RemoveAt(index);
    }
    PXDelete(voice);
}

void CSoundVoiceList::StopVoicesOf(CSound* sound)
{
    for (int32_t i = m_voices.GetCount() - 1; i >= 0; --i)
        if (m_voices[i]->Sound() == sound)
            RemoveVoice(i);
    if (sound && sound->VoiceList() == this)
        sound->SetVoiceList(nullptr);
}

void CSoundVoiceList::StopAll()
{
    for (int32_t i = m_voices.GetCount() - 1; i >= 0; --i) {
        CSound* sound = m_voices[i]->Sound();
        RemoveVoice(i);
        if (sound && sound->VoiceList() == this)
            sound->SetVoiceList(nullptr);
    }
}

void CSoundVoiceList::StopStreamVoice()
{
    if (!m_streamVoice)
        return;
    m_streamVoice->SetStopping();
    PXDelete(m_streamVoice);
    m_streamVoice = nullptr;
}

void CSoundVoiceList::Mix(void* context, int16_t* out, int32_t frames)
{
    CSoundVoiceList* self = static_cast<CSoundVoiceList*>(context);
    const int32_t channels = self->m_device ? self->m_device->Format().channels : kMaxChannels;
    std::lock_guard<std::mutex> lock(self->m_mixLock);
    for (int32_t done = 0; done < frames; done += kMixChunkFrames) {
        const int32_t chunk = std::min(kMixChunkFrames, frames - done);
        self->MixChunk(out + static_cast<ptrdiff_t>(done) * channels, chunk);
    }
    if (!self->m_silenceTold && self->AllVoicesDone()) {
        self->m_silenceTold = true;
        if (self->m_silenceHandler)
            self->m_silenceHandler();
    }
}

bool CSoundVoiceList::AllVoicesDone() const
{
    for (const CSoundVoice* voice : m_voices) {
        if (!voice->IsDone())
            return false;
    }
    return true;
}

void CSoundVoiceList::SetSilenceHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_mixLock);
    m_silenceHandler = std::move(handler);
}

bool CSoundVoiceList::StopDeviceWhenSilent()
{
    if (!m_device || !m_device->IsRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mixLock);
        if (!AllVoicesDone())
            return false;
    }
    // Voices are added only on this thread, so none can start between the check and the stop; the
    // stop waits for a mix in progress, which must not hold the lock we would wait in.
    m_device->Stop();
    return true;
}

void CSoundVoiceList::MixChunk(int16_t* out, int32_t frames)
{
    const host::AudioFormat format = m_device ? m_device->Format() : host::AudioFormat {};
    const int32_t channels = format.channels;
    if (channels < 1 || channels > kMaxChannels || format.sampleRate <= 0) {
        std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 0)) * 2);
        return;
    }
    // The voices are summed in 32 bits and clipped to 16.
    int32_t accumulator[kMixChunkFrames * kMaxChannels] = {};
    for (CSoundVoice* voice : m_voices)
        voice->MixInto(accumulator, frames, format.sampleRate, channels);
    for (int32_t i = 0; i < frames * channels; ++i)
        out[i] = static_cast<int16_t>(std::clamp(accumulator[i], -32768, 32767));
}
