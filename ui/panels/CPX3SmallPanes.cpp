/*
 * Shows three brief readouts over the painting: the brush size with a sample dab, the colour under
 * a finger, and the zoom. Each constructor switches the usual pane trimmings off, and
 * OnWidgetsCreated then looks up the widgets by id, so it has to run before anything is shown; a
 * text widget that is not found is skipped later. The size and zoom panes ask the backbone for a
 * starting value and afterwards follow pane messages, while the sample pane is moved by direct
 * calls. The zoom pane alone times itself, through a CTimer in its layout's user data and a
 * heartbeat hook that ends in Hide.
 */
#include <ui/panels/CPX3SmallPanes.h>

#include <app/CPaletteWindow.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <platform/PlatformHelpers.h>
#include <preview/CProxyCanvas.h>
#include <resources/ResourceIds.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CCoWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>

#include <new>
#include <string>

namespace {

// The settings every small pane shares.
void MakeSmall(int32_t& shadow, int32_t& titleBar, int32_t& focus, int32_t& titleRightButton, int32_t& closeButton)
{
    // The parameters are references to the pane's own members, so these zeros land in the pane
    // under construction.
    shadow = 0;
    titleBar = 0;
    focus = 0;
    titleRightButton = 0;
    closeButton = 0;
}

// Integer halves as the layouts are placed by.
int32_t Half(int32_t value)
{
    // Division truncates towards zero, so an odd size loses its half: 75 gives 37.
    return value / 2;
}

} // namespace

vCString PercentText(float factor)
{
    // Adding 0.5 before the truncating cast rounds positive factors to the nearest per cent: 1.257
    // becomes 126.2 and shows as 126. A negative factor would round wrongly this way, so ShowSize
    // raises it to 0 first and the zoom message handler drops it.
    const int32_t percent = static_cast<int32_t>(factor * 100.0f + 0.5f);
    vCString text;
    (void)text.SetFromUTF8(std::to_string(percent) + "%"); // short of memory the text is empty
    return text;
}

// --- Brush size. ---

CPX3BrushSize::CPX3BrushSize(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
{
    m_paneId = kPaneId;
    MakeSmall(m_shadow, m_titleBar, m_focus, m_titleRightButton, m_closeButton);
}

CPX3BrushSize::~CPX3BrushSize()
{
    m_pPreviewCanvas.reset();
}

int32_t CPX3BrushSize::OnWidgetsCreated(int32_t, int32_t)
{
    MakeUntouchable();
    m_pSizeText = dynamic_cast<CTxWidget*>(m_pLayout->FindByID(kSizeTextId));
    m_pPreview = m_pLayout->FindByID(kPreviewId);
    if (!m_pPreview)
        return kResultOK;
    // A canvas from an earlier call is released before the next one is made, so two never exist
    // for the same widget.
    m_pPreviewCanvas.reset();
    // The cast gives null when the target is missing or of another type; the canvas is then built
    // with a null renderer, and the result of Init decides whether it is used.
    auto* backbone = dynamic_cast<CHCRBackbone*>(GetBackboneTarget());
    std::unique_ptr<CProxyCanvas> canvas(new (std::nothrow) CProxyCanvas(backbone ? backbone->GetRenderer() : nullptr));
    // A preview that cannot start is dropped: the pane shows the size alone.
    if (canvas && canvas->Init() == kResultOK) {
        // Not found is accepted as well as success: the canvas is kept in both cases, and any
        // other result destroys it when the local pointer goes out of scope.
        const int32_t attached = canvas->AttachToWidget(m_pPreview);
        if (attached == kResultOK || attached == kResultNotFound)
            m_pPreviewCanvas = std::move(canvas);
    }
    return kResultOK;
}

void CPX3BrushSize::RenderPreview(int32_t redrawNow)
{
    // Without a composite image there is nothing to paint on yet, so the call is dropped and a
    // later size change tries again.
    if (!m_pPreviewCanvas || !m_pPreview || !m_pPreviewCanvas->GetCompositeImage())
        return;
    // A dab that cannot be painted (the painting's stroke still open, memory) leaves the last picture.
    (void)m_pPreviewCanvas->RenderBrushSizePreview(redrawNow);
}

int32_t CPX3BrushSize::GetDefaultPosition(vCRPoint* point, int32_t*)
{
    // Centres the pane on x = 160, whatever the view's real width: a pane 75 wide starts at 160 -
    // 37 = 123.
    point->x = 160.0f - static_cast<float>(Half(m_pLayout->GetWidth()));
    point->y = 10.0f;
    return 2;
}

int32_t CPX3BrushSize::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    // Preset to -1 so that an unanswered query passes on a definite value.
    int32_t toolId = -1;
    (void)QueryBackbone(ResourceIds::kMsgCurrentToolId, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&toolId), 0); // unanswered: the preview keeps no tool
    if (m_pPreviewCanvas)
        (void)m_pPreviewCanvas->OnMessage(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(this),
            static_cast<PXMsgWord>(toolId), 0, 1); // always 0
    // The tool has to reach the canvas before this, or the dab would be painted with the tool of
    // the previous showing.
    RenderPreview(0);
    ShowSize(-1.0f, 0);
    return kResultOK;
}

void CPX3BrushSize::ShowSize(float size, int32_t redraw)
{
    if (!m_pSizeText)
        return;
    // -1.0 is exact in a float, so comparing with == is reliable here. The query writes its answer
    // over the local copy, and a value still negative afterwards is shown as 0.
    if (size == -1.0f)
        (void)QueryBackbone(ResourceIds::kMsgToolSize, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&size), 0); // unanswered, the size stays -1 and shows as 0 %
    (void)m_pSizeText->SetText(PercentText(size < 0.0f ? 0.0f : size), 1, redraw); // a failed set keeps the text
}

int32_t CPX3BrushSize::OnPaneMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    // Properties that arrive while the pane is hidden are ignored; OnShow asks for the current
    // size anyway.
    if (id == ResourceIds::kMsgProperty && data && IsShown()) {
        // The data is a pair of 32-bit words: the property id, then the value, whose bits are read
        // as a float when the id is the size.
        const auto* value = reinterpret_cast<const uint32_t*>(data);
        if (value[0] == ResourceIds::kPropSize) {
            ShowSize(reinterpret_cast<const float*>(data)[1], 0);
            RenderPreview(1);
        }
    }
    return kResultOK;
}

// --- Sample magnifier. ---

CPX3SampleMagnifier::CPX3SampleMagnifier(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
{
    m_paneId = kPaneId;
    MakeSmall(m_shadow, m_titleBar, m_focus, m_titleRightButton, m_closeButton);
}

int32_t CPX3SampleMagnifier::OnWidgetsCreated(int32_t, int32_t)
{
    MakeUntouchable();
    m_pSwatch = dynamic_cast<CCoWidget*>(m_pLayout->FindByID(kSwatchId));
    return kResultOK;
}

int32_t CPX3SampleMagnifier::GetDefaultPosition(vCRPoint* point, int32_t* mode)
{
    if (mode)
        *mode = 0;
    // Centred in the main view. The view's half keeps its fraction while the pane's half does not:
    // a view 375 wide and a pane 75 wide give 187.5 - 37 = 150.5.
    const vCRect view = MainViewPixels();
    point->x = static_cast<float>(view.Width()) * 0.5f - static_cast<float>(Half(m_pLayout->GetWidth()));
    point->y = static_cast<float>(view.Height()) * 0.5f - static_cast<float>(Half(m_pLayout->GetHeight()));
    return 2;
}

vCPoint CPX3SampleMagnifier::TurnToOrientation(vCPoint point, int32_t orientation, int32_t width, int32_t height)
{
    // Width and height are those of the portrait screen, also for the sideways cases. On 320 x 480
    // the point (100, 50) becomes (220, 430) for 2, (50, 220) for 3 and (430, 100) for 4; 1 and
    // unknown values leave it alone.
    switch (orientation) {
    case 2:
        return { width - point.x, height - point.y };
    case 3:
        return { point.y, width - point.x };
    case 4:
        return { height - point.y, point.x };
    default:
        return point;
    }
}

int32_t CPX3SampleMagnifier::ShowSampleAt(vCPoint* point, uint32_t* colour, int32_t, int32_t keepOrientation)
{
    // Checked before anything is written, so a refused call leaves the caller's point and colour
    // untouched.
    if (!m_pSwatch || !m_pWindow || !point || !colour)
        return kResultBadArgument;
    if (!keepOrientation) {
        // The screen's portrait frame in pixels.
        const vCRRect screen = GetGlobalApp() ? GetGlobalApp()->GetMainScreenBounds() : vCRRect {};
        const float scale = ScreenScale();
        *point = TurnToOrientation(*point, GetInterfaceOrientation(),
            static_cast<int32_t>((screen.right - screen.left) * scale),
            static_cast<int32_t>((screen.bottom - screen.top) * scale));
    }
    // The offsets are in points and the touch in pixels, hence the scale. At scale 2 they are 148
    // and 196, so a touch at (500, 400) puts the window at (352, 204).
    const float scale = ScreenScale();
    (void)m_pWindow->SetPosition(point->x - RoundHalfAway(kOffsetX * scale), point->y - RoundHalfAway(kOffsetY * scale),
        1); // placing a view always answers 0
    *colour |= 0xFF000000u;
    m_pSwatch->SetColour(*colour, 1);
    return kResultOK;
}

// --- Zoom indicator. ---

CPX3ZoomIndicator::CPX3ZoomIndicator(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
{
    m_paneId = kPaneId;
    MakeSmall(m_shadow, m_titleBar, m_focus, m_titleRightButton, m_closeButton);
}

int32_t CPX3ZoomIndicator::OnWidgetsCreated(int32_t a3, int32_t a4)
{
    MakeUntouchable();
    m_pZoomText = dynamic_cast<CTxWidget*>(m_pLayout->FindByID(kZoomTextId));
    // The backbone is asked for the zoom only when both arguments are 0; otherwise the text stays
    // as the layout made it until a zoom message comes.
    if (a3 == 0 && a4 == 0) {
        float zoom = 1.0f;
        (void)QueryBackbone(ResourceIds::kMsgZoom, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&zoom),
            0); // unanswered, the zoom stays 1
        ShowZoom(zoom, 0);
    }
    // Allocated before the old timer is deleted, so running out of memory leaves slot 0 as it was.
    auto* timer = PXNew<CTimer>();
    if (!timer)
        return kResultOutOfMemory;
    (void)m_pLayout->UserData().DeleteUserObject(0); // an empty slot answers 2
    (void)m_pLayout->UserData().SetUserObject(0, timer); // slot 0 always stores
    return kResultOK;
}

int32_t CPX3ZoomIndicator::GetDefaultPosition(vCRPoint* point, int32_t* mode)
{
    if (mode)
        *mode = 0;
    const vCRect view = MainViewPixels();
    point->x = static_cast<float>(view.Width()) * 0.5f - static_cast<float>(Half(m_pPaneWidget->GetWidth()));
    // Puts the pane's lower edge a third of the way down the view: a height of 900 and a pane of
    // 60 give 300 - 60 = 240.
    point->y = static_cast<float>(view.Height()) / 3.0f - static_cast<float>(m_pPaneWidget->GetHeight());
    return 2;
}

void CPX3ZoomIndicator::ShowZoom(float zoom, int32_t redraw)
{
    if (m_pZoomText)
        (void)m_pZoomText->SetText(PercentText(zoom), 1, redraw); // a failed set keeps the text
}

int32_t CPX3ZoomIndicator::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    // The time counts from this showing, not from when the timer was made. The hook is set here
    // because OnHeartbeat removes it before hiding.
    if (auto* timer = dynamic_cast<CTimer*>(m_pLayout->UserData().GetUserObject(0)))
        timer->Restart();
    m_pLayout->Hooks().SetHeartbeatHook(&CPX3ZoomIndicator::OnHeartbeat, this);
    // One millisecond more than the limit, 0.901 s, because OnHeartbeat hides only when the
    // elapsed time is above 900.
    AskForHeartbeat(static_cast<double>(kHideAfterMs + 1) / 1000.0);
    return kResultOK;
}

int32_t CPX3ZoomIndicator::OnPaneMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    // The end of a pinch comes as -1: it is no zoom and leaves the indicator to its timer.
    if (id != ResourceIds::kMsgZoomReadout || !data || !m_pZoomText)
        return kResultOK;
    const float zoom = *reinterpret_cast<const float*>(data);
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values.
    if (!(zoom > 0.0f))
        return kResultOK;
    // Restarting is enough to postpone the hiding: a heartbeat already asked for finds a short
    // elapsed time and waits again.
    if (auto* timer = dynamic_cast<CTimer*>(m_pLayout->UserData().GetUserObject(0)))
        timer->Restart();
    ShowZoom(zoom, 1);
    AskForHeartbeat(static_cast<double>(kHideAfterMs + 1) / 1000.0);
    return kResultOK;
}

int32_t CPX3ZoomIndicator::OnHeartbeat(void* context, CWidget* widget)
{
    auto* pane = static_cast<CPX3ZoomIndicator*>(context);
    auto* timer = dynamic_cast<CTimer*>(widget->UserData().GetUserObject(0));
    // The elapsed time is the unsigned difference of the millisecond clock, right across its wrap.
    if (!timer)
        return kResultOK;
    const uint32_t elapsed = timer->GetElapsedMs();
    if (elapsed <= kHideAfterMs) {
        // Asks for just the time left: after 400 ms that is 501 ms, which again lands one past the
        // limit.
        AskForHeartbeat(static_cast<double>(kHideAfterMs - elapsed + 1) / 1000.0);
        return kResultOK;
    }
    // Unhooked first so that no further heartbeat reaches the pane through this hook. Hide comes
    // last because the pane closes when it hides; neither pane nor widget may be touched after it.
    widget->Hooks().SetHeartbeatHook(nullptr, nullptr);
    return pane->Hide(1, 1, 0, 0);
}
