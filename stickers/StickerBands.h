#pragma once

#include <cstdint>

// Runs rows(context, first, end) over [0, rowCount) in row bands on the application's thread pool and
// waits for all of them: with threading on, n >= 2 workers and at least 12 rows, J = min(2n + 1, 8)
// bands of max(4, rowCount / (J - 1) + 1) rows (at most J of them, the last shorter); otherwise one
// call over every row. A band that cannot be posted runs on this thread. Each row must be computed
// from its own inputs only, so the result never depends on the band count.
// Threads: called on one thread; the bands run on pool workers at once.
using StickerRowsProc = void (*)(const void* context, int32_t first, int32_t end);
void RunStickerRowBands(int32_t rowCount, StickerRowsProc rows, const void* context);

// The band count and height the rule above gives for rowCount rows and workers workers (threading
// on); 1 band of every row below 12 rows or 2 workers.
struct StickerBandPlan {
    int32_t bands;
    int32_t height;
};
StickerBandPlan PlanStickerRowBands(int32_t rowCount, int32_t workers);
