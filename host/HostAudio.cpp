#include <host/HostAudio.h>

#include <SDL.h>

#ifdef PX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <cstdio>
#include <mutex>

namespace host {

namespace {

#ifdef PX_HAVE_ALSA
    // ALSA prints every step of a failed device lookup on stderr (eight lines on a machine without a
    // sound card); the open's own result says all the program needs, so its reports are dropped.
    void QuietAlsaError(const char* file, int line, const char* function, int error, const char* format, ...)
    {
        (void)file;
        (void)line;
        (void)function;
        (void)error;
        (void)format;
    }
#endif

    // Silences the sound library's own error reports once per process, before SDL first opens it (SDL
    // loads the same library, whose handler is process-wide).
    void SilenceAudioLibraryErrors()
    {
#ifdef PX_HAVE_ALSA
        static std::once_flag once;
        // The handler's result only says whether it was taken; an older library keeps printing.
        std::call_once(once, [] { (void)snd_lib_error_set_handler(QuietAlsaError); });
#endif
    }

} // namespace

bool NullAudio::Start(AudioMixProc mix, void* context)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_mix = mix;
    m_context = context;
    return mix != nullptr;
}

void NullAudio::Stop()
{
    // Taking the lock waits for a pump in progress; none calls the old procedure afterwards.
    std::lock_guard<std::mutex> lock(m_lock);
    m_mix = nullptr;
    m_context = nullptr;
}

bool NullAudio::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mix != nullptr;
}

bool NullAudio::Pump(int32_t frames)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_mix || frames <= 0)
        return false;
    const size_t first = m_played.size();
    m_played.resize(first + static_cast<size_t>(frames) * static_cast<size_t>(m_format.channels));
    m_mix(m_context, m_played.data() + first, frames);
    return true;
}

std::vector<int16_t> NullAudio::TakePlayed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<int16_t> played;
    played.swap(m_played);
    return played;
}

namespace {

    // The system's output through SDL: one opened device whose callback asks the engine's mix.
    // Threads: SDL calls Callback on its audio thread; SDL_LockAudioDevice around the procedure change
    // keeps it from running meanwhile.
    class SDLAudio : public AudioDevice {
    public:
        explicit SDLAudio(const AudioFormat& format)
            : AudioDevice(format)
        {
        }
        ~SDLAudio() override
        {
            CloseDevice();
            if (m_initialised)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }

        // Checks that the default output opens for this object's format; false when SDL refuses. The
        // device is opened again by Start and closed by Stop: an open SDL device keeps its thread waking
        // for every buffer even while paused, so a program that plays nothing has no audio thread.
        bool Open()
        {
            SilenceAudioLibraryErrors();
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return false;
            m_initialised = true;
            if (!OpenDevice())
                return false;
            CloseDevice();
            return true;
        }

        bool Start(AudioMixProc mix, void* context) override
        {
            if (!mix) {
                Stop();
                return false;
            }
            if (m_device == 0 && !OpenDevice())
                return false;
            SDL_LockAudioDevice(m_device);
            m_mix = mix;
            m_context = context;
            SDL_UnlockAudioDevice(m_device);
            SDL_PauseAudioDevice(m_device, 0);
            return true;
        }

        void Stop() override
        {
            // Closing waits for a callback in progress and ends the device's thread.
            CloseDevice();
            m_mix = nullptr;
            m_context = nullptr;
        }

        bool IsRunning() const override
        {
            return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
        }

        static void SDLCALL Callback(void* user, Uint8* stream, int length)
        {
            SDLAudio* self = static_cast<SDLAudio*>(user);
            int16_t* out = reinterpret_cast<int16_t*>(stream);
            const int32_t frames = length / static_cast<int32_t>(sizeof(int16_t)) / self->m_format.channels;
            if (!self->m_mix) {
                SDL_memset(stream, 0, static_cast<size_t>(length));
                return;
            }
            self->m_mix(self->m_context, out, frames);
        }

    private:
        // Opens the default output, paused; false when SDL refuses.
        bool OpenDevice()
        {
            SDL_AudioSpec wanted {};
            wanted.freq = m_format.sampleRate;
            wanted.format = AUDIO_S16SYS;
            wanted.channels = static_cast<Uint8>(m_format.channels);
            wanted.samples = 1024;
            wanted.callback = Callback;
            wanted.userdata = this;
            SDL_AudioSpec obtained {};
            m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
            return m_device != 0;
        }

        void CloseDevice()
        {
            if (m_device != 0)
                SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }

        bool m_initialised { false };
        SDL_AudioDeviceID m_device { 0 };
        AudioMixProc m_mix { nullptr };
        void* m_context { nullptr };
    };

} // namespace

std::unique_ptr<AudioDevice> OpenSDLAudio(const AudioFormat& format)
{
    auto device = std::make_unique<SDLAudio>(format);
    if (!device->Open())
        return nullptr;
    return device;
}

std::unique_ptr<AudioDevice> OpenAudio(const AudioFormat& format)
{
    if (std::unique_ptr<AudioDevice> device = OpenSDLAudio(format))
        return device;
    // One line, so the painter knows why there is no sound; the program goes on without it.
    std::fprintf(stderr, "pinxora: no sound output (%s); sounds are not played\n", SDL_GetError());
    return std::make_unique<NullAudio>(format);
}

} // namespace host
