#include <host/HostMemory.h>

#include <sys/mman.h>

#include <cstdint>

namespace host {

void* MapBlock(size_t bytes, size_t alignment)
{
    if (bytes == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || bytes % alignment != 0
        || bytes > SIZE_MAX - alignment)
        return nullptr;
    // Mapped with room to spare, then trimmed to the aligned block: the system aligns only to pages.
    const size_t mapped = bytes + alignment;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (first + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    const size_t head = aligned - first;
    const size_t tail = mapped - head - bytes;
    // Unmapping the spare ends of a fresh private mapping cannot fail.
    if (head != 0)
        (void)munmap(start, head);
    if (tail != 0)
        (void)munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: where large pages are not available the block keeps small ones.
    (void)madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void UnmapBlock(void* block, size_t bytes)
{
    if (block)
        (void)munmap(block, bytes); // a block of ours unmaps; nothing to report otherwise
}

} // namespace host
