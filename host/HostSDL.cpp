// The windowed back end: an SDL2 window the size of the screen in pixels, its mouse and touch-screen
// fingers turned into touches, and the composited frame shown through the window's own surface (shared
// memory with the X server where it has it): a redraw sends only the area redrawn, at once, with no
// renderer between the frame and the window; a window of another size shows the frame scaled to fit.
// The mouse makes fingers through MouseFingers (HostMouseFingers.h, which lists the gestures); a touch
// screen's own fingers go to the display as they are. Losing the input focus cancels every touch. Keys go
// to the display's key responder as the engine's key numbers (KeyNumberForSDLKey) and typed text as text;
// SDL's text input is on only while the responder wants text. The clipboard is the desktop's, through
// SDL's.

#include <host/HostDisplay.h>
#include <host/HostMouseFingers.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace {

    // The window class of the program's window.
    constexpr const char* kWindowClass = "pinxora";

    // The window's display. Threads: main thread only; the run loop's wake handler pushes an SDL event
    // from any thread (SDL_PushEvent is thread-safe). Owned by the program.
    class SDLDisplay : public Display {
    public:
        SDLDisplay(const Screen& screen, SDL_Window* window, uint32_t wakeEvent)
            : Display(screen, ClockMode::Steady)
            , m_window(window)
            , m_mouse(screen)
            , m_wakeEvent(wakeEvent)
        {
            Loop().SetWakeHandler([wakeEvent] {
                SDL_Event event {};
                event.type = wakeEvent;
                SDL_PushEvent(&event);
            });
        }

        ~SDLDisplay() override
        {
            // After this returns no thread calls the handler any more.
            Loop().SetWakeHandler(nullptr);
            SDL_DestroyWindow(m_window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }

        void ShowAlert(const std::string& title, const std::string& text) override
        {
            Display::ShowAlert(title, text);
            // Shown from the run loop, not inside the handler that reported it: the box runs its own
            // event loop until the painter closes it.
            Loop().Post([this, title, text] {
                // A box that cannot be shown leaves the alert on stderr, where the application wrote it.
                if (!m_quit)
                    (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), m_window);
            });
        }

        int Run() override { return RunUntilQuit(); }

        // The desktop's clipboard.
        bool SetClipboardText(const std::string& utf8, std::string* error) override
        {
            if (SDL_SetClipboardText(utf8.c_str()) == 0)
                return true;
            if (error)
                *error = SDL_GetError();
            return false;
        }

        std::optional<std::string> GetClipboardText() override
        {
            if (!SDL_HasClipboardText())
                return std::nullopt;
            // SDL answers an empty text (never null) when it cannot read the clipboard.
            char* text = SDL_GetClipboardText();
            if (!text)
                return std::nullopt;
            std::string held(text);
            SDL_free(text);
            if (held.empty())
                return std::nullopt;
            return held;
        }

    protected:
        void ShowFrame(const Rect& area) override
        {
            const SDL_Rect rect { static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width),
                static_cast<int>(area.height) };
            if (!ShowArea(rect))
                Show();
        }

        void TextInputChanged(bool on) override
        {
            if (on)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }

        size_t WaitAndHandleInput(double maxSeconds) override
        {
            SDL_Event event;
            int got = 0;
            if (maxSeconds < 0)
                got = SDL_WaitEvent(&event);
            else if (maxSeconds > 0)
                got = SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(std::min(maxSeconds, 3600.0) * 1000)));
            else
                got = SDL_PollEvent(&event);
            size_t handled = 0;
            // The input is read through the moment before the look that found nothing waiting.
            double looked = Loop().Now();
            if (got) {
                handled += Handle(event);
                looked = Loop().Now();
                while (!m_quit && SDL_PollEvent(&event)) {
                    handled += Handle(event);
                    looked = Loop().Now();
                }
            }
            if (!m_quit)
                InputReadThrough(looked);
            return handled;
        }

        // During an operation: the window's own events only, input dropped (see Display::AnswerWindow).
        void HandleWindowEvents() override
        {
            SDL_Event event;
            bool woken = false;
            while (SDL_PollEvent(&event)) {
                if (event.type == m_wakeEvent) {
                    woken = true;
                    continue;
                }
                switch (event.type) {
                case SDL_QUIT:
                    RequestClose(); // kept: the loop ends once the operation is over
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST
                        || event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                        m_mouse.Cancel();
                        FocusLostInOperation();
                    } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED
                        || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        Show();
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // The modifier state still follows the keys, so the first event after the operation
                    // carries the right one.
                    m_mods = static_cast<SDL_Keymod>(event.key.keysym.mod);
                    SetKeyModifiers(KeyModifiersOf(m_mods));
                    InputDroppedInOperation();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // The mouse's gesture is forgotten: a press or release it never saw cannot pair up.
                    m_mouse.Cancel();
                    InputDroppedInOperation();
                    break;
                case SDL_DROPFILE:
                case SDL_DROPTEXT:
                    SDL_free(event.drop.file);
                    InputDroppedInOperation();
                    break;
                case SDL_MOUSEMOTION:
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP:
                case SDL_TEXTINPUT:
                    InputDroppedInOperation();
                    break;
                default:
                    break;
                }
            }
            // The wake event said a task was posted: it runs after the operation, so the loop must still
            // wake for it.
            if (woken) {
                SDL_Event wake {};
                wake.type = m_wakeEvent;
                SDL_PushEvent(&wake);
            }
            // The input clock stands still: the program is busy and its input is not handed over.
        }

    private:
        // The window's surface when it has the frame's size and pixel layout (0xXXRRGGBB words), so
        // that frame rows copy straight into it; else null.
        SDL_Surface* FrameSizedSurface()
        {
            SDL_Surface* surface = SDL_GetWindowSurface(m_window);
            if (!surface || surface->w != FrameWidth() || surface->h != FrameHeight())
                return nullptr;
            const uint32_t format = surface->format->format;
            const bool same = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
            return same && !SDL_MUSTLOCK(surface) ? surface : nullptr;
        }

        // Copies the frame's rect into the window's surface and sends that rect alone to the window.
        // False when the surface is not the frame's size or layout (the window was resized), or the
        // update failed: the caller then shows the whole frame.
        bool ShowArea(const SDL_Rect& rect)
        {
            SDL_Surface* surface = FrameSizedSurface();
            if (!surface)
                return false;
            const size_t width = static_cast<size_t>(rect.w) * 4;
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                const uint32_t* from = FramePixels() + static_cast<size_t>(y) * FrameWidth() + rect.x;
                auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch
                    + static_cast<size_t>(rect.x) * 4;
                std::memcpy(to, from, width);
            }
            return SDL_UpdateWindowSurfaceRects(m_window, &rect, 1) == 0;
        }

        // Where the frame lies in a window of the given size: scaled to fit, centred between black
        // bars; the whole window when it has the frame's size.
        SDL_Rect FrameBox(int windowWidth, int windowHeight) const
        {
            const double scale = std::min(
                static_cast<double>(windowWidth) / FrameWidth(), static_cast<double>(windowHeight) / FrameHeight());
            const int w = std::max(1, static_cast<int>(std::lround(FrameWidth() * scale)));
            const int h = std::max(1, static_cast<int>(std::lround(FrameHeight() * scale)));
            return { (windowWidth - w) / 2, (windowHeight - h) / 2, w, h };
        }

        // The whole frame into the window, scaled to fit a window of another size.
        void Show()
        {
            SDL_Surface* surface = SDL_GetWindowSurface(m_window);
            if (!surface)
                return;
            if (surface->w == FrameWidth() && surface->h == FrameHeight() && ShowArea({ 0, 0, surface->w, surface->h }))
                return;
            SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(FramePixels()), FrameWidth(),
                FrameHeight(), 32, FrameWidth() * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!frame)
                return;
            (void)SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
            SDL_Rect box = FrameBox(surface->w, surface->h);
            (void)SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            (void)SDL_BlitScaled(frame, nullptr, surface, &box);
            SDL_FreeSurface(frame);
            (void)SDL_UpdateWindowSurface(m_window);
        }

        // Mouse position in screen points: window pixels mapped onto the frame where the window shows
        // it (the same pixels when the window has the frame's size).
        Point MousePoint(int x, int y) const
        {
            int windowWidth = 0, windowHeight = 0;
            SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
            const SDL_Rect box = FrameBox(std::max(windowWidth, 1), std::max(windowHeight, 1));
            const float fx
                = static_cast<float>(x - box.x) * static_cast<float>(FrameWidth()) / static_cast<float>(box.w);
            const float fy
                = static_cast<float>(y - box.y) * static_cast<float>(FrameHeight()) / static_cast<float>(box.h);
            const float s = GetScreen().scale;
            return { fx / s, fy / s };
        }

        static MouseButton Button(uint8_t button)
        {
            return button == SDL_BUTTON_LEFT ? MouseButton::Left
                : button == SDL_BUTTON_RIGHT ? MouseButton::Right
                                             : MouseButton::Other;
        }

        static MouseModifiers Modifiers(SDL_Keymod mods)
        {
            MouseModifiers held = MouseModifiers::None;
            if (mods & KMOD_SHIFT)
                held = held | MouseModifiers::Shift;
            if (mods & KMOD_CTRL)
                held = held | MouseModifiers::Ctrl;
            return held;
        }

        static KeyModifiers KeyModifiersOf(SDL_Keymod mods)
        {
            KeyModifiers held = KeyModifiers::None;
            if (mods & KMOD_SHIFT)
                held = held | KeyModifiers::Shift;
            if (mods & KMOD_CTRL)
                held = held | KeyModifiers::Control | KeyModifiers::Command;
            if (mods & KMOD_ALT)
                held = held | KeyModifiers::Alt;
            if (mods & KMOD_GUI)
                held = held | KeyModifiers::Command;
            return held;
        }

        Point FingerPoint(const SDL_TouchFingerEvent& f) const
        {
            return { f.x * GetScreen().widthPoints, f.y * GetScreen().heightPoints };
        }

        // An event's own time on the run loop's clock: SDL stamps each event in milliseconds of its
        // tick count when it reads it from the system, which may be long before a busy program gets to it.
        double EventTime(const SDL_Event& event)
        {
            const double now = Loop().Now();
            const uint32_t ticks = SDL_GetTicks();
            const uint32_t age = ticks - event.common.timestamp; // modulo 2^32, as the tick count wraps
            return age < 60000u ? now - static_cast<double>(age) / 1000.0 : now;
        }

        // Hands one event over; 1 when it was input (anything but the run loop's wake event).
        size_t Handle(const SDL_Event& event)
        {
            if (event.type == m_wakeEvent)
                return 0;
            switch (event.type) {
            case SDL_QUIT:
                m_quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST
                    || event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    m_mouse.Cancel();
                    CancelAllTouches();
                    // Keys released elsewhere never come back as key-up events.
                    ResetKeyModifiers(KeyModifiers::None);
                    EnterBackground();
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    m_mods = SDL_GetModState();
                    ResetKeyModifiers(KeyModifiersOf(m_mods));
                } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED
                    || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    Show();
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // A key event carries the modifier state that holds from it on.
                m_mods = static_cast<SDL_Keymod>(event.key.keysym.mod);
                const KeyModifiers held = KeyModifiersOf(m_mods);
                SetKeyModifiers(held);
                const int32_t key = KeyNumberForSDLKey(event.key.keysym.sym, held);
                // A held modifier key repeats; only its first press means anything.
                const bool modifierRepeat = event.key.repeat && key >= keys::kShift && key <= keys::kCommand;
                if (key != 0 && !modifierRepeat)
                    DeliverKey(event.type == SDL_KEYDOWN ? KeyAction::Down : KeyAction::Up, key);
                break;
            }
            case SDL_TEXTINPUT:
                TypeText(event.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN: {
                if (event.button.which == SDL_TOUCH_MOUSEID)
                    break;
                // The modifiers as the event stream has them at this press, not SDL_GetModState(): that
                // answers the state after every event pumped so far, so a Shift-click whose key went
                // up in the same batch would arrive as a plain click.
                auto fingers = m_mouse.Press(
                    Button(event.button.button), Modifiers(m_mods), MousePoint(event.button.x, event.button.y));
                FingersDown(fingers, EventTime(event));
                break;
            }
            case SDL_MOUSEMOTION: {
                if (event.motion.which == SDL_TOUCH_MOUSEID)
                    break;
                auto fingers = m_mouse.Move(MousePoint(event.motion.x, event.motion.y));
                FingersMoved(fingers, EventTime(event));
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                if (event.button.which == SDL_TOUCH_MOUSEID)
                    break;
                auto fingers = m_mouse.Release(Button(event.button.button), MousePoint(event.button.x, event.button.y));
                FingersUp(fingers, EventTime(event));
                break;
            }
            case SDL_FINGERDOWN: {
                if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
                    break;
                FingerInput input { static_cast<int64_t>(event.tfinger.fingerId), FingerPoint(event.tfinger) };
                FingersDown(std::span(&input, 1), EventTime(event));
                break;
            }
            case SDL_FINGERMOTION: {
                if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
                    break;
                FingerInput input { static_cast<int64_t>(event.tfinger.fingerId), FingerPoint(event.tfinger) };
                FingersMoved(std::span(&input, 1), EventTime(event));
                break;
            }
            case SDL_FINGERUP: {
                if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
                    break;
                FingerInput input { static_cast<int64_t>(event.tfinger.fingerId), FingerPoint(event.tfinger) };
                FingersUp(std::span(&input, 1), EventTime(event));
                break;
            }
            case SDL_DROPFILE:
                // The path is SDL's to free once handed over.
                if (event.drop.file) {
                    const std::string path(event.drop.file);
                    SDL_free(event.drop.file);
                    DropFile(path);
                }
                break;
            default:
                break;
            }
            return 1;
        }

        SDL_Window* m_window;
        MouseFingers m_mouse;
        // Pushed by the run loop's wake handler: it only ends the wait; the loop then runs what was posted.
        uint32_t m_wakeEvent;
        SDL_Keymod m_mods { KMOD_NONE };
    };

} // namespace

int32_t KeyNumberForSDLKey(int32_t keycode, KeyModifiers held)
{
    switch (keycode) {
    case SDLK_BACKSPACE:
        return keys::kBackspace;
    case SDLK_TAB:
        return keys::kTab;
    case SDLK_RETURN:
    case SDLK_RETURN2:
        return keys::kReturn;
    case SDLK_KP_ENTER:
        return keys::kEnter;
    case SDLK_ESCAPE:
        return keys::kEscape;
    case SDLK_DELETE:
        return keys::kDelete;
    case SDLK_LEFT:
        return keys::kLeft;
    case SDLK_RIGHT:
        return keys::kRight;
    case SDLK_UP:
        return keys::kUp;
    case SDLK_DOWN:
        return keys::kDown;
    case SDLK_HOME:
        return keys::kHome;
    case SDLK_END:
        return keys::kEnd;
    case SDLK_PAGEUP:
        return keys::kPageUp;
    case SDLK_PAGEDOWN:
        return keys::kPageDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return keys::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return keys::kControl;
    case SDLK_LALT:
    case SDLK_RALT:
        return keys::kAlt;
    case SDLK_LGUI:
    case SDLK_RGUI:
        return keys::kCommand;
    default:
        break;
    }
    // Plain typing comes as text (SDL_TEXTINPUT), already shifted and composed; a shortcut types no
    // text, so its key stands for the character (a lower-case letter for a letter key).
    // Alt is not a shortcut here: AltGr, which types characters on many layouts, reports itself as Alt.
    const bool shortcut = HasModifier(held, KeyModifiers::Control) || HasModifier(held, KeyModifiers::Command);
    if (shortcut && keycode >= 32 && keycode <= 126)
        return keycode;
    return 0;
}

float DisplayScaleFor(const Screen& screen)
{
    constexpr float kHighDensityDpi = 144; // one and a half times the 96 of an ordinary desktop display
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 1;
    float scale = 1;
    float diagonal = 0, horizontal = 0, vertical = 0;
    SDL_Rect usable {};
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0 && horizontal >= kHighDensityDpi
        && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        Screen doubled = screen;
        doubled.scale = 2;
        if (doubled.IsValid() && usable.w >= doubled.PixelWidth() && usable.h >= doubled.PixelHeight())
            scale = 2;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return scale;
}

std::unique_ptr<Display> CreateSDLDisplay(const Screen& screen, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<Display>();
    };
    if (!screen.IsValid())
        return fail("the screen size or scale is out of range");
    // Touch-screen fingers arrive as finger events only, and the mouse does not make fingers of its own:
    // this back end makes its own from both.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A press that gives the window the focus paints like any other. Otherwise SDL drops a press it
    // handles within 10 ms of the focus event, which a busy program does whenever both were waiting at
    // once: the first stroke after the window got the focus was then lost whole.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's class (X11) and application id (Wayland) are the desktop entry's StartupWMClass, so
    // the desktop matches the window to the installed entry and its icon. A value the user set stays.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot open a window (is there a display? the headless back end needs none): ")
            + SDL_GetError());
    // Without a display SDL may fall back to a driver that shows nothing; a window nobody can see is a
    // failure unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(std::string("cannot open a window (is there a display? the headless back end needs none): only "
                                "the invisible '")
            + driver + "' video driver is available");
    }
    int width = screen.PixelWidth(), height = screen.PixelHeight();
    SDL_Window* window = SDL_CreateWindow(
        "Pinxora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    uint32_t wakeEvent = surface ? SDL_RegisterEvents(1) : static_cast<uint32_t>(-1);
    if (!surface || wakeEvent == static_cast<uint32_t>(-1)) {
        std::string why = std::string("cannot create the window: ") + SDL_GetError();
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why);
    }
    // SDL starts with text input on; it stays off until a text field takes the focus.
    SDL_StopTextInput();
    return std::make_unique<SDLDisplay>(screen, window, wakeEvent);
}

} // namespace host
