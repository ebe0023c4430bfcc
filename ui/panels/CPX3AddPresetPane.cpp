#include <ui/panels/CPX3AddPresetPane.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>
#include <imaging/SliceScale.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/panels/CPX3PushButton.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CWidget.h>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// The four buttons: their widgets' ids and the control ids they are bound with.
struct ButtonBinding {
    int32_t widgetId;
    int32_t controlId;
};
constexpr ButtonBinding kButtons[] = {
    { CPX3AddPresetDialog::kOK, CPX3AddPresetPane::kOKControl },
    { CPX3AddPresetDialog::kCancel, CPX3AddPresetPane::kCancelControl },
    { CPX3AddPresetDialog::kPictureButton, CPX3AddPresetDialog::kPictureButton },
    { CPX3AddPresetDialog::kNameButton, CPX3AddPresetDialog::kNameButton },
};

} // namespace

CPX3AddPresetPane::CPX3AddPresetPane(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
    , m_dialog(manager, this)
{
    m_paneId = kPaneId;
    m_titleTextId = kPaneId;
    m_focus = 1;
    // The title bar carries only the title: it takes no right-button presses.
    m_titleRightButton = 0;
    // Made once and kept by the interface manager: each showing reads the current tool again. A kept
    // pane is still there when a popup choice or a prompt's answer comes back to it after it hid.
    m_retireWhenHidden = 0;
}

CPX3AddPresetPane::~CPX3AddPresetPane()
{
    DeleteControls();
}

void CPX3AddPresetPane::DeleteControls()
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        PXDelete(m_controls[i]);
    m_controls.Truncate(0);
    m_pNameButton = nullptr;
}

int32_t CPX3AddPresetPane::OnWidgetsCreated(int32_t, int32_t)
{
    // The layout is drawn at scale 1; at another scale it and the buttons' contents grow with it.
    const float scale = ScreenScale();
    for (const ButtonBinding& binding : kButtons) {
        if (CWidget* button = m_pLayout->FindByID(static_cast<uint32_t>(binding.widgetId)))
            (void)ColourPicker::ScaleChildren(button, scale);
    }
    const vCPoint size = ColourPicker::ScaleChildren(m_pLayout, scale);
    (void)ResizePane(size.x, size.y, 0); // a size always applies
    if (m_pSkin)
        (void)m_pSkin->SetSize(size.x, size.y, 0);
    DrawBackground();
    m_pPicture = dynamic_cast<CImWidget*>(m_pLayout->FindByID(kPictureImageId));
    return BindButtons();
}

// The background picture stretched by its nine slices (corners kept) to the skin's size.
void CPX3AddPresetPane::DrawBackground()
{
    CImage* style = FetchStyleImage(kBackgroundPicture);
    if (!m_pSkin || !style || m_pSkin->GetWidth() <= 0 || m_pSkin->GetHeight() <= 0)
        return; // the skin keeps its plain colour
    auto* picture = PXNew<CImage>(m_pSkin->GetWidth(), m_pSkin->GetHeight());
    if (!picture || !picture->IsValid() || ScaleImageNineSlice(picture, style, SliceFill::Stretch) != kResultOK
        || m_pSkin->SetImage(picture, 0, 0) != kResultOK)
        PXDelete(picture); // the skin keeps its plain colour
}

int32_t CPX3AddPresetPane::BindButtons()
{
    for (const ButtonBinding& binding : kButtons) {
        CWidget* widget = m_pLayout->FindByID(static_cast<uint32_t>(binding.widgetId));
        auto* button = widget ? PXNew<CPX3PushButton>() : nullptr;
        if (!button || button->Bind(widget, this, 0, 0, binding.controlId) != kResultOK
            || m_controls.Add(button) != kResultOK) {
            PXDelete(button);
            DeleteControls();
            return kResultCreateFailure;
        }
        if (binding.widgetId == CPX3AddPresetDialog::kNameButton)
            m_pNameButton = button;
    }
    return kResultOK;
}

CPX3PushButton* CPX3AddPresetPane::FindButton(int32_t widgetId) const
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i) {
        CWidget* widget = m_controls[i]->GetWidget();
        if (widget && widget->GetID() == static_cast<uint32_t>(widgetId))
            return m_controls[i];
    }
    return nullptr;
}

int32_t CPX3AddPresetPane::GetDefaultPosition(vCRPoint* point, int32_t*)
{
    if (!point || !m_pPaneWidget)
        return kResultOK;
    const vCRect view = MainViewPixels();
    point->x = static_cast<float>(view.left + (view.Width() - m_pPaneWidget->GetWidth()) / 2);
    point->y = static_cast<float>(view.top + (view.Height() - m_pPaneWidget->GetHeight()) / 2);
    return 2;
}

int32_t CPX3AddPresetPane::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        (void)m_controls[i]->ResetHighlight(); // always 0
    const uint32_t tint = GetManager() ? GetManager()->Options().InterfaceTint() : CPX3UIManager::kDefaultInterfaceTint;
    (void)OnColourMessage(&tint, 0); // always 0
    (void)m_dialog.OnShow(); // always 0
    if (CPX3UIManager* manager = GetManager())
        (void)manager->OnMessage(ResourceIds::kMsgCleanBrushNotice, Word(this), kShownNotice, 0, 1); // a notice
    return kResultOK;
}

int32_t CPX3AddPresetPane::OnHiding(int32_t a3, int32_t a4)
{
    if (a4 == 0)
        (void)m_dialog.OnHiding(a3); // always 0: the preset manager tells its own failures
    return kResultOK;
}

int32_t CPX3AddPresetPane::OnColourMessage(const uint32_t* packed, int32_t flag)
{
    if (!packed)
        return kResultOK;
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        (void)m_controls[i]->OnColourChanged(packed, flag); // always 0
    if (flag && m_pLayout)
        (void)m_pLayout->InvalidateAll(1); // a failed redraw is repainted by the next one
    return kResultOK;
}

int32_t CPX3AddPresetPane::OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t)
{
    switch (id) {
    case ResourceIds::kMsgControlClicked:
        for (int32_t i = 0; i < m_controls.GetCount(); ++i) {
            if (Word(static_cast<CPX2Control*>(m_controls[i])) == sender && m_controls[i]->GetWidget())
                return m_dialog.OnControlReleased(static_cast<int32_t>(m_controls[i]->GetWidget()->GetID()));
        }
        return kResultOK;
    case ResourceIds::kMsgMenuItemChosen:
        return m_dialog.OnMenuChoice(static_cast<int32_t>(sender), static_cast<uint32_t>(data));
    case ResourceIds::kMsgPresetPicture:
        (void)m_dialog.OnPicture(reinterpret_cast<const CImage*>(data)); // a copy that cannot be made changes nothing
        return kResultOK;
    case ResourceIds::kMsgPromptAnswered: {
        const auto* setup = reinterpret_cast<const CPX3StringPromptSetup*>(sender);
        if (!data || !FindDialogResultField(setup, kNamePromptCode))
            return kResultOK;
        m_dialog.OnTextAnswer(*reinterpret_cast<const vCString*>(data));
        return kResultNotFound; // the answer was this dialog's: nobody else takes it
    }
    default:
        return kResultOK;
    }
}

void CPX3AddPresetPane::SetNameLabel(const vCString& label)
{
    if (m_pNameButton)
        (void)m_pNameButton->SetLabelText(label, 1); // a text that cannot be set keeps the old one
}

vCString CPX3AddPresetPane::GetNameLabel() const
{
    vCString label;
    if (m_pNameButton)
        m_pNameButton->GetLabelText(label);
    return label;
}

void CPX3AddPresetPane::ShowPicture(const CImage* picture, int32_t redraw)
{
    if (!m_pPicture || m_pPicture->GetWidth() <= 0 || m_pPicture->GetHeight() <= 0)
        return;
    auto* image = PXNew<CImage>(m_pPicture->GetWidth(), m_pPicture->GetHeight());
    if (!image || !image->IsValid()) {
        PXDelete(image);
        return; // the button keeps the picture it shows
    }
    // The picture is resampled into the button's image; the pooled icon and the dialog's copy stay theirs.
    const bool scaled = picture
        && ScaleImage(image, const_cast<CImage*>(picture), ResampleFilter::Bilinear) == kResultOK; // reads only
    if (m_pPicture->SetImage(image, 0, 0) != kResultOK) {
        PXDelete(image);
        return;
    }
    if (!scaled)
        (void)m_pPicture->FillWithColour(); // the image has pixels: 0
    (void)m_pPicture->InvalidateAll(redraw); // a failed redraw is repainted by the next one
}

void CPX3AddPresetPane::Hide(int32_t reason)
{
    // A pane that does not hide stays as it is; its failure was told where it happened.
    (void)CPX3PaneBase::Hide(1, 0, reason, 0);
}

void CPX3AddPresetPane::AskText(uint32_t titleText, const vCString& initial)
{
    CPX3UIManager* manager = GetManager();
    if (!manager)
        return;
    CPX3StringPromptSetup setup(99, manager->InterfaceText(titleText), -1, initial);
    if (setup.m_customData.Add(kNamePromptCode, 0) != kResultOK)
        return; // an answer without its mark would reach nobody
    // A prompt that cannot be shown is told to the painter by the interface manager.
    (void)manager->ExecuteCommand(ResourceIds::kParamShowStringPrompt, Word(&setup), 0, this, 0);
}

void CPX3AddPresetPane::ShowPictureMenu()
{
    CPX3UIManager* manager = GetManager();
    CPX3MenuManager* menus = manager ? manager->GetMenuManager() : nullptr;
    if (!menus)
        return;
    CPX3MenuInfo info;
    info.m_nMenuId = CPX3AddPresetDialog::kPictureMenu;
    (void)menus->ShowPopupMenu(&info, this); // its failures are told to the painter there
}
