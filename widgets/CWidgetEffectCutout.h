#pragma once

#include <foundation/vCGeometry.h>
#include <widgets/CWidgetEffectBase.h>

#include <cstdint>

class CRLE8;

// An inner shadow: darkens the inner edges of the owner's shape as if it were cut into the surface.
// The shape (the frame, or the alpha of the owner's image) is blurred, shifted by the offset, and the
// part of the shape that the shifted blur does not cover becomes the coverage with which the colour is
// mixed in. Both the shape and the coverage are kept run-length coded; the bounds are the frame.
// Threads: main thread only, like its owner. Ownership: as every effect; it owns its two masks.
class CWidgetEffectCutout : public CWidgetEffectBase {
public:
    static constexpr uint32_t kType = 'ctfx';

    // Black, radius 1, offset (1, 1), opacity 255.
    CWidgetEffectCutout();
    ~CWidgetEffectCutout() override;

    uint32_t GetType() const override;
    // Mixes the colour into each pixel by ((opacity + 1) x coverage) >> 8; nothing while there is no
    // coverage. 0, or 5 when the target cannot be locked.
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;
    [[nodiscard]] int32_t UpdateBounds() override;
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage* image) override;

    // Stores the offset, rebuilds the coverage (its error returned) and invalidates the owner's extent.
    [[nodiscard]] int32_t SetOffset(const vCPoint& offset, int32_t redraw);
    // The coverage from the shape (see the source). 0, or 5 when an image cannot be made or blurred.
    [[nodiscard]] int32_t RebuildCoverage();
    // The bounds from the owner's frame and the shape: the alpha of image, or the whole frame without
    // one; then the coverage.
    [[nodiscard]] int32_t RebuildShape(CImage* image);
    [[nodiscard]] int32_t FullShape(int32_t w, int32_t h);
    [[nodiscard]] int32_t ShapeFromImage(CImage* image, int32_t w, int32_t h);
    // Setters of what the chunk carries: store, then the owner's OnEffectChanged (this, redraw).
    [[nodiscard]] int32_t SetColour(uint32_t colour, int32_t redraw);
    [[nodiscard]] int32_t SetRadius(float radius, int32_t redraw);

    uint32_t GetColour() const { return m_colour; }
    float GetRadius() const { return m_radius; }
    const vCPoint& GetOffset() const { return m_offset; }
    const CRLE8* GetCoverageMask() const { return m_coverage; }
    const CRLE8* GetShapeMask() const { return m_shape; }

private:
    CRLE8* m_coverage { nullptr };
    CRLE8* m_shape { nullptr };
    uint32_t m_colour { 0xFF000000u };
    float m_radius { 1.0f };
    vCPoint m_offset { 1, 1 };
};
