#pragma once

#include <widgets/CWidgetEffectBase.h>

#include <cstdint>

// A one-pixel bevel along the owner's frame: each of the four edges is blended with its own colour
// (light top and left, dark bottom and right by default) through the blend hook, at the effect's
// opacity. The width and the dash patterns are stored and returned but the drawing is always one solid
// pixel wide. Its bounds are the frame (0, 0, w, h).
// Threads: main thread only, like its owner. Ownership: as every effect.
class CWidgetEffectBorder : public CWidgetEffectBase {
public:
    static constexpr uint32_t kType = 'bdfx';
    // Edge masks of the setters.
    static constexpr uint32_t kTop = 1;
    static constexpr uint32_t kBottom = 2;
    static constexpr uint32_t kLeft = 4;
    static constexpr uint32_t kRight = 8;

    CWidgetEffectBorder();
    ~CWidgetEffectBorder() override;

    uint32_t GetType() const override;
    // Left edge, top edge, right edge, bottom edge in that order, each where the area touches it; the
    // corners are blended twice. 0, or 5 when the target cannot be locked.
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;
    [[nodiscard]] int32_t UpdateBounds() override;
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage* image) override;

    // Each setter stores, then returns the owner's OnEffectChanged (this, redraw) (0 without an owner).
    [[nodiscard]] virtual int32_t SetWidth(float width, int32_t redraw);
    virtual float GetWidth() const;
    [[nodiscard]] virtual int32_t SetEdgePattern(uint32_t mask, uint32_t pattern, int32_t redraw);
    [[nodiscard]] virtual int32_t SetEdgeColour(uint32_t mask, uint32_t colour, int32_t redraw);
    // SetEdgeColour with top and left (5), and with bottom and right (10).
    [[nodiscard]] virtual int32_t SetLightColour(uint32_t colour, int32_t redraw);
    [[nodiscard]] virtual int32_t SetDarkColour(uint32_t colour, int32_t redraw);

    // The colour and pattern of one edge (a single mask bit; 0 for anything else).
    uint32_t GetEdgeColour(uint32_t edge) const;
    uint32_t GetEdgePattern(uint32_t edge) const;

private:
    uint32_t m_topColour { 0xA0FFFFFFu };
    uint32_t m_leftColour { 0xA0FFFFFFu };
    uint32_t m_bottomColour { 0x80000000u };
    uint32_t m_rightColour { 0x80000000u };
    float m_width { 1.0f };
    uint32_t m_topPattern { 0xFFFFFFFFu };
    uint32_t m_leftPattern { 0xFFFFFFFFu };
    uint32_t m_rightPattern { 0xFFFFFFFFu };
    uint32_t m_bottomPattern { 0xFFFFFFFFu };
};
