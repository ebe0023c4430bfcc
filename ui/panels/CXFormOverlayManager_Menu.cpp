// The overlay's keys and its popup menu: apply, cancel, next and previous object, nudges, the mirror
// toggles and the resets.

#include <ui/panels/CXFormOverlayManager.h>

#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3MenuManager.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

namespace {

constexpr int32_t kKeyTab = 9;
constexpr float kNudge = 1.0f;
constexpr float kShiftNudge = 10.0f;

} // namespace

// --- Keys. ---

int32_t CXFormOverlayManager::KeyDownHook(void* context, CWidget*, intptr_t* handled, int32_t key)
{
    // The context must be the manager itself, as the cast takes it unchecked. Whether the key was
    // taken goes back through handled, not through the result, which stays 0.
    static_cast<CXFormOverlayManager*>(context)->OnKey(handled, key);
    return 0;
}

// Works on m_live and claims a key by storing m_pWidget in handled; while the overlay is not
// active for input, handled is left as it came.
void CXFormOverlayManager::OnKey(intptr_t* handled, int32_t key)
{
    if (!IsActiveForInput())
        return;
    bool taken = true;
    switch (key) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
        // An object that cannot move leaves the arrow keys unclaimed.
        if (!(m_live.nFlags & CXFormInfo::kMovable)) {
            taken = false;
            break;
        }
        const float step = ShiftHeld() ? kShiftNudge : kNudge;
        // Left and up are negative: Shift with the left key gives dx -10 and dy 0, the down key
        // alone dx 0 and dy 1.
        const float dx = key == kKeyLeft ? -step : key == kKeyRight ? step : 0.0f;
        const float dy = key == kKeyUp ? -step : key == kKeyDown ? step : 0.0f;
        m_live.ptPosition.x += dx;
        m_live.ptPosition.y += dy;
        // The corners hold positions of their own and must shift by the same step, or they would
        // no longer agree with ptPosition.
        for (vCRPoint& corner : m_live.aCorners) {
            corner.x += dx;
            corner.y += dy;
        }
        (void)CommitChanges(0, 1); // always 0
        break;
    }
    case kKeyTab: {
        // The target answers 8 or 9 by starting on its next or previous object, or ignores it.
        const bool back = ShiftHeld();
        // The current object is applied first, while m_live still describes it; only then is the
        // target asked to move on.
        Notify(kCodeApply, &m_live);
        Notify(back ? kCodePreviousObject : kCodeNextObject, &m_live);
        break;
    }
    case 3:
    case 13:
        Notify(kCodeApply, &m_live);
        EndTransform(m_pTarget, 1);
        break;
    case 26:
    case 27:
        CancelByUser();
        break;
    // Both letters are claimed even when the object has no mirror toggles, unlike the arrow keys
    // of an object that cannot move.
    case 'H':
    case 'h':
    case 'V':
    case 'v':
        if (m_live.nFlags & CXFormInfo::kMirrorToggles) {
            int32_t& mirror = (key == 'H' || key == 'h') ? m_live.nMirrorH : m_live.nMirrorV;
            // Swaps 0 and 1: 1 - 0 is 1, 1 - 1 is 0. FillMenu ticks the entry at exactly 1, so the
            // field must hold no other value.
            mirror = 1 - mirror;
            (void)CommitChanges(0, 1); // always 0
        }
        break;
    case 'Z':
    case 'z':
        // A plain Z stays unclaimed. With the shortcut key it runs the same CancelByUser as 26 and
        // 27; it is not a step by step undo.
        taken = ShortcutHeld();
        if (taken)
            CancelByUser();
        break;
    default:
        taken = false;
        break;
    }
    if (taken && handled)
        *handled = reinterpret_cast<intptr_t>(m_pWidget);
}

// --- The popup menu. ---

int32_t CXFormOverlayManager::ContextClickHook(void* context, CWidget*, intptr_t* handled, vCPoint point)
{
    static_cast<CXFormOverlayManager*>(context)->OnContextClick(handled, point);
    return 0;
}

void CXFormOverlayManager::OnContextClick(intptr_t* handled, vCPoint point)
{
    if (!IsActiveForInput())
        return;
    const int32_t handle = HitTest(point);
    // Claimed before the outcome is known: a click that ends the transform or finds no menu
    // manager counts as handled too.
    if (handled)
        *handled = reinterpret_cast<intptr_t>(m_pWidget);
    if (handle == kHandleNone) {
        EndTransform(m_pTarget, 1);
        PopModal();
        return;
    }
    std::vector<uint32_t> ids, checked, disabled;
    FillMenu(&ids, &checked, &disabled);
    if (!m_pMenus)
        return;
    std::vector<CPX3MenuEntry> list;
    list.reserve(ids.size());
    // The menu manager shows a group break as its own separator.
    for (uint32_t id : ids) {
        list.push_back(id == kEntryGroupBreak
                ? CPX3MenuEntry { vCString(), static_cast<int32_t>(ResourceIds::kMenuSeparator) }
                : CPX3MenuEntry { ShownInterfaceTextField(id, 0), static_cast<int32_t>(id) });
    }
    // info holds only pointers to the local vectors, so list, checked and disabled must stay alive
    // until ShowPopupMenu returns.
    CPX3MenuInfo info;
    info.m_pList = &list;
    info.m_nMenuId = kMenuId;
    info.m_pCheckedIds = &checked;
    info.m_pDisabledIds = &disabled;
    info.m_bStatesSupplied = 1;
    // The menu manager tells the painter of a menu it cannot show.
    (void)m_pMenus->ShowPopupMenu(&info, this);
}

void CXFormOverlayManager::FillMenu(
    std::vector<uint32_t>* ids, std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled) const
{
    // What the object allows comes from the starting record; what has changed comes from comparing
    // m_live with it.
    const uint32_t flags = m_start.nFlags;
    ids->push_back(kEntryApply);
    ids->push_back(kEntryCancel);
    int32_t entries = 0;
    if (flags & CXFormInfo::kMirrorToggles) {
        ids->push_back(kEntryGroupBreak);
        ids->push_back(kEntryMirrorH);
        ids->push_back(kEntryMirrorV);
        if (m_live.nMirrorH == 1)
            checked->push_back(kEntryMirrorH);
        if (m_live.nMirrorV == 1)
            checked->push_back(kEntryMirrorV);
        entries += 2;
    }
    const uint32_t affine = CXFormInfo::kMovable | CXFormInfo::kRotatable | CXFormInfo::kScalable;
    if (flags & affine)
        ids->push_back(kEntryGroupBreak);
    int32_t unchanged = 0;
    auto reset = [&](uint32_t flag, uint32_t id, bool same) {
        if (!(flags & flag))
            return;
        ids->push_back(id);
        ++entries;
        if (same) {
            disabled->push_back(id);
            ++unchanged;
        }
    };
    reset(CXFormInfo::kMovable, kEntryResetPosition,
        m_live.ptPosition.x == m_start.ptPosition.x && m_live.ptPosition.y == m_start.ptPosition.y);
    reset(CXFormInfo::kScalable, kEntryResetScale,
        m_live.ptScale.x == m_start.ptScale.x && m_live.ptScale.y == m_start.ptScale.y);
    reset(CXFormInfo::kRotatable, kEntryResetRotation, m_live.fRotation == m_start.fRotation);
    if (entries >= 2) {
        ids->push_back(kEntryGroupBreak);
        ids->push_back(kEntryResetAll);
        // Reset All needs two things to undo. A movable and scalable object without mirror toggles
        // has 2 entries: with only the position changed, 2 - 1 = 1 disables it; with both changed,
        // 2 - 0 = 2 enables it. The mirror entries add 2 and are not counted as unchanged, so with
        // them it stays enabled.
        if (entries - unchanged <= 1)
            disabled->push_back(kEntryResetAll);
    }
}

int32_t CXFormOverlayManager::OnMenuCommand(int32_t menuId, uint32_t command)
{
    if (menuId != kMenuId)
        return 0;
    // A choice that arrives after the transform ended changes nothing: no later target may pick up a
    // record changed on behalf of one that is gone.
    if (!m_pTarget || !m_pApply)
        return 2;
    // The command runs with m_nDimmed at 0, and the handles are refreshed with it at 0 again,
    // whatever the command left there; the earlier value returns only afterwards.
    const int32_t dimmed = m_nDimmed;
    m_nDimmed = 0;
    switch (command) {
    case kEntryApply:
        Notify(kCodeApply, &m_live);
        EndTransform(m_pTarget, 1);
        break;
    case kEntryCancel:
        CancelByUser();
        break;
    case kEntryMirrorH:
        m_live.nMirrorH = 1 - m_live.nMirrorH;
        (void)CommitChanges(0, 1); // always 0
        break;
    case kEntryMirrorV:
        m_live.nMirrorV = 1 - m_live.nMirrorV;
        (void)CommitChanges(0, 1); // as above
        break;
    case kEntryResetAll:
        // Copies the whole record, so the mirrors and corners go back too.
        m_live = m_start;
        (void)CommitChanges(0, 1); // as above
        break;
    case kEntryResetPosition:
        m_live.ptPosition = m_start.ptPosition;
        (void)CommitChanges(0, 1); // as above
        break;
    case kEntryResetScale:
        m_live.ptScale = m_start.ptScale;
        (void)CommitChanges(0, 1); // as above
        break;
    case kEntryResetRotation:
        m_live.fRotation = m_start.fRotation;
        (void)CommitChanges(0, 1); // as above
        break;
    default:
        break;
    }
    m_nDimmed = 0;
    UpdateHandles(1);
    m_nDimmed = dimmed;
    return 2;
}
