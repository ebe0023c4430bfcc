#pragma once

#include <ui/views/CView.h>

#include <foundation/vCString.h>

#include <functional>
#include <string>
#include <vector>

class CButton;
class CLabel;
class CViewWindow;

enum class ModalKind { Alert, Sheet, Popover };

// What a window keeps of every alert, sheet and popover shown on it, in order: for tests, and so a
// screen can tell what the person was told.
struct ModalRecord {
    ModalKind kind;
    int32_t tag;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

// A modal panel over a window: an alert (title, message, buttons; only a button ends it), an action sheet
// (title and buttons, shown by an anchor; a touch outside ends it with the cancel index) or a popover
// (a content view by an anchor; a touch outside ends it with -1). While shown it covers the whole window
// and takes every touch, so nothing behind it can be touched. Ending it removes and deletes it first,
// then tells the dismiss handler the index of the button (-1 for none).
// Threads: main thread only. Ownership: made with PXNew; the window owns it while it is shown (Show
// hands it over) and it deletes itself when it ends.
class CModalView : public CView {
public:
    static constexpr int32_t kButtonHeight = 44;
    static constexpr int32_t kPanelWidth = 270;

    explicit CModalView(ModalKind kind);

    ModalKind Kind() const { return m_kind; }
    void SetTitle(const vCString& title);
    void SetMessage(const vCString& message);
    // Adds a button below the others; returns its index.
    int32_t AddButton(const vCString& title);
    int32_t ButtonCount() const { return static_cast<int32_t>(m_buttons.size()); }
    CButton* Button(int32_t index) const;
    int32_t CancelButtonIndex() const { return m_cancel; }
    void SetCancelButtonIndex(int32_t index) { m_cancel = index; }
    void SetDestructiveButtonIndex(int32_t index);
    // The view shown in the panel (a popover's content, or a list under an alert's title), which takes its
    // size; the modal takes ownership.
    void SetContent(CView* content, vCPoint size);
    CView* Panel() const { return m_panel; }
    void SetDismissHandler(std::function<void(int32_t buttonIndex)> handler) { m_onDismiss = std::move(handler); }

    // Shows the modal at the front of window (which takes it), by anchor (window space; alerts ignore
    // it), and adds it to the window's record.
    void Show(CViewWindow& window, const vCRect& anchor);
    // Ends the modal as if button index were pressed (-1: none): it is deleted, then the handler runs.
    void Dismiss(int32_t buttonIndex);

    void TouchesEnded(vCPoint point) override;
    void LayoutSubviews() override;

private:
    void LayoutPanel();

    ModalKind m_kind;
    CView* m_panel { nullptr };
    CLabel* m_title { nullptr };
    CLabel* m_message { nullptr };
    CView* m_content { nullptr };
    std::vector<CButton*> m_buttons;
    int32_t m_cancel { -1 };
    vCRect m_anchor {};
    std::function<void(int32_t)> m_onDismiss;
};

// Shows an alert with a title, a message and one button on window; the handler (may be empty) hears the
// button. Returns the alert (owned by the window while shown).
CModalView* ShowAlert(CViewWindow& window, const vCString& title, const vCString& message, const vCString& button,
    std::function<void(int32_t)> handler = {});

// The answers of a yes/no question; a question without a cancel button is never cancelled.
enum class QuestionAnswer { Yes, No, Cancel };

// Shows a question as an alert on window: the question, a detail line, then the yes button, the no
// button and, when cancel is not empty, a cancel button (buttons 0, 1, 2). The handler (may be empty)
// hears the answer once the alert has gone. Returns the alert (owned by the window while shown).
CModalView* ShowYesNoDialog(CViewWindow& window, const vCString& question, const vCString& detail, const vCString& yes,
    const vCString& no, const vCString& cancel, std::function<void(QuestionAnswer)> handler);

// Drives the frontmost modal of a window the way a finger would, for tests of screens: taps a button
// or the outside of the panel through the window's touch routing.
class CModalTestDriver {
public:
    explicit CModalTestDriver(CViewWindow& window)
        : m_window(window)
    {
    }
    // The frontmost modal, or null.
    CModalView* Top() const;
    // Taps button index of the frontmost modal; false when there is no modal or no such button.
    bool PressButton(int32_t index);
    // Taps the window outside the frontmost modal's panel; false when there is no modal.
    bool DismissOutside();

private:
    CViewWindow& m_window;
};
