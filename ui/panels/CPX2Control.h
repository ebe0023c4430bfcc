#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>

#include <cstdint>

class CTimeStep;
class CWidget;

// A control couples one widget of a pane's tree with an owner and, optionally, a command: it installs
// the widget's hooks, reports every pointer event to the owner (ResourceIds::kMsgControlPointer, then a
// click, kMsgControlClicked, when it has no command) and runs its command through the interface
// manager. Messages go through the owner's OnMessage with the control as sender and the set flag 1; an
// owner answering 2 takes the event. Controls are not registered with the interface manager.
// Threads: main thread only.
// Ownership: made, bound once and deleted by its pane; the widget belongs to the widget tree, which must
// outlive the control (the control takes its hooks back off the widget when it goes).
class CPX2Control : public vCResourceObject {
public:
    static constexpr int32_t kInactiveOpacity = 80;

    CPX2Control() = default;
    ~CPX2Control() override;
    CPX2Control(const CPX2Control&) = delete;
    CPX2Control& operator=(const CPX2Control&) = delete;

    // 22 when widget or owner is null (nothing stored); else stores both and the control id (the
    // widget's resource id when -1 is given) and returns BuildWidgets (a3, a4).
    [[nodiscard]] int32_t Bind(CWidget* widget, vCCmdTarget* owner, int32_t a3, int32_t a4, int32_t controlId);
    // OnControlMessage first: its result, except that 2 counts as 0.
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    [[nodiscard]] virtual int32_t BuildWidgets(int32_t a3, int32_t a4);
    [[nodiscard]] virtual int32_t UpdateBackgroundImage(int32_t redraw);
    virtual int32_t ResetHighlight();
    [[nodiscard]] virtual int32_t RefreshBackground(int32_t redraw);
    virtual int32_t SetHighlight(int32_t on, int32_t apply);
    virtual int32_t EndHighlight();
    virtual int32_t SetEnabled(int32_t enabled, int32_t apply, int32_t redraw);
    virtual int32_t IsEnabled() const;
    // Makes the control inert: the widget's children are deactivated, it shows the inactive opacity,
    // lets touches through its transparent pixels, and a press on it tells the main window's root
    // (kMsgControlInertPress) instead of acting.
    virtual void SetInactive();
    virtual int32_t OnControlMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    virtual int32_t OnColourChanged(const uint32_t* packed, int32_t flag);

    int32_t GetKind() const { return m_kind; }
    int32_t GetControlId() const { return m_controlId; }
    vCCmdTarget* GetOwner() const { return m_pOwner; }
    CWidget* GetWidget() const { return m_pWidget; }
    int32_t GetHighlightState() const { return m_highlightState; }
    int32_t IsActiveControl() const { return m_active; }
    int32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(int32_t command) { m_commandId = command; }

    // Sends a message to the owner as the controls do (sender this control, set flag 1); 0 without one.
    int32_t TellOwner(uint32_t id, PXMsgWord data);
    // The steps every control's pointer hook shares: the widget takes the event, the owner hears it
    // (kMsgControlPointer {x, y, kind}). True when the owner took it (answered 2).
    bool OfferPointer(CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    // The release's action when it ends over the widget: the command, or kMsgControlClicked.
    void ClickAt(CWidget* widget, vCPoint point);
    // The right-button protocol of the buttons: kMsgControlRightPress (2 ends it), then, with the
    // pointer still over the widget, kMsgControlRightRelease with the pointer in the widget's space.
    void RightPress(CWidget* widget, intptr_t* handled, vCPoint point);
    // Whether a point in the widget's space lies on the widget (or one of its children) as the root's
    // hit test finds it.
    static bool IsOverWidget(CWidget* widget, vCPoint point);

protected:
    // The fade record the widget holds as user object 0, or null.
    CTimeStep* FadeRecord() const;

    int32_t m_kind { 0 };
    int32_t m_controlId { -1 };
    vCCmdTarget* m_pOwner { nullptr };
    CWidget* m_pWidget { nullptr };
    int32_t m_inactiveOpacity { kInactiveOpacity };
    int32_t m_active { 1 };
    int32_t m_highlightState { 0 };
    int32_t m_spareId { -1 };
    vCString m_text;
    int32_t m_commandId { -1 };

private:
    static int32_t OnInactivePress(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
};

// A button whose opacity lights up while highlighted and fades back one unit per fade interval
// (milliseconds). A widget that is fully opaque (255) never fades.
class CPX2Button : public CPX2Control {
public:
    CPX2Button(float normalOpacity = 255.0f, float highlightOpacity = 240.0f, float fadeInterval = 1.0f);

    [[nodiscard]] int32_t BuildWidgets(int32_t a3, int32_t a4) override;
    int32_t ResetHighlight() override;
    int32_t SetHighlight(int32_t on, int32_t apply) override;
    int32_t EndHighlight() override;
    int32_t SetEnabled(int32_t enabled, int32_t apply, int32_t redraw) override;
    int32_t IsEnabled() const override;

    float GetNormalOpacity() const { return m_normalOpacity; }
    float GetHighlightOpacity() const { return m_highlightOpacity; }

    static int32_t OnPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    static int32_t OnRightButton(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    static int32_t OnHeartbeat(void* context, CWidget* widget);

private:
    float m_normalOpacity;
    float m_highlightOpacity;
    float m_fadeInterval;
};

// A control that also follows the current colour (ResourceIds::kMsgInterfaceTint): OnColourChanged.
class CPX3Control : public CPX2Control {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
};
