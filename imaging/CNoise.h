#pragma once

#include <foundation/vCBaseObject.h>
#include <imaging/CGradient.h>
#include <imaging/NoisePatterns.h>

#include <cstdint>

class vCStream;

// How a new noise value v (0..65535) is combined into a 16-bit destination d with an amount a
// (0..65536): a = 65536 gives the operation's full result, a = 0 leaves d.
using NoiseCombineProc = void (*)(uint16_t* d, uint32_t v, uint32_t a);

// The combine operation of blend mode 0..9, the replacement (d = v) from 12 up, null for 10 and 11.
NoiseCombineProc GetNoiseCombineProc(uint32_t mode);

// The settings of one procedural texture: which of the 38 patterns gives the raw 16-bit field, its
// scale, rotation and pan, how values combine into an existing value (blend mode and amount), a
// gradient that maps values to colours (grey by default) and a 64-bit seed. Reads and writes itself as
// a 'nois' tagged chunk. Constructing a CNoise makes sure the gradient patterns' unit-vector table is
// filled.
// Threads: a settings object used on one thread. Reading blend mode 11 steps the process-wide noise
// seed state, which no pattern evaluation may overlap.
// Ownership: owned by its user (the transition widget, the script manager); it owns its gradient.
class CNoise : public vCBaseObject {
public:
    static constexpr uint32_t kChunkTag = 'nois';
    static constexpr uint32_t kReplaceMode = 12;

    CNoise();
    virtual ~CNoise();
    CNoise(const CNoise&) = delete;
    CNoise& operator=(const CNoise&) = delete;

    // Reads a 'nois' chunk: 6 for another tag; 16 for a chunk or sub-chunk size that is negative or runs
    // past what remains; a failing read's (or the gradient's) code, leaving what was read in place.
    [[nodiscard]] virtual int32_t Read(vCStream* stream);
    // Writes the chunk with its nine sub-chunks; the first failing write's code, or 0.
    [[nodiscard]] virtual int32_t Write(vCStream* stream);

    // Stores the type, marks the settings changed and selects its function (none above 37).
    void SetPattern(uint32_t type);

    float ScaleX() const { return m_scaleX; }
    float ScaleY() const { return m_scaleY; }
    float Angle() const { return m_angle; }
    uint64_t Seed() const { return m_seed; }
    bool IsActive() const { return m_active != 0; }
    float PanX() const { return m_panX; }
    float PanY() const { return m_panY; }
    CGradient& Gradient() { return m_gradient; }
    float BlendAmount() const { return m_blendAmount; }
    uint32_t PatternType() const { return m_patternType; }
    uint32_t SecondPatternType() const { return m_secondPatternType; }
    uint32_t BlendMode() const { return m_blendMode; }
    bool IsChanged() const { return m_changed != 0; }
    NoiseValueProc ValueFunction() const { return m_valueFunction; }
    NoiseValueProc SecondValueFunction() const { return m_secondValueFunction; }
    NoiseCombineProc CombineFunction() const { return m_combineFunction; }

    void SetScale(float x, float y);
    void SetAngle(float angle);
    void SetSeed(uint64_t seed);
    void SetActive(bool active);
    void SetPan(float x, float y);
    void SetBlendAmount(float amount);
    void SetBlendMode(uint32_t mode);

private:
    [[nodiscard]] int32_t ReadSubChunk(vCStream* stream, uint32_t tag);

    float m_scaleX { 0.1f };
    float m_scaleY { 0.1f };
    float m_angle { 0.0f };
    uint64_t m_seed { 0 };
    int32_t m_active { 1 };
    float m_panX { 0.0f };
    float m_panY { 0.0f };
    CGradient m_gradient;
    float m_blendAmount { 1.0f };
    uint32_t m_patternType { 4 };
    uint32_t m_secondPatternType { 0 };
    uint32_t m_blendMode { 0 };
    int32_t m_changed { 1 };
    NoiseValueProc m_valueFunction { nullptr };
    NoiseCombineProc m_combineFunction { nullptr };
    NoiseValueProc m_secondValueFunction { nullptr };
};
