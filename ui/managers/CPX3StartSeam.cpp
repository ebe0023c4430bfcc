/*
 * Supplies start-up with a new interface manager, and looks up the current canvas preset's
 * settings through the UI target; a target of another type, no preset manager or no current preset
 * gives null.
 */
#include <ui/managers/CPX3StartSeam.h>

#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemory.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3UIManager.h>

CUIManagerSeam* CPX3StartSeam::CreateUIManager()
{
    return PXNew<CPX3UIManager>();
}

CCanvasPresetInfo* CPX3StartSeam::CurrentCanvasSettings()
{
    auto* manager = dynamic_cast<CPX3UIManager*>(GetUITarget());
    CPX3CanvasPresetManager* presets = manager ? manager->GetCanvasPresets() : nullptr;
    CPX3CanvasPreset* current = presets ? presets->GetCurrentPreset() : nullptr;
    return current ? current->GetSettings() : nullptr;
}
