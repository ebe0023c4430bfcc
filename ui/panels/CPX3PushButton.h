#pragma once

#include <ui/panels/CPX2Control.h>

#include <cstdint>

class CTxWidget;
class CWidgetEffectGradient;

// The standard push button: an image widget whose background picture is made to its size from a style
// image (kept compressed and shared with every button of the same pixel size through image pool 1), a
// label (widget 130301) shrunk to fit, an optional icon (widget 130303, a mask widget showing an 8-bit
// image list or image of the text id), a highlight effect (the widget's first top
// effect, a gradient) that lights while pressed and fades one opacity unit a millisecond afterwards, and
// a tint that follows the current colour.
// A press that arrives while a button is still highlighted (a second finger, a double press) sets the
// press lock: presses then do not highlight and releases do not end highlights. The lock is cleared by
// the release or cancel that ends that press, so the buttons highlight again afterwards.
// Threads: main thread only. Ownership: as every control.
class CPX3PushButton : public CPX3Control {
public:
    static constexpr uint32_t kLabelId = 130301;
    static constexpr uint32_t kIconId = 130303;
    static constexpr uint32_t kLabelOffsetText = 294;
    static constexpr float kPressedHighlight = 180.0f;

    CPX3PushButton();

    // Label text and icon from the text id (both 0: the label's text from the widget's own resource id,
    // no icon), then the background; the background's result.
    [[nodiscard]] int32_t BuildWidgets(int32_t textId, int32_t a4) override;
    // Makes (or finds) the background picture of the widget's pixel size; nothing when the build-background
    // flag is clear. 0, or the failure of making the picture (the widget keeps its image).
    [[nodiscard]] int32_t UpdateBackgroundImage(int32_t redraw) override;
    int32_t ResetHighlight() override;
    int32_t SetHighlight(int32_t on, int32_t apply) override;
    int32_t EndHighlight() override;
    int32_t SetEnabled(int32_t enabled, int32_t apply, int32_t redraw) override;
    int32_t IsEnabled() const override;
    // A grey highlight (0xFFD0D0D0, blend mode 5) for a colour of saturation or lightness below 0.2,
    // else the colour itself (blend mode 27).
    int32_t OnColourChanged(const uint32_t* packed, int32_t flag) override;

    [[nodiscard]] int32_t SetLabelText(const vCString& text, int32_t redraw);
    void GetLabelText(vCString& out) const;
    void SetAlternateStyle(int32_t on) { m_alternateStyle = on; }
    void SetBuildBackground(int32_t on) { m_buildBackground = on; }
    CWidgetEffectGradient* GetHighlightEffect() const { return m_pEffect; }

    // The name every button of that pixel size shares its background under.
    static vCString BackgroundName(int32_t width, int32_t height);
    // The style image for a button of that size in points (0 for a size without a generated background).
    static uint32_t StyleImageFor(bool wide, int32_t widthPoints, int32_t heightPoints, int32_t alternate);
    // The label's vertical position for a font size, or -1 to leave it.
    static int32_t LabelTopForFontSize(int32_t pointSize);
    static int32_t IsPressLocked() { return s_pressLock; }

    static int32_t OnPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    static int32_t OnRightButton(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    static int32_t OnHeartbeat(void* context, CWidget* widget);

private:
    void BuildLabel(int32_t textId, int32_t a4);
    void BuildIcon(int32_t textId, int32_t a4);

    float m_restHighlight { 0.0f };
    float m_pressedHighlight { kPressedHighlight };
    float m_stepValue { 1.0f };
    CWidgetEffectGradient* m_pEffect { nullptr };
    int32_t m_alternateStyle { 0 };
    int32_t m_wide { 1 };
    int32_t m_buildBackground { 1 };
    // This button's press set the lock: its release (or cancel) clears it.
    int32_t m_lockedByThis { 0 };

    static inline int32_t s_pressLock { 0 };
};
