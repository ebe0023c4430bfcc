#pragma once

#include <host/HostGraphics.h>
#include <host/HostKeys.h>
#include <host/HostRunLoop.h>
#include <host/HostScreen.h>
#include <host/HostTouch.h>
#include <host/HostView.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One finger as a back end reports it: the back end's own number for the finger (stable while it is
// down) and where it is, in screen points.
struct FingerInput {
    int64_t finger { 0 };
    Point location;
};

// The screen of the platform layer: a root view the size of the screen, the main run loop, the touch
// tracking that turns fingers into touches on views, and the frame the views are composited into.
// Two back ends: a real window (CreateSDLDisplay) and a headless one (HeadlessDisplay) with a fixed
// clock, scripted fingers and screenshots.
// Touches: a finger that lands is hit-tested from the root; the view hit receives every event of
// that touch (began, moved, ended or cancelled), with the touches of one event grouped per view, in
// the order the fingers landed. A finger that hits nothing, or lands on a view that has multiple
// touch off while another finger is on it, is ignored until it lifts.
// The display registers its screen as the main screen (SetMainScreen) while it exists.
// Threads: main thread only, except the run loop's own any-thread entries.
// Owned by the program (or a test); the root view is the display's.
class Display {
public:
    virtual ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const Screen& GetScreen() const { return m_screen; }
    RunLoop& Loop() { return m_loop; }
    const RunLoop& Loop() const { return m_loop; }
    // The screen-sized root view (frame = the screen's bounds in points); add the program's views here.
    View& RootView() { return m_root; }

    // Finger input from the back end (and from tests through the headless display). Fingers already
    // down are not landed again; unknown fingers are not moved or lifted. Not re-entrant: input given
    // from inside a touch handler is dropped. at is the event's own time on the run loop's clock (when
    // the platform read it, which a busy program may handle much later); none: now.
    void FingersDown(std::span<const FingerInput> fingers, std::optional<double> at = std::nullopt);
    void FingersMoved(std::span<const FingerInput> fingers, std::optional<double> at = std::nullopt);
    void FingersUp(std::span<const FingerInput> fingers, std::optional<double> at = std::nullopt);
    // The input clock, on the run loop's clock: the time through which the back end has handed its
    // input over, that is the latest event's own time, or the moment the back end last found no input
    // waiting. While the program is busy it stands still, however long that takes, so that whatever
    // is timed from input (a finger held still) is timed by what the input shows.
    virtual double InputTime() const { return m_inputTime; }
    // Cancels every touch down (the window lost the input, the platform took over).
    void CancelAllTouches();
    // Touches down at the moment.
    size_t TouchCount() const { return m_touches.size(); }

    // Keyboard input from the back end (and from tests through the headless display), sent to the key
    // responder (nothing without one) with the modifiers held. A modifier key's own number (Shift,
    // Control, Alt, Command) also adds its modifier going down and removes it going up; the windowed back
    // end sets the modifiers of each event first. Typed text is UTF-8 from the platform, passed on as
    // UTF-16 (an ill-formed sequence becomes U+FFFD); empty text is dropped. After each input the text
    // input follows the responder's wish (UpdateTextInput).
    void SetKeyResponder(KeyResponder* responder);
    KeyResponder* GetKeyResponder() const { return m_keyResponder; }
    void KeyDown(int32_t key);
    void KeyUp(int32_t key);
    void TypeText(std::string_view utf8);
    void SetKeyModifiers(KeyModifiers held) { m_keyModifiers = held; }
    // As SetKeyModifiers, telling the responder when they changed: for a change no key event brings.
    void ResetKeyModifiers(KeyModifiers held);
    KeyModifiers GetKeyModifiers() const { return m_keyModifiers; }
    // Asks the responder whether it wants typed text and, when the answer changed, turns the back end's
    // text input on or off (TextInputChanged). Off without a responder.
    void UpdateTextInput();
    bool IsTextInputOn() const { return m_textInputOn; }

    // Composites the screen area the views marked dirty (everything, the first time) into the frame and
    // shows it. False when nothing needed drawing.
    bool Present();
    // Marks the whole screen dirty.
    void InvalidateAll() { m_fullRedraw = true; }
    // Frames presented so far.
    uint64_t FrameCount() const { return m_frameCount; }

    // The frame: PixelWidth x PixelHeight opaque pixels 0xAARRGGBB, rows packed (as of the last
    // Present).
    const uint32_t* FramePixels() const { return m_frame.data(); }
    int FrameWidth() const { return m_screen.PixelWidth(); }
    int FrameHeight() const { return m_screen.PixelHeight(); }
    // One pixel of the frame; 0 outside it.
    uint32_t PixelAt(int x, int y) const;
    // Presents, then writes the frame to a PNG file. False, with the reason in *error, on failure.
    bool WriteScreenPNG(const std::string& path, std::string* error = nullptr);

    // Runs the program: a window's event loop until Quit; a headless display on the manual clock only
    // runs what is pending and returns. Returns 0.
    [[nodiscard]] virtual int Run() = 0;
    void Quit() { m_quit = true; }
    // Called on the main thread by the event loop after a pass that handled input or ran posted tasks
    // (not after one that only ran timers): something may have changed, so whatever paces idle work
    // wakes up. Null for none.
    void SetActivityHandler(std::function<void()> handler) { m_activity = std::move(handler); }
    // Called on the main thread when the window loses the focus or is minimised: the program leaves
    // the foreground. Null for none.
    void SetBackgroundHandler(std::function<void()> handler) { m_background = std::move(handler); }
    void EnterBackground()
    {
        if (m_background)
            m_background();
    }

    // A file dropped on the window (its path, UTF-8, as the desktop gave it) goes to the drop handler
    // (null: none, the drop is ignored). The windowed back end hands over the desktop's drops; tests
    // call DropFile. Main thread.
    void SetDropHandler(std::function<void(const std::string& path)> handler) { m_drop = std::move(handler); }
    void DropFile(const std::string& path)
    {
        if (m_drop && !DropInput())
            m_drop(path);
    }

    // A long operation that runs on the main thread (a painting read or written): from BeginOperation to
    // the matching EndOperation (they nest) the window is answered only through AnswerWindow, and input
    // is not delivered to anything: fingers, keys, typed text and dropped files are dropped (a press made
    // meanwhile never paints afterwards, a shortcut never reaches the engine halfway through). The
    // window's own events are still handled: exposure, resizing, focus and a close request. A focus loss
    // is acted on, and fingers that were down are cancelled, by a task posted at the end, so that nothing
    // re-enters the program before the operation is over. Main thread.
    void BeginOperation();
    void EndOperation();
    bool InOperation() const { return m_operations > 0; }
    // Answers the window system once without waiting: handles the window events that are pending (input
    // among them is dropped), then presents the frame. No posted task, timer or idle work runs, and no
    // key responder is asked anything. Not re-entrant: a call from inside one does nothing.
    void AnswerWindow();
    // Times AnswerWindow has answered.
    uint64_t WindowAnswers() const { return m_windowAnswers; }
    // The window's close request: the event loop ends after the pass that got it. Given during an
    // operation it is kept, and acted on once the operation (and the pass it runs in) is over.
    void RequestClose() { m_quit = true; }
    bool IsCloseRequested() const { return m_quit; }

    // An alert the painter must see (a failed save, say): kept in the list below on every back end; the
    // window back end also shows it in a box over the window once the current event is handled, unless
    // the program is ending. Main thread.
    virtual void ShowAlert(const std::string& title, const std::string& text)
    {
        m_alerts.push_back(title + ": " + text);
    }
    // Every alert shown so far, "title: text".
    const std::vector<std::string>& Alerts() const { return m_alerts; }

    // The clipboard's text, UTF-8 as the platform keeps it. SetClipboardText stores the text (true) or
    // says why it could not (false, the reason in *error); GetClipboardText gives the text held, none
    // when the clipboard holds no text or only an empty one. The window back end uses the desktop's
    // clipboard, shared with the other programs; the headless one keeps a private clipboard for as long
    // as it exists. Main thread.
    virtual bool SetClipboardText(const std::string& utf8, std::string* error = nullptr);
    virtual std::optional<std::string> GetClipboardText();

protected:
    // screen must be valid (Screen::IsValid); back ends check before constructing.
    Display(const Screen& screen, ClockMode clock);
    // A key to the responder with the modifiers as set (SetKeyModifiers), none adjusted; then
    // UpdateTextInput. For a back end whose events carry their modifier state.
    void DeliverKey(KeyAction action, int32_t key);
    // The platform's text input (an input method, a screen keyboard) goes on or off.
    virtual void TextInputChanged(bool) { }
    // Shows the frame after Present has redrawn area (pixels, whole numbers, inside the frame).
    virtual void ShowFrame(const Rect& area) = 0;
    // The event loop of a steady-clock display, until Quit: presents, then each pass sleeps until input
    // comes, a task is posted or the next delayed call or timer is due (with nothing scheduled it sleeps
    // without a limit, so an idle program wakes for nothing), hands the input over, runs what is due,
    // tells the activity handler, and presents what changed at once. Returns 0.
    int RunUntilQuit();
    // Waits up to maxSeconds (without a limit when negative; 0 only looks) for input or a posted task
    // and hands over every input event that has come; returns how many there were.
    virtual size_t WaitAndHandleInput(double maxSeconds) = 0;
    // Handles the window events pending with the platform without waiting, for AnswerWindow: input is
    // dropped, a focus loss noted (FocusLostInOperation), a close request kept. None by default.
    virtual void HandleWindowEvents() { }
    // A focus loss seen during an operation: the program leaves the foreground once it is over.
    void FocusLostInOperation() { m_backgroundAfterOperation = true; }
    // Input dropped during an operation (for a back end that drops it before it reaches the display).
    void InputDroppedInOperation() { m_inputDropped = true; }
    // The back end found no input waiting at time t (taken before it looked): the input clock moves
    // up to t.
    void InputReadThrough(double t) { m_inputTime = std::max(m_inputTime, t); }

    bool m_quit { false };

private:
    std::vector<std::string> m_alerts;
    std::string m_clipboard; // the private clipboard of a back end without the desktop's
    std::function<void()> m_background;
    std::function<void(const std::string&)> m_drop;
    std::function<void()> m_activity;
    KeyResponder* m_keyResponder { nullptr };
    KeyModifiers m_keyModifiers { KeyModifiers::None };
    bool m_textInputOn { false };
    enum class Delivery { Began, Moved, Ended, Cancelled };
    void Deliver(Delivery kind, const TouchSet& changed, double at);
    Touch* FindFinger(int64_t finger);
    // Takes each known finger of the input (once, the first time it is listed) to its new location in
    // the given phase, dropping its tap once it has moved too far; returns the touches changed.
    TouchSet MoveFingers(std::span<const FingerInput> fingers, TouchPhase phase, double now);
    int TapCountForNewTouch(const Point& where, double now);

    struct FingerTouch {
        int64_t finger;
        std::unique_ptr<Touch> touch;
    };
    struct RecentTap {
        Point where;
        double time;
        int count;
    };

    Screen m_screen;
    RunLoop m_loop;
    View m_root;
    std::vector<FingerTouch> m_touches; // in order of landing (and of Id)
    std::vector<RecentTap> m_recentTaps;
    TouchId m_nextTouchId { 1 };
    bool m_delivering { false };
    // Whether input is dropped now (during an operation), noting that some was.
    bool DropInput();
    int m_operations { 0 };
    bool m_answering { false };
    bool m_inputDropped { false };
    bool m_backgroundAfterOperation { false };
    uint64_t m_windowAnswers { 0 };
    double m_inputTime { 0 };
    std::vector<uint32_t> m_frame;
    std::unique_ptr<GraphicsContext> m_context; // over m_frame
    bool m_fullRedraw { true };
    uint64_t m_frameCount { 0 };
};

// The scale for a screen of the given size in points on this machine's main display, for the windowed
// back end: 2 on a high-density display (at least 144 dots per inch) whose usable area holds the screen
// at scale 2, else 1; 1 when there is no display to ask.
float DisplayScaleFor(const Screen& screen);

// The input clock of the display that holds the main screen (Display::InputTime); negative while there
// is none.
double MainInputTime();

// The clipboard of the display that holds the main screen (Display::SetClipboardText and
// GetClipboardText); while there is none nothing is stored (false, with the reason) and there is no text.
bool SetMainClipboardText(const std::string& utf8, std::string* error = nullptr);
std::optional<std::string> MainClipboardText();

// Opens a window of the screen's size in pixels (points times scale) and returns its display, or null
// with the reason in *error when there is no display to open it on or the screen is not valid.
std::unique_ptr<Display> CreateSDLDisplay(const Screen& screen, std::string* error = nullptr);

} // namespace host
