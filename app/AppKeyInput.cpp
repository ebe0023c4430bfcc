#include <app/AppKeyInput.h>

#include <app/AppTextEditHost.h>
#include <app/CAppBase.h>
#include <app/CMacWindow.h>
#include <app/CWindowBase.h>
#include <app/TextInputController.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTxEdWidget.h>

namespace {

// The backdrop keys reach in the main window: the modal backdrop on top, else the window's root.
CBackdrop* KeyBackdrop()
{
    if (CBackdrop* modal = CBackdrop::GetTopModalBackdrop())
        return modal;
    CMacWindow* main = GetMainWindow();
    return main ? static_cast<CWindowBase*>(main)->GetRoot() : nullptr;
}

} // namespace

void CAppKeyInput::KeyDown(const host::KeyInput& input)
{
    m_modifiers = input.modifiers;
    Route(host::KeyAction::Down, input.key);
}

void CAppKeyInput::KeyUp(const host::KeyInput& input)
{
    m_modifiers = input.modifiers;
    Route(host::KeyAction::Up, input.key);
}

void CAppKeyInput::TextTyped(std::u16string_view text, host::KeyModifiers modifiers)
{
    m_modifiers = modifiers;
    for (char16_t unit : text) {
        Route(host::KeyAction::Down, unit);
        Route(host::KeyAction::Up, unit);
    }
}

bool CAppKeyInput::WantsText()
{
    if (TextInputController* dialog = TextInputController::GetPresented())
        return dialog->IsFieldFirstResponder();
    CBackdrop* backdrop = KeyBackdrop();
    return backdrop && dynamic_cast<CTxEdWidget*>(backdrop->GetFocusedWidget()) != nullptr;
}

int32_t CAppKeyInput::IsKeyDown(int32_t key) const
{
    switch (key) {
    case host::keys::kShift:
        return host::HasModifier(m_modifiers, host::KeyModifiers::Shift) ? 1 : 0;
    case host::keys::kControl:
        return host::HasModifier(m_modifiers, host::KeyModifiers::Control) ? 1 : 0;
    case host::keys::kAlt:
        return host::HasModifier(m_modifiers, host::KeyModifiers::Alt) ? 1 : 0;
    case host::keys::kCommand:
        return host::HasModifier(m_modifiers, host::KeyModifiers::Command) ? 1 : 0;
    default:
        return 0;
    }
}

void CAppKeyInput::DialogKeyDown(TextInputController* dialog, int32_t key)
{
    // With the shortcut key a character is a shortcut, never typed: V pastes the clipboard's text (an
    // empty clipboard pastes nothing); the field keeps no selection, so the others do nothing.
    const bool shortcut = host::HasModifier(m_modifiers, host::KeyModifiers::Control)
        || host::HasModifier(m_modifiers, host::KeyModifiers::Command);
    const bool character = (key >= 32 && key <= 126) || key >= 128;
    if (!shortcut || !character) {
        (void)dialog->KeyDown(key); // a key the field does not take goes nowhere
        return;
    }
    if (key != 'v' && key != 'V')
        return;
    vCString text;
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    if (app && app->GetClipboardText(text) == kResultOK)
        (void)dialog->Paste(text); // the dialog has the focus while it is shown
}

void CAppKeyInput::Route(host::KeyAction action, int32_t key)
{
    // A modifier key only changes what IsKeyDown answers: its number is a character's (U+0081 and on) to
    // the widgets, so it is not sent on.
    if (key >= host::keys::kShift && key <= host::keys::kCommand)
        return;
    // The dialog is modal: while it is shown no key reaches the windows behind it.
    if (TextInputController* dialog = TextInputController::GetPresented()) {
        if (action == host::KeyAction::Down)
            DialogKeyDown(dialog, key);
        return;
    }
    CMacWindow* main = GetMainWindow();
    if (!main)
        return;
    // The window reports a failing dispatch itself (ReportErrorCode); nothing more to do with it here.
    CWindowBase* window = main;
    if (action == host::KeyAction::Down)
        (void)window->OnKeyDown(key);
    else
        (void)window->OnKeyUp(key);
}

CAppKeyInput* GetAppKeyInput()
{
    static CAppKeyInput input;
    // The text-edit fields ask the application which modifiers are held: the ones this keyboard saw.
    static CTextEditHost* host = InstallAppTextEditHost();
    (void)host;
    return &input;
}
