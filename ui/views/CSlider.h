#pragma once

#include <ui/views/CControl.h>

// A horizontal slider: a value between a minimum and a maximum, set by dragging along the track (the
// bounds' width maps the range). Continuous sliders send value-changed at every move that changes the
// value, others once at the end of the touch when it changed.
// Threads: main thread only. Ownership: as every view.
class CSlider : public CControl {
public:
    static constexpr uint32_t kType = 'sldr';

    CSlider();
    float Value() const { return m_value; }
    // Clamped to the range; sends nothing.
    void SetValue(float value);
    void SetRange(float minimum, float maximum);
    float Minimum() const { return m_minimum; }
    float Maximum() const { return m_maximum; }
    void SetContinuous(bool continuous) { m_continuous = continuous; }

protected:
    void BeginTracking(vCPoint point) override;
    void ContinueTracking(vCPoint point) override;
    void EndTracking(vCPoint point, bool inside) override;
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    float ValueAt(vCPoint point) const;
    // Sets the value from a touch; true when it changed.
    bool Track(vCPoint point);

    float m_value { 0 };
    float m_minimum { 0 };
    float m_maximum { 1 };
    bool m_continuous { true };
    bool m_changedInTouch { false };
};
