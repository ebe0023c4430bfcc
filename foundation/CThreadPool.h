#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CJobCounter;

// The process-wide threading switch: 1 lets job counters hand jobs to the pool, 0 runs every job inline
// on the posting thread. Initially 1; changed only on the main thread (settings, tests), read on any
// thread, pool workers included, hence atomic.
extern std::atomic<int32_t> g_fThreading;

// The process-wide worker count: the number of processors, set at start-up (at least 1). Initially 1.
// Work is split into jobs only while g_fThreading is on and g_nWorkerCount is at least 2; each user
// adds its own minimum amount of work. Changed only on the main thread, read on any thread (atomic).
extern std::atomic<int32_t> g_nWorkerCount;

// A pool of worker threads that run jobs from one first-in-first-out queue. Workers are created on
// demand, one at a time, when a job arrives and no worker is idle, up to the pool's limit, and live
// until the pool is destroyed. A posted job goes on the queue and wakes the most recently idle worker
// (its caches are the warmest); at the limit it waits on the queue until a worker finishes its job.
// A job posted on a worker thread that finds no idle worker and no room for a new one runs inline, so
// jobs that post and wait for jobs of their own always make progress. Posting never allocates once
// the queue has grown to the largest batch seen. An idle worker spins briefly, then sleeps.
// Threads: any thread may post jobs (Run, RunFunction, RunHandler). m_lock guards the queue, both
// worker lists and m_quit; a worker's m_wake is its wake-up signal, written by the poster that takes
// it off the idle list. Owned by the application object, which creates it for one worker per processor and publishes
// it with SetAppPool; it must not be destroyed while any thread is still posting to it.
class CThreadPool : public vCBaseObject {
public:
    static constexpr int32_t kMaxThreadLimit = 10000;

    class CPoolThr;

    // A unit of work. Threads: Run is called once, on the worker that took it from the queue (or inline
    // on the posting thread). Jobs handed over with deleteJob set must have been made with PXNew and
    // belong to the pool, which deletes them after they have run. A job kept by its owner is not touched
    // by the pool once its Run has returned, so Run may tell the owner that the job may be destroyed.
    class CJob : public vCBaseObject {
    public:
        virtual ~CJob() = default;
        virtual void Run(uintptr_t arg) = 0;

        // The worker the job was last handed to; null for a job run inline.
        CPoolThr* m_worker { nullptr };
    };

    using JobFunction = void (*)(uintptr_t arg);
    using HandlerFunction = void (*)(void* context, uintptr_t arg);

    // Calls fn(arg), then tells its counter (if any) that the job is done. For callers that post a job
    // object with Run; counted batches go through RunFunction without one.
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

    // Calls fn(context, arg), then tells its counter (if any) that the job is done.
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
    // the object (for pool workers, a poster holding the pool's lock, then the pool's destructor).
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

    // One worker: takes jobs from its pool's queue and runs them; with the queue empty it puts itself
    // on the idle list and waits for m_wake. m_wake is 0 while the worker is listed as idle; the poster
    // that takes it off the list sets it to 1 (a job is queued, or the pool is closing). Owned by its
    // pool.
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

        // Spins briefly, then sleeps, until a poster has set m_wake.
        void WaitForWake();
        // Sets m_wake and wakes the worker if it sleeps.
        void Wake();

        int32_t m_index;
        CThreadPool* m_pool;
        std::atomic<uint32_t> m_wake { 0 };
    };

    // A pool for at most maxThreads workers (capped to 0..10000). None is created yet.
    explicit CThreadPool(int32_t maxThreads);
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;
    // Lets the workers run every queued job and finish the running ones, then stops and joins them.
    virtual ~CThreadPool();

    // Queues the job for a worker, which calls job->Run(arg) and then, when deleteJob is non-zero,
    // deletes the job. Runs the job inline on the calling thread when no worker can be had: on a pool
    // worker thread that finds no idle worker, in a pool that can have no worker at all, or when the
    // queue cannot grow.
    void Run(CJob* job, uintptr_t arg, int32_t deleteJob);

    // Queues fn(arg), or fn(context, arg), and calls counter->JobDone() (when counter is set) after it
    // has run, without allocating a job object. Runs inline where Run would. 0 when queued or run, 5
    // when the queue cannot grow (nothing posted, the counter not told).
    [[nodiscard]] int32_t RunFunction(JobFunction fn, uintptr_t arg, CJobCounter* counter);
    [[nodiscard]] int32_t RunHandler(HandlerFunction fn, void* context, uintptr_t arg, CJobCounter* counter);

    // Takes the most recently queued job of counter's batch off the queue and runs it on this thread, for
    // a poster that would otherwise wait idle for the batch: true when one ran, false when no job of the
    // batch is queued (they are all taken or done).
    bool RunQueuedJobOf(const CJobCounter* counter);

    // The batch clock, for measuring how much of a run more workers could share out. While it runs,
    // every job posted to this pool through a counter runs at once on the posting thread, as with one
    // worker, while the worker count still decides how the work is cut into jobs; the time those jobs
    // take is added up. A run with the clock going and the worker count of interest thus gives, on one
    // thread, the part of its time that is handed out in batches: with W workers that part takes at
    // best 1 / W of it, which bounds the run's speed-up. A job that posts a batch of its own is timed
    // once, as a whole. Off unless whoever measures starts it on the pool it measures.
    // Threads: started and stopped by the thread that measures, while no other thread posts jobs.
    void StartBatchClock();
    // Stops the clock: the nanoseconds the batches' jobs took since it started.
    int64_t StopBatchClock();
    bool BatchClockRuns() const { return m_batchClock.load(std::memory_order_relaxed); }
    // Adds a timed job's nanoseconds while the clock runs (CJobCounter).
    void AddBatchTime(int64_t nanoseconds) { m_batchNanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed); }

    int32_t MaxThreads() const { return m_maxThreads; }
    // The number of workers created so far.
    int32_t ThreadCount();

    // The application's pool, which job counters post to; null while there is none. The application
    // object sets it when it has created its pool and clears it before deleting the pool. Process-wide by
    // design: one pool of workers serves every canvas, tool and document.
    static CThreadPool* AppPool();
    static void SetAppPool(CThreadPool* pool);

private:
    // One queued job: a job object, or a function with its context and counter.
    struct QueuedJob {
        CJob* job;
        JobFunction fn;
        HandlerFunction handler;
        void* context;
        CJobCounter* counter;
        uintptr_t arg;
        int32_t deleteJob;
    };
    enum class Next { Job, Idle, Quit };

    // The pool's lock. It is held for a few dozen instructions (a ring slot, a list entry), so a
    // thread that finds it taken polls it, yielding its time slice after a while in case the holder
    // was preempted, instead of sleeping in the kernel and paying a wake-up per job.
    class CQueueLock {
    public:
        void lock();
        void unlock() { m_held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_held { false };
    };

    // Queues item and wakes or creates a worker for it. kResultOK when queued; kResultOutOfMemory when
    // the queue cannot grow; kResultUnavailable when the caller must run it inline (see Run).
    [[nodiscard]] int32_t Post(const QueuedJob& item);
    // Runs a queued job on this thread; worker is null for a job run inline.
    static void RunQueued(const QueuedJob& item, CPoolThr* worker);
    // The most jobs a worker takes from the queue in one go.
    static constexpr int32_t kMostTakenAtOnce = 4;

    // Called by a worker between jobs: the oldest queued jobs (1 to kMostTakenAtOnce, *taken of them,
    // to be run in that order), else the worker goes on the idle list, else (closing and nothing
    // queued) it leaves its loop.
    Next NextJobs(CPoolThr* worker, QueuedJob* items, int32_t* taken);
    // Doubles the ring of queued jobs, oldest first at index 0. Called with m_lock held.
    bool GrowQueue();
    // Creates and starts a worker; null when that fails. Called with m_lock held.
    CPoolThr* CreateWorker();

    int32_t m_maxThreads;
    CQueueLock m_lock;
    vCArray<CPoolThr*> m_allThreads;
    // Workers waiting for a job, the most recently idle last.
    vCArray<CPoolThr*> m_idleThreads;
    QueuedJob* m_queue { nullptr };
    int32_t m_queueCapacity { 0 };
    int32_t m_queueHead { 0 };
    int32_t m_queueCount { 0 };
    int32_t m_quit { 0 };
    std::atomic<bool> m_batchClock { false };
    std::atomic<int64_t> m_batchNanoseconds { 0 };
};
