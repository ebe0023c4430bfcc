// The display's keyboard entry points: keys and typed text to the key responder, and the platform's text
// input kept in step with what the responder wants.

#include <host/HostDisplay.h>
#include <host/HostText.h>

namespace host {

namespace {

    // The modifier a modifier key's number stands for; None for every other key.
    KeyModifiers ModifierOfKey(int32_t key)
    {
        switch (key) {
        case keys::kShift:
            return KeyModifiers::Shift;
        case keys::kControl:
            // Ctrl is this platform's shortcut key as well.
            return KeyModifiers::Control | KeyModifiers::Command;
        case keys::kAlt:
            return KeyModifiers::Alt;
        case keys::kCommand:
            return KeyModifiers::Command;
        default:
            return KeyModifiers::None;
        }
    }

} // namespace

void Display::SetKeyResponder(KeyResponder* responder)
{
    m_keyResponder = responder;
    UpdateTextInput();
}

void Display::KeyDown(int32_t key)
{
    m_keyModifiers = m_keyModifiers | ModifierOfKey(key);
    DeliverKey(KeyAction::Down, key);
}

void Display::KeyUp(int32_t key)
{
    const auto kept
        = static_cast<uint8_t>(m_keyModifiers) & static_cast<uint8_t>(~static_cast<unsigned>(ModifierOfKey(key)));
    m_keyModifiers = static_cast<KeyModifiers>(kept);
    DeliverKey(KeyAction::Up, key);
}

void Display::DeliverKey(KeyAction action, int32_t key)
{
    if (DropInput())
        return;
    if (m_keyResponder) {
        const KeyInput input { key, m_keyModifiers };
        if (action == KeyAction::Down)
            m_keyResponder->KeyDown(input);
        else
            m_keyResponder->KeyUp(input);
    }
    UpdateTextInput();
}

void Display::ResetKeyModifiers(KeyModifiers held)
{
    if (held == m_keyModifiers)
        return;
    m_keyModifiers = held;
    // During an operation the responder is told once it is over.
    if (m_keyResponder && !DropInput())
        m_keyResponder->ModifiersChanged(held);
}

void Display::TypeText(std::string_view utf8)
{
    const std::u16string text = UTF8ToUTF16(utf8);
    if (text.empty() || DropInput())
        return;
    if (m_keyResponder)
        m_keyResponder->TextTyped(text, m_keyModifiers);
    UpdateTextInput();
}

void Display::UpdateTextInput()
{
    // The responder is not asked during an operation; the text input follows once it is over.
    if (m_operations > 0 || m_answering)
        return;
    const bool wanted = m_keyResponder && m_keyResponder->WantsText();
    if (wanted == m_textInputOn)
        return;
    m_textInputOn = wanted;
    TextInputChanged(wanted);
}

} // namespace host
