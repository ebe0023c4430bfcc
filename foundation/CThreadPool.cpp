#include <foundation/CThreadPool.h>

#include <foundation/CJobCounter.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

#include <system_error>

constinit std::atomic<int32_t> g_fThreading { 1 };
constinit std::atomic<int32_t> g_nWorkerCount { 1 };

namespace {

// The application's pool. Set on the main thread at start-up and shut-down, read by any poster.
constinit std::atomic<CThreadPool*> s_appPool { nullptr };

// The worker whose loop runs on this thread; null on every other thread.
constinit thread_local CThreadPool::CPoolThr* t_currentWorker = nullptr;

// How long an idle worker polls its wake signal before it sleeps: long enough to catch the next job of
// a batch being posted (a few microseconds), short enough not to hold a core that others need.
constexpr int kSpinRounds = 1000;

// A hint to the processor that this thread is polling, so a sibling hardware thread runs meanwhile.
inline void PauseOnce()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

constexpr int32_t kFirstQueueCapacity = 64;

// How long a thread polls the pool's lock before it starts yielding its time slice.
constexpr int kLockSpinRounds = 100;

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
    for (;;) {
        QueuedJob items[kMostTakenAtOnce];
        int32_t taken = 0;
        Next next = m_pool->NextJobs(this, items, &taken);
        if (next == Next::Quit)
            break;
        if (next == Next::Job) {
            for (int32_t i = 0; i < taken; ++i)
                RunQueued(items[i], this);
        } else {
            WaitForWake();
        }
    }
    t_currentWorker = nullptr;
}

void CThreadPool::CPoolThr::WaitForWake()
{
    for (int i = 0; i < kSpinRounds; ++i) {
        if (m_wake.load(std::memory_order_acquire) != 0)
            return;
        PauseOnce();
    }
    while (m_wake.load(std::memory_order_acquire) == 0)
        m_wake.wait(0, std::memory_order_acquire);
}

void CThreadPool::CPoolThr::Wake()
{
    // The worker is off the idle list, so no other poster writes m_wake until it has gone back on.
    m_wake.store(1, std::memory_order_release);
    m_wake.notify_one();
}

void CThreadPool::CQueueLock::lock()
{
    for (;;) {
        if (!m_held.exchange(true, std::memory_order_acquire))
            return;
        for (int spins = 0; m_held.load(std::memory_order_relaxed); ++spins) {
            if (spins < kLockSpinRounds)
                PauseOnce();
            else
                std::this_thread::yield();
        }
    }
}

CThreadPool::CThreadPool(int32_t maxThreads)
    : m_maxThreads(maxThreads < 0 ? 0 : (maxThreads > kMaxThreadLimit ? kMaxThreadLimit : maxThreads))
{
}

CThreadPool::~CThreadPool()
{
    // Busy workers drain the queue and then find m_quit; idle ones are woken to find it. Waking a busy
    // worker does no harm: it sees m_quit before it would wait again.
    {
        std::lock_guard<CQueueLock> lock(m_lock);
        m_quit = 1;
        m_idleThreads.RemoveAt(0, m_idleThreads.GetCount());
    }
    for (CPoolThr* worker : m_allThreads)
        worker->Wake();
    for (CPoolThr* worker : m_allThreads) {
        worker->Join();
        PXDelete(worker);
    }
    PXFree(m_queue);
}

CThreadPool::Next CThreadPool::NextJobs(CPoolThr* worker, QueuedJob* items, int32_t* taken)
{
    std::lock_guard<CQueueLock> lock(m_lock);
    if (m_queueCount > 0) {
        // A long queue is shared out a few jobs at a time, which saves a trip through the lock per job;
        // a short one a job at a time, so that every worker gets one of a few long jobs.
        int32_t count = m_queueCount / (2 * m_allThreads.GetCount());
        count = count < 1 ? 1 : (count > kMostTakenAtOnce ? kMostTakenAtOnce : count);
        for (int32_t i = 0; i < count; ++i) {
            items[i] = m_queue[m_queueHead];
            m_queueHead = m_queueHead + 1 == m_queueCapacity ? 0 : m_queueHead + 1;
        }
        m_queueCount -= count;
        *taken = count;
        return Next::Job;
    }
    if (m_quit)
        return Next::Quit;
    // Cannot fail: the list has room for every worker (see CreateWorker).
    worker->m_wake.store(0, std::memory_order_relaxed);
    (void)m_idleThreads.Add(worker);
    return Next::Idle;
}

bool CThreadPool::GrowQueue()
{
    int32_t capacity = m_queueCapacity == 0 ? kFirstQueueCapacity : m_queueCapacity * 2;
    if (capacity <= m_queueCapacity || static_cast<size_t>(capacity) > SIZE_MAX / sizeof(QueuedJob))
        return false;
    auto* queue = static_cast<QueuedJob*>(PXAlloc(static_cast<size_t>(capacity) * sizeof(QueuedJob)));
    if (!queue)
        return false;
    for (int32_t i = 0; i < m_queueCount; ++i)
        queue[i] = m_queue[(m_queueHead + i) % m_queueCapacity];
    PXFree(m_queue);
    m_queue = queue;
    m_queueCapacity = capacity;
    m_queueHead = 0;
    return true;
}

CThreadPool::CPoolThr* CThreadPool::CreateWorker()
{
    // Room on the idle list for every worker including this one, made before the worker exists, so a
    // worker going idle never needs memory.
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

int32_t CThreadPool::Post(const QueuedJob& item)
{
    CPoolThr* wake = nullptr;
    {
        std::lock_guard<CQueueLock> lock(m_lock);
        bool haveWorker = m_idleThreads.GetCount() > 0;
        // A new worker takes its first job from the queue like any other.
        if (!haveWorker && m_allThreads.GetCount() < m_maxThreads)
            haveWorker = CreateWorker() != nullptr;
        // Every worker busy: a job posted from a worker runs here instead of waiting, since all the
        // workers might be waiting on jobs like it; with no worker at all nothing would ever run it.
        if (!haveWorker && (t_currentWorker || m_allThreads.GetCount() == 0))
            return kResultUnavailable;
        if (m_queueCount == m_queueCapacity && !GrowQueue())
            return kResultOutOfMemory;
        m_queue[(m_queueHead + m_queueCount) % m_queueCapacity] = item;
        ++m_queueCount;
        // The most recently idle worker is the one whose caches are warmest.
        if (m_idleThreads.GetCount() > 0) {
            wake = m_idleThreads[m_idleThreads.GetCount() - 1];
            m_idleThreads.RemoveAt(m_idleThreads.GetCount() - 1);
        }
    }
    if (wake)
        wake->Wake();
    return kResultOK;
}

void CThreadPool::RunQueued(const QueuedJob& item, CPoolThr* worker)
{
    if (item.job) {
        CJob* job = item.job;
        job->m_worker = worker;
        job->Run(item.arg);
        // A job its owner keeps may already be gone once Run has returned; only the pool's own jobs
        // are touched again.
        if (item.deleteJob) {
            job->m_worker = nullptr;
            PXDelete(job);
        }
        return;
    }
    if (item.handler)
        item.handler(item.context, item.arg);
    else
        item.fn(item.arg);
    if (item.counter)
        item.counter->JobDone();
}

bool CThreadPool::RunQueuedJobOf(const CJobCounter* counter)
{
    QueuedJob item {};
    {
        std::lock_guard<CQueueLock> lock(m_lock);
        // Newest first: a batch is usually the last thing posted, so its job is found at the tail and
        // nothing moves; the workers take the oldest at the head meanwhile.
        int32_t found = -1;
        for (int32_t i = m_queueCount - 1; i >= 0 && found < 0; --i) {
            const QueuedJob& queued = m_queue[(m_queueHead + i) % m_queueCapacity];
            if (!queued.job && queued.counter == counter)
                found = i;
        }
        if (found < 0)
            return false;
        item = m_queue[(m_queueHead + found) % m_queueCapacity];
        // The jobs posted after it move down one place, keeping their order.
        for (int32_t i = found; i + 1 < m_queueCount; ++i)
            m_queue[(m_queueHead + i) % m_queueCapacity] = m_queue[(m_queueHead + i + 1) % m_queueCapacity];
        --m_queueCount;
    }
    RunQueued(item, nullptr);
    return true;
}

void CThreadPool::Run(CJob* job, uintptr_t arg, int32_t deleteJob)
{
    QueuedJob item { job, nullptr, nullptr, nullptr, nullptr, arg, deleteJob ? 1 : 0 };
    if (Post(item) != kResultOK)
        RunQueued(item, nullptr);
}

int32_t CThreadPool::RunFunction(JobFunction fn, uintptr_t arg, CJobCounter* counter)
{
    QueuedJob item { nullptr, fn, nullptr, nullptr, counter, arg, 0 };
    int32_t result = Post(item);
    if (result == kResultUnavailable) {
        RunQueued(item, nullptr);
        return kResultOK;
    }
    return result;
}

int32_t CThreadPool::RunHandler(HandlerFunction fn, void* context, uintptr_t arg, CJobCounter* counter)
{
    QueuedJob item { nullptr, nullptr, fn, context, counter, arg, 0 };
    int32_t result = Post(item);
    if (result == kResultUnavailable) {
        RunQueued(item, nullptr);
        return kResultOK;
    }
    return result;
}

int32_t CThreadPool::ThreadCount()
{
    std::lock_guard<CQueueLock> lock(m_lock);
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

void CThreadPool::StartBatchClock()
{
    m_batchNanoseconds.store(0, std::memory_order_relaxed);
    m_batchClock.store(true, std::memory_order_relaxed);
}

int64_t CThreadPool::StopBatchClock()
{
    m_batchClock.store(false, std::memory_order_relaxed);
    return m_batchNanoseconds.load(std::memory_order_relaxed);
}
