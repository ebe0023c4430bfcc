#pragma once

#include <ui/views/CView.h>

#include <foundation/vCString.h>
#include <widgets/CTextRenderer.h>

#include <cstdint>
#include <vector>

class CTxWidget;

enum class TextAlignment { Left, Centre, Right };

// Text drawn by the toolkit's text widgets, one widget a line, each line placed in the label's bounds by
// the alignment (never past its left edge) and the lines centred together vertically. A text never
// spills out of the label sideways:
// - With shrink to fit on, a text wider than the label is drawn at the largest whole point size down to
//   the minimum at which it fits.
// - A label of one line (the default) shows the text on one line (line ends read as spaces); what is
//   still too wide ends in an ellipsis.
// - A label of several lines (0: as many as the text needs) breaks the text at its line ends and, where
//   a line is too wide, after the last break character (a space, a hyphen, a slash...) that fits, within
//   a word only when the word alone is too wide; the last line allowed ends in an ellipsis when text
//   remains. Its owner sizes it with HeightForWidth.
// Threads: main thread only. Ownership: as every view; owns its text widgets (children).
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
    // 1 (the default) for one line, n for at most n lines, 0 for as many as the text needs.
    void SetNumberOfLines(int32_t lines);
    // The point size the text is drawn at after shrinking.
    float ShownFontSize() const { return m_shownSize; }
    // The drawn text's width in points: its widest line (0 without a font).
    int32_t TextWidth() const;
    // The lines as shown, after breaking and any ellipsis.
    const std::vector<vCString>& ShownLines() const { return m_shownLines; }
    // Where each shown line's text widget lies, in the label's coordinates.
    std::vector<vCRect> ShownLineFrames() const;
    // The height of one line at the label's font size (0 without a font).
    int32_t LineHeight();
    // The height the text needs at the width, at the label's font size (with its line limit).
    int32_t HeightForWidth(int32_t width);

    void LayoutSubviews() override;

protected:
    void ApplyLayoutText(const vCString& text) override;

private:
    void Relayout();
    float FittingSize(const vCString& text, int32_t width);
    std::vector<vCString> LinesFor(const vCString& text, int32_t width);
    int32_t Measure(const vCString& text);
    vCString Ellipsized(const vCString& text, int32_t width);
    CTxWidget* LineWidget(size_t index);

    CTxWidget* m_textWidget { nullptr };
    CTextRenderer m_measure; // the lines' font at the size being tried: measures and breaks lines
    std::vector<CTxWidget*> m_extraLines; // the widgets of lines after the first
    std::vector<vCString> m_shownLines;
    int32_t m_lineLimit { 1 };
    vCString m_text;
    float m_fontSize { 17.0f };
    float m_shownSize { 17.0f };
    float m_minimumSize { 17.0f };
    uint32_t m_colour { 0xFF000000u };
    bool m_shrink { false };
    TextAlignment m_alignment { TextAlignment::Left };
};
