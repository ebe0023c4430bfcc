#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3Pane.h>

#include <cstdint>

class AllCursorsHiddenGuard;
class CBackdrop;
class CImWidget;
class CPaletteWindow;
class CPX2Button;
class CPX3PanelState;
class CTimeStep;
class CTransitionWidget;
class CursorShownGuard;
class CWidget;

// The base of every floating pane: built by pane id (also the resource id of its layout), with a skin
// (widget 200000, optionally with the title bar 200002, its title 200010 and close button 200011)
// behind the layout inside a plain pane widget, which lives in the pane's own palette window (or in a
// parent widget given at creation). Showing fades the window in over 250 ms for the whole range (step
// 0.01 every 2.5 ms), hiding fades it out; a hidden pane that retires tells its owner
// (ResourceIds::kMsgPaneClosed) and is handed to the interface manager, which deletes it at the next
// idle. Focus panes dim the focus pane below them and are modal while shown.
// CPX3PaneBase_Show.cpp holds showing, hiding, fading and the transitions.
// Threads: main thread only.
// Ownership: made by a pane factory and owned by the interface manager once listed there; it owns its
// widgets, its close control, the fade record (as the pane widget's user object 0), the cursor guards
// and its own window, which it closes when it goes.
class CPX3PaneBase : public CPX3Pane {
public:
    // CreatePane's failure when a widget cannot be made or added (the interface text of that number
    // says so).
    static constexpr int32_t kResultPaneNotBuilt = 7;
    static constexpr uint32_t kSkinId = 200000;
    static constexpr uint32_t kTitleBarId = 200002;
    static constexpr uint32_t kTitleTextId = 200010;
    static constexpr uint32_t kCloseButtonId = 200011;
    static constexpr uint32_t kSkinStyle = ResourceIds::kStylePaneSkin;
    static constexpr uint32_t kPopoverSkinStyle = ResourceIds::kStylePaneSkinPopover;
    static constexpr float kDimmedOpacity = 0.75f;
    static constexpr float kFadeStepMs = 2.5f;
    static constexpr float kFadeStep = 0.01f;
    // How far a transition's snapshot reaches beyond the pane widget on every side (pixels).
    static constexpr int32_t kTransitionMargin = 30;

    explicit CPX3PaneBase(CPX3UIManager* manager);
    // Takes the pane's widgets down and closes its own window.
    ~CPX3PaneBase() override;

    // --- What the interface manager asks. ---
    int32_t GetPaneID() const override { return m_paneId; }
    // The pane factory's form: an integer cannot name a widget, so every pane made this way gets its
    // own window (CreateIn with no parent).
    [[nodiscard]] int32_t CreatePane(vCCmdTarget* owner, int32_t createFlags, int32_t a3, int32_t a4) override;
    int32_t IsShown() const override;
    [[nodiscard]] int32_t ShowPane(int32_t animate, int32_t a2, int32_t a3, int32_t a4, vCCmdTarget* owner) override
    {
        return Show(animate, a2, a3, a4, owner);
    }
    [[nodiscard]] int32_t HidePane(int32_t animate, int32_t a2, int32_t a3, int32_t a4) override
    {
        return Hide(animate, a2, a3, a4);
    }
    CWidget* GetPaneWidget() override { return m_pPaneWidget; }
    // Clamps the target to 0..1, stores the tag and runs the fade record from its value to the target;
    // immediate puts the record and the window at the target at once.
    void StartFade(float target, int32_t tag, int32_t immediate) override;

    // Builds the widgets: 0, 7 (a widget cannot be made or added: everything built is deleted), 24 (the
    // own window cannot be made) or the result of OnWidgetsCreated.
    [[nodiscard]] int32_t CreateIn(vCCmdTarget* owner, CWidget* parent, int32_t a3, int32_t a4);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    CWidget* GetRootWidget() override { return m_pLayout; }

    // --- Showing and hiding (CPX3PaneBase_Show.cpp). ---
    // 0 (also when already shown), 2 without pane widget, or a refusing OnShow / OnShown.
    [[nodiscard]] virtual int32_t Show(int32_t animate, int32_t a2, int32_t a3, int32_t a4, vCCmdTarget* owner);
    // 0, 2 without pane widget, or a refusing OnHide / OnHiding.
    [[nodiscard]] virtual int32_t Hide(int32_t animate, int32_t a2, int32_t a3, int32_t a4);
    virtual void OnFadeComplete();
    // Tells the owner the pane closed and hands the pane to the interface manager for deletion.
    void ClosePane();
    // Moves the own window inside the main view.
    void KeepOnScreen(int32_t redraw);
    // Whether panes show and hide with animation: the interface manager's setting (on without one).
    int32_t AnimatePanes() const;

    // --- Hooks of the subclasses. ---
    virtual int32_t SetTitleText(const vCString& text, int32_t redraw);
    virtual int32_t BeforeCreate(int32_t a3, int32_t a4);
    virtual int32_t OnWidgetsCreated(int32_t a3, int32_t a4);
    virtual int32_t ResizePane(int32_t width, int32_t height, int32_t redraw);
    virtual int32_t OnPaneResized(int32_t width, int32_t contentHeight);
    virtual int32_t ApplyPaneStyle();
    virtual int32_t OnStyleApplied();
    // 2 when it wrote a position (point in pixels, mode word).
    virtual int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode);
    virtual int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    virtual int32_t OnWidgetEvent(CWidget* widget, int32_t event);
    virtual int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4);
    virtual int32_t OnHide(int32_t animate, int32_t a2, int32_t a3, int32_t a4);
    virtual int32_t OnHiding(int32_t a3, int32_t a4);
    virtual int32_t OnHidden();
    virtual int32_t OnShown();
    virtual int32_t OnCanvasTouch(CBackdrop* root);
    virtual int32_t RefreshContent();
    virtual int32_t OnPointMessage(vCPoint point, int32_t flag);
    virtual int32_t SetWidgetSize(int32_t width, int32_t height);
    virtual int32_t OnMenuCommand(PXMsgWord sender, PXMsgWord data);
    virtual int32_t OnColourMessage(const uint32_t* packed, int32_t flag);
    virtual int32_t SavePanelState();
    virtual int32_t OnPanelStateSaved(CPX3PanelState* state);
    virtual int32_t AfterWidgetEvent();

    // --- State. ---
    CPaletteWindow* GetOwnWindow() const { return m_pWindow; }
    CImWidget* GetSkin() const { return m_pSkin; }
    CWidget* GetLayout() const { return m_pLayout; }
    CPX2Button* GetCloseControl() const { return m_pCloseControl; }
    CTimeStep* GetFadeRecord() const;
    // The transition widget while a pane without its own window shows or hides, else null.
    CTransitionWidget* GetTransition() const { return m_pTransition; }
    int32_t GetFadeTag() const { return m_fadeTag; }
    int32_t IsShownFlag() const { return m_shown; }
    int32_t IsVisibleFlag() const { return m_visible; }
    int32_t IsFocusPane() const { return m_focus; }
    float GetScale() const { return m_scale; }
    void SetFocusPane(int32_t focus) { m_focus = focus; }
    void SetExclusiveModal(int32_t exclusive) { m_exclusiveModal = exclusive; }
    void SetRetireWhenHidden(int32_t retire) { m_retireWhenHidden = retire; }
    void SetPanelStateId(uint32_t id) { m_panelStateId = id; }
    void SetTitleTextId(int32_t id) { m_titleTextId = id; }
    void SetPlaceholderId(int32_t id) { m_placeholderId = id; }
    void SetPopover(int32_t popover) { m_popover = popover; }
    void SetEmbeddingOwner(vCCmdTarget* owner) { m_pEmbeddingOwner = owner; }
    // The main view's bounds in pixels (the main window's frame, else the main screen's).
    static vCRect MainViewPixels();

protected:
    // Takes the pane's widgets down (the pane stays, without widgets).
    void DestroyWidgets();
    // The own window's view stops taking touches and the skin hides: the small untouchable panes.
    void MakeUntouchable();
    void TellBackbone(uint32_t id, PXMsgWord data);
    // Pushes the focus pane's modal entry (its window's root backdrop) on the main backdrop's stack.
    void PushPaneModal();
    void PopPaneModal();

    int32_t m_paneId { -1 };
    int32_t m_placeholderId { -1 };
    float m_scale { 1.0f };
    int32_t m_scaleWord { 0 };
    int32_t m_shadow { 1 };
    int32_t m_frontOnShow { 1 };
    int32_t m_focus { 0 };
    int32_t m_exclusiveModal { 0 };
    CursorShownGuard* m_pCursorShown { nullptr };
    AllCursorsHiddenGuard* m_pCursorsHidden { nullptr };
    int32_t m_retireWhenHidden { 1 };
    int32_t m_shown { 0 };
    int32_t m_titleBar { 1 };
    int32_t m_titleTextId { -1 };
    int32_t m_titleRightButton { 1 };
    int32_t m_closeButton { 1 };
    CPX2Button* m_pCloseControl { nullptr };
    float m_showSeconds { 0.25f };
    float m_hideSeconds { 0.2f };
    int32_t m_transitionStyle { 2 };
    int32_t m_fadeTag { -1 };
    CWidget* m_pPaneWidget { nullptr };
    CImWidget* m_pSkin { nullptr };
    CWidget* m_pLayout { nullptr };
    CPaletteWindow* m_pWindow { nullptr };
    uint32_t m_panelStateId { 0 };
    vCCmdTarget* m_pEmbeddingOwner { nullptr };
    int32_t m_popover { 0 };
    int32_t m_visible { 0 };
    // The transition widget of a pane without own window while a transition runs (owned by the main
    // backdrop's tree).
    CTransitionWidget* m_pTransition { nullptr };

private:
    [[nodiscard]] int32_t BuildWidgets();
    [[nodiscard]] int32_t BuildTitleBar();
    [[nodiscard]] int32_t CreateOwnWindow(const vCPoint* size);
    void DeleteBuiltWidgets();
    // The pane's rectangle as OnCanvasTouch and KeepOnScreen see it.
    vCRect PaneRect(CBackdrop* root);

    // --- CPX3PaneBase_Show.cpp. ---
    [[nodiscard]] int32_t ShowWithTransition();
    [[nodiscard]] int32_t HideWithTransition(int32_t a3, int32_t a4);
    // Makes a transition widget over the pane widget in the main backdrop, with the before-snapshot
    // taken; null (and nothing left behind) when any step fails.
    CTransitionWidget* MakeTransition(int32_t show);
    void EndTransition();
    void FinishHidden();

    static int32_t OnPaneHeartbeat(void* context, CWidget* widget);
    static int32_t OnTransitionStep(void* context, CWidget* widget);
    static int32_t ClaimEvent(void* context, CWidget* widget, intptr_t* handled, int32_t key);
    static int32_t OnSkinPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    static int32_t OnTitlePointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    static int32_t OnTitleRightButton(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
};
