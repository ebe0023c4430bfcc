#pragma once

#include <screens/PXiPhone_AlphaButton.h>
#include <ui/views/CImageView.h>

#include <foundation/vCGeometry.h>

#include <cstdint>
#include <optional>
#include <vector>

class PXiPhone_ColourPicker;

// An image view that takes only the touches on the visible parts of its image: its hit test reads the
// image's alpha at the point and refuses a transparent pixel, so the touch reaches the views beneath.
// Mask geometry: one byte per image pixel, rows from the top; a point (x, y) in points reads column
// trunc(x s) and row trunc(y s), s the image's scale (pixels per point). A point inside the view but
// beyond the image's columns or rows is a miss: the view may be larger than its image, and the index
// never leaves the mask. Without an image (or with pixels that cannot be read) every point inside counts.
// The mask is made on the first hit test and forgotten whenever the image changes.
// Threads: main thread only. Ownership: as every view; shares its image.
class PXiPhone_AlphaView : public CImageView {
public:
    static constexpr uint32_t kType = 'alvw';
    PXiPhone_AlphaView();

    // Sets the image (forgetting the mask) and its pixels per point (1 and above).
    void SetAlphaImage(ViewImage image, int32_t scale);
    // The mask byte a point (in points) reads, or none when the point lies off the mask.
    std::optional<size_t> MaskIndexAt(float x, float y);

    bool PointInside(vCPoint point) override;

private:
    // The mask, made on first use; null without an image or readable pixels.
    const std::vector<uint8_t>* AlphaMask();

    AlphaHitMask m_mask;
    int32_t m_scale { 1 };
};

// The hue ring: an alpha view showing the ring picture, with an indicator on the current hue. Hue covers
// 0.8 of the turn, starting 0.1 of a turn after an offset of 0.125, angles measured with atan2(dx, dy),
// from straight down toward +x, about the centre (w/2, w/2) (w the view's width). The indicator runs on
// the radius w/2 - 15. A touch (with an interface manager) replaces the engine colour's hue and keeps
// its lightness and saturation; the 0.2 of the turn without hue gives hues just below 1 or above 0.
// Threads: main thread only. Ownership: as every view; the picker is not owned.
class PXiPhone_HPickerView : public PXiPhone_AlphaView {
public:
    static constexpr uint32_t kType = 'hpkr';
    static constexpr float kIndicatorInset = 15.0f;
    static constexpr int32_t kIndicatorSize = 20;
    PXiPhone_HPickerView();

    void SetPicker(PXiPhone_ColourPicker* picker) { m_picker = picker; }
    // The indicator, made here (not from the layout): a subview of kIndicatorSize points square that
    // takes no touches; the picker gives it its picture.
    CImageView* Indicator() const { return m_indicator; }
    // Puts the indicator on the colour's hue (x); its size is kept.
    void SetColour(const C3RPoint& hls);

    // The turn (0..1, from straight down toward +x) at which hue h sits.
    static float TurnOfHue(float hue);
    // The hue of a point relative to the ring's centre (dx, dy); NaN counts as the centre; 0..1.
    static float HueAt(float dx, float dy);

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint) override { }

private:
    PXiPhone_ColourPicker* m_picker { nullptr };
    CImageView* m_indicator { nullptr };
};
