/*
 * Holds the settings of a directional light and keeps integer forms of them ready, most scaled so
 * that 65536 stands for 1.0. The setters store the float or colour and recompute what depends on
 * it, so changes to those settings must go through them. The ambient light is one record shared by
 * all lights, not a part of each. Write stores the settings as sub-chunks of one group, and Read
 * feeds each sub-chunk through ReadSubChunk back into the same setters, which rebuilds the derived
 * values.
 */
#include <imaging/CLight.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCStream.h>
#include <imaging/SettingsChunk.h>

#include <cmath>

namespace {

// Ambient returns a reference to this record. Changing colour or strength through it does not
// update red, green and blue; SetAmbient does.
LightAmbient gAmbient;

// Half away from zero in single precision, saturating (not a number gives 0).
int32_t RoundFloat(float v)
{
    const float r = v > 0.0f ? v + 0.5f : v - 0.5f;
    // Only a value that is not a number differs from itself; converting it to an integer would be
    // undefined.
    if (!(r == r))
        return 0;
    // The constant rounds to 2^31 as a float, so this catches every value too large for the cast
    // below.
    if (r >= 2147483647.0f)
        return INT32_MAX;
    if (r <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// These tags identify the sub-chunks in stored data. If one changes, data written earlier falls
// into the default case of ReadSubChunk and that setting is not loaded.
constexpr uint32_t kDirection = 'drct';
constexpr uint32_t kColour = 'colr';
constexpr uint32_t kDiffuse = 'dfst';
constexpr uint32_t kPhongStrength = 'phst';
constexpr uint32_t kPhongSize = 'phsz';
constexpr uint32_t kPhongWeight = 'phwt';
constexpr uint32_t kMetal = 'metl';
constexpr uint32_t kActive = 'actv';
constexpr uint32_t kAmbientColour = 'amcl';
constexpr uint32_t kAmbientStrength = 'amst';

} // namespace

LightAmbient& CLight::Ambient()
{
    return gAmbient;
}

void CLight::SetAmbient(uint32_t colour, float strength)
{
    gAmbient.colour = colour;
    gAmbient.strength = strength;
    // round(channel x strength x (alpha + 1)) in single precision: 255 x 256 at full strength.
    const float alpha = static_cast<float>((colour >> 24) + 1u);
    // For colour 0x80FF0000 at strength 0.5, red is 255 x 0.5 x 129 = 16447.5, rounded to 16448.
    // The alpha factor is at least 1, so alpha 0 does not give exactly zero.
    gAmbient.red = RoundFloat(static_cast<float>((colour >> 16) & 0xFFu) * strength * alpha);
    gAmbient.green = RoundFloat(static_cast<float>((colour >> 8) & 0xFFu) * strength * alpha);
    gAmbient.blue = RoundFloat(static_cast<float>(colour & 0xFFu) * strength * alpha);
}

CLight::CLight()
{
    const float direction[3] = { -50.0f, 50.0f, 40.0f };
    SetDirection(direction);
    const uint32_t white = 0xFFFFFFFFu;
    SetColour(&white);
    SetDiffuseStrength(1.0f);
    SetPhongStrength(0.8f);
    // Sharpness is one minus the size that Write stores: size 0.6 gives 0.4 here and an exponent
    // of 42.
    SetPhongSharpness(1.0f - 0.6f);
    m_phongWeight = 0.5f;
    m_metal = 1;
    m_secondFlag = 0;
    m_active = 1;
}

CLight::CLight(const CLight& other)
    : vCBaseObject()
{
    *this = other;
}

CLight::~CLight() = default;

CLight& CLight::operator=(const CLight& other)
{
    if (this == &other)
        return *this;
    // Set before SetDirection, which already computes the diffuse vector from this strength.
    m_diffuseStrength = other.m_diffuseStrength;
    SetDirection(other.m_direction);
    SetColour(&other.m_colour);
    SetDiffuseStrength(other.m_diffuseStrength);
    SetPhongStrength(other.m_phongStrength);
    // The same arithmetic as a trip through Write and Read, which store the size instead of the
    // sharpness.
    SetPhongSharpness(1.0f - (1.0f - other.m_phongSharpness));
    m_phongWeight = other.m_phongWeight;
    m_metal = other.m_metal;
    m_secondFlag = other.m_secondFlag;
    m_active = other.m_active;
    return *this;
}

void CLight::SetDirection(const float* direction)
{
    float x = direction[0];
    float y = direction[1];
    float z = direction[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero direction cannot be normalised and stays zero; the half vector then becomes (0, 0,
    // 1).
    if (length > 0.0f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    m_direction[0] = x;
    m_direction[1] = y;
    m_direction[2] = z;
    // The half vector: normalised (x, y, z + 1), halfway between the light and a viewer on +z.
    float h[3] = { x, y, z + 1.0f };
    const float halfLength = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    // The length is zero when the light points along -z, exactly opposite the viewer; the half
    // vector then stays zero instead of being divided by zero.
    if (halfLength > 0.0f) {
        const float inverse = 1.0f / halfLength;
        for (float& component : h)
            component *= inverse;
    }
    for (int32_t i = 0; i < 3; ++i)
        m_halfVector[i] = RoundFloat(h[i] * 65536.0f);
    // The diffuse vector depends on both direction and strength, so each of the two setters
    // refreshes it.
    UpdateDiffuseVector();
}

void CLight::UpdateDiffuseVector()
{
    // round(direction x 65536 x strength), the product x 65536 first.
    for (int32_t i = 0; i < 3; ++i)
        m_diffuseVector[i] = RoundFloat(m_direction[i] * 65536.0f * m_diffuseStrength);
}

void CLight::SetColour(const uint32_t* colour)
{
    m_colour = *colour;
    // Adding 1 to alpha lets a shift replace a division by 255 and keeps opaque colours exact: 256
    // x 255 >> 8 = 255. For 0x80FF4000, k is 129 and the channels become 128, 32 and 0.
    const uint32_t k = (m_colour >> 24) + 1u;
    m_premultiplied[0] = static_cast<int32_t>((k * ((m_colour >> 16) & 0xFFu)) >> 8);
    m_premultiplied[1] = static_cast<int32_t>((k * ((m_colour >> 8) & 0xFFu)) >> 8);
    m_premultiplied[2] = static_cast<int32_t>((k * (m_colour & 0xFFu)) >> 8);
}

void CLight::SetDiffuseStrength(float strength)
{
    m_diffuseStrength = strength;
    UpdateDiffuseVector();
}

void CLight::SetPhongStrength(float strength)
{
    m_phongStrength = strength;
    // Strength 0.8 becomes 52428.8, rounded to 52429.
    m_phongStrengthFixed = RoundFloat(strength * 65536.0f);
}

void CLight::SetPhongSharpness(float sharpness)
{
    m_phongSharpness = sharpness;
    // Squaring spreads the exponent from 1 at sharpness 0 to 257 at sharpness 1; 0.4 gives 0.16 x
    // 256 + 1 = 41.96, rounded to 42.
    m_phongExponent = RoundFloat(sharpness * sharpness * 256.0f + 1.0f);
}

// Opens a group, writes the settings and closes it with the position kept in sizeField. The first
// error returns at once without closing the group, so after a non-zero result the chunk is
// incomplete. m_secondFlag is not stored, and Read leaves it as it was.
int32_t CLight::Write(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kChunkTag, &sizeField))
        return result;
    const C3RPoint direction { m_direction[0], m_direction[1], m_direction[2] };
    if (int32_t result = WriteFloat3Chunk(stream, kDirection, direction))
        return result;
    if (int32_t result = WriteULongChunk(stream, kColour, m_colour))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kDiffuse, m_diffuseStrength))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kPhongStrength, m_phongStrength))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kPhongSize, 1.0f - m_phongSharpness))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kPhongWeight, m_phongWeight))
        return result;
    if (int32_t result = WriteLongChunk(stream, kMetal, m_metal))
        return result;
    if (int32_t result = WriteLongChunk(stream, kActive, m_active))
        return result;
    // The shared ambient light is written with every light, so reading any light back replaces it
    // for all of them.
    if (int32_t result = WriteULongChunk(stream, kAmbientColour, gAmbient.colour))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kAmbientStrength, gAmbient.strength))
        return result;
    return EndGroupChunk(stream, sizeField);
}

// Reads the value of one sub-chunk into a local first and applies it only on success, so a failed
// read leaves that setting unchanged.
int32_t CLight::ReadSubChunk(vCStream* stream, uint32_t tag)
{
    switch (tag) {
    case kDirection: {
        float direction[3] = {};
        if (int32_t result = stream->ReadFloat3(direction))
            return result;
        SetDirection(direction);
        return kResultOK;
    }
    case kColour: {
        uint32_t colour = 0;
        if (int32_t result = stream->ReadULong(&colour))
            return result;
        SetColour(&colour);
        return kResultOK;
    }
    case kDiffuse:
    case kPhongStrength:
    case kPhongSize:
    case kPhongWeight:
    case kAmbientStrength: {
        float value = 0.0f;
        if (int32_t result = stream->ReadFloat(&value))
            return result;
        if (tag == kDiffuse)
            SetDiffuseStrength(value);
        else if (tag == kPhongStrength)
            SetPhongStrength(value);
        else if (tag == kPhongSize)
            SetPhongSharpness(1.0f - value);
        else if (tag == kPhongWeight)
            m_phongWeight = value;
        else
            SetAmbient(gAmbient.colour, value);
        return kResultOK;
    }
    case kMetal:
    case kActive: {
        bool value = false;
        if (int32_t result = stream->ReadBool(&value))
            return result;
        (tag == kMetal ? m_metal : m_active) = value ? 1 : 0;
        return kResultOK;
    }
    case kAmbientColour: {
        uint32_t colour = 0;
        if (int32_t result = stream->ReadULong(&colour))
            return result;
        // Combines the new colour with the current strength, as the strength case does with the
        // current colour, so the two sub-chunks may come in either order.
        SetAmbient(colour, gAmbient.strength);
        return kResultOK;
    }
    // An unknown tag is not an error; its data is not read here.
    default:
        return kResultOK;
    }
}

// Settings whose sub-chunk is absent keep their present values. Sub-chunks applied before an error
// stay applied.
int32_t CLight::Read(vCStream* stream)
{
    return ReadSettingsChunk(stream, kChunkTag, [this](vCStream* in, uint32_t tag) { return ReadSubChunk(in, tag); });
}
