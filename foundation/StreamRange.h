#pragma once

#include <foundation/vCStream.h>

#include <algorithm>
#include <cstdint>

// Cuts the range a stream copies from source, count bytes from offset (neither negative), to what the
// source holds. False when nothing is left to copy.
inline bool ClipToSource(vCStream* source, int64_t& offset, int64_t& count)
{
    const int64_t sourceSize = std::max<int64_t>(source->GetSize(), 0);
    offset = std::min(offset, sourceSize);
    count = std::min(count, sourceSize - offset);
    return count != 0;
}
