#pragma once

#include <cstddef>
#include <cstdint>

// Large blocks of memory straight from the system, for allocators that carve many equal pieces out of
// one block: one mapping per block instead of one per piece, aligned to the block's own size so that
// the system may back it with large pages (fewer page faults and mapping changes). A new block reads as
// zeros. Safe to call from any thread.
namespace host {

// A block of bytes (a multiple of the alignment) aligned to alignment (a power of two, at least the
// page size); null when the system refuses.
void* MapBlock(size_t bytes, size_t alignment);
// Returns a block from MapBlock with the same size.
void UnmapBlock(void* block, size_t bytes);

// The machine's memory in bytes; 0 when the system does not tell.
int64_t PhysicalMemoryBytes();

// What this process has used, for tests that hold an operation to a cost: its highest resident memory
// since the start or the last ResetPeakResident (-1 when the system does not tell), and the processor
// time it has spent (every thread, user and system). Time on the processor, unlike time on the clock,
// does not grow when other programs load the machine.
int64_t PeakResidentBytes();
// Starts the high-water mark again from the memory resident now; false when the system cannot.
bool ResetPeakResident();
double ProcessCpuSeconds();

} // namespace host
