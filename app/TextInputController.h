#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>
#include <host/HostView.h>

#include <cstdint>

namespace host {
class RunLoop;
}

// Receives the entered text once the dialog has closed: (handler, id, text). The text is valid only
// during the call.
using TextInputCallback = void (*)(void* handler, uint32_t id, vCString* text);

// A modal one-line text entry that engine code opens with ShowTextInputDialog: a title, a prefix label,
// the text field and a postfix label on a panel in front of the main view. Ending the editing (Return
// in the field, or the field losing the focus) dismisses the panel, then after the 0.5 s fade the
// callback runs once with the text as it was when editing ended. There is no cancel: the text the user
// leaves is the answer.
// Threads: main thread only.
// Ownership: ShowTextInputDialog makes it and the presentation owns it; it deletes itself after its
// callback (its last act). A run loop that goes with the fade pending never calls back.
class TextInputController {
public:
    // The keyboard the field asks for.
    static constexpr int32_t kKeyboardDefault = 0;
    static constexpr int32_t kKeyboardNumberPad = 2;
    static constexpr double kFadeSeconds = 0.5;
    static constexpr float kFadeScale = 0.9f;
    // The panel's size in points.
    static constexpr float kPanelWidth = 480;
    static constexpr float kPanelHeight = 120;

    // The fade's delayed call is taken by loop; without one it runs at once.
    explicit TextInputController(host::RunLoop* loop);
    ~TextInputController();
    TextInputController(const TextInputController&) = delete;
    TextInputController& operator=(const TextInputController&) = delete;

    host::View* GetView() { return &m_view; }
    // The four texts the dialog shows; the field's text is what the user edits.
    vCString& labelTitle() { return m_title; }
    vCString& labelPrefixText() { return m_prefix; }
    vCString& textEdit() { return m_text; }
    vCString& labelPostfixText() { return m_postfix; }
    int32_t GetKeyboardType() const { return m_keyboardType; }
    void SetKeyboardType(int32_t type) { m_keyboardType = type; }
    bool IsFieldFirstResponder() const { return m_firstResponder; }
    void BecomeFirstResponder() { m_firstResponder = true; }
    // The field gives up the focus; when it had it, its editing ends (textEditEnd).
    void ResignFirstResponder();

    void setCallback(TextInputCallback callback, void* handler, uint32_t id);
    // Return in the field: the field resigns the focus, which ends the editing. Always false (the field
    // inserts no line break).
    bool textFieldShouldReturn();
    // The end of editing: the panel is dismissed and the fade (the view scaled to 0.9 over 0.5 s) starts;
    // a second end while the first is under way does nothing.
    void textEditEnd();
    // The fade's end: the view's transform back to identity, the callback (when set) with the text, then
    // the controller is deleted.
    void fadeAnimationDidStop();

    // The dialog being shown (from ShowTextInputDialog until its callback has run), or null.
    static TextInputController* GetPresented();

private:
    host::View m_view;
    host::RunLoop* m_loop;
    vCString m_title;
    vCString m_prefix;
    vCString m_text;
    vCString m_postfix;
    TextInputCallback m_tProc { nullptr };
    void* m_pHandler { nullptr };
    uint32_t m_nID { 0 };
    int32_t m_keyboardType { kKeyboardDefault };
    bool m_firstResponder { false };
    bool m_ending { false };
};

// Opens the dialog in front of the main view controller's view, centred on it, with the four texts, the callback and
// the number pad when numeric is not 0; the field takes the focus. Without a main view controller nothing is shown and
// the callback never runs. The two further words are kept process-wide for the caller and read by nothing here.
void ShowTextInputDialog(const vCString* title, const vCString* prefix, const vCString* text, const vCString* postfix,
    int32_t numeric, TextInputCallback callback, void* handler, uint32_t id, PXMsgWord extra1, PXMsgWord extra2);
