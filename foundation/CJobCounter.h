#pragma once

#include <foundation/CThreadPool.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Counts one batch of jobs posted to the application's thread pool so that the poster can wait for
// all of them. Made as a local object with count 1, fed jobs with RunFunction or RunHandler, waited on
// with WaitAll, destroyed. The initial 1 keeps the count above zero while jobs are still being posted,
// so a job that finishes early cannot end the wait; WaitAll removes it.
// While it waits, the poster runs jobs of its own batch that no worker has taken yet, so a batch
// never waits for a worker to wake while the poster idles.
// Threads: the posting thread calls RunFunction, RunHandler and WaitAll; finished jobs call JobDone on
// their worker threads (or on the posting thread, for jobs WaitAll ran itself). m_count is atomic and falls without a
// lock while other jobs are still counted; the step to 0 is taken under m_lock, which goes with m_condition, so a
// waiter that has seen 0 and then taken m_lock knows the last job no longer touches the counter. m_waited belongs to
// the poster. Owned by the function that posts the jobs.
class CJobCounter {
public:
    CJobCounter() = default;
    CJobCounter(const CJobCounter&) = delete;
    CJobCounter& operator=(const CJobCounter&) = delete;
    // Waits for the jobs still running when WaitAll was not called, since they report to this counter.
    ~CJobCounter();

    // Posts fn(arg) to the application's pool. With the threading switch off, fewer than 2 workers or
    // the pool's batch clock running (CThreadPool::StartBatchClock), fn runs on this thread before the
    // call returns and the count is not touched. 0 when posted or run, 22 when there is no application
    // pool, 5 when the pool's queue cannot grow (nothing posted).
    [[nodiscard]] int32_t RunFunction(CThreadPool::JobFunction fn, uintptr_t arg);
    // The same for fn(context, arg).
    [[nodiscard]] int32_t RunHandler(CThreadPool::HandlerFunction fn, void* context, uintptr_t arg);

    // Returns when every job posted through this counter has run; the count is then 0. Meanwhile this
    // thread runs the batch's jobs that are still queued.
    void WaitAll();
    // Called by a finished job.
    void JobDone();

    int32_t Count();

private:
    // Whether jobs run inline on the posting thread instead of going to the pool.
    static bool RunsInline();
    // The count after a job was posted that did not get to run.
    void Unpost();
    // Runs a job: inline (runNow ()) when RunsInline says so or the pool's batch clock runs (timed then),
    // else through post (pool) on the app pool, counted by this counter from before the post until it
    // reports done (uncounted again when the post fails). 0, 4 without a pool, or the post's failure.
    template<typename RunNow, typename Post> int32_t Dispatch(RunNow runNow, Post post);

    std::atomic<int32_t> m_count { 1 };
    bool m_waited { false };
    // The pool the jobs went to (the poster's own), whose queue WaitAll takes the batch's jobs from.
    CThreadPool* m_pool { nullptr };
    std::mutex m_lock;
    std::condition_variable m_condition;
};
