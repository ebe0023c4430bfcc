/*
 * Runs posted tasks, delayed calls and repeating timers on one thread, against a steady or a
 * hand-moved clock. Posted tasks and background completions arrive in a queue under m_mutex, while
 * delayed calls and timers share one unlocked list, told apart by a zero interval. A RunPending
 * pass empties the queue first and then takes due entries from the list one at a time.
 * SecondsUntilNextDue and WaitForWork let a caller sleep between passes, and AdvanceBy replaces
 * that sleep in manual mode by stepping the clock from one due time to the next.
 */
#include <host/HostRunLoop.h>

#include <host/HostClock.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace host {

namespace {
    // In seconds. The floor keeps a timer's interval above 0, which would mark it as a delayed
    // call.
    constexpr double kShortestInterval = 0.0001;
}

RunLoop::RunLoop(ClockMode mode)
    : m_mode(mode)
    , m_steadyStart(SteadyMicroseconds())
{
}

RunLoop::~RunLoop()
{
    // Worker threads use this loop's mutex and queue, so they must end before the members are
    // destroyed.
    for (Worker& worker : m_workers)
        worker.thread.join();
}

double RunLoop::Now() const
{
    if (m_mode == ClockMode::Manual)
        return m_manualNow.load();
    return static_cast<double>(SteadyMicroseconds() - m_steadyStart) / 1e6;
}

void RunLoop::Post(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(task));
        // Calling the handler under the lock means that once SetWakeHandler returns, no thread is
        // still inside the old one.
        if (m_wake)
            m_wake();
    }
    m_changed.notify_all();
}

TaskId RunLoop::PerformAfterDelay(const void* target, double delay, std::function<void()> call)
{
    // Written as a negated test so that NaN also becomes 0.
    if (!(delay > 0))
        delay = 0;
    TaskId id = m_nextId++;
    m_scheduled.push_back({ id, target, Now() + delay, 0, std::make_shared<std::function<void()>>(std::move(call)) });
    return id;
}

void RunLoop::CancelPreviousPerformRequests(const void* target)
{
    // Timers are stored with a null target, so without the interval test a null target would
    // cancel them all.
    std::erase_if(m_scheduled, [target](const Scheduled& s) { return s.interval == 0 && s.target == target; });
}

bool RunLoop::Cancel(TaskId id)
{
    return std::erase_if(m_scheduled, [id](const Scheduled& s) { return s.id == id; }) != 0;
}

TaskId RunLoop::ScheduleTimer(double interval, std::function<void()> tick)
{
    if (!(interval > kShortestInterval))
        interval = kShortestInterval;
    TaskId id = m_nextId++;
    m_scheduled.push_back(
        { id, nullptr, Now() + interval, interval, std::make_shared<std::function<void()>>(std::move(tick)) });
    return id;
}

void RunLoop::RunInBackground(std::function<void()> work, std::function<void()> completion)
{
    ReapFinishedWorkers();
    // Shared because the Worker entry moves about in the vector while the thread still needs the
    // flag.
    auto done = std::make_shared<bool>(false);
    std::thread thread([this, work = std::move(work), completion = std::move(completion), done]() mutable {
        if (work)
            work();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (completion)
                m_posted.push_back(std::move(completion));
            *done = true;
            if (m_wake)
                m_wake();
        }
        m_changed.notify_all();
    });
    m_workers.push_back({ std::move(thread), done });
}

void RunLoop::WaitForBackgroundWork()
{
    // m_mutex must not be held here: a worker needs it to post its completion, and the join would
    // never return.
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
}

void RunLoop::ReapFinishedWorkers()
{
    std::vector<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::partition(m_workers.begin(), m_workers.end(), [](const Worker& w) { return !*w.done; });
        finished.insert(finished.end(), std::make_move_iterator(it), std::make_move_iterator(m_workers.end()));
        m_workers.erase(it, m_workers.end());
    }
    // Each has posted its completion and is only returning.
    for (Worker& worker : finished)
        worker.thread.join();
}

size_t RunLoop::RunPostedTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping the queue out lets tasks run without the lock, so they can call Post; what they
        // post waits for the next pass.
        tasks.swap(m_posted);
    }
    m_postedRun += tasks.size();
    for (auto& task : tasks)
        task();
    return tasks.size();
}

bool RunLoop::EarliestDue(double& due) const
{
    if (m_scheduled.empty())
        return false;
    due = m_scheduled.front().due;
    for (const Scheduled& s : m_scheduled)
        due = std::min(due, s.due);
    return true;
}

bool RunLoop::RunOneDue(double limit, TaskId firstNewId)
{
    auto best = m_scheduled.end();
    for (auto it = m_scheduled.begin(); it != m_scheduled.end(); ++it) {
        if (it->due > limit || it->id >= firstNewId)
            continue;
        if (best == m_scheduled.end() || it->due < best->due || (it->due == best->due && it->id < best->id))
            best = it;
    }
    if (best == m_scheduled.end())
        return false;
    // Take the entry out (or re-arm the timer) before calling it, so the call may cancel or reschedule
    // anything, itself included; the shared function outlives such a cancel.
    std::shared_ptr<std::function<void()>> call = best->call;
    if (best->interval > 0) {
        best->due += best->interval;
        double now = Now();
        // Whole intervals are added, so the timer keeps its phase. With interval 0.5, a tick due
        // at 1.0 and run at 2.2 is first re-armed for 1.5, then moved by (floor(0.7 / 0.5) + 1) *
        // 0.5 to 2.5.
        if (best->due <= now) // fell behind: skip the missed ticks
            best->due += best->interval * (std::floor((now - best->due) / best->interval) + 1);
    } else {
        m_scheduled.erase(best);
    }
    if (*call)
        (*call)();
    return true;
}

size_t RunLoop::RunPending()
{
    if (m_running)
        return 0;
    m_running = true;
    // Taken before the posted tasks run, so delayed calls they schedule are also left for the next
    // pass.
    TaskId firstNewId = m_nextId;
    size_t count = RunPostedTasks();
    // Read once: entries falling due while the pass runs wait, so slow calls cannot prolong it
    // endlessly.
    double now = Now();
    while (RunOneDue(now, firstNewId))
        ++count;
    m_running = false;
    ReapFinishedWorkers();
    return count;
}

void RunLoop::AdvanceBy(double seconds)
{
    if (m_mode != ClockMode::Manual || m_running || !(seconds >= 0) || !std::isfinite(seconds))
        return;
    double target = m_manualNow.load() + seconds;
    // Work already due runs at the present time, before the clock moves.
    RunPending();
    double due;
    while (EarliestDue(due) && due <= target) {
        // Never sets the clock back for an overdue entry. From 0, a 0.4 timer under AdvanceBy(1)
        // ticks at 0.4 and 0.8, and the clock ends at 1.
        if (due > m_manualNow.load())
            m_manualNow.store(due);
        RunPending();
    }
    m_manualNow.store(target);
    RunPending();
}

double RunLoop::SecondsUntilNextDue() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_posted.empty())
            return 0;
    }
    double due;
    if (!EarliestDue(due))
        return -1;
    return std::max(0.0, due - Now());
}

void RunLoop::WaitForWork(double maxSeconds)
{
    if (m_mode != ClockMode::Steady || maxSeconds == 0 || std::isnan(maxSeconds))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only a posted task satisfies the wait, so the caller must pass a limit that covers the next
    // due entry. SecondsUntilNextDue gives one, its -1 meaning no limit.
    if (maxSeconds < 0)
        m_changed.wait(lock, [this] { return !m_posted.empty(); });
    else
        m_changed.wait_for(
            lock, std::chrono::duration<double>(std::min(maxSeconds, 3600.0)), [this] { return !m_posted.empty(); });
}

void RunLoop::SetWakeHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(handler);
}

} // namespace host
