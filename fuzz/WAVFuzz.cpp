// Fuzzes the WAV reader of sound resources. The input is the WAV data in memory: it is loaded into a
// sound (LoadWAV) and parsed as a streamed sound (StreamFromStream); a sound that loads is then played
// through a voice list and a null audio device until it is done, so the fill and the mix read what
// the reader accepted, and stopped again.
//
// Budget: inputs above 1 MiB are skipped, and playback stops after 64 pumps of 1024 frames (a sound at
// a low declared rate would otherwise play for a long time), so one input runs in milliseconds.
//
// Links: px_foundation

#include "FuzzSupport.h"

#include <foundation/CMemBlock.h>
#include <foundation/CSound.h>
#include <foundation/CSoundVoice.h>
#include <foundation/vCMemFile.h>
#include <host/HostAudio.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;
constexpr int32_t kMaxPumps = 64;
constexpr int32_t kPumpFrames = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // A block of exactly the input, so a read past the data leaves the heap block.
    CMemBlock block;
    if (!fuzz::CopyInput(&block, data, size))
        return 0;
    CSound sound;
    const bool loaded = sound.LoadWAVFromBlock(&block) == 0;

    vCMemFile stream(&block);
    CSound streamed;
    const bool streams = streamed.StreamFromStream(&stream) == 0;

    host::NullAudio device(host::AudioFormat { 22050, 2 });
    CSoundVoiceList voices(&device);
    if (loaded)
        voices.AddVoice(&sound, 0);
    if (streams)
        voices.AddVoice(&streamed, 3);
    for (int32_t pump = 0; pump < kMaxPumps; ++pump) {
        bool playing = false;
        for (int32_t i = 0; i < voices.GetCount(); ++i)
            playing = playing || !voices.GetVoice(i)->IsDone();
        if (!playing)
            break;
        device.Pump(kPumpFrames);
        device.TakePlayed();
    }
    voices.StopAll();
    return 0;
}
