/*
 * Delivers pointer, key and text input to the views of one window. Pointer events arrive through a
 * static hook and pass to SendTouch, which picks a target at the start of a touch and sends the
 * later phases to it. The touch target and the first responder are plain pointers, each paired
 * with a weak life token, so a view that has been destroyed reads back as null.
 */
#include <ui/views/CViewWindow.h>

#include <ui/views/CViewRuntime.h>

#include <host/HostKeys.h>

CViewWindow::CViewWindow(CViewRuntime& runtime)
    : m_runtime(runtime)
{
    Hooks().SetPointerHook(&PointerHook, this);
}

CViewWindow::~CViewWindow() = default;

CView* CViewWindow::TouchTarget() const
{
    return m_touchLife.expired() ? nullptr : m_touchTarget;
}

bool CViewWindow::SendTouch(TouchPhase phase, vCPoint point)
{
    if (phase == TouchPhase::Began) {
        // Cleared before the checks, so after a refused press the later phases cannot reach the
        // previous target.
        m_touchTarget = nullptr;
        m_touchLife.reset();
        if (m_runtime.IsIgnoringInteraction())
            return false;
        CView* hit = HitTestView(point);
        if (!hit)
            return false;
        // Stored before the call, so the token already guards the target if TouchesBegan destroys
        // the view.
        m_touchTarget = hit;
        m_touchLife = hit->LifeToken();
        hit->TouchesBegan(hit->ConvertFrom(point, this));
        return true;
    }
    CView* target = TouchTarget();
    if (!target)
        return false;
    const vCPoint local = target->ConvertFrom(point, this);
    if (phase == TouchPhase::Moved) {
        target->TouchesMoved(local);
        return true;
    }
    // The touch is over before the view hears of it, so its handler may start another touch or
    // remove views without leaving an old target here.
    m_touchTarget = nullptr;
    m_touchLife.reset();
    if (phase == TouchPhase::Ended)
        target->TouchesEnded(local);
    else
        target->TouchesCancelled(local);
    return true;
}

int32_t CViewWindow::HitTest(vCPoint point)
{
    // While touches are held the window takes every press, so that none reaches the painting behind it.
    if (m_runtime.IsIgnoringInteraction())
        return 1;
    const CView* hit = HitTestView(point);
    // A hit on the window itself counts only if it has a background colour.
    return hit && (hit != this || BackgroundColour() != 0) ? 1 : 0;
}

int32_t CViewWindow::PointerHook(void* context, CWidget*, intptr_t* handled, vCPoint point, int32_t phase)
{
    auto* window = static_cast<CViewWindow*>(context);
    const TouchPhase touch = phase == 0 ? TouchPhase::Began : phase == 1 ? TouchPhase::Moved : TouchPhase::Ended;
    // A press that begins while touches are held (a document job, a screen change) starts nothing, on
    // the views or on the painting behind them: the window takes it to its end and does nothing with it.
    if (touch == TouchPhase::Began)
        window->m_swallowing = window->m_runtime.IsIgnoringInteraction();
    // The flag changes only at the start and end of a press, so a press begun while interaction
    // was ignored stays swallowed even if interaction resumes midway.
    if (window->m_swallowing) {
        if (touch == TouchPhase::Ended)
            window->m_swallowing = false;
        if (handled)
            *handled = reinterpret_cast<intptr_t>(window);
        return 0;
    }
    if (window->SendTouch(touch, point) && handled)
        *handled = reinterpret_cast<intptr_t>(window);
    return 0;
}

CView* CViewWindow::FirstResponder() const
{
    return m_responderLife.expired() ? nullptr : m_firstResponder;
}

void CViewWindow::SetFirstResponder(CView* view)
{
    CView* previous = FirstResponder();
    if (previous == view)
        return;
    // The new responder is in place before the old one is told, so ResponderLost already sees the
    // change.
    m_firstResponder = view;
    m_responderLife = view ? view->LifeToken() : std::weak_ptr<int>();
    if (auto* lost = dynamic_cast<CTextResponder*>(previous))
        lost->ResponderLost();
}

bool CViewWindow::SendKey(int32_t key, bool control, bool shift)
{
    // The shortcut never falls through to the responder: without a motion handler it is simply not
    // taken.
    if (control && (key == 'z' || key == 'Z')) {
        if (!m_motion)
            return false;
        m_motion(shift ? Motion::ShakeRedo : Motion::ShakeUndo);
        return true;
    }
    auto* responder = dynamic_cast<CTextResponder*>(FirstResponder());
    return responder && responder->ResponderKey(key);
}

bool CViewWindow::SendText(const std::u16string& text)
{
    auto* responder = dynamic_cast<CTextResponder*>(FirstResponder());
    return responder && responder->ResponderText(text);
}

bool CViewWindow::HasTextResponder() const
{
    return dynamic_cast<CTextResponder*>(FirstResponder()) != nullptr;
}

std::vector<ModalRecord> CViewWindow::AlertRecords() const
{
    std::vector<ModalRecord> alerts;
    for (const ModalRecord& record : m_modals) {
        if (record.kind == ModalKind::Alert)
            alerts.push_back(record);
    }
    return alerts;
}
