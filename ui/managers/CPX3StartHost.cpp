/*
 * Creates the interface manager for start-up and finds the settings of the current canvas preset
 * by going from the UI target through its preset manager, giving null as soon as one step is
 * missing.
 */
#include <ui/managers/CPX3StartHost.h>

#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemory.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3UIManager.h>

CUIManagerHost* CPX3StartHost::CreateUIManager()
{
    return PXNew<CPX3UIManager>();
}

CCanvasPresetInfo* CPX3StartHost::CurrentCanvasSettings()
{
    auto* manager = dynamic_cast<CPX3UIManager*>(GetUITarget());
    CPX3CanvasPresetManager* presets = manager ? manager->GetCanvasPresets() : nullptr;
    CPX3CanvasPreset* current = presets ? presets->GetCurrentPreset() : nullptr;
    return current ? current->GetSettings() : nullptr;
}
