/*
 * Turns taps and keyboard input into edits of a string that a label displays. A tap released
 * inside makes the field the window's first responder, and the window then hands it keys and text
 * through the Responder methods. Editing ends by way of the window too: ResignFirstResponder
 * clears the window's responder, and the resulting ResponderLost resets the editing flag and sends
 * the end action.
 */
#include <ui/views/CTextField.h>

#include <ui/views/CLabel.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <host/HostKeys.h>

CTextField::CTextField()
    : m_label(PXNew<CLabel>())
{
    SetType(kType);
    VERIFY(m_label && "out of memory making a text field");
    AddSubview(m_label);
}

void CTextField::SetText(const vCString& text)
{
    m_text = text;
    m_label->SetText(text);
}

void CTextField::LayoutSubviews()
{
    m_label->SetFrame(Bounds());
}

bool CTextField::BecomeFirstResponder()
{
    CViewWindow* window = Window();
    if (!window)
        return false;
    // A field that is already first responder succeeds without a second begin action.
    if (window->FirstResponder() != this) {
        window->SetFirstResponder(this);
        m_editing = true;
        SendActions(kControlEditingDidBegin);
    }
    return true;
}

void CTextField::ResignFirstResponder()
{
    CViewWindow* window = Window();
    if (window && window->FirstResponder() == this)
        window->SetFirstResponder(nullptr); // calls ResponderLost
}

void CTextField::ResponderLost()
{
    // Lets one end action out for each time editing began.
    if (!m_editing)
        return;
    m_editing = false;
    SendActions(kControlEditingDidEnd);
}

void CTextField::EndTracking(vCPoint, bool inside)
{
    if (inside)
        (void)BecomeFirstResponder(); // inside a window, as a touch always is
}

bool CTextField::ResponderKey(int32_t key)
{
    if (key == host::keys::kReturn || key == host::keys::kEnter) {
        // A refusal still uses up the key; the field stays first responder and sends nothing.
        if (m_shouldReturn && !m_shouldReturn(*this))
            return true;
        // A handler of the action may delete this field, so a weak token is taken beforehand and
        // no member is touched once it has expired.
        const std::weak_ptr<int> life = LifeToken();
        SendActions(kControlEditingDidEndOnExit);
        if (!life.expired())
            ResignFirstResponder();
        return true;
    }
    if (key == host::keys::kEscape) {
        if (m_cancel)
            m_cancel(*this);
        else
            ResignFirstResponder();
        return true;
    }
    if (key == host::keys::kBackspace) {
        if (m_text.Length() > 0) {
            // A surrogate pair goes as one character.
            int32_t cut = m_text.Length() - 1;
            // With one letter followed by a surrogate pair the length is 3: cut starts at 2, finds
            // the low half there and drops to 1, which leaves the letter.
            if (cut > 0 && m_text[cut] >= 0xDC00 && m_text[cut] <= 0xDFFF)
                --cut;
            SetText(m_text.Left(cut));
            // SetText sends nothing, so an edit by the user is reported here. Backspace in an
            // empty field is used up without an action.
            SendActions(kControlEditingChanged);
        }
        return true;
    }
    return false;
}

bool CTextField::ResponderText(const std::u16string& text)
{
    const std::u16string joined = std::u16string(m_text.View()) + text;
    SetText(vCString(joined.c_str()));
    SendActions(kControlEditingChanged);
    return true;
}

// Receives the title text that CView::ParseChunk reads from a layout; loading it sends no changed
// action.
void CTextField::ApplyLayoutText(const vCString& text)
{
    SetText(text);
}
