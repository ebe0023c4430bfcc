#pragma once

#include <cstddef>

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

} // namespace host
