#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Where a run loop's time comes from.
enum class ClockMode {
    Steady, // the machine's steady clock: a real window's loop
    Manual, // starts at 0 and moves only by AdvanceBy: headless runs and tests
};

// Names a delayed call or a timer so it can be cancelled; 0 is never used.
using TaskId = uint64_t;

// The main thread's run loop: a queue of tasks, delayed calls that can be cancelled one by one or by
// target (the platform's perform-after-delay and cancel-previous-perform), repeating timers, and
// background work whose completion comes back to the queue. Delayed calls and timers fire in order of
// their due time (in order of scheduling at equal times), each with the clock reading its due time in
// manual mode.
// Threads: Post, SetWakeHandler's handler and Now may be used from any thread (the queue of posted
// tasks is guarded by m_mutex); everything else belongs to the thread that created the loop (the main
// thread), and tasks, delayed calls, timers and completions all run there.
// Owned by a display (or a test); the destructor waits for background work still running and drops
// what was never run.
class RunLoop {
public:
    explicit RunLoop(ClockMode mode);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    ClockMode Mode() const { return m_mode; }
    // Seconds since the loop was made (steady) or the manual time.
    double Now() const;

    // Queues a task to run on the main thread at the next RunPending. Any thread.
    void Post(std::function<void()> task);

    // Calls call once after delay seconds (a negative delay is 0). target names the caller for
    // CancelPreviousPerformRequests; it may be null. Returns the call's id.
    TaskId PerformAfterDelay(const void* target, double delay, std::function<void()> call);
    // Cancels every delayed call of target that has not run yet (timers are not touched).
    void CancelPreviousPerformRequests(const void* target);
    // Cancels one delayed call or timer; false when it has already run or was cancelled.
    bool Cancel(TaskId id);

    // Calls tick every interval seconds, first one interval from now, until cancelled. An interval of
    // 0 or less becomes 0.1 ms (the platform's rule). A timer that falls behind fires once and skips
    // the ticks it missed; in manual mode time moves exactly and no tick is missed.
    TaskId ScheduleTimer(double interval, std::function<void()> tick);

    // Runs work on a new thread; when it returns, completion (may be empty) is posted to the main
    // queue.
    void RunInBackground(std::function<void()> work, std::function<void()> completion);
    // Blocks until every background work started so far has returned and posted its completion
    // (completions still have to be run by RunPending). Main thread.
    void WaitForBackgroundWork();

    // Runs the tasks posted so far, then the delayed calls and timers due by now, in due order; what
    // these schedule or post for now waits for the next call. Returns how many ran. Not re-entrant: a
    // call from inside a task does nothing and returns 0.
    size_t RunPending();
    // Manual mode: moves the clock forward by seconds, running everything that falls due on the way at
    // its own due time, then what is due at the end. Does nothing in steady mode or for a negative or
    // non-finite amount, or from inside a task.
    void AdvanceBy(double seconds);
    // Seconds until the next delayed call or timer is due (0 when one is overdue or a task is posted);
    // a negative value when nothing is scheduled.
    double SecondsUntilNextDue() const;
    // Steady mode: blocks up to maxSeconds (without a limit when maxSeconds is negative) or until a task
    // is posted. Main thread.
    void WaitForWork(double maxSeconds);
    // Posted tasks and background completions run so far (RunPending counts them; delayed calls and
    // timers are not counted). Main thread.
    uint64_t PostedTasksRun() const { return m_postedRun; }
    // Called (from the posting thread, under the loop's lock, so it must not call back into the loop)
    // after every Post and background completion, so a window's event loop can wake up.
    void SetWakeHandler(std::function<void()> handler);
    // Delayed calls and timers not yet cancelled.
    size_t ScheduledCount() const { return m_scheduled.size(); }

private:
    struct Scheduled {
        TaskId id;
        const void* target;
        double due;
        double interval; // 0 for a delayed call
        std::shared_ptr<std::function<void()>> call;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done; // written under m_mutex
    };

    size_t RunPostedTasks();
    // Runs the earliest scheduled entry due at or before limit among those scheduled before firstNewId
    // (so a pass never runs what it scheduled itself); false when none is due.
    bool RunOneDue(double limit, TaskId firstNewId);
    // The earliest due time of all scheduled entries; false when there are none.
    bool EarliestDue(double& due) const;
    void ReapFinishedWorkers();

    ClockMode m_mode;
    std::atomic<double> m_manualNow { 0 }; // written on the main thread, read by Now anywhere
    uint64_t m_steadyStart { 0 };
    TaskId m_nextId { 1 };
    bool m_running { false };
    uint64_t m_postedRun { 0 };
    std::vector<Scheduled> m_scheduled; // main thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::function<void()>> m_posted; // guarded by m_mutex
    std::function<void()> m_wake; // guarded by m_mutex
    std::vector<Worker> m_workers; // the vector is main thread only; done flags under m_mutex
};

} // namespace host
