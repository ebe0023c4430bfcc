/*
 * Sends input to the right widget tree while modal backdrops are open, and runs a backdrop's
 * cursor widget and its pointer hit test. The modal stack is shared by the whole process: an event
 * given to a backdrop that is not on top goes to the top one, and otherwise continues into the
 * CWidget dispatch of its own tree. Points are converted to the modal backdrop's frame before they
 * cross over. A hooked pointer capture comes before the modal routing for left-button drags.
 * Cursor records hold the selectable widgets, of which one at a time is installed as m_cursor.
 */
#include <widgets/CBackdrop.h>

#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

namespace {

// The process-wide modal stack; the top is the last element. Main thread only.
vCArray<CBackdrop*>& ModalStack()
{
    static vCArray<CBackdrop*> stack { -1 };
    return stack;
}

// The top modal backdrop when it is another backdrop than self: a modal backdrop's own events go into
// its own tree (routing them to itself would never end).
CBackdrop* RouteTarget(const CBackdrop* self)
{
    // Null also stands for an empty stack, so callers read null as "handle it here". The top
    // backdrop gets null for itself, which ends the redirect after one hop.
    CBackdrop* top = CBackdrop::GetTopModalBackdrop();
    return top == self ? nullptr : top;
}

// The pointer capture when its pointer hook is set.
CWidget* HookedCapture()
{
    // A capture without the hook gives null, so its events take the normal modal or tree route.
    CWidget* capture = CWidget::GetPointerCapture();
    if (capture && capture->Hooks().GetHook(CWidget::kHookPointer))
        return capture;
    return nullptr;
}

// No widget of the modal backdrop took the press: the handled word is still 0, or names the modal
// backdrop itself (the widget dispatch lets a focusable widget claim any press it receives).
bool PressUnclaimed(intptr_t handled, const CBackdrop* modal)
{
    // If a child of the modal backdrop stored its own address here, the press counts as taken and
    // no press message is sent.
    return handled == 0 || handled == reinterpret_cast<intptr_t>(modal);
}

} // namespace

// --- Window mapping. ---

void CBackdrop::WindowToLocal(vCPoint& point)
{
    // A backdrop without a parent is the root, so its window coordinates are screen coordinates;
    // the three mappings below follow the same rule.
    if (m_parent)
        CWidget::WindowToLocal(point);
    else
        ScreenToLocal(point);
}

void CBackdrop::WindowToLocalRect(vCRect& rect)
{
    if (m_parent)
        CWidget::WindowToLocalRect(rect);
    else
        ScreenToLocalRect(rect);
}

void CBackdrop::LocalToWindow(vCPoint& point)
{
    if (m_parent)
        CWidget::LocalToWindow(point);
    else
        LocalToScreen(point);
}

void CBackdrop::LocalToWindowRect(vCRect& rect)
{
    if (m_parent)
        CWidget::LocalToWindowRect(rect);
    else
        LocalToScreenRect(rect);
}

// --- Focus. ---

void CBackdrop::SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify)
{
    // An invisible or inactive backdrop ignores the request and keeps its present focus child.
    if (!m_visible || !m_active)
        return;
    // The focus child is stored before the announcement, so code run by the announcement already
    // finds the new one.
    m_focusChild = child;
    AnnounceFocusChange(m_focused, focusWidget, notify);
}

// --- Modal stack. ---

CBackdrop* CBackdrop::GetTopModalBackdrop()
{
    vCArray<CBackdrop*>& stack = ModalStack();
    return stack.GetCount() > 0 ? stack[stack.GetCount() - 1] : nullptr;
}

int32_t CBackdrop::GetModalCount()
{
    return ModalStack().GetCount();
}

int32_t CBackdrop::PushModalWithMode(CBackdrop* backdrop, int32_t mode)
{
    if (!backdrop)
        return kResultBadArgument;
    // The mode belongs to the backdrop and not to its stack entry, so pushing it again with
    // another mode changes it for the earlier entry too.
    backdrop->SetModalMode(mode);
    // Duplicates are accepted: each push adds an entry, and PopModal takes away one at a time.
    if (ModalStack().Add(backdrop))
        return kResultOutOfMemory;
    SetTopModal(backdrop);
    return 0;
}

int32_t CBackdrop::PushModal(CBackdrop* backdrop)
{
    // In mode 0 the backdrops underneath pass their heartbeat to this one as well as their input.
    return PushModalWithMode(backdrop, 0);
}

int32_t CBackdrop::PushModalExclusive(CBackdrop* backdrop)
{
    return PushModalWithMode(backdrop, 1);
}

void CBackdrop::PopModal()
{
    // Only this backdrop's own entry leaves (the topmost one when it was pushed more than once):
    // popping through another backdrop would close a modal that is still open.
    vCArray<CBackdrop*>& stack = ModalStack();
    // With the stack A, B, A, a call on A leaves A, B and makes B the top.
    for (int32_t i = stack.GetCount() - 1; i >= 0; --i) {
        if (stack[i] == this) {
            stack.RemoveAt(i);
            break;
        }
    }
    // The top is announced again even when this backdrop had no entry.
    SetTopModal(GetTopModalBackdrop());
    if (stack.GetCount() == 0)
        stack.Truncate(0);
}

void CBackdrop::RemoveFromModalStack(CBackdrop* backdrop)
{
    vCArray<CBackdrop*>& stack = ModalStack();
    // Unlike PopModal this removes every entry of the backdrop: A, B, A becomes B. Walking down
    // from the end keeps RemoveAt from shifting entries that are still to be checked.
    for (int32_t i = stack.GetCount() - 1; i >= 0; --i) {
        if (stack[i] == backdrop)
            stack.RemoveAt(i);
    }
    SetTopModal(GetTopModalBackdrop());
    if (stack.GetCount() == 0)
        stack.Truncate(0);
}

// --- Dispatch. ---

PXMsgWord CBackdrop::PackPoint(vCPoint point)
{
    // y goes into the high 32 bits and x into the low ones. The casts through uint32_t stop a
    // negative x from spreading its sign over y: (-1, 2) becomes 0x00000002FFFFFFFF.
    uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(point.y)) << 32) | static_cast<uint32_t>(point.x);
    return static_cast<PXMsgWord>(word);
}

vCPoint CBackdrop::UnpackPoint(PXMsgWord word)
{
    uint64_t w = static_cast<uint64_t>(word);
    // Narrowing each half to 32 bits before the signed cast brings negative values back, so
    // 0xFFFFFFFF in the low half is x = -1 again.
    return { static_cast<int32_t>(static_cast<uint32_t>(w)), static_cast<int32_t>(static_cast<uint32_t>(w >> 32)) };
}

vCPoint CBackdrop::ConvertToModal(vCPoint point, CBackdrop* modal)
{
    // The screen is the frame both backdrops share. From there the point goes into the space of
    // the modal backdrop's parent, or into the backdrop's own space when it has no parent.
    LocalToScreen(point);
    if (CWidget* parent = modal->GetParent())
        parent->WindowToLocal(point);
    else
        modal->ScreenToLocal(point);
    return point;
}

int32_t CBackdrop::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->HandleMessage(id, sender, data, extra);
    return CWidget::HandleMessage(id, sender, data, extra);
}

int32_t CBackdrop::DispatchKeyDown(intptr_t* handled, int32_t key)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchKeyDown(handled, key);
    return CWidget::DispatchKeyDown(handled, key);
}

int32_t CBackdrop::DispatchKeyUp(intptr_t* handled, int32_t key)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchKeyUp(handled, key);
    return CWidget::DispatchKeyUp(handled, key);
}

int32_t CBackdrop::DispatchTimer(intptr_t* handled, intptr_t timer)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchTimer(handled, timer);
    return CWidget::DispatchTimer(handled, timer);
}

int32_t CBackdrop::DispatchHeartbeat()
{
    // An exclusive modal backdrop lets the trees under it keep their heartbeat.
    CBackdrop* top = RouteTarget(this);
    // Only mode 0 redirects the heartbeat; with any other mode this tree runs its own.
    if (top && top->GetModalMode() == 0)
        return top->DispatchHeartbeat();
    return CWidget::DispatchHeartbeat();
}

int32_t CBackdrop::DispatchMouseMove(intptr_t* handled, vCPoint point)
{
    // A drag comes before the modal stack, so the capturing widget keeps getting moves even when a
    // modal backdrop opens meanwhile. The hook gets the point in the widget's own coordinates,
    // with 1 for a move and 2 for a release.
    if (CWidget* capture = HookedCapture()) {
        vCPoint p = point;
        LocalToScreen(p);
        capture->WindowToLocal(p);
        return capture->CallPointerHook(handled, p, 1);
    }
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchMouseMove(handled, ConvertToModal(point, top));
    return CWidget::DispatchMouseMove(handled, point);
}

int32_t CBackdrop::DispatchLeftDown(intptr_t* handled, vCPoint point)
{
    // DispatchLeftUp gives the capturing widget its release; if that returns an error, the new
    // press is dropped.
    if (HookedCapture()) {
        // A press during a drag first ends the drag.
        if (int32_t r = DispatchLeftUp(handled, point))
            return r;
        SetPointerCapture(nullptr);
    }
    if (CBackdrop* top = RouteTarget(this)) {
        vCPoint p = ConvertToModal(point, top);
        int32_t r = top->DispatchLeftDown(handled, p);
        // The caller must pass a handled word that starts at 0, since a leftover value would look
        // like a claimed press. The message names this backdrop as sender and carries the point
        // already converted for the modal one.
        if (r == 0 && PressUnclaimed(*handled, top))
            return top->HandleMessage(kMsgModalLeftPress, reinterpret_cast<PXMsgWord>(this), PackPoint(p), 0);
        return r;
    }
    // Any capture without a hook is dropped before the dispatch, so one that a widget sets during
    // this press stays in place.
    SetPointerCapture(nullptr);
    return CWidget::DispatchLeftDown(handled, point);
}

int32_t CBackdrop::DispatchLeftUp(intptr_t* handled, vCPoint point)
{
    if (CWidget* capture = HookedCapture()) {
        vCPoint p = point;
        LocalToScreen(p);
        capture->WindowToLocal(p);
        // The capture is still set while the hook runs and is released afterwards whatever the
        // hook returns.
        int32_t r = capture->CallPointerHook(handled, p, 2);
        SetPointerCapture(nullptr);
        return r;
    }
    SetPointerCapture(nullptr);
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchLeftUp(handled, ConvertToModal(point, top));
    return CWidget::DispatchLeftUp(handled, point);
}

int32_t CBackdrop::DispatchMiddleDown(intptr_t* handled, vCPoint point)
{
    // Middle and right buttons don't look at the capture, so they neither end a drag nor reach its
    // hook.
    if (CBackdrop* top = RouteTarget(this)) {
        vCPoint p = ConvertToModal(point, top);
        int32_t r = top->DispatchMiddleDown(handled, p);
        if (r == 0 && PressUnclaimed(*handled, top))
            return top->HandleMessage(kMsgModalMiddlePress, reinterpret_cast<PXMsgWord>(this), PackPoint(p), 0);
        return r;
    }
    return CWidget::DispatchMiddleDown(handled, point);
}

int32_t CBackdrop::DispatchMiddleUp(intptr_t* handled, vCPoint point)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchMiddleUp(handled, ConvertToModal(point, top));
    return CWidget::DispatchMiddleUp(handled, point);
}

int32_t CBackdrop::DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point)
{
    // Only the point is converted; delta is a distance and does not depend on the frame.
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchWheel(handled, delta, ConvertToModal(point, top));
    return CWidget::DispatchWheel(handled, delta, point);
}

int32_t CBackdrop::DispatchRightDown(intptr_t* handled, vCPoint point)
{
    if (CBackdrop* top = RouteTarget(this)) {
        vCPoint p = ConvertToModal(point, top);
        int32_t r = top->DispatchRightDown(handled, p);
        if (r == 0 && PressUnclaimed(*handled, top))
            return top->HandleMessage(kMsgModalRightPress, reinterpret_cast<PXMsgWord>(this), PackPoint(p), 0);
        return r;
    }
    return CWidget::DispatchRightDown(handled, point);
}

int32_t CBackdrop::DispatchRightUp(intptr_t* handled, vCPoint point)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchRightUp(handled, ConvertToModal(point, top));
    return CWidget::DispatchRightUp(handled, point);
}

int32_t CBackdrop::DispatchGesture(intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
{
    if (CBackdrop* top = RouteTarget(this))
        return top->DispatchGesture(handled, ConvertToModal(point, top), data, phase);
    return CWidget::DispatchGesture(handled, point, data, phase);
}

// --- Cursors. ---

bool CBackdrop::IsRecordCursor(const CWidget* widget) const
{
    // SetCursorWidget uses this to tell a widget it must keep from one it has to delete.
    for (int32_t i = 0; i < m_cursorRecords.GetCount(); ++i) {
        if (m_cursorRecords[i].widget == widget)
            return true;
    }
    return false;
}

int32_t CBackdrop::AddCursor(CWidget* widget, vCPoint hotSpot)
{
    if (!widget)
        return kResultBadArgument;
    // On failure no record holds the widget, and it stays with the caller, as ReadData's clean-up
    // relies on.
    return m_cursorRecords.Add({ widget, hotSpot.x, hotSpot.y }) ? kResultOutOfMemory : 0;
}

int32_t CBackdrop::SetCursorWidget(CWidget* widget, vCPoint hotSpot)
{
    // A hidden cursor is made visible again on its way out, so a recorded widget hidden by
    // HideCursor shows when it is next selected. Setting the widget that is already installed does
    // not delete it.
    if (m_cursor) {
        // The whole area the cursor covers, whatever kind of widget it is: InvalidateAll would mark only
        // the children of a see-through widget, and the old cursor would stay on the screen.
        // The old cursor goes whatever happens here, so a lost area is left to the next full draw, and
        // showing a widget cannot fail.
        if (m_cursor->IsVisible())
            (void)m_cursor->InvalidateExtent(0);
        else
            (void)m_cursor->CWidget::SetVisible(1, 0);
        // The record's widget is kept for the next selection; a widget set directly dies here.
        if (m_cursor != widget && !m_cursor->IsPooled() && !IsRecordCursor(m_cursor))
            PXDelete(m_cursor);
        m_cursor = nullptr;
    }
    vCAppServices* app = GetGlobalApp();
    // Null removes the cursor widget and gives the pointer back to the application's cursor.
    if (!widget) {
        if (app)
            app->ShowCursor();
        return 0;
    }
    if (app)
        app->HideCursor();
    // The widget, its parent and the hot spot must all be set before MoveCursorToPointer, which
    // does nothing without m_cursor and subtracts the hot spot.
    m_cursor = widget;
    widget->SetParentRaw(this);
    m_cursorHotSpot = hotSpot;
    // The new cursor stays installed either way; the first failure is returned.
    int32_t result = widget->InvalidateExtent(0);
    int32_t moved = MoveCursorToPointer();
    return result ? result : moved;
}

int32_t CBackdrop::SelectCursor(int32_t index)
{
    if (index < 0 || index >= m_cursorRecords.GetCount())
        return kResultBadArgument;
    const CBackdropCursorRecord record = m_cursorRecords[index];
    return SetCursorWidget(record.widget, { record.hotX, record.hotY });
}

int32_t CBackdrop::SelectCursorById(uint32_t id)
{
    // The first record with the id wins; a later one with the same id can be reached only by
    // index. AddCursor refuses null, so the widgets need no check here.
    for (int32_t i = 0; i < m_cursorRecords.GetCount(); ++i) {
        if (m_cursorRecords[i].widget->GetID() == id)
            return SelectCursor(i);
    }
    return kResultBadArgument;
}

int32_t CBackdrop::SelectCursorByName(const vCString& name)
{
    // The first match wins here too. An unknown name is an error, which makes ReadData fail when
    // the default cursor is not among the records.
    for (int32_t i = 0; i < m_cursorRecords.GetCount(); ++i) {
        if (m_cursorRecords[i].widget->GetName() == name)
            return SelectCursor(i);
    }
    return kResultBadArgument;
}

int32_t CBackdrop::MoveCursorToPointer()
{
    // Having no host or no cursor widget counts as success, so a cursor can be selected before the
    // backdrop has a host.
    if (!m_host || !m_cursor)
        return 0;
    vCPoint p = m_host->GetPointerPosition();
    ScreenToLocal(p);
    // The hot spot, not the widget's corner, must lie on the pointer: with the pointer at (100,
    // 80) and a hot spot of (4, 2), the widget goes to (96, 78).
    p.x -= m_cursorHotSpot.x;
    p.y -= m_cursorHotSpot.y;
    return m_cursor->SetPositionPt(p, 1);
}

void CBackdrop::HideCursor()
{
    // The application's cursor is touched only when no cursor widget is installed; ShowCursor and
    // IsCursorVisible choose in the same way.
    if (m_cursor) {
        (void)m_cursor->SetVisible(0, 1); // hiding cannot fail; a failed redraw reports itself
    } else if (vCAppServices* app = GetGlobalApp()) {
        app->HideCursor();
    }
}

void CBackdrop::ShowCursor()
{
    if (m_cursor) {
        (void)m_cursor->SetVisible(1, 1); // showing cannot fail; a failed redraw reports itself
    } else if (vCAppServices* app = GetGlobalApp()) {
        app->ShowCursor();
    }
}

int32_t CBackdrop::IsCursorVisible()
{
    if (m_cursor)
        return m_cursor->IsVisible();
    vCAppServices* app = GetGlobalApp();
    // Without an application the cursor counts as visible.
    return app ? app->IsCursorVisible() : 1;
}

CWidget* CBackdrop::GetCursor(int32_t index) const
{
    if (index < 0 || index >= m_cursorRecords.GetCount())
        return nullptr;
    return m_cursorRecords[index].widget;
}

// --- Pointer tracking. ---

void CBackdrop::SetPointerTracking(int32_t on)
{
    // Both results are cleared on every call, so switching tracking on or off leaves no widget
    // from an earlier pass.
    m_pointerTracking = on;
    m_underPointer = nullptr;
    m_secondaryUnderPointer = nullptr;
}

namespace {

bool PointerShown()
{
    // A hook that returns zero hides the pointer for both getters, whatever the application says.
    if (gWidgetMainWindowHook && !gWidgetMainWindowHook())
        return false;
    vCAppServices* app = GetGlobalApp();
    return !app || app->IsCursorVisible();
}

} // namespace

CWidget* CBackdrop::GetVisibleWidgetUnderPointer() const
{
    // A hidden pointer only masks the result; the tracked widget stays stored and is returned
    // again once the pointer shows.
    return PointerShown() ? m_underPointer : nullptr;
}

CWidget* CBackdrop::GetVisibleSecondaryWidgetUnderPointer() const
{
    return PointerShown() ? m_secondaryUnderPointer : nullptr;
}

void CBackdrop::TrackPointer()
{
    if (!m_pointerTracking)
        return;
    // Cleared before the host check, so a backdrop that has lost its host does not keep an old
    // hit.
    m_underPointer = nullptr;
    m_secondaryUnderPointer = nullptr;
    if (!m_host)
        return;
    vCPoint p = m_host->GetPointerPosition();
    ScreenToLocal(p);
    // Under a modal backdrop the search runs in that backdrop's tree, but the hit is stored in
    // this one.
    if (CBackdrop* top = RouteTarget(this)) {
        if (CWidget* parent = top->GetParent())
            parent->BackdropToLocal(p);
        top->FindWidgetAt(&m_underPointer, p);
    } else {
        FindWidgetAt(&m_underPointer, p);
    }
    // A hit in another backdrop is also left with the main backdrop as its secondary widget. The
    // main backdrop's own TrackPointer clears that value, so it has to run before the others for
    // the value to last.
    if (m_underPointer && s_mainBackdrop && s_mainBackdrop != this)
        s_mainBackdrop->m_secondaryUnderPointer = m_underPointer;
}
