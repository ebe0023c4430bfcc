/*
 * Turns finger input into touches for a view tree, paints the tree into a pixel buffer and runs
 * the main loop. FingersDown, FingersMoved and FingersUp update the list of live touches, and
 * Deliver passes the changes to the views they began on. Present redraws only the dirty area and
 * hands it to ShowFrame. While an operation is open or the window is being answered, finger input
 * is dropped, and the end of the outermost operation posts the clean-up to the loop. The last
 * Display constructed serves the free functions for input time and clipboard.
 */
#include <host/HostDisplay.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace host {

namespace {
    // A touch stops being a tap once it has moved this far from where it landed (points) or stayed
    // down this long (seconds).
    constexpr float kTapMoveLimit = 10;
    constexpr double kTapHoldLimit = 0.5;
    // A tap continues the count of the previous one when it lands this soon after it lifted and this
    // close to it.
    constexpr double kMultiTapInterval = 0.35;
    constexpr float kMultiTapDistance = 20;

    float Distance(const Point& a, const Point& b)
    {
        return std::hypot(a.x - b.x, a.y - b.y);
    }

    // The display that holds the main screen, for MainInputTime and the main clipboard.
    Display* gMainDisplay = nullptr;
}

// Gives -1 while no display exists.
double MainInputTime()
{
    return gMainDisplay ? gMainDisplay->InputTime() : -1.0;
}

bool SetMainClipboardText(const std::string& utf8, std::string* error)
{
    if (gMainDisplay)
        return gMainDisplay->SetClipboardText(utf8, error);
    if (error)
        *error = "no display to keep the clipboard";
    return false;
}

std::optional<std::string> MainClipboardText()
{
    return gMainDisplay ? gMainDisplay->GetClipboardText() : std::nullopt;
}

bool Display::SetClipboardText(const std::string& utf8, std::string*)
{
    m_clipboard = utf8;
    return true;
}

std::optional<std::string> Display::GetClipboardText()
{
    // An empty text reads back as no text at all, even after it was set.
    if (m_clipboard.empty())
        return std::nullopt;
    return m_clipboard;
}

Display::Display(const Screen& screen, ClockMode clock)
    : m_screen(screen)
    , m_loop(clock)
    , m_root(screen.Bounds())
{
    int width = screen.PixelWidth(), height = screen.PixelHeight();
    m_frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    // The context draws straight into m_frame, so the vector must keep its storage while the
    // context is in use.
    m_context = GraphicsContext::ForPixels(m_frame.data(), width, height, width * 4, PixelFormat::Premultiplied32);
    SetMainScreen(m_screen, this);
    gMainDisplay = this;
    m_inputTime = m_loop.Now();
}

Display::~Display()
{
    ClearMainScreen(this);
    // A display constructed later may have taken this place; it must not be cleared then.
    if (gMainDisplay == this)
        gMainDisplay = nullptr;
}

Touch* Display::FindFinger(int64_t finger)
{
    for (FingerTouch& ft : m_touches)
        if (ft.finger == finger)
            return ft.touch.get();
    return nullptr;
}

// Tap times are lift times. After a first tap lifted at 1.0 s, a touch at 1.3 s within 20 points
// counts 2; at 1.4 s the entry has expired (0.4 > 0.35) and the count is 1 again.
int Display::TapCountForNewTouch(const Point& where, double now)
{
    std::erase_if(m_recentTaps, [now](const RecentTap& tap) { return now - tap.time > kMultiTapInterval; });
    int count = 1;
    for (const RecentTap& tap : m_recentTaps)
        if (Distance(tap.where, where) <= kMultiTapDistance)
            count = std::max(count, tap.count + 1);
    return count;
}

// Sends one event to the views of the changed touches. The caller sets the phase of those touches
// first and keeps them in m_touches until this returns, since the event and the sets hold plain
// pointers.
void Display::Deliver(Delivery kind, const TouchSet& changed, double at)
{
    TouchEvent event;
    event.m_timestamp = at;
    // An earlier time passed by a caller does not move the input time back.
    m_inputTime = std::max(m_inputTime, at);
    for (FingerTouch& ft : m_touches) {
        Touch& touch = *ft.touch;
        if (std::find(changed.begin(), changed.end(), &touch) == changed.end())
            touch.m_phase = TouchPhase::Stationary;
        // Held too long: no tap any more.
        if (event.m_timestamp - touch.m_startTime > kTapHoldLimit)
            touch.m_tapCount = 0;
        event.m_all.push_back(&touch);
    }
    // One call per view, views in the order of their first changed touch.
    std::vector<std::shared_ptr<View*>> views;
    for (const Touch* touch : changed) {
        // The token outlives its view and then holds null; touches on a destroyed view stay in the
        // event but cause no call.
        if (!touch->m_view || !*touch->m_view)
            continue;
        bool seen = std::any_of(views.begin(), views.end(), [&](const auto& v) { return v == touch->m_view; });
        if (!seen)
            views.push_back(touch->m_view);
    }
    // While set, the finger methods and CancelAllTouches return at once, so a handler that calls
    // them cannot change m_touches under this loop.
    m_delivering = true;
    for (const auto& token : views) {
        TouchSet set;
        for (const Touch* touch : changed)
            if (touch->m_view == token)
                set.push_back(touch);
        // A handler may destroy a view that has touches still to be delivered.
        View* view = *token;
        if (!view)
            continue;
        switch (kind) {
        case Delivery::Began:
            view->TouchesBegan(set, event);
            break;
        case Delivery::Moved:
            view->TouchesMoved(set, event);
            break;
        case Delivery::Ended:
            view->TouchesEnded(set, event);
            break;
        case Delivery::Cancelled:
            view->TouchesCancelled(set, event);
            break;
        }
    }
    m_delivering = false;
}

void Display::FingersDown(std::span<const FingerInput> fingers, std::optional<double> at)
{
    if (m_delivering || DropInput())
        return;
    const double now = at.value_or(m_loop.Now());
    TouchSet began;
    for (const FingerInput& input : fingers) {
        // A finger that is already down keeps its touch; a second press of it is ignored.
        if (FindFinger(input.finger))
            continue;
        View* hit = m_root.HitTest(m_root.ConvertPointFrom(input.location, nullptr));
        if (!hit)
            continue;
        if (!hit->IsMultipleTouchEnabled()) {
            // Touches join m_touches inside this loop, so of two fingers landing together on a
            // single-touch view only the first is taken.
            bool busy = std::any_of(m_touches.begin(), m_touches.end(),
                [hit](const FingerTouch& ft) { return ft.touch->GetView() == hit; });
            if (busy)
                continue;
        }
        auto touch = std::unique_ptr<Touch>(new Touch());
        touch->m_id = m_nextTouchId++;
        touch->m_phase = TouchPhase::Began;
        // The touch stays with this view until it ends, wherever the finger moves.
        touch->m_view = hit->LifeToken();
        touch->m_location = touch->m_previous = touch->m_start = input.location;
        touch->m_startTime = touch->m_timestamp = now;
        touch->m_tapCount = TapCountForNewTouch(input.location, now);
        began.push_back(touch.get());
        m_touches.push_back({ input.finger, std::move(touch) });
    }
    if (!began.empty())
        Deliver(Delivery::Began, began, now);
}

// Updates the touches of known fingers and returns those changed. A finger listed twice in one
// batch counts once, with its first position, and unknown fingers are skipped.
TouchSet Display::MoveFingers(std::span<const FingerInput> fingers, TouchPhase phase, double now)
{
    TouchSet changed;
    for (const FingerInput& input : fingers) {
        Touch* touch = FindFinger(input.finger);
        if (!touch || std::find(changed.begin(), changed.end(), touch) != changed.end())
            continue;
        touch->m_previous = touch->m_location;
        touch->m_location = input.location;
        touch->m_phase = phase;
        touch->m_timestamp = now;
        // Measured from the landing point, and the count is not raised again: a finger that moves
        // 11 points away and comes back is no tap.
        if (Distance(touch->m_start, input.location) > kTapMoveLimit)
            touch->m_tapCount = 0;
        changed.push_back(touch);
    }
    return changed;
}

void Display::FingersMoved(std::span<const FingerInput> fingers, std::optional<double> at)
{
    if (m_delivering || DropInput())
        return;
    const double now = at.value_or(m_loop.Now());
    TouchSet moved = MoveFingers(fingers, TouchPhase::Moved, now);
    if (!moved.empty())
        Deliver(Delivery::Moved, moved, now);
}

void Display::FingersUp(std::span<const FingerInput> fingers, std::optional<double> at)
{
    if (m_delivering || DropInput())
        return;
    const double now = at.value_or(m_loop.Now());
    TouchSet ended = MoveFingers(fingers, TouchPhase::Ended, now);
    if (ended.empty())
        return;
    // Delivery comes first because it may still zero the tap count of a touch held too long, and
    // because the views need the Touch objects, which the erase below destroys.
    Deliver(Delivery::Ended, ended, now);
    for (const Touch* touch : ended)
        if (touch->m_tapCount > 0)
            m_recentTaps.push_back({ touch->m_location, now, touch->m_tapCount });
    std::erase_if(m_touches,
        [&](const FingerTouch& ft) { return std::find(ended.begin(), ended.end(), ft.touch.get()) != ended.end(); });
}

// Ends all touches without recording taps. It does not ask DropInput, so it also works during an
// operation.
void Display::CancelAllTouches()
{
    if (m_delivering || m_touches.empty())
        return;
    double now = m_loop.Now();
    TouchSet cancelled;
    for (FingerTouch& ft : m_touches) {
        ft.touch->m_phase = TouchPhase::Cancelled;
        ft.touch->m_timestamp = now;
        cancelled.push_back(ft.touch.get());
    }
    Deliver(Delivery::Cancelled, cancelled, now);
    m_touches.clear();
}

// Returns true only when something was drawn; the frame count grows only then.
bool Display::Present()
{
    Rect dirty = m_root.TakeDirtyScreenArea();
    if (m_fullRedraw)
        dirty = m_screen.Bounds();
    m_fullRedraw = false;
    if (!m_context)
        return false;
    float s = m_screen.scale;
    Rect frame { 0, 0, static_cast<float>(FrameWidth()), static_cast<float>(FrameHeight()) };
    // Points become pixels here: at scale 2, a dirty area at x 10 with width 5 covers pixels 20 to
    // 30. The part outside the frame is cut off.
    Rect area = Rect { dirty.x * s, dirty.y * s, dirty.width * s, dirty.height * s }.Integral().Intersection(frame);
    if (area.IsEmpty())
        return false;
    GraphicsContext& gc = *m_context;
    gc.Save();
    gc.ClipToRect(area);
    // Behind every view the screen is black. The context writes the black lazily, so a view that
    // draws an image over the whole area (the window's picture) copies it in one pass instead of a
    // fill followed by a blend.
    gc.ClearToOpaqueBlack(area);
    // The clip and the clear above are in pixels; from here on the views draw in points.
    gc.Scale(s, s);
    m_root.DrawHierarchy(gc);
    gc.Restore();
    gc.Flush();
    ++m_frameCount;
    ShowFrame(area);
    return true;
}

// Tells the caller whether to ignore its input, and notes the loss so that EndOperation can make
// up for it.
bool Display::DropInput()
{
    if (m_operations == 0 && !m_answering)
        return false;
    m_inputDropped = true;
    return true;
}

void Display::BeginOperation()
{
    ++m_operations;
}

void Display::EndOperation()
{
    // Operations nest and only the outermost end goes on. A call without an open operation leaves
    // the count at 0.
    if (m_operations == 0 || --m_operations > 0)
        return;
    // Reading the flags also resets them, so the next operation starts with none set.
    const bool dropped = std::exchange(m_inputDropped, false);
    const bool background = std::exchange(m_backgroundAfterOperation, false);
    if (!dropped && !background)
        return;
    // What the operation held back happens in the run loop's next pass, outside the operation: fingers
    // whose later events were dropped are cancelled, the responder learns the modifiers held now, and
    // a focus lost meanwhile sends the program to the background.
    m_loop.Post([this, dropped, background] {
        // Another operation began before this pass: the flags go back and its end posts the work
        // again.
        if (InOperation()) {
            m_inputDropped = m_inputDropped || dropped;
            m_backgroundAfterOperation = m_backgroundAfterOperation || background;
            return;
        }
        CancelAllTouches();
        if (dropped && m_keyResponder)
            m_keyResponder->ModifiersChanged(m_keyModifiers);
        if (background) {
            ResetKeyModifiers(KeyModifiers::None);
            EnterBackground();
        }
        UpdateTextInput();
    });
}

// Handles window events and repaints once, outside the main loop's own pass. m_answering stops
// nested calls and makes DropInput refuse finger input that arrives meanwhile.
void Display::AnswerWindow()
{
    if (m_answering)
        return;
    m_answering = true;
    HandleWindowEvents();
    Present();
    ++m_windowAnswers;
    m_answering = false;
}

// Each pass waits for input until the next due work at the latest, runs that work, then draws, so
// changes show before the next wait. A quit requested before the call is forgotten.
int Display::RunUntilQuit()
{
    m_quit = false;
    Present();
    while (!m_quit) {
        const double wait = m_loop.SecondsUntilNextDue();
        // Taken before the wait, so that tasks run while input is handled count as well.
        const uint64_t postedBefore = m_loop.PostedTasksRun();
        const size_t inputs = WaitAndHandleInput(wait);
        m_loop.RunPending();
        // A press or a timer may have moved the focus to or from a text field.
        UpdateTextInput();
        // A pass with neither input nor a posted task is not reported as activity.
        if (m_activity && (inputs > 0 || m_loop.PostedTasksRun() != postedBefore))
            m_activity();
        Present();
    }
    return 0;
}

// Rows lie one after another: in a frame 100 wide, x 3, y 2 is index 203. Outside the frame the
// result is 0, which differs from opaque black.
uint32_t Display::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= FrameWidth() || y >= FrameHeight())
        return 0;
    return m_frame[static_cast<size_t>(y) * static_cast<size_t>(FrameWidth()) + static_cast<size_t>(x)];
}

bool Display::WriteScreenPNG(const std::string& path, std::string* error)
{
    // Draws pending changes first, so the picture is up to date.
    Present();
    return WritePremultipliedPNG(path, m_frame.data(), FrameWidth(), FrameHeight(), FrameWidth() * 4, error);
}

} // namespace host
