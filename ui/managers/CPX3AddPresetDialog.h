#pragma once

#include <foundation/vCString.h>

#include <cstdint>
#include <memory>

class CImage;
class CPX3UIManager;

// What the add-preset dialog needs of the pane that shows it: the name button's label, the picture
// button's image, hiding with a reason, the text prompt and the picture menu. The pane implements it
// over its widgets; tests implement it as a driver.
// Threads: main thread only. Not owned by the dialog.
class CAddPresetDialogView {
public:
    virtual ~CAddPresetDialogView() = default;
    virtual void SetNameLabel(const vCString& label) = 0;
    virtual vCString GetNameLabel() const = 0;
    // Shows the picture (resampled into the picture button), or one colour for null; redraws with redraw.
    virtual void ShowPicture(const CImage* picture, int32_t redraw) = 0;
    // Hides the pane with the reason (the OK or Cancel control's id); the pane then calls OnHiding.
    virtual void Hide(int32_t reason) = 0;
    // Opens the text prompt titled by an interface text, with the initial text; the answer comes back
    // through CPX3AddPresetDialog::OnTextAnswer.
    virtual void AskText(uint32_t titleText, const vCString& initial) = 0;
    // Shows the picture menu (menu kPictureMenu); the choice comes back through OnMenuChoice.
    virtual void ShowPictureMenu() = 0;
};

// The add-preset dialog's behaviour: it saves the current tool's settings as a new preset of that tool,
// named by the painter (the tool's name by default, made unique in the tool's first category as
// "name 2" .. "name 49") and with an optional picture. Names become file names only through
// SanitiseFileName. The dialog closes through OK (which saves) or Cancel (which does not).
// Threads: main thread only. Owned by the pane that shows it.
class CPX3AddPresetDialog {
public:
    static constexpr int32_t kPaneId = 128200;
    static constexpr int32_t kOK = 128205;
    static constexpr int32_t kCancel = 128206;
    static constexpr int32_t kPictureButton = 128215;
    static constexpr int32_t kPictureMenu = 128216;
    static constexpr int32_t kNameButton = 128221;
    static constexpr uint32_t kItemToolIcon = 3000000249u;
    static constexpr uint32_t kItemPictureFile = 3000000250u;
    static constexpr uint32_t kItemCustomIcon = 3000000251u;
    static constexpr uint32_t kTextNamePrompt = 3000000164u;
    static constexpr int32_t kMaxNumber = 49;

    CPX3AddPresetDialog(CPX3UIManager* manager, CAddPresetDialogView* view);
    ~CPX3AddPresetDialog();
    CPX3AddPresetDialog(const CPX3AddPresetDialog&) = delete;
    CPX3AddPresetDialog& operator=(const CPX3AddPresetDialog&) = delete;

    // Reads the current tool, shows its icon and names the preset after it. 0.
    int32_t OnShow();
    // A control was released. 0.
    int32_t OnControlReleased(int32_t controlId);
    // A picture-menu choice: 2 when it was this dialog's menu, else 0.
    int32_t OnMenuChoice(int32_t menu, uint32_t item);
    // A picture delivered for the preset (copied). 0.
    int32_t OnPicture(const CImage* picture);
    // The text prompt's answer; an empty one changes nothing.
    void OnTextAnswer(const vCString& answer);
    // The pane is being hidden with the reason: saves for OK. 0.
    int32_t OnHiding(int32_t reason);

    int32_t GetTool() const { return m_tool; }
    int32_t HasCustomIcon() const { return m_customIcon; }

private:
    void ShowToolIcon(int32_t redraw);
    void ChoosePictureFile();
    void Confirm();

    CPX3UIManager* m_pManager;
    CAddPresetDialogView* m_pView;
    int32_t m_tool { -1 };
    int32_t m_customIcon { 0 };
    std::unique_ptr<CImage> m_pPicture;
    // Held only here: a file choice answered later reaches the dialog through a weak reference to it,
    // so an answer after the dialog has gone reaches nothing.
    std::shared_ptr<CPX3AddPresetDialog*> m_self { std::make_shared<CPX3AddPresetDialog*>(this) };
};
