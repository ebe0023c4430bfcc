/*
 * Works out the strength, width, wear and paper terms of dry-media dabs and reads a tool's stored
 * settings. The shaping functions keep no state, so their results depend on their arguments alone.
 * The block reader instead advances the caller's stream, so values must be asked for in their
 * stored order.
 */
#include <tools/DryMediaDab.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <tools/BrushMath.h>

#include <cmath>

namespace drymedia {

namespace {

    // G(x) = exp(-0.5 (3.5 x)^2), in double from a single-precision argument.
    double Gauss(float x)
    {
        const double y = 3.5 * static_cast<double>(x);
        return std::exp(-0.5 * y * y);
    }

} // namespace

float ApplyDabEndCap(float u, float v, int32_t phase, float a)
{
    if (phase == -1)
        return a;
    // At the head's edge (v = 0 or 1) gv is about 0.216, so under the band 0 .. 0.3 an edge cell
    // keeps at most about 72% of a, and under phase 4's band it gets 0.
    const double gv = Gauss(v - 0.5f);
    double s = 0;
    double lo = 0, hi = 0.3;
    switch (phase) {
    case 0: {
        // At u = 0 x is held to 1 and almost nothing is left; from u = 0.9 on x is 0 and gv alone
        // decides.
        float x = 1.35f - 1.5f * u;
        x = x < 0 ? 0 : (x > 1.0f ? 1.0f : x);
        s = gv * Gauss(x);
        break;
    }
    case 1: {
        const float x = 1.5f * u - 0.35f;
        s = gv * Gauss(x > 0 ? x : 0.0f);
        break;
    }
    case 3:
        s = gv * Gauss(1.0f - u);
        break;
    case 4:
        s = Gauss(u - 0.5f) * gv;
        lo = 0.3;
        hi = 0.63;
        break;
    default:
        s = gv * Gauss(u);
        break;
    }
    // Negated so that a NaN s also gives 0.
    if (!(s > lo))
        return 0;
    if (s >= hi)
        return a;
    return static_cast<float>(static_cast<double>(a) * (s - lo) / (hi - lo));
}

uint32_t CellHash(uint32_t seed, int32_t dab, int32_t x, int32_t y)
{
    // Each word folded in and mixed (multiply-xorshift rounds), so neighbouring cells and dabs differ in
    // every bit.
    auto mix = [](uint32_t h) {
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        return h;
    };
    uint32_t h = mix(seed ^ 0x9E3779B9u);
    h = mix(h ^ static_cast<uint32_t>(dab));
    h = mix(h ^ static_cast<uint32_t>(x));
    return mix(h ^ (static_cast<uint32_t>(y) * 0x85EBCA6Bu));
}

float StepPressure(float previous, float current)
{
    const float mean = (previous + current) / 2.0f;
    if (!(mean > 0))
        return 0;
    return mean < 1.0f ? mean : 1.0f;
}

float CrayonWidth(float s, float p)
{
    const float q = brushmath::Unit(p);
    const float k = s * (40.0f + 10.0f * (1.0f - std::sqrt(1.0f - q * q))) / 50.0f;
    return 2.5f + k * (75.0f - 2.5f);
}

uint16_t WornThickness(uint16_t thickness, float wear)
{
    const int32_t t = thickness;
    const int32_t lost = brushmath::Nearest(wear * static_cast<float>(t));
    // Holding lost to 0 .. t keeps the unsigned result from wrapping: t = 200 with wear 0.25 gives
    // 150.
    return static_cast<uint16_t>(t - (lost < 0 ? 0 : (lost > t ? t : lost)));
}

float CrayonPaperTerm(int32_t h, PaperRange range, float top)
{
    if (range.hi == range.lo)
        return -0.05f;
    return top - static_cast<float>(h - range.lo + 3) / static_cast<float>(range.hi - range.lo);
}

BlockReader::BlockReader(vCStream* stream, int32_t length)
    : m_stream(stream)
    , m_start(stream->Tell())
    , m_length(length)
{
}

int64_t BlockReader::Left() const
{
    // Measured from the stream's own position, so the reader must be built at the block's first
    // byte.
    return m_length - (m_stream->Tell() - m_start);
}

bool BlockReader::More() const
{
    // Also true with 1 to 3 bytes left, where the next read gives kResultEndOfData.
    return Left() > 0;
}

int32_t BlockReader::Float(float* out)
{
    if (Left() < 4)
        return kResultEndOfData;
    return m_stream->ReadFloat(out);
}

int32_t BlockReader::Flag(int32_t* out)
{
    if (Left() < 4)
        return kResultEndOfData;
    bool on = false;
    if (int32_t result = m_stream->ReadBool(&on))
        return result;
    *out = on ? 1 : 0;
    return kResultOK;
}

int32_t BlockReader::Int(int32_t* out)
{
    if (Left() < 4)
        return kResultEndOfData;
    return m_stream->ReadLong(out);
}

} // namespace drymedia
