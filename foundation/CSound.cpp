/*
 * Reads WAV data into a sound, either copying the samples into memory or keeping a stream
 * positioned at them, and starts and stops the voices that play it. The resource loaders find a
 * chunk, step over its size field and join the same path as a plain stream: LoadWAV, then
 * ParseWAVHeader, then SetFormat, then SetFrameCount. That order matters, because the frame size
 * set by SetFormat turns byte lengths into frame counts. Voices of the sound are stopped before
 * its format, samples or stream change.
 */
#include <foundation/CSound.h>

#include <foundation/CSoundVoice.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <atomic>
#include <cmath>

namespace {

// fetch_add returns the value before the addition, so the first sound gets serial 0. Being atomic,
// it gives different numbers to sounds constructed on different threads at once, until the 32-bit
// counter wraps.
std::atomic<uint32_t> gSoundSerial { 0 };

constexpr uint32_t kRiff = 'RIFF';
constexpr uint32_t kWave = 'WAVE';
constexpr uint32_t kFormat = 'fmt ';
constexpr uint32_t kFact = 'fact';
constexpr uint32_t kData = 'data';
// The fields of the "fmt " chunk that are read: format tag, channels, rate, byte rate, block align, bits.
constexpr uint32_t kFormatFieldBytes = 16;

int64_t Remaining(vCStream* stream)
{
    return stream->GetSize() - stream->Tell();
}

// A tag read so that the file's bytes 'R','I','F','F' equal the constant 'RIFF'.
int32_t ReadTag(vCStream* stream, uint32_t* tag)
{
    return stream->ReadULongSwapped(tag);
}

} // namespace

// The constant is log10(2) / 12, so 12 semitones give 10^0.30103 = 2, -12 give 0.5 and 0 gives
// exactly 1.
float PitchFactor(int32_t semitones)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(semitones) * 0.025085832971998432));
}

// Walks the chunks in a fixed order: RIFF, WAVE, "fmt ", an optional "fact", then "data". On
// success the stream stands at the first sample byte and dataSize holds the data chunk's length in
// bytes; on failure dataSize is not written and the stream stays where reading stopped.
int32_t ParseWAVHeader(vCStream* stream, CSound* sound, uint32_t* dataSize)
{
    const int64_t start = stream->Tell();
    uint32_t tag = 0;
    uint32_t size = 0;
    if (int32_t result = ReadTag(stream, &tag))
        return result;
    if (tag != kRiff)
        return kResultNotOpen;
    if (int32_t result = stream->ReadULong(&size))
        return result;
    if (static_cast<int64_t>(size) > stream->GetSize() - (start + 4))
        return kResultNotOpen;
    if (int32_t result = ReadTag(stream, &tag))
        return result;
    if (tag != kWave)
        return kResultNotOpen;
    if (int32_t result = ReadTag(stream, &tag))
        return result;
    if (tag != kFormat)
        return kResultNotOpen;
    uint32_t formatSize = 0;
    if (int32_t result = stream->ReadULong(&formatSize))
        return result;
    const int64_t formatStart = stream->Tell();
    // The fields must lie inside the chunk, and the chunk inside the data.
    if (formatSize < kFormatFieldBytes || static_cast<int64_t>(formatSize) > Remaining(stream))
        return kResultNotOpen;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    if (int32_t result = stream->ReadUShort(&formatTag))
        return result;
    if (int32_t result = stream->ReadUShort(&channels))
        return result;
    if (int32_t result = stream->ReadULong(&sampleRate))
        return result;
    if (int32_t result = stream->ReadULong(&byteRate))
        return result;
    if (int32_t result = stream->ReadUShort(&blockAlign))
        return result;
    if (int32_t result = stream->ReadUShort(&bits))
        return result;
    // Bits 0 with block align 1 count as 8; the block align must match the channels and bits.
    const uint32_t effectiveBits = bits == 0 && blockAlign == 1 ? 8u : bits;
    // Stereo at 16 bits needs 2 * 16 / 8 = 4. The zero test also refuses a file with no channels,
    // whose product of 0 would otherwise match.
    if (blockAlign == 0 || blockAlign != channels * effectiveBits / 8u)
        return kResultNotOpen;
    if (sampleRate == 0 || sampleRate > CSound::kMaxSampleRate)
        return kResultNotOpen;
    // The format chunk may be longer than the 16 bytes read: with a size of 18, this seek passes
    // the 2 extra bytes.
    if (int32_t result = stream->Seek(formatStart + formatSize))
        return result;
    if (int32_t result = ReadTag(stream, &tag))
        return result;
    // One "fact" chunk is skipped by its size; any other chunk ahead of "data" makes the header
    // fail.
    if (tag == kFact) {
        uint32_t factSize = 0;
        if (int32_t result = stream->ReadULong(&factSize))
            return result;
        if (static_cast<int64_t>(factSize) > Remaining(stream))
            return kResultNotOpen;
        if (int32_t result = stream->Seek(stream->Tell() + factSize))
            return result;
        if (int32_t result = ReadTag(stream, &tag))
            return result;
    }
    if (tag != kData)
        return kResultNotOpen;
    uint32_t length = 0;
    if (int32_t result = stream->ReadULong(&length))
        return result;
    // The INT32_MAX limit lets callers cast the length to int32_t without it turning negative.
    if (static_cast<int64_t>(length) > Remaining(stream) || length > static_cast<uint32_t>(INT32_MAX))
        return kResultNotOpen;
    // The sound is touched only after every check has passed, so a refused header leaves its
    // format alone. Zero frames are passed because the callers set the length themselves.
    if (int32_t result
        = sound->SetFormat(effectiveBits == 16 ? 16 : 8, channels == 2 ? 1 : 0, static_cast<int32_t>(sampleRate), 0))
        return result;
    *dataSize = length;
    return kResultOK;
}

CSound::CSound()
    : m_serial(gSoundSerial.fetch_add(1))
{
    SetType(kResourceType);
}

CSound::~CSound()
{
    StopVoices();
}

void CSound::StopVoices()
{
    if (m_pVoiceList)
        m_pVoiceList->StopVoicesOf(this);
}

int32_t CSound::SetFormat(int32_t bits, int32_t stereo, int32_t sampleRate, int32_t frames)
{
    StopVoices();
    m_is16Bit = bits == 16 ? 1 : 0;
    m_isStereo = stereo ? 1 : 0;
    m_sampleRate = sampleRate;
    m_bytesPerFrame = (m_is16Bit ? 2 : 1) * (m_isStereo ? 2 : 1);
    const int64_t length = static_cast<int64_t>(frames) * m_bytesPerFrame;
    // A length that is negative or above INT32_MAX becomes 0, and the call still succeeds. The
    // sample buffer is not resized here; SetFrameCount does that.
    m_dataLength = length >= 0 && length <= INT32_MAX ? static_cast<int32_t>(length) : 0;
    return kResultOK;
}

// Sizes the buffer with the current m_bytesPerFrame, so the format must be set first.
int32_t CSound::SetFrameCount(int32_t frames)
{
    StopVoices();
    const int64_t length = static_cast<int64_t>(frames) * m_bytesPerFrame;
    if (length < 0 || length > INT32_MAX)
        return kResultBadArgument;
    if (!m_samples.SetSize(static_cast<uint32_t>(length), 1)) {
        m_dataLength = 0;
        return kResultOutOfMemory;
    }
    m_dataLength = static_cast<int32_t>(length);
    return kResultOK;
}

int32_t CSound::LoadWAV(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    StopVoices();
    m_pStream = nullptr;
    if (Remaining(stream) < 20)
        return kResultNotOpen;
    const int64_t start = stream->Tell();
    uint32_t tag = 0;
    if (int32_t result = ReadTag(stream, &tag))
        return result;
    // ParseWAVHeader reads the RIFF tag itself, so the stream goes back after this peek. The peek
    // lets data that is not RIFF at all return kResultBadFormat, while a malformed WAV returns
    // kResultNotOpen.
    if (int32_t result = stream->Seek(start))
        return result;
    if (tag != kRiff)
        return kResultBadFormat;
    uint32_t dataSize = 0;
    if (int32_t result = ParseWAVHeader(stream, this, &dataSize)) {
        (void)SetFrameCount(0); // no frames frees the samples and cannot fail
        return result;
    }
    if (int32_t result = SetFrameCount(static_cast<int32_t>(dataSize) / m_bytesPerFrame))
        return result;
    // An empty data chunk is a valid, silent sound; returning here keeps it from being taken for a
    // failed allocation below.
    if (m_dataLength == 0)
        return kResultOK;
    if (!m_samples.GetData())
        return kResultOutOfMemory;
    // Whole frames only: a trailing partial frame is left in the stream.
    if (int32_t result = stream->ReadExact(m_samples.GetData(), m_dataLength)) {
        (void)SetFrameCount(0); // no frames frees the samples and cannot fail
        return result;
    }
    return kResultOK;
}

int32_t CSound::LoadWAVFromBlock(CMemBlock* block)
{
    if (!block)
        return kResultBadArgument;
    // The stream lives only for this call, which is enough because LoadWAV copies the samples and
    // leaves m_pStream null.
    vCMemFile stream(block);
    return LoadWAV(&stream);
}

// Reads only the header and records where the samples begin, so the stream has to stay usable
// while the sound refers to it. m_pStream is set only after the header parses, so a failure leaves
// it null.
int32_t CSound::StreamFromStream(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    StopVoices();
    m_pStream = nullptr;
    (void)SetFrameCount(0); // no frames frees the samples and cannot fail
    uint32_t dataSize = 0;
    if (int32_t result = ParseWAVHeader(stream, this, &dataSize))
        return result;
    m_pStream = stream;
    m_dataStart = stream->Tell();
    // Rounds down to whole frames: 1003 bytes at 4 per frame give 250 * 4 = 1000.
    m_dataLength = static_cast<int32_t>(dataSize) / m_bytesPerFrame * m_bytesPerFrame;
    return kResultOK;
}

int32_t CSound::LoadLocated(int32_t locateResult, vCStream* stream)
{
    if (locateResult)
        return locateResult;
    // The size is read only to move past it; the sample length comes from the WAV's own data
    // chunk.
    uint32_t size = 0;
    if (int32_t result = stream->ReadULong(&size)) {
        LogError(kResultReadFailure, vCString(u"Sound load size failed."));
        return result;
    }
    StopVoices();
    return LoadWAV(stream);
}

int32_t CSound::LoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    if (int32_t result = ResolveResourceSource(stream, index))
        return result;
    if (int32_t result = SeekToIndexedByID(stream, index, id))
        return result;
    return LoadLocated(LocateByID(kResourceType, id, stream), stream);
}

int32_t CSound::LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    // The caller may pass this sound's own name, which locating can overwrite, so the search works
    // on a copy.
    const vCString copy = name;
    if (int32_t result = ResolveResourceSource(stream, index))
        return result;
    if (int32_t result = SeekToIndexedByName(stream, index, copy))
        return result;
    return LoadLocated(LocateByName(kResourceType, copy, stream), stream);
}

int32_t CSound::Play(int32_t semitones)
{
    vCAppServices* app = GetGlobalApp();
    CSoundVoiceList* list = app ? app->GetSoundVoices() : nullptr;
    // Without an application or a voice list nothing can play, and the result is -1; otherwise it
    // is whatever AddVoice returns.
    if (!list)
        return -1;
    return list->AddVoice(this, semitones);
}

void CSound::Stop()
{
    StopVoices();
}
