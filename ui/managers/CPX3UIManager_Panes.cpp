// The interface manager's floating panes: found and created by id, shown and toggled for the panel
// commands, retired when they close and deleted at the next idle, and hidden while a canvas touch lies
// in the rectangle they keep clear.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRBackdrop.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>

namespace {

// The panes the manager creates: the floating and pod colour pickers, the add-preset dialog, the brush
// size, the sample magnifier and the zoom indicator.
constexpr int32_t kCreatablePanes[] = { 122200, 122300, 128200, 150400, 150500, 150700 };
// Panes the panel commands name that no part of this program makes: their toggles do nothing.
constexpr int32_t kUnavailablePanes[] = { 109200, 119001, 118601, 112151, 112160, 124200, 112181, 128300 };

template<typename T, size_t N> bool Listed(const T (&list)[N], T value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

} // namespace

bool CPX3UIManager::IsCreatablePaneId(int32_t paneId)
{
    return Listed(kCreatablePanes, paneId);
}

bool CPX3UIManager::CanCreatePane(int32_t paneId) const
{
    return IsCreatablePaneId(paneId) && m_paneSet.factory;
}

CPX3Pane* CPX3UIManager::GetPane(int32_t paneId, vCCmdTarget* owner, int32_t create, int32_t createFlags)
{
    for (CPX3Pane* pane : m_paneSet.panes) {
        if (pane && pane->GetPaneID() == paneId)
            return pane;
    }
    return create ? CreatePane(paneId, owner, createFlags) : nullptr;
}

CPX3Pane* CPX3UIManager::CreatePane(int32_t paneId, vCCmdTarget* owner, int32_t createFlags)
{
    if (CPX3Pane* open = GetPane(paneId, owner, 0, 0))
        return open;
    if (!CanCreatePane(paneId))
        return nullptr;
    CPX3Pane* pane = m_paneSet.factory->NewPane(paneId, this);
    if (!pane)
        return nullptr;
    if (owner && owner != this && createFlags != 0)
        pane->SetOwner(owner);
    if (pane->CreatePane(owner, createFlags, 0, 0) || m_paneSet.panes.Add(pane)) {
        PXDelete(pane);
        return nullptr;
    }
    return pane;
}

int32_t CPX3UIManager::ShowPane(
    int32_t paneId, int32_t x, int32_t y, vCCmdTarget* owner, int32_t toggle, int32_t flag, int32_t createFlags)
{
    if (m_managers.panelStates)
        m_managers.panelStates->HideFocusPane();
    CPX3Pane* pane = GetPane(paneId, owner, 1, createFlags);
    if (!pane) {
        // A pane no part of this program makes (or that is not built yet) would fail on every press:
        // its toggle is logged once and does nothing, and its command is disabled in the menus.
        if (Listed(kUnavailablePanes, paneId) || (IsCreatablePaneId(paneId) && !m_paneSet.factory)) {
            bool logged = false;
            for (int32_t id : m_paneSet.loggedMissing)
                logged = logged || id == paneId;
            if (!logged) {
                (void)m_paneSet.loggedMissing.Add(paneId); // a list that cannot grow logs again next time
                LogError(kResultCreateFailure, AppText(ResourceIds::kTextPaneUnavailable));
            }
            return kResultOK;
        }
        ReportFailure(kResultCreateFailure, AppText(ResourceIds::kTextPaneUnavailable));
        return kResultOK;
    }
    vCCmdTarget* to = owner ? owner : this;
    int32_t result = kResultOK;
    if (pane->IsShown()) {
        if (toggle)
            result = pane->HidePane(1, flag, x, y);
    } else {
        result = pane->ShowPane(1, flag, x, y, to);
    }
    if (result)
        ReportFailure(kResultCreateFailure, AppText(ResourceIds::kTextPaneShowFailed));
    return kResultOK;
}

int32_t CPX3UIManager::HidePendingPane(int32_t flag)
{
    if (m_paneSet.pendingHideId != -1) {
        if (CPX3Pane* pane = GetPane(m_paneSet.pendingHideId, nullptr, 0, 0))
            (void)pane->HidePane(flag, 1, 0, 0); // a pane that does not hide stays as it is
    }
    m_paneSet.pendingHideId = -1;
    return kResultOK;
}

void CPX3UIManager::HideFocusPane()
{
    if (m_managers.panelStates)
        m_managers.panelStates->HideFocusPane();
}

int32_t CPX3UIManager::RetirePane(CPX3Pane* pane)
{
    bool removed = false;
    for (int32_t i = m_paneSet.panes.GetCount() - 1; i >= 0; --i) {
        if (m_paneSet.panes[i] == pane) {
            m_paneSet.panes.RemoveAt(i);
            removed = true;
        }
    }
    // A list that cannot grow leaves the pane unlisted (and alive) rather than deleting it under its caller.
    if (removed)
        (void)m_paneSet.retired.Add(pane);
    for (int32_t i = m_paneSet.hideList.GetCount() - 1; i >= 0; --i) {
        if (m_paneSet.hideList[i] && m_paneSet.hideList[i]->m_pPane == pane) {
            PXDelete(m_paneSet.hideList[i]);
            m_paneSet.hideList.RemoveAt(i);
        }
    }
    return kResultOK;
}

int32_t CPX3UIManager::DeleteRetiredPaneList()
{
    while (m_paneSet.retired.GetCount() > 0) {
        CPX3Pane* pane = m_paneSet.retired[0];
        m_paneSet.retired.RemoveAt(0);
        // Nothing keeps a pointer to a pane that goes.
        for (int32_t i = m_paneSet.touchHidden.GetCount() - 1; i >= 0; --i) {
            if (m_paneSet.touchHidden[i] == pane)
                m_paneSet.touchHidden.RemoveAt(i);
        }
        if (m_managers.panelStates)
            m_managers.panelStates->ForgetPane(pane);
        PXDelete(pane);
    }
    return kResultOK;
}

void CPX3UIManager::DeletePanes()
{
    ClearPaneHideList();
    for (CPX3Pane* pane : m_paneSet.panes)
        (void)m_paneSet.retired.Add(pane); // a list that cannot grow leaks the pane at exit rather than crash
    m_paneSet.panes.Truncate(0);
    (void)DeleteRetiredPaneList();
}

int32_t CPX3UIManager::QueuePaneHide(CPX3PanelHideData* record)
{
    if (!record)
        return kResultOK;
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(m_pBackdrop);
    CWidget* canvasView = backdrop ? backdrop->GetCanvasArea() : nullptr;
    if (!canvasView || !record->m_pPane) {
        PXDelete(record);
        return kResultOK;
    }
    const vCRect& bounds = canvasView->GetFrame();
    record->m_left = std::max(record->m_left, bounds.left);
    record->m_top = std::max(record->m_top, bounds.top);
    record->m_right = std::min(record->m_right, bounds.right);
    record->m_bottom = std::min(record->m_bottom, bounds.bottom);
    // A rectangle clipped away to nothing (or turned inside out) keeps nothing clear.
    if (record->m_left >= record->m_right || record->m_top >= record->m_bottom || m_paneSet.hideList.Add(record))
        PXDelete(record);
    return kResultOK;
}

int32_t CPX3UIManager::HidePanesAtPoint(int32_t x, int32_t y)
{
    // The panes stand in palette windows, never in popovers turned with the device: the point is tested
    // against each record's rectangle as it is.
    for (int32_t i = m_paneSet.hideList.GetCount() - 1; i >= 0; --i) {
        CPX3PanelHideData* record = m_paneSet.hideList[i];
        if (!record || x < record->m_left || x > record->m_right || y < record->m_top || y > record->m_bottom)
            continue;
        CWidget* widget = record->m_pPane ? record->m_pPane->GetPaneWidget() : nullptr;
        if (!widget)
            continue;
        (void)widget->SetVisible(0, 1); // hiding a widget cannot fail
        (void)m_paneSet.touchHidden.Add(record->m_pPane); // unlisted, it returns when its record is made again
        PXDelete(record);
        m_paneSet.hideList.RemoveAt(i);
    }
    return kResultOK;
}

int32_t CPX3UIManager::RestoreTouchHiddenPanes()
{
    for (CPX3Pane* pane : m_paneSet.touchHidden) {
        if (CWidget* widget = pane ? pane->GetPaneWidget() : nullptr)
            (void)widget->SetVisible(1, 1); // showing a widget cannot fail
    }
    ClearPaneHideList();
    if (m_pBackdrop)
        (void)m_pBackdrop->Update(); // a redraw that fails leaves the old picture until the next one
    return kResultOK;
}

void CPX3UIManager::ClearPaneHideList()
{
    for (CPX3PanelHideData* record : m_paneSet.hideList)
        PXDelete(record);
    m_paneSet.hideList.Truncate(0);
    m_paneSet.touchHidden.Truncate(0);
}
