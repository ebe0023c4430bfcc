#include <foundation/CThreadPool.h>

#include <foundation/CJobCounter.h>
#include <foundation/vCMemory.h>

#include <atomic>
#include <system_error>

int32_t g_fThreading = 1;
int32_t g_nWorkerCount = 1;

namespace {

// The application's pool. Set on the main thread at start-up and shut-down, read by any poster.
constinit std::atomic<CThreadPool*> s_appPool { nullptr };

// The worker whose loop runs on this thread; null on every other thread.
constinit thread_local CThreadPool::CPoolThr* t_currentWorker = nullptr;

} // namespace

void CThreadPool::CSimpleJob::Run(uintptr_t arg)
{
    m_fn(arg);
    if (m_counter)
        m_counter->JobDone();
}

void CThreadPool::CHandlerJob::Run(uintptr_t arg)
{
    m_fn(m_context, arg);
    if (m_counter)
        m_counter->JobDone();
}

CThreadPool::CThread::~CThread()
{
    Join();
}

int32_t CThreadPool::CThread::Start(int32_t detached, int32_t systemScope)
{
    (void)systemScope;
    if (m_started)
        return m_started;
    // std::thread reports a refused thread with an exception; it goes no further than here.
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        return 0;
    }
    if (detached)
        m_thread.detach();
    m_started = 1;
    return 1;
}

void CThreadPool::CThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CThreadPool::CPoolThr::ThreadMain()
{
    t_currentWorker = this;
    std::unique_lock<std::mutex> lock(m_jobLock);
    while (!m_quit) {
        m_wakeCondition.wait(lock, [this] { return m_job || m_quit; });
        if (!m_job)
            continue;
        CJob* job = m_job;
        uintptr_t arg = m_arg;
        bool deleteJob = m_deleteJob != 0;
        lock.unlock();

        job->Run(arg);
        // A job its owner keeps may already be gone once Run has returned; only the pool's own jobs
        // are touched again.
        if (deleteJob) {
            job->m_worker = nullptr;
            PXDelete(job);
        }

        lock.lock();
        m_job = nullptr;
        m_arg = 0;
        m_deleteJob = 0;
        m_doneCondition.notify_all();
        lock.unlock();
        m_pool->ReturnToIdle(this);
        lock.lock();
    }
    t_currentWorker = nullptr;
}

void CThreadPool::CPoolThr::HandOver(CJob* job, uintptr_t arg, int32_t deleteJob)
{
    // The worker field is set before the job is published: once the worker has it, the job may run,
    // finish and be deleted at any moment.
    job->m_worker = this;
    std::lock_guard<std::mutex> lock(m_jobLock);
    m_job = job;
    m_arg = arg;
    m_deleteJob = deleteJob ? 1 : 0;
    m_wakeCondition.notify_one();
}

void CThreadPool::CPoolThr::Quit()
{
    std::unique_lock<std::mutex> lock(m_jobLock);
    m_doneCondition.wait(lock, [this] { return m_job == nullptr; });
    m_quit = 1;
    m_wakeCondition.notify_one();
}

CThreadPool::CThreadPool(int32_t maxThreads)
    : m_maxThreads(maxThreads < 0 ? 0 : (maxThreads > kMaxThreadLimit ? kMaxThreadLimit : maxThreads))
{
}

CThreadPool::~CThreadPool()
{
    // Workers may still be finishing their last job or returning to the idle list, which they do
    // under m_idleListLock and m_poolLock; both stay valid until every worker has been joined.
    for (CPoolThr* worker : m_allThreads)
        worker->Quit();
    for (CPoolThr* worker : m_allThreads) {
        worker->Join();
        PXDelete(worker);
    }
}

CThreadPool::CPoolThr* CThreadPool::GetThread()
{
    return AcquireWorker(WaitForIdle::Yes);
}

CThreadPool::CPoolThr* CThreadPool::AcquireWorker(WaitForIdle wait)
{
    std::unique_lock<std::mutex> poolLock(m_poolLock);
    for (;;) {
        {
            std::lock_guard<std::mutex> idleLock(m_idleListLock);
            for (int32_t i = 0; i < m_idleThreads.GetCount(); ++i) {
                CPoolThr* worker = m_idleThreads[i];
                if (worker) {
                    m_idleThreads.RemoveAt(0, i + 1);
                    return worker;
                }
            }
            // A new worker is handed its first job directly, without passing through the idle list.
            if (m_allThreads.GetCount() < m_maxThreads) {
                if (CPoolThr* worker = CreateWorker())
                    return worker;
            }
            // No worker exists and none can be made: waiting would never end.
            if (m_allThreads.GetCount() == 0)
                return nullptr;
        }
        if (wait == WaitForIdle::No)
            return nullptr;
        // Workers announce themselves under m_poolLock, which this thread holds from the look at the
        // idle list until the wait, so no announcement is missed.
        m_idleCondition.wait(poolLock);
    }
}

CThreadPool::CPoolThr* CThreadPool::CreateWorker()
{
    // Room on the idle list for every worker including this one, made before the worker exists, so a
    // worker returning to the list never needs memory.
    int32_t idleCount = m_idleThreads.GetCount();
    if (m_idleThreads.SetSize(m_allThreads.GetCount() + 1) != 0)
        return nullptr;
    m_idleThreads.RemoveAt(idleCount, m_idleThreads.GetCount() - idleCount);

    CPoolThr* worker = PXNew<CPoolThr>(m_allThreads.GetCount(), this);
    if (!worker)
        return nullptr;
    if (m_allThreads.Add(worker) != 0) {
        PXDelete(worker);
        return nullptr;
    }
    if (!worker->Start(0, 0)) {
        m_allThreads.RemoveAt(m_allThreads.GetCount() - 1);
        PXDelete(worker);
        return nullptr;
    }
    return worker;
}

void CThreadPool::ReturnToIdle(CPoolThr* worker)
{
    {
        std::lock_guard<std::mutex> idleLock(m_idleListLock);
        bool listed = false;
        for (CPoolThr* idle : m_idleThreads)
            listed = listed || idle == worker;
        // Cannot fail: the list has room for every worker (see CreateWorker).
        if (!listed)
            (void)m_idleThreads.Add(worker);
    }
    std::lock_guard<std::mutex> poolLock(m_poolLock);
    m_idleCondition.notify_all();
}

void CThreadPool::Run(CJob* job, uintptr_t arg, int32_t deleteJob)
{
    // A job posted from a worker never waits for another worker: when every worker is busy, all of
    // them might be waiting on jobs like this one, so it runs right here instead.
    CPoolThr* worker = AcquireWorker(t_currentWorker ? WaitForIdle::No : WaitForIdle::Yes);
    if (worker) {
        worker->HandOver(job, arg, deleteJob);
        return;
    }
    job->m_worker = nullptr;
    job->Run(arg);
    if (deleteJob)
        PXDelete(job);
}

int32_t CThreadPool::ThreadCount()
{
    std::lock_guard<std::mutex> idleLock(m_idleListLock);
    return m_allThreads.GetCount();
}

CThreadPool* CThreadPool::AppPool()
{
    return s_appPool.load(std::memory_order_acquire);
}

void CThreadPool::SetAppPool(CThreadPool* pool)
{
    s_appPool.store(pool, std::memory_order_release);
}
