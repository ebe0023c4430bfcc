#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class CViewRuntime;

// The one lock between the painting and the work that screens run in the background (save, load,
// create): while a document job runs, the application's idle loop is held off its engine work (its
// running flag is cleared: tools' idle work, posted messages, autosave), and the job itself makes its
// engine calls under the lock's mutex. So a save, a load or a new painting never races the canvas.
// Holds nest: the running flag is set again when the last hold ends, and only when it was set at the
// first (a modal loop that had stopped it keeps it stopped).
// Threads: Hold, Release and RunJob on the main thread; Mutex on any thread. Ownership: one per
// application (or test), outliving every job it runs.
class CDocumentLock {
public:
    CDocumentLock() = default;
    ~CDocumentLock();
    CDocumentLock(const CDocumentLock&) = delete;
    CDocumentLock& operator=(const CDocumentLock&) = delete;

    // Holds the idle loop off engine work until the matching Release.
    void Hold();
    // False (nothing changes) when nothing is held.
    [[nodiscard]] bool Release();
    bool IsHeld() const { return m_holds > 0; }
    // The mutex a job's engine calls are made under.
    std::mutex& Mutex() { return m_mutex; }

    // Runs work on a background thread under the mutex, with the idle loop held from now until
    // completion has run on the main thread.
    void RunJob(CViewRuntime& runtime, std::function<void()> work, std::function<void()> completion);

private:
    int32_t m_holds { 0 };
    int32_t m_wasRunning { 0 };
    std::mutex m_mutex;
};
