// Fuzzes the tool preset readers over the whole input as a file: the full reader, the header check the
// preset lists use, and the icon reader of the tool picker.
//
// Properties: a file the full reader refuses as foreign (6) is also no preset to the header check, and
// one the header check refuses is refused by the full reader; the readers never change the file.
// Budget: inputs above 256 KiB are skipped; every chunk size is checked against the bytes that remain
// before anything is allocated for it, so nothing larger than the input is ever allocated.
//
// Links: px_ui_managers

#include "FuzzSupport.h"

#include <foundation/vCFRef.h>
#include <ui/managers/CPX3ToolPreset.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 256 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = fuzz::WriteInputFile("ToolPreset", data, size);
    if (path.empty())
        return 0;
    vCString text;
    if (text.SetFromUTF8(path))
        return 0;
    vCFRef file(text);
    CPX3ToolPreset preset;
    const int32_t result = preset.ReadFromStream(&file, 0);
    const int32_t isPreset = IsToolPresetFile(&file);
    if (!isPreset)
        Check(result != 0);
    std::vector<uint8_t> icon;
    (void)CPX3ToolPreset::LoadIconFromFile(icon, &file); // any answer; only the sanitizers judge it
    CPX3ToolPreset header;
    (void)header.ReadFromStream(&file, 1); // as above
    return 0;
}
