#include <foundation/CJobCounter.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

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
    return !g_fThreading || g_nWorkerCount < 2;
}

int32_t CJobCounter::RunFunction(CThreadPool::JobFunction fn, uintptr_t arg)
{
    if (RunsInline()) {
        fn(arg);
        return kResultOK;
    }
    CThreadPool* pool = CThreadPool::AppPool();
    if (!pool)
        return kResultUnavailable;
    CThreadPool::CJob* job = PXNew<CThreadPool::CSimpleJob>(fn, this);
    if (!job)
        return kResultOutOfMemory;
    return Post(pool, job, arg);
}

int32_t CJobCounter::RunHandler(CThreadPool::HandlerFunction fn, void* context, uintptr_t arg)
{
    if (RunsInline()) {
        fn(context, arg);
        return kResultOK;
    }
    CThreadPool* pool = CThreadPool::AppPool();
    if (!pool)
        return kResultUnavailable;
    CThreadPool::CJob* job = PXNew<CThreadPool::CHandlerJob>(fn, context, this);
    if (!job)
        return kResultOutOfMemory;
    return Post(pool, job, arg);
}

int32_t CJobCounter::Post(CThreadPool* pool, CThreadPool::CJob* job, uintptr_t arg)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_count;
    }
    // The pool deletes the job after it has run (or runs it inline when it can have no worker), so the
    // counted job always reports back.
    pool->Run(job, arg, 1);
    return kResultOK;
}

void CJobCounter::JobDone()
{
    // Signalled under the lock: once the poster sees the count reach 0 it may destroy the counter, and
    // this thread touches nothing of it after releasing the lock.
    std::lock_guard<std::mutex> lock(m_lock);
    if (--m_count == 0)
        m_condition.notify_all();
}

void CJobCounter::WaitAll()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The initial 1 is removed once only, so a second wait (or the destructor after a wait) just
    // waits for whatever was posted since.
    if (!m_waited) {
        m_waited = true;
        --m_count;
    }
    m_condition.wait(lock, [this] { return m_count == 0; });
}

int32_t CJobCounter::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}
