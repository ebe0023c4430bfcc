#pragma once

#include <ui/views/CView.h>

#include <foundation/vCString.h>

#include <cstdint>

class CTxWidget;

enum class TextAlignment { Left, Centre, Right };

// A line of text drawn by the toolkit's text widget, placed in the label's bounds by its alignment and
// centred vertically. With shrink to fit on, a text wider than the label is drawn at the largest whole
// point size down to the minimum at which it fits (at the minimum when none does).
// Threads: main thread only. Ownership: as every view; owns its text widget (a child).
class CLabel : public CView {
public:
    static constexpr uint32_t kType = 'labl';
    CLabel();

    const vCString& Text() const { return m_text; }
    void SetText(const vCString& text);
    // 0xAARRGGBB; opaque black by default.
    void SetTextColour(uint32_t colour);
    void SetFontName(const vCString& name);
    float FontSize() const { return m_fontSize; }
    void SetFontSize(float size);
    void SetAlignment(TextAlignment alignment);
    void SetShrinkToFit(bool shrink, float minimumSize);
    // The point size the text is drawn at after shrinking.
    float ShownFontSize() const { return m_shownSize; }
    // The drawn text's width in points (0 without a font).
    int32_t TextWidth() const;

    void LayoutSubviews() override;

protected:
    void ApplyLayoutText(const vCString& text) override;

private:
    void Relayout();

    CTxWidget* m_textWidget { nullptr };
    vCString m_text;
    float m_fontSize { 17.0f };
    float m_shownSize { 17.0f };
    float m_minimumSize { 17.0f };
    bool m_shrink { false };
    TextAlignment m_alignment { TextAlignment::Left };
};
