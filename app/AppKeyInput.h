#pragma once

#include <host/HostKeys.h>

#include <cstdint>
#include <string_view>

class TextInputController;

// The application's keyboard: the display's key responder. A key goes to the text dialog while its
// field has the focus, else to the main window (CWindowBase::OnKeyDown / OnKeyUp, which hands it to the
// focus widget of its root, or of the modal backdrop on top). Typed text goes the same way, each UTF-16
// unit as a key down then up, the way a character key arrives. The modifiers held come with every
// event and answer CAppBase::IsKeyDown for the modifier keys (Shift, Control, Alt, Command); the
// modifier keys' own events go no further (their numbers are characters to the widgets). Typed text
// is wanted while the dialog's field has the focus, or while the focus widget of the main window's root
// (or of the modal backdrop on top) is a text-edit field.
// Threads: main thread only.
// Ownership: one process-wide instance (GetAppKeyInput), never deleted; the program hands it to its
// display. Its first use installs the application's text-edit host (InstallAppTextEditHost), so the
// fields ask this keyboard which modifiers are held.
class CAppKeyInput : public host::KeyResponder {
public:
    void KeyDown(const host::KeyInput& input) override;
    void KeyUp(const host::KeyInput& input) override;
    void TextTyped(std::u16string_view text, host::KeyModifiers modifiers) override;
    bool WantsText() override;
    void ModifiersChanged(host::KeyModifiers held) override { m_modifiers = held; }

    // 1 when the modifier key of that number (129 Shift, 130 Control, 131 Alt, 133 Command) is held as of
    // the last key event; 0 for it released and for every other key.
    int32_t IsKeyDown(int32_t key) const;
    host::KeyModifiers GetModifiers() const { return m_modifiers; }
    // Forgets the modifiers held.
    void ReleaseModifiers() { m_modifiers = host::KeyModifiers::None; }

private:
    // The key to the dialog or the main window.
    void Route(host::KeyAction action, int32_t key);
    // A key down for the shown text dialog: editing keys and characters, or a shortcut (Ctrl+V pastes).
    void DialogKeyDown(TextInputController* dialog, int32_t key);

    host::KeyModifiers m_modifiers { host::KeyModifiers::None };
};

// The keyboard, process-wide by design: the program has one keyboard, made on first use at start-up
// (when the program hands it to its display) and never replaced.
CAppKeyInput* GetAppKeyInput();
