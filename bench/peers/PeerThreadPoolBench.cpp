// The thread pool beside a plain std::thread pool and (when installed) oneTBB, in one run: batches of
// 64 empty jobs posted and waited for, so each figure is the cost of handing a job over.
#include <bench/BenchRounds.h>
#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#ifdef PX_PEER_TBB
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace {

constexpr int kJobsPerBatch = 64;

void EmptyJob(uintptr_t arg)
{
    benchmark::DoNotOptimize(arg);
}

void BM_PxPool(benchmark::State& state)
{
    CThreadPool pool(static_cast<int32_t>(state.range(0)));
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = 2;
    for (auto _ : state) {
        CJobCounter counter;
        for (int i = 0; i < kJobsPerBatch; ++i) {
            if (counter.RunFunction(EmptyJob, static_cast<uintptr_t>(i)) != 0)
                state.SkipWithError("posting failed");
        }
        counter.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
    CThreadPool::SetAppPool(nullptr);
    g_nWorkerCount = 1;
}
BENCHMARK(BM_PxPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// The plain pool a developer writes in an afternoon: one mutex, one condition for workers, one for
// the waiting poster, a deque of (function, argument), a pending count.
class PlainPool {
public:
    explicit PlainPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Loop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    void Post(void (*fn)(uintptr_t), uintptr_t arg)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back({ fn, arg });
            ++m_pending;
        }
        m_work.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    struct Item {
        void (*fn)(uintptr_t);
        uintptr_t arg;
    };
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Item item = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            item.fn(item.arg);
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Item> m_queue;
    int m_pending { 0 };
    bool m_quit { false };
    std::vector<std::thread> m_threads;
};

void BM_PlainPool(benchmark::State& state)
{
    PlainPool pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerBatch; ++i)
            pool.Post(EmptyJob, static_cast<uintptr_t>(i));
        pool.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
BENCHMARK(BM_PlainPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

#ifdef PX_PEER_TBB
void BM_TBBTaskGroup(benchmark::State& state)
{
    oneapi::tbb::task_arena arena(static_cast<int>(state.range(0)) + 1);
    arena.execute([&] {
        for (auto _ : state) {
            oneapi::tbb::task_group group;
            for (int i = 0; i < kJobsPerBatch; ++i)
                group.run([i] { EmptyJob(static_cast<uintptr_t>(i)); });
            group.wait();
        }
    });
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
BENCHMARK(BM_TBBTaskGroup)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Rounds of 200 batches through our pool and 200 through oneTBB with the same number of workers, the
// two in a random order each round; the counter is the median ratio of their real times (ours / TBB).
// oneTBB never runs more threads than processors (its workers plus the waiting thread), so both sides
// get at most one worker fewer than the processors: otherwise ours would run one thread more than the
// machine has beside a peer that quietly took fewer. The counter "workers" says how many ran.
void BM_PxAgainstTBB(benchmark::State& state)
{
    constexpr int kBatches = 200;
    const int processors = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const int workers = std::min(static_cast<int>(state.range(0)), processors - 1);
    CThreadPool pool(workers);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = 2;
    oneapi::tbb::task_arena arena(workers + 1);
    std::mt19937 random(40);
    std::vector<double> ratios;
    auto ours = [&] {
        for (int b = 0; b < kBatches; ++b) {
            CJobCounter counter;
            for (int i = 0; i < kJobsPerBatch; ++i) {
                if (counter.RunFunction(EmptyJob, static_cast<uintptr_t>(i)) != 0)
                    state.SkipWithError("posting failed");
            }
            counter.WaitAll();
        }
    };
    auto peer = [&] {
        arena.execute([&] {
            for (int b = 0; b < kBatches; ++b) {
                oneapi::tbb::task_group group;
                for (int i = 0; i < kJobsPerBatch; ++i)
                    group.run([i] { EmptyJob(static_cast<uintptr_t>(i)); });
                group.wait();
            }
        });
    };
    for (auto _ : state) {
        double px = 0;
        double tbb = 0;
        if ((random() & 1) != 0) {
            px = SecondsOf(ours);
            tbb = SecondsOf(peer);
        } else {
            tbb = SecondsOf(peer);
            px = SecondsOf(ours);
        }
        ratios.push_back(px / tbb);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["px/tbb"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["workers"] = workers;
    CThreadPool::SetAppPool(nullptr);
    g_nWorkerCount = 1;
}
BENCHMARK(BM_PxAgainstTBB)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(15)->UseRealTime();
#endif

} // namespace
