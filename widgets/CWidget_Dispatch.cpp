// Message dispatch of CWidget: the dispatchers of every input kind, engine messages, hit search, focus on
// press, the pointer capture and the gesture target.
//
// Every dispatcher gets its point in this widget's parent space, converts it to local space for its
// children and its own handler, and returns 0 or the first non-zero result of a child, hook or handler.
// After each child a non-zero handled word ends the dispatch with 0 before the widget's own handler.
// Children are walked by index with the count read again each time, so a handler that removes widgets
// cannot make the walk read past the array.

#include <widgets/CWidget.h>

#include <optional>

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

template<typename Call> bool CWidget::WalkChildren(const intptr_t* handled, int32_t& result, Call call)
{
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (std::optional<int32_t> r = call(m_children[i])) {
            if (*r) {
                result = *r;
                return true;
            }
            if (*handled) {
                result = 0;
                return true;
            }
        }
    }
    return false;
}

template<typename ChildCall, typename OwnCall>
int32_t CWidget::DispatchPoint(
    intptr_t* handled, vCPoint point, uint32_t maskBit, ModalException modal, ChildCall child, OwnCall own)
{
    if (!PassesGate(maskBit))
        return 0;
    bool topModal = modal == ModalException::TopModalPasses && IsTopModal();
    if (!IsInsideFrame(point) && !topModal)
        return 0;
    vCPoint local = ToLocal(point, m_frame);
    int32_t result = 0;
    if (WalkChildren(handled, result, [&](CWidget* c) { return std::optional<int32_t>(child(c, local)); }))
        return result;
    if (!HitTest(local) && !topModal)
        return 0;
    return own(local);
}

template<typename Proc, typename Handler, typename... Args>
int32_t CWidget::HookOrHandler(int32_t index, Handler handler, Args... args)
{
    const WidgetHook& hook = m_hooks.Slot(index);
    if (hook.callback)
        return HookAs<Proc>(hook)(hook.context, this, args...);
    return handler();
}

int32_t CWidget::DispatchKeyDown(intptr_t* handled, int32_t key)
{
    return DispatchKey(handled, key, true);
}

int32_t CWidget::DispatchKeyUp(intptr_t* handled, int32_t key)
{
    return DispatchKey(handled, key, false);
}

int32_t CWidget::DispatchKey(intptr_t* handled, int32_t key, bool down)
{
    if (!PassesGate(kMaskKey))
        return 0;
    // Keys follow the focus path: only the focus child, where it sits in the array.
    int32_t result = 0;
    if (WalkChildren(handled, result, [&](CWidget* child) -> std::optional<int32_t> {
            if (child != m_focusChild)
                return std::nullopt;
            return down ? child->DispatchKeyDown(handled, key) : child->DispatchKeyUp(handled, key);
        }))
        return result;
    return HookOrHandler<WidgetKeyHookProc>(
        down ? kHookKeyDown : kHookKeyUp, [&] { return down ? OnKeyDown(handled, key) : OnKeyUp(handled, key); },
        handled, key);
}

int32_t CWidget::DispatchTimer(intptr_t* handled, intptr_t timer)
{
    if (!PassesGate(kMaskTimer))
        return 0;
    int32_t result = 0;
    if (WalkChildren(handled, result,
            [&](CWidget* child) { return std::optional<int32_t>(child->DispatchTimer(handled, timer)); }))
        return result;
    return HookOrHandler<WidgetTimerHookProc>(
        kHookTimer, [&] { return OnTimer(handled, timer); }, handled, timer);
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
    return HookOrHandler<WidgetHeartbeatHookProc>(kHookHeartbeat, [&] { return OnHeartbeat(); });
}

int32_t CWidget::DispatchMouseMove(intptr_t* handled, vCPoint point)
{
    return DispatchPoint(
        handled, point, kMaskPointerMove, ModalException::TopModalPasses,
        [&](CWidget* child, vCPoint local) { return child->DispatchMouseMove(handled, local); },
        [&](vCPoint local) {
            return HookOrHandler<WidgetPointHookProc>(
                kHookMouseMove, [&] { return OnMouseMove(handled, local); }, handled, local);
        });
}

int32_t CWidget::DispatchLeftDown(intptr_t* handled, vCPoint point)
{
    // Presses have no top-modal exception.
    return DispatchPoint(
        handled, point, kMaskLeft, ModalException::None,
        [&](CWidget* child, vCPoint local) { return child->DispatchLeftDown(handled, local); },
        [&](vCPoint local) { return OwnLeftDown(handled, local); });
}

int32_t CWidget::OwnLeftDown(intptr_t* handled, vCPoint local)
{
    // Taking the focus only moves the focus record (its notices report their own failures), so there is
    // nothing to stop the press for.
    if (m_focsFlag)
        (void)TakeFocus(1);
    int32_t r;
    const WidgetHook& pointer = m_hooks.Slot(kHookPointer);
    if (pointer.callback) {
        s_pointerCapture = this;
        r = HookAs<WidgetPointerHookProc>(pointer)(pointer.context, this, handled, local, 0);
    } else {
        r = HookOrHandler<WidgetPointHookProc>(
            kHookLeftDown, [&] { return OnLeftDown(handled, local); }, handled, local);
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
    return DispatchPoint(
        handled, point, kMaskLeft, ModalException::TopModalPasses,
        [&](CWidget* child, vCPoint local) { return child->DispatchLeftUp(handled, local); },
        [&](vCPoint local) {
            return HookOrHandler<WidgetPointHookProc>(
                kHookLeftUp, [&] { return OnLeftUp(handled, local); }, handled, local);
        });
}

// The middle and right buttons: inside, children, hit test, then the hook or the handler.
int32_t CWidget::DispatchButton(intptr_t* handled, vCPoint point, ButtonRoute route)
{
    return DispatchPoint(
        handled, point, route.maskBit, ModalException::None,
        [&](CWidget* child, vCPoint local) { return (child->*route.dispatch)(handled, local); },
        [&](vCPoint local) {
            return HookOrHandler<WidgetPointHookProc>(
                route.hook, [&] { return (this->*route.handler)(handled, local); }, handled, local);
        });
}

int32_t CWidget::DispatchMiddleDown(intptr_t* handled, vCPoint point)
{
    return DispatchButton(
        handled, point, { kMaskMiddle, kHookMiddleDown, &CWidget::DispatchMiddleDown, &CWidget::OnMiddleDown });
}

int32_t CWidget::DispatchMiddleUp(intptr_t* handled, vCPoint point)
{
    return DispatchButton(
        handled, point, { kMaskMiddle, kHookMiddleUp, &CWidget::DispatchMiddleUp, &CWidget::OnMiddleUp });
}

int32_t CWidget::DispatchRightDown(intptr_t* handled, vCPoint point)
{
    return DispatchButton(
        handled, point, { kMaskRight, kHookRightDown, &CWidget::DispatchRightDown, &CWidget::OnRightDown });
}

int32_t CWidget::DispatchRightUp(intptr_t* handled, vCPoint point)
{
    return DispatchButton(handled, point, { kMaskRight, kHookRightUp, &CWidget::DispatchRightUp, &CWidget::OnRightUp });
}

int32_t CWidget::DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point)
{
    // The hook takes the point before the delta; the handler the delta first.
    return DispatchPoint(
        handled, point, kMaskWheel, ModalException::None,
        [&](CWidget* child, vCPoint local) { return child->DispatchWheel(handled, delta, local); },
        [&](vCPoint local) {
            return HookOrHandler<WidgetWheelHookProc>(
                kHookWheel, [&] { return OnWheel(handled, delta, local); }, handled, local, delta);
        });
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
        int32_t r = HookOrHandler<WidgetGestureHookProc>(
            kHookGesture, [&] { return OnGesture(handled, local, data, 0); }, handled, local, data, 0);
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
    return HookOrHandler<WidgetGestureHookProc>(
        kHookGesture, [&] { return OnGesture(handled, local, data, phase); }, handled, local, data, phase);
}

int32_t CWidget::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (!PassesGate(kMaskMessages))
        return 0;
    // The widget comes before its children: a non-zero answer hides the message from the subtree.
    int32_t r = HookOrHandler<WidgetMessageHookProc>(
        kHookMessage, [&] { return OnCommand(id, sender, data, extra); }, id, sender, data, extra);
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
    const WidgetHook& hook = m_hooks.Slot(kHookPointer);
    if (!hook.callback)
        return 0;
    return HookAs<WidgetPointerHookProc>(hook)(hook.context, this, handled, point, phase);
}
