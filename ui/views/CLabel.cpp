#include <ui/views/CLabel.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <widgets/CTxWidget.h>

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kEllipsis[] = u"\u2026";

bool IsLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// The text on one line: every line end (a CR LF pair as one) reads as a space.
vCString OneLine(const vCString& text)
{
    std::u16string line;
    for (int32_t i = 0; i < text.Length(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.Length() && text[i + 1] == u'\n')
            continue;
        line.push_back(IsLineEnd(text[i]) ? u' ' : text[i]);
    }
    return vCString(line.c_str());
}

// The text's first count characters without the spaces they end with, never half a surrogate pair.
vCString Head(const vCString& text, int32_t count)
{
    if (count > 0 && count < text.Length() && text[count - 1] >= 0xD800 && text[count - 1] < 0xDC00)
        --count;
    while (count > 0 && text[count - 1] == u' ')
        --count;
    return text.Left(count);
}

} // namespace

CLabel::CLabel()
    : m_textWidget(PXNew<CTxWidget>())
{
    SetType(kType);
    VERIFY(m_textWidget && "out of memory making a label");
    VERIFY(AddChild(m_textWidget, 0) == kResultOK && "out of memory making a label");
    m_textWidget->SetAutoSize(1);
    (void)m_textWidget->SetVisible(1, 0); // showing never fails
    SetUserInteractionEnabled(false);
}

void CLabel::SetText(const vCString& text)
{
    m_text = text;
    Relayout();
}

void CLabel::SetTextColour(uint32_t colour)
{
    m_colour = colour;
    m_textWidget->SetColour(colour, 0);
    for (CTxWidget* line : m_extraLines)
        line->SetColour(colour, 0);
}

void CLabel::SetFontName(const vCString& name)
{
    m_measure.m_fontName = name;
    // A font that cannot be had falls back; Relayout measures.
    (void)m_textWidget->SetFontName(name, 1, 0);
    for (CTxWidget* line : m_extraLines)
        (void)line->SetFontName(name, 1, 0);
    Relayout();
}

void CLabel::SetFontSize(float size)
{
    m_fontSize = std::max(1.0f, size);
    Relayout();
}

void CLabel::SetAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    Relayout();
}

void CLabel::SetShrinkToFit(bool shrink, float minimumSize)
{
    m_shrink = shrink;
    m_minimumSize = std::max(1.0f, minimumSize);
    Relayout();
}

void CLabel::SetNumberOfLines(int32_t lines)
{
    m_lineLimit = std::max(0, lines);
    Relayout();
}

int32_t CLabel::TextWidth() const
{
    int32_t widest = 0;
    for (const vCRect& frame : ShownLineFrames())
        widest = std::max(widest, frame.Width());
    return widest;
}

std::vector<vCRect> CLabel::ShownLineFrames() const
{
    std::vector<vCRect> frames;
    for (size_t i = 0; i < m_shownLines.size(); ++i) {
        const CTxWidget* line = i == 0 ? m_textWidget : m_extraLines[i - 1];
        if (!m_shownLines[i].IsEmpty())
            frames.push_back(line->GetFrame());
    }
    return frames;
}

int32_t CLabel::HeightForWidth(int32_t width)
{
    m_measure.m_pixelSize = 0;
    m_measure.m_pointSize = m_fontSize;
    const vCString text = m_lineLimit == 1 ? OneLine(m_text) : m_text;
    const auto lines = static_cast<int32_t>(LinesFor(text, width).size());
    // Lines lie a whole number of points apart, as Relayout places them.
    return lines * CTextRenderer::RoundHalfAway(static_cast<double>(m_measure.m_lineHeight));
}

int32_t CLabel::LineHeight()
{
    m_measure.m_pixelSize = 0;
    m_measure.m_pointSize = m_fontSize;
    if (m_measure.PrepareFont() != kResultOK)
        return 0;
    return CTextRenderer::RoundHalfAway(static_cast<double>(m_measure.m_lineHeight));
}

void CLabel::LayoutSubviews()
{
    Relayout();
}

int32_t CLabel::Measure(const vCString& text)
{
    // A font that cannot be had draws nothing: such a text takes no room.
    if (m_measure.PrepareFont() != kResultOK)
        return 0;
    return m_measure.MeasureText(text);
}

float CLabel::FittingSize(const vCString& text, int32_t width)
{
    float size = m_fontSize;
    m_measure.m_pixelSize = 0;
    m_measure.m_pointSize = size;
    // Only a one-line text shrinks; lines of a longer one break where they must.
    while (m_shrink && m_lineLimit == 1 && size > m_minimumSize && Measure(text) > width) {
        size = std::max(m_minimumSize, size - 1.0f);
        m_measure.m_pointSize = size;
    }
    return size;
}

vCString CLabel::Ellipsized(const vCString& text, int32_t width)
{
    if (Measure(text) <= width)
        return text;
    // The longest head of the text that fits with the ellipsis after it; nothing when not even the
    // ellipsis fits. Widths grow with the head (kerning aside, which the last check covers).
    int32_t low = 0;
    int32_t high = text.Length() - 1;
    vCString best;
    bool fits = false;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        vCString candidate = Head(text, middle);
        candidate += kEllipsis;
        if (Measure(candidate) <= width) {
            best = candidate;
            fits = true;
            low = middle + 1;
        } else
            high = middle - 1;
    }
    return fits ? best : vCString();
}

// The lines of the text for the width at the measuring font: one line, or the text broken at its line
// ends and where lines grow too wide, up to the line limit; a line that still does not fit, and the last
// line allowed when text remains, end in an ellipsis.
std::vector<vCString> CLabel::LinesFor(const vCString& text, int32_t width)
{
    std::vector<vCString> lines;
    if (m_measure.PrepareFont() != kResultOK || text.IsEmpty())
        return lines;
    if (m_lineLimit == 1) {
        lines.push_back(Ellipsized(text, width));
        return lines;
    }
    std::u16string buffer(text.View());
    buffer.push_back(0);
    const auto length = static_cast<int32_t>(text.Length());
    int32_t pos = 0;
    while (pos < length) {
        if (m_lineLimit > 0 && static_cast<int32_t>(lines.size()) + 1 == m_lineLimit) {
            lines.push_back(Ellipsized(OneLine(text.Slice(pos, length)), width));
            break;
        }
        int32_t n = m_measure.FindLineBreak(buffer.data() + pos, width);
        if (n <= 0 && !IsLineEnd(buffer[static_cast<size_t>(pos)]))
            n = 1; // a character that alone is too wide still takes its line
        const vCString line = Head(text.Slice(pos, pos + n), n);
        lines.push_back(Measure(line) <= width ? line : Ellipsized(line, width));
        pos += n;
        if (pos < length && IsLineEnd(buffer[static_cast<size_t>(pos)])) {
            pos += buffer[static_cast<size_t>(pos)] == u'\r' && buffer[static_cast<size_t>(pos) + 1] == u'\n' ? 2 : 1;
            continue;
        }
        while (pos < length && buffer[static_cast<size_t>(pos)] == u' ')
            ++pos; // a wrapped line's next line starts at its next word
    }
    return lines;
}

CTxWidget* CLabel::LineWidget(size_t index)
{
    if (index == 0)
        return m_textWidget;
    while (m_extraLines.size() < index) {
        auto* line = PXNew<CTxWidget>();
        VERIFY(line && AddChild(line, 0) == kResultOK && "out of memory making a label's line");
        line->SetAutoSize(1);
        line->SetColour(m_colour, 0);
        (void)line->SetFontName(m_measure.m_fontName, 0, 0); // a missing font falls back
        m_extraLines.push_back(line);
    }
    return m_extraLines[index - 1];
}

void CLabel::Relayout()
{
    // Each text widget sizes itself to its line; a text that cannot be rendered (no font) draws nothing
    // and measures 0, which the placement below takes as it is.
    const int32_t width = Bounds().Width();
    const vCString text = m_lineLimit == 1 ? OneLine(m_text) : m_text;
    m_shownSize = FittingSize(text, width);
    m_shownLines = LinesFor(text, width);
    const int32_t lineHeight = CTextRenderer::RoundHalfAway(static_cast<double>(m_measure.m_lineHeight));
    const auto count = static_cast<int32_t>(m_shownLines.size());
    int32_t top = (Bounds().Height() - count * lineHeight) / 2;
    if (count > 1)
        top = std::max(0, top); // lines that do not all fit show from the first
    for (size_t i = 0; i < std::max<size_t>(m_shownLines.size(), 1 + m_extraLines.size()); ++i) {
        CTxWidget* line = LineWidget(i);
        const bool shown = i < m_shownLines.size() && !m_shownLines[i].IsEmpty();
        (void)line->SetVisible(shown ? 1 : 0, 0); // showing and hiding never fail
        if (!shown)
            continue;
        (void)line->SetPointSize(m_shownSize, 0, 0);
        (void)line->SetText(m_shownLines[i], 1, 0);
        const int32_t lineWidth = line->GetWidth();
        int32_t x = 0;
        if (m_alignment == TextAlignment::Centre)
            x = (width - lineWidth) / 2;
        else if (m_alignment == TextAlignment::Right)
            x = width - lineWidth;
        (void)line->SetPosition(std::max(0, x), top + static_cast<int32_t>(i) * lineHeight, 0);
    }
    SetNeedsDisplay();
}

void CLabel::ApplyLayoutText(const vCString& text)
{
    SetText(text);
}
