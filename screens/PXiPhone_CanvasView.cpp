/*
 * Builds the controls that lie over the canvas and keeps them in step with the engine. LoadView
 * binds the layout's outlets and actions and adds the views made in code; ViewWillAppear then
 * creates the message receiver once, fits the frames and refreshes what the engine decides.
 * Afterwards the screen reacts to taps and to calls from outside. Much of its state lives in the
 * views: the toolbar, the previews and the pickers count as hidden at an alpha of exactly 0, so
 * code that hides them must set that exact value. An outlet may be null, hence the checks before
 * use.
 */
#include <screens/PXiPhone_CanvasView.h>

#include <screens/CPXiPhone_CanvasMessageReceiver.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_HelpView.h>
#include <screens/PXiPhone_LayersView.h>
#include <screens/PXiPhone_PodPicker.h>
#include <screens/PXiPhone_ToolPod.h>
#include <screens/PXiPhone_TraceView.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_CanvasView";
// The bundle's file of the screen's layout.
constexpr const char16_t* kLayoutFile = u"Resources:PaintingScreen.vrf";
// The pod colour picker pane, the one of the engine's picker panes this program can make.
constexpr int32_t kPanePodColourPicker = 122300;

// Reports a failure with UTF-8 text, converted to the string type that ReportFailure takes.
void Tell(int32_t code, const std::string& text)
{
    vCString message;
    (void)message.SetFromUTF8(text); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

// Fades a view's alpha to target in a block of the default duration (only when it is not there yet).
void FadeTo(CViewRuntime* runtime, CView* view, float target)
{
    // A null view is accepted, so callers can pass an outlet that was not bound. The exact
    // comparison works because the alphas used here are the literals 0 and 1.
    if (!view || view->Alpha() == target)
        return;
    // Without a runtime there is nothing to animate with, so the change is made at once and the
    // state still ends up right.
    if (!runtime) {
        view->SetAlpha(target);
        return;
    }
    runtime->BeginAnimations("fade");
    view->SetAlpha(target);
    runtime->CommitAnimations();
}

} // namespace

// A scale that is zero, negative or not a number becomes 1, because colourSampledAtPoint divides
// by it.
PXiPhone_CanvasView::PXiPhone_CanvasView(CPX3UIManager* manager, CDocumentLock* lock, vCStream* layout, float scale)
    : m_manager(manager)
    , m_lock(lock)
    , m_layout(layout)
    , m_scale(scale > 0 ? scale : 1.0f)
{
}

PXiPhone_CanvasView::~PXiPhone_CanvasView()
{
    // The receiver goes first, so no message reaches a screen that is going.
    m_messageReceiver.reset();
}

CViewRuntime* PXiPhone_CanvasView::Runtime()
{
    // The loaded check comes first so that asking for the runtime does not touch the view before
    // it exists.
    return IsViewLoaded() ? View()->Runtime() : nullptr;
}

// Sends data as a message word holding the pointer's value. Callers pass the address of a local
// and read it right after the call, so they must give it a starting value that suits the case of
// no manager or no answer.
void PXiPhone_CanvasView::Query(uint32_t id, void* data)
{
    if (m_manager)
        (void)m_manager->QueryBackbone(id, 0, reinterpret_cast<PXMsgWord>(data), 0); // the answer is in data
}

CView* PXiPhone_CanvasView::LoadView()
{
    // Declared outside the condition because layout may point at it, and it has to stay open until
    // LoadLayout has read it. A stream given to the constructor takes precedence over the bundle's
    // file.
    vCFile file;
    vCStream* layout = m_layout;
    if (!layout && vCFile::OpenAppRelative(&file, vCString(kLayoutFile), vCFile::kModeRead, 0) == kResultOK)
        layout = &file;
    CView* root = layout ? LoadLayout(kLayoutName, layout) : nullptr;
    if (!root) {
        Tell(kResultCreateFailure, "The painting screen's layout is missing from the bundle.");
        // The fallback is a plain view that still lets touches through. It returns before any
        // binding, so the outlets, the magnifier and the recording button all stay null and the
        // methods that use them have to cope.
        root = CViewController::LoadView();
        root->SetPassesEmptyTouches(true);
        return root;
    }
    // The names must match those in the layout file exactly. Each action captures this, so the
    // bound controls must not fire after the screen is gone.
    CLayoutBinding binding;
    binding.Outlet("m_pToolbar", &m_pToolbar);
    binding.Outlet("bUndo", &bUndo);
    binding.Outlet("bRedo", &bRedo);
    binding.Outlet("bGallery", &bGallery);
    binding.Outlet("podTools", &podTools);
    binding.Outlet("podColour", &podColour);
    binding.Outlet("savePane", &savePane);
    binding.Outlet("saveTitle", &saveTitle);
    binding.Outlet("saveInd", &saveInd);
    binding.Outlet("sizingProxy", &sizingProxy);
    binding.Outlet("canvasSize", &canvasSize);
    binding.Outlet("dragPip", &dragPip);
    binding.Action("doUndoRedo", [this](CControl& sender, uint32_t) { doUndoRedo(sender); });
    binding.Action("openGalleryView", [this](CControl&, uint32_t) { openGalleryView(); });
    binding.Action("openHelpView", [this](CControl&, uint32_t) { openHelpView(); });
    binding.Action("openTraceView", [this](CControl&, uint32_t) { openTraceView(); });
    binding.Action("openLayersView", [this](CControl&, uint32_t) { openLayersView(); });
    binding.Action("openScriptMenu", [this](CControl&, uint32_t) { openScriptMenu(); });
    binding.Action("doToolPod", [this](CControl&, uint32_t) { doToolPod(); });
    binding.Action("doColourPod", [this](CControl&, uint32_t) { doColourPod(); });
    // An incomplete layout is reported but still used: what did bind goes on working, and
    // m_layoutProblems keeps the details for LayoutProblems.
    if (binding.Bind(root, &m_layoutProblems) != kResultOK)
        Tell(kResultCreateFailure, "The painting screen's layout is incomplete: " + m_layoutProblems);
    // Touches on the screen's empty parts go on to the canvas behind it.
    root->SetPassesEmptyTouches(true);
    // The toolbar is the exception: a touch between its buttons must stop there and not draw on
    // the canvas beneath.
    if (m_pToolbar)
        m_pToolbar->SetPassesEmptyTouches(false);
    // Image scales are whole numbers, so any fraction is dropped here, while m_scale keeps it for
    // converting points.
    const auto scale = static_cast<int32_t>(m_scale);
    if (bUndo)
        bUndo->SetImage(ViewImageNamed("PXIP_Undo", scale), ControlState::Normal);
    if (bRedo)
        bRedo->SetImage(ViewImageNamed("PXIP_Redo", scale), ControlState::Normal);
    if (podTools) {
        podTools->SetCanvasView(this);
        podTools->SetImageScale(scale);
        podTools->SetButtonBackgroundImage(ViewImageNamed("PXIP_ToolPodBase", scale), ControlState::Normal);
    }
    if (podColour) {
        podColour->SetCanvasView(this);
        podColour->SetImageScale(scale);
        podColour->SetStoredImage(ViewImageNamed("PXIP_ColourPodBase", scale));
        podColour->SetAlphaImage(ViewImageNamed("PXIP_ColourPodAlpha", scale));
    }
    if (dragPip)
        dragPip->SetImage(ViewImageNamed("PXIP_SampleDragPip", scale));
    if (sizingProxy)
        sizingProxy->SetCanvasView(this);
    // Made before the loop below, which also sets the magnifier transparent.
    MakeSampleMagnifier(root);
    // What waits for its moment starts transparent (the save pane hidden too).
    for (CView* waiting : { static_cast<CView*>(sizingProxy), static_cast<CView*>(canvasSize),
             static_cast<CView*>(dragPip), savePane, sampleMagnifier }) {
        if (waiting)
            waiting->SetAlpha(0.0f);
    }
    if (savePane)
        savePane->SetHidden(true);
    // Added after the magnifier, so it starts above it; colourSampledAtPoint brings the magnifier
    // back to the front when it is needed.
    AddRecordingIndicator(root);
    return root;
}

void PXiPhone_CanvasView::AddRecordingIndicator(CView* root)
{
    // Top left, clear of the toolbar and the pods: a red button that says a script records; a tap
    // stops the recording as the script menu's "Stop Script" does.
    bRecording = root->AddNewSubview<CButton>();
    bRecording->SetFrame(MakeRect(8, 8, kRecordingWidth, kRecordingHeight));
    bRecording->SetBackgroundColour(kRecordingColour);
    bRecording->TitleLabel()->SetTextColour(0xFFFFFFFFu);
    if (m_manager)
        bRecording->SetTitle(m_manager->InterfaceText(ResourceIds::kTextRecordingIndicator), ControlState::Normal);
    bRecording->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) {
        if (m_manager)
            (void)m_manager->ExecuteCommand(ResourceIds::kCmdStopScript, 0, 0, nullptr, 0); // it tells its failures
    });
    bRecording->SetHidden(true);
}

void PXiPhone_CanvasView::setRecordingIndicator(int32_t state)
{
    if (!bRecording)
        return;
    // Any negative state asks the manager's recorder; 0 stands in when there is no manager or no
    // recorder.
    if (state < 0) {
        const CScriptRecordHost* recorder = m_manager ? m_manager->GetScriptRecorder() : nullptr;
        state = recorder ? static_cast<int32_t>(recorder->GetState()) : 0;
    }
    const bool hidden = state != static_cast<int32_t>(CScriptRecordHost::State::Recording);
    // Leaving when nothing changes means the report is told once per change and not once per call.
    if (hidden == bRecording->IsHidden())
        return;
    bRecording->SetHidden(hidden);
    if (!m_recordingReport)
        return;
    if (hidden) {
        m_recordingReport("recording indicator hidden");
        return;
    }
    // The centre is worked out in the button's own coordinates, then converted: a button of 180 by
    // 36 starts from (90, 18).
    const vCRect bounds = bRecording->Bounds();
    const vCPoint centre = bRecording->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, nullptr);
    m_recordingReport("recording indicator shown at " + std::to_string(centre.x) + " " + std::to_string(centre.y));
}

void PXiPhone_CanvasView::ViewWillAppear(bool)
{
    // Made on the first appearance that has a manager and kept for later ones, so coming back from
    // a pushed screen does not create a second receiver.
    if (!m_messageReceiver && m_manager) {
        m_messageReceiver = std::make_unique<CPXiPhone_CanvasMessageReceiver>(m_manager);
        m_messageReceiver->SetScreen(this, Runtime());
    }
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(true);
    // FitToBounds comes before setPodPositions: it sets the colour pod's left edge and keeps its
    // top, then setPodPositions sets the tops of both pods and keeps their left edges.
    FitToBounds();
    updateUndoStateButtons();
    setPodPositions();
    // -1 asks the engine for the current tool, which may have changed while the screen was away.
    setToolPodIcon(-1);
    setRecordingIndicator(-1);
}

void PXiPhone_CanvasView::FitToBounds()
{
    // The layout is drawn for the tablet's screen; a view of another size keeps the toolbar along the
    // bottom edge, the gallery button and the colour pod at the right, the panels in the middle.
    const vCRect bounds = View()->Bounds();
    // Centres a view across the screen at the given top and keeps its size: a view 200 wide in
    // bounds of 768 gets left = 284.
    const auto centre = [&bounds](CView* view, int32_t top) {
        if (view)
            view->SetFrame(MakeRect(
                (bounds.Width() - view->Frame().Width()) / 2, top, view->Frame().Width(), view->Frame().Height()));
    };
    if (m_pToolbar) {
        const vCRect bar = m_pToolbar->Frame();
        // A hidden toolbar is parked just below the bottom edge, the same place
        // setToolbarVisibility moves it to, so fitting the screen does not bring it back.
        const int32_t top = m_pToolbar->Alpha() != 0.0f ? bounds.Height() - bar.Height() : bounds.Height();
        m_pToolbar->SetFrame(MakeRect(0, top, bounds.Width(), bar.Height()));
    }
    if (bGallery) {
        const vCRect button = bGallery->Frame();
        // The 8 is the gap to the right edge: with bounds 768 wide and a button of 60, left is
        // 700. The top stays as the layout has it.
        bGallery->SetFrame(MakeRect(bounds.Width() - 8 - button.Width(), button.top, button.Width(), button.Height()));
    }
    if (podColour) {
        const vCRect pod = podColour->Frame();
        podColour->SetFrame(MakeRect(bounds.Width() - 8 - pod.Width(), pod.top, pod.Width(), pod.Height()));
    }
    if (sizingProxy)
        centre(sizingProxy, (bounds.Height() - sizingProxy->Frame().Height()) / 2);
    if (savePane)
        centre(savePane, (bounds.Height() - savePane->Frame().Height()) / 2);
    if (canvasSize)
        centre(canvasSize, canvasSize->Frame().top);
}

void PXiPhone_CanvasView::MotionEnded(Motion motion)
{
    // The shortcuts stand for the shake: undo (and redo) only while its button is enabled.
    CButton* button = motion == Motion::ShakeUndo ? bUndo : bRedo;
    if (button && button->IsEnabled())
        doUndoRedo(*button);
}

void PXiPhone_CanvasView::doUndoRedo(CControl& sender)
{
    if (!m_manager)
        return;
    // Both buttons share this action, so the tag decides: the undo button must carry kUndoTag in
    // the layout, since every other tag means redo.
    const uint32_t command = sender.Tag() == kUndoTag ? ResourceIds::kCmdUndo : ResourceIds::kCmdRedo;
    (void)m_manager->ExecuteCommand(command, 0, 0, nullptr, 0); // a failure is told by the manager
}

void PXiPhone_CanvasView::updateUndoStateButtons()
{
    if (!m_manager)
        return;
    // Starts at 0, so a question left unanswered disables the button. Only an answer of exactly 1
    // enables it.
    int32_t canUndo = 0;
    Query(ResourceIds::kMsgCanUndo, &canUndo);
    int32_t canRedo = 0;
    Query(ResourceIds::kMsgCanRedo, &canRedo);
    if (bUndo)
        bUndo->SetEnabled(canUndo == 1);
    if (bRedo)
        bRedo->SetEnabled(canRedo == 1);
}

void PXiPhone_CanvasView::setToolPodIcon(int32_t toolId)
{
    if (!m_manager || !podTools)
        return;
    // Any other id is used as given. The result is turned from a tool type into a command, which
    // is what the pod's icon is chosen by.
    if (toolId == -1)
        Query(ResourceIds::kMsgCurrentToolId, &toolId);
    podTools->setImageForToolID(CPX3UIManager::CommandFromToolType(toolId));
}

void PXiPhone_CanvasView::setPodPositions()
{
    if (!IsViewLoaded())
        return;
    // The pods sit above a visible toolbar and drop to the bottom edge without one. In a view 1024
    // high, a pod of 100 gets top 1024 - 44 - 100 = 880 with the toolbar and 924 without.
    const int32_t margin = m_pToolbar && m_pToolbar->Alpha() != 0.0f ? kToolbarMargin : 0;
    const int32_t height = View()->Frame().Height();
    for (CView* pod : { static_cast<CView*>(podTools), static_cast<CView*>(podColour) }) {
        if (!pod)
            continue;
        const vCRect frame = pod->Frame();
        pod->SetFrame(MakeRect(frame.left, height - margin - frame.Height(), frame.Width(), frame.Height()));
    }
}

void PXiPhone_CanvasView::setToolbarVisibility(bool show)
{
    if (!m_pToolbar)
        return;
    CViewRuntime* runtime = Runtime();
    // The block stays open over the toolbar's change and the pods' move, so they animate together.
    // Each BeginAnimations needs the matching CommitAnimations below.
    if (runtime)
        runtime->BeginAnimations("toolbar");
    // Set before setPodPositions is called, which reads this alpha to choose its margin.
    m_pToolbar->SetAlpha(show ? 1.0f : 0.0f);
    // A toolbar that is faded out must not go on taking touches.
    m_pToolbar->SetUserInteractionEnabled(show);
    const vCRect bar = m_pToolbar->Frame();
    const int32_t bottom = View()->Bounds().Height();
    m_pToolbar->SetFrame(MakeRect(bar.left, show ? bottom - bar.Height() : bottom, bar.Width(), bar.Height()));
    setPodPositions();
    if (runtime)
        runtime->CommitAnimations();
}

void PXiPhone_CanvasView::checkPodsOnDrag(vCPoint point)
{
    // The point is compared with the pods' frames, so it must be in the coordinates of the view
    // that holds them. A pod hidden here stays hidden, even when the drag moves off it, until
    // unhidePanesAfterDrag.
    for (CView* pod : { static_cast<CView*>(podTools), static_cast<CView*>(podColour) }) {
        if (pod && !pod->IsHidden() && RectContains(pod->Frame(), point))
            pod->SetHidden(true);
    }
}

void PXiPhone_CanvasView::unhidePanesAfterDrag()
{
    for (CView* pod : { static_cast<CView*>(podTools), static_cast<CView*>(podColour) }) {
        if (pod && pod->IsHidden())
            pod->SetHidden(false);
    }
}

void PXiPhone_CanvasView::setBrushProxyVisibility(bool show)
{
    if (!sizingProxy)
        return;
    // Acts only from fully hidden or fully shown, so repeated calls during one gesture neither
    // prepare the preview again nor restart its fade.
    if (show && sizingProxy->Alpha() == 0.0f) {
        sizingProxy->SetCanvasView(this);
        sizingProxy->prepareForShow();
        FadeTo(Runtime(), sizingProxy, 1.0f);
    } else if (!show && sizingProxy->Alpha() == 1.0f) {
        FadeTo(Runtime(), sizingProxy, 0.0f);
    }
}

void PXiPhone_CanvasView::updateCanvasSizeIndicator(float size)
{
    if (canvasSize)
        canvasSize->SetText(PXiPhone_GestureSizingProxy::PercentText(size));
}

void PXiPhone_CanvasView::setCanvasSizeVisibility(bool show, float size)
{
    if (!canvasSize)
        return;
    if (show) {
        // The text is refreshed on each call with show set, while FadeTo does nothing once the
        // label is visible. Hiding ignores size and leaves the last text to fade out.
        updateCanvasSizeIndicator(size);
        FadeTo(Runtime(), canvasSize, 1.0f);
    } else if (canvasSize->Alpha() == 1.0f) {
        FadeTo(Runtime(), canvasSize, 0.0f);
    }
}

void PXiPhone_CanvasView::MakeSampleMagnifier(CView* root)
{
    // Drawn above everything else of the screen; it never takes a touch, so the finger's stroke goes on.
    sampleMagnifier = root->AddNewSubview<CView>();
    sampleMagnifier->SetFrame(MakeRect(0, 0, kMagnifierSide, kMagnifierSide));
    sampleMagnifier->SetBackgroundColour(0xFF303030u);
    sampleMagnifier->SetUserInteractionEnabled(false);
    auto* ring = sampleMagnifier->AddNewSubview<CView>();
    // Inset by 1 on each side, which leaves a dark rim one unit wide. The swatch then covers the
    // middle, 64 - 2 * 5 = 54 units square, so 4 units of white show around it.
    ring->SetFrame(MakeRect(1, 1, kMagnifierSide - 2, kMagnifierSide - 2));
    ring->SetBackgroundColour(0xFFFFFFFFu);
    ring->SetUserInteractionEnabled(false);
    m_magnifierSwatch = sampleMagnifier->AddNewSubview<CView>();
    m_magnifierSwatch->SetFrame(MakeRect(
        kMagnifierRing, kMagnifierRing, kMagnifierSide - 2 * kMagnifierRing, kMagnifierSide - 2 * kMagnifierRing));
    m_magnifierSwatch->SetUserInteractionEnabled(false);
}

void PXiPhone_CanvasView::PlaceSampleMagnifier(int32_t x, int32_t y)
{
    const vCRect bounds = View()->Bounds();
    // A finger at (200, 300) gives the corner (126, 202); at x = 50 the left would be -24 and is
    // held at 0. The max keeps the upper limit from falling below 0 in a view smaller than the
    // magnifier, which std::clamp does not allow.
    const int32_t left = std::clamp(x - kMagnifierLeft, 0, std::max(0, bounds.Width() - kMagnifierSide));
    const int32_t top = std::clamp(y - kMagnifierAbove, 0, std::max(0, bounds.Height() - kMagnifierSide));
    sampleMagnifier->SetFrame(MakeRect(left, top, kMagnifierSide, kMagnifierSide));
}

void PXiPhone_CanvasView::colourSampledAtPoint(float x, float y, uint32_t colour)
{
    // The point comes in screen pixels; the screen's views are laid out in points.
    const auto cx = static_cast<int32_t>(x / m_scale);
    const auto cy = static_cast<int32_t>(y / m_scale);
    if (dragPip) {
        // The pip shows the sampled colour (opaque) around its picture, centred on the point.
        dragPip->SetBackgroundColour(colour | 0xFF000000u);
        const vCRect frame = dragPip->Frame();
        dragPip->SetFrame(MakeRect(cx - frame.Width() / 2, cy - frame.Height() / 2, frame.Width(), frame.Height()));
        if (dragPip->Alpha() == 0.0f)
            FadeTo(Runtime(), dragPip, 1.0f);
    }
    // Both views are made together in MakeSampleMagnifier, which also means the screen's view is
    // loaded here.
    if (sampleMagnifier && m_magnifierSwatch) {
        m_magnifierSwatch->SetBackgroundColour(colour | 0xFF000000u);
        PlaceSampleMagnifier(cx, cy);
        // A picker is added when its pod is first tapped and so would otherwise lie above the
        // magnifier.
        View()->BringSubviewToFront(sampleMagnifier);
        if (sampleMagnifier->Alpha() == 0.0f)
            FadeTo(Runtime(), sampleMagnifier, 1.0f);
    }
}

void PXiPhone_CanvasView::colourSamplingEnded()
{
    FadeTo(Runtime(), dragPip, 0.0f);
    FadeTo(Runtime(), sampleMagnifier, 0.0f);
}

void PXiPhone_CanvasView::doCanvasUIClose()
{
    if (!m_manager)
        return;
    // Cleared first, so that when no pane is found doCanvasUIOpen has nothing to bring back.
    m_colourPickerShowing = false;
    if (CPX3Pane* pane = m_manager->Panes().GetPane(kPanePodColourPicker, nullptr, 0, 0)) {
        // Read before the pane is hidden, because afterwards it would no longer tell whether the
        // painter had it open.
        m_colourPickerShowing = pane->IsShown() != 0;
        (void)pane->HidePane(0, 0, 0, 0); // a pane that cannot hide stays as it is
    }
}

void PXiPhone_CanvasView::doCanvasUIOpen()
{
    // Brings the picker back only if doCanvasUIClose found it showing.
    if (!m_manager || !m_colourPickerShowing)
        return;
    CPX3Pane* pane = m_manager->Panes().GetPane(kPanePodColourPicker, nullptr, 1, 0);
    if (pane && !pane->IsShown())
        (void)pane->ShowPane(0, 0, 0, 0, nullptr); // a failure is told by the pane
}

void PXiPhone_CanvasView::TogglePicker(
    PXiPhone_PodPicker*& picker, const PickerFactory& factory, bool prepareEveryTap, const char* what)
{
    // The picker is made on the first tap and kept through the reference to the caller's member,
    // so later taps reuse the same view. If the factory gives none, the member stays null and the
    // next tap tries again.
    if (!picker) {
        picker = factory ? factory() : nullptr;
        if (!picker) {
            Tell(kResultUnavailable, std::string("The ") + what + " is not available in this version.");
            return;
        }
        // Starts at 0, so the test below takes a new picker as hidden and this first tap shows it.
        picker->SetAlpha(0.0f);
        View()->AddSubview(picker);
    }
    const bool hasToolbar = m_pToolbar && m_pToolbar->Alpha() != 0.0f;
    const int32_t toolbarHeight = m_pToolbar ? m_pToolbar->Frame().Height() : 0;
    const bool showing = picker->Alpha() == 0.0f;
    // Runs before the fade, so the picker is laid out for the current toolbar when it appears.
    // With prepareEveryTap it is also prepared on the tap that hides it.
    if (showing || prepareEveryTap)
        picker->PrepareForShow(hasToolbar, toolbarHeight);
    FadeTo(Runtime(), picker, showing ? 1.0f : 0.0f);
}

void PXiPhone_CanvasView::doToolPod()
{
    TogglePicker(m_toolPicker, m_makeToolPicker, false, "tool picker");
}

void PXiPhone_CanvasView::doColourPod()
{
    // Unlike the tool picker, this one is prepared on every tap, including the one that closes it.
    TogglePicker(m_colourPicker, m_makeColourPicker, true, "colour picker");
}

void PXiPhone_CanvasView::openHelpView()
{
    CNavigationController* navigation = NavigationController();
    // The tap is dropped while the runtime ignores interaction, so no second screen is pushed in
    // that time.
    if (!navigation || (Runtime() && Runtime()->IsIgnoringInteraction()))
        return;
    navigation->Push(std::make_unique<PXiPhone_HelpView>(m_services), NavigationAnimation::Flip);
}

void PXiPhone_CanvasView::openScriptMenu()
{
    CPX3MenuManager* menus = m_manager ? m_manager->GetMenuManager() : nullptr;
    if (!menus || (Runtime() && Runtime()->IsIgnoringInteraction()))
        return;
    // The rows run their commands through the interface manager; the menu manager tells the painter
    // of a menu it cannot show.
    CPX3MenuInfo info;
    // Only the menu's id is filled in; the rest of the info keeps its defaults.
    info.m_nMenuId = static_cast<int32_t>(ResourceIds::kMenuScripts);
    (void)menus->ShowPopupMenu(&info, nullptr);
}

void PXiPhone_CanvasView::openLayersView()
{
    CNavigationController* navigation = NavigationController();
    // Checking that this screen is on top keeps a repeated call from stacking a second layers
    // screen over the first.
    if (!navigation || navigation->TopViewController() != this || (Runtime() && Runtime()->IsIgnoringInteraction()))
        return;
    std::unique_ptr<CViewController> layers
        = m_makeLayers ? m_makeLayers() : std::make_unique<PXiPhone_LayersView>(m_manager, m_services);
    // A factory that returns null means nothing is pushed and the painting screen stays.
    if (layers)
        (void)navigation->Push(std::move(layers), NavigationAnimation::Flip); // refused only during a flip
}

void PXiPhone_CanvasView::openTraceView()
{
    CNavigationController* navigation = NavigationController();
    // Runtime() is checked for null first, so a screen outside a window counts as not ignoring
    // interaction.
    if (!navigation || (Runtime() && Runtime()->IsIgnoringInteraction()))
        return;
    navigation->Push(std::make_unique<PXiPhone_TraceView>(m_manager, m_services), NavigationAnimation::Flip);
}
