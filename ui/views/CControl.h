#pragma once

#include <ui/views/CView.h>

#include <cstdint>
#include <functional>
#include <vector>

// The events a control sends to its actions, as bits so one action can take several.
enum ControlEvent : uint32_t {
    kControlTouchDown = 1u << 0,
    kControlTouchDragInside = 1u << 2,
    kControlTouchDragOutside = 1u << 3,
    kControlTouchDragEnter = 1u << 4,
    kControlTouchDragExit = 1u << 5,
    kControlTouchUpInside = 1u << 6,
    kControlTouchUpOutside = 1u << 7,
    kControlTouchCancel = 1u << 8,
    kControlValueChanged = 1u << 12,
    kControlEditingDidBegin = 1u << 16,
    kControlEditingChanged = 1u << 17,
    kControlEditingDidEnd = 1u << 18,
    kControlEditingDidEndOnExit = 1u << 19,
};

// The looks a control can be in; a button keeps a title and images for each.
enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 3 };

// A view that turns touches into events for its actions: touch down, dragging inside or outside (a
// finger counts as inside within kTrackSlop points of the bounds, as a fingertip is wide), and touch up
// inside or outside. While tracking, the control is highlighted when the finger is inside. A disabled
// control still takes its touches (so they reach nothing behind it) but sends nothing.
// Threads: main thread only. Ownership: as every view; it owns its actions.
class CControl : public CView {
public:
    static constexpr int32_t kTrackSlop = 70;
    using Action = std::function<void(CControl& sender, uint32_t event)>;

    // Adds an action for the events (bits of ControlEvent); actions run in the order added.
    void AddAction(uint32_t events, Action action);
    void RemoveAllActions() { m_actions.clear(); }
    // Runs the actions registered for event.
    void SendActions(uint32_t event);

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(bool highlighted);
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);
    bool IsTracking() const { return m_tracking; }
    // The state that decides the looks: disabled, else highlighted, else selected, else normal.
    ControlState State() const;

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;
    void TouchesCancelled(vCPoint point) override;

protected:
    // Whether a tracked point counts as inside.
    bool IsTouchInside(vCPoint point) const;
    // Hooks for the controls: tracking began, moved, ended (true: inside); nothing here.
    virtual void BeginTracking(vCPoint) { }
    virtual void ContinueTracking(vCPoint) { }
    virtual void EndTracking(vCPoint, bool) { }
    // Called when the looks' state changed; redraws here.
    virtual void StateChanged();

private:
    struct Entry {
        uint32_t events;
        Action action;
    };
    std::vector<Entry> m_actions;
    bool m_enabled { true };
    bool m_highlighted { false };
    bool m_selected { false };
    bool m_tracking { false };
    bool m_inside { false };
};
