/*
 * Registers the view classes that the screens' layouts name, starting with the view layer's own
 * and going on to those of the painting screen, the layers screen and the colour picker. One
 * result runs through the whole chain, so the first failure ends the work and is what the caller
 * gets.
 */
#include <screens/ScreenClasses.h>

#include <screens/PXiPhone_AlphaButton.h>
#include <screens/PXiPhone_ColourPickerPips.h>
#include <screens/PXiPhone_ColourPickerRing.h>
#include <screens/PXiPhone_ColourPickerSquare.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_LayerCell.h>
#include <screens/PXiPhone_LayersView.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>

#include <foundation/ResultCode.h>
#include <ui/views/CViewLayout.h>

int32_t RegisterScreenClasses()
{
    constexpr const char16_t* kFailed = u"A view of the painting screen could not be made.";
    int32_t result = RegisterViewClasses();
    // Every registration is guarded by the result so far. If PXiPhone_ToolPod fails, for example,
    // PXiPhone_ColourPod and all that follow are skipped, while the classes registered earlier are
    // not taken back here. A class added to the chain needs the same guard, or its own success
    // would overwrite an earlier failure.
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_AlphaButton>(kFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_ToolPod>(kFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_ColourPod>(kFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_GestureSizingProxy>(kFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_ToolPicker>(kFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_BrushSizeDragView>(kFailed);
    // The layers screen's views.
    constexpr const char16_t* kLayersFailed = u"A view of the layers screen could not be made.";
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_LayersRootView>(kLayersFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_LayerViewTable>(kLayersFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_LayerSliderTrack>(kLayersFailed);
    // The colour picker's views.
    constexpr const char16_t* kPickerFailed = u"A view of the colour picker could not be made.";
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_AlphaView>(kPickerFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_HPickerView>(kPickerFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_LSPickerView>(kPickerFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_ColourPip>(kPickerFailed);
    if (result == kResultOK)
        result = RegisterLayoutClass<PXiPhone_ColourSwatch>(kPickerFailed);
    // Still kResultOK only when every step above ran and succeeded.
    return result;
}
