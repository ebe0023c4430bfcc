/*
 * Builds the subviews of a table row once, in the constructor, and afterwards only hides, shows,
 * fills and places them. The hidden flags of the controls are the state the layout works from:
 * LayoutSubviews reads them to decide how much width is left for the content, so the methods that
 * change that width set the flags first and lay out after. The constructor ends in
 * PrepareForReuse, which gives a new cell and a recycled one the same starting state.
 */
#include <ui/views/CTableViewCell.h>

#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

#include <algorithm>

namespace {

constexpr uint32_t kSelectedColour = 0xFF3478F6u;
constexpr uint32_t kCellColour = 0xFFFFFFFFu;

} // namespace

CTableViewCell::CTableViewCell(CellStyle style, std::string reuseIdentifier)
    : m_style(style)
    , m_reuse(std::move(reuseIdentifier))
{
    SetBackgroundColour(kCellColour);
    m_content = AddNewSubview<CView>();
    m_content->SetUserInteractionEnabled(true);
    m_image = m_content->AddNewSubview<CImageView>();
    m_text = m_content->AddNewSubview<CLabel>();
    if (style == CellStyle::Subtitle) {
        m_detail = m_content->AddNewSubview<CLabel>();
        m_detail->SetFontSize(13.0f);
    }
    m_accessoryButton = AddNewSubview<CButton>();
    m_deleteControl = AddNewSubview<CButton>();
    m_reorderControl = AddNewSubview<CView>();
    m_confirm = AddNewSubview<CButton>();
    m_deleteControl->SetBackgroundColour(0xFFE0302Au);
    m_reorderControl->SetBackgroundColour(0xFFB0B0B0u);
    m_confirm->SetBackgroundColour(0xFFE0302Au);
    m_confirm->SetTitle(u"Delete", ControlState::Normal);
    m_content->SetBackgroundColour(0);
    // Needs the subviews made above, since it writes to them. Called from a constructor, it runs
    // this class's version even when a derived cell overrides it.
    PrepareForReuse();
}

void CTableViewCell::SetAccessory(CellAccessory accessory)
{
    m_accessory = accessory;
    m_accessoryButton->SetHidden(accessory != CellAccessory::DetailDisclosureButton);
    LayoutSubviews();
    SetNeedsDisplay();
}

void CTableViewCell::SetSelected(bool selected)
{
    m_selected = selected;
    SetBackgroundColour(selected ? kSelectedColour : kCellColour);
}

void CTableViewCell::ShowEditControls(bool deleting, bool moving)
{
    m_deleteControl->SetHidden(!deleting);
    m_reorderControl->SetHidden(!moving);
    // The confirmation goes away with the delete control. A caller that wants it without that
    // control, as for a swipe, must show it after this call.
    if (!deleting)
        ShowConfirmation(false);
    LayoutSubviews();
}

// Needs no layout, because LayoutSubviews places the button even while it is hidden.
void CTableViewCell::ShowConfirmation(bool shown)
{
    m_confirm->SetHidden(!shown);
}

bool CTableViewCell::IsConfirmationShown() const
{
    return !m_confirm->IsHidden();
}

void CTableViewCell::PrepareForReuse()
{
    m_text->SetText(vCString());
    if (m_detail)
        m_detail->SetText(vCString());
    m_image->SetImage(nullptr);
    SetAccessory(CellAccessory::None);
    SetSelected(false);
    ShowEditControls(false, false);
    SetAlpha(1.0f);
}

void CTableViewCell::LayoutSubviews()
{
    const vCRect b = Bounds();
    const int32_t h = b.Height();
    const int32_t left = m_deleteControl->IsHidden() ? 0 : kControlWidth;
    int32_t right = b.Width();
    // The grip and the accessory share one strip at the right edge, so its width comes off once
    // even when a row has both.
    if (!m_reorderControl->IsHidden())
        right -= kControlWidth;
    else if (m_accessory != CellAccessory::None)
        right -= kControlWidth;
    m_deleteControl->SetFrame(MakeRect(8, h / 2 - 11, 22, 22));
    m_reorderControl->SetFrame(MakeRect(b.Width() - kControlWidth, 0, kControlWidth, h));
    m_accessoryButton->SetFrame(MakeRect(b.Width() - kControlWidth, 0, kControlWidth, h));
    // Placed from the content's right edge: in a row 320 wide and 44 high with both edit controls,
    // right is 282 and the button covers 200 to 276.
    m_confirm->SetFrame(MakeRect(right - kConfirmWidth, 6, kConfirmWidth - 6, h - 12));
    m_content->SetFrame(vCRect { left, 0, right, h });
    // An image takes a square as wide as the row is high, so the text starts after it; without one
    // a margin of 10 is left.
    const int32_t textLeft = m_image->Image() ? h : 10;
    if (m_image->Image())
        m_image->SetFrame(MakeRect(4, 4, h - 8, h - 8));
    const int32_t textWidth = right - left - textLeft;
    if (m_detail) {
        // The text over its detail, each as high as a line of its font, the pair centred in the row.
        const int32_t textHeight = m_text->LineHeight();
        const int32_t detailHeight = m_detail->LineHeight();
        // With a row of 44 and lines of 20 and 16, top is 4. A pair taller than the row starts at
        // 0 and runs over the bottom edge instead of the top.
        const int32_t top = std::max(0, (h - textHeight - detailHeight) / 2);
        m_text->SetFrame(MakeRect(textLeft, top, textWidth, textHeight));
        m_detail->SetFrame(MakeRect(textLeft, top + textHeight, textWidth, detailHeight));
    } else {
        m_text->SetFrame(MakeRect(textLeft, 0, textWidth, h));
    }
}
