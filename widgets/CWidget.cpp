#include <widgets/CWidget.h>

#include <foundation/ClampedElement.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/WidgetRects.h>

#include <algorithm>

using namespace WidgetRects;

WidgetMainWindowProc gWidgetMainWindowHook = nullptr;
WidgetDestroyProc gWidgetDestroyHook = nullptr;

CWidget::CWidget()
{
    SetType(kType);
}

CWidget::~CWidget()
{
    if (s_pointerCapture == this)
        s_pointerCapture = nullptr;
    // The gesture target and the top modal entry are compared by address; a later widget allocated at
    // the same address must not inherit them.
    if (s_gestureTarget == this)
        s_gestureTarget = nullptr;
    if (s_topModal == this)
        s_topModal = nullptr;
    // Every live backdrop forgets the widget (keyboard focus, widgets under the pointer, press guards)
    // whatever hook the window layer has installed, so no backdrop keeps a dangling record.
    CBackdrop::ForgetWidget(this);
    if (gWidgetDestroyHook)
        gWidgetDestroyHook(this);
    // The parent's focus chain must not lead to a dead widget (IsOnFocusPath walks it).
    if (m_parent)
        m_parent->ForgetFocusChild(this);
    (void)NotifyEffectsOfArea(this, m_frame); // a destructor has no one to report to
    DeleteChildren();
    m_effects.DeleteAll();
    m_userData.DeleteUserObjects();
}

// --- Handlers: every event declined. ---

int32_t CWidget::OnKeyDown(intptr_t*, int32_t)
{
    return 0;
}
int32_t CWidget::OnKeyUp(intptr_t*, int32_t)
{
    return 0;
}
int32_t CWidget::OnTimer(intptr_t*, intptr_t)
{
    return 0;
}
int32_t CWidget::OnHeartbeat()
{
    return 0;
}
int32_t CWidget::OnMouseMove(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnLeftDown(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnLeftUp(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnMiddleDown(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnMiddleUp(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnWheel(intptr_t*, vCPoint, vCPoint)
{
    return 0;
}
int32_t CWidget::OnRightDown(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnRightUp(intptr_t*, vCPoint)
{
    return 0;
}
int32_t CWidget::OnGesture(intptr_t*, vCPoint, const CGestureData*, int32_t)
{
    return 0;
}

// --- Message mask. ---

void CWidget::AddMessageMask(uint32_t bits, int32_t propagate)
{
    m_messageMask |= bits;
    if (propagate && m_parent)
        m_parent->AddMessageMask(bits, 1);
}

void CWidget::RemoveMessageMask(uint32_t bits)
{
    m_messageMask &= ~bits;
}

uint32_t CWidget::GetMessageMask() const
{
    return m_messageMask;
}

void CWidget::SetPropFlag(int32_t value, int32_t redraw)
{
    m_propFlag = value;
    (void)InvalidateFrame(redraw); // an area the dirty region cannot take is repainted by the next full draw
}

int32_t CWidget::GetPropFlag() const
{
    return m_propFlag;
}

// --- Properties. ---

int32_t CWidget::InvalidateWhole()
{
    if (IsPlain())
        return InvalidateAll(0);
    return InvalidateRect(LocalExtent(), 0);
}

int32_t CWidget::SetVisible(int32_t visible, int32_t redraw)
{
    int32_t value = visible ? 1 : 0;
    if (value != m_visible) {
        if (!value) {
            // Hiding: the area is marked while the widget still counts as visible.
            (void)NotifyEffectsOfArea(this, m_frame); // showing, hiding and fading never fail (see the header)
            (void)InvalidateWhole(); // an area the dirty region cannot take is repainted by the next full draw
            m_visible = 0;
        } else {
            m_visible = 1;
            (void)NotifyEffectsOfArea(this, m_frame); // showing, hiding and fading never fail (see the header)
            (void)InvalidateWhole(); // an area the dirty region cannot take is repainted by the next full draw
        }
    }
    return RedrawIfAsked(redraw);
}

void CWidget::SetActive(int32_t active)
{
    m_active = active;
}

int32_t CWidget::SetOpacity(uint32_t opacity, int32_t redraw)
{
    if (opacity != m_opacity) {
        m_opacity = opacity;
        if (m_visible) {
            (void)NotifyEffectsOfArea(this, m_frame); // showing, hiding and fading never fail (see the header)
            (void)InvalidateWhole(); // an area the dirty region cannot take is repainted by the next full draw
        }
    }
    return RedrawIfAsked(redraw);
}

void CWidget::SetSiprFlag(int32_t value)
{
    m_siprFlag = value;
}
void CWidget::SetOpctFlag(uint32_t value)
{
    m_opctFlag = value;
}
void CWidget::SetObltFlag(int32_t value)
{
    m_obltFlag = value;
}
void CWidget::SetMoveByCopyFlag(int32_t value)
{
    m_moveByCopyFlag = value;
}
void CWidget::SetFocsFlag(int32_t value)
{
    m_focsFlag = value;
}
int32_t CWidget::IsVisible() const
{
    return m_visible;
}
int32_t CWidget::IsActive() const
{
    return m_active;
}
uint32_t CWidget::GetOpacity() const
{
    return m_opacity;
}
int32_t CWidget::GetWidth() const
{
    return m_frame.right - m_frame.left;
}
int32_t CWidget::GetHeight() const
{
    return m_frame.bottom - m_frame.top;
}
uint32_t CWidget::GetOpctFlag() const
{
    return m_opctFlag;
}
int32_t CWidget::GetObltFlag() const
{
    return m_obltFlag;
}
int32_t CWidget::GetMoveByCopyFlag() const
{
    return m_moveByCopyFlag;
}
int32_t CWidget::GetFocsFlag() const
{
    return m_focsFlag;
}
int32_t CWidget::GetSiprFlag() const
{
    return m_siprFlag;
}

CBackdrop* CWidget::GetBackdrop()
{
    if (!m_parent)
        return AsBackdrop();
    return m_parent->GetBackdrop();
}

CBackdrop* CWidget::AsBackdrop()
{
    return nullptr;
}

CWidget* CWidget::GetRoot()
{
    CWidget* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

vCRect CWidget::LocalExtent() const
{
    return Offset(m_extent, -m_frame.left, -m_frame.top);
}

// --- Tree. ---

void CWidget::InvalidateChildArea(CWidget* child)
{
    if (!child->m_visible)
        return;
    // The child is in the tree by now, and a failure from InsertChild means "not added" (its caller may
    // delete the child), so an area the dirty region cannot take is left to the next full draw.
    if (child->IsPlain())
        (void)child->InvalidateAll(0);
    else
        (void)InvalidateRect(child->m_extent, 0);
}

void CWidget::ForgetFocusChild(const CWidget* child)
{
    if (child && m_focusChild == child)
        m_focusChild = nullptr;
}

int32_t CWidget::AddChild(CWidget* child, int32_t redraw)
{
    return InsertChild(child, 0, redraw);
}

int32_t CWidget::InsertChild(CWidget* child, int32_t index, int32_t redraw)
{
    if (!child)
        return kResultBadArgument;
    int32_t count = m_children.GetCount();
    if (index < 0)
        index = 0;
    if (index > count)
        index = count;
    if (m_children.InsertAt(index, child))
        return kResultOutOfMemory;
    child->m_parent = this;
    if (int32_t r = child->Layout(0)) {
        // Not added after all: the caller keeps (and may delete) the child, so it must not stay listed.
        m_children.RemoveAt(index);
        child->m_parent = nullptr;
        return r;
    }
    InvalidateChildArea(child);
    return RedrawIfAsked(redraw);
}

CWidget* CWidget::FindChildByName(const vCString& name)
{
    if (GetName() == name)
        return this;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (CWidget* found = m_children[i]->FindChildByName(name))
            return found;
    }
    return nullptr;
}

CWidget* CWidget::FindByID(uint32_t id)
{
    if (GetID() == id)
        return this;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (CWidget* found = m_children[i]->FindByID(id))
            return found;
    }
    return nullptr;
}

int32_t CWidget::IndexOfChild(const CWidget* child) const
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    return found == m_children.end() ? -1 : static_cast<int32_t>(found - m_children.begin());
}

CWidget* CWidget::GetFocusChild() const
{
    return m_focusChild;
}

int32_t CWidget::TakeFocus(int32_t notify)
{
    if (m_visible && m_active)
        SetFocusChild(this, this, notify);
    return 0;
}

int32_t CWidget::RequestFocus(int32_t notify)
{
    return TakeFocus(notify);
}

int32_t CWidget::GetChildCount() const
{
    return m_children.GetCount();
}

CWidget* CWidget::GetChild(int32_t index) const
{
    return ClampedElement(m_children, index);
}

int32_t CWidget::RedrawIfAsked(int32_t redraw, int32_t result)
{
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

int32_t CWidget::RemoveChild(CWidget* child, int32_t redraw)
{
    int32_t index = IndexOfChild(child);
    return index >= 0 ? RemoveChildAt(index, redraw) : RedrawIfAsked(redraw);
}

int32_t CWidget::RemoveChildAt(int32_t index, int32_t redraw)
{
    return DetachChildAt(index, redraw, true);
}

int32_t CWidget::DetachChildAt(int32_t index, int32_t redraw, bool destroy)
{
    if (index < 0 || index >= m_children.GetCount())
        return RedrawIfAsked(redraw);
    CWidget* child = m_children[index];
    vCRect extent = child->m_extent;
    int32_t wasVisible = child->m_visible;
    ForgetFocusChild(child);
    // Out of the array before it dies, so nothing reached from its destructor finds it among the children.
    m_children.RemoveAt(index);
    if (destroy)
        PXDelete(child);
    if (wasVisible)
        return InvalidateRect(extent, redraw);
    return RedrawIfAsked(redraw);
}

int32_t CWidget::RemoveChildByName(const vCString& name, int32_t redraw)
{
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i]->GetName() == name)
            return RemoveChildAt(i, redraw);
    }
    return RedrawIfAsked(redraw);
}

int32_t CWidget::RemoveChildByID(uint32_t id, int32_t redraw)
{
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i]->GetID() == id)
            return RemoveChildAt(i, redraw);
    }
    return RedrawIfAsked(redraw);
}

int32_t CWidget::RemoveAllChildren(int32_t redraw)
{
    // Every child goes even when marking one's area fails; the first failure is returned.
    int32_t first = 0;
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        int32_t r = RemoveChildAt(i, 0);
        if (!first)
            first = r;
    }
    return RedrawIfAsked(redraw, first);
}

int32_t CWidget::UnlinkChild(CWidget* child, int32_t redraw)
{
    int32_t index = IndexOfChild(child);
    return index >= 0 ? UnlinkChildAt(index, redraw) : RedrawIfAsked(redraw);
}

int32_t CWidget::UnlinkChildAt(int32_t index, int32_t redraw)
{
    return DetachChildAt(index, redraw, false);
}

CWidget* CWidget::ChildAtPoint(vCPoint point)
{
    if (!m_visible || !m_active)
        return nullptr;
    if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight())
        return nullptr;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CWidget* child = m_children[i];
        vCPoint local { point.x - child->m_frame.left, point.y - child->m_frame.top };
        if (CWidget* found = child->ChildAtPoint(local))
            return found;
    }
    return HitTest(point) ? this : nullptr;
}

int32_t CWidget::CountWidgets() const
{
    int32_t count = 1;
    for (int32_t i = 0; i < m_children.GetCount(); ++i)
        count += m_children[i]->CountWidgets();
    return count;
}

int32_t CWidget::Reparent(CWidget* newParent, int32_t redraw)
{
    if (!newParent)
        return kResultBadArgument;
    if (m_parent) {
        if (int32_t r = m_parent->UnlinkChild(this, 0))
            return r;
    }
    m_parent = nullptr;
    return newParent->AddChild(this, redraw);
}

int32_t CWidget::DetachFromParent(int32_t redraw)
{
    if (!m_parent)
        return 0;
    int32_t r = m_parent->UnlinkChild(this, redraw);
    m_parent = nullptr;
    return r;
}

int32_t CWidget::SendToBack(int32_t redraw)
{
    if (!m_parent)
        return 0;
    return m_parent->MoveChildToBack(m_parent->IndexOfChild(this), redraw);
}

int32_t CWidget::MoveChildToBack(int32_t index, int32_t redraw)
{
    if (index >= 0 && index < m_children.GetCount()) {
        CWidget* child = m_children[index];
        m_children.RemoveAt(index);
        // The array keeps its capacity on removal, so adding the pointer back cannot fail.
        (void)m_children.Add(child);
        InvalidateChildArea(child);
    }
    return RedrawIfAsked(redraw);
}

int32_t CWidget::ReservedA()
{
    return 0;
}

int32_t CWidget::ReservedB()
{
    return 0;
}

void CWidget::DeleteChildren()
{
    m_focusChild = m_focusChild == this ? this : nullptr;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        PXDelete(m_children[i]);
        m_children[i] = nullptr;
    }
    m_children.Truncate(0);
}

void CWidget::SetParentRaw(CWidget* parent)
{
    m_parent = parent;
}

// --- Focus. ---

void CWidget::SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify)
{
    if (!m_visible || !m_active)
        return;
    m_focusChild = child;
    if (m_parent)
        m_parent->SetFocusChild(this, focusWidget, notify);
}

int32_t CWidget::IsOnFocusPath()
{
    CWidget* w = GetRoot();
    // The chain cannot be longer than the tree is deep; the bound only guards against a malformed chain.
    for (int32_t steps = 0; w && steps < 100000; ++steps) {
        if (w == this)
            return 1;
        CWidget* next = w->m_focusChild;
        if (!next || next == w)
            return 0;
        w = next;
    }
    return 0;
}

void CWidget::AnnounceFocusChange(CWidget*& focusRecord, CWidget* widget, int32_t notify)
{
    if (widget == focusRecord)
        return;
    CWidget* previous = focusRecord;
    focusRecord = widget;
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return;
    // The focus has moved whatever the listeners answer; a failure is reported and the second notice
    // still goes out.
    if (int32_t r = app->BroadcastMessage(kMsgFocusLost, reinterpret_cast<PXMsgWord>(previous), 0, 0))
        ReportErrorCode(r);
    if (notify) {
        if (int32_t r = app->BroadcastMessage(kMsgFocusGained, reinterpret_cast<PXMsgWord>(widget), 0, 0))
            ReportErrorCode(r);
    }
}

// --- Coordinates. ---

void CWidget::LocalToParent(vCPoint& point) const
{
    point.x += m_frame.left;
    point.y += m_frame.top;
}

void CWidget::LocalToParentRect(vCRect& rect) const
{
    rect = Offset(rect, m_frame.left, m_frame.top);
}

void CWidget::ParentToLocal(vCPoint& point) const
{
    point.x -= m_frame.left;
    point.y -= m_frame.top;
}

void CWidget::ParentToLocalRect(vCRect& rect) const
{
    rect = Offset(rect, -m_frame.left, -m_frame.top);
}

void CWidget::WindowToLocal(vCPoint& point)
{
    if (!m_parent)
        return;
    m_parent->WindowToLocal(point);
    ParentToLocal(point);
}

void CWidget::WindowToLocalRect(vCRect& rect)
{
    if (!m_parent)
        return;
    m_parent->WindowToLocalRect(rect);
    ParentToLocalRect(rect);
}

void CWidget::LocalToWindow(vCPoint& point)
{
    if (!m_parent)
        return;
    LocalToParent(point);
    m_parent->LocalToWindow(point);
}

void CWidget::LocalToWindowRect(vCRect& rect)
{
    if (!m_parent)
        return;
    LocalToParentRect(rect);
    m_parent->LocalToWindowRect(rect);
}

void CWidget::BackdropToLocal(vCPoint& point) const
{
    if (!m_parent)
        return;
    m_parent->BackdropToLocal(point);
    ParentToLocal(point);
}

void CWidget::BackdropToLocalRect(vCRect& rect) const
{
    if (!m_parent)
        return;
    m_parent->BackdropToLocalRect(rect);
    ParentToLocalRect(rect);
}

void CWidget::LocalToBackdrop(vCPoint& point) const
{
    if (!m_parent)
        return;
    LocalToParent(point);
    m_parent->LocalToBackdrop(point);
}

void CWidget::LocalToBackdropRect(vCRect& rect) const
{
    if (!m_parent)
        return;
    LocalToParentRect(rect);
    m_parent->LocalToBackdropRect(rect);
}

// --- Hit testing. ---

int32_t CWidget::HitTest(vCPoint)
{
    return m_opctFlag != 0 ? 1 : 0;
}

int32_t CWidget::HitTestAt(vCPoint point)
{
    return HitTest(point);
}

int32_t CWidget::RenderShape(CImage*)
{
    return 0;
}

bool CWidget::IsInsideFrame(vCPoint point) const
{
    return point.x >= m_frame.left && point.x < m_frame.right && point.y >= m_frame.top && point.y < m_frame.bottom;
}
