#pragma once

#include <host/HostDisplay.h>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace host {

// The display without a window: a manual clock that starts at 0 and moves only when told, fingers,
// keys and typed text given by the caller, a private clipboard, and the frame read back or written to a
// PNG file. Tests and scripted runs use it; nothing waits or sleeps.
// On the steady clock it is instead the window's event loop without a window (benchmarks): Run sleeps
// and wakes as the window's loop does, and input comes from other threads as tasks posted to the run
// loop (a task that calls Move, say), which the loop runs as the window's loop hands over its events.
// Threads: main thread only (the run loop's any-thread entries aside). Owned by its creator.
class HeadlessDisplay : public Display {
public:
    // An invalid screen (Screen::IsValid) is replaced by the tablet's screen at scale 1.
    explicit HeadlessDisplay(const Screen& screen = Screen::Tablet(), ClockMode clock = ClockMode::Manual);

    // Moves the clock forward, running each delayed call and timer at its own due time.
    void AdvanceTime(double seconds) { Loop().AdvanceBy(seconds); }
    double Now() const { return Loop().Now(); }

    // Fingers in screen points, by a number the caller picks; at is the event's own time (none: now).
    void Down(int64_t finger, const Point& where, std::optional<double> at = std::nullopt)
    {
        FingerInput input { finger, where };
        FingersDown(std::span(&input, 1), at);
    }
    void Move(int64_t finger, const Point& where, std::optional<double> at = std::nullopt)
    {
        FingerInput input { finger, where };
        FingersMoved(std::span(&input, 1), at);
    }
    void Up(int64_t finger, const Point& where, std::optional<double> at = std::nullopt)
    {
        FingerInput input { finger, where };
        FingersUp(std::span(&input, 1), at);
    }
    // Several fingers in one event.
    void Down(std::initializer_list<FingerInput> fingers) { FingersDown(std::span(fingers.begin(), fingers.size())); }
    void Move(std::initializer_list<FingerInput> fingers) { FingersMoved(std::span(fingers.begin(), fingers.size())); }
    void Up(std::initializer_list<FingerInput> fingers) { FingersUp(std::span(fingers.begin(), fingers.size())); }

    // Scripted keyboard: the key numbers of HostKeys.h (a character is its UTF-16 value). KeyDown, KeyUp,
    // TypeText and ResetKeyModifiers are the display's own; PressKey is a key down then up, Type types UTF-8
    // text as the platform's text input would (all of it in one piece).
    void PressKey(int32_t key)
    {
        KeyDown(key);
        KeyUp(key);
    }
    void Type(std::string_view utf8) { TypeText(utf8); }
    // How often the platform's text input went on and off (TextInputChanged).
    int TextInputChanges() const { return m_textInputChanges; }

    // The input clock: every event is handed over as it is made, so input is read through the present
    // time, except while it is held. HoldInput stands for a busy program whose events wait with the
    // platform: the input clock stays where it is (the events handed over meanwhile move it to their own
    // times) until ReadInput.
    double InputTime() const override;
    void HoldInput();
    void ReadInput() { m_inputHeld = false; }

    // Presents, then copies the frame (FrameWidth x FrameHeight pixels, rows packed).
    std::vector<uint32_t> ReadScreen();

    // Manual clock: runs what is pending at the current time and returns 0. Steady clock: the window's
    // event loop until Quit.
    [[nodiscard]] int Run() override;

protected:
    void ShowFrame(const Rect& area) override;
    // Input arrives as posted tasks: this only sleeps until one is posted.
    size_t WaitAndHandleInput(double maxSeconds) override;
    void TextInputChanged(bool) override { ++m_textInputChanges; }

private:
    int m_textInputChanges { 0 };
    bool m_inputHeld { false };
};

} // namespace host
