#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCMemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Every test starts with no application pool, threading on and 8 workers, and leaves them so.
class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fThreading = 1;
        g_nWorkerCount = 8;
        CThreadPool::SetAppPool(nullptr);
    }
    void TearDown() override
    {
        CThreadPool::SetAppPool(nullptr);
        g_fThreading = 1;
        g_nWorkerCount = 1;
    }
};

// A pool published as the application's pool for the life of the object.
class AppPool {
public:
    explicit AppPool(int32_t maxThreads)
        : m_pool(maxThreads)
    {
        CThreadPool::SetAppPool(&m_pool);
    }
    ~AppPool() { CThreadPool::SetAppPool(nullptr); }
    CThreadPool& Pool() { return m_pool; }

private:
    CThreadPool m_pool;
};

// Runs fn on a thread of its own and aborts the test program when it has not finished in time, so a
// deadlock fails the test instead of hanging it.
template<typename F> void WithinDeadline(F fn, std::chrono::seconds limit = 60s)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread runner([&] {
        fn();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(
            stderr, "deadlock: the test did not finish within %lld s\n", static_cast<long long>(limit.count()));
        std::abort();
    }
    runner.join();
}

// Jobs that enter a gate block until the test releases them, one token per job.
class Gate {
public:
    void Enter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_started;
        m_threads.insert(std::this_thread::get_id());
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_tokens > 0; });
        --m_tokens;
        ++m_finished;
        m_changed.notify_all();
    }
    void Release(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tokens += count;
        m_changed.notify_all();
    }
    bool WaitStarted(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_started >= count; });
    }
    bool WaitFinished(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_finished >= count; });
    }
    int Started()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }
    int Finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }
    size_t ThreadCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.size();
    }

    static void Job(uintptr_t arg) { reinterpret_cast<Gate*>(arg)->Enter(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started { 0 };
    int m_finished { 0 };
    int m_tokens { 0 };
    std::set<std::thread::id> m_threads;
};

// The thread a job ran on, written by the job and read after the batch has been waited for.
void RecordThread(uintptr_t arg)
{
    *reinterpret_cast<std::thread::id*>(arg) = std::this_thread::get_id();
}
void RecordThreadHandler(void* context, uintptr_t arg)
{
    static_cast<std::thread::id*>(context)[arg] = std::this_thread::get_id();
}

void AddOne(uintptr_t arg)
{
    reinterpret_cast<std::atomic<int>*>(arg)->fetch_add(1);
}

// The number of threads of this process, from the kernel's view.
int ProcessThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return -1;
}

} // namespace

TEST_F(ThreadPoolTest, WorkerLimitIsCappedAndNoWorkerExistsUntilAJobArrives)
{
    struct Case {
        int32_t requested;
        int32_t expected;
    };
    const Case cases[] = { { 20, 20 }, { 50000, 10000 }, { 10000, 10000 }, { 1, 1 }, { 0, 0 }, { -5, 0 } };
    for (const Case& c : cases) {
        CThreadPool pool(c.requested);
        EXPECT_EQ(pool.MaxThreads(), c.expected) << c.requested;
        EXPECT_EQ(pool.ThreadCount(), 0) << c.requested;
    }
}

TEST_F(ThreadPoolTest, WaitAllWithoutJobsReturnsAtOnce)
{
    AppPool app(20);
    CJobCounter counter;
    EXPECT_EQ(counter.Count(), 1);
    counter.WaitAll();
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(app.Pool().ThreadCount(), 0);
}

TEST_F(ThreadPoolTest, JobsRunInlineWithThreadingOffOrFewerThanTwoWorkers)
{
    struct Case {
        int32_t threading;
        int32_t workers;
    };
    const Case cases[] = { { 0, 8 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    for (const Case& c : cases) {
        g_fThreading = c.threading;
        g_nWorkerCount = c.workers;
        // No application pool at all: inline jobs do not need one.
        CJobCounter counter;
        std::thread::id ranOn[2];
        ASSERT_EQ(counter.RunFunction(RecordThread, reinterpret_cast<uintptr_t>(&ranOn[0])), kResultOK);
        ASSERT_EQ(counter.RunHandler(RecordThreadHandler, ranOn, 1), kResultOK);
        // Both ran before their posting call returned, on this thread, without being counted.
        EXPECT_EQ(ranOn[0], std::this_thread::get_id());
        EXPECT_EQ(ranOn[1], std::this_thread::get_id());
        EXPECT_EQ(counter.Count(), 1);
        counter.WaitAll();
        EXPECT_EQ(counter.Count(), 0);
    }
}

// Jobs for the batch clock's test: each records its thread and sleeps; the outer one posts the inner
// one as a batch of its own.
struct ClockedJobs {
    std::thread::id ranOn[3];
};

void ClockedJob(uintptr_t arg)
{
    reinterpret_cast<ClockedJobs*>(arg)->ranOn[0] = std::this_thread::get_id();
    std::this_thread::sleep_for(20ms);
}

void ClockedInnerJob(uintptr_t arg)
{
    reinterpret_cast<ClockedJobs*>(arg)->ranOn[2] = std::this_thread::get_id();
    std::this_thread::sleep_for(10ms);
}

void ClockedOuterJob(void* context, uintptr_t)
{
    auto* jobs = static_cast<ClockedJobs*>(context);
    jobs->ranOn[1] = std::this_thread::get_id();
    std::this_thread::sleep_for(20ms);
    CJobCounter nested;
    EXPECT_EQ(nested.RunFunction(ClockedInnerJob, reinterpret_cast<uintptr_t>(jobs)), kResultOK);
    nested.WaitAll();
}

// With the batch clock going, a batch runs on its poster even with workers to spare, and each job's time
// is counted once: a job that posts a batch of its own counts the inner jobs' time as part of its own.
TEST_F(ThreadPoolTest, TheBatchClockRunsBatchesOnThePosterAndTimesEachJobOnce)
{
    AppPool pool(4);
    ClockedJobs jobs;
    pool.Pool().StartBatchClock();
    const auto start = std::chrono::steady_clock::now();
    {
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(ClockedJob, reinterpret_cast<uintptr_t>(&jobs)), kResultOK);
        ASSERT_EQ(counter.RunHandler(ClockedOuterJob, &jobs, 0), kResultOK);
        counter.WaitAll();
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    const int64_t counted = pool.Pool().StopBatchClock();
    for (const std::thread::id& id : jobs.ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_GE(counted, 50'000'000) << "every job's time is counted";
    EXPECT_LE(counted, std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count())
        << "the inner batch's time is counted twice";
    // Stopped, the clock counts nothing more, and a new start counts from 0.
    pool.Pool().StartBatchClock();
    EXPECT_EQ(pool.Pool().StopBatchClock(), 0);
}

// The batch clock is its pool's own: going on a pool that is not the application's, it leaves the
// application's batches to be posted and counted as ever, and times none of them.
TEST_F(ThreadPoolTest, TheBatchClockTimesOnlyTheBatchesOfItsOwnPool)
{
    AppPool pool(4);
    CThreadPool other(4);
    other.StartBatchClock();
    ClockedJobs jobs;
    {
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(ClockedJob, reinterpret_cast<uintptr_t>(&jobs)), kResultOK);
        // Posted (counted while it sleeps), not run here before the post returned.
        EXPECT_EQ(counter.Count(), 2);
        counter.WaitAll();
    }
    EXPECT_EQ(other.StopBatchClock(), 0);
}

TEST_F(ThreadPoolTest, WithoutAnApplicationPoolNothingRunsAndTheResultIs22)
{
    CJobCounter counter;
    std::thread::id ranOn[1];
    EXPECT_EQ(counter.RunFunction(RecordThread, reinterpret_cast<uintptr_t>(&ranOn[0])), 22);
    EXPECT_EQ(counter.RunHandler(RecordThreadHandler, ranOn, 0), 22);
    EXPECT_EQ(ranOn[0], std::thread::id());
    EXPECT_EQ(counter.Count(), 1);
    counter.WaitAll();
    EXPECT_EQ(counter.Count(), 0);
}

TEST_F(ThreadPoolTest, WorkersAreCreatedOneAtATimeAsJobsNeedThem)
{
    AppPool app(20);
    // The job is seen running before the wait, so the waiting poster cannot have taken it itself.
    Gate first;
    WithinDeadline([&] {
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&first)), kResultOK);
        ASSERT_TRUE(first.WaitStarted(1));
        first.Release(1);
        counter.WaitAll();
    });
    EXPECT_EQ(first.ThreadCount(), 1u);
    EXPECT_EQ(app.Pool().ThreadCount(), 1);

    // Six jobs that are all running at once need six workers; the first worker may or may not be back
    // on the idle list in time to be one of them.
    Gate gate;
    WithinDeadline([&] {
        CJobCounter counter;
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
        ASSERT_TRUE(gate.WaitStarted(6));
        EXPECT_EQ(gate.ThreadCount(), 6u);
        EXPECT_GE(app.Pool().ThreadCount(), 6);
        EXPECT_LE(app.Pool().ThreadCount(), 7);
        gate.Release(6);
        counter.WaitAll();
    });
}

namespace {

// Appends its argument to a list shared by the jobs of one test.
struct OrderLog {
    std::mutex mutex;
    std::vector<int> order;
};

class LoggingJob : public CThreadPool::CJob {
public:
    explicit LoggingJob(OrderLog* log)
        : m_log(log)
    {
    }
    void Run(uintptr_t arg) override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->order.push_back(static_cast<int>(arg));
    }

private:
    OrderLog* m_log;
};

} // namespace

TEST_F(ThreadPoolTest, TwentyFirstJobWaitsForNoWorkerAndRunsOnTheWaitingPoster)
{
    AppPool app(20);
    Gate gate;
    WithinDeadline([&] {
        std::thread poster([&] {
            CJobCounter counter;
            for (int i = 0; i < 21; ++i)
                EXPECT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
            counter.WaitAll();
        });
        // Every worker is held in the gate, so the poster's wait takes the queued 21st job itself.
        ASSERT_TRUE(gate.WaitStarted(21));
        EXPECT_EQ(app.Pool().ThreadCount(), 20);
        EXPECT_EQ(gate.ThreadCount(), 21u);

        gate.Release(21);
        poster.join();
        EXPECT_EQ(gate.Finished(), 21);
    });
}

TEST_F(ThreadPoolTest, AWaitingPosterRunsOnlyTheQueuedJobsOfItsOwnBatch)
{
    OrderLog log;
    Gate gate;
    {
        AppPool app(1);
        WithinDeadline([&] {
            // The only worker is held by another batch; a pool job and this batch's jobs queue behind it.
            CJobCounter held;
            ASSERT_EQ(held.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
            ASSERT_TRUE(gate.WaitStarted(1));
            LoggingJob* job = PXNew<LoggingJob>(&log);
            ASSERT_NE(job, nullptr);
            app.Pool().Run(job, 7, 1);
            constexpr int kJobs = 10;
            std::thread::id ranOn[kJobs];
            {
                CJobCounter batch;
                for (int i = 0; i < kJobs; ++i)
                    ASSERT_EQ(batch.RunHandler(RecordThreadHandler, ranOn, static_cast<uintptr_t>(i)), kResultOK);
                EXPECT_EQ(batch.Count(), kJobs + 1);
                // Returns while the worker is still held: this thread ran every job of the batch.
                batch.WaitAll();
                EXPECT_EQ(batch.Count(), 0);
            }
            for (const std::thread::id& id : ranOn)
                EXPECT_EQ(id, std::this_thread::get_id());
            EXPECT_EQ(gate.Finished(), 0);
            EXPECT_EQ(held.Count(), 2);
            {
                std::lock_guard<std::mutex> lock(log.mutex);
                EXPECT_TRUE(log.order.empty());
            }
            gate.Release(1);
            held.WaitAll();
        });
    }
    // The pool job was left to the worker (or to the pool's destructor), which ran it once.
    EXPECT_EQ(log.order, std::vector<int> { 7 });
}

TEST_F(ThreadPoolTest, AJobThatFinishesEarlyDoesNotEndTheWait)
{
    AppPool app(20);
    Gate gate;
    std::atomic<int> quick { 0 };
    std::thread releaser;
    {
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(AddOne, reinterpret_cast<uintptr_t>(&quick)), kResultOK);
        ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
        // The slow job is let go only well after the quick one has finished.
        releaser = std::thread([&] {
            while (quick.load() == 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(100ms);
            gate.Release(1);
        });
        counter.WaitAll();
        EXPECT_EQ(gate.Finished(), 1);
        EXPECT_EQ(quick.load(), 1);
        EXPECT_EQ(counter.Count(), 0);
    }
    releaser.join();
}

TEST_F(ThreadPoolTest, DestroyingACounterWithoutWaitAllWaitsForItsJobs)
{
    AppPool app(20);
    Gate gate;
    std::thread releaser([&] {
        gate.WaitStarted(4);
        std::this_thread::sleep_for(50ms);
        gate.Release(4);
    });
    {
        CJobCounter counter;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
        // Left without WaitAll, as a poster that fails half-way would.
    }
    EXPECT_EQ(gate.Finished(), 4);
    releaser.join();
}

namespace {

// Outer jobs that occupy every worker at once and then each post and wait for a batch of their own.
struct NestedWork {
    std::atomic<int> outerRunning { 0 };
    int outerCount { 0 };
    std::atomic<int> innerDone { 0 };
    std::atomic<int> innerResults[64] {};
};

void InnerJob(void* context, uintptr_t arg)
{
    auto* work = static_cast<NestedWork*>(context);
    work->innerResults[arg].fetch_add(static_cast<int>(arg) + 1);
    work->innerDone.fetch_add(1);
}

void OuterJob(void* context, uintptr_t arg)
{
    auto* work = static_cast<NestedWork*>(context);
    work->outerRunning.fetch_add(1);
    while (work->outerRunning.load() < work->outerCount)
        std::this_thread::yield();
    CJobCounter counter;
    for (uintptr_t i = 0; i < 8; ++i)
        EXPECT_EQ(counter.RunHandler(InnerJob, work, arg * 8 + i), kResultOK);
    counter.WaitAll();
}

} // namespace

TEST_F(ThreadPoolTest, JobsThatPostAndWaitWhileEveryWorkerIsBusyFinish)
{
    AppPool app(4);
    NestedWork work;
    work.outerCount = 4;
    WithinDeadline([&] {
        CJobCounter counter;
        for (uintptr_t i = 0; i < 4; ++i)
            ASSERT_EQ(counter.RunHandler(OuterJob, &work, i), kResultOK);
        counter.WaitAll();
    });
    EXPECT_EQ(work.innerDone.load(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(work.innerResults[i].load(), i + 1) << i;
    EXPECT_EQ(app.Pool().ThreadCount(), 4);
}

namespace {

// Touches a large buffer on the worker's stack; a worker with a small fixed stack would overflow.
void LargeStackJob(uintptr_t arg)
{
    constexpr size_t kSize = 1024 * 1024;
    volatile unsigned char buffer[kSize];
    for (size_t i = 0; i < kSize; i += 512)
        buffer[i] = static_cast<unsigned char>(i >> 9);
    unsigned sum = 0;
    for (size_t i = 0; i < kSize; i += 512)
        sum += buffer[i];
    *reinterpret_cast<unsigned*>(arg) = sum;
}

} // namespace

TEST_F(ThreadPoolTest, WorkersHaveRoomForLargeStackBuffers)
{
    AppPool app(20);
    unsigned sums[3] = {};
    CJobCounter counter;
    for (unsigned& sum : sums)
        ASSERT_EQ(counter.RunFunction(LargeStackJob, reinterpret_cast<uintptr_t>(&sum)), kResultOK);
    counter.WaitAll();
    unsigned expected = 0;
    for (size_t i = 0; i < 1024 * 1024; i += 512)
        expected += static_cast<unsigned char>(i >> 9);
    for (unsigned sum : sums)
        EXPECT_EQ(sum, expected);
}

namespace {

// A pool-owned job that takes a while, to be running when its pool is destroyed.
class SlowJob : public CThreadPool::CJob {
public:
    explicit SlowJob(std::atomic<int>* done)
        : m_done(done)
    {
    }
    void Run(uintptr_t arg) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(arg));
        m_done->fetch_add(1);
    }

private:
    std::atomic<int>* m_done;
};

} // namespace

TEST_F(ThreadPoolTest, DestroyingThePoolFinishesRunningJobsAndJoinsEveryWorker)
{
    // A sanitizer may start a helper thread of its own with the first thread; let that happen first.
    std::thread([] {}).join();
    const int threadsBefore = ProcessThreadCount();
    ASSERT_GT(threadsBefore, 0);
    std::atomic<int> done { 0 };
    {
        CThreadPool pool(20);
        // An idle worker, then two workers still busy when the pool goes.
        std::atomic<int> quick { 0 };
        {
            CThreadPool::SetAppPool(&pool);
            CJobCounter counter;
            ASSERT_EQ(counter.RunFunction(AddOne, reinterpret_cast<uintptr_t>(&quick)), kResultOK);
            counter.WaitAll();
            CThreadPool::SetAppPool(nullptr);
        }
        for (int i = 0; i < 2; ++i) {
            SlowJob* job = PXNew<SlowJob>(&done);
            ASSERT_NE(job, nullptr);
            pool.Run(job, 100, 1);
        }
        // The first worker may still be on its way back to the idle list when the slow jobs arrive.
        EXPECT_GE(pool.ThreadCount(), 2);
        EXPECT_LE(pool.ThreadCount(), 3);
        EXPECT_GT(ProcessThreadCount(), threadsBefore);
    }
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(ProcessThreadCount(), threadsBefore);

    // A pool that never made a worker goes quietly.
    {
        CThreadPool unused(20);
    }
    EXPECT_EQ(ProcessThreadCount(), threadsBefore);
}

namespace {

// A job its owner keeps and deletes as soon as the job says it has run.
class OwnedJob : public CThreadPool::CJob {
public:
    void Run(uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workerWhileRunning = reinterpret_cast<uintptr_t>(m_worker);
        m_ran = true;
        m_changed.notify_all();
    }
    void WaitRan()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ran; });
    }
    // The worker word as Run saw it; compared with the word later to see whether the pool wrote to the
    // job after Run.
    uintptr_t WorkerWhileRunning()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_workerWhileRunning;
    }

private:
    uintptr_t m_workerWhileRunning { 0 };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ran { false };
};

} // namespace

TEST_F(ThreadPoolTest, AnOwnedJobMayBeDestroyedAsSoonAsItHasRun)
{
    CThreadPool pool(4);
    for (int i = 0; i < 200; ++i) {
        auto job = std::make_unique<OwnedJob>();
        pool.Run(job.get(), 0, 0);
        job->WaitRan();
        // The worker must not write to the job after this (AddressSanitizer watches).
    }
    // Without a sanitizer: the job outlives a pool that is joined after the job ran, so every write the
    // worker made after Run has landed; the job's words are still those Run saw.
    for (int i = 0; i < 20; ++i) {
        OwnedJob job;
        {
            CThreadPool joined(2);
            joined.Run(&job, 0, 0);
            job.WaitRan();
        }
        ASSERT_NE(job.WorkerWhileRunning(), uintptr_t { 0 }) << "the job ran on a worker";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(job.m_worker), job.WorkerWhileRunning())
            << "the pool wrote to an owned job after it had run";
    }
}

TEST_F(ThreadPoolTest, APoolThatCanHaveNoWorkerRunsJobsInline)
{
    AppPool app(0);
    std::thread::id ranOn;
    CJobCounter counter;
    ASSERT_EQ(counter.RunFunction(RecordThread, reinterpret_cast<uintptr_t>(&ranOn)), kResultOK);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(counter.Count(), 1);
    counter.WaitAll();
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(app.Pool().ThreadCount(), 0);
}

TEST_F(ThreadPoolTest, ManyThreadsPostingBatchesAtOnceLoseNoJob)
{
    AppPool app(8);
    constexpr int kPosters = 4;
    constexpr int kBatches = 40;
    constexpr int kJobs = 25;
    std::atomic<int> totals[kPosters] {};
    WithinDeadline([&] {
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                for (int b = 0; b < kBatches; ++b) {
                    std::atomic<int> batch { 0 };
                    CJobCounter counter;
                    for (int j = 0; j < kJobs; ++j)
                        EXPECT_EQ(counter.RunFunction(AddOne, reinterpret_cast<uintptr_t>(&batch)), kResultOK);
                    counter.WaitAll();
                    // Everything the batch did is visible once WaitAll has returned.
                    EXPECT_EQ(batch.load(), kJobs);
                    totals[p].fetch_add(batch.load());
                }
            });
        }
        for (std::thread& t : posters)
            t.join();
    });
    for (const std::atomic<int>& total : totals)
        EXPECT_EQ(total.load(), kBatches * kJobs);
    EXPECT_LE(app.Pool().ThreadCount(), 8);
}

namespace {

// A separable smoothing of a float image, rows then columns, each pass split into bands the way the
// engine's users split theirs: J = min(2 x workers + 1, 8) bands of max(4, size / (J - 1) + 1) lines.
struct Smoothing {
    int width;
    int height;
    const float* source;
    float* between;
    float* result;
};

constexpr float kTaps[5] = { 0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f };

// between[y][x] = sum over k of kTaps[k] * source[y][clamp(x + k - 2)], left to right.
void SmoothRow(const Smoothing& s, int y)
{
    for (int x = 0; x < s.width; ++x) {
        float sum = 0.0f;
        for (int k = 0; k < 5; ++k) {
            int sx = std::clamp(x + k - 2, 0, s.width - 1);
            sum += kTaps[k] * s.source[y * s.width + sx];
        }
        s.between[y * s.width + x] = sum;
    }
}

// result[y][x] = sum over k of kTaps[k] * between[clamp(y + k - 2)][x], top to bottom.
void SmoothColumn(const Smoothing& s, int x)
{
    for (int y = 0; y < s.height; ++y) {
        float sum = 0.0f;
        for (int k = 0; k < 5; ++k) {
            int sy = std::clamp(y + k - 2, 0, s.height - 1);
            sum += kTaps[k] * s.between[sy * s.width + x];
        }
        s.result[y * s.width + x] = sum;
    }
}

struct Band {
    const Smoothing* smoothing;
    int first;
    int count;
    bool rows;
};

void RunBand(void* context, uintptr_t arg)
{
    const Band& band = static_cast<const Band*>(context)[arg];
    for (int i = band.first; i < band.first + band.count; ++i) {
        if (band.rows)
            SmoothRow(*band.smoothing, i);
        else
            SmoothColumn(*band.smoothing, i);
    }
}

// One pass in bands through a job counter; returns the number of bands posted.
int SmoothPass(const Smoothing& s, bool rows)
{
    const int lines = rows ? s.height : s.width;
    int jobs = 1;
    if (g_fThreading && g_nWorkerCount >= 2)
        jobs = std::min(2 * g_nWorkerCount + 1, 8);
    const int perBand = jobs > 1 ? std::max(4, lines / (jobs - 1) + 1) : lines;
    std::vector<Band> bands;
    for (int first = 0; first < lines && static_cast<int>(bands.size()) < jobs; first += perBand)
        bands.push_back({ &s, first, std::min(perBand, lines - first), rows });
    CJobCounter counter;
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_EQ(counter.RunHandler(RunBand, bands.data(), i), kResultOK);
    counter.WaitAll();
    return static_cast<int>(bands.size());
}

} // namespace

TEST_F(ThreadPoolTest, BandedWorkGivesTheSameBitsForEveryWorkerCount)
{
    constexpr int kWidth = 97;
    constexpr int kHeight = 61;
    std::vector<float> source(kWidth * kHeight);
    uint32_t seed = 12345;
    for (float& v : source) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) * 255.0f;
    }

    // The reference: both passes over every line on this thread, no counter involved.
    std::vector<float> between(source.size()), expected(source.size());
    Smoothing reference { kWidth, kHeight, source.data(), between.data(), expected.data() };
    for (int y = 0; y < kHeight; ++y)
        SmoothRow(reference, y);
    for (int x = 0; x < kWidth; ++x)
        SmoothColumn(reference, x);

    struct Case {
        int32_t poolWorkers;
        int32_t workerCount;
        int32_t threading;
        int expectedBands;
    };
    const Case cases[] = {
        // 61 rows: 1 band; 4 of 16 rows; 6 of 11 rows; 7 of 9 rows.
        { 1, 1, 1, 1 }, { 2, 2, 1, 4 }, { 3, 3, 1, 6 }, { 8, 8, 1, 7 }, { 20, 20, 1, 7 }, { 20, 20, 0, 1 },
        { 1, 8, 1, 7 }, // many bands, one worker taking them in turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << c.poolWorkers << ", workers " << c.workerCount << ", threading "
                                        << c.threading);
        AppPool app(c.poolWorkers);
        g_nWorkerCount = c.workerCount;
        g_fThreading = c.threading;
        std::vector<float> mid(source.size(), -1.0f), out(source.size(), -1.0f);
        Smoothing s { kWidth, kHeight, source.data(), mid.data(), out.data() };
        EXPECT_EQ(SmoothPass(s, true), c.expectedBands);
        SmoothPass(s, false);
        EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
        EXPECT_LE(app.Pool().ThreadCount(), c.poolWorkers);
    }
}

TEST_F(ThreadPoolTest, JobsWaitingForTheOnlyWorkerRunInTheOrderPostedAndTheFirstDoesNotBlockThePoster)
{
    AppPool app(1);
    Gate gate;
    OrderLog log;
    WithinDeadline([&] {
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
        ASSERT_TRUE(gate.WaitStarted(1));
        // The worker is busy: these wait in the queue, and posting them returns at once.
        for (int i = 0; i < 100; ++i) {
            LoggingJob* job = PXNew<LoggingJob>(&log);
            ASSERT_NE(job, nullptr);
            app.Pool().Run(job, static_cast<uintptr_t>(i), 1);
        }
        EXPECT_EQ(counter.Count(), 2);
        gate.Release(1);
        counter.WaitAll();
    });
    // The pool's destructor (at the end of the test) would run what is left; wait for the log here.
    for (int tries = 0; tries < 2000; ++tries) {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            if (log.order.size() == 100)
                break;
        }
        std::this_thread::sleep_for(1ms);
    }
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(log.order[i], i);
    EXPECT_EQ(app.Pool().ThreadCount(), 1);
}

TEST_F(ThreadPoolTest, DestroyingThePoolRunsTheJobsStillQueued)
{
    OrderLog log;
    Gate gate;
    {
        CThreadPool pool(1);
        CThreadPool::SetAppPool(&pool);
        CJobCounter counter;
        ASSERT_EQ(counter.RunFunction(Gate::Job, reinterpret_cast<uintptr_t>(&gate)), kResultOK);
        ASSERT_TRUE(gate.WaitStarted(1));
        for (int i = 0; i < 10; ++i) {
            LoggingJob* job = PXNew<LoggingJob>(&log);
            ASSERT_NE(job, nullptr);
            pool.Run(job, static_cast<uintptr_t>(i), 1);
        }
        gate.Release(1);
        counter.WaitAll();
        CThreadPool::SetAppPool(nullptr);
    }
    // Every queued job ran (and was deleted by the pool: AddressSanitizer reports a leak otherwise).
    EXPECT_EQ(log.order.size(), 10u);
}
