/*
 * Runs the overlay with which the user transforms an object on the canvas, and reports each step
 * to that object through a callback and a code. StartTransform needs an attached widget; it keeps
 * one copy of the record as the start and one as the live state, and CommitChanges sends the live
 * one out, letting the target correct it. A transform ends through EndTransform, which still calls
 * the target, or DropTarget, which does not. Being shown is separate from having a target, so
 * ShowOverlay can hide a transform and bring it back. Messages about tools, layers and commands
 * apply or cancel a running transform.
 */
#include <ui/panels/CXFormOverlayManager.h>

#include <app/CAppBase.h>
#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/ViewImages.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <cstring>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

void DeleteUnlessPooled(CImage*& image)
{
    // A pooled image is not this object's to delete; only the pointer to it is dropped.
    if (image && !image->IsPooled())
        PXDelete(image);
    image = nullptr;
}

// A colour channel 0..1 as 0..255, rounded half away from zero (NaN gives 0).
uint32_t Channel(float v)
{
    // Clamping comes after rounding, so a channel slightly out of range cannot spill into its
    // neighbour when the three are packed: 0.5 gives 128 and 1.2 gives 306, cut to 255.
    return static_cast<uint32_t>(std::clamp(RoundHalfAway(v * 255.0f), 0, 255));
}

// An owned copy of the bundle's picture of that name (null when it is missing or memory runs out): the
// overlay owns its handle images, the bundle's loader shares its own.
CImage* OwnedBundlePicture(const char* name)
{
    const ViewImage shared = ViewImageNamed(name);
    if (!shared)
        return nullptr;
    CImage* copy = PXNew<CImage>();
    void* from = nullptr;
    void* to = nullptr;
    // The shared picture is locked last in this chain, so whichever step fails, there is no lock
    // to undo on this path.
    if (!copy || copy->Create(shared->Width(), shared->Height()) != kResultOK
        || shared->LockPixels(&from) != kResultOK) {
        PXDelete(copy);
        return nullptr;
    }
    // Copied row by row because the two images may pad their rows differently. Each row moves only
    // its pixels, 4 bytes apiece, so a width of 30 copies 120 bytes whatever the row sizes are.
    bool copied = copy->LockPixels(&to) == kResultOK;
    for (int32_t y = 0; copied && y < shared->Height(); ++y)
        std::memcpy(static_cast<uint8_t*>(to) + static_cast<size_t>(y) * copy->GetRowBytes(),
            static_cast<const uint8_t*>(from) + static_cast<size_t>(y) * shared->GetRowBytes(),
            static_cast<size_t>(shared->Width()) * 4);
    // Unlocking pixels that were locked cannot fail.
    (void)shared->UnlockPixels();
    // The shared picture is unlocked by now on both paths; only the copy is left to dispose of.
    if (!copied) {
        PXDelete(copy);
        return nullptr;
    }
    (void)copy->UnlockPixels();
    return copy;
}

} // namespace

CXFormOverlayManager::CXFormOverlayManager() = default;

CXFormOverlayManager::~CXFormOverlayManager()
{
    // A drag may still have its modal entry on the backdrop, which would outlive this object;
    // without one the call does nothing.
    PopModal();
    DeleteUnlessPooled(m_pCornerImage);
    DeleteUnlessPooled(m_pEdgeImage);
    DeleteUnlessPooled(m_pCentreImage);
}

// --- Set-up. ---

void CXFormOverlayManager::AttachToWidget(CWidget* widget)
{
    m_pWidget = widget;
    if (!widget)
        return;
    // The overlay widget is a plain widget of the window's tree: it draws only through its draw hook
    // and hits everywhere while its opacity threshold word is non-zero. It stays visible so that its
    // hooks are reached; while no transform is shown it draws nothing and lets the pointer through.
    SetPointerTaking(false);
    (void)widget->SetVisible(1, 0); // always 0 for a widget
    // Every hook gets this object as its context, so it must live for as long as the widget can
    // call them. Right and middle presses share one handler.
    widget->Hooks().SetDrawHook(&DrawHook, this);
    widget->Hooks().SetKeyDownHook(&KeyDownHook, this);
    widget->Hooks().SetRightDownHook(&ContextClickHook, this);
    widget->Hooks().SetMiddleDownHook(&ContextClickHook, this);
    widget->Hooks().SetPointerHook(&TrackPointerHook, this);
    widget->Hooks().SetWheelHook(&WheelHook, this);
    widget->Hooks().SetHeartbeatHook(&HeartbeatHook, this);
    widget->Hooks().SetGestureHook(&GestureHook, this);
}

void CXFormOverlayManager::AttachOverlay(CWidget* widget, CImage* corner, CImage* edge)
{
    // With a null widget the two images are not taken over and remain the caller's.
    AttachToWidget(widget);
    if (widget)
        SetHandleImages(corner, edge, nullptr);
}

void CXFormOverlayManager::SetHandleImages(CImage* corner, CImage* edge, CImage* centre)
{
    // Takes ownership of the images that are not pooled. The handles are updated once while the
    // old images still exist and once with the new ones in place. A new image must not be one
    // already held, since the held ones are deleted first.
    UpdateHandles(0);
    DeleteUnlessPooled(m_pCornerImage);
    DeleteUnlessPooled(m_pEdgeImage);
    DeleteUnlessPooled(m_pCentreImage);
    m_pCornerImage = corner;
    m_pEdgeImage = edge;
    m_pCentreImage = centre;
    UpdateHandles(1);
}

void CXFormOverlayManager::LoadHandleImages()
{
    // A picture that could not be copied arrives as null, and the centre handle has none at all.
    SetHandleImages(OwnedBundlePicture("XFormCornerHandle"), OwnedBundlePicture("XFormEdgeHandle"), nullptr);
}

void CXFormOverlayManager::SetTintFromColour(uint32_t colour)
{
    const float r = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    const float b = static_cast<float>(colour & 0xFFu) / 255.0f;
    float h = 0.0f, l = 0.0f, s = 0.0f;
    // Keeps hue and saturation and fixes the lightness at 0.8, so dark and light interface colours
    // give equally light handles: pure red 0xFF0000 becomes 0xFF9999. A grey has no hue to keep
    // and takes the fixed grey instead.
    RGBToHLS(r, g, b, &h, &l, &s);
    uint32_t rgb = kGreyTint;
    if (s != 0.0f) {
        float r2 = 0.0f, g2 = 0.0f, b2 = 0.0f;
        HLSToRGB(h, 0.8f, s, &r2, &g2, &b2);
        rgb = (Channel(r2) << 16) | (Channel(g2) << 8) | Channel(b2);
    }
    // Only the colour is replaced; the top byte of the tint keeps its value.
    m_nTint = (m_nTint & 0xFF000000u) | rgb;
}

// --- Small helpers. ---

bool CXFormOverlayManager::IsActiveForInput() const
{
    // Pointer and key work needs a canvas and a widget on top of a shown transform.
    return m_nShown != 0 && m_pTarget && m_pApply && m_pCanvas && m_pWidget;
}

bool CXFormOverlayManager::IsActiveForMessages() const
{
    // False during a callback, so a message that the target itself causes there does not apply or
    // cancel the transform it is being told about.
    return m_nShown != 0 && m_pTarget && m_pApply && m_nInCallback == 0;
}

int32_t CXFormOverlayManager::IsShowing() const
{
    return m_nShown != 0 && m_pTarget && m_pApply ? 1 : 0;
}

void CXFormOverlayManager::SetPointerTaking(bool take)
{
    if (m_pWidget)
        m_pWidget->SetOpctFlag(take ? 1u : 0u);
}

void CXFormOverlayManager::TakeFocus()
{
    if (m_pWidget)
        (void)m_pWidget->TakeFocus(0); // moving the focus record cannot fail
}

void CXFormOverlayManager::ReleaseFocusToBackdrop()
{
    if (CBackdrop* backdrop = m_pWidget ? m_pWidget->GetBackdrop() : nullptr)
        (void)backdrop->TakeFocus(0); // as above
}

void CXFormOverlayManager::PushModal()
{
    // The result is remembered so that PopModal takes off an entry only when one was really
    // pushed.
    CBackdrop* backdrop = m_pWidget ? m_pWidget->GetBackdrop() : nullptr;
    // Short of memory the drag goes on without the modal entry: the pointer capture still routes it.
    m_drag.modal = backdrop && backdrop->PushModal(backdrop) == kResultOK;
}

void CXFormOverlayManager::PopModal()
{
    if (!m_drag.modal)
        return;
    // Cleared before the pop, so a second call finds nothing to do and cannot remove somebody
    // else's entry.
    m_drag.modal = false;
    if (CBackdrop* backdrop = m_pWidget ? m_pWidget->GetBackdrop() : nullptr)
        backdrop->PopModal();
}

// --- Notifying the target. ---

void CXFormOverlayManager::Notify(int32_t code, CXFormInfo* record)
{
    if (!m_pApply || !m_pTarget)
        return;
    m_nInCallback = 1;
    // Only the first notification of a run marks the drawn area for repainting; later ones find
    // the flag set and skip it until something clears it.
    if (!m_nDimmed) {
        InvalidateDrawn();
        m_nDimmed = 1;
    }
    (void)m_pApply(m_pTarget, m_nUserLow, m_nUserHigh, record, code); // the overlay ignores the answer
    m_nInCallback = 0;
}

void CXFormOverlayManager::NotifyChangeEnds()
{
    if (!m_nDimmed) {
        Notify(kCodeChangeEnds, &m_live);
        return;
    }
    // From here the callback is called directly, because Notify would set the flag just cleared.
    // The handles are refreshed first, so the target hears of the end with the overlay already up
    // to date.
    m_nDimmed = 0;
    UpdateHandles(1);
    if (!m_pApply || !m_pTarget)
        return;
    m_nInCallback = 1;
    (void)m_pApply(m_pTarget, m_nUserLow, m_nUserHigh, &m_live, kCodeChangeEnds); // as above
    m_nInCallback = 0;
}

void CXFormOverlayManager::ApplyOrCancel(int32_t apply)
{
    // The target is read again for EndTransform after the callback returns, since the callback may
    // have changed it.
    Notify(apply ? kCodeApply : kCodeCancel, &m_live);
    EndTransform(m_pTarget, 1);
}

void CXFormOverlayManager::CancelByUser()
{
    // The target gets the record as it was at the start. The live record is put back before
    // EndTransform because the release notice sends that one, and would otherwise hand over the
    // abandoned changes.
    Notify(kCodeCancel, &m_start);
    UpdateHandles(0);
    m_live = m_start;
    EndTransform(m_pTarget, 1);
}

void CXFormOverlayManager::InvalidateDrawn()
{
    // The corners mean something only after a drawing has recorded them.
    if (m_pCanvas && m_pWidget && m_bDrawnValid)
        InvalidateOverlay(m_aDrawnCorners);
}

// --- The transform. ---

void CXFormOverlayManager::StartTransform(CXFormInfo* record, XFormApplyProc callback, void* target, int64_t userValue)
{
    if (!record || !m_pWidget)
        return;
    uint32_t colour = 0;
    (void)QueryUI(ResourceIds::kMsgInterfaceTint, Word(this), Word(&colour), 0); // 0 stays when unanswered
    SetTintFromColour(colour);
    // The earlier transform ends before target and callback are replaced, so its release notice
    // still goes to its own target.
    if (m_pTarget)
        EndTransform(m_pTarget, 0);
    m_pTarget = target;
    SplitXFormUserValue(userValue, &m_nUserLow, &m_nUserHigh);
    m_pApply = callback;

    // Corners run from top left through top right and bottom right to bottom left, as bounds plus
    // position. Bounds (0, 0, 100, 50) at (20, 10) give (20, 10), (120, 10), (120, 60), (20, 60).
    // They are written into the caller's record too, before the copies are made.
    const vCRRect& b = record->rBounds;
    const vCRPoint& p = record->ptPosition;
    record->aCorners[0] = { b.left + p.x, b.top + p.y };
    record->aCorners[1] = { b.right + p.x, b.top + p.y };
    record->aCorners[2] = { b.right + p.x, b.bottom + p.y };
    record->aCorners[3] = { b.left + p.x, b.bottom + p.y };
    (void)NotifyBackbone(ResourceIds::kMsgTransformValue, Word(this),
        (record->nFlags & CXFormInfo::kNoMoveToolFlag) ? 0 : 1, 0); // a notice: nobody answers it
    m_start = *record;
    m_live = *record;
    SetPointerTaking(true);
    // Sent while nothing counts as shown yet, so IsShowing still answers 0 inside this callback.
    // The target may adjust the live record here; the start record keeps what was passed in.
    Notify(kCodeStarted, &m_live);
    m_nShown = 255;
    TakeFocus();
    // The start notice went through Notify, which set this flag; clearing it makes the next change
    // count as the first of a run.
    m_nDimmed = 0;
    (void)NotifyUI(ResourceIds::kMsgTransformShown, Word(this), 0, 0); // as above
    UpdateHandles(1);
    // When the button is still down from the press that led here, that press goes on as a drag,
    // provided the record may be moved.
    CAppBase* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    if (app && app->IsLeftButtonDown() && (m_live.nFlags & CXFormInfo::kMovable))
        CarryOnDrag();
}

void CXFormOverlayManager::EndTransform(void* target, int32_t redraw)
{
    // A second call after the target is gone ends here, so the ended notice and the focus change
    // are not repeated.
    if (!m_pWidget || !m_pTarget)
        return;
    UpdateHandles(0);
    // Cleared before the release notice, so messages caused by that callback find no transform to
    // end. The callback pointer may stay set, because each use of it tests the target as well.
    m_nShown = 0;
    if (target && target == m_pTarget)
        Notify(kCodeReleased, &m_live);
    // The callback may have started a transform of another object; that one stays.
    if (target && target == m_pTarget)
        m_pTarget = nullptr;
    (void)NotifyUI(ResourceIds::kMsgTransformEnded, Word(this), 0, 0); // a notice: nobody answers it
    ReleaseFocusToBackdrop();
    SetPointerTaking(false);
    if (redraw)
        (void)m_pWidget->Update(); // a failed redraw leaves a stale picture the next update mends
    m_bDrawnValid = false;
}

void CXFormOverlayManager::DropTarget(void* target)
{
    // A null or foreign target is ignored, so an object may call this without knowing whether it
    // is the one being transformed.
    if (!target || target != m_pTarget)
        return;
    // Nothing of the target is called any more: forget it before anything else runs.
    m_pTarget = nullptr;
    m_pApply = nullptr;
    PopModal();
    // A drag or gesture in progress is abandoned, as its next step would have no object to act on.
    m_drag.handle = kHandleNone;
    m_gesture.active = false;
    if (m_pCanvas && m_pWidget && m_bDrawnValid)
        InvalidateOverlay(m_aDrawnCorners);
    m_nShown = 0;
    m_bDrawnValid = false;
    if (!m_pWidget)
        return;
    (void)NotifyUI(ResourceIds::kMsgTransformEnded, Word(this), 0, 0); // as in EndTransform
    ReleaseFocusToBackdrop();
    SetPointerTaking(false);
}

void CXFormOverlayManager::ShowOverlay(int32_t show, int32_t redraw)
{
    if (!m_pCanvas || !m_pWidget)
        return;
    if (show) {
        // Acts only on a change, so showing twice notifies once. Target, callback and live record
        // survive the hiding and are simply picked up again.
        if (m_pTarget && m_pApply && m_nShown == 0) {
            if (auto* manager = dynamic_cast<CPX3UIManager*>(GetUITarget()))
                manager->Panes().HideFocusPane();
            m_nShown = 255;
            SetPointerTaking(true);
            m_nDimmed = 0;
            UpdateHandles(0);
            Notify(kCodeShownOrHidden, &m_live);
        }
    } else if (m_nShown != 0) {
        SetPointerTaking(false);
        UpdateHandles(0);
        // The target gets the same code for showing and hiding; as the state is changed before the
        // notice, IsShowing tells it which one happened.
        m_nShown = 0;
        m_bDrawnValid = false;
        Notify(kCodeShownOrHidden, &m_live);
    }
    if (redraw)
        (void)m_pWidget->Update(); // as in EndTransform
}

int32_t CXFormOverlayManager::CommitChanges(int32_t, int32_t redraw)
{
    // Snapping rounds the position to whole units, halves away from zero: 10.5 becomes 11 and
    // -10.5 becomes -11. It happens before the notice, so the target sees the snapped position.
    if (m_bSnap) {
        m_live.ptPosition.x = static_cast<float>(RoundHalfAway(m_live.ptPosition.x));
        m_live.ptPosition.y = static_cast<float>(RoundHalfAway(m_live.ptPosition.y));
    }
    const bool full = m_pTarget && m_pApply;
    if (full)
        InvalidateDrawn();
    UpdateHandles(0);
    // The target may write to the record it is given; this copy is how a correction is noticed.
    // The comparison is by bytes, so a difference without meaning costs no more than an extra
    // update.
    const CXFormInfo before = m_live;
    Notify(kCodeChanged, &m_live);
    if (std::memcmp(&before, &m_live, sizeof(CXFormInfo)) != 0) {
        // The target corrected the record: the handles follow the correction in the same commit.
        if (m_pTarget && m_pApply)
            InvalidateDrawn();
        UpdateHandles(0);
    }
    if (redraw && m_pWidget)
        (void)m_pWidget->Update(); // as in EndTransform
    m_ChangeTimer.Restart();
    return kResultOK;
}

// --- Messages. ---

int32_t CXFormOverlayManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    switch (id) {
    case ResourceIds::kMsgSelectTool:
        // Choosing another tool applies the transform. The move tool leaves it running, and so
        // does a selection sent by this object itself.
        if (static_cast<int32_t>(data) != kMoveToolId && m_nShown != 0 && m_pTarget && m_pApply
            && sender != Word(this)) {
            Notify(kCodeApply, &m_live);
            EndTransform(m_pTarget, 1);
        }
        return 0;
    case ResourceIds::kMsgCanvasChanged:
        // The canvas is only referred to, not owned; null makes IsActiveForInput false and
        // ShowOverlay do nothing.
        m_pCanvas = reinterpret_cast<CCanvas*>(data);
        return 0;
    // All of these end a running transform, since the layers or the command under it are about to
    // differ: a non-zero data or extra applies it, both zero cancel it.
    case ResourceIds::kMsgLayerStackChanged:
    case ResourceIds::kMsgLayerCurrentChanged:
    case ResourceIds::kMsgLayerVisibility:
    case ResourceIds::kMsgLayerGroupOpen:
    case ResourceIds::kMsgLayerLocked:
    case ResourceIds::kMsgLayerPositionLock:
    case ResourceIds::kMsgLayerPaintLock:
    case ResourceIds::kMsgLayerLockAll:
    case ResourceIds::kMsgCommandStart:
        if (set && IsActiveForMessages())
            ApplyOrCancel(data != 0 || extra != 0);
        return 0;
    case ResourceIds::kMsgInterfaceTint:
        // Data points to the new colour here; a mere query, with set at 0, changes nothing.
        if (set && data) {
            SetTintFromColour(*reinterpret_cast<const uint32_t*>(data));
            UpdateHandles(1);
        }
        return 0;
    case ResourceIds::kMsgMenuItemChosen:
        return OnMenuCommand(static_cast<int32_t>(sender), static_cast<uint32_t>(data));
    case ResourceIds::kMsgSizeChangeStarts:
        ShowOverlay(data != 0 || extra != 0, 0);
        return 0;
    case ResourceIds::kMsgTransformOverlayB:
        if (!set && data)
            *reinterpret_cast<int32_t*>(data) = IsShowing();
        return 0;
    case ResourceIds::kMsgTransformOverlayA:
        // Writes 0 only while a transform takes input; otherwise the asker's preset value stands.
        if (IsActiveForInput() && data)
            *reinterpret_cast<int32_t*>(data) = 0;
        return 0;
    case ResourceIds::kMsgLayerTextEdit:
        if (set && IsActiveForMessages()) {
            Notify(kCodeApply, &m_live);
            EndTransform(m_pTarget, 1);
        }
        return 0;
    case ResourceIds::kMsgTransformMode:
        // The mode is stored even with no transform running, so a later one finds it; the target
        // is told only when one is active.
        if (set)
            m_nMoveToolMode = static_cast<int32_t>(data);
        if (set && IsActiveForMessages()) {
            InvalidateDrawn();
            Notify(kCodeMoveToolMode, &m_live);
            UpdateHandles(1);
        }
        return 0;
    default:
        return 0;
    }
}
