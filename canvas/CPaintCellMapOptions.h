#pragma once

#include <cstdint>

// How a map's cell record readers and writers go about their work; the same cells and the same bytes
// with any settings. Whoever makes a map to read records into, or hands a map to a writer, sets them
// (a document reader from the options it is given); tests and benchmarks choose the slower forms to
// compare them against the usual ones.
struct CellRecordOptions {
    static constexpr int64_t kDefaultHeldBytes = int64_t { 256 } << 20;
    // The layer's bytes (from the count on) that the readers hold in memory at once, so that they walk
    // the five records in place and decode them in one walk over the cells; a larger layer is read one
    // record at a time (more passes). The writer codes an area whose raw values (ten bytes a cell) fit
    // it run-length once and holds the records, else it measures them first (one more pass). 0 (or
    // less): always a record at a time.
    int64_t heldLayerBytes { kDefaultHeldBytes };
    // Whether the walks over held records ask for their bytes ahead of reading them: a hint only.
    bool readAhead { true };
    // Whether a walk that decodes held records on one thread reads their rows from the file into small
    // windows of its own, reused as it goes (HeldBytesFill::ReadInto), instead of into the held block:
    // the rows are then read from the file into memory that stays in the caches, where the block's
    // pages are written back to memory and read again. Only for a block filled as it is read.
    bool walksInWindows { true };
};
