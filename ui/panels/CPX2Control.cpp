/*
 * Ties a control object to an existing widget and turns the widget's hook calls into commands or
 * messages to an owner. Bind stores owner and widget, then BuildWidgets installs hooks with the
 * control as their context; the static hook functions cast that context back and call the shared
 * helpers. A button offers its pointer events to the owner first, and the answer 2 stops its own
 * handling. The fade state lives in a record in the widget's user slot 0: highlight calls set it
 * and the heartbeat hook advances it.
 */
#include <ui/panels/CPX2Control.h>

#include <app/CAppBase.h>
#include <app/CHCRApp.h>
#include <app/CUIManagerHost.h>
#include <foundation/CTimeStep.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CPX3UIManager.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

namespace {

// The interface manager that runs a control's command: the owner's when the owner is an interface
// object, else the application's, else the interface target.
CUIManagerHost* ManagerFor(vCCmdTarget* owner)
{
    // A null owner, or one of another class, makes the cast yield null, and the search moves on to
    // the application. The result can still be null, so callers test it.
    if (auto* object = dynamic_cast<CPX3UIBaseObject*>(owner)) {
        if (object->GetManager())
            return object->GetManager();
    }
    auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    if (CUIManagerHost* manager = app ? app->GetUIManager() : nullptr)
        return manager;
    return dynamic_cast<CUIManagerHost*>(GetUITarget());
}

// Takes a hook back off the widget when it is still the control's own.
void ClearHookOf(CWidget* widget, int32_t slot, const void* context)
{
    // Comparing the context keeps a hook that someone else has since put in the slot.
    if (widget->Hooks().GetHook(slot) && widget->Hooks().GetHookContext(slot) == context) {
        switch (slot) {
        case CWidget::kHookPointer:
            widget->Hooks().SetPointerHook(nullptr, nullptr);
            break;
        case CWidget::kHookRightDown:
            widget->Hooks().SetRightDownHook(nullptr, nullptr);
            break;
        case CWidget::kHookHeartbeat:
            widget->Hooks().SetHeartbeatHook(nullptr, nullptr);
            break;
        case CWidget::kHookLeftDown:
            widget->Hooks().SetLeftDownHook(nullptr, nullptr);
            break;
        default:
            break;
        }
    }
}

} // namespace

CPX2Control::~CPX2Control()
{
    // The widget can outlive the control, and a hook left behind would be called with a dangling
    // context. The widget itself is not deleted here.
    if (m_pWidget) {
        for (int32_t slot :
            { CWidget::kHookPointer, CWidget::kHookRightDown, CWidget::kHookHeartbeat, CWidget::kHookLeftDown })
            ClearHookOf(m_pWidget, slot, this);
    }
}

int32_t CPX2Control::Bind(CWidget* widget, vCCmdTarget* owner, int32_t a3, int32_t a4, int32_t controlId)
{
    // Refused before anything is stored, so a failed check leaves an earlier binding as it was.
    if (!widget || !owner)
        return kResultUnavailable;
    m_pOwner = owner;
    m_pWidget = widget;
    // -1 means "use the widget's own ID"; any other value is taken as given.
    m_controlId = controlId == -1 ? static_cast<int32_t>(widget->GetID()) : controlId;
    // Runs last because CPX2Button's version reads m_pWidget. If it fails, owner and widget stay
    // stored.
    return BuildWidgets(a3, a4);
}

int32_t CPX2Control::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    const int32_t result = OnControlMessage(id, sender, data, extra, set);
    // Folds the answer 2 into 0, so a caller sees it as plain success; other codes pass through
    // unchanged.
    return result == 2 ? 0 : result;
}

int32_t CPX2Control::BuildWidgets(int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::UpdateBackgroundImage(int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::ResetHighlight()
{
    return kResultOK;
}

int32_t CPX2Control::RefreshBackground(int32_t redraw)
{
    return UpdateBackgroundImage(redraw);
}

int32_t CPX2Control::SetHighlight(int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::EndHighlight()
{
    return kResultOK;
}

int32_t CPX2Control::SetEnabled(int32_t, int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::IsEnabled() const
{
    // A plain control has no disabled state; CPX2Button answers from its widget instead.
    return 1;
}

void CPX2Control::SetInactive()
{
    if (m_pWidget) {
        for (int32_t i = 0; i < m_pWidget->GetChildCount(); ++i)
            m_pWidget->GetChild(i)->SetActive(0);
        (void)m_pWidget->SetOpacity(static_cast<uint32_t>(m_inactiveOpacity), 0); // cannot fail
        m_pWidget->SetOpctFlag(1); // the hit alpha threshold: see-through pixels let touches pass
        // From here on a press goes to OnInactivePress instead of the pointer hook. Dropping the
        // heartbeat hook stops a button's fade from overwriting the opacity set above.
        ClearHookOf(m_pWidget, CWidget::kHookPointer, this);
        m_pWidget->Hooks().SetLeftDownHook(&CPX2Control::OnInactivePress, this);
        m_pWidget->Hooks().SetHeartbeatHook(nullptr, nullptr);
    }
    m_active = 0;
}

int32_t CPX2Control::OnControlMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::OnColourChanged(const uint32_t*, int32_t)
{
    return kResultOK;
}

int32_t CPX2Control::TellOwner(uint32_t id, PXMsgWord data)
{
    // The control passes itself as sender so that an owner with several controls can tell them
    // apart. Without an owner the answer is kResultOK, not 2, so callers carry on with their
    // default handling.
    return m_pOwner ? m_pOwner->OnMessage(id, reinterpret_cast<PXMsgWord>(this), data, 0, 1) : kResultOK;
}

bool CPX2Control::OfferPointer(CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind)
{
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    // Noted for each event kind, moves included, and before the owner has a chance to consume the
    // event.
    if (CUIManagerHost* manager = ManagerFor(m_pOwner))
        manager->NoteUserInteraction(1);
    // The owner gets a pointer to this local array (x, y, kind), valid only during the call; it
    // must copy what it wants to keep.
    int32_t event[3] = { point.x, point.y, kind };
    return TellOwner(ResourceIds::kMsgControlPointer, reinterpret_cast<PXMsgWord>(event)) == 2;
}

void CPX2Control::ClickAt(CWidget* widget, vCPoint point)
{
    // A release outside the widget, or over something lying in front of it, is no click.
    if (!IsOverWidget(widget, point))
        return;
    // A control with a command runs it and does not send kMsgControlClicked; -1 marks a control
    // without one.
    if (m_commandId != -1) {
        // A command that fails is told to the painter by the interface manager itself.
        if (CUIManagerHost* manager = ManagerFor(m_pOwner))
            (void)manager->ExecuteCommand(static_cast<uint32_t>(m_commandId), 0, 0, nullptr, 0);
        return;
    }
    int32_t at[2] = { point.x, point.y };
    (void)TellOwner(ResourceIds::kMsgControlClicked, reinterpret_cast<PXMsgWord>(at)); // a click has no answer
}

void CPX2Control::RightPress(CWidget* widget, intptr_t* handled, vCPoint point)
{
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    int32_t at[2] = { point.x, point.y };
    if (TellOwner(ResourceIds::kMsgControlRightPress, reinterpret_cast<PXMsgWord>(at)) == 2)
        return;
    // The platform never reports the button held, so there is no tracking loop: the release is where
    // the press was, unless the pointer has left the widget.
    vCPoint pointer = point;
    // The position is converted from window to widget pixels to match the press point. Without the
    // application object the press point itself is used.
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp())) {
        app->GetPointerPosition(pointer);
        widget->WindowToLocal(pointer);
    }
    if (!IsOverWidget(widget, pointer))
        return;
    int32_t released[2] = { pointer.x, pointer.y };
    (void)TellOwner(ResourceIds::kMsgControlRightRelease, reinterpret_cast<PXMsgWord>(released)); // no answer
}

bool CPX2Control::IsOverWidget(CWidget* widget, vCPoint point)
{
    // Right and bottom edges are exclusive: in a widget 40 wide, x = 39 is inside and x = 40 is
    // not.
    if (!widget || point.x < 0 || point.y < 0 || point.x >= widget->GetWidth() || point.y >= widget->GetHeight())
        return false;
    CWidget* root = widget->GetRoot();
    vCPoint at = point;
    // ChildAtPoint is asked in the root's own coordinates, so the point goes up to the backdrop
    // and then down into the root. When the widget is itself the root, the second step is skipped.
    widget->LocalToBackdrop(at);
    if (root != widget)
        root->ParentToLocal(at);
    CWidget* found = root->ChildAtPoint(at);
    // A widget with nothing in front of it counts as under the point even when its own hit test (a
    // see-through pixel) lets the point pass.
    return !found || found == widget || found->Ancestors().HasAncestor(widget) || found == root;
}

CTimeStep* CPX2Control::FadeRecord() const
{
    // Null without a widget, and also when slot 0 is empty or holds another type; callers take
    // null as "this control does not fade".
    return m_pWidget ? dynamic_cast<CTimeStep*>(m_pWidget->UserData().GetUserObject(0)) : nullptr;
}

int32_t CPX2Control::OnInactivePress(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    // The press is claimed even if the test below fails, so the handled value does not depend on
    // it.
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    if (!IsOverWidget(widget, point))
        return kResultOK;
    // Goes to the main backdrop rather than the owner, with the control as sender.
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        (void)main->HandleMessage(ResourceIds::kMsgControlInertPress, reinterpret_cast<PXMsgWord>(context), 0, 0);
    return kResultOK;
}

// --- CPX2Button. ---

CPX2Button::CPX2Button(float normalOpacity, float highlightOpacity, float fadeInterval)
    : m_normalOpacity(normalOpacity)
    , m_highlightOpacity(highlightOpacity)
    , m_fadeInterval(fadeInterval)
{
    // The normal opacity passed in is replaced in BuildWidgets by the widget's own when that is
    // below 255.
    m_kind = 1;
}

int32_t CPX2Button::BuildWidgets(int32_t, int32_t)
{
    // Hooks follow the widget's message mask and are set before the opacity test, so an opaque
    // button still takes clicks.
    if (m_pWidget->GetMessageMask() & CWidget::kMaskLeft)
        m_pWidget->Hooks().SetPointerHook(&CPX2Button::OnPointer, this);
    if (m_pWidget->GetMessageMask() & CWidget::kMaskRight)
        m_pWidget->Hooks().SetRightDownHook(&CPX2Button::OnRightButton, this);
    // A fully opaque button never fades.
    if (m_pWidget->GetOpacity() >= 255)
        return kResultOK;
    m_normalOpacity = static_cast<float>(m_pWidget->GetOpacity());
    // Made before the old record is deleted, so running out of memory leaves slot 0 untouched. The
    // pointer and right-button hooks are already in place by then.
    auto* record = PXNew<CTimeStep>(m_normalOpacity, m_normalOpacity, m_fadeInterval, 1.0f, 1);
    if (!record)
        return kResultOutOfMemory;
    (void)m_pWidget->UserData().DeleteUserObject(0); // an empty slot answers 2
    (void)m_pWidget->UserData().SetUserObject(0, record); // slot 0 always stores
    m_pWidget->Hooks().SetHeartbeatHook(&CPX2Button::OnHeartbeat, this);
    return kResultOK;
}

int32_t CPX2Button::ResetHighlight()
{
    // State 0 hands the opacity back to the heartbeat; the jump below puts it at normal at once,
    // without a fade.
    m_highlightState = 0;
    if (CTimeStep* record = FadeRecord()) {
        record->JumpTo(m_normalOpacity);
        (void)m_pWidget->SetOpacity(static_cast<uint32_t>(RoundHalfAway(m_normalOpacity)), 0); // cannot fail
    }
    return kResultOK;
}

int32_t CPX2Button::SetHighlight(int32_t on, int32_t apply)
{
    CTimeStep* record = FadeRecord();
    if (!record)
        return kResultOK;
    // Both 1 (held highlighted) and 2 (held normal) stop the heartbeat from retargeting the
    // record. With apply 0 the widget's opacity changes only when a later heartbeat sees that it
    // differs from the record.
    m_highlightState = on ? 1 : 2;
    record->JumpTo(on ? m_highlightOpacity : m_normalOpacity);
    if (apply)
        (void)m_pWidget->SetOpacity(static_cast<uint32_t>(RoundHalfAway(record->GetCurrent())), 1); // cannot fail
    return kResultOK;
}

int32_t CPX2Button::EndHighlight()
{
    // Changes only the state, not the opacity. With normal 128 and highlight 255 the widget stays
    // at 255 until the heartbeat retargets the record to 128 and steps it back.
    if (FadeRecord())
        m_highlightState = 0;
    return kResultOK;
}

int32_t CPX2Button::SetEnabled(int32_t enabled, int32_t apply, int32_t redraw)
{
    // Both sides are reduced to true or false, so any non-zero value counts as enabled. When
    // nothing changes there is no redraw either.
    if (!m_pWidget || (m_pWidget->IsActive() != 0) == (enabled != 0))
        return kResultOK;
    m_pWidget->SetActive(enabled ? 1 : 0);
    // Enabling releases the held state 2 that disabling sets through SetHighlight(0).
    if (enabled)
        (void)EndHighlight();
    else
        (void)SetHighlight(0, apply);
    if (redraw)
        (void)m_pWidget->Update(); // a failed redraw is repainted by the next one
    return kResultOK;
}

int32_t CPX2Button::IsEnabled() const
{
    return m_pWidget ? m_pWidget->IsActive() : 0;
}

int32_t CPX2Button::OnPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind)
{
    auto* button = static_cast<CPX2Button*>(context);
    if (button->OfferPointer(widget, handled, point, kind))
        return kResultOK;
    // Only the release (kind 2) can click; an owner that answered 2 has already ended the handling
    // above.
    if (kind == 2)
        button->ClickAt(widget, point);
    return kResultOK;
}

int32_t CPX2Button::OnRightButton(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    static_cast<CPX2Button*>(context)->RightPress(widget, handled, point);
    return kResultOK;
}

int32_t CPX2Button::OnHeartbeat(void* context, CWidget* widget)
{
    auto* button = static_cast<CPX2Button*>(context);
    CTimeStep* record = button->FadeRecord();
    if (!record)
        return kResultOK;
    float value = 0;
    if (button->m_highlightState != 0) {
        value = record->IsRunning() ? record->Step() : record->GetCurrent();
    } else {
        // The test avoids retargeting on each beat once the record already ends at the normal
        // opacity.
        if (record->GetEnd() != button->m_normalOpacity)
            record->Retarget(button->m_normalOpacity);
        value = record->Step();
    }
    const int32_t opacity = RoundHalfAway(value);
    // Compared as whole numbers, so a step too small to change the rounded value does not touch
    // the widget.
    if (opacity != static_cast<int32_t>(widget->GetOpacity()))
        (void)widget->SetOpacity(static_cast<uint32_t>(opacity), 1); // cannot fail
    return kResultOK;
}

// --- CPX3Control. ---

int32_t CPX3Control::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    const int32_t result = OnControlMessage(id, sender, data, extra, set);
    // Both 0 and 2 go on to the tint check, so a tint message still reaches OnColourChanged after
    // OnControlMessage answered 2. Other results end the handling here.
    if (result != 0 && result != 2)
        return result;
    if (id == ResourceIds::kMsgInterfaceTint && data) {
        // For this message data is the address of a packed colour. It is copied, and
        // OnColourChanged gets a pointer to the local copy, valid only during that call.
        const uint32_t packed = *reinterpret_cast<const uint32_t*>(data);
        return OnColourChanged(&packed, 0);
    }
    return kResultOK;
}
