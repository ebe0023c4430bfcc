// Message dispatch of CWidget: the dispatchers of every input kind, engine messages, hit search, focus on
// press, the pointer capture and the gesture target.
//
// Every dispatcher gets its point in this widget's parent space, converts it to local space for its
// children and its own handler, and returns 0 or the first non-zero result of a child, hook or handler.
// After each child a non-zero handled word ends the dispatch with 0 before the widget's own handler.
// Children are walked by index with the count read again each time, so a handler that removes widgets
// cannot make the walk read past the array.

#include <widgets/CWidget.h>

namespace {

vCPoint ToLocal(vCPoint point, const vCRect& frame)
{
    return { point.x - frame.left, point.y - frame.top };
}

CWidget* HandledWidget(const intptr_t* handled)
{
    return reinterpret_cast<CWidget*>(*handled);
}

} // namespace

template<typename Proc> static Proc HookAs(const WidgetHook& hook)
{
    return reinterpret_cast<Proc>(hook.callback);
}

int32_t CWidget::DispatchKeyDown(intptr_t* handled, int32_t key)
{
    if (!PassesGate(kMaskKey))
        return 0;
    // Keys follow the focus path: only the focus child, where it sits in the array.
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CWidget* child = m_children[i];
        if (child != m_focusChild)
            continue;
        if (int32_t r = child->DispatchKeyDown(handled, key))
            return r;
        if (*handled)
            return 0;
    }
    const WidgetHook& hook = m_hooks[kHookKeyDown];
    if (hook.callback)
        return HookAs<WidgetKeyHookProc>(hook)(hook.context, this, handled, key);
    return OnKeyDown(handled, key);
}

int32_t CWidget::DispatchKeyUp(intptr_t* handled, int32_t key)
{
    if (!PassesGate(kMaskKey))
        return 0;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CWidget* child = m_children[i];
        if (child != m_focusChild)
            continue;
        if (int32_t r = child->DispatchKeyUp(handled, key))
            return r;
        if (*handled)
            return 0;
    }
    const WidgetHook& hook = m_hooks[kHookKeyUp];
    if (hook.callback)
        return HookAs<WidgetKeyHookProc>(hook)(hook.context, this, handled, key);
    return OnKeyUp(handled, key);
}

int32_t CWidget::DispatchTimer(intptr_t* handled, intptr_t timer)
{
    if (!PassesGate(kMaskTimer))
        return 0;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchTimer(handled, timer))
            return r;
        if (*handled)
            return 0;
    }
    const WidgetHook& hook = m_hooks[kHookTimer];
    if (hook.callback)
        return HookAs<WidgetTimerHookProc>(hook)(hook.context, this, handled, timer);
    return OnTimer(handled, timer);
}

int32_t CWidget::DispatchHeartbeat()
{
    if (!PassesGate(kMaskHeartbeat))
        return 0;
    // Back to front; the walk stops once the application has lost its main window (shut-down).
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        if (i >= m_children.GetCount())
            continue;
        if (int32_t r = m_children[i]->DispatchHeartbeat())
            return r;
        if (gWidgetMainWindowHook && !gWidgetMainWindowHook())
            return 0;
    }
    const WidgetHook& hook = m_hooks[kHookHeartbeat];
    if (hook.callback)
        return HookAs<WidgetHeartbeatHookProc>(hook)(hook.context, this);
    return OnHeartbeat();
}

int32_t CWidget::DispatchMouseMove(intptr_t* handled, vCPoint point)
{
    if (!PassesGate(kMaskPointerMove))
        return 0;
    bool topModal = IsTopModal();
    if (!IsInsideFrame(point) && !topModal)
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchMouseMove(handled, local))
            return r;
        if (*handled)
            return 0;
    }
    if (!HitTest(local) && !topModal)
        return 0;
    const WidgetHook& hook = m_hooks[kHookMouseMove];
    if (hook.callback)
        return HookAs<WidgetPointHookProc>(hook)(hook.context, this, handled, local);
    return OnMouseMove(handled, local);
}

int32_t CWidget::DispatchLeftDown(intptr_t* handled, vCPoint point)
{
    if (!PassesGate(kMaskLeft) || !IsInsideFrame(point))
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchLeftDown(handled, local))
            return r;
        if (*handled)
            return 0;
    }
    // Presses have no top-modal exception.
    if (!HitTest(local))
        return 0;
    if (m_focsFlag)
        TakeFocus(1);
    int32_t r;
    const WidgetHook& pointer = m_hooks[kHookPointer];
    const WidgetHook& down = m_hooks[kHookLeftDown];
    if (pointer.callback) {
        s_pointerCapture = this;
        r = HookAs<WidgetPointerHookProc>(pointer)(pointer.context, this, handled, local, 0);
    } else if (down.callback) {
        r = HookAs<WidgetPointHookProc>(down)(down.context, this, handled, local);
    } else {
        r = OnLeftDown(handled, local);
    }
    if (r)
        return r;
    // A widget that takes the focus on a click takes the press, whatever its handler said.
    if (m_focsFlag && *handled == 0)
        *handled = reinterpret_cast<intptr_t>(this);
    return 0;
}

int32_t CWidget::DispatchLeftUp(intptr_t* handled, vCPoint point)
{
    if (!PassesGate(kMaskLeft))
        return 0;
    bool topModal = IsTopModal();
    if (!IsInsideFrame(point) && !topModal)
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchLeftUp(handled, local))
            return r;
        if (*handled)
            return 0;
    }
    if (!HitTest(local) && !topModal)
        return 0;
    const WidgetHook& hook = m_hooks[kHookLeftUp];
    if (hook.callback)
        return HookAs<WidgetPointHookProc>(hook)(hook.context, this, handled, local);
    return OnLeftUp(handled, local);
}

// The middle and right buttons: inside, children, hit test, then the hook or the handler.
#define PX_WIDGET_BUTTON_DISPATCH(Name, Bit, Hook, Handler)                                                            \
    int32_t CWidget::Name(intptr_t* handled, vCPoint point)                                                            \
    {                                                                                                                  \
        if (!PassesGate(Bit) || !IsInsideFrame(point))                                                                 \
            return 0;                                                                                                  \
        vCPoint local = ToLocal(point, m_frame);                                                                       \
        for (int32_t i = 0; i < m_children.GetCount(); ++i) {                                                          \
            if (int32_t r = m_children[i]->Name(handled, local))                                                       \
                return r;                                                                                              \
            if (*handled)                                                                                              \
                return 0;                                                                                              \
        }                                                                                                              \
        if (!HitTest(local))                                                                                           \
            return 0;                                                                                                  \
        const WidgetHook& hook = m_hooks[Hook];                                                                        \
        if (hook.callback)                                                                                             \
            return HookAs<WidgetPointHookProc>(hook)(hook.context, this, handled, local);                              \
        return Handler(handled, local);                                                                                \
    }

PX_WIDGET_BUTTON_DISPATCH(DispatchMiddleDown, kMaskMiddle, kHookMiddleDown, OnMiddleDown)
PX_WIDGET_BUTTON_DISPATCH(DispatchMiddleUp, kMaskMiddle, kHookMiddleUp, OnMiddleUp)
PX_WIDGET_BUTTON_DISPATCH(DispatchRightDown, kMaskRight, kHookRightDown, OnRightDown)
PX_WIDGET_BUTTON_DISPATCH(DispatchRightUp, kMaskRight, kHookRightUp, OnRightUp)

#undef PX_WIDGET_BUTTON_DISPATCH

int32_t CWidget::DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point)
{
    if (!PassesGate(kMaskWheel) || !IsInsideFrame(point))
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchWheel(handled, delta, local))
            return r;
        if (*handled)
            return 0;
    }
    if (!HitTest(local))
        return 0;
    // The hook takes the point before the delta; the handler the delta first.
    const WidgetHook& hook = m_hooks[kHookWheel];
    if (hook.callback)
        return HookAs<WidgetWheelHookProc>(hook)(hook.context, this, handled, local, delta);
    return OnWheel(handled, delta, local);
}

int32_t CWidget::FindWidgetAt(CWidget** result, vCPoint point)
{
    if (!m_visible || !m_active || !IsInsideFrame(point))
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        m_children[i]->FindWidgetAt(result, local);
        if (*result)
            return 0;
    }
    if (HitTest(local))
        *result = this;
    return 0;
}

int32_t CWidget::DispatchGesture(intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
{
    if (!m_visible || !m_active)
        return 0;
    const WidgetHook& hook = m_hooks[kHookGesture];
    if (phase == 0) {
        // A start: whoever takes it becomes the target of the later phases.
        s_gestureTarget = nullptr;
        if ((m_messageMask & kMaskGesture) == 0 || !IsInsideFrame(point))
            return 0;
        vCPoint local = ToLocal(point, m_frame);
        for (int32_t i = 0; i < m_children.GetCount(); ++i) {
            if (int32_t r = m_children[i]->DispatchGesture(handled, local, data, 0))
                return r;
            s_gestureTarget = HandledWidget(handled);
            if (*handled)
                return 0;
        }
        if (!HitTestAt(local))
            return 0;
        int32_t r = hook.callback ? HookAs<WidgetGestureHookProc>(hook)(hook.context, this, handled, local, data, 0)
                                  : OnGesture(handled, local, data, 0);
        if (r)
            return r;
        s_gestureTarget = HandledWidget(handled);
        return 0;
    }

    // Continuation: every visible active widget on the way sees it; only the target handles it.
    if (!s_gestureTarget)
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->DispatchGesture(handled, local, data, phase))
            return r;
        if (*handled)
            return 0;
    }
    if (s_gestureTarget != this)
        return 0;
    if (hook.callback)
        return HookAs<WidgetGestureHookProc>(hook)(hook.context, this, handled, local, data, phase);
    return OnGesture(handled, local, data, phase);
}

int32_t CWidget::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (!PassesGate(kMaskMessages))
        return 0;
    // The widget comes before its children: a non-zero answer hides the message from the subtree.
    const WidgetHook& hook = m_hooks[kHookMessage];
    int32_t r = hook.callback ? HookAs<WidgetMessageHookProc>(hook)(hook.context, this, id, sender, data, extra)
                              : OnCommand(id, sender, data, extra);
    if (r)
        return r;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t cr = m_children[i]->HandleMessage(id, sender, data, extra))
            return cr;
    }
    return 0;
}

int32_t CWidget::CallPointerHook(intptr_t* handled, vCPoint point, int32_t phase)
{
    const WidgetHook& hook = m_hooks[kHookPointer];
    if (!hook.callback)
        return 0;
    return HookAs<WidgetPointerHookProc>(hook)(hook.context, this, handled, point, phase);
}
