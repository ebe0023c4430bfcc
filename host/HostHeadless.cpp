/*
 * Drives a display with no window: the run loop supplies the waiting, input time follows the clock
 * unless held, and ReadScreen copies out the presented frame.
 */
#include <host/HostHeadless.h>

#include <algorithm>

namespace host {

namespace {
    Screen ValidScreen(const Screen& screen)
    {
        return screen.IsValid() ? screen : Screen::Tablet();
    }
}

HeadlessDisplay::HeadlessDisplay(const Screen& screen, ClockMode clock)
    : Display(ValidScreen(screen), clock)
{
}

std::vector<uint32_t> HeadlessDisplay::ReadScreen()
{
    Present();
    return std::vector<uint32_t>(FramePixels(), FramePixels() + static_cast<size_t>(FrameWidth()) * FrameHeight());
}

int HeadlessDisplay::Run()
{
    if (Loop().Mode() == ClockMode::Steady)
        return RunUntilQuit();
    Loop().RunPending();
    UpdateTextInput();
    return 0;
}

size_t HeadlessDisplay::WaitAndHandleInput(double maxSeconds)
{
    Loop().WaitForWork(maxSeconds);
    return 0;
}

double HeadlessDisplay::InputTime() const
{
    return m_inputHeld ? Display::InputTime() : std::max(Display::InputTime(), Now());
}

void HeadlessDisplay::HoldInput()
{
    // Moves the input clock up to now before the flag is set, because InputTime stops following
    // Now() from then on and returns only the base class's value.
    InputReadThrough(Now());
    m_inputHeld = true;
}

// Nothing to show: the frame is the result.
void HeadlessDisplay::ShowFrame(const Rect&) { }

} // namespace host
