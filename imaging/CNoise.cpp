/*
 * Blends 16-bit noise values by mode, and keeps, saves and loads the settings that choose a noise
 * pattern and its blend. The setters are the common path: the constructor and the chunk reader
 * both go through them, so the stored type and mode stay in step with the function pointers looked
 * up from them, and the changed mark is set. Writing emits one outer chunk with a sub-chunk per
 * setting, and reading hands each sub-chunk's tag to a switch that calls the matching setter.
 * Setting blend mode 11 also touches state shared by the whole process.
 */
#include <imaging/CNoise.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCStream.h>
#include <imaging/SettingsChunk.h>

#include <algorithm>

namespace {

// Write and ReadSubChunk share these tags. If one changes, settings saved under the old tag reach
// the default case and are ignored on reading.
constexpr uint32_t kScale = 'scal';
constexpr uint32_t kAngle = 'angl';
constexpr uint32_t kActive = 'actv';
constexpr uint32_t kPan = 'pann';
constexpr uint32_t kBlendAmount = 'blam';
constexpr uint32_t kType = 'type';
constexpr uint32_t kBlend = 'blnd';
constexpr uint32_t kGradient = 'grad';
constexpr uint32_t kSeed = 'seed';

// The combine operations, each d' = (d (65536 - a) + op(d, v) a) >> 16 in unsigned 32-bit words.
inline uint32_t Keep(uint32_t d, uint32_t a)
{
    // With a in 0..65536 the two weights add up to 65536, so kept part plus operation part is at
    // most 65535 x 65536, which still fits 32 bits. A larger a would wrap the subtraction.
    return d * (65536u - a);
}

void CombineNew(uint16_t* d, uint32_t v, uint32_t a) // 0
{
    *d = static_cast<uint16_t>((a * v + Keep(*d, a)) >> 16);
}

void CombineSum(uint16_t* d, uint32_t v, uint32_t a) // 1: capped at 65535
{
    *d = static_cast<uint16_t>((Keep(*d, a) + std::min(*d + v, 65535u) * a) >> 16);
}

void CombineDifference(uint16_t* d, uint32_t v, uint32_t a) // 2: floored at 0
{
    // The comparison comes before the subtraction because unsigned values would wrap. For d =
    // 1000, v = 3000 and a = 32768 the operation gives 0 and the result is 500.
    const uint32_t x = *d;
    *d = static_cast<uint16_t>((Keep(x, a) + (x > v ? (x - v) * a : 0u)) >> 16);
}

void CombineProduct(uint16_t* d, uint32_t v, uint32_t a) // 3
{
    // The largest product, 65535 x 65535, fits 32 bits. The shift divides by 65536 rather than
    // 65535, so v = 65535 at full amount turns a nonzero d into d - 1.
    const uint32_t x = *d;
    *d = static_cast<uint16_t>((Keep(x, a) + ((x * v) >> 16) * a) >> 16);
}

uint32_t AbsDifference(uint32_t x, uint32_t v)
{
    return x > v ? x - v : v - x;
}

void CombineAbsDifference(uint16_t* d, uint32_t v, uint32_t a) // 4
{
    *d = static_cast<uint16_t>((Keep(*d, a) + AbsDifference(v, *d) * a) >> 16);
}

void CombineInvertedAbsDifference(uint16_t* d, uint32_t v, uint32_t a) // 5
{
    *d = static_cast<uint16_t>((Keep(*d, a) + (65535u - AbsDifference(v, *d)) * a) >> 16);
}

void CombineMean(uint16_t* d, uint32_t v, uint32_t a) // 6: two separate shifts
{
    // Shifting each part separately drops both fractions, so the result can be one lower than with
    // a single shift: d = v = 1 with a = 32768 gives 0, not 1.
    const uint32_t x = *d;
    *d = static_cast<uint16_t>(((a * ((x + v) >> 1)) >> 16) + (Keep(x, a) >> 16));
}

void CombineMaximum(uint16_t* d, uint32_t v, uint32_t a) // 7
{
    *d = static_cast<uint16_t>((Keep(*d, a) + std::max<uint32_t>(*d, v) * a) >> 16);
}

void CombineMinimum(uint16_t* d, uint32_t v, uint32_t a) // 8
{
    *d = static_cast<uint16_t>((Keep(*d, a) + std::min<uint32_t>(*d, v) * a) >> 16);
}

void CombineOverlay(uint16_t* d, uint32_t v, uint32_t a) // 9: overlay by the destination
{
    const uint32_t x = *d;
    // Both branches stay within 16 bits because the factor taken from x is at most 32767. The XOR
    // equals subtracting from 65535. With v = 32768, x = 16384 stays 16384 and x = 49152 becomes
    // 49153.
    const uint32_t f = x < 32768u ? (x * v) >> 15 : 65535u ^ (((65535u - x) * (65535u - v)) >> 15);
    *d = static_cast<uint16_t>((a * f + Keep(x, a)) >> 16);
}

void CombineReplace(uint16_t* d, uint32_t v, uint32_t) // 12 and above
{
    *d = static_cast<uint16_t>(v);
}

// Indexed directly by blend mode, so the order must follow the mode numbers.
constexpr NoiseCombineProc kCombine[10] = { CombineNew, CombineSum, CombineDifference, CombineProduct,
    CombineAbsDifference, CombineInvertedAbsDifference, CombineMean, CombineMaximum, CombineMinimum, CombineOverlay };

} // namespace

NoiseCombineProc GetNoiseCombineProc(uint32_t mode)
{
    if (mode >= CNoise::kReplaceMode)
        return CombineReplace;
    // Modes 10 and 11 have no operation here, so callers must be ready for null.
    return mode < 10 ? kCombine[mode] : nullptr;
}

CNoise::CNoise()
    : m_gradient(0xFF000000u, 0xFFFFFFFFu)
{
    m_gradient.SetGreyFlag(true);
    // The member defaults name pattern 4 and mode 0 but leave both function pointers null; these
    // two calls fill them.
    SetPattern(4);
    m_combineFunction = GetNoiseCombineProc(0);
    // The gradient patterns read the table of unit vectors; it is filled here at the latest.
    NoiseUnitVectors();
}

CNoise::~CNoise() = default;

void CNoise::SetPattern(uint32_t type)
{
    m_patternType = type;
    m_changed = 1;
    // An unknown type is still stored, and written back by Write, although its function is null.
    m_valueFunction = GetNoisePattern(type);
}

void CNoise::SetScale(float x, float y)
{
    m_scaleX = x;
    m_scaleY = y;
    m_changed = 1;
}

void CNoise::SetAngle(float angle)
{
    m_angle = angle;
    m_changed = 1;
}

void CNoise::SetSeed(uint64_t seed)
{
    m_seed = seed;
    m_changed = 1;
}

void CNoise::SetActive(bool active)
{
    m_active = active ? 1 : 0;
    m_changed = 1;
}

void CNoise::SetPan(float x, float y)
{
    m_panX = x;
    m_panY = y;
    m_changed = 1;
}

void CNoise::SetBlendAmount(float amount)
{
    m_blendAmount = amount;
    m_changed = 1;
}

void CNoise::SetBlendMode(uint32_t mode)
{
    m_blendMode = mode;
    m_changed = 1;
    m_combineFunction = GetNoiseCombineProc(mode);
    // Other modes leave the second pattern from an earlier mode 11 in place.
    if (mode != 11)
        return;
    // Mode 11 draws a second pattern from the process-wide seed state, which it steps (this changes
    // the seed of every pattern), and keeps the current pattern.
    RandomState& state = NoiseSeedState();
    // Scales 16 random bits to a pattern number in 0..37: t = 32768 gives 19 and t = 65535 gives
    // 37.
    const uint32_t t = state.Next() & 0xFFFFu;
    // SetPattern serves as the lookup for the second pattern, so the current type is saved first
    // and set again after the result has been copied.
    const uint32_t current = m_patternType;
    SetPattern((38u * t) >> 16);
    m_secondPatternType = m_patternType;
    m_secondValueFunction = m_valueFunction;
    SetPattern(current);
}

int32_t CNoise::Write(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    // Filled by BeginGroupChunk and needed again by EndGroupChunk to close the chunk. A failing
    // write returns early and leaves the chunk unclosed.
    int64_t chunkSize = 0;
    if (int32_t result = BeginGroupChunk(stream, kChunkTag, &chunkSize))
        return result;
    if (int32_t result = WriteRPointChunk(stream, kScale, vCRPoint { m_scaleX, m_scaleY }))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kAngle, m_angle))
        return result;
    if (int32_t result = WriteLongChunk(stream, kActive, m_active))
        return result;
    if (int32_t result = WriteRPointChunk(stream, kPan, vCRPoint { m_panX, m_panY }))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kBlendAmount, m_blendAmount))
        return result;
    if (int32_t result = WriteULongChunk(stream, kType, m_patternType))
        return result;
    if (int32_t result = WriteULongChunk(stream, kBlend, m_blendMode))
        return result;
    // The gradient's group is nested in the outer chunk, which is still open, so it needs a size
    // variable of its own and must be closed first.
    int64_t gradientSize = 0;
    if (int32_t result = BeginGroupChunk(stream, kGradient, &gradientSize))
        return result;
    if (int32_t result = m_gradient.Write(stream))
        return result;
    if (int32_t result = EndGroupChunk(stream, gradientSize))
        return result;
    if (int32_t result = WriteUInt64Chunk(stream, kSeed, m_seed))
        return result;
    return EndGroupChunk(stream, chunkSize);
}

int32_t CNoise::ReadSubChunk(vCStream* stream, uint32_t tag)
{
    // Values are read into locals and applied only after the reads succeed, so a failure halfway
    // through a pair changes neither half. The gradient is the exception, as it reads straight
    // into itself.
    switch (tag) {
    case kActive: {
        bool active = false;
        if (int32_t result = stream->ReadBool(&active))
            return result;
        SetActive(active);
        return kResultOK;
    }
    case kType: {
        uint32_t type = 0;
        if (int32_t result = stream->ReadULong(&type))
            return result;
        SetPattern(type);
        return kResultOK;
    }
    case kAngle:
    case kBlendAmount: {
        float value = 0.0f;
        if (int32_t result = stream->ReadFloat(&value))
            return result;
        if (tag == kAngle)
            SetAngle(value);
        else
            SetBlendAmount(value);
        return kResultOK;
    }
    case kPan:
    case kScale: {
        float x = 0.0f;
        float y = 0.0f;
        if (int32_t result = stream->ReadFloat(&x))
            return result;
        if (int32_t result = stream->ReadFloat(&y))
            return result;
        // Only x is adjusted, and only when loading; SetScale itself has no limit. With y = 0.1, x
        // = 5 becomes 3; with y = 0.6, x = 0.001 becomes 0.02.
        if (tag == kPan)
            SetPan(x, y);
        else
            // The two scales never differ by more than 30 to 1.
            SetScale(std::max(std::min(x, 30.0f * y), y / 30.0f), y);
        return kResultOK;
    }
    case kSeed: {
        uint64_t seed = 0;
        if (int32_t result = stream->ReadUInt64(&seed))
            return result;
        SetSeed(seed);
        return kResultOK;
    }
    case kBlend: {
        uint32_t mode = 0;
        if (int32_t result = stream->ReadULong(&mode))
            return result;
        // The second pattern of mode 11 is not saved, so loading that mode draws a new one.
        SetBlendMode(mode);
        return kResultOK;
    }
    case kGradient:
        return m_gradient.Read(stream);
    // An unknown tag counts as success, so it does not fail the load.
    default:
        return kResultOK;
    }
}

int32_t CNoise::Read(vCStream* stream)
{
    // Settings without a sub-chunk keep the values they had before the call.
    return ReadSettingsChunk(stream, kChunkTag, [this](vCStream* in, uint32_t tag) { return ReadSubChunk(in, tag); });
}
