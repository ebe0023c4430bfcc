#pragma once

#include <host/HostDisplay.h>

#include <initializer_list>

namespace host {

// The display without a window: a manual clock that starts at 0 and moves only when told, fingers
// given by the caller, and the frame read back or written to a PNG file. Tests and scripted runs use
// it; nothing waits or sleeps.
// Threads: main thread only (the run loop's any-thread entries aside). Owned by its creator.
class HeadlessDisplay : public Display {
public:
    // An invalid screen (Screen::IsValid) is replaced by the tablet's screen at scale 1.
    explicit HeadlessDisplay(const Screen& screen = Screen::Tablet());

    // Moves the clock forward, running each delayed call and timer at its own due time.
    void AdvanceTime(double seconds) { Loop().AdvanceBy(seconds); }
    double Now() const { return Loop().Now(); }

    // Fingers in screen points, by a number the caller picks.
    void Down(int64_t finger, const Point& where) { Down({ { finger, where } }); }
    void Move(int64_t finger, const Point& where) { Move({ { finger, where } }); }
    void Up(int64_t finger, const Point& where) { Up({ { finger, where } }); }
    // Several fingers in one event.
    void Down(std::initializer_list<FingerInput> fingers) { FingersDown(std::span(fingers.begin(), fingers.size())); }
    void Move(std::initializer_list<FingerInput> fingers) { FingersMoved(std::span(fingers.begin(), fingers.size())); }
    void Up(std::initializer_list<FingerInput> fingers) { FingersUp(std::span(fingers.begin(), fingers.size())); }

    // Presents, then copies the frame (FrameWidth x FrameHeight pixels, rows packed).
    std::vector<uint32_t> ReadScreen();

    // Runs what is pending at the current time and returns 0.
    [[nodiscard]] int Run() override;

protected:
    void ShowFrame(const Rect& area) override;
};

} // namespace host
