#include <ui/views/CModalView.h>

#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewWindow.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

#include <algorithm>

namespace {

std::string Text(const CLabel* label)
{
    return label ? label->Text().ToUTF8() : std::string();
}

// The height of a title or message row: a button's height, or more when the text wraps to more lines
// than that holds, with a margin above and below.
int32_t TextRowHeight(CLabel& label, int32_t width)
{
    constexpr int32_t kTextMargin = 8;
    return std::max(CModalView::kButtonHeight, label.HeightForWidth(width) + 2 * kTextMargin);
}

} // namespace

CModalView::CModalView(ModalKind kind)
    : m_kind(kind)
{
    SetBackgroundColour(kind == ModalKind::Alert ? 0x66000000u : 0x33000000u);
    m_panel = AddNewSubview<CView>();
    m_panel->SetBackgroundColour(0xFFF2F2F2u);
    if (kind != ModalKind::Popover) {
        m_title = m_panel->AddNewSubview<CLabel>();
        m_title->SetAlignment(TextAlignment::Centre);
        m_title->SetNumberOfLines(0); // a long title wraps; the panel grows with it
    }
    if (kind == ModalKind::Alert) {
        m_message = m_panel->AddNewSubview<CLabel>();
        m_message->SetAlignment(TextAlignment::Centre);
        m_message->SetFontSize(13.0f);
        m_message->SetNumberOfLines(0); // a long message (a long file name) wraps
    }
}

void CModalView::SetTitle(const vCString& title)
{
    if (m_title)
        m_title->SetText(title);
    LayoutPanel();
}

void CModalView::SetMessage(const vCString& message)
{
    if (m_message)
        m_message->SetText(message);
    LayoutPanel();
}

int32_t CModalView::AddButton(const vCString& title)
{
    auto* button = m_panel->AddNewSubview<CButton>();
    button->SetTitle(title, ControlState::Normal);
    button->SetBackgroundColour(0xFFFFFFFFu);
    const auto index = static_cast<int32_t>(m_buttons.size());
    button->AddAction(kControlTouchUpInside, [this, index](CControl&, uint32_t) { Dismiss(index); });
    m_buttons.push_back(button);
    LayoutPanel();
    return index;
}

CButton* CModalView::Button(int32_t index) const
{
    return index >= 0 && index < ButtonCount() ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

void CModalView::SetDestructiveButtonIndex(int32_t index)
{
    if (CButton* button = Button(index))
        button->TitleLabel()->SetTextColour(0xFFE0302Au);
}

void CModalView::SetContent(CView* content, vCPoint size)
{
    if (m_content)
        m_content->RemoveFromSuperview();
    m_content = content;
    if (content) {
        m_panel->AddSubview(content);
        content->SetFrame(MakeRect(0, 0, size.x, size.y));
    }
    LayoutPanel();
}

void CModalView::Show(CViewWindow& window, const vCRect& anchor)
{
    m_anchor = anchor;
    window.AddSubview(this);
    SetFrame(window.Bounds());
    LayoutPanel();
    ModalRecord record { m_kind, Tag(), Text(m_title), Text(m_message), {} };
    for (CButton* button : m_buttons)
        record.buttons.push_back(button->CurrentTitle().ToUTF8());
    window.RecordModal(std::move(record));
}

void CModalView::Dismiss(int32_t buttonIndex)
{
    std::function<void(int32_t)> handler = std::move(m_onDismiss);
    RemoveFromSuperview(); // deletes this view: nothing of it is used below
    if (handler)
        handler(buttonIndex);
}

void CModalView::TouchesEnded(vCPoint point)
{
    // Touches that land on the modal but not on a button: outside the panel they end sheets (with the
    // cancel index) and popovers (with none); alerts wait for a button.
    if (m_kind == ModalKind::Alert || RectContains(m_panel->Frame(), point))
        return;
    Dismiss(m_kind == ModalKind::Sheet ? m_cancel : -1);
}

void CModalView::LayoutSubviews()
{
    LayoutPanel();
}

void CModalView::LayoutPanel()
{
    // The panel: a title line (and for alerts a message line), then the buttons one under another; a
    // popover's panel is its content's size. Alerts sit in the middle of the window, sheets and popovers
    // below the anchor's middle, kept inside the window.
    // A content view (a popover's, or a list in an alert) goes under the title and takes its own width;
    // an alert with content shows no empty message line.
    int32_t width = m_content ? m_content->Bounds().Width() : kPanelWidth;
    int32_t y = 0;
    if (m_title) {
        const int32_t height = TextRowHeight(*m_title, width - 16);
        m_title->SetFrame(MakeRect(8, y, width - 16, height));
        y += height;
    }
    if (m_message && !(m_content && m_message->Text().IsEmpty())) {
        const int32_t height = TextRowHeight(*m_message, width - 16);
        m_message->SetFrame(MakeRect(8, y, width - 16, height));
        y += height;
    }
    if (m_content) {
        m_content->SetFrame(MakeRect(0, y, width, m_content->Bounds().Height()));
        y += m_content->Bounds().Height();
    }
    for (CButton* button : m_buttons) {
        button->SetFrame(MakeRect(0, y, width, kButtonHeight - 1));
        y += kButtonHeight;
    }
    const vCRect b = Bounds();
    int32_t x = (b.Width() - width) / 2;
    int32_t top = (b.Height() - y) / 2;
    if (m_kind != ModalKind::Alert && m_anchor.Width() >= 0 && !(m_anchor == vCRect {})) {
        x = (m_anchor.left + m_anchor.right - width) / 2;
        top = m_anchor.bottom;
    }
    x = std::clamp(x, 0, std::max(0, b.Width() - width));
    top = std::clamp(top, 0, std::max(0, b.Height() - y));
    m_panel->SetFrame(MakeRect(x, top, width, y));
}

CModalView* ShowAlert(CViewWindow& window, const vCString& title, const vCString& message, const vCString& button,
    std::function<void(int32_t)> handler)
{
    auto* alert = PXNew<CModalView>(ModalKind::Alert);
    VERIFY(alert && "out of memory making an alert");
    alert->SetTitle(title);
    alert->SetMessage(message);
    alert->SetCancelButtonIndex(alert->AddButton(button));
    alert->SetDismissHandler(std::move(handler));
    alert->Show(window, vCRect {});
    return alert;
}

CModalView* ShowYesNoDialog(CViewWindow& window, const vCString& question, const vCString& detail, const vCString& yes,
    const vCString& no, const vCString& cancel, std::function<void(QuestionAnswer)> handler)
{
    auto* dialog = PXNew<CModalView>(ModalKind::Alert);
    VERIFY(dialog && "out of memory making a question");
    dialog->SetTitle(question);
    dialog->SetMessage(detail);
    (void)dialog->AddButton(yes); // button 0
    (void)dialog->AddButton(no); // button 1
    if (!cancel.IsEmpty())
        dialog->SetCancelButtonIndex(dialog->AddButton(cancel));
    dialog->SetDismissHandler([handler = std::move(handler)](int32_t button) {
        if (handler)
            handler(button == 0 ? QuestionAnswer::Yes : button == 1 ? QuestionAnswer::No : QuestionAnswer::Cancel);
    });
    dialog->Show(window, vCRect {});
    return dialog;
}

CModalView* CModalTestDriver::Top() const
{
    for (int32_t i = 0; i < m_window.SubviewCount(); ++i) {
        if (auto* modal = dynamic_cast<CModalView*>(m_window.SubviewAt(i)))
            return modal;
    }
    return nullptr;
}

bool CModalTestDriver::PressButton(int32_t index)
{
    CModalView* modal = Top();
    CButton* button = modal ? modal->Button(index) : nullptr;
    if (!button)
        return false;
    const vCPoint point = button->ConvertTo(vCPoint { 2, 2 }, &m_window);
    return m_window.SendTouch(TouchPhase::Began, point) && m_window.SendTouch(TouchPhase::Ended, point);
}

bool CModalTestDriver::DismissOutside()
{
    CModalView* modal = Top();
    if (!modal)
        return false;
    // The first corner of the window the panel does not cover.
    const vCRect panel = modal->Panel()->Frame();
    const vCRect b = m_window.Bounds();
    for (const vCPoint corner : { vCPoint { 0, 0 }, vCPoint { b.right - 1, 0 }, vCPoint { 0, b.bottom - 1 },
             vCPoint { b.right - 1, b.bottom - 1 } }) {
        if (!RectContains(panel, corner))
            return m_window.SendTouch(TouchPhase::Began, corner) && m_window.SendTouch(TouchPhase::Ended, corner);
    }
    return false;
}
