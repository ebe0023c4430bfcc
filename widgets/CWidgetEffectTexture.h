#pragma once

#include <widgets/CWidgetEffectBase.h>

#include <cstdint>

class CImage8;
class CImageBase;

// Lays a tiled texture, or a tint, over the owner through one of the 28 pixel blend modes (multiply by
// default). The texture is a 32-bit image (drawn in its own colours) or an 8-bit one (the tint at the
// texel's strength); it is centred on the owner and repeats in both directions. For an image owner the
// image's alpha, kept as a shape image, limits where the texture shows. Its bounds are the frame.
// Threads: main thread only, like its owner.
// Ownership: as every effect; it owns its shape image and its texture, unless a resource pool owns the
// texture.
class CWidgetEffectTexture : public CWidgetEffectBase {
public:
    static constexpr uint32_t kType = 'txtr';

    // No texture, tint 0xFFFFFF00, blend mode 5 (multiply), opacity 255.
    CWidgetEffectTexture();
    ~CWidgetEffectTexture() override;

    uint32_t GetType() const override;
    // Each pixel becomes blend(top, bottom = the pixel), top by the case of shape and texture (see the
    // source). 0, or 5 when the target, the shape or the texture cannot be locked.
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;
    [[nodiscard]] int32_t UpdateBounds() override;
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage* image) override;

    // Deletes the current texture unless pooled, stores the new one (a CImage or CImage8, or null) and
    // returns the owner's OnEffectChanged (this, redraw). 6 for an image of another depth.
    [[nodiscard]] int32_t SetTexture(CImageBase* image, int32_t redraw);
    // Stores the tint and returns the owner's OnEffectChanged (this, redraw).
    [[nodiscard]] int32_t SetColour(uint32_t colour, int32_t redraw);
    // 6 for a mode outside 0..27 (nothing changes).
    [[nodiscard]] int32_t SetBlendMode(uint32_t mode, int32_t redraw);

    CImageBase* GetTexture() const { return m_texture; }
    uint32_t GetColour() const { return m_tint; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    const CImage8* GetShapeImage() const { return m_shape; }

private:
    void ReleaseTexture();

    CImage8* m_shape { nullptr };
    CImageBase* m_texture { nullptr };
    uint32_t m_tint { 0xFFFFFF00u };
    uint32_t m_blendMode { 5 };
};
