/*
 * Turns touches into pointer strokes, clicks and two- or three-finger gestures for the window its
 * controller names. m_eGestureStatus drives it: landing fingers enter a pending state, and a
 * delayed call, enough movement, a further finger or a lift decides what the sequence becomes.
 * GetGestureDeltas measures the fingers against the points stored by cacheBeginPointForTouches,
 * and SendGesturePhase sends the result. Because the view may be gone after a send, a LifeToken is
 * taken beforehand and members are left alone once StillHere fails.
 */
#include <app/VantorView.h>

#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <host/HostRunLoop.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using host::Point;
using host::Touch;
using host::TouchSet;

// The touches in landing order (identities increase as fingers land).
TouchSet SortedById(TouchSet touches)
{
    // A fixed order keeps the same two fingers as first and second between calls; swapping them
    // would turn the measured direction by half a turn.
    std::sort(touches.begin(), touches.end(), [](const Touch* a, const Touch* b) { return a->Id() < b->Id(); });
    return touches;
}

float Distance(const Point& a, const Point& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The direction of (dx, dy) as a fraction of a full turn, measured from the y axis (x difference first).
float TurnFraction(float dx, float dy)
{
    // (0, 1) gives 0, (1, 0) gives 0.25 and (-1, 0) gives -0.25; results lie between -0.5 and 0.5.
    return static_cast<float>(std::atan2(static_cast<double>(dx), static_cast<double>(dy)) / (2.0 * std::numbers::pi));
}

} // namespace

VantorView::VantorView(host::RunLoop* loop, const host::Rect& frame)
    : View(frame)
    , m_loop(loop)
{
    setupView();
    CMacWindow::InstallImageDrawHook();
}

VantorView::~VantorView()
{
    // The delayed decisions capture this, so they must not outlive the view.
    CancelPending();
}

void VantorView::setupView()
{
    m_eGestureStatus = kIdle;
    m_eHPosBias = 0;
    m_eVPosBias = 0;
    m_rStylusPressure = kNoPressure;
}

CMacWindow* VantorView::GetWindow() const
{
    // Looked up at each use rather than stored, so a window set or cleared on the controller
    // counts from the next event on.
    return m_viewController ? m_viewController->getCMacWindow() : nullptr;
}

float VantorView::getPressure(const host::Touch*)
{
    return kNoPressure;
}

void VantorView::Draw(host::GraphicsContext& gc, const host::Rect& dirty)
{
    CMacWindow::DrawViewRect(GetWindow(), &gc, dirty, Bounds());
}

bool VantorView::PointInside(const host::Point& point) const
{
    if (IsHidden() || Alpha() <= 0 || !IsUserInteractionEnabled())
        return false;
    // Only inside the bounds: a root without a shape threshold hits every point it is asked about, and a
    // palette view would otherwise take every touch on the screen.
    if (!View::PointInside(point))
        return false;
    return CMacWindow::HitTestViewPoint(GetWindow(), point);
}

void VantorView::CancelPending()
{
    // Requests are filed under this, so whichever decision is waiting, stroke or gesture, is
    // dropped.
    if (m_loop)
        m_loop->CancelPreviousPerformRequests(this);
}

// Delayed calls keep identities instead of pointers and resolve them here; a touch that has since
// been forgotten gives null.
const host::Touch* VantorView::LiveTouch(host::TouchId id) const
{
    for (const Touch* touch : m_liveTouches)
        if (touch->Id() == id)
            return touch;
    return nullptr;
}

// m_liveTouches holds bare pointers, so ended touches have to leave it, along with their begin
// points.
void VantorView::ForgetTouches(const TouchSet& touches)
{
    for (const Touch* touch : touches) {
        std::erase(m_liveTouches, touch);
        std::erase_if(m_touchBeginPoints, [touch](const auto& entry) { return entry.first == touch->Id(); });
    }
}

host::Point VantorView::KeyPoint(const host::Point& point) const
{
    return ConvertPointTo(point, nullptr);
}

bool VantorView::SendGesturePhase(int32_t phase)
{
    auto token = LifeToken();
    CMacWindow::SendGesture(GetWindow(), m_ptCentre, KeyPoint(m_ptCentre), m_rScale, m_rRotation, m_ptDelta, phase);
    return StillHere(token);
}

void VantorView::cacheBeginPointForTouches(const TouchSet& touches)
{
    for (const Touch* touch : touches) {
        // Measured in the superview, the space GetGestureDeltas compares in, so the points stay
        // comparable if this view itself moves. A finger already known gets a new begin point.
        Point where = touch->LocationIn(Superview());
        auto found = std::find_if(m_touchBeginPoints.begin(), m_touchBeginPoints.end(),
            [touch](const auto& entry) { return entry.first == touch->Id(); });
        if (found != m_touchBeginPoints.end())
            found->second = where;
        else
            m_touchBeginPoints.emplace_back(touch->Id(), where);
    }
}

// Measures the two fingers that landed first, even when three are down. The outputs are preset to
// the last values, so whenever a measurement is impossible the caller gets the previous one back.
void VantorView::GetGestureDeltas(const TouchSet& touches, Point* centre, float* scale, float* rotation, Point* delta)
{
    GestureValues& last = m_gestureValues;
    *centre = last.centre;
    *scale = last.scale;
    *rotation = last.rotation;
    *delta = last.delta;

    TouchSet sorted = SortedById(touches);
    if (sorted.size() < 2 || m_touchBeginPoints.size() < 2)
        return;
    auto beginOf = [this](const Touch* touch) -> const Point* {
        for (const auto& entry : m_touchBeginPoints)
            if (entry.first == touch->Id())
                return &entry.second;
        return nullptr;
    };
    const Point* b0 = beginOf(sorted[0]);
    const Point* b1 = beginOf(sorted[1]);
    if (!b0 || !b1)
        return;
    View* superview = Superview();
    Point c0 = sorted[0]->LocationIn(superview);
    Point c1 = sorted[1]->LocationIn(superview);
    Point bd = *b1 - *b0;
    Point cd = c1 - c0;

    // Fingers that began at (0, 0) and (0, 100) and are now at (0, 0) and (200, 0) give scale 200
    // / 100 = 2, a turn of 0.25 and a delta of (100, -50).
    float beginDistance = std::sqrt(bd.x * bd.x + bd.y * bd.y);
    float currentDistance = std::sqrt(cd.x * cd.x + cd.y * cd.y);
    // Two fingers that landed on one point give no ratio to measure from: the scale stays as it was.
    float newScale = beginDistance > 0 ? currentDistance / beginDistance : last.scale;

    // turn = current direction - begin direction, in turns, brought into [0, 1).
    float turn = TurnFraction(cd.x, cd.y) - TurnFraction(bd.x, bd.y);
    // fmod keeps the sign, so a negative turn needs the step below: from 0.3 to 0.1 is -0.2, which
    // becomes 0.8.
    turn = std::fmod(turn, 1.0f);
    if (turn < 0)
        turn += 1.0f;
    // A turn a hair short of zero backwards rounds up to exactly 1 in single precision; it stays below.
    if (turn >= 1.0f)
        turn = std::nextafter(1.0f, 0.0f);

    Point newCentre = { c0.x + cd.x / 2, c0.y + cd.y / 2 };
    Point beginCentre = { b0->x + bd.x / 2, b0->y + bd.y / 2 };
    Point newDelta = newCentre - beginCentre;

    // The centre is converted to this view's coordinates, while the delta stays in the
    // superview's.
    last.centre = ConvertPointFrom(newCentre, superview);
    last.scale = newScale;
    last.rotation = turn;
    last.delta = newDelta;
    *centre = last.centre;
    *scale = last.scale;
    *rotation = last.rotation;
    *delta = last.delta;
}

// Runs when a single finger has waited out kDecisionDelay without moving far enough to decide
// earlier.
void VantorView::handleMouseDown(host::TouchId id)
{
    m_eGestureStatus = kStroke;
    const Touch* touch = LiveTouch(id);
    Point p = touch ? touch->LocationIn(this) : m_ptSingleStart;
    (void)SendHeldStrokeStart(p, getPressure(touch)); // nothing follows here either way
}

bool VantorView::SendHeldStrokeStart(const Point& p, float pressure)
{
    auto token = LifeToken();
    // The stroke begins where the finger landed and passes every place it went before it was one.
    CMacWindow::SendPointerDown(GetWindow(), m_ptSingleStart, KeyPoint(m_ptSingleStart), pressure);
    if (!StillHere(token))
        return false;
    std::vector<Point> held;
    // Swapped into a local so the replay walks storage of its own and the member is already empty
    // for the next sequence.
    held.swap(m_heldPoints);
    // p is added only when the path does not already end there: held points A, B with p equal to B
    // give a down, then moves to A and B. With nothing held, one move to p still follows the down.
    if (held.empty() || held.back().x != p.x || held.back().y != p.y)
        held.push_back(p);
    for (const Point& at : held) {
        CMacWindow::SendPointerMove(GetWindow(), at, KeyPoint(at), pressure);
        if (!StillHere(token))
            return false;
    }
    return true;
}

void VantorView::handleGestureStart(const std::vector<host::TouchId>& ids)
{
    TouchSet touches;
    // Fingers that have lifted since the call was scheduled drop out here, and fewer than two make
    // no gesture.
    for (host::TouchId id : ids)
        if (const Touch* touch = LiveTouch(id))
            touches.push_back(touch);
    if (touches.size() < 2)
        return;
    Point centre, delta;
    float scale = 1, rotation = 0;
    GetGestureDeltas(touches, &centre, &scale, &rotation, &delta);
    Point key = KeyPoint(centre);
    // If the status has moved on, the sequence was already decided elsewhere.
    if (m_eGestureStatus != kTwoPending)
        return;
    m_eGestureStatus = kTwoFinger;
    auto token = LifeToken();
    CMacWindow::SendGesture(GetWindow(), centre, key, scale, rotation, delta, 0);
    if (!StillHere(token))
        return;
    CMacWindow::SendGesture(GetWindow(), centre, key, scale, rotation, delta, 2);
}

// Chooses by the number of fingers on the view and the status so far. A finger that lands during
// kStroke matches no branch, so the sequence remains a stroke; TouchesMoved sends no moves for it
// while more than one finger is down.
void VantorView::TouchesBegan(const TouchSet& touches, const host::TouchEvent& event)
{
    for (const Touch* touch : touches)
        m_liveTouches.push_back(touch);
    TouchSet all = event.TouchesForView(this);
    size_t n = all.size();
    int32_t state = m_eGestureStatus;

    if (n == 1 && state == kIdle) {
        m_eGestureStatus = kSinglePending;
        const Touch* touch = touches.empty() ? nullptr : touches.front();
        m_ptSingleStart = touch ? touch->LocationIn(this) : Point {};
        m_heldPoints.clear();
        host::TouchId id = touch ? touch->Id() : 0;
        // Without a run loop nothing is scheduled, and movement or the lift makes the decision.
        if (m_loop)
            m_loop->PerformAfterDelay(this, kDecisionDelay, [this, id] { handleMouseDown(id); });
    } else if (n == 2 && (state == kIdle || state == kSinglePending)) {
        // Drops the first finger's waiting pointer-down, so a two-finger touch does not also begin
        // a stroke.
        CancelPending();
        m_eGestureStatus = kTwoPending;
        // Both begin points are taken as the second finger lands, so the first finger's earlier
        // travel does not count towards the delta.
        cacheBeginPointForTouches(all);
        GetGestureDeltas(all, &m_ptCentre, &m_rScale, &m_rRotation, &m_ptDelta);
        std::vector<host::TouchId> ids;
        for (const Touch* touch : all)
            ids.push_back(touch->Id());
        if (m_loop)
            m_loop->PerformAfterDelay(this, kDecisionDelay, [this, ids] { handleGestureStart(ids); });
    } else if (n == 3 && (state == kIdle || state == kSinglePending || state == kTwoPending || state == kTwoFinger)) {
        CancelPending();
        // The two-finger gesture ends where it was last measured.
        if (state == kTwoFinger && !SendGesturePhase(2))
            return;
        m_eGestureStatus = kThreePending;
        // Begin points are taken afresh for all three fingers, so the three-finger delta starts
        // from zero rather than carrying on from the two-finger gesture.
        cacheBeginPointForTouches(all);
        GetGestureDeltas(all, &m_ptCentre, &m_rScale, &m_rRotation, &m_ptDelta);
    }
}

void VantorView::TouchesMoved(const TouchSet& touches, const host::TouchEvent& event)
{
    auto token = LifeToken();
    TouchSet all = event.TouchesForView(this);
    size_t n = all.size();

    if (n == 1 && !touches.empty()) {
        const Touch* touch = SortedById(touches).front();
        Point p = touch->LocationIn(this);
        // The distance must exceed the threshold; up to it, places are only collected. At
        // kHeldPointCap the newest place overwrites the last, so the list stops growing but still
        // ends at the latest position.
        if (m_eGestureStatus == kSinglePending && Distance(m_ptSingleStart, p) > kStrokeStartDistance) {
            CancelPending();
            m_eGestureStatus = kStroke;
            // The start replays the places held so far and ends with a move to p.
            if (!SendHeldStrokeStart(p, getPressure(touch)))
                return;
        } else if (m_eGestureStatus == kSinglePending) {
            // Kept for the stroke this may become.
            if (m_heldPoints.size() < kHeldPointCap)
                m_heldPoints.push_back(p);
            else
                m_heldPoints.back() = p;
        } else if (m_eGestureStatus == kStroke) {
            CMacWindow::SendPointerMove(GetWindow(), p, KeyPoint(p), getPressure(touch));
            if (!StillHere(token))
                return;
        }
    }

    if ((m_eGestureStatus == kTwoPending || m_eGestureStatus == kTwoFinger) && n >= 2) {
        GetGestureDeltas(all, &m_ptCentre, &m_rScale, &m_rRotation, &m_ptDelta);
        // The first move settles the gesture without waiting for the delay, so phase 0 goes out
        // before the first phase 1.
        if (m_eGestureStatus == kTwoPending) {
            CancelPending();
            m_eGestureStatus = kTwoFinger;
            if (!SendGesturePhase(0))
                return;
        }
        if (!SendGesturePhase(1))
            return;
        // The two-finger gesture is closed here, and the block below opens the three-finger one
        // within the same call.
        if (n == 3) {
            if (!SendGesturePhase(2))
                return;
            m_eGestureStatus = kThreePending;
        }
    }

    if ((m_eGestureStatus == kThreePending || m_eGestureStatus == kThreeFinger) && n == 3) {
        GetGestureDeltas(all, &m_ptCentre, &m_rScale, &m_rRotation, &m_ptDelta);
        if (m_eGestureStatus == kThreePending) {
            // Phases 10, 11 and 12 do for three fingers what 0, 1 and 2 do for two: start, move
            // and end.
            m_eGestureStatus = kThreeFinger;
            if (!SendGesturePhase(10))
                return;
        }
        SendGesturePhase(11);
    }
}

void VantorView::TouchesEnded(const TouchSet& touches, const host::TouchEvent& event)
{
    auto token = LifeToken();
    TouchSet all = event.TouchesForView(this);
    if (touches.empty())
        return;
    const Touch* touch = touches.front();
    Point p = touch->LocationIn(this);
    Point q = KeyPoint(p);

    // Equal counts mean that no finger remains. When one of two lifts (1 against 2), the status
    // stays and only that touch is forgotten.
    if (touches.size() == all.size()) {
        // The last finger of the sequence lifts.
        int32_t state = m_eGestureStatus;
        if (state == kSinglePending) {
            // A quick tap: the pointer-down has not fired yet, so the whole stroke happens now.
            CancelPending();
            // state is updated as well, so the branch below adds the pointer-up and a tap sends
            // down, moves and up in that order.
            m_eGestureStatus = state = kStroke;
            if (!SendHeldStrokeStart(p, getPressure(touch)))
                return;
        }
        if (state == kStroke) {
            CMacWindow::SendPointerUp(GetWindow(), p, q, kNoPressure);
        } else if (state == kTwoPending || state == kTwoFinger) {
            // A gesture still pending has sent no start, so it gets no end either. With a tap
            // count of 1, the lift then sends a middle click at the last measured centre; three
            // fingers send a right click the same way.
            if (state == kTwoFinger && !SendGesturePhase(2))
                return;
            if (touch->TapCount() == 1) {
                CancelPending();
                CMacWindow::SendMiddleClick(GetWindow(), m_ptCentre, KeyPoint(m_ptCentre));
            }
        } else if (state == kThreePending || state == kThreeFinger) {
            if (state == kThreeFinger && !SendGesturePhase(12))
                return;
            if (touch->TapCount() == 1) {
                CancelPending();
                CMacWindow::SendRightClick(GetWindow(), m_ptCentre, KeyPoint(m_ptCentre));
            }
        }
        if (!StillHere(token))
            return;
        m_rStylusPressure = kNoPressure;
        m_eGestureStatus = kIdle;
        // A gesture start still pending would find the sequence over; nothing is left to decide.
        CancelPending();
    }
    ForgetTouches(touches);
}

void VantorView::TouchesCancelled(const TouchSet& touches, const host::TouchEvent&)
{
    auto token = LifeToken();
    CancelPending();
    // The sequence is over: whatever it started is ended, so the window sees balanced events and the
    // next sequence starts from idle.
    int32_t state = m_eGestureStatus;
    // Reset before anything is sent, so the view is already idle if the send leads back into it;
    // the copy in state still tells what has to be closed.
    m_eGestureStatus = kIdle;
    m_rStylusPressure = kNoPressure;
    // The pending states have sent nothing, so they need no closing event, and a cancelled
    // sequence produces no click.
    if (state == kStroke && !touches.empty()) {
        Point p = touches.front()->LocationIn(this);
        CMacWindow::SendPointerUp(GetWindow(), p, KeyPoint(p), kNoPressure);
    } else if (state == kTwoFinger) {
        SendGesturePhase(2);
    } else if (state == kThreeFinger) {
        SendGesturePhase(12);
    }
    if (!StillHere(token))
        return;
    ForgetTouches(touches);
}
