// Showing and hiding panes: the window fade on the pane widget's heartbeat, the snapshot transitions of
// panes inside another widget, focus panes (dimming the one below, modal while shown), keeping a window
// on the screen, and closing a hidden pane.
// The modal stack holds backdrops: a focus pane's entry is its own window's root backdrop. A pane inside
// another widget has no backdrop of its own and is never on the stack, nor is its transition widget, so
// nothing on the stack can be deleted under it.
#include <ui/panels/CPX3PaneBase.h>

#include <app/CPaletteWindow.h>
#include <app/CWindowBase.h>
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/CTimeStep.h>
#include <foundation/CTimeTrack.h>
#include <foundation/CursorShownGuard.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTransitionWidget.h>
#include <widgets/CWidget.h>

#include <algorithm>

namespace {

CPX3PanelStateManager* StatesOf(CPX3UIManager* manager)
{
    return manager ? manager->GetPanelStates() : nullptr;
}

void BringMainToFront()
{
    if (CMacWindow* main = GetMainWindow())
        (void)main->BringToFront(); // ordering views always answers 0
}

TransitionRenderProc RendererFor(int32_t style)
{
    switch (style) {
    case 0:
        return &TransitionSwirl;
    case 1:
        return &TransitionNoiseDissolve;
    default:
        return &TransitionCrossFade;
    }
}

} // namespace

void CPX3PaneBase::StartFade(float target, int32_t tag, int32_t immediate)
{
    CTimeStep* record = GetFadeRecord();
    if (!record)
        return;
    target = std::clamp(target, 0.0f, 1.0f);
    m_fadeTag = tag;
    record->Retarget(target);
    if (immediate) {
        record->JumpTo(target);
        if (m_pWindow)
            (void)m_pWindow->SetAlpha(target); // a view's alpha always takes the value
    } else {
        AskForHeartbeat(0.0);
    }
}

void CPX3PaneBase::PushPaneModal()
{
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    CBackdrop* own = m_pWindow ? m_pWindow->GetRoot() : nullptr;
    if (!main || !own)
        return;
    // A stack that cannot grow leaves the pane without modality; it still shows.
    (void)(m_exclusiveModal ? main->PushModalExclusive(own) : main->PushModal(own));
}

void CPX3PaneBase::PopPaneModal()
{
    if (CBackdrop* own = m_pWindow ? m_pWindow->GetRoot() : nullptr)
        own->PopModal();
}

int32_t CPX3PaneBase::AnimatePanes() const
{
    const CPX3UIManager* manager = GetManager();
    return manager ? manager->Options().AnimatePanes() : 1;
}

int32_t CPX3PaneBase::Show(int32_t animate, int32_t a2, int32_t a3, int32_t a4, vCCmdTarget* owner)
{
    if (m_focus && m_shown)
        return kResultOK;
    if (!m_pPaneWidget)
        return kResultNotFound;
    if (IsShown())
        return kResultOK;
    if (owner)
        SetOwner(owner);
    CPX3PanelStateManager* states = StatesOf(GetManager());
    if (m_focus && states)
        (void)states->BeginPaneFocus(this); // always 0
    if (m_pSkin)
        (void)ApplyPaneStyle();
    const int32_t shown = OnShow(0, a2, a3, a4);
    if (shown == 2)
        return kResultOK;
    if (shown)
        return shown;
    if (m_pLayout)
        (void)m_pLayout->InvalidateAll(0); // a failed redraw is repainted by the next one
    m_shown = 1;
    m_visible = 1;
    if (states)
        states->UnlistPane(this);
    if (!AnimatePanes() || !animate || m_popover) {
        StartFade(1.0f, 0, 1);
        m_fadeTag = -1;
        KeepOnScreen(0);
        (void)SavePanelState();
        if (m_focus)
            PushPaneModal();
        BringMainToFront();
        return OnShown();
    }
    if (m_pWindow) {
        StartFade(0.0f, -1, 1);
        if (m_focus)
            PushPaneModal();
        StartFade(1.0f, 0, 0);
        KeepOnScreen(0);
        (void)SavePanelState();
        return OnShown();
    }
    return ShowWithTransition();
}

int32_t CPX3PaneBase::Hide(int32_t animate, int32_t a2, int32_t a3, int32_t a4)
{
    PXDelete(m_pCursorShown);
    m_pCursorShown = nullptr;
    PXDelete(m_pCursorsHidden);
    m_pCursorsHidden = nullptr;
    if (!m_shown)
        return kResultOK;
    m_shown = 0;
    CPX3PanelStateManager* states = StatesOf(GetManager());
    if (m_focus && states)
        (void)states->EndPaneFocus(this); // always 0
    if (!m_pPaneWidget)
        return kResultNotFound;
    if (!IsShown()) {
        m_visible = 0;
        FinishHidden();
        return kResultOK;
    }
    m_visible = 0;
    TellBackbone(ResourceIds::kMsgPaneHiding, 1);
    if (states)
        states->UnlistPane(this);
    const int32_t hiding = OnHide(AnimatePanes() ? animate : 0, a2, a3, a4);
    if (hiding == 2)
        return kResultOK;
    if (hiding)
        return hiding;
    if (m_focus)
        PopPaneModal();
    if (!animate || !AnimatePanes()) {
        if (m_pWindow) {
            StartFade(0.0f, -1, 1);
        }
        (void)SavePanelState();
        const int32_t result = OnHiding(a3, a4);
        if (result == 3)
            return kResultOK;
        if (result)
            return result;
        (void)OnHidden();
        if (m_retireWhenHidden)
            ClosePane();
        return kResultOK;
    }
    if (m_pWindow) {
        const int32_t result = OnHiding(a3, a4);
        if (result == 3)
            return kResultOK;
        if (result)
            return result;
        StartFade(0.0f, 1, 0);
        return kResultOK;
    }
    return HideWithTransition(a3, a4);
}

void CPX3PaneBase::FinishHidden()
{
    (void)SavePanelState();
    (void)OnHidden();
    if (m_retireWhenHidden)
        ClosePane();
}

void CPX3PaneBase::OnFadeComplete()
{
    const int32_t tag = m_fadeTag;
    m_fadeTag = -1;
    if (tag == 0) {
        if (m_pWindow && m_frontOnShow)
            (void)m_pWindow->BringToFront(); // ordering views always answers 0
    } else if (tag == 1) {
        (void)SavePanelState();
        (void)OnHidden();
        if (m_retireWhenHidden) {
            ClosePane();
            return;
        }
    }
    BringMainToFront();
}

void CPX3PaneBase::ClosePane()
{
    if (vCCmdTarget* owner = GetOwner())
        (void)owner->OnMessage(ResourceIds::kMsgPaneClosed, reinterpret_cast<PXMsgWord>(this), m_paneId,
            m_paneId < 0 ? -1 : 0, 1); // a notice: the answer tells nothing
    if (m_pPaneWidget)
        m_pPaneWidget->Hooks().SetHeartbeatHook(nullptr, nullptr);
    if (GetManager())
        (void)GetManager()->Panes().RetirePane(this); // always 0
}

void CPX3PaneBase::KeepOnScreen(int32_t redraw)
{
    if (!m_pWindow || !m_pPaneWidget)
        return;
    const vCRect limits = MainViewPixels();
    const vCPoint at = m_pWindow->GetPosition();
    vCRect rect { at.x, at.y, at.x + m_pPaneWidget->GetWidth(), at.y + m_pPaneWidget->GetHeight() };
    if (rect.left >= limits.left && rect.top >= limits.top && rect.right <= limits.right
        && rect.bottom <= limits.bottom)
        return;
    int32_t x = rect.left;
    int32_t y = rect.top;
    if (rect.bottom > limits.bottom)
        y -= rect.bottom - limits.bottom;
    if (y < limits.top)
        y = limits.top;
    if (rect.right > limits.right)
        x -= rect.right - limits.right;
    if (x < limits.left)
        x = limits.left;
    (void)m_pWindow->SetPosition(x, y, redraw); // placing a view always answers 0
}

int32_t CPX3PaneBase::OnPaneHeartbeat(void* context, CWidget*)
{
    auto* pane = static_cast<CPX3PaneBase*>(context);
    CTimeStep* record = pane->GetFadeRecord();
    if (!record || !pane->m_pWindow)
        return kResultOK;
    const float value = record->IsRunning() ? record->Step() : record->GetCurrent();
    bool reachedEnd = false;
    if (value != pane->m_pWindow->GetAlpha()) {
        (void)pane->m_pWindow->SetAlpha(value); // a view's alpha always takes the value
        reachedEnd = value == record->GetEnd();
    } else {
        // A fade whose window already stands at its end (a pane hidden before the first heartbeat of
        // its fade-in) completes at once: otherwise it would never close.
        reachedEnd = pane->m_fadeTag != -1 && value == record->GetEnd();
    }
    if (reachedEnd)
        pane->OnFadeComplete();
    else if (pane->m_fadeTag != -1 || record->IsRunning())
        AskForHeartbeat(static_cast<double>(kFadeStepMs) / 1000.0); // the next step of the fade comes without input
    return kResultOK;
}

// --- Transitions of panes without their own window. ---

CTransitionWidget* CPX3PaneBase::MakeTransition(int32_t show)
{
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    auto* transition = main ? PXNew<CTransitionWidget>() : nullptr;
    if (!transition)
        return nullptr;
    if (show)
        transition->Hooks().SetKeyDownHook(&CPX3PaneBase::ClaimEvent, this);
    if (main->AddChild(transition, 0) != kResultOK) {
        PXDelete(transition);
        return nullptr;
    }
    vCRect rect = m_pPaneWidget->GetFrame();
    rect.left -= kTransitionMargin;
    rect.top -= kTransitionMargin;
    rect.right += kTransitionMargin;
    rect.bottom += kTransitionMargin;
    if (CWidget* parent = m_pPaneWidget->GetParent())
        parent->LocalToBackdropRect(rect);
    (void)transition->SetSize(rect.Width(), rect.Height(), 0); // a size always applies
    (void)transition->SetPosition(rect.left, rect.top, 0); // moving cannot fail
    transition->renderer = show ? RendererFor(m_transitionStyle) : &TransitionCrossFade;
    (void)transition->SetProgress(-1.0f, 0); // clears the picture
    if (transition->SetSnapshot(m_pPaneWidget, CTransitionWidget::kBefore) != kResultOK) {
        (void)main->RemoveChild(transition, 0); // removal always answers 0 and deletes it
        return nullptr;
    }
    return transition;
}

int32_t CPX3PaneBase::ShowWithTransition()
{
    CTransitionWidget* transition = MakeTransition(1);
    if (!transition) {
        (void)SavePanelState();
        return OnShown();
    }
    m_pTransition = transition;
    (void)transition->SetProgress(1.0f, 0); // a picture that cannot be made stays blank
    (void)transition->SetVisible(1, 0); // showing cannot fail
    (void)transition->UserData().SetUserValue(0, 1); // slot 0 always stores
    auto* track = PXNew<CTimeTrack>(1.0f, 0.0f, m_showSeconds * 1000.0f, 0.0f, CTimeTrack::kOnce, 1);
    if (!track) {
        EndTransition();
        (void)SavePanelState();
        return OnShown();
    }
    (void)transition->UserData().SetUserObject(0, track); // slot 0 always stores
    transition->Hooks().SetHeartbeatHook(&CPX3PaneBase::OnTransitionStep, this);
    AskForHeartbeat(0.0);
    return kResultOK;
}

int32_t CPX3PaneBase::HideWithTransition(int32_t a3, int32_t a4)
{
    CTransitionWidget* transition = MakeTransition(0);
    if (!transition)
        return kResultOK;
    m_pTransition = transition;
    (void)transition->SetProgress(0.0f, 0); // a picture that cannot be made stays blank
    (void)transition->SetVisible(1, 0); // showing cannot fail
    (void)transition->UserData().SetUserValue(0, 0); // slot 0 always stores
    auto* track = PXNew<CTimeTrack>(0.0f, 1.0f, m_hideSeconds * 1000.0f, 0.0f, CTimeTrack::kOnce, 1);
    if (!track) {
        EndTransition();
        FinishHidden();
        return kResultOK;
    }
    (void)transition->UserData().SetUserObject(0, track); // slot 0 always stores
    transition->Hooks().SetHeartbeatHook(&CPX3PaneBase::OnTransitionStep, this);
    (void)SavePanelState();
    const int32_t result = OnHiding(a3, a4);
    return result == 3 ? kResultOK : result;
}

void CPX3PaneBase::EndTransition()
{
    CTransitionWidget* transition = m_pTransition;
    m_pTransition = nullptr;
    if (!transition)
        return;
    transition->renderer = nullptr;
    (void)transition->SetProgress(-1.0f, 0); // clears the picture
    if (CWidget* parent = transition->GetParent())
        (void)parent->RemoveChild(transition, 1); // removal always answers 0 and deletes it
    else
        PXDelete(transition);
}

int32_t CPX3PaneBase::OnTransitionStep(void* context, CWidget* widget)
{
    auto* pane = static_cast<CPX3PaneBase*>(context);
    auto* transition = dynamic_cast<CTransitionWidget*>(widget);
    auto* track = transition ? dynamic_cast<CTimeTrack*>(transition->UserData().GetUserObject(0)) : nullptr;
    if (!track || transition != pane->m_pTransition)
        return kResultOK;
    const float progress = track->IsRunning() ? track->Evaluate() : track->GetTo();
    (void)transition->SetProgress(progress, 1); // a picture that cannot be made stays as it was
    const bool showing = transition->UserData().GetUserValue(0) == 1;
    if (showing && progress <= 0.0f) {
        pane->EndTransition();
        (void)pane->SavePanelState();
        (void)pane->OnShown();
    } else if (!showing && progress >= 1.0f) {
        pane->EndTransition();
        pane->FinishHidden();
    } else {
        AskForHeartbeat(static_cast<double>(kFadeStepMs) / 1000.0);
    }
    return kResultOK;
}

int32_t CPX3PaneBase::ClaimEvent(void*, CWidget* widget, intptr_t* handled, int32_t)
{
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    return kResultOK;
}
