#pragma once

#include <foundation/vCArray.h>
#include <ui/managers/CPX3AddPresetDialog.h>
#include <ui/panels/CPX3PaneBase.h>

#include <cstdint>

class CImWidget;
class CPX3PushButton;

// The add-preset dialog's pane (128200): a focus pane titled by text 128200, centred in the main view,
// over its layout of four push buttons: the picture (128215, its image widget 128217 showing the
// preset's picture resampled to its size), the name (128221, its label the preset's name), Cancel
// (128206) and OK (128205). It shows the dialog (CPX3AddPresetDialog, which it owns) through the view
// interface: the name prompt goes through the interface manager's string prompt and its answer comes
// back marked 'prsn'; the picture menu (list 128216) is a popup of the interface manager's menu manager
// with this pane as the handler of the choice. Hiding with the OK button's id (128205) saves the preset.
// Threads: main thread only.
// Ownership: made once by the interface manager's pane factory and kept by the manager (a hidden pane
// does not retire) until the manager deletes its panes; it owns the dialog and its four controls.
class CPX3AddPresetPane : public CPX3PaneBase, public CAddPresetDialogView {
public:
    static constexpr int32_t kPaneId = CPX3AddPresetDialog::kPaneId;
    static constexpr uint32_t kPictureImageId = 128217;
    static constexpr uint32_t kBackgroundPicture = ResourceIds::kStyleAddPresetBackground;
    // The control ids of OK and Cancel; the dialog knows them by their widgets' ids.
    static constexpr int32_t kOKControl = static_cast<int32_t>(3000000005u);
    static constexpr int32_t kCancelControl = static_cast<int32_t>(3000000004u);
    // The custom-data id that marks the name prompt's answer.
    static constexpr uint32_t kNamePromptCode = 0x7072736Eu; // 'prsn'
    // The notice data of a dialog that shows (ResourceIds::kMsgCleanBrushNotice).
    static constexpr PXMsgWord kShownNotice = 2;

    explicit CPX3AddPresetPane(CPX3UIManager* manager);
    // The controls go before the pane's widgets.
    ~CPX3AddPresetPane() override;

    // Draws the background picture into the skin and binds the four buttons: 0, or 24 when a button
    // cannot be made or bound (the buttons made so far go).
    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    // The background drawn at creation stays: nothing is applied.
    int32_t ApplyPaneStyle() override { return 0; }
    // Centred in the main view: 2.
    int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode) override;
    // Button releases, the picture menu's choice, a delivered picture (ResourceIds::kMsgPresetPicture)
    // and the name prompt's answer; a choice or answer of this dialog answers 2.
    int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Resets the buttons to the interface tint and lets the dialog read the current tool. 0.
    int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    // Hidden with a reason (a3) and no further option (a4 0): the dialog saves for OK. 0.
    int32_t OnHiding(int32_t a3, int32_t a4) override;
    // Hands the colour to every button; redraws the content with flag set. 0.
    int32_t OnColourMessage(const uint32_t* packed, int32_t flag) override;

    // --- The dialog's view. ---
    using CPX3PaneBase::Hide;
    void SetNameLabel(const vCString& label) override;
    vCString GetNameLabel() const override;
    void ShowPicture(const CImage* picture, int32_t redraw) override;
    void Hide(int32_t reason) override;
    void AskText(uint32_t titleText, const vCString& initial) override;
    void ShowPictureMenu() override;

    // --- State. ---
    CPX3AddPresetDialog& GetDialog() { return m_dialog; }
    int32_t GetControlCount() const { return m_controls.GetCount(); }
    CPX3PushButton* GetControl(int32_t index) const { return m_controls[index]; }
    // The button bound to the widget of that id, or null.
    CPX3PushButton* FindButton(int32_t widgetId) const;
    CImWidget* GetPictureImage() const { return m_pPicture; }

private:
    void DrawBackground();
    [[nodiscard]] int32_t BindButtons();
    void DeleteControls();

    CPX3AddPresetDialog m_dialog;
    vCArray<CPX3PushButton*> m_controls;
    CPX3PushButton* m_pNameButton { nullptr };
    CImWidget* m_pPicture { nullptr };
};
