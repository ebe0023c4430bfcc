#pragma once

#include <resources/ResourceIds.h>

#include <cstdint>

// Whether command adds a category to a collection (canvas presets, paper grains, custom pickers,
// swatches or the current tool's presets): the painter names the category in a text prompt.
inline bool IsCategoryCommand(uint32_t command)
{
    switch (command) {
    case ResourceIds::kCmdAddCanvasPresetCategory:
    case ResourceIds::kCmdAddPaperGrainCategory:
    case ResourceIds::kCmdAddCustomPickerCategory:
    case ResourceIds::kCmdAddSwatchCategory:
    case ResourceIds::kCmdAddPresetCategory:
        return true;
    default:
        return false;
    }
}
