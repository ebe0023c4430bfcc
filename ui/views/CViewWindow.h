#pragma once

#include <ui/views/CModalView.h>
#include <ui/views/CView.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CViewRuntime;

// The phases of a touch, as the window receives them.
enum class TouchPhase { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// What the shortcut keys stand for on this platform: Ctrl+Z is the shake that undoes, Ctrl+Shift+Z redoes.
enum class Motion { ShakeUndo, ShakeRedo };

// The root of a screen's view tree: it carries the runtime, routes touches, keys and the shortcuts, and
// keeps the first responder (the text field that takes typed text).
// Touches: a touch that begins is hit-tested to the deepest view that takes it, which then receives
// every phase of it (points in its own space). While the runtime ignores interaction, touches that begin
// are dropped; a touch already under way goes on to its end. Placed in a backdrop, the window takes the
// backdrop's left presses through its pointer hook (while interaction is ignored it takes every press,
// to its end, and does nothing with it, so none reaches the canvas behind); tests call SendTouch
// directly.
// Threads: main thread only. Ownership: the widget tree it is put in (or its maker, as a root); it does not
// own the runtime, which must outlive it.
class CViewWindow : public CView {
public:
    explicit CViewWindow(CViewRuntime& runtime);
    ~CViewWindow() override;

    CViewWindow* AsViewWindow() override { return this; }
    // In a backdrop, a press is the window's where one of its views would take it (or where the window
    // paints a background): presses on its empty parts go on to the widgets behind it (the canvas).
    // While interaction is ignored every press is the window's.
    int32_t HitTest(vCPoint point) override;
    CViewRuntime* Runtime() { return &m_runtime; }

    // Routes one phase of the touch at point (window space). False when nothing took it (no view under a
    // beginning touch, interaction ignored, or no touch under way).
    bool SendTouch(TouchPhase phase, vCPoint point);
    // The view that receives the current touch, or null.
    CView* TouchTarget() const;

    // A key from the keyboard: Ctrl+Z and Ctrl+Shift+Z go to the motion handler; other keys to the first
    // responder. False when nobody took it.
    bool SendKey(int32_t key, bool control, bool shift);
    // Typed text for the first responder; false without one.
    bool SendText(const std::u16string& text);
    // Whether the first responder takes typed text (a text field is editing).
    bool HasTextResponder() const;
    void SetMotionHandler(std::function<void(Motion)> handler) { m_motion = std::move(handler); }

    // Every alert, sheet and popover shown on this window, oldest first.
    const std::vector<ModalRecord>& ModalRecords() const { return m_modals; }
    void RecordModal(ModalRecord record) { m_modals.push_back(std::move(record)); }
    // The alerts alone.
    std::vector<ModalRecord> AlertRecords() const;

    // The view that takes typed text; set by the responders themselves.
    CView* FirstResponder() const;
    void SetFirstResponder(CView* view);

private:
    static int32_t PointerHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t phase);

    CViewRuntime& m_runtime;
    CView* m_touchTarget { nullptr };
    std::weak_ptr<int> m_touchLife;
    // The backdrop's press under way began while interaction was ignored: taken, and nothing done with it.
    bool m_swallowing { false };
    CView* m_firstResponder { nullptr };
    std::weak_ptr<int> m_responderLife;
    std::function<void(Motion)> m_motion;
    std::vector<ModalRecord> m_modals;
};

// A view that takes typed text while it is the first responder.
class CTextResponder {
public:
    virtual ~CTextResponder() = default;
    // A key (host key numbers); true when taken.
    virtual bool ResponderKey(int32_t key) = 0;
    virtual bool ResponderText(const std::u16string& text) = 0;
    virtual void ResponderLost() = 0;
};
