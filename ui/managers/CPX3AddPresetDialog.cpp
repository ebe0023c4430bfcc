/*
 * Lets the user name a new preset for the current tool and choose its picture, then adds it to the
 * first category of that tool's preset collection. OnShow has to come first, because it sets
 * m_tool, on which the icon, the default name and the collection lookups depend. A picture file
 * ends in OnPicture, which keeps its own copy. OK runs Confirm, which puts a free name into the
 * view's label and hides the dialog; OnHiding then reads that label back and adds the preset.
 */
#include <ui/managers/CPX3AddPresetDialog.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

namespace {
constexpr uint32_t kPictureLocation = FileLocation::kFirst + 13;
} // namespace

CPX3AddPresetDialog::CPX3AddPresetDialog(CPX3UIManager* manager, CAddPresetDialogView* view)
    : m_pManager(manager)
    , m_pView(view)
{
}

CPX3AddPresetDialog::~CPX3AddPresetDialog() = default;

int32_t CPX3AddPresetDialog::OnShow()
{
    // Starts at 0, so an unanswered query still gives CommandFromToolType a defined value.
    int32_t toolId = 0;
    (void)m_pManager->QueryBackbone(ResourceIds::kMsgCurrentToolId, reinterpret_cast<PXMsgWord>(m_pManager),
        reinterpret_cast<PXMsgWord>(&toolId), 0); // the answer is in toolId
    m_tool = CPX3UIManager::CommandFromToolType(toolId);
    if (CPX3PresetManager* presets = m_pManager->GetPresets())
        (void)presets->GetPresetCollection(m_tool, 1); // made now so its first category can be named
    ShowToolIcon(0);
    m_pView->SetNameLabel(CPX3UIManager::GetCommandName(static_cast<uint32_t>(m_tool)));
    return kResultOK;
}

// Goes back to the tool's own icon and drops a chosen picture. With m_customIcon at 0, OnHiding
// passes no picture to the preset. A tool without an icon id above 0 shows a null picture.
void CPX3AddPresetDialog::ShowToolIcon(int32_t redraw)
{
    m_pPicture.reset();
    const int32_t iconId = CPX3UIManager::GetCommandIconImageID(static_cast<uint32_t>(m_tool));
    CImage* icon = iconId > 0 ? CImage::FindOrLoadFromRes(static_cast<uint32_t>(iconId)) : nullptr;
    m_pView->ShowPicture(icon, redraw);
    m_customIcon = 0;
}

int32_t CPX3AddPresetDialog::OnPicture(const CImage* picture)
{
    if (!picture)
        return kResultOK;
    // The caller keeps its picture, and ChoosePictureFile passes a local one, so the dialog needs
    // a copy that outlives the call.
    auto copy = std::make_unique<CImage>(picture);
    // A width that differs marks a copy that failed; the earlier picture and m_customIcon then
    // stay as they were.
    if (copy->Width() != picture->Width())
        return kResultCreateFailure;
    m_pPicture = std::move(copy);
    m_pView->ShowPicture(m_pPicture.get(), 1);
    m_customIcon = 1;
    return kResultOK;
}

int32_t CPX3AddPresetDialog::OnControlReleased(int32_t controlId)
{
    switch (controlId) {
    case kOK:
        Confirm();
        break;
    case kCancel:
        m_pView->Hide(kCancel);
        break;
    case kNameButton:
        m_pView->AskText(kTextNamePrompt, m_pView->GetNameLabel());
        break;
    case kPictureButton:
        m_pView->ShowPictureMenu();
        break;
    default:
        break;
    }
    return kResultOK;
}

void CPX3AddPresetDialog::OnTextAnswer(const vCString& answer)
{
    // An empty answer keeps the present name.
    if (!answer.IsEmpty())
        m_pView->SetNameLabel(answer);
}

int32_t CPX3AddPresetDialog::OnMenuChoice(int32_t menu, uint32_t item)
{
    if (menu != kPictureMenu)
        return kResultOK;
    if (item == kItemCustomIcon)
        (void)m_pManager->ExecuteCommand(
            ResourceIds::kParamGetCustomPresetIcon, 0, 0, nullptr, 0); // told by the dispatcher
    else if (item == kItemPictureFile)
        ChoosePictureFile();
    else if (item == kItemToolIcon)
        ShowToolIcon(1);
    return kResultNotFound;
}

void CPX3AddPresetDialog::ChoosePictureFile()
{
    CPX3FileLocationManager* locations = m_pManager->GetFileLocations();
    if (!locations)
        return;
    vCFRef file;
    // A file list that stays up answers later: the choice is taken again while this dialog is still
    // there, and dropped when it has gone.
    int32_t r = locations->ChooseContentFile(
        kPictureLocation, 1, &file, vCString(), 0, [dialog = std::weak_ptr<CPX3AddPresetDialog*>(m_self)] {
            if (const std::shared_ptr<CPX3AddPresetDialog*> self = dialog.lock())
                (*self)->ChoosePictureFile();
        });
    if (r == kResultNotFound)
        return; // cancelled, or answered later
    vCFile stream;
    CImage picture;
    // From here each step runs only while r is 0, so the first failure skips the rest and is the
    // one reported.
    if (!r && !file.Exists())
        r = kResultCannotOpen;
    if (!r)
        r = stream.Open(&file, vCFile::kModeRead);
    if (!r && !IsImageStream(&stream))
        r = kResultEndOfData;
    if (!r)
        r = ReadImageFromStream(&stream, &picture);
    if (!r)
        r = OnPicture(&picture);
    if (r)
        ReportFailure(r, m_pManager->InterfaceText(ResourceIds::kTextFileNotRead));
}

// Finds the first free name by counting up from the label. With "Soft" and "Soft 2" taken, n = 1
// and n = 2 both find an item and n = 3 gives "Soft 3". When there is no first category, or each
// number up to kMaxNumber is taken, the dialog hides as cancelled and no preset is added.
void CPX3AddPresetDialog::Confirm()
{
    CPX3PresetManager* presets = m_pManager->GetPresets();
    CPX3ResourceCollection* collection = presets ? presets->GetPresetCollection(m_tool, 1) : nullptr;
    CPX3ResourceCategory* first = collection ? collection->GetCategory(0) : nullptr;
    if (!first) {
        m_pView->Hide(kCancel);
        return;
    }
    vCString base = m_pView->GetNameLabel();
    if (base.IsEmpty())
        base = CPX3UIManager::GetCommandName(static_cast<uint32_t>(m_tool));
    // The name as it will be saved decides what is taken, so "A/B" and "AB" are one name.
    const vCString saved = SanitiseFileName(base);
    for (int32_t n = 1; n <= kMaxNumber; ++n) {
        // The candidate keeps the characters as typed for the label, while the search uses the
        // saved form: "A/B" with "AB" taken looks for "AB 2" and shows "A/B 2".
        vCString candidate = n == 1 ? base : vCString::ConcatInt(vCString::Concat(base, vCString(u" ")), n);
        vCString file = n == 1 ? saved : vCString::ConcatInt(vCString::Concat(saved, vCString(u" ")), n);
        if (!first->FindItemByName(file)) {
            // Set before hiding, since OnHiding takes the name from the label.
            m_pView->SetNameLabel(candidate);
            m_pView->Hide(kOK);
            return;
        }
    }
    m_pView->Hide(kCancel);
}

int32_t CPX3AddPresetDialog::OnHiding(int32_t reason)
{
    if (reason != kOK)
        return kResultOK;
    // The label holds the unsanitised name, so it is sanitised again here; a name with nothing
    // left adds no preset.
    const vCString name = SanitiseFileName(m_pView->GetNameLabel());
    if (name.IsEmpty())
        return kResultOK;
    CPX3PresetManager* presets = m_pManager->GetPresets();
    CPX3ResourceCollection* collection = presets ? presets->GetPresetCollection(m_tool, 1) : nullptr;
    CPX3ResourceCategory* first = collection ? collection->GetCategory(0) : nullptr;
    if (!first)
        return kResultOK;
    // The picture is only lent to the data: m_pPicture still owns it during AddPreset.
    CPX4CreatePresetData data(name, first->GetName(), m_customIcon ? m_pPicture.get() : nullptr, 1, 0);
    (void)presets->AddPreset(&data, 1, nullptr); // failures are told by the preset manager
    return kResultOK;
}
