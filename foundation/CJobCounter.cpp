#include <foundation/CJobCounter.h>

#include <foundation/ResultCode.h>

#include <chrono>

namespace {

// How many times a waiter polls the count before it sleeps on the condition: a batch of short jobs
// usually ends within this, and the wait then costs no sleep and wake.
constexpr int kSpinRounds = 1000;

inline void PauseOnce()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Set while this thread runs a timed job: a batch inside it is part of its time.
thread_local bool t_inTimedJob = false;

// Runs job() on this thread, timed on clocked (a pool whose batch clock runs) when it is set.
template<typename Job> void RunHere(const Job& job, CThreadPool* clocked)
{
    if (!clocked || t_inTimedJob) {
        job();
        return;
    }
    t_inTimedJob = true;
    const auto start = std::chrono::steady_clock::now();
    job();
    const auto took = std::chrono::steady_clock::now() - start;
    clocked->AddBatchTime(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
    t_inTimedJob = false;
}

} // namespace

CJobCounter::~CJobCounter()
{
    // A poster that left early (an error after some jobs were posted) must not leave jobs behind that
    // would report to a destroyed counter.
    WaitAll();
}

bool CJobCounter::RunsInline()
{
    // One worker gives no parallelism, and a batch is always waited for, so the caller may as well run
    // the job itself.
    return !g_fThreading.load(std::memory_order_relaxed) || g_nWorkerCount.load(std::memory_order_relaxed) < 2;
}

template<typename RunNow, typename Post> int32_t CJobCounter::Dispatch(RunNow runNow, Post post)
{
    CThreadPool* pool = CThreadPool::AppPool();
    // The pool's batch clock runs the batch here, timed.
    CThreadPool* clocked = pool && pool->BatchClockRuns() ? pool : nullptr;
    if (clocked || RunsInline()) {
        RunHere(runNow, clocked);
        return kResultOK;
    }
    if (!pool)
        return kResultUnavailable;
    m_count.fetch_add(1, std::memory_order_relaxed);
    m_pool = pool;
    int32_t result = post(*pool);
    if (result != kResultOK)
        Unpost();
    return result;
}

int32_t CJobCounter::RunFunction(CThreadPool::JobFunction fn, uintptr_t arg)
{
    return Dispatch(
        [fn, arg] { fn(arg); }, [this, fn, arg](CThreadPool& pool) { return pool.RunFunction(fn, arg, this); });
}

int32_t CJobCounter::RunHandler(CThreadPool::HandlerFunction fn, void* context, uintptr_t arg)
{
    return Dispatch([fn, context, arg] { fn(context, arg); },
        [this, fn, context, arg](CThreadPool& pool) { return pool.RunHandler(fn, context, arg, this); });
}

void CJobCounter::Unpost()
{
    JobDone();
}

void CJobCounter::JobDone()
{
    // While the count stays above 0 no one waits on this step: a plain atomic decrement.
    int32_t count = m_count.load(std::memory_order_relaxed);
    while (count > 1) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return;
    }
    // Possibly the last: the step to 0 and the signal happen under the lock. Once the poster sees 0 and
    // has taken the lock it may destroy the counter, and this thread touches nothing of it after
    // releasing the lock.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_condition.notify_all();
}

void CJobCounter::WaitAll()
{
    // The initial 1 is removed once only, so a second wait (or the destructor after a wait) just
    // waits for whatever was posted since.
    if (!m_waited) {
        m_waited = true;
        JobDone();
    }
    // Jobs of the batch that no worker has taken yet run here rather than wait for one.
    while (m_pool && m_count.load(std::memory_order_acquire) != 0 && m_pool->RunQueuedJobOf(this)) { }
    for (int i = 0; i < kSpinRounds && m_count.load(std::memory_order_acquire) != 0; ++i)
        PauseOnce();
    std::unique_lock<std::mutex> lock(m_lock);
    m_condition.wait(lock, [this] { return m_count.load(std::memory_order_acquire) == 0; });
}

int32_t CJobCounter::Count()
{
    return m_count.load(std::memory_order_acquire);
}
