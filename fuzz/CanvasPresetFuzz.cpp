// Fuzzes the canvas preset reader over the whole input (ReadFromStream and LoadFromStream), and the
// header check the preset list uses.
//
// Properties: the reader only reads; a preset that read whole writes a file that reads back to the very
// same file (nothing lost, nothing added).
// Budget: inputs above 256 KiB are skipped; every record size is checked against the bytes that remain
// before anything is allocated, and a grain name is bounded, so nothing larger than the input is ever
// allocated. A grain named by tag 2 is looked up only inside the program's folders (none are set up
// here), never at an outside path.
//
// Links: px_ui_managers

#include "FuzzSupport.h"

#include <ui/managers/CPX3CanvasPreset.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 256 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> Written(CPX3CanvasPreset& preset)
{
    vCMemFile out;
    Check(WriteCanvasPresetFile(&out, preset.GetSettings(), preset.GetColouredPaper()) == 0);
    return fuzz::BytesOf(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    (void)IsCanvasPresetStream(&input.Stream()); // any answer; only the sanitizers judge it
    CPX3CanvasPreset preset;
    const int32_t result = preset.ReadFromStream(&input.Stream());
    Check(input.Holds(data, size));
    if (result == 0) {
        std::vector<uint8_t> first = Written(preset);
        fuzz::InputStream again(first.data(), first.size());
        CPX3CanvasPreset reread;
        Check(reread.ReadFromStream(&again.Stream()) == 0);
        Check(Written(reread) == first);
    }
    CPX3CanvasPreset loaded;
    (void)loaded.LoadFromStream(&input.Stream(), vCString()); // as above
    return 0;
}
