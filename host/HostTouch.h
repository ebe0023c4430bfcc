#pragma once

#include <host/HostGraphicsTypes.h>

#include <cstdint>
#include <memory>
#include <vector>

// Touches as the display delivers them to views: one object per finger for as long as it stays down,
// gathered into sets for the began, moved, ended and cancelled calls of a view.
namespace host {

class View;
class Display;

// A touch's identity: pointer-sized, unique for the life of its display, and increasing in the order
// the fingers landed, so sorting a set by it gives the fingers a fixed order while they stay down.
using TouchId = uintptr_t;

enum class TouchPhase {
    Began,
    Moved,
    Stationary, // down, but not changed by the current event
    Ended,
    Cancelled,
};

// One finger on the screen. Locations are kept in screen points and converted on request.
// Threads: main thread only. Owned by the display that delivers it; valid from its began call to the
// end of its ended or cancelled call (a view that keeps a touch beyond that keeps only its Id).
class Touch {
public:
    TouchId Id() const { return m_id; }
    TouchPhase Phase() const { return m_phase; }
    // The view the finger landed on (hit-tested when it began); every event of the touch goes to it.
    // Null once that view has been destroyed.
    View* GetView() const { return m_view ? *m_view : nullptr; }
    // Location in the coordinates of view (its bounds); null means the screen's points.
    Point LocationIn(const View* view) const;
    // Location before the latest change (the began location until the first move).
    Point PreviousLocationIn(const View* view) const;
    Point ScreenLocation() const { return m_location; }
    // Quick taps in the same place: 1 for a first tap, 2 for a second one within 0.35 s and 20 points
    // of where the previous finger lifted, and so on. It drops to 0 once the finger has moved more
    // than 10 points from where it landed or has been down for more than 0.5 s: it is no tap any more.
    int TapCount() const { return m_tapCount; }
    // Seconds of the display's run-loop clock at the latest change.
    double Timestamp() const { return m_timestamp; }

private:
    friend class Display;
    Touch() = default;

    TouchId m_id { 0 };
    TouchPhase m_phase { TouchPhase::Began };
    std::shared_ptr<View*> m_view; // the view's life token: null inside once the view is gone
    Point m_location;
    Point m_previous;
    Point m_start;
    double m_startTime { 0 };
    double m_timestamp { 0 };
    int m_tapCount { 1 };
};

using TouchSet = std::vector<const Touch*>;

// Every touch on the screen at the moment of one delivery: those that changed and those that did not.
// Threads: main thread only. Owned by the display, valid during the delivery only.
class TouchEvent {
public:
    double Timestamp() const { return m_timestamp; }
    const TouchSet& AllTouches() const { return m_all; }
    // The touches of AllTouches that belong to view, in order of Id. During an ended or cancelled
    // delivery the touches that are ending are still among them.
    TouchSet TouchesForView(const View* view) const;

private:
    friend class Display;
    double m_timestamp { 0 };
    TouchSet m_all;
};

} // namespace host
