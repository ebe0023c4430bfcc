#pragma once

#include <cstddef>
#include <new>
#include <utility>

// The three process-wide memory hooks through which strings, containers, heap blocks and engine
// objects get their memory. They are initialised data (valid before any static initialiser runs)
// and never replaced while the program runs, so any thread may call them without a lock.
using PXAllocHook = void* (*)(size_t byteCount);
using PXFreeHook = void (*)(void* block);
using PXReallocHook = void* (*)(void* block, size_t byteCount);

extern PXAllocHook const gAllocHook;
extern PXFreeHook const gFreeHook;
extern PXReallocHook const gReallocHook;

// The defaults: the system allocator, with a zero byte count raised to 1 so that a zero-sized
// allocation is a valid, distinct block and reallocating to 0 keeps a block instead of freeing it.
void* DefaultAlloc(size_t byteCount);
void DefaultFree(void* block);
void* DefaultRealloc(void* block, size_t byteCount);

inline void* PXAlloc(size_t byteCount)
{
    return gAllocHook(byteCount);
}
inline void PXFree(void* block)
{
    gFreeHook(block);
}
inline void* PXRealloc(void* block, size_t byteCount)
{
    return gReallocHook(block, byteCount);
}

// Engine objects are created through the allocate hook and constructed in place; whoever creates one
// deletes it with PXDelete. PXNew returns null when memory runs out (callers report result 5).
template<typename T, typename... Args> T* PXNew(Args&&... args)
{
    void* memory = PXAlloc(sizeof(T));
    if (!memory)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template<typename T> void PXDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    PXFree(const_cast<void*>(static_cast<const void*>(object)));
}
