// The commands that add a category to a collection: the painter names it in a text prompt, and the
// answer comes back through the interface manager's messages to add the category.
#include <ui/managers/CPX3UIManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CategoryCommands.h>

CPX3ResourceCollection* CPX3UIManager::CategoryCollection(uint32_t command)
{
    switch (command) {
    case ResourceIds::kCmdAddCanvasPresetCategory:
        return m_managers.canvasPresets ? m_managers.canvasPresets->GetPresetCollection() : nullptr;
    case ResourceIds::kCmdAddPaperGrainCategory:
        return m_managers.canvasPresets ? m_managers.canvasPresets->GetGrainCollection() : nullptr;
    case ResourceIds::kCmdAddPresetCategory:
        // The presets of the current tool.
        return m_managers.presets ? m_managers.presets->GetPresetCollection(-1, 1) : nullptr;
    default:
        // Custom pickers and swatches keep no collection here.
        return nullptr;
    }
}

int32_t CPX3UIManager::AddCategory(uint32_t command, int32_t named, const vCString& name)
{
    if (!IsCategoryCommand(command))
        return kResultOK;
    CPX3ResourceCollection* collection = CategoryCollection(command);
    if (!collection) {
        ReportFailure(kResultBadFormat, AppText(ResourceIds::kTextCategoryUnsupported));
        return kResultOK;
    }
    if (!named) {
        CPX3StringPromptSetup setup(99, AppText(ResourceIds::kTextCategoryNameTitle));
        int32_t r = setup.m_customData.Add(ResourceIds::kDataPromptCommand, command);
        // The prompt's failure is told here, with what did not happen.
        if (r == kResultOK)
            r = ExecuteCommand(ResourceIds::kParamShowStringPrompt, reinterpret_cast<PXMsgWord>(&setup), 0, nullptr, 1);
        if (r != kResultOK)
            ReportFailure(r, AppText(ResourceIds::kTextCategoryAddFailed));
        return kResultOK;
    }
    // One folder name, never a path; a name left blank is the painter giving up.
    vCString folder(name);
    for (char16_t c : { u'/', u'\\', u'.', u':' })
        (void)folder.ReplaceChar(c, u'-'); // the count of replacements is not needed
    folder.Trim(vCString(u" \t\r\n"));
    if (folder.IsEmpty())
        return kResultOK;
    if (int32_t r = collection->AddCategory(folder, 1))
        ReportFailure(r, AppText(ResourceIds::kTextCategoryAddFailed));
    return kResultOK;
}

int32_t CPX3UIManager::CompletePromptCommand(const CPX3StringPromptSetup* setup, const vCString& text)
{
    const CPX3StringPromptCustomData* asker = FindDialogResultField(setup, ResourceIds::kDataPromptCommand);
    if (!asker || asker->m_nValue < 0 || !IsCategoryCommand(static_cast<uint32_t>(asker->m_nValue)))
        return kResultOK;
    (void)AddCategory(static_cast<uint32_t>(asker->m_nValue), 1, text); // always 0: failures are told
    return kResultNotFound;
}
