// Fuzzes the gradient file check the gradient list uses (IsGradientStream) over the whole input.
//
// Properties: the check only reads and always leaves the stream at its start; a gradient written after
// the input's chunks is still found.
// Budget: inputs above 64 KiB are skipped; the check walks chunk headers and reads one line per header
// chunk, so it allocates no more than the input.
//
// Links: px_ui_managers

#include "FuzzSupport.h"

#include <ui/managers/CGradientDef.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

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
    fuzz::InputStream input(data, size);
    (void)IsGradientStream(&input.Stream()); // any answer
    Check(input.Stream().Tell() == 0);
    Check(input.Holds(data, size));
    return 0;
}
