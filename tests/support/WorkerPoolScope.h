#pragma once

// The application's workers for one block of a test or benchmark: a pool of poolThreads threads made
// the application's pool, the worker count set to workers and threading on when more than one; the
// previous pool state comes back at the end.

#include <foundation/CThreadPool.h>

#include <cstdint>

class WorkerPoolScope {
public:
    WorkerPoolScope(int32_t poolThreads, int32_t workers)
        : m_pool(poolThreads)
        , m_savedWorkers(g_nWorkerCount)
        , m_savedThreading(g_fThreading)
    {
        CThreadPool::SetAppPool(&m_pool);
        g_nWorkerCount = workers;
        g_fThreading = workers > 1 ? 1 : 0;
    }
    ~WorkerPoolScope()
    {
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = m_savedWorkers;
        g_fThreading = m_savedThreading;
    }
    WorkerPoolScope(const WorkerPoolScope&) = delete;
    WorkerPoolScope& operator=(const WorkerPoolScope&) = delete;

private:
    CThreadPool m_pool;
    int32_t m_savedWorkers;
    int32_t m_savedThreading;
};
