#pragma once

#include <ui/managers/CPX3DocumentJobs.h>

#include <cstdint>
#include <functional>

class CDocumentLock;
class CViewRuntime;

// The interface manager's document jobs on the view layer: each job holds the views' touches (a hold of
// its own, ended with it), runs under the application's document lock on a background thread of the
// views' runtime, and completes on the main queue.
// Threads: main thread (work on the job's thread). Ownership: made by the program (or a test) with the
// views; the runtime and the lock outlive it, and it outlives every job it starts (whoever ends the
// views lets the lock's jobs finish first).
class CViewDocumentJobs : public CPX3DocumentJobs {
public:
    CViewDocumentJobs(CViewRuntime& runtime, CDocumentLock& lock);
    ~CViewDocumentJobs() override;
    CViewDocumentJobs(const CViewDocumentJobs&) = delete;
    CViewDocumentJobs& operator=(const CViewDocumentJobs&) = delete;

    void RunDocumentJob(std::function<int32_t()> work, std::function<void(int32_t)> completion) override;
    int32_t RunningJobs() const override { return m_running; }

private:
    CViewRuntime& m_runtime;
    CDocumentLock& m_lock;
    int32_t m_running { 0 };
};
