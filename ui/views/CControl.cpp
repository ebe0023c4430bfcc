/*
 * Turns a touch sequence into control events and keeps the flags from which State() derives the
 * looks. TouchesBegan opens tracking, and the other touch handlers do nothing unless it is open;
 * ending or cancelling closes it. Flag changes go through StateChanged, which subclasses override
 * to update their looks. Actions may destroy the control, so code that goes on after SendActions
 * first checks a life token taken beforehand.
 */
#include <ui/views/CControl.h>

void CControl::AddAction(uint32_t events, Action action)
{
    // An empty std::function throws when called, so it is never stored.
    if (action)
        m_actions.push_back(Entry { events, std::move(action) });
}

void CControl::SendActions(uint32_t event)
{
    if (!m_enabled)
        return;
    // An action may add or remove actions (or end the control's screen): run a copy of the matching ones
    // and stop when the control dies.
    std::vector<Action> matching;
    for (const Entry& entry : m_actions) {
        // One shared bit is enough, so an entry registered for several events matches each of
        // them.
        if (entry.events & event)
            matching.push_back(entry.action);
    }
    const std::weak_ptr<int> life = LifeToken();
    for (Action& action : matching) {
        if (life.expired())
            return;
        action(*this, event);
    }
}

void CControl::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Cleared directly rather than through SetHighlighted, so that disabling calls StateChanged
    // once, not twice.
    if (!enabled)
        m_highlighted = false;
    StateChanged();
}

void CControl::SetHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    StateChanged();
}

void CControl::SetSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    StateChanged();
}

ControlState CControl::State() const
{
    // The order of the tests is the priority: a control both selected and highlighted reports
    // Highlighted, and Selected shows again once the highlight goes.
    if (!m_enabled)
        return ControlState::Disabled;
    if (m_highlighted)
        return ControlState::Highlighted;
    return m_selected ? ControlState::Selected : ControlState::Normal;
}

void CControl::StateChanged()
{
    SetNeedsDisplay();
}

bool CControl::IsTouchInside(vCPoint point) const
{
    const vCRect b = Bounds();
    // Left and top edges are included, right and bottom are not: for bounds 0 to 100 across, x
    // from -70 to 169 counts as inside.
    return point.x >= b.left - kTrackSlop && point.x < b.right + kTrackSlop && point.y >= b.top - kTrackSlop
        && point.y < b.bottom + kTrackSlop;
}

void CControl::TouchesBegan(vCPoint point)
{
    if (!m_enabled)
        return;
    m_tracking = true;
    m_inside = true;
    SetHighlighted(true);
    // The token must be taken before the actions run, since afterwards this may be gone and
    // LifeToken could not be called.
    const std::weak_ptr<int> life = LifeToken();
    SendActions(kControlTouchDown);
    if (!life.expired())
        BeginTracking(point);
}

void CControl::TouchesMoved(vCPoint point)
{
    if (!m_tracking)
        return;
    const bool inside = IsTouchInside(point);
    // Compared before m_inside is overwritten, so enter and exit are sent only on a move that
    // crosses the edge, ahead of the drag event for the new side.
    const bool crossed = inside != m_inside;
    m_inside = inside;
    SetHighlighted(inside);
    const std::weak_ptr<int> life = LifeToken();
    if (crossed)
        SendActions(inside ? kControlTouchDragEnter : kControlTouchDragExit);
    if (!life.expired())
        SendActions(inside ? kControlTouchDragInside : kControlTouchDragOutside);
    if (!life.expired())
        ContinueTracking(point);
}

void CControl::TouchesEnded(vCPoint point)
{
    if (!m_tracking)
        return;
    // Cleared before the hook and the actions, which therefore see IsTracking() as false.
    m_tracking = false;
    const bool inside = IsTouchInside(point);
    SetHighlighted(false);
    const std::weak_ptr<int> life = LifeToken();
    // The hook runs ahead of the touch-up actions, so they see whatever the subclass settled in
    // it.
    EndTracking(point, inside);
    if (!life.expired())
        SendActions(inside ? kControlTouchUpInside : kControlTouchUpOutside);
}

void CControl::TouchesCancelled(vCPoint)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    SetHighlighted(false);
    SendActions(kControlTouchCancel);
}
