/*
 * Drives the root widget of the main painting window: it places the canvas and transform-overlay
 * areas, holds the view steady through a resize, sets the window title and turns three-finger
 * gestures into brush-size changes, undo or redo. LayoutContent finds the canvas area and the
 * interface manager, and SetSize, OnHeartbeat and ToggleWindowSize skip the work that needs them
 * until it has run. View and tool state is not held here but asked for and changed through
 * backbone messages. A gesture enters at OnThreeFingerGesture, goes to DecideThreeFingerGesture
 * until its direction is known, then to StepBrushSize, all sharing one record and one timer.
 */
#include <app/CHCRBackdrop.h>

#include <app/CAppBase.h>
#include <app/CAppStartHost.h>
#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/CTransformOverlayHost.h>
#include <app/CUIManagerHost.h>
#include <foundation/CTimer.h>
#include <foundation/Rounding.h>
#include <foundation/StencilHooks.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kMinSizeStepMs = 21;
constexpr uint32_t kMaxSwipeMs = 989;
constexpr int32_t kMinSwipe = 30;
constexpr int32_t kDecideDistance = 10;
// Applied to half the distance moved, so two units of movement change the size by 0.005 and 400
// units span the full range 0..1. The minus sign makes a growing y shrink the brush.
constexpr float kSizePerHalfPixel = -0.005f;

// For example 5 gives 2 and -5 gives -3, where v / 2 would give -2.
int32_t FloorHalf(int32_t v)
{
    return v >> 1; // arithmetic shift: halves round toward minus infinity
}

void InterfaceText(uint32_t id, vCString& out)
{
    vCAppServices* app = GetGlobalApp();
    vCStringTable* table = app ? app->GetStringTable() : nullptr;
    if (!table) {
        out = vCStringTable::kErrorText;
        return;
    }
    vCStringTable::GetString(out, *table, id, 0);
}

// The cast gives null both when no target is set and when the target is of another type, so
// callers test the result.
CUIManagerHost* InterfaceTarget()
{
    return dynamic_cast<CUIManagerHost*>(GetUITarget());
}

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// The transform overlay the program handed to the application; null when there is none.
CTransformOverlayHost* TransformOverlay()
{
    auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    return app ? app->GetTransformOverlay() : nullptr;
}

} // namespace

CHCRBackdrop::CHCRBackdrop()
{
    SetPointerTracking(1);
}

CHCRBackdrop::~CHCRBackdrop()
{
    // The overlay's widget goes with this tree: the overlay lets go of it first.
    if (m_pOverlayArea) {
        // Detach only if the overlay still holds this tree's widget; it may have been attached to
        // another one since, and that attachment must stay.
        if (CTransformOverlayHost* overlay = TransformOverlay();
            overlay && overlay->GetOverlayWidget() == m_pOverlayArea)
            overlay->AttachOverlay(nullptr, nullptr, nullptr);
        m_pOverlayArea = nullptr;
    }
    m_pCanvasArea = nullptr;
    if (m_pUIManager && m_pUIManager->GetStencilObject())
        StencilReleaseStub();
    m_pUIManager = nullptr;
}

int32_t CHCRBackdrop::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    switch (id) {
    case ResourceIds::kMsgTitleChanged:
        // Updating the title cannot fail.
        (void)UpdateWindowTitle();
        return kResultOK;
    case ResourceIds::kMsgLighting:
        // A failed redraw is reported by the update itself and leaves only a stale image that the next
        // invalidation repaints.
        if (set)
            (void)Update();
        return kResultOK;
    case ResourceIds::kMsgTransformOverlayA:
    case ResourceIds::kMsgSizeChangeStarts:
    case ResourceIds::kMsgTransformOverlayB:
        // These go to the transform overlay, which answers each with 0.
        if (CTransformOverlayHost* overlay = TransformOverlay())
            return overlay->OnOverlayMessage(id, sender, data, extra, set);
        return kResultOK;
    default:
        return kResultOK;
    }
}

int32_t CHCRBackdrop::OnKeyDown(intptr_t*, int32_t)
{
    return kResultOK;
}

int32_t CHCRBackdrop::OnHeartbeat()
{
    if (m_pUIManager)
        m_pUIManager->DeleteRetiredPanes();
    return kResultOK;
}

// Half the parent's size, not its position, so the result is in the parent's own coordinates. The
// caller must have checked m_pCanvasArea; a canvas area without a parent gives 0, 0.
vCPoint CHCRBackdrop::CanvasParentCentre() const
{
    const CWidget* parent = m_pCanvasArea->GetParent();
    if (!parent)
        return {};
    const vCRect& frame = parent->GetFrame();
    return { FloorHalf(frame.right - frame.left), FloorHalf(frame.bottom - frame.top) };
}

// Keeps the same spot of the view at the centre. With a parent of 800 x 600 the centre is 400,
// 300; a view origin of 100, 50 gives d = 300, 250. Once the parent is 1000 x 700 the centre is
// 500, 350 and the origin is sent back as 200, 100.
int32_t CHCRBackdrop::SetSize(int32_t width, int32_t height, int32_t redraw)
{
    const int32_t w0 = GetWidth(), h0 = GetHeight();
    bool keep = false;
    vCPoint d;
    // CHCRApp::OpenMainWindow sizes the backdrop before LayoutContent has found the canvas area,
    // so that first call has no view to preserve.
    if ((w0 != 0 || h0 != 0) && m_pCanvasArea) {
        const vCPoint c = CanvasParentCentre();
        // The centre goes in as the last two values; the origin is read from the first two, which
        // stay 0 if nobody answers.
        int32_t record[4] = { 0, 0, c.x, c.y };
        QueryBackbone(ResourceIds::kMsgViewOrigin, Word(this), Word(record), 0);
        d = { c.x - record[0], c.y - record[1] };
        keep = true;
    }
    // This must come between the two centre readings: it is what changes the parent's frame. If it
    // fails, the view origin is left alone.
    if (int32_t r = CBackdrop::SetSize(std::max(width, 30), std::max(height, 30), 0))
        return r;
    if (keep) {
        const vCPoint c = CanvasParentCentre();
        vCPoint corner { c.x - d.x, c.y - d.y };
        NotifyBackbone(ResourceIds::kMsgViewOrigin, Word(this), Word(&corner), 0);
    }
    // The size is set whatever the redraw does: a failed one is reported by the update itself and leaves
    // only a stale image that the next invalidation repaints.
    if (redraw)
        (void)Update();
    // The size is noted only while the zoom flag is 0, so the interface manager keeps the unzoomed
    // size for ToggleWindowSize to return to.
    CMacWindow* main = GetMainWindow();
    if (m_pUIManager && main && main->GetZoomFlag() == 0)
        m_pUIManager->SetScreenSize(GetWidth(), GetHeight());
    return kResultOK;
}

int32_t CHCRBackdrop::DispatchLeftDown(intptr_t* handled, vCPoint point)
{
    return CBackdrop::DispatchLeftDown(handled, point);
}

// Expects the backdrop to be sized and attached to its window already. Any early return leaves the
// application's backdrop-ready flag unset by this call, and the caller must then detach the
// backdrop.
int32_t CHCRBackdrop::LayoutContent()
{
    NotifyBackbone(ResourceIds::kMsgWindowLaidOut, Word(this), 0, 0);
    m_pUIManager = InterfaceTarget();
    m_pCanvasArea = FindByID(kCanvasAreaId);
    if (!m_pCanvasArea)
        return kResultMissingWidget;
    CPositioner& positioner = m_pCanvasArea->GetPositioner();
    positioner.width = 1.0f;
    positioner.height = 1.0f;
    positioner.widthRelative = 1;
    positioner.heightRelative = 1;
    if (int32_t r = m_pCanvasArea->SetPosition(0, 0, 0))
        return r;
    m_pCanvasArea->SetObltFlag(1);
    m_pCanvasArea->AddMessageMask(0xFFFFFFFFu, 0);
    (void)GetPressGuards().Add(m_pCanvasArea); // short of memory the area goes unguarded, as before it was added

    CWidget* overlayArea = FindByID(kOverlayAreaId);
    if (!overlayArea)
        return kResultMissingWidget;
    // The overlay's area covers the canvas area, so that both share the view's coordinates.
    CPositioner& over = overlayArea->GetPositioner();
    over = positioner;
    if (int32_t r = overlayArea->SetPosition(0, 0, 0))
        return r;
    // The overlay takes the area and the handle images; a missing image leaves that handle undrawn
    // (the outline and the hit boxes stay).
    if (CTransformOverlayHost* overlay = TransformOverlay()) {
        // Remembered only when an overlay took the area, which is how the destructor knows there
        // may be something to detach.
        m_pOverlayArea = overlayArea;
        overlay->AttachOverlay(
            overlayArea, CImage::CreateFromRes(kHandleImageFirst), CImage::CreateFromRes(kHandleImageSecond));
    }
    (void)GetPressGuards().Add(overlayArea); // as above

    if (m_pUIManager && m_pUIManager->HasSettingsStore()) {
        SetFillColour(kCanvasSurround);
        if (int32_t r = InvalidateFrame(0))
            return r;
        SetFillImage(nullptr, 0);
        if (int32_t r = InvalidateFrame(1))
            return r;
    }
    // Last on purpose: CHCRApp::OpenRestartPainting does nothing while the backdrop is not ready,
    // so a painting is opened only into a finished layout.
    if (auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp()))
        app->SetBackdropReady(1);
    return kResultOK;
}

int32_t CHCRBackdrop::IsPointerOverCanvasArea()
{
    CWidget* under = GetWidgetUnderPointer();
    if (!under)
        return 0;
    if (under->GetID() == kCanvasAreaId)
        return 1;
    // The alternative area counts as canvas only while its user value 0 is non-zero.
    if (under->GetID() == kCanvasAreaAltId)
        return under->UserData().GetUserValue(0) != 0 ? 1 : 0;
    return 0;
}

int32_t CHCRBackdrop::UpdateWindowTitle()
{
    CMacWindow* main = GetMainWindow();
    if (!main)
        return kResultOK;
    // The document description lives with the documents, above this library: the start host asks.
    auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    CAppStartHost* startHost = app ? app->GetStartHost() : nullptr;
    vCString title;
    vCString name;
    if (startHost && startHost->GetDocumentName(this, name)) {
        // The painting's name exactly, an empty title for an empty name.
        title = name;
    } else {
        InterfaceText(ResourceIds::kTextApplicationName, title);
        if (CHCRApp::IsMissingText(title))
            title = u"Pinxora 4";
        // The name's last character gives way to the version text: "Pinxora 4" becomes "Pinxora "
        // before the suffix is added.
        if (!title.IsEmpty())
            title.Delete(title.Length() - 1, 1);
        vCString suffix;
        InterfaceText(ResourceIds::kTextVersion, suffix);
        title += suffix;
    }
    m_lastTitle = title;
    return main->WindowHook10(title);
}

// Zooms an unzoomed window, otherwise shrinks it back. A backdrop wider than 1024 returns to the
// noted size if that is smaller than the work area in both directions; otherwise it takes 90
// percent of its present size, at least 640 x 480. So 2000 x 1200 becomes 1800 x 1080, while 700 x
// 500 becomes 640 x 480.
int32_t CHCRBackdrop::ToggleWindowSize()
{
    CMacWindow* main = GetMainWindow();
    if (!main)
        return kResultOK;
    if (main->GetZoomFlag() == 0) {
        if (int32_t r = main->SetDisplayState(1, vCRPoint { -1.0f, -1.0f }, 0))
            return r;
        return UpdateWindowTitle();
    }
    const int32_t w = GetWidth(), h = GetHeight();
    int32_t nw = 0, nh = 0;
    bool fitted = false;
    if (w > 1024 && m_pUIManager) {
        const vCPoint screen = m_pUIManager->GetScreenSize();
        vCRect work;
        GetScreenWorkRect(work, 0);
        if (screen.x < work.right - work.left && screen.y < work.bottom - work.top) {
            nw = screen.x;
            nh = screen.y;
            fitted = true;
        }
    }
    if (!fitted) {
        nw = std::max(RoundHalfAway(static_cast<double>(w) * 0.9), 640);
        nh = std::max(RoundHalfAway(static_cast<double>(h) * 0.9), 480);
        if (w > 1024 && m_pUIManager)
            m_pUIManager->SetScreenSize(nw, nh);
    }
    if (int32_t r = main->SetDisplayState(6, vCRPoint { static_cast<float>(nw), static_cast<float>(nh) }, 0))
        return r;
    return UpdateWindowTitle();
}

// A foreign tag, a null stream or a failed read still answers OK and leaves the window's state
// word as it was.
int32_t CHCRBackdrop::ReadWindowState(uint32_t tag, vCStream* stream)
{
    if (tag != kWindowStateTag || !stream)
        return kResultOK;
    int32_t value = 0;
    if (stream->ReadLong(&value) != 0)
        return kResultOK;
    if (CMacWindow* main = GetMainWindow())
        main->SetDisplayStateWord(value);
    return kResultOK;
}

// Returns 0 both when decided and when still waiting, so the caller looks at s.decided. A movement
// of 6, 8 has length 10 and is still too short; 9, 8 is horizontal; 8, 8 is vertical, because a
// tie fails the strict comparison.
int32_t CHCRBackdrop::DecideThreeFingerGesture(int32_t x, int32_t y)
{
    SThreeFinger& s = m_ThreeFinger;
    const float distance = std::sqrt(static_cast<float>(x * x + y * y));
    if (distance <= static_cast<float>(kDecideDistance))
        return 0;
    if (std::abs(x) > std::abs(y)) {
        s.horizontal = 1;
        s.decided = 1;
        return 0;
    }
    QueryBackbone(ResourceIds::kMsgToolHasSize, Word(this), Word(&s.hasSize), 0);
    // A tool without a size leaves the gesture undecided, so later movement can still turn it into
    // a horizontal swipe.
    if (s.hasSize == 0)
        return 0;
    if (int32_t r = QueryBackbone(ResourceIds::kMsgToolSize, Word(this), Word(&s.currentSize), 0))
        return r;
    s.startSize = s.currentSize;
    s.lastPoint = { x, y };
    // Measuring from here keeps the distance spent on deciding from making the size jump at the
    // first step.
    s.startOffset = y;
    NotifyUI(ResourceIds::kMsgBrushSizePreview, Word(this), 1, 0);
    s.decided = 1;
    return 0;
}

int32_t CHCRBackdrop::StepBrushSize(int32_t x, int32_t y)
{
    SThreeFinger& s = m_ThreeFinger;
    // Worked out from the start size each time, so rounding does not add up over many steps. From
    // 0.5, a y 40 beyond the start offset gives q = 20 and a size of 0.4.
    const int32_t q = (y - s.startOffset) / 2;
    // size = start + q x (-0.005), single precision, limited to 0..1.
    float size = s.startSize + static_cast<float>(q) * kSizePerHalfPixel;
    size = std::clamp(size, 0.0f, 1.0f);
    s.currentSize = size;
    s.lastPoint = { x, y };
    struct {
        uint32_t property;
        float value;
    } record { kSizeProperty, size };
    if (int32_t r = NotifyBackbone(ResourceIds::kMsgProperty, Word(this), Word(&record), 0))
        return r;
    if (int32_t r = NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, Word(this), 0, 0))
        return r;
    // Restarted only after both messages succeeded; the next step waits kMinSizeStepMs from here.
    m_ThreeFinger.timer.Restart();
    return kResultOK;
}

// Phase 0 resets the record and phase 2 ends the gesture; movement is handled in every phase but
// 0, the last one included.
int32_t CHCRBackdrop::OnThreeFingerGesture(vCPoint, const CGestureData* data, int32_t phase)
{
    SThreeFinger& s = m_ThreeFinger;
    if (phase == 0) {
        s.decided = 0;
        s.horizontal = 0;
        m_ThreeFinger.timer.Restart();
        return kResultOK;
    }
    if (!data)
        return kResultOK;
    const int32_t x = RoundHalfAway(data->dx);
    const int32_t y = RoundHalfAway(data->dy);
    if (!s.decided) {
        if (int32_t r = DecideThreeFingerGesture(x, y))
            return r;
        if (!s.decided)
            return kResultOK;
    }
    // The horizontal test has to come first: hasSize is not queried for a swipe and may still hold
    // an earlier gesture's answer.
    if (!s.horizontal && s.hasSize != 0 && m_ThreeFinger.timer.GetElapsedMs() >= kMinSizeStepMs && y != s.lastPoint.y) {
        if (int32_t r = StepBrushSize(x, y))
            return r;
    }
    if (phase == 2) {
        if (s.horizontal) {
            // No size step restarts the timer during a swipe, so it still counts from phase 0 and
            // measures the whole gesture.
            if (m_ThreeFinger.timer.GetElapsedMs() <= kMaxSwipeMs && std::abs(x) > kMinSwipe) {
                if (CUIManagerHost* ui = InterfaceTarget()) {
                    vCCmdTarget* app = GetGlobalApp();
                    // The distance test has ruled out small values, so only the sign matters here:
                    // negative x undoes, positive x redoes.
                    if (int32_t r
                        = ui->ExecuteCommand(x <= -1 ? ResourceIds::kCmdUndo : ResourceIds::kCmdRedo, 0, 0, app, 0))
                        return r;
                }
            }
        } else if (s.hasSize != 0) {
            // Pairs with the preview switched on when the gesture was decided as vertical; an
            // undecided one has already returned above.
            NotifyUI(ResourceIds::kMsgBrushSizePreview, Word(this), 0, 0);
        }
    }
    return kResultOK;
}
