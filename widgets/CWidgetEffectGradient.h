#pragma once

#include <imaging/CGradient.h>
#include <widgets/CWidgetEffectBase.h>

#include <cstdint>

// Fills the owner's frame with a linear, radial or angular gradient through one of the 28 pixel blend
// modes. The gradient samples a 4096-entry colour table; every rule's entry is clamped into that table.
// For an image owner the gradient is computed once into a cached image whose alpha follows the owner's
// image; for a rectangular owner it is computed while drawing. Its bounds are the frame.
// Threads: main thread only, like its owner. Ownership: as every effect; it owns its gradient and cache.
class CWidgetEffectGradient : public CWidgetEffectBase {
public:
    static constexpr uint32_t kType = 'grfx';
    static constexpr int32_t kLinear = 0;
    static constexpr int32_t kRadial = 1;
    static constexpr int32_t kAngular = 2;

    // Black at 0 to white at 1, linear, angle 0, centre (0.5, 0.5), blend mode 0, opacity 255.
    CWidgetEffectGradient();
    ~CWidgetEffectGradient() override;

    uint32_t GetType() const override;
    // Each pixel becomes blend(top = the gradient colour scaled by the opacity, bottom = the pixel).
    // Nothing for a type outside 0..2. 0, or 5 when the target cannot be locked.
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;
    [[nodiscard]] int32_t UpdateBounds() override;
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage* image) override;

    // Setters store, then the owner's OnEffectChanged (this, redraw) (0 without an owner).
    [[nodiscard]] int32_t SetAngle(float angle, int32_t redraw);
    [[nodiscard]] int32_t SetGradientType(int32_t type, int32_t redraw);
    [[nodiscard]] int32_t SetCentre(float x, float y, int32_t redraw);
    // 6 for a mode outside 0..27 (nothing changes).
    [[nodiscard]] int32_t SetBlendMode(uint32_t mode, int32_t redraw);
    // CGradient::SetPoint, then as the other setters; -1 from SetPoint gives 6.
    [[nodiscard]] int32_t SetPoint(uint32_t colour, float location, int32_t redraw);

    CGradient& GetGradient() { return m_gradient; }
    float GetAngle() const { return m_angle; }
    int32_t GetGradientType() const { return m_type; }
    float GetCentreX() const { return m_centreX; }
    float GetCentreY() const { return m_centreY; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    const CImage* GetCachedImage() const { return m_cached; }

    // The table entry (0..4095) of the colour rule for owner-local (x, y) of a W x H frame; -1 for the
    // vertical case (type 0, angle 0, sampled with GetColourAt) and for an unknown type. start is the
    // linear rule's constant (0x7FF8000 while drawing, 0x7FF7001 for the cache).
    struct Rule {
        int32_t type;
        int32_t W, H;
        int64_t stepX, stepY, start;
        int32_t cx, cy;
        float R, offset;
    };
    Rule MakeRule(int32_t W, int32_t H, int32_t linearStart) const;
    static int32_t Entry(const Rule& rule, int32_t x, int32_t y);

private:
    // The colour of the rule at (x, y), from the table.
    uint32_t ColourAt(const Rule& rule, int32_t x, int32_t y);

    CImage* m_cached { nullptr };
    CGradient m_gradient { 0xFF000000u, 0xFFFFFFFFu };
    float m_angle { 0.0f };
    int32_t m_type { kLinear };
    float m_centreX { 0.5f };
    float m_centreY { 0.5f };
    uint32_t m_blendMode { 0 };
};
