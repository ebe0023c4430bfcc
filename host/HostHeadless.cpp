#include <host/HostHeadless.h>

namespace host {

namespace {
    Screen ValidScreen(const Screen& screen)
    {
        return screen.IsValid() ? screen : Screen::Tablet();
    }
}

HeadlessDisplay::HeadlessDisplay(const Screen& screen)
    : Display(ValidScreen(screen), ClockMode::Manual)
{
}

std::vector<uint32_t> HeadlessDisplay::ReadScreen()
{
    Present();
    return std::vector<uint32_t>(FramePixels(), FramePixels() + static_cast<size_t>(FrameWidth()) * FrameHeight());
}

int HeadlessDisplay::Run()
{
    Loop().RunPending();
    UpdateTextInput();
    return 0;
}

// Nothing to show: the frame is the result.
void HeadlessDisplay::ShowFrame(const Rect&) { }

} // namespace host
