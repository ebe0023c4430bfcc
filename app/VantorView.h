#pragma once

#include <app/CPenInput.h>
#include <host/HostTouch.h>
#include <host/HostView.h>

#include <cstdint>
#include <utility>
#include <vector>

class CMacWindow;
class VantorMainViewBase;
namespace host {
class RunLoop;
}

// The platform view that shows an engine window's offscreen image and is the only way touches reach the
// engine. It decides what a set of fingers means and hands the result to its window (its controller's
// getCMacWindow) through the glue operations of CMacWindow:
// - one finger held still for 0.1 s, or moved more than 10 points, is a stroke: pointer down where it
//   landed, a move for every place it went while the decision was pending (and the place it is), then
//   moves, and pointer up when it lifts; one lifted sooner is a stroke of its own from where it landed
//   to the lift point;
// - two fingers (the second within 0.1 s of the first) are a two-finger gesture, phases 0, 1..., 2, with
//   {scale, rotation in turns [0, 1), centre displacement} measured since the fingers landed; a quick
//   two-finger tap is a middle click at their centre;
// - three fingers are a three-finger gesture, phases 10, 11..., 12, started by the first move with all
//   three down; a quick three-finger tap is a right click;
// - a finger added during a stroke is ignored; the stroke goes on with the finger that stays.
// A touch sequence that the platform cancels ends what it started: an open stroke gets its pointer up,
// a running gesture its end phase; the view is then idle with no decision pending.
// The 0.1 s decisions are delayed calls on the run loop given at creation, cancelled by target (this
// view). Without a run loop nothing fires by time: the next touch event decides.
// Touch identities increase in landing order, so a pair sorted by identity keeps its order while the
// fingers stay down. The last gesture values are process-wide: a call that cannot measure (fewer than
// two fingers, or begin points missing) repeats the previous answer.
// Threads: main thread only (touch delivery and the run loop's delayed calls).
// Ownership: owned by its view controller; the controller is not owned by the view. A view that goes
// cancels its pending decisions.
class VantorView : public host::View {
public:
    enum GestureStatus : int32_t {
        kIdle = 0,
        kSinglePending = 1, // one finger down, pointer-down pending
        kStroke = 2, // pointer down sent: moves and the release go to the window
        kTwoPending = 3, // two fingers down, gesture start pending
        kTwoFinger = 4, // two-finger gesture running
        kThreePending = 5, // three fingers down, gesture not yet started
        kThreeFinger = 6, // three-finger gesture running
    };
    static constexpr double kDecisionDelay = 0.1; // seconds
    static constexpr float kStrokeStartDistance = 10.0f; // points; farther than this starts the stroke
    static constexpr float kNoPressure = CPenSample::kNoPressure;

    // The gesture values of this view's last measure.
    struct GestureValues {
        host::Point centre;
        float scale { 1.0f };
        float rotation { 0 };
        host::Point delta;
    };

    VantorView(host::RunLoop* loop, const host::Rect& frame);
    ~VantorView() override;

    // Draws the window's offscreen image (CMacWindow::DrawViewRect).
    void Draw(host::GraphicsContext& gc, const host::Rect& dirty) override;
    // Inside the bounds and hit by the window's root (CMacWindow::HitTestViewPoint).
    bool PointInside(const host::Point& point) const override;
    void TouchesBegan(const host::TouchSet& touches, const host::TouchEvent& event) override;
    void TouchesMoved(const host::TouchSet& touches, const host::TouchEvent& event) override;
    void TouchesEnded(const host::TouchSet& touches, const host::TouchEvent& event) override;
    void TouchesCancelled(const host::TouchSet& touches, const host::TouchEvent& event) override;

    VantorMainViewBase* GetViewController() const { return m_viewController; }
    void SetViewController(VantorMainViewBase* controller) { m_viewController = controller; }
    // The window its controller names, or null.
    CMacWindow* GetWindow() const;
    host::RunLoop* GetRunLoop() const { return m_loop; }
    int32_t GetGestureStatus() const { return m_eGestureStatus; }
    int32_t GetHPosBias() const { return m_eHPosBias; }
    int32_t GetVPosBias() const { return m_eVPosBias; }
    void SetPositionBias(int32_t horizontal, int32_t vertical)
    {
        m_eHPosBias = horizontal;
        m_eVPosBias = vertical;
    }
    float GetStylusPressure() const { return m_rStylusPressure; }
    void SetStylusPressure(float pressure) { m_rStylusPressure = pressure; }
    // Begin points kept (touches down that a gesture measured from).
    size_t BeginPointCount() const { return m_touchBeginPoints.size(); }

    // Measures the touches against their begin points: scale = current finger distance / begin
    // distance (the previous scale when the fingers began at one point), rotation = the pair's turn as a
    // fraction of a full turn in [0, 1), centre in this view's coordinates, delta = the centre's movement
    // (points). Starts from the last values and stores its results in them.
    void GetGestureDeltas(
        const host::TouchSet& touches, host::Point* centre, float* scale, float* rotation, host::Point* delta);
    const GestureValues& LastGestureValues() const { return m_gestureValues; }

    // The pressure of a touch: none, on this platform.
    static float getPressure(const host::Touch* touch);

private:
    void setupView();
    void handleMouseDown(host::TouchId id);
    // The stroke starts: pointer down where the finger landed, then a move for every place kept while
    // the decision was pending, then one at p (the finger's place now). False when the view went away.
    bool SendHeldStrokeStart(const host::Point& p, float pressure);
    void handleGestureStart(const std::vector<host::TouchId>& ids);
    void cacheBeginPointForTouches(const host::TouchSet& touches);
    // Cancels every decision still pending for this view.
    void CancelPending();
    // The touch with this identity while it is down on this view, else null.
    const host::Touch* LiveTouch(host::TouchId id) const;
    void ForgetTouches(const host::TouchSet& touches);
    // The key window's point (screen points) for a point of this view.
    host::Point KeyPoint(const host::Point& point) const;
    // The gesture call with the view's last deltas. Each returns false when this view went away during
    // the call (a handler closed its window), so the caller must not touch the view again.
    bool SendGesturePhase(int32_t phase);
    static bool StillHere(const std::shared_ptr<host::View*>& token) { return *token != nullptr; }

    host::RunLoop* m_loop;
    VantorMainViewBase* m_viewController { nullptr };
    int32_t m_eGestureStatus { kIdle };
    // Touch identity -> where it began, in the superview's coordinates (the screen's for a view without
    // superview). Entries go when their touch ends.
    std::vector<std::pair<host::TouchId, host::Point>> m_touchBeginPoints;
    int32_t m_eHPosBias { 0 };
    int32_t m_eVPosBias { 0 };
    host::Point m_ptDelta;
    host::Point m_ptCentre;
    host::Point m_ptSingleStart;
    // Where the single finger went while its stroke was pending (at most kHeldPointCap places; later
    // ones replace the last, which the stroke passes through anyway).
    std::vector<host::Point> m_heldPoints;
    static constexpr size_t kHeldPointCap = 64;
    float m_rScale { 1.0f };
    float m_rRotation { 0 };
    float m_rStylusPressure { kNoPressure };
    // The touches down on this view (valid until their ended or cancelled call returns).
    std::vector<const host::Touch*> m_liveTouches;
    GestureValues m_gestureValues;
};
