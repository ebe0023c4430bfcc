#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CAppMac;
namespace host {
class RunLoop;
}

// Paces the application's idle call (OnIdle: the backbone's idle work and every window's heartbeat) on
// the main run loop, only while something may change. Wake (input came, a task was posted) starts the
// calls, one every kIdlePeriod; they go on while the busy check answers true (a finger is down, say)
// and for kQuietTime after the last wake, then stop: an idle program runs nothing until the next input.
// WakeIn asks for a call sooner than the period (a held-back sample's deadline). The calls stop for good
// once the application's idle flag (IsIdleThreadRunning) is cleared, as Quit and a failed start do.
// The application's idle requests (CAppBase::RequestIdleIn, any thread) reach WakeIn through a task
// posted to the loop.
// Threads: main thread (the thread of the run loop), except the installed idle request handler.
// Ownership: the application object and the run loop are the caller's and outlive the pacer; the
// destructor takes its handler off the application and cancels its scheduled call.
class AppIdlePacer {
public:
    static constexpr double kIdlePeriod = 0.04; // seconds between idle calls while busy
    static constexpr double kQuietTime = 1.0; // idle calls go on this long after the last wake

    AppIdlePacer(CAppMac* app, host::RunLoop* loop);
    ~AppIdlePacer();
    AppIdlePacer(const AppIdlePacer&) = delete;
    AppIdlePacer& operator=(const AppIdlePacer&) = delete;

    // Sets the application's idle flag and installs the idle request handler; no call runs yet.
    void Start();
    // No more idle calls: the scheduled one is cancelled and the handler removed (the flag is left).
    void Stop();
    bool IsStarted() const { return m_started; }

    // Something happened: an idle call within kIdlePeriod, and calls for kQuietTime from now.
    void Wake();
    // An idle call within seconds (at once for 0 or less), unless one is due sooner.
    void WakeIn(double seconds);
    // Asked after each call: true keeps the calls going (null: never busy).
    void SetBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

    // Whether an idle call is scheduled, and how many have run.
    bool IsScheduled() const { return m_scheduled != 0; }
    uint64_t CallsRun() const { return m_callsRun; }

private:
    void ScheduleIn(double seconds);
    void Call();

    CAppMac* m_pApp;
    host::RunLoop* m_pLoop;
    std::function<bool()> m_busy;
    bool m_started { false };
    uint64_t m_scheduled { 0 }; // the run loop's id of the scheduled call, 0 for none
    double m_scheduledDue { 0 };
    double m_activeUntil { 0 };
    uint64_t m_callsRun { 0 };
    // Tasks the idle request handler posted check it: they do nothing once the pacer is gone.
    std::shared_ptr<AppIdlePacer*> m_self;
};
