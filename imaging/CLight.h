#pragma once

#include <foundation/vCBaseObject.h>

#include <cstdint>

class vCStream;

// The process-wide ambient light that every 'lght' chunk carries: a colour, a strength and the colour
// premultiplied for integer shading (round(channel x strength x (alpha + 1)), 255 x 256 for full).
// Threads: set by CLight::Read on the main thread only; read unguarded.
struct LightAmbient {
    uint32_t colour { 0xFFFFFFFFu };
    float strength { 0.2f };
    int32_t red { 13056 };
    int32_t green { 13056 };
    int32_t blue { 13056 };
};

// One light for relief and bevel shading: a direction toward the light, a colour, a diffuse strength
// and Phong (specular) parameters, with integer forms that shading code uses without floating point:
// the half vector between the light and a viewer on +z and the diffuse vector (16.16), the Phong
// strength (16.16) and exponent, and the colour premultiplied by its alpha. Every setter keeps the
// integer forms in step. A light reads and writes itself as an 'lght' tagged chunk, which also carries
// the process-wide ambient values.
// Float-to-integer conversions round half away from zero in single precision.
// Threads: a plain value used on one thread; Read also writes the process-wide ambient values.
// Ownership: embedded by its user.
class CLight : public vCBaseObject {
public:
    static constexpr uint32_t kChunkTag = 'lght';

    CLight();
    CLight(const CLight& other);
    virtual ~CLight();
    // Direction through SetDirection, colour through the premultiplication, diffuse strength with its
    // vector, Phong strength with its fixed form, sharpness (as 1 - (1 - value)) with the exponent, then
    // Phong weight, metal, the second flag and active as they are.
    CLight& operator=(const CLight& other);

    // Reads an 'lght' chunk: 6 for another tag; 16 for a chunk or sub-chunk size that is negative or
    // runs past what remains; a failing read's code. Fields read before a failure keep their values.
    [[nodiscard]] virtual int32_t Read(vCStream* stream);
    // Writes the chunk with its ten sub-chunks; the first failing write's code, or 0.
    [[nodiscard]] virtual int32_t Write(vCStream* stream);

    // Stores the vector, normalised when its length is above 0 (a zero vector stays zero), then the
    // half vector and the diffuse vector.
    void SetDirection(const float* direction);
    // Stores the colour 0xAARRGGBB and its premultiplied channels ((alpha + 1) x channel) >> 8.
    void SetColour(const uint32_t* colour);
    void SetDiffuseStrength(float strength);
    void SetPhongStrength(float strength);
    void SetPhongSharpness(float sharpness);

    const float* Direction() const { return m_direction; }
    uint32_t Colour() const { return m_colour; }
    float DiffuseStrength() const { return m_diffuseStrength; }
    float PhongStrength() const { return m_phongStrength; }
    float PhongSharpness() const { return m_phongSharpness; }
    float PhongWeight() const { return m_phongWeight; }
    bool IsMetal() const { return m_metal != 0; }
    bool SecondFlag() const { return m_secondFlag != 0; }
    bool IsActive() const { return m_active != 0; }
    const int32_t* HalfVector() const { return m_halfVector; }
    const int32_t* DiffuseVector() const { return m_diffuseVector; }
    int32_t PhongStrengthFixed() const { return m_phongStrengthFixed; }
    int32_t PhongExponent() const { return m_phongExponent; }
    const int32_t* PremultipliedColour() const { return m_premultiplied; }

    void SetPhongWeight(float weight) { m_phongWeight = weight; }
    void SetMetal(bool metal) { m_metal = metal ? 1 : 0; }
    void SetSecondFlag(bool flag) { m_secondFlag = flag ? 1 : 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }

    // The process-wide ambient values.
    static LightAmbient& Ambient();
    // Sets the ambient colour and strength and recomputes the premultiplied channels.
    static void SetAmbient(uint32_t colour, float strength);

private:
    void UpdateDiffuseVector();
    // Reads one sub-chunk's payload by its tag; unknown tags read nothing.
    [[nodiscard]] int32_t ReadSubChunk(vCStream* stream, uint32_t tag);

    float m_direction[3] {};
    uint32_t m_colour { 0 };
    float m_diffuseStrength { 0.0f };
    float m_phongStrength { 0.0f };
    float m_phongSharpness { 0.0f };
    float m_phongWeight { 0.0f };
    int32_t m_metal { 0 };
    int32_t m_secondFlag { 0 };
    int32_t m_active { 0 };
    int32_t m_halfVector[3] {};
    int32_t m_diffuseVector[3] {};
    int32_t m_phongStrengthFixed { 0 };
    int32_t m_phongExponent { 0 };
    int32_t m_premultiplied[3] {};
};
