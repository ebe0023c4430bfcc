#include <ui/views/CLabel.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <widgets/CTxWidget.h>

#include <algorithm>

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
    m_textWidget->SetColour(colour, 0);
}

void CLabel::SetFontName(const vCString& name)
{
    (void)m_textWidget->SetFontName(name, 1, 0); // a font that cannot be had falls back; Relayout measures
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

int32_t CLabel::TextWidth() const
{
    return m_textWidget->GetWidth();
}

void CLabel::LayoutSubviews()
{
    Relayout();
}

void CLabel::Relayout()
{
    // The text widget sizes itself to its text; a text that cannot be rendered (no font) draws nothing
    // and measures 0, which the placement below takes as it is.
    (void)m_textWidget->SetText(m_text, 1, 0);
    const int32_t width = Bounds().Width();
    float size = m_fontSize;
    (void)m_textWidget->SetPointSize(size, 1, 0);
    while (m_shrink && size > m_minimumSize && m_textWidget->GetWidth() > width) {
        size = std::max(m_minimumSize, size - 1.0f);
        (void)m_textWidget->SetPointSize(size, 1, 0);
    }
    m_shownSize = size;
    const int32_t textWidth = m_textWidget->GetWidth();
    int32_t x = 0;
    if (m_alignment == TextAlignment::Centre)
        x = (width - textWidth) / 2;
    else if (m_alignment == TextAlignment::Right)
        x = width - textWidth;
    (void)m_textWidget->SetPosition(x, (Bounds().Height() - m_textWidget->GetHeight()) / 2, 0);
    SetNeedsDisplay();
}

void CLabel::ApplyLayoutText(const vCString& text)
{
    SetText(text);
}
