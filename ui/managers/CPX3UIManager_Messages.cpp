// The interface manager's message handler: every interface notice and query of the program ends here.
// The main backdrop has each message first, then the manager answers its own, then the registered
// interface objects hear it, last registered first, until one answers 2.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CommandTable.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kStopBroadcast = 2;
// The numbers of the question before a text or sticker layer's transform is made final.
constexpr int32_t kQuestionDistort = 91;
constexpr int32_t kQuestionDistortD = 93;
constexpr int32_t kQuestionDistortE = static_cast<int32_t>(3000000006u);
constexpr int32_t kQuestionDistortF = static_cast<int32_t>(3000000004u);
// What was to happen after the save question.
constexpr PXMsgWord kAfterSaveQuit = 0;

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

} // namespace

int32_t CPX3UIManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (id == ResourceIds::kMsgSelectTool)
        TellToolChoice(data, extra);
    // The backdrop's answer is its own; the message goes on whatever it says.
    if (m_pBackdrop)
        (void)m_pBackdrop->OnMessage(id, sender, data, extra, set);

    switch (id) {
    case ResourceIds::kMsgSavePromptSave:
    case ResourceIds::kMsgSavePromptDiscard:
    case ResourceIds::kMsgSavePromptWriteSettingsAgain:
        return OnSavePromptAnswer(id, data);
    case ResourceIds::kMsgStrokePoint:
        HidePanesUnderTouch(data);
        break;
    case ResourceIds::kMsgStrokeEnded:
        (void)m_panes.RestoreTouchHiddenPanes(); // always 0
        break;
    case ResourceIds::kMsgWriteSettings:
        // The settings writer's broadcast, relayed by the backbone: every object appends its records.
        OnSettingsWriteMessage(data);
        return kResultOK;
    case ResourceIds::kMsgPromptAnswered:
        if (!RelayPromptAnswer(id, sender, data, extra))
            return kResultOK;
        break;
    case ResourceIds::kMsgPenSwitchFirst:
    case ResourceIds::kMsgPenSwitchSecond:
    case ResourceIds::kMsgOptionA:
    case ResourceIds::kMsgOptionB:
    case ResourceIds::kMsgOptionSwatchNames:
        CPX3InterfaceOptions::Exchange(*m_options.WordOfMessage(id), data, set);
        break;
    case ResourceIds::kMsgInterfaceTint:
        if (!set) {
            if (data)
                *reinterpret_cast<uint32_t*>(data) = m_options.InterfaceTint();
            return kResultOK;
        }
        m_options.SetInterfaceTint(reinterpret_cast<const uint32_t*>(data));
        // Every object hears the stored (opaque) tint, not the word it was asked to store.
        data = Word(m_options.InterfaceTintWord());
        extra = 0;
        break;
    case ResourceIds::kMsgColourFromInterface:
        if (sender == Word(this))
            (void)NotifyBackbone(ResourceIds::kMsgForegroundColour, sender, data, extra);
        break;
    case ResourceIds::kMsgToolSettingsChanged:
        // A preset that applies itself is the notice's sender and keeps its place.
        if (!sender && set)
            ForgetCurrentPreset();
        break;
    case ResourceIds::kMsgConfirmDistort:
        return AskYesNo(id);
    default:
        break;
    }
    Broadcast(id, sender, data, extra, set);
    return kResultOK;
}

void CPX3UIManager::HidePanesUnderTouch(PXMsgWord data)
{
    if (!data)
        return;
    // A touch off any screen (or not a number) can lie in no pane's rectangle.
    const auto* point = reinterpret_cast<const float*>(data);
    constexpr float kLimit = 1.0e9f;
    if (point[0] > -kLimit && point[0] < kLimit && point[1] > -kLimit && point[1] < kLimit)
        (void)m_panes.HidePanesAtPoint(static_cast<int32_t>(point[0]), static_cast<int32_t>(point[1])); // always 0
}

bool CPX3UIManager::RelayPromptAnswer(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    // A category command's answer is the manager's own. Any other text answer is for whoever asked,
    // among the interface objects or behind the backbone (the sticker manager's prompts); each asker
    // knows its own by the setup's data (the layer prompts answer through OnLayerPromptDone).
    if (data
        && CompletePromptCommand(
               reinterpret_cast<const CPX3StringPromptSetup*>(sender), *reinterpret_cast<const vCString*>(data))
            == kResultNotFound)
        return false;
    // The backbone hands its notices on to the interface: the answer goes round once only.
    if (!m_prompts.relayingAnswer) {
        m_prompts.relayingAnswer = true;
        (void)NotifyBackbone(id, sender, data, extra); // a notice: the asker answers 0
        m_prompts.relayingAnswer = false;
    }
    return true;
}

void CPX3UIManager::ForgetCurrentPreset()
{
    // A tool whose settings the painter changed no longer matches the preset chosen for it: its
    // collection forgets the current item and keeps the category.
    if (!m_managers.presets)
        return;
    int32_t tool = 0;
    (void)QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(this), Word(&tool), 0); // 0 stays
    if (CPX3ResourceCollection* collection = m_managers.presets->GetPresetCollection(CommandFromToolType(tool), 1))
        (void)collection->ClearCurrent(1); // always 0
}

void CPX3UIManager::TellToolChoice(PXMsgWord data, PXMsgWord extra)
{
    int32_t tool = static_cast<int32_t>(data);
    if (data == 0 && extra == 0) {
        tool = 0;
        (void)QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(this), Word(&tool), 0);
    }
    const PXMsgWord choice[2]
        = { static_cast<PXMsgWord>(CommandTable::kSelectToolGroup), static_cast<PXMsgWord>(CommandFromToolType(tool)) };
    // First registered first.
    m_uiObjects.WalkOldestFirst([&](CPX3UIBaseObject* object) {
        (void)object->OnMessage(ResourceIds::kMsgRadioGroupChoice, Word(this), Word(choice), 0, 1);
    });
}

void CPX3UIManager::Broadcast(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    // Each walk calls every object that stays registered exactly once and never one that has gone,
    // however the walks nest (see the registry).
    m_uiObjects.WalkNewestFirst(
        [&](CPX3UIBaseObject* object) { return object->OnMessage(id, sender, data, extra, set) == kStopBroadcast; });
}

int32_t CPX3UIManager::OnQuitPromptAnswer(bool save, PXMsgWord answer)
{
    if (answer != kAfterSaveQuit)
        return kResultOK;
    if (save) {
        if (int32_t r = SavePainting(0, nullptr))
            return r;
        // A save that failed (told already) or was cancelled keeps the program open.
        int32_t modified = 0;
        if (int32_t r = IsPaintingModified(&modified))
            return r;
        if (modified)
            return kResultOK;
    } else {
        int32_t unmodified = 0;
        if (int32_t r = NotifyBackbone(ResourceIds::kMsgModifiedFlag, Word(this), Word(&unmodified), 0))
            return r;
    }
    if (CHCRApp* app = App())
        app->Quit();
    return kResultOK;
}

int32_t CPX3UIManager::AskYesNo(uint32_t id)
{
    if (id != ResourceIds::kMsgConfirmDistort)
        return kResultOK;
    CPX3YesNoDialogSetup setup;
    setup.m_nA = kQuestionDistort;
    // "@" in the text stands for a line break.
    std::u16string text(AppText(ResourceIds::kTextCommitTransform).View());
    std::replace(text.begin(), text.end(), u'@', u'\n');
    setup.m_sText1 = vCString(text.c_str());
    setup.m_nD = kQuestionDistortD;
    setup.m_nE = kQuestionDistortE;
    setup.m_nF = kQuestionDistortF;
    setup.m_nYesMessage = ResourceIds::kMsgConfirmDistortAnswer;
    // Run as a command so that a failure to ask reaches the painter.
    (void)ExecuteCommand(ResourceIds::kParamShowYesNoDialog, Word(&setup), 0, this, 0);
    return kResultOK;
}
