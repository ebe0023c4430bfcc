#pragma once

// Whether a label's text is cut, read from the text widgets the label draws with: every shown line's
// widget must lie inside the label, the label inside its superview, and the lines must show the whole
// text unless they end in an ellipsis (which a label uses only when the text does not fit).
#include <ui/views/CLabel.h>
#include <widgets/CTxWidget.h>

#include <foundation/vCString.h>

#include <algorithm>
#include <string>
#include <vector>

namespace labelfit {

inline bool Inside(const vCRect& inner, const vCRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

inline std::string Describe(const vCRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ","
        + std::to_string(r.bottom) + ")";
}

// The text without white space: what the lines must show between them, however they break.
inline std::u16string Letters(std::u16string_view text)
{
    std::u16string letters;
    for (char16_t c : text) {
        if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
            letters.push_back(c);
    }
    return letters;
}

inline bool EndsInEllipsis(const vCString& line)
{
    return line.Length() > 0 && line[line.Length() - 1] == u'\u2026';
}

// The lines the label's text widgets show and where they lie, read from the widgets themselves.
struct ShownLine {
    vCString text;
    vCRect frame;
};
inline std::vector<ShownLine> LinesOf(const CLabel& label)
{
    std::vector<ShownLine> lines;
    for (int32_t i = 0; i < label.GetChildCount(); ++i) {
        const auto* line = dynamic_cast<const CTxWidget*>(label.GetChild(i));
        if (line && line->IsVisible() && line->GetText() && !line->GetTextString().IsEmpty())
            lines.push_back({ line->GetTextString(), line->GetFrame() });
    }
    std::sort(
        lines.begin(), lines.end(), [](const ShownLine& a, const ShownLine& b) { return a.frame.top < b.frame.top; });
    return lines;
}

// Empty when the label shows its text uncut; else what is wrong.
inline std::string TextCut(const CLabel& label)
{
    const std::string name = "'" + label.Text().ToUTF8() + "'";
    const std::vector<ShownLine> lines = LinesOf(label);
    for (const ShownLine& line : lines) {
        if (!Inside(line.frame, label.Bounds()))
            return name + ": '" + line.text.ToUTF8() + "' at " + Describe(line.frame) + " leaves the label's "
                + Describe(label.Bounds());
    }
    const CView* parent = label.Superview();
    if (parent && !label.IsHidden() && label.Bounds().Width() > 0 && label.Bounds().Height() > 0
        && !Inside(label.Frame(), parent->Bounds()))
        return name + ": the label at " + Describe(label.Frame()) + " leaves its superview's "
            + Describe(parent->Bounds());
    std::u16string shown;
    bool ellipsis = false;
    for (const ShownLine& line : lines) {
        shown += line.text.View();
        ellipsis = ellipsis || EndsInEllipsis(line.text);
    }
    if (!ellipsis && Letters(shown) != Letters(label.Text().View()))
        return name + ": the lines show '" + vCString(shown.c_str()).ToUTF8() + "'";
    return {};
}

// The text shown whole, with no ellipsis: empty, else what is wrong.
inline std::string TextWhole(const CLabel& label)
{
    std::string cut = TextCut(label);
    if (!cut.empty())
        return cut;
    for (const ShownLine& line : LinesOf(label)) {
        if (EndsInEllipsis(line.text))
            return "'" + label.Text().ToUTF8() + "': ends in an ellipsis as '" + line.text.ToUTF8() + "'";
    }
    return {};
}

} // namespace labelfit
