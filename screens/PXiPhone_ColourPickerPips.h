#pragma once

#include <ui/views/CView.h>

#include <foundation/vCGeometry.h>

#include <cstdint>

class PXiPhone_ColourPicker;

// A colour pip: a disc of an HLS colour in the shape of the picker's pip mask (the drag pip in the
// drop shape of its own mask). Pressing and moving a pip shows the picker's drag pip under the finger
// with this pip's colour; the release decides by the view under it: a swatch stores the colour, this pip
// itself makes the colour current, anything else does nothing. So tapping the old pip restores the old
// colour, and dragging a pip onto a swatch stores the colour there.
// Threads: main thread only. Ownership: as every view; the picker is not owned.
class PXiPhone_ColourPip : public CView {
public:
    static constexpr uint32_t kType = 'cpip';
    PXiPhone_ColourPip();

    // Sets the picker, then the colour without redrawing.
    void InitPipForPicker(PXiPhone_ColourPicker* picker, const C3RPoint& hls);
    void UpdatePipColour(const C3RPoint& hls, bool redraw);
    const C3RPoint& PipColour() const { return m_pipColour; }
    void SetDragPip(bool drag) { m_isDragPip = drag; }
    bool IsDragPip() const { return m_isDragPip; }

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    PXiPhone_ColourPicker* m_picker { nullptr };
    C3RPoint m_pipColour {};
    bool m_isDragPip { false };
};

// A colour swatch showing entry (tag - 500) of the global swatch list as an RGB colour; x = -1 marks an
// empty swatch. Tapping a filled swatch makes its colour current; tapping an empty one stores the current
// colour in it (and in the list, as an opaque 0xAARRGGBB word). The panel never empties a swatch.
// Threads: main thread only. Ownership: as every view; the picker is not owned.
class PXiPhone_ColourSwatch : public CView {
public:
    static constexpr uint32_t kType = 'cswt';
    static constexpr int32_t kFirstTag = 500;
    PXiPhone_ColourSwatch();

    // Sets the picker, then UpdateSwatchColour without redrawing.
    void InitSwatchForPicker(PXiPhone_ColourPicker* picker, const C3RPoint& rgb);
    // Stores the colour in the list entry and shows it; does nothing at all when the entry does not exist
    // (no manager, no list, the index beyond it). x = -1 leaves the entry as it is.
    void UpdateSwatchColour(const C3RPoint& rgb, bool redraw);
    const C3RPoint& SwatchColour() const { return m_swatchColour; }
    bool IsEmpty() const { return m_swatchColour.x == -1.0f; }

    // The opaque packed word of an RGB colour, each channel clamped to 0..1 (NaN as 0) and rounded half
    // away from zero.
    static uint32_t PackedRGB(const C3RPoint& rgb);

    void TouchesBegan(vCPoint) override { }
    void TouchesMoved(vCPoint) override { }
    void TouchesEnded(vCPoint point) override;

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    PXiPhone_ColourPicker* m_picker { nullptr };
    // Empty until an entry of the list is shown: a swatch without its entry shows as empty.
    C3RPoint m_swatchColour { -1.0f, -1.0f, -1.0f };
};
