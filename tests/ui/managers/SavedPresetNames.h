#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCString.h>
#include <ui/managers/CPX3ResourceCollection.h>

#include <cstdint>
#include <string>
#include <vector>

// The file names in the oil brush presets' first category that the built-in presets do not account
// for: the presets a test saved. Empty without the collection or when its category cannot be scanned.
inline std::vector<std::string> SavedPresetNames(CPX3ResourceCollection* oil)
{
    CPX3ResourceCategory* first = oil ? oil->GetCategory(0) : nullptr;
    std::vector<std::string> names;
    if (!first || first->Scan(0) != kResultOK)
        return names;
    for (int32_t i = 0; i < first->GetItemCount(); ++i) {
        vCString name;
        first->GetItem(i)->GetFileName(name);
        if (name.ToUTF8() != "Soft Blender.pxp" && name.ToUTF8() != "Thick Impasto.pxp")
            names.push_back(name.ToUTF8());
    }
    return names;
}
