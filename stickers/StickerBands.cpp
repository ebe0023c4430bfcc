/*
 * Cuts a loop over rows into bands, posts each to the thread pool and blocks until the last is
 * done. The plan is computed apart from the running, from the row and worker counts alone.
 */
#include <stickers/StickerBands.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>

#include <algorithm>

namespace {

constexpr int32_t kMostBands = 8;

struct BandJob {
    StickerRowsProc rows;
    const void* context;
    int32_t first;
    int32_t end;
};

void RunBand(void*, uintptr_t arg)
{
    const auto* job = reinterpret_cast<const BandJob*>(arg);
    job->rows(job->context, job->first, job->end);
}

} // namespace

StickerBandPlan PlanStickerRowBands(int32_t rowCount, int32_t workers)
{
    if (workers < 2 || rowCount < 12)
        return { 1, std::max(rowCount, 0) };
    const int32_t jobs = std::min(2 * workers + 1, kMostBands);
    const int32_t height = std::max(4, rowCount / (jobs - 1) + 1);
    // 100 rows and 3 workers: 7 jobs at most, height 100 / 6 + 1 = 17, so 6 bands, the last of 15
    // rows.
    return { std::min(jobs, (rowCount + height - 1) / height), height };
}

void RunStickerRowBands(int32_t rowCount, StickerRowsProc rows, const void* context)
{
    if (rowCount <= 0)
        return;
    const int32_t workers = g_fThreading.load() ? g_nWorkerCount.load() : 1;
    const StickerBandPlan plan = PlanStickerRowBands(rowCount, workers);
    if (plan.bands <= 1) {
        rows(context, 0, rowCount);
        return;
    }
    // The jobs live on this stack frame and the workers hold pointers to them, so WaitAll must
    // come before the return.
    BandJob jobs[kMostBands];
    CJobCounter counter;
    for (int32_t i = 0; i < plan.bands; ++i) {
        jobs[i] = BandJob { rows, context, i * plan.height, std::min(rowCount, (i + 1) * plan.height) };
        if (counter.RunHandler(&RunBand, nullptr, reinterpret_cast<uintptr_t>(&jobs[i])) != 0)
            RunBand(nullptr, reinterpret_cast<uintptr_t>(&jobs[i]));
    }
    counter.WaitAll();
}
