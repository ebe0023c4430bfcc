#pragma once

#include <ui/views/CView.h>

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImageView;
class PXiPhone_ColourPicker;

// The lightness/saturation square: lightness runs left to right, saturation bottom to top, for the
// current hue. It shows an engine image of one pixel per point of the view, rebuilt only when the hue
// it was built for changes (dragging lightness and saturation moves the indicator without touching the
// image). Image row 0 (saturation 0) is the view's bottom row. A touch (with an interface manager)
// replaces the engine colour's lightness and saturation and keeps its hue.
// Threads: main thread only. Ownership: as every view; owns its image; the picker is not owned.
class PXiPhone_LSPickerView : public CView {
public:
    static constexpr uint32_t kType = 'lspk';
    static constexpr int32_t kIndicatorSize = 20;
    PXiPhone_LSPickerView();
    ~PXiPhone_LSPickerView() override;

    void SetPicker(PXiPhone_ColourPicker* picker) { m_picker = picker; }
    // Makes the image at the view's size in points, all white; again after a resize.
    void InitPicker();
    // Positions the indicator, then rebuilds the image when the hue differs from the one it shows.
    void SetColour(const C3RPoint& hls);
    // Centres the indicator on the colour's place (lightness across, saturation up); its size is kept.
    void PositionIndicators(const C3RPoint& hls);
    // Recomputes every pixel for hue h (clamped 0..1) and marks the view for redrawing.
    void UpdatePickerImage(float hue);

    // The indicator: a subview of kIndicatorSize points square that takes no touches; the picker gives
    // it its picture.
    CImageView* Indicator() const { return m_indicator; }
    CImage* Image() const { return m_imLS; }
    // How many times the image was computed (for tests and benchmarks).
    int32_t ImageBuilds() const { return m_builds; }
    // Lightness and saturation of a point in the view (clamped to the bounds; NaN counts as 0).
    C3RPoint LightnessSaturationAt(float x, float y) const;

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint) override { }

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    PXiPhone_ColourPicker* m_picker { nullptr };
    CImageView* m_indicator { nullptr };
    CImage* m_imLS { nullptr };
    bool m_hasHue { false };
    float m_hue { 0 };
    int32_t m_builds { 0 };
};
