#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>
#include <imaging/CRegion.h>

#include <cstdint>

class CImage;
class CWidget;

// The base of the small drawing objects a widget holds in its three effect groups (under its content,
// over its content, over its children): shadows, glows, cutouts, gradients, borders, textures. An
// effect keeps a bounds rectangle in its owner's local coordinates, which may reach outside the owner's
// frame (the owner's extent grows to cover it), an opacity and an exclusion region where it must not
// draw. The owner widget calls it to draw, to recompute its bounds after a size change and to hear of
// changed areas; the effect calls the owner back when one of its settings changes.
// Threads: main thread only, like its owner.
// Ownership: created with PXNew and owned by the widget it is attached to from the moment of attaching,
// which deletes it with PXDelete (through the virtual destructor). An unattached effect has no owner and
// belongs to its creator.
class CWidgetEffectBase : public vCBaseObject {
public:
    static constexpr uint32_t kType = 'wgfx';

    CWidgetEffectBase() = default;
    virtual ~CWidgetEffectBase();
    CWidgetEffectBase(const CWidgetEffectBase&) = delete;
    CWidgetEffectBase& operator=(const CWidgetEffectBase&) = delete;

    virtual uint32_t GetType() const;
    // Draws the effect into target for area (owner-local coordinates, already clipped to the bounds and
    // with the exclusion region removed by the caller); the target's origin maps owner-local coordinates
    // into it. opacity is the effective opacity 0..255.
    [[nodiscard]] virtual int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) = 0;
    // The underlay pass; nothing in the base.
    [[nodiscard]] virtual int32_t RenderUnderlay(const vCRect& area, CImage* target, uint32_t opacity);
    // Recomputes the bounds (and any cached masks) from the owner's frame size.
    [[nodiscard]] virtual int32_t UpdateBounds() = 0;
    // As UpdateBounds, but the effect may take the shape of the owner's image (null: as UpdateBounds).
    [[nodiscard]] virtual int32_t UpdateBoundsForImage(CImage* image) = 0;
    // An area of some widget changed (rect in the notifying widget's parent space); nothing in the base.
    [[nodiscard]] virtual int32_t OnAreaChanged(CWidget* changed, const vCRect& rect);
    virtual void SetGroup(int32_t group);
    virtual int32_t GetGroup() const;
    // Same as SetOpacity.
    [[nodiscard]] virtual int32_t SetAlpha(uint32_t opacity, int32_t redraw);
    // Stores the opacity (no clamping) and, with an owner, invalidates the owner's extent. 0.
    [[nodiscard]] virtual int32_t SetOpacity(uint32_t opacity, int32_t redraw);
    virtual uint32_t GetOpacity() const;

    CWidget* GetOwner() const { return m_owner; }
    // Set by the owner's attach operations only.
    void SetOwner(CWidget* owner) { m_owner = owner; }
    const vCRect& GetBounds() const { return m_bounds; }
    const CRegion& GetExclusionRegion() const { return m_exclusion; }
    CRegion& GetExclusionRegion() { return m_exclusion; }

protected:
    // Tells the owner a setting changed (its effect-change handler, with redraw); 0 without an owner.
    [[nodiscard]] int32_t OnChanged(int32_t redraw);
    // The owner's frame size; false when the owner is missing or its frame is empty.
    bool OwnerSize(int32_t& w, int32_t& h) const;
    // The owner's frame size; 0 x 0 when the owner is missing or its frame is empty.
    vCPoint OwnerFrameSize() const;
    // OwnerFrameSize; for a frame that is not empty the bounds also become the frame at 0, 0.
    vCPoint TakeOwnerFrame();
    // True when image gives the effect its shape: an image is given and the owner draws through its
    // alpha (an owner that is missing or drawn opaque shows its whole frame).
    bool TakesShapeOf(const CImage* image) const;

    CWidget* m_owner { nullptr };
    vCRect m_bounds;
    uint32_t m_opacity { 255 };
    CRegion m_exclusion;
    int32_t m_group { 0 };
};
