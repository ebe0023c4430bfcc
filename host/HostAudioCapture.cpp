/*
 * Records the default microphone through SDL and hands each buffer to the caller's procedure.
 * OpenSDLAudioCapture builds the device object and keeps it only if Init finds an input. Start
 * opens the SDL device, whose own thread then enters through Callback and forwards to the stored
 * procedure. Procedure and context change only while no device is open, so that thread can read
 * them without a lock.
 */
#include <host/HostAudioCapture.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace host {

namespace {

    // Only name is lowered, so word must be given in lower case.
    bool NameMentions(const std::string& name, const char* word)
    {
        std::string lower = name;
        // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes, hence the unsigned char.
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower.find(word) != std::string::npos;
    }

    // The default input through SDL audio capture, mono 32-bit float. The device is opened by Start and
    // closed by Stop, so nothing listens to the microphone while the reader is idle.
    class SDLAudioCapture : public AudioCapture {
    public:
        SDLAudioCapture(int32_t sampleRate, int32_t bufferFrames)
            : AudioCapture(sampleRate)
            , m_bufferFrames(bufferFrames)
        {
        }
        ~SDLAudioCapture() override
        {
            // The device is closed before this object's hold on the audio subsystem is given back.
            Stop();
            if (m_initialised)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }

        bool Init()
        {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return false;
            // Set before the count below, so the destructor releases the subsystem even when no
            // input is found. A negative count (unknown) is treated as no input.
            m_initialised = true;
            return SDL_GetNumAudioDevices(1) > 0;
        }

        bool Start(AudioCaptureProc proc, void* context) override
        {
            Stop();
            if (!proc)
                return false;
            m_proc = proc;
            m_context = context;
            SDL_AudioSpec wanted {};
            wanted.freq = m_sampleRate;
            wanted.format = AUDIO_F32SYS;
            wanted.channels = 1;
            // The clamp keeps the value inside Uint16: 0 becomes 16 and 100000 becomes 4096.
            wanted.samples = static_cast<Uint16>(std::clamp(m_bufferFrames, 16, 4096));
            wanted.callback = Callback;
            wanted.userdata = this;
            SDL_AudioSpec obtained {};
            // With no changes allowed (the last 0), SDL converts to the wanted format itself, so
            // obtained need not be looked at.
            m_device = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
            if (m_device == 0) {
                m_proc = nullptr;
                m_context = nullptr;
                return false;
            }
            // SDL opens a device paused; no callback comes before this.
            SDL_PauseAudioDevice(m_device, 0);
            return true;
        }

        void Stop() override
        {
            // Closing waits for a callback in progress and ends the device's thread.
            if (m_device != 0)
                SDL_CloseAudioDevice(m_device);
            m_device = 0;
            m_proc = nullptr;
            m_context = nullptr;
        }

        std::string RouteName() const override
        {
            const char* raw = SDL_GetNumAudioDevices(1) > 0 ? SDL_GetAudioDeviceName(0, 1) : nullptr;
            std::string name = raw ? raw : "";
            // Bluetooth is tested first: "Bluetooth Headset" gives HeadsetBT, not HeadsetInOut.
            if (NameMentions(name, "bluez") || NameMentions(name, "bluetooth"))
                return "HeadsetBT";
            if (NameMentions(name, "headset"))
                return "HeadsetInOut";
            return name;
        }

        // length counts bytes: 1024 bytes are 256 mono float frames.
        static void SDLCALL Callback(void* user, Uint8* stream, int length)
        {
            auto* self = static_cast<SDLAudioCapture*>(user);
            if (self->m_proc)
                self->m_proc(
                    self->m_context, reinterpret_cast<const float*>(stream), length / static_cast<int>(sizeof(float)));
        }

    private:
        int32_t m_bufferFrames;
        bool m_initialised { false };
        SDL_AudioDeviceID m_device { 0 };
        AudioCaptureProc m_proc { nullptr };
        void* m_context { nullptr };
    };

} // namespace

std::unique_ptr<AudioCapture> OpenSDLAudioCapture(int32_t sampleRate, int32_t bufferFrames)
{
    auto capture = std::make_unique<SDLAudioCapture>(sampleRate, bufferFrames);
    if (!capture->Init())
        return nullptr;
    return capture;
}

} // namespace host
