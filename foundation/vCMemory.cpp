/*
 * Backs the three memory hooks with malloc, free and realloc; the const pointers get external
 * linkage only through the header's extern declarations.
 */
#include <foundation/vCMemory.h>

#include <cstdlib>

void* DefaultAlloc(size_t byteCount)
{
    return std::malloc(byteCount ? byteCount : 1);
}

void DefaultFree(void* block)
{
    std::free(block);
}

void* DefaultRealloc(void* block, size_t byteCount)
{
    return std::realloc(block, byteCount ? byteCount : 1);
}

PXAllocHook const gAllocHook = DefaultAlloc;
PXFreeHook const gFreeHook = DefaultFree;
PXReallocHook const gReallocHook = DefaultRealloc;
