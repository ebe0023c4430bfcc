#pragma once

#include <foundation/vCArray.h>

#include <cstdint>

// The element of a pointer array at index, the index held to 0 .. count - 1; null for an empty array.
// For lookups that answer any index with the nearest element (a pool's resources, a widget's children).
template<typename T> T* ClampedElement(const vCArray<T*>& array, int32_t index)
{
    const int32_t count = array.GetCount();
    if (count == 0)
        return nullptr;
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    return array[index];
}
