// The pane base: building a pane's widgets and its own window, its title and style, the messages it
// answers, its panel state and its taking down.
#include <ui/panels/CPX3PaneBase.h>

#include <app/CPaletteWindow.h>
#include <app/CWindowBase.h>
#include <app/VantorMainViewBase.h>
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/CTimeStep.h>
#include <foundation/CursorShownGuard.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/SliceScale.h>
#include <platform/PlatformHelpers.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CBackdrop.h>
#include <widgets/CImWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectShadow.h>

namespace {

// The first four values shape the pane widget's own shadow in BuildWidgets; the offset is used for
// both axes, so the shadow sits 2 right and 2 down.
constexpr uint32_t kShadowOpacity = 110;
constexpr float kShadowRadius = 4.0f;
constexpr int32_t kShadowOffset = 2;
constexpr int32_t kShadowClip = 1;
constexpr uint32_t kWindowHitAlpha = 128;

// Deletes a widget, taking it out of its parent first when it has one.
void RemoveAndDelete(CWidget* widget)
{
    // Null is accepted, so the teardown paths can call this for a pane that was only partly built.
    if (!widget)
        return;
    if (CWidget* parent = widget->GetParent())
        (void)parent->RemoveChild(widget, 0); // removal always answers 0 and deletes the child
    else
        PXDelete(widget);
}

} // namespace

CPX3PaneBase::CPX3PaneBase(CPX3UIManager* manager)
    : CPX3Pane(manager)
{
}

CPX3PaneBase::~CPX3PaneBase()
{
    // The widgets go first because the pane widget can still hang in the window's root backdrop,
    // and it has to leave that tree before the window closes.
    DestroyWidgets();
    // The window the pane made goes with it: otherwise every retired pane would leave an empty window
    // (and its view over the main view) behind.
    if (m_pWindow) {
        // The member is cleared before Close runs, so code reached from the closing finds no
        // window on this pane.
        CPaletteWindow* window = m_pWindow;
        m_pWindow = nullptr;
        (void)window->Close(); // closing always answers 0
    }
}

int32_t CPX3PaneBase::CreatePane(vCCmdTarget* owner, int32_t, int32_t a3, int32_t a4)
{
    return CreateIn(owner, nullptr, a3, a4);
}

// Builds the pane in a fixed order: settings, BeforeCreate, widgets, then parent or own window,
// fade record, heartbeat hook, OnWidgetsCreated and last the default position. A subclass hook can
// rely on everything earlier in that order.
int32_t CPX3PaneBase::CreateIn(vCCmdTarget* owner, CWidget* parent, int32_t a3, int32_t a4)
{
    SetOwner(owner);
    CPX3PanelStateManager* states = GetManager() ? GetManager()->GetPanelStates() : nullptr;
    if (states) {
        // Both settings are stored before BeforeCreate, so that hook already sees the manager's
        // values. Without a manager or its panel states the member defaults stay, a scale of 1.0
        // and a word of 0.
        m_scale = states->GetFirstDefault();
        m_scaleWord = states->GetFourthSetting();
        (void)states->GetPanelState(m_panelStateId, 1); // none for id 0; a record that cannot be made is none
    }
    // The hook's own code is lost here: whatever non-zero value it answers, the caller gets 7.
    if (BeforeCreate(a3, a4) != 0)
        return kResultPaneNotBuilt;
    // A pane widget that already exists is kept and only attached, so a second call does not build
    // a second set.
    if (!m_pPaneWidget) {
        if (int32_t result = BuildWidgets())
            return result;
    }
    // A pane given a parent gets no window of its own. m_pWindow then stays null, which later
    // makes IsShown, PaneRect and SavePanelState work from the pane widget instead.
    if (parent) {
        if (parent->AddChild(m_pPaneWidget, 0) != kResultOK) {
            DeleteBuiltWidgets();
            return kResultPaneNotBuilt;
        }
    } else {
        const vCPoint size { m_pPaneWidget->GetWidth(), m_pPaneWidget->GetHeight() };
        if (int32_t result = CreateOwnWindow(&size))
            return result;
    }
    // The fade record lives on the pane widget, so it goes when the widget goes, and a widget that
    // already carries one keeps it.
    if (!GetFadeRecord()) {
        auto* record = PXNew<CTimeStep>(1.0f, 1.0f, kFadeStepMs, kFadeStep, 1);
        if (!record) {
            // By now the pane widget is attached to a parent or a window, and DestroyWidgets takes
            // it out of there. The window itself stays until the destructor closes it.
            DestroyWidgets();
            return kResultPaneNotBuilt;
        }
        (void)m_pPaneWidget->UserData().SetUserObject(0, record); // slot 0 always stores
    }
    m_pPaneWidget->Hooks().SetHeartbeatHook(&CPX3PaneBase::OnPaneHeartbeat, this);
    // A non-zero answer is passed on unchanged and the widgets stay in place; they are taken down
    // with the pane.
    if (int32_t result = OnWidgetsCreated(a3, a4))
        return result;
    vCRPoint point { 0, 0 };
    int32_t mode = 4;
    // Only the answer 2 means a position was written; the base hook answers 0 and leaves the pane
    // where it is. This runs after CreateOwnWindow, so it overrides a position restored from the
    // panel state.
    if (GetDefaultPosition(&point, &mode) == 2) {
        const int32_t x = static_cast<int32_t>(point.x);
        const int32_t y = static_cast<int32_t>(point.y);
        if (m_pWindow)
            (void)m_pWindow->SetPosition(x, y, 0); // placing a view always answers 0
        else
            (void)m_pPaneWidget->SetPosition(x, y, 0); // moving cannot fail
    }
    return kResultOK;
}

// Makes a plain pane widget holding two siblings, the layout and the skin. The layout is loaded
// first because its size becomes the pane widget's size and its placeholder decides where the skin
// goes. A failure deletes what was built and answers 7.
int32_t CPX3PaneBase::BuildWidgets()
{
    // The id starts at -1, so a subclass has to set m_paneId before the pane is created.
    if (m_paneId == -1)
        return kResultPaneNotBuilt;
    m_pLayout = CWidget::CreateFromRes(static_cast<uint32_t>(m_paneId), nullptr, nullptr);
    if (!m_pLayout)
        return kResultPaneNotBuilt;
    vCRect placeholder {};
    bool hasPlaceholder = false;
    if (m_placeholderId != -1) {
        // The placeholder only marks a place: its frame is copied for the skin, then it is hidden
        // and made inactive. An id the layout does not contain counts as no placeholder.
        if (CWidget* mark = m_pLayout->FindByID(static_cast<uint32_t>(m_placeholderId))) {
            placeholder = mark->GetFrame();
            hasPlaceholder = true;
            (void)mark->SetVisible(0, 0); // hiding cannot fail
            mark->SetActive(0);
        }
    }
    m_pPaneWidget = PXNew<CWidget>();
    // Once the layout is added it belongs to the pane widget. If adding fails it still has no
    // parent, and DeleteBuiltWidgets deletes it separately.
    if (!m_pPaneWidget || m_pPaneWidget->AddChild(m_pLayout, 0) != kResultOK) {
        DeleteBuiltWidgets();
        return kResultPaneNotBuilt;
    }
    (void)m_pPaneWidget->SetVisible(1, 0); // showing cannot fail
    m_pPaneWidget->SetOpctFlag(1); // the hit alpha threshold: see-through pixels let touches pass
    m_pPaneWidget->AddMessageMask(0xFFFFFFFFu, 0);
    (void)m_pPaneWidget->SetSize(m_pLayout->GetWidth(), m_pLayout->GetHeight(), 0); // a size always applies
    // A popover gets no shadow from the pane, whatever m_shadow says.
    if (m_shadow && !m_popover) {
        if (auto* shadow = PXNew<CWidgetEffectShadow>()) {
            (void)shadow->SetOpacity(kShadowOpacity, 0); // the setters only store before attaching
            (void)shadow->SetRadius(kShadowRadius, 0);
            (void)shadow->SetOffset({ kShadowOffset, kShadowOffset }, 0);
            (void)shadow->SetClip(kShadowClip, 0);
            // A refused effect has no owner but this function, so it is deleted here.
            if (m_pPaneWidget->AttachUnderEffect(shadow, 0, 0) != kResultOK)
                PXDelete(shadow); // a pane without its shadow still works
        }
    }
    m_pSkin = CImWidget::CreateFromRes(kSkinId, nullptr, nullptr);
    if (!m_pSkin) {
        DeleteBuiltWidgets();
        return kResultPaneNotBuilt;
    }
    (void)m_pSkin->SetVisible(1, 0); // showing cannot fail
    // The skin takes the placeholder's size and place: a frame from 10, 20 to 210, 120 gives a
    // skin of 200 by 100 at 10, 20. With an empty frame the skin is hidden but still made, because
    // the title bar is added to it and SetTitleText searches it.
    if (hasPlaceholder) {
        if (placeholder.Width() <= 0 || placeholder.Height() <= 0)
            (void)m_pSkin->SetVisible(0, 0); // hiding cannot fail
        else
            (void)m_pSkin->SetSize(placeholder.Width(), placeholder.Height(), 0); // a size always applies
        (void)m_pSkin->SetPosition(placeholder.left, placeholder.top, 0); // moving cannot fail
    } else {
        // Without a placeholder the skin covers the whole pane widget: both sizes are relative,
        // and 1.0 stands for the parent's full width or height.
        CPositioner& positioner = m_pSkin->GetPositioner();
        positioner.x = 0;
        positioner.y = 0;
        positioner.width = 1.0f;
        positioner.height = 1.0f;
        positioner.widthRelative = 1;
        positioner.heightRelative = 1;
    }
    m_pSkin->Hooks().SetPointerHook(&CPX3PaneBase::OnSkinPointer, this);
    // The title bar is put into the skin before the skin joins the pane widget. If the insertion
    // below fails, deleting the skin therefore takes the bar along.
    if (m_titleBar) {
        if (int32_t result = BuildTitleBar())
            return result;
    }
    // The index is the current child count, so the skin goes in after the children already there.
    // Layout has to follow the insertion, since a relative size needs a parent to measure against.
    if (m_pPaneWidget->InsertChild(m_pSkin, m_pPaneWidget->GetChildCount(), 0) != kResultOK) {
        DeleteBuiltWidgets();
        return kResultPaneNotBuilt;
    }
    (void)m_pSkin->Layout(0); // laying out a fresh child cannot fail
    return kResultOK;
}

// Every path answers 0, so a missing or refused title bar does not stop the pane from being built.
int32_t CPX3PaneBase::BuildTitleBar()
{
    CWidget* bar = CWidget::CreateFromRes(kTitleBarId, nullptr, nullptr);
    if (!bar)
        return kResultOK; // a pane works without its title bar
    if (m_pSkin->AddChild(bar, 0) != kResultOK) {
        PXDelete(bar);
        return kResultOK;
    }
    if (m_titleRightButton)
        bar->Hooks().SetRightDownHook(&CPX3PaneBase::OnTitleRightButton, this);
    bar->Hooks().SetPointerHook(&CPX3PaneBase::OnTitlePointer, this);
    if (CWidget* close = bar->FindByID(kCloseButtonId)) {
        // A focus pane has no close button even when m_closeButton is set. m_pCloseControl then
        // stays null, and OnMessage can match no click to it.
        if (m_focus || !m_closeButton) {
            (void)close->GetParent()->RemoveChild(close, 0); // removal always answers 0 and deletes it
        } else {
            m_pCloseControl = PXNew<CPX2Button>(255.0f, 240.0f, 1.0f);
            // If the binding fails only the control is deleted; the close widget stays in the bar.
            // The member is cleared so that the teardown does not delete the control twice.
            if (m_pCloseControl && m_pCloseControl->Bind(close, this, 0, 0, -1) != kResultOK) {
                PXDelete(m_pCloseControl);
                m_pCloseControl = nullptr;
            }
        }
    }
    // With -1 the bar keeps the text its resource came with.
    if (m_titleTextId != -1)
        (void)SetTitleText(InterfaceText(static_cast<uint32_t>(m_titleTextId)), 0); // always 0
    return kResultOK;
}

int32_t CPX3PaneBase::CreateOwnWindow(const vCPoint* size)
{
    // A pane that already has a window, or whose widget already sits in a parent, is left alone
    // and counts as success.
    if (m_pWindow || m_pPaneWidget->GetParent())
        return kResultOK;
    CPX3PanelStateManager* states = GetManager() ? GetManager()->GetPanelStates() : nullptr;
    CPX3PanelState* state = states ? states->GetPanelState(m_panelStateId, 1) : nullptr;
    auto* window = PXNew<CPaletteWindow>();
    if (!window) {
        DeleteBuiltWidgets();
        return kResultPaneNotBuilt;
    }
    // Without a size the window starts at 10 by 10 and is fitted to the pane widget once that
    // widget has been added. CreateIn passes the size, so its window has the right extent from the
    // start.
    const vCRect rect = size ? vCRect { 0, 0, size->x, size->y } : vCRect { 0, 0, 10, 10 };
    // A window whose creation fails deletes itself.
    const int32_t made = m_popover ? window->CreatePlain(&rect) : window->Create(&rect, m_focus, m_shadow);
    if (!made) {
        DeleteBuiltWidgets();
        return kResultCreateFailure;
    }
    // The member is set only after creation succeeded. A failed window has deleted itself, and the
    // destructor must not find a pointer to it.
    m_pWindow = window;
    if (state)
        (void)m_pWindow->SetPosition(state->m_x, state->m_y, 0); // placing a view always answers 0
    CBackdrop* root = m_pWindow->GetRoot();
    if (!root || root->AddChild(m_pPaneWidget, 0) != kResultOK) {
        // The widgets go before the window, and the member is cleared before Close, the same order
        // the destructor uses.
        DeleteBuiltWidgets();
        m_pWindow = nullptr;
        (void)window->Close(); // closing always answers 0
        return kResultPaneNotBuilt;
    }
    if (!size)
        (void)m_pWindow->FitViewToSize(m_pPaneWidget->GetWidth(), m_pPaneWidget->GetHeight(), 0); // a size fits
    // A pane in its own window replaces the threshold of 1 from BuildWidgets with 128, so fainter
    // pixels let touches through too. A pane inside a given parent keeps 1.
    root->SetOpctFlag(kWindowHitAlpha);
    m_pPaneWidget->SetOpctFlag(kWindowHitAlpha);
    (void)root->InvalidateAll(1); // a failed redraw is repainted by the next one
    return kResultOK;
}

// Cleans up after a build that stopped at any step. A skin or layout with a parent is not deleted
// by itself here, because it goes with the tree it belongs to; one without a parent would
// otherwise be left over.
void CPX3PaneBase::DeleteBuiltWidgets()
{
    // The close control goes before the widget it is bound to.
    PXDelete(m_pCloseControl);
    m_pCloseControl = nullptr;
    if (m_pSkin && !m_pSkin->GetParent())
        PXDelete(m_pSkin);
    m_pSkin = nullptr;
    // A layout that never became the pane widget's child goes by itself.
    if (m_pLayout && !m_pLayout->GetParent())
        PXDelete(m_pLayout);
    m_pLayout = nullptr;
    RemoveAndDelete(m_pPaneWidget);
    m_pPaneWidget = nullptr;
}

// Takes down a finished pane but leaves m_pWindow standing, so the destructor closes that
// afterwards. The pointers deleted here are set to null, which lets a later call pass over them.
void CPX3PaneBase::DestroyWidgets()
{
    PXDelete(m_pCloseControl);
    m_pCloseControl = nullptr;
    // A running transition is ended while the pane widget still exists, since it was made over
    // that widget.
    if (m_pTransition) {
        EndTransition();
    }
    RemoveAndDelete(m_pLayout);
    m_pLayout = nullptr;
    m_pSkin = nullptr; // a child of the pane widget
    RemoveAndDelete(m_pPaneWidget);
    m_pPaneWidget = nullptr;
    PXDelete(m_pCursorShown);
    m_pCursorShown = nullptr;
    PXDelete(m_pCursorsHidden);
    m_pCursorsHidden = nullptr;
}

// There are three cases. A popover asks its window whether the view is in a popover, another pane
// with a window answers by m_visible, and a pane without a window needs both a visible widget and
// m_visible.
int32_t CPX3PaneBase::IsShown() const
{
    if (m_pWindow) {
        if (!m_pWindow->GetViewController() || !m_pPaneWidget)
            return 0;
        if (m_popover)
            return m_pWindow->IsViewInPopover() ? 1 : 0;
        return m_visible;
    }
    return m_pPaneWidget && m_pPaneWidget->IsVisible() && m_visible ? 1 : 0;
}

// The answer is null without a pane widget, and also when slot 0 is empty or holds another type.
CTimeStep* CPX3PaneBase::GetFadeRecord() const
{
    return m_pPaneWidget ? dynamic_cast<CTimeStep*>(m_pPaneWidget->UserData().GetUserObject(0)) : nullptr;
}

int32_t CPX3PaneBase::SetTitleText(const vCString& text, int32_t redraw)
{
    if (!m_pSkin)
        return kResultOK;
    // Trailing full stops are cut, so a menu text can serve as a title: "Save As..." has length 10
    // and shrinks to 7, leaving "Save As". A text of dots alone becomes empty.
    int32_t length = text.Length();
    while (length > 0 && text[length - 1] == u'.')
        --length;
    auto* title = dynamic_cast<CTxWidget*>(m_pSkin->FindByID(kTitleTextId));
    if (!title)
        return kResultOK;
    (void)title->SetText(text.Left(length), 0, 0); // a text that cannot be set keeps the old one
    (void)title->SetVisible(1, redraw); // showing cannot fail
    return kResultOK;
}

int32_t CPX3PaneBase::BeforeCreate(int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnWidgetsCreated(int32_t, int32_t)
{
    return kResultOK;
}

// For a popover the layout keeps the full height and moves up by 30, while the pane widget and the
// view get the rest. A size of 300 by 200 gives a layout of 300 by 200 at y -30, a pane of 300 by
// 170, and OnPaneResized hears 170.
int32_t CPX3PaneBase::ResizePane(int32_t width, int32_t height, int32_t redraw)
{
    // The comparison uses the layout because it holds the full height; a popover's pane widget is
    // 30 lower and would never match.
    if (!m_pLayout || (m_pLayout->GetWidth() == width && m_pLayout->GetHeight() == height))
        return kResultOK;
    int32_t content = height;
    if (m_popover) {
        (void)m_pLayout->SetY(-30, 0); // the title strip lies above the popover's content
        content = height - 30;
    }
    (void)m_pLayout->SetSize(width, height, 0); // a size always applies
    if (m_pPaneWidget)
        (void)m_pPaneWidget->SetSize(width, content, 0);
    if (m_pWindow)
        (void)m_pWindow->FitViewToSize(width, content, 0); // the view takes the size
    (void)ApplyPaneStyle();
    (void)OnPaneResized(width, content);
    if (m_pPaneWidget)
        (void)m_pPaneWidget->InvalidateAll(redraw); // a failed redraw is repainted by the next one
    return kResultOK;
}

int32_t CPX3PaneBase::OnPaneResized(int32_t, int32_t)
{
    return kResultOK;
}

// The smaller form of ResizePane: it leaves the window alone, makes no popover correction and does
// not call OnPaneResized, but it does hand on the result of ApplyPaneStyle.
int32_t CPX3PaneBase::SetWidgetSize(int32_t width, int32_t height)
{
    if (!m_pLayout || (m_pLayout->GetWidth() == width && m_pLayout->GetHeight() == height))
        return kResultOK;
    (void)m_pLayout->SetSize(width, height, 0); // a size always applies
    if (m_pPaneWidget)
        (void)m_pPaneWidget->SetSize(width, height, 0);
    return ApplyPaneStyle();
}

// Draws the skin's picture anew at the skin's present size, so it has to run after a size change.
// Nine-slice scaling keeps the corners of the style image undistorted while the middle stretches.
int32_t CPX3PaneBase::ApplyPaneStyle()
{
    if (!m_pSkin)
        return kResultOK;
    CImage* style = FetchStyleImage(m_popover ? kPopoverSkinStyle : kSkinStyle);
    if (!style)
        return kResultOK; // a skin without its style keeps its own picture
    const int32_t width = m_pSkin->GetWidth();
    const int32_t height = m_pSkin->GetHeight();
    if (width <= 0 || height <= 0)
        return kResultOK;
    auto* picture = PXNew<CImage>(width, height);
    // The skin's picture is held compressed: its flat middle packs well.
    if (!picture || !picture->IsValid() || ScaleImageNineSlice(picture, style, SliceFill::Stretch) != kResultOK
        || picture->Compress() != kResultOK || m_pSkin->SetImage(picture, 0, 0) != kResultOK) {
        // The picture is deleted only while the skin has not accepted it; after a successful
        // SetImage it is no longer this function's to delete.
        PXDelete(picture);
        return kResultOK; // the skin keeps its picture
    }
    // The hook runs only when a new picture is in place, not on the early returns above.
    return OnStyleApplied();
}

int32_t CPX3PaneBase::OnStyleApplied()
{
    return kResultOK;
}

int32_t CPX3PaneBase::GetDefaultPosition(vCRPoint*, int32_t*)
{
    return kResultOK;
}

// Any non-zero answer from an override ends OnMessage before the base handles the message, so an
// override answers 0 to let the base go on.
int32_t CPX3PaneBase::OnPaneMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return kResultOK;
}

// An override answers 2 to have OnSkinPointer save the panel state.
int32_t CPX3PaneBase::OnWidgetEvent(CWidget*, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnHide(int32_t, int32_t, int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnHiding(int32_t, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnHidden()
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnShown()
{
    return kResultOK;
}

int32_t CPX3PaneBase::RefreshContent()
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnPointMessage(vCPoint, int32_t)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnMenuCommand(PXMsgWord, PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnColourMessage(const uint32_t*, int32_t)
{
    return kResultOK;
}

// Called after the record is filled in, so an override can add to or replace what SavePanelState
// wrote.
int32_t CPX3PaneBase::OnPanelStateSaved(CPX3PanelState*)
{
    return kResultOK;
}

int32_t CPX3PaneBase::AfterWidgetEvent()
{
    return kResultOK;
}

int32_t CPX3PaneBase::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (int32_t result = OnPaneMessage(id, sender, data, extra, set))
        return result;
    switch (id) {
    case ResourceIds::kMsgStrokeStarts:
        return OnCanvasTouch(CBackdrop::GetMainBackdrop());
    case ResourceIds::kMsgControlClicked: {
        // For this message the sender word has to be null or a pointer to a live vCCmdTarget. The
        // cast gives null for an object that is not a control.
        auto* control = dynamic_cast<CPX2Control*>(reinterpret_cast<vCCmdTarget*>(sender));
        if (control && control == m_pCloseControl && control->GetControlId() == static_cast<int32_t>(kCloseButtonId)) {
            // The pane is taken off the list before Hide, because hiding can lead to the pane
            // being retired.
            if (CPX3PanelStateManager* states = GetManager() ? GetManager()->GetPanelStates() : nullptr)
                states->UnlistClosedPane(this);
            return Hide(1, 1, 0, 0);
        }
        return kResultOK;
    }
    case ResourceIds::kMsgPanePoint:
        // The data word points to two 32-bit integers, x first and then y.
        if (!data)
            return kResultOK;
        return OnPointMessage(
            { reinterpret_cast<const int32_t*>(data)[0], reinterpret_cast<const int32_t*>(data)[1] }, 0);
    case ResourceIds::kMsgInterfaceTint:
        if (set && data)
            return OnColourMessage(reinterpret_cast<const uint32_t*>(data), 1);
        return kResultOK;
    case ResourceIds::kMsgMenuItemChosen:
        return OnMenuCommand(sender, data);
    default:
        return kResultOK;
    }
}

// With an own window the rectangle is the window's position plus the pane widget's size: a window
// at 100, 50 and a widget of 200 by 80 give 100, 50, 300, 130. The pane widget must exist, so
// callers check it first.
vCRect CPX3PaneBase::PaneRect(CBackdrop* root)
{
    if (m_pWindow) {
        const vCPoint at = m_pWindow->GetPosition();
        return { at.x, at.y, at.x + m_pPaneWidget->GetWidth(), at.y + m_pPaneWidget->GetHeight() };
    }
    CWidget* parent = m_pPaneWidget->GetParent();
    if (!parent)
        return {};
    vCRect rect = m_pPaneWidget->GetFrame();
    // The frame is relative to the parent, so it needs converting only when the parent is not
    // root. Without a root it stays in the coordinates of the parent's backdrop.
    if (parent != root) {
        parent->LocalToBackdropRect(rect);
        if (root)
            root->BackdropToLocalRect(rect);
    }
    return rect;
}

int32_t CPX3PaneBase::OnCanvasTouch(CBackdrop* root)
{
    // Focus panes stay up while the canvas is touched, and so does a pane that is not shown or has
    // no manager to queue the hiding.
    if (!root || !IsShown() || !m_pPaneWidget || !m_pPaneWidget->IsVisible() || m_focus || !GetManager())
        return kResultOK;
    auto* record = PXNew<CPX3PanelHideData>();
    if (!record)
        return kResultOK; // without memory the pane simply stays while painting
    const vCRect rect = PaneRect(root);
    // The queued record holds a plain pointer to this pane, together with its rectangle at the
    // time of the touch.
    record->m_pPane = this;
    record->m_left = rect.left;
    record->m_top = rect.top;
    record->m_right = rect.right;
    record->m_bottom = rect.bottom;
    return GetManager()->Panes().QueuePaneHide(record);
}

int32_t CPX3PaneBase::SavePanelState()
{
    CPX3PanelStateManager* states = GetManager() ? GetManager()->GetPanelStates() : nullptr;
    // A panel state id of 0 means the pane remembers nothing, so nothing is saved.
    CPX3PanelState* state = states && m_panelStateId ? states->GetPanelState(m_panelStateId, 1) : nullptr;
    if (!state)
        return kResultOK;
    if (!m_pEmbeddingOwner)
        state->m_thirdFlag = 0;
    state->m_shown = IsShown();
    // Default placement is assumed first and withdrawn only for a pane with its own window, whose
    // position can be restored by CreateOwnWindow.
    state->m_defaultPlacement = 1;
    if (m_pWindow && m_pPaneWidget) {
        const vCPoint at = m_pWindow->GetPosition();
        // The widget's offset in the window is added to the window's position: a window at 100, 50
        // with the widget at 5, 0 saves 105, 50. An embedded pane without a window keeps the
        // coordinates already in the record.
        state->m_x = at.x + m_pPaneWidget->GetFrame().left;
        state->m_y = at.y + m_pPaneWidget->GetFrame().top;
        state->m_defaultPlacement = 0;
    } else if (!m_pEmbeddingOwner && m_pPaneWidget) {
        state->m_x = m_pPaneWidget->GetFrame().left;
        state->m_y = m_pPaneWidget->GetFrame().top;
    }
    return OnPanelStateSaved(state);
}

void CPX3PaneBase::MakeUntouchable()
{
    // Only the skin is hidden; the layout stays visible, so the pane still shows its content.
    if (m_pSkin)
        (void)m_pSkin->SetVisible(0, 0); // hiding cannot fail
    if (m_pWindow)
        (void)m_pWindow->SetViewInteractionEnabled(0); // a window without a view has nothing to stop
}

void CPX3PaneBase::TellBackbone(uint32_t id, PXMsgWord data)
{
    (void)NotifyBackbone(id, reinterpret_cast<PXMsgWord>(this), data, 0); // a notice: the answer tells nothing
}

vCRect CPX3PaneBase::MainViewPixels()
{
    // The view controller is preferred, the main window's frame comes next, and with neither the
    // rectangle is empty.
    if (GetMainViewController()) {
        vCRRect bounds {};
        GetMainViewBoundsInPixels(&bounds);
        return { static_cast<int32_t>(bounds.left), static_cast<int32_t>(bounds.top),
            static_cast<int32_t>(bounds.right), static_cast<int32_t>(bounds.bottom) };
    }
    if (CMacWindow* main = GetMainWindow())
        return main->GetFrame();
    return {};
}

int32_t CPX3PaneBase::OnSkinPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint, int32_t kind)
{
    auto* pane = static_cast<CPX3PaneBase*>(context);
    // The old claim has to be read before it is overwritten below. The widget takes the claim
    // either way, but an event somebody had already claimed does not reach OnWidgetEvent.
    const bool already = handled && *handled != 0;
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    if (already)
        return kResultOK;
    const int32_t result = pane->OnWidgetEvent(widget, kind);
    // The 2 is used up here: the caller gets the result of the saving instead.
    if (result == 2)
        return pane->SavePanelState();
    return result;
}

int32_t CPX3PaneBase::OnTitlePointer(void* context, CWidget*, intptr_t* handled, vCPoint point, int32_t kind)
{
    auto* pane = static_cast<CPX3PaneBase*>(context);
    // The skin is passed in place of the bar, so a press on the title reaches OnWidgetEvent as a
    // press on the skin, and the claim names the skin as well.
    return OnSkinPointer(context, pane->m_pSkin, handled, point, kind);
}

// Answers 0 and leaves the claim untouched.
int32_t CPX3PaneBase::OnTitleRightButton(void*, CWidget*, intptr_t*, vCPoint)
{
    return kResultOK;
}
