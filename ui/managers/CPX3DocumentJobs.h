#pragma once

#include <cstdint>
#include <functional>

// How the interface manager runs a long document operation (opening a painting, saving it) as a
// document job, so that the window's loop goes on while it runs: touches are held from the start until
// the completion has run, the application's idle loop is held off engine work, work runs on a
// background thread under the document lock (its engine messages that change the document are answered
// by the main thread's idle call, as the backbone does for every other thread), and completion runs
// afterwards on the main thread with work's answer. The program implements it over its view layer and
// hands it to the interface manager; without one the manager runs the operation at once on the main
// thread.
// Threads: RunDocumentJob and RunningJobs on the main thread; work on the job's thread. Not owned by
// the interface manager: the program takes it back before it goes, after the last job has ended.
class CPX3DocumentJobs {
public:
    virtual ~CPX3DocumentJobs() = default;
    // Starts the job; completion always runs, once, on the main thread.
    virtual void RunDocumentJob(std::function<int32_t()> work, std::function<void(int32_t)> completion) = 0;
    // The jobs started whose completion has not run yet.
    virtual int32_t RunningJobs() const = 0;
};
