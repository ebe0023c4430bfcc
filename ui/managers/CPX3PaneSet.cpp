#include <ui/managers/CPX3PaneSet.h>

#include <app/CHCRBackdrop.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3UIManager.h>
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

CPX3PaneSet::CPX3PaneSet(CPX3UIManager& manager)
    : m_manager(manager)
{
}

bool CPX3PaneSet::IsCreatablePaneId(int32_t paneId)
{
    return Listed(kCreatablePanes, paneId);
}

bool CPX3PaneSet::CanCreatePane(int32_t paneId) const
{
    return IsCreatablePaneId(paneId) && m_factory;
}

CPX3Pane* CPX3PaneSet::GetPane(int32_t paneId, vCCmdTarget* owner, int32_t create, int32_t createFlags)
{
    for (CPX3Pane* pane : m_panes) {
        if (pane && pane->GetPaneID() == paneId)
            return pane;
    }
    return create ? CreatePane(paneId, owner, createFlags) : nullptr;
}

CPX3Pane* CPX3PaneSet::CreatePane(int32_t paneId, vCCmdTarget* owner, int32_t createFlags)
{
    if (CPX3Pane* open = GetPane(paneId, owner, 0, 0))
        return open;
    if (!CanCreatePane(paneId))
        return nullptr;
    CPX3Pane* pane = m_factory->NewPane(paneId, &m_manager);
    if (!pane)
        return nullptr;
    if (owner && owner != &m_manager && createFlags != 0)
        pane->SetOwner(owner);
    if (pane->CreatePane(owner, createFlags, 0, 0) || m_panes.Add(pane)) {
        PXDelete(pane);
        return nullptr;
    }
    return pane;
}

int32_t CPX3PaneSet::ShowPane(
    int32_t paneId, int32_t x, int32_t y, vCCmdTarget* owner, int32_t toggle, int32_t flag, int32_t createFlags)
{
    if (CPX3PanelStateManager* states = m_manager.GetPanelStates())
        states->HideFocusPane();
    CPX3Pane* pane = GetPane(paneId, owner, 1, createFlags);
    if (!pane) {
        // A pane no part of this program makes (or that is not built yet) would fail on every press:
        // its toggle is logged once and does nothing, and its command is disabled in the menus.
        if (Listed(kUnavailablePanes, paneId) || (IsCreatablePaneId(paneId) && !m_factory)) {
            LogMissingOnce(paneId);
            return kResultOK;
        }
        ReportFailure(kResultCreateFailure, m_manager.InterfaceText(ResourceIds::kTextPaneUnavailable));
        return kResultOK;
    }
    vCCmdTarget* to = owner ? owner : &m_manager;
    int32_t result = kResultOK;
    if (pane->IsShown()) {
        if (toggle)
            result = pane->HidePane(1, flag, x, y);
    } else {
        result = pane->ShowPane(1, flag, x, y, to);
    }
    if (result)
        ReportFailure(kResultCreateFailure, m_manager.InterfaceText(ResourceIds::kTextPaneShowFailed));
    return kResultOK;
}

void CPX3PaneSet::LogMissingOnce(int32_t paneId)
{
    for (int32_t id : m_loggedMissing) {
        if (id == paneId)
            return;
    }
    (void)m_loggedMissing.Add(paneId); // a list that cannot grow logs again next time
    LogError(kResultCreateFailure, m_manager.InterfaceText(ResourceIds::kTextPaneUnavailable));
}

int32_t CPX3PaneSet::HidePendingPane(int32_t flag)
{
    if (m_pendingHideId != -1) {
        if (CPX3Pane* pane = GetPane(m_pendingHideId, nullptr, 0, 0))
            (void)pane->HidePane(flag, 1, 0, 0); // a pane that does not hide stays as it is
    }
    m_pendingHideId = -1;
    return kResultOK;
}

void CPX3PaneSet::HideFocusPane()
{
    if (CPX3PanelStateManager* states = m_manager.GetPanelStates())
        states->HideFocusPane();
}

int32_t CPX3PaneSet::RetirePane(CPX3Pane* pane)
{
    bool removed = false;
    for (int32_t i = m_panes.GetCount() - 1; i >= 0; --i) {
        if (m_panes[i] == pane) {
            m_panes.RemoveAt(i);
            removed = true;
        }
    }
    // A list that cannot grow leaves the pane unlisted (and alive) rather than deleting it under its caller.
    if (removed)
        (void)m_retired.Add(pane);
    for (int32_t i = m_hideList.GetCount() - 1; i >= 0; --i) {
        if (m_hideList[i] && m_hideList[i]->m_pPane == pane) {
            PXDelete(m_hideList[i]);
            m_hideList.RemoveAt(i);
        }
    }
    return kResultOK;
}

int32_t CPX3PaneSet::DeleteRetiredPaneList()
{
    while (m_retired.GetCount() > 0) {
        CPX3Pane* pane = m_retired[0];
        m_retired.RemoveAt(0);
        // Nothing keeps a pointer to a pane that goes.
        for (int32_t i = m_touchHidden.GetCount() - 1; i >= 0; --i) {
            if (m_touchHidden[i] == pane)
                m_touchHidden.RemoveAt(i);
        }
        if (CPX3PanelStateManager* states = m_manager.GetPanelStates())
            states->ForgetPane(pane);
        PXDelete(pane);
    }
    return kResultOK;
}

void CPX3PaneSet::DeletePanes()
{
    ClearPaneHideList();
    for (CPX3Pane* pane : m_panes)
        (void)m_retired.Add(pane); // a list that cannot grow leaks the pane at exit rather than crash
    m_panes.Truncate(0);
    (void)DeleteRetiredPaneList();
}

int32_t CPX3PaneSet::QueuePaneHide(CPX3PanelHideData* record)
{
    if (!record)
        return kResultOK;
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(m_manager.GetMainBackdrop());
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
    if (record->m_left >= record->m_right || record->m_top >= record->m_bottom || m_hideList.Add(record))
        PXDelete(record);
    return kResultOK;
}

int32_t CPX3PaneSet::HidePanesAtPoint(int32_t x, int32_t y)
{
    // The panes stand in palette windows, never in popovers turned with the device: the point is tested
    // against each record's rectangle as it is.
    for (int32_t i = m_hideList.GetCount() - 1; i >= 0; --i) {
        CPX3PanelHideData* record = m_hideList[i];
        if (!record || x < record->m_left || x > record->m_right || y < record->m_top || y > record->m_bottom)
            continue;
        CWidget* widget = record->m_pPane ? record->m_pPane->GetPaneWidget() : nullptr;
        if (!widget)
            continue;
        (void)widget->SetVisible(0, 1); // hiding a widget cannot fail
        (void)m_touchHidden.Add(record->m_pPane); // unlisted, it returns when its record is made again
        PXDelete(record);
        m_hideList.RemoveAt(i);
    }
    return kResultOK;
}

int32_t CPX3PaneSet::RestoreTouchHiddenPanes()
{
    for (CPX3Pane* pane : m_touchHidden) {
        if (CWidget* widget = pane ? pane->GetPaneWidget() : nullptr)
            (void)widget->SetVisible(1, 1); // showing a widget cannot fail
    }
    ClearPaneHideList();
    if (CBackdrop* backdrop = m_manager.GetMainBackdrop())
        (void)backdrop->Update(); // a redraw that fails leaves the old picture until the next one
    return kResultOK;
}

void CPX3PaneSet::ClearPaneHideList()
{
    for (CPX3PanelHideData* record : m_hideList)
        PXDelete(record);
    m_hideList.Truncate(0);
    m_touchHidden.Truncate(0);
}

void CPX3PaneSet::BuildPaneAnchors(const vCRect& bounds, float scale)
{
    m_anchors.Truncate(0);
    const float s = scale;
    const float bottom = static_cast<float>(bounds.bottom);
    const float right = static_cast<float>(bounds.right);
    const auto trunc = [](float v) { return static_cast<int32_t>(v); };
    const int32_t top = trunc(bottom - 44.0f * s);
    const int32_t step = trunc(60.0f * s);
    const int32_t leftEdge = trunc(7.0f * s), leftFar = trunc(57.0f * s);
    const int32_t rightNear = trunc(right - 57.0f * s), rightFar = trunc(right - 7.0f * s);
    const PaneAnchor anchors[] = {
        { 112151, leftEdge, top, leftFar, bounds.bottom },
        { 112160, leftEdge + step, top, leftFar + step, bounds.bottom },
        { 119001, rightNear, top, rightFar, bounds.bottom },
        { 118601, rightNear - step, top, rightFar - step, bounds.bottom },
        { 124200, rightNear - 2 * step, top, rightFar - 2 * step, bounds.bottom },
        { 113001, rightNear - 3 * step, top, rightFar - 3 * step, bounds.bottom },
    };
    // An anchor the list cannot hold is skipped: its pane then rests where it was laid out.
    for (const PaneAnchor& anchor : anchors)
        (void)m_anchors.Add(anchor);
}
