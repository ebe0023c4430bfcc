#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCArray.h>
#include <widgets/CWidgetEffectBase.h>

#include <cstdint>
#include <functional>

class CRLE8;
namespace EffectPixels {
class LocalNav;
}

// A soft drop shadow of the owner widget, offset from it. For a rectangular owner the shadow's strength
// at a pixel is the product of two fall-off profiles (one per column, one per row) built once per size;
// for an image owner it is a blurred coverage mask of the image's alpha, kept run-length coded. The
// shadow's bounds are the owner's frame grown by the margin m = trunc(radius x 2.2) on every side and
// moved by the offset; clip inside limits them to the frame, clip outside keeps the shadow off the
// owner. Casters (ids of other widgets) and the cast flag only stop the shadow from drawing.
// Threads: main thread only, like its owner.
// Ownership: as every effect (owned by its owner once attached); it owns its masks and profiles.
class CWidgetEffectShadow : public CWidgetEffectBase {
public:
    static constexpr uint32_t kType = 'shfx';

    // Black, radius 7, offset (8, 8), opacity 200, no clipping.
    CWidgetEffectShadow();
    ~CWidgetEffectShadow() override;

    uint32_t GetType() const override;
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;
    [[nodiscard]] int32_t UpdateBounds() override;
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage* image) override;

    // The drawing of Render: the mask rule with a shadow mask, else the profile rule (clip outside on a
    // rectangular owner draws only the area outside the frame). 0, or 5 when the target cannot be locked.
    [[nodiscard]] virtual int32_t RenderShadow(const vCRect& area, CImage* target, uint32_t opacity);
    // Appends a caster id (5 when the list cannot grow) and invalidates the owner's extent.
    [[nodiscard]] virtual int32_t AddCaster(uint32_t id, int32_t redraw);
    // Removes every occurrence of the id and invalidates the owner's extent.
    virtual void RemoveCaster(uint32_t id, int32_t redraw);
    virtual int32_t GetCasterCount() const;
    // The id at index; an index past the end gives the last id, a negative one the first; 0 (no
    // caster) when the list is empty.
    virtual uint32_t GetCaster(int32_t index) const;
    virtual void SetCastStamp(int32_t stamp);
    // Sizes the profiles to width and height and fills them (see the source). 0; 5 out of memory or
    // for a side above kMaxProfileLength (2^20).
    [[nodiscard]] virtual int32_t BuildProfiles(int32_t width, int32_t height);

    // Setters: store, then the owner's OnEffectChanged (this, redraw) when there is an owner.
    [[nodiscard]] int32_t SetOffset(const vCPoint& offset, int32_t redraw);
    [[nodiscard]] int32_t SetColour(uint32_t colour, int32_t redraw);
    [[nodiscard]] int32_t SetRadius(float radius, int32_t redraw);
    // Clip modes: 0 none, 1 inside the frame, 2 off the owner.
    [[nodiscard]] int32_t SetClip(int32_t mode, int32_t redraw);
    void SetCastFlag(int32_t flag) { m_castFlag = flag; }

    uint32_t GetColour() const { return m_colour; }
    float GetRadius() const { return m_radius; }
    const vCPoint& GetOffset() const { return m_offset; }
    int32_t GetClipInside() const { return m_clipInside; }
    int32_t GetClipOutside() const { return m_clipOutside; }
    int32_t GetCastStamp() const { return m_castStamp; }
    const CRLE8* GetShadowMask() const { return m_shadowMask; }
    const CMemBlockT<float>& GetHorizontalProfile() const { return m_horizontal; }
    const CMemBlockT<float>& GetVerticalProfile() const { return m_vertical; }
    // trunc(radius x 2.2) in single precision, held within 0..32767.
    int32_t Margin() const;

protected:
    // Bounds moved by the offset, then limited to the frame with clip inside.
    void PlaceBounds(int32_t w, int32_t h);
    // The bounds from the owner's frame and the margin, then the shadow's shape: the mask of image, or
    // the frame's profiles without one.
    [[nodiscard]] int32_t RebuildShape(CImage* image);
    // The coverage of the owner's alpha, blurred, as the shadow mask (the image clipped to the frame).
    [[nodiscard]] int32_t BuildShadowMask(CImage* image, int32_t w, int32_t h);
    // The rectangles to draw: the area, or with outsideOnly (and an owner) the parts of it outside the
    // owner's frame (owner-local). Their count, 0..4.
    int32_t PartsToDraw(const vCRect& area, bool outsideOnly, vCRect parts[4]) const;
    // Locks each part of area to draw (PartsToDraw with the clip-outside flag) and hands it to draw: 0,
    // or 5 when a part cannot be locked (the parts before it are drawn).
    [[nodiscard]] int32_t DrawParts(
        const vCRect& area, CImage* target, const std::function<void(const EffectPixels::LocalNav&)>& draw) const;

    CRLE8* m_shadowMask { nullptr };
    uint32_t m_colour { 0xFF000000u };
    float m_radius { 7.0f };
    vCPoint m_offset { 8, 8 };
    int32_t m_clipInside { 0 };
    int32_t m_clipOutside { 0 };
    CMemBlockT<float> m_horizontal;
    CMemBlockT<float> m_vertical;
    int32_t m_castFlag { 0 };
    int32_t m_castStamp { -1 };
    CRLE8* m_casterMask { nullptr };
    vCArray<uint32_t> m_casterIds { -1 };
};
