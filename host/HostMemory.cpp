#include <host/HostMemory.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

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

int64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0)
        return 0;
    return static_cast<int64_t>(pages) * static_cast<int64_t>(pageBytes);
}

int64_t PeakResidentBytes()
{
    // The kernel's high-water mark of this process's resident set, "VmHWM:   <n> kB".
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    int64_t bytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long long kib = 0;
        if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%lld", &kib) == 1) {
            bytes = static_cast<int64_t>(kib) * 1024;
            break;
        }
    }
    (void)std::fclose(status); // read only
    return bytes;
}

bool ResetPeakResident()
{
    // Writing 5 to clear_refs sets the high-water mark to the present resident set.
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

double ProcessCpuSeconds()
{
    timespec spent {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent) != 0)
        return 0.0;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

} // namespace host
