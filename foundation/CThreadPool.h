#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CJobCounter;

// The process-wide threading switch: 1 lets job counters hand jobs to the pool, 0 runs every job inline
// on the posting thread. Initially 1; changed only on the main thread (settings, tests), read anywhere.
extern int32_t g_fThreading;

// The process-wide worker count: the number of processors, set at start-up (at least 1). Initially 1.
// Work is split into jobs only while g_fThreading is on and g_nWorkerCount is at least 2; each user
// adds its own minimum amount of work. Changed only on the main thread, read anywhere.
extern int32_t g_nWorkerCount;

// A pool of worker threads that run jobs. Workers are created on demand, one at a time, when a job
// arrives and no worker is idle, up to the pool's limit, and live until the pool is destroyed. At the
// limit a posting thread waits for the first worker that becomes idle, except on a worker thread of a
// pool: there a job that finds no idle worker runs inline, so jobs that post and wait for jobs of their
// own always make progress.
// Threads: any thread may post jobs (Run, GetThread). m_poolLock serialises GetThread and goes with
// m_idleCondition; m_idleListLock guards m_idleThreads and the growth of m_allThreads (lock order:
// m_poolLock before m_idleListLock). Each worker's m_jobLock guards its job hand-over.
// Owned by the application object, which creates it for 20 workers and publishes it with SetAppPool;
// it must not be destroyed while any thread is still posting to it.
class CThreadPool : public vCBaseObject {
public:
    static constexpr int32_t kMaxThreadLimit = 10000;

    class CPoolThr;

    // A unit of work. Threads: Run is called once, on the worker it was handed to (or inline on the
    // posting thread). Jobs handed over with deleteJob set must have been made with PXNew and belong to
    // the pool, which deletes them after they have run. A job kept by its owner is not touched by the
    // pool once its Run has returned, so Run may tell the owner that the job may be destroyed.
    class CJob : public vCBaseObject {
    public:
        virtual ~CJob() = default;
        virtual void Run(uintptr_t arg) = 0;

        // The worker the job was last handed to; null for a job run inline.
        CPoolThr* m_worker { nullptr };
    };

    using JobFunction = void (*)(uintptr_t arg);
    using HandlerFunction = void (*)(void* context, uintptr_t arg);

    // Calls fn(arg), then tells its counter (if any) that the job is done. Made by CJobCounter and
    // owned by the pool once posted.
    class CSimpleJob : public CJob {
    public:
        CSimpleJob(JobFunction fn, CJobCounter* counter)
            : m_fn(fn)
            , m_counter(counter)
        {
        }
        void Run(uintptr_t arg) override;

    private:
        JobFunction m_fn;
        CJobCounter* m_counter;
    };

    // Calls fn(context, arg), then tells its counter (if any) that the job is done. Made by CJobCounter
    // and owned by the pool once posted.
    class CHandlerJob : public CJob {
    public:
        CHandlerJob(HandlerFunction fn, void* context, CJobCounter* counter)
            : m_fn(fn)
            , m_context(context)
            , m_counter(counter)
        {
        }
        void Run(uintptr_t arg) override;

    private:
        HandlerFunction m_fn;
        void* m_context;
        CJobCounter* m_counter;
    };

    // A joinable thread that runs ThreadMain. Threads: Start and Join are called by the thread that owns
    // the object (for pool workers, threads holding the pool's locks, then the pool's destructor).
    class CThread : public vCBaseObject {
    public:
        CThread() = default;
        CThread(const CThread&) = delete;
        CThread& operator=(const CThread&) = delete;
        virtual ~CThread();

        virtual void ThreadMain() = 0;

        // Starts the thread: 1 when it runs (or already ran), 0 when the system refused to create it.
        // systemScope has no effect (every thread here is scheduled system-wide). The thread gets the
        // system's default stack (8 MiB on usual Linux set-ups): jobs keep sizeable buffers on the
        // stack, so a small fixed stack would overflow.
        int32_t Start(int32_t detached, int32_t systemScope);
        // Waits for a started, joinable thread to end.
        void Join();

    private:
        std::thread m_thread;
        int32_t m_started { 0 };
    };

    // One worker: waits for a job, runs it, returns itself to the pool's idle list. m_jobLock guards
    // m_job, m_arg, m_deleteJob and m_quit; m_wakeCondition wakes the worker for a job or to quit, and
    // m_doneCondition tells the pool's destructor that a running job has finished. Owned by its pool.
    class CPoolThr : public CThread {
    public:
        CPoolThr(int32_t index, CThreadPool* pool)
            : m_index(index)
            , m_pool(pool)
        {
        }
        void ThreadMain() override;
        int32_t Index() const { return m_index; }

    private:
        friend class CThreadPool;

        // Hands a job to this idle worker and wakes it.
        void HandOver(CJob* job, uintptr_t arg, int32_t deleteJob);
        // Waits for the running job (if any) to finish, then tells the worker to leave its loop.
        void Quit();

        int32_t m_index;
        CThreadPool* m_pool;
        CJob* m_job { nullptr };
        uintptr_t m_arg { 0 };
        int32_t m_quit { 0 };
        int32_t m_deleteJob { 0 };
        std::mutex m_jobLock;
        std::condition_variable m_wakeCondition;
        std::condition_variable m_doneCondition;
    };

    // A pool for at most maxThreads workers (capped to 0..10000). None is created yet.
    explicit CThreadPool(int32_t maxThreads);
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;
    // Waits for running jobs to finish, then stops and joins every worker.
    virtual ~CThreadPool();

    // An idle worker, else a new one below the limit, else the first worker to become idle. Null only
    // when the pool has no worker at all and cannot create one.
    CPoolThr* GetThread();

    // Hands the job to a worker, which calls job->Run(arg) and then, when deleteJob is non-zero, deletes
    // the job. Runs the job inline on the calling thread when no worker can be had: on a pool worker
    // thread that finds no idle worker, or in a pool that can have no worker at all.
    void Run(CJob* job, uintptr_t arg, int32_t deleteJob);

    int32_t MaxThreads() const { return m_maxThreads; }
    // The number of workers created so far.
    int32_t ThreadCount();

    // The application's pool, which job counters post to; null while there is none. The application
    // object sets it when it has created its pool and clears it before deleting the pool.
    static CThreadPool* AppPool();
    static void SetAppPool(CThreadPool* pool);

private:
    enum class WaitForIdle { No, Yes };
    CPoolThr* AcquireWorker(WaitForIdle wait);
    // Creates and starts a worker; null when that fails. Called with both locks held.
    CPoolThr* CreateWorker();
    // Called by a worker that has finished its job.
    void ReturnToIdle(CPoolThr* worker);

    int32_t m_maxThreads;
    vCArray<CPoolThr*> m_allThreads;
    vCArray<CPoolThr*> m_idleThreads;
    std::mutex m_poolLock;
    std::mutex m_idleListLock;
    std::condition_variable m_idleCondition;
};
