/*
 * Splits the view's width into equal title labels and tracks which one is selected. SetSegments
 * rebuilds the labels, EndTracking turns the point where a touch ends into an index through
 * SegmentAt, and DrawContent fills the selected label's frame. m_selected is either kNoSegment or
 * a valid index into m_labels, so drawing can index with it directly.
 */
#include <ui/views/CSegmentedControl.h>

#include <ui/views/CLabel.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

CSegmentedControl::CSegmentedControl()
{
    SetType(kType);
}

void CSegmentedControl::SetSegments(const std::vector<vCString>& titles)
{
    for (CLabel* label : m_labels)
        label->RemoveFromSuperview();
    m_labels.clear();
    for (const vCString& title : titles) {
        auto* label = PXNew<CLabel>();
        VERIFY(label && "out of memory making a segment");
        label->SetText(title);
        label->SetAlignment(TextAlignment::Centre);
        AddSubview(label);
        m_labels.push_back(label);
    }
    // The selection is kept by index, not by title: with index 2 selected, three new titles keep
    // it and two clear it.
    if (m_selected >= SegmentCount())
        m_selected = kNoSegment;
    LayoutSubviews();
}

void CSegmentedControl::SetSelectedSegment(int32_t index)
{
    m_selected = index >= 0 && index < SegmentCount() ? index : kNoSegment;
    SetNeedsDisplay();
}

int32_t CSegmentedControl::SegmentAt(vCPoint point) const
{
    const vCRect b = Bounds();
    if (m_labels.empty() || !RectContains(b, point))
        return kNoSegment;
    // The product is taken in 64 bits so it cannot overflow. At width 100 with 3 segments, x = 50
    // gives 150 / 100 = 1.
    return static_cast<int32_t>(static_cast<int64_t>(point.x) * SegmentCount() / b.Width());
}

void CSegmentedControl::LayoutSubviews()
{
    const vCRect b = Bounds();
    const int32_t n = SegmentCount();
    for (int32_t i = 0; i < n; ++i) {
        // Neighbours compute their shared edge the same way, so rounding leaves no gap: width 100
        // with 3 segments gives edges 0, 33, 66, 100.
        const int32_t left = static_cast<int32_t>(static_cast<int64_t>(b.Width()) * i / n);
        const int32_t right = static_cast<int32_t>(static_cast<int64_t>(b.Width()) * (i + 1) / n);
        m_labels[static_cast<size_t>(i)]->SetFrame(vCRect { left, 0, right, b.Height() });
    }
}

void CSegmentedControl::EndTracking(vCPoint point, bool)
{
    const int32_t segment = SegmentAt(point);
    // SegmentAt tests the bounds itself, so the inside flag is not needed.
    if (segment == kNoSegment || segment == m_selected)
        return;
    SetSelectedSegment(segment);
    SendActions(kControlValueChanged);
}

int32_t CSegmentedControl::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (m_selected == kNoSegment)
        return kResultOK;
    return FillLocal(image, clip, m_labels[static_cast<size_t>(m_selected)]->Frame(), 0x40000000u, opacity);
}

void CSegmentedControl::ApplyLayoutText(const vCString& text)
{
    // "a|b|c": one segment per field.
    std::vector<vCString> titles;
    std::u16string_view rest = text.View();
    for (;;) {
        const size_t bar = rest.find(u'|');
        // The copy supplies the terminating null that c_str promises. With no bar left, substr
        // takes the whole rest, so empty text still makes one segment.
        const std::u16string field(rest.substr(0, bar));
        titles.emplace_back(field.c_str());
        if (bar == std::u16string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    SetSegments(titles);
}
