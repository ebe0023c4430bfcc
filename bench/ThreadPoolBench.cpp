#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kJobsPerBatch = 64;

void EmptyJob(uintptr_t arg)
{
    benchmark::DoNotOptimize(arg);
}

// Times batches of kJobsPerBatch empty jobs posted through a job counter and waited for.
void TimeEmptyBatches(benchmark::State& state)
{
    for (auto _ : state) {
        CJobCounter counter;
        for (int i = 0; i < kJobsPerBatch; ++i)
            benchmark::DoNotOptimize(counter.RunFunction(EmptyJob, static_cast<uintptr_t>(i)));
        counter.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}

// Posts batches of empty jobs through a job counter and waits for each: the cost of one job is the
// hand-over, the wake-up and the counting. The range is the pool's worker limit; the workers are made
// during the first batches and kept, as in the application.
void BM_EmptyJobs(benchmark::State& state)
{
    CThreadPool pool(static_cast<int32_t>(state.range(0)));
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = 2; // so that counters hand jobs to the pool even with a one-worker pool
    TimeEmptyBatches(state);
    state.counters["workers"] = pool.ThreadCount();
    CThreadPool::SetAppPool(nullptr);
    g_nWorkerCount = 1;
}
BENCHMARK(BM_EmptyJobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(20)->UseRealTime();

// The same batches with threading switched off: the jobs run inline, the floor of the cost.
void BM_EmptyJobsInline(benchmark::State& state)
{
    g_fThreading = 0;
    TimeEmptyBatches(state);
    g_fThreading = 1;
}
BENCHMARK(BM_EmptyJobsInline);

} // namespace
