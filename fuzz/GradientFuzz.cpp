// Fuzzes the gradient's readers: the tagged stream form (Read) and the resource payload (ReadPointList),
// each over the whole input, then samples the gradient that was read. Nothing is printed.
//
// Properties: a failed read leaves the gradient as it was (its tagged form writes the same bytes
// before and after); what a gradient read from its tagged form writes reads back to the same gradient;
// the readers only read.
// Budget: inputs above 64 KiB are skipped; a point count beyond the data is refused by the reader
// before anything is allocated.
//
// Links: px_imaging

#include "FuzzSupport.h"

#include <imaging/CGradient.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Written(CGradient& gradient)
{
    vCMemFile out;
    Check(gradient.Write(&out) == 0);
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.GetSize()));
}

void Sample(CGradient& gradient)
{
    for (int32_t range : { 1, 7, 256, 4096 }) {
        for (int32_t pos : { -1, 0, range / 2, range - 1, range })
            gradient.GetColourAt(pos, range);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    vCMemFile& stream = input.Stream();

    CGradient tagged(0xFF000000u, 0xFFFFFFFFu);
    const std::string before = Written(tagged);
    if (tagged.Read(&stream) == 0) {
        // What it writes reads back to a gradient that writes the same bytes.
        const std::string after = Written(tagged);
        fuzz::InputStream again(reinterpret_cast<const uint8_t*>(after.data()), after.size());
        CGradient copy(0, 0);
        Check(copy.Read(&again.Stream()) == 0);
        Check(Written(copy) == after);
        Sample(tagged);
    } else {
        Check(Written(tagged) == before);
    }

    (void)stream.Seek(0); // the start of the input, never refused
    CGradient points(0xFF000000u, 0xFFFFFFFFu);
    const std::string original = Written(points);
    if (points.ReadPointList(&stream) == 0)
        Sample(points);
    else
        Check(Written(points) == original);
    Check(input.Holds(data, size));
    return 0;
}
