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
// The panel draws its texts with the toolkit's text renderer (the interface font at kLabelSize and
// kTitleSize points, at the screen's pixel density). While the field has the focus the application's
// keys come here (KeyDown): characters are inserted at the caret (digits only with the number pad),
// Backspace and Delete remove the character before or after it, the arrows, Home, End, Page Up and
// Page Down move it, Return or Enter ends the editing; other keys, Escape among them, do nothing.
// Ctrl+V pastes the clipboard's text at the caret (Paste); the field keeps no selection, so there is
// nothing to copy or cut.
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
    // The texts' sizes in points and the field's place: a row kFieldHeight high, kFieldTop from the
    // panel's top, kMargin in from its sides, the labels kGap from the field.
    static constexpr float kTitleSize = 17;
    static constexpr float kLabelSize = 15;
    static constexpr float kMargin = 16;
    static constexpr float kGap = 8;
    static constexpr float kFieldTop = 56;
    static constexpr float kFieldHeight = 30;
    static constexpr float kFieldInset = 6;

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
    // The field takes the focus with the caret after its text.
    void BecomeFirstResponder();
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

    // A key of the application (its number: a character's UTF-16 value, 8 Backspace, 127 Delete, 11 and 13
    // Enter and Return, -256..-249 left, right, up, down, Home, End, Page Up, Page Down). 1 when the field
    // has the focus and took the key, else 0. The panel is drawn again after an edit or a move.
    int32_t KeyDown(int32_t key);
    // Ctrl+V: the text is inserted at the caret, which ends after it (with the number pad only a text of
    // digits). 1 when the field has the focus (the key is taken even when nothing is inserted), else 0.
    int32_t Paste(const vCString& text);
    // The caret: a position 0..length in the field's text (UTF-16 units, never inside a surrogate pair).
    int32_t GetCaret() const { return m_caret; }
    // The field's rectangle in the panel's coordinates (it depends on the labels' widths).
    host::Rect FieldRect();

    // The dialog being shown (from ShowTextInputDialog until its callback has run), or null.
    static TextInputController* GetPresented();

private:
    // The panel's view: draws the panel through its controller.
    class Panel : public host::View {
    public:
        Panel(TextInputController* owner, const host::Rect& frame);
        void Draw(host::GraphicsContext& gc, const host::Rect& dirty) override;

    private:
        TextInputController* m_owner;
    };
    void DrawPanel(host::GraphicsContext& gc);
    // Steps the caret one character back or forward, over a surrogate pair as one.
    int32_t CharacterBefore(int32_t position) const;
    int32_t CharacterAfter(int32_t position) const;

    Panel m_view;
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
    int32_t m_caret { 0 };
    bool m_ending { false };
};

// Opens the dialog in front of the main view controller's view, centred on it, with the four texts, the callback and
// the number pad when numeric is not 0; the field takes the focus. Without a main view controller nothing is shown and
// the callback never runs. The two further words are kept process-wide for the caller and read by nothing here. One
// dialog shows at a time (it is modal in front of the one main view), so its record is process-wide by design.
void ShowTextInputDialog(const vCString* title, const vCString* prefix, const vCString* text, const vCString* postfix,
    int32_t numeric, TextInputCallback callback, void* handler, uint32_t id, PXMsgWord extra1, PXMsgWord extra2);
