#include <app/AppIdlePacer.h>

#include <app/CAppMac.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <host/HostRunLoop.h>

#include <algorithm>

AppIdlePacer::AppIdlePacer(CAppMac* app, host::RunLoop* loop)
    : m_pApp(app)
    , m_pLoop(loop)
    , m_self(std::make_shared<AppIdlePacer*>(this))
{
}

AppIdlePacer::~AppIdlePacer()
{
    Stop();
    *m_self = nullptr;
}

void AppIdlePacer::Start()
{
    m_started = true;
    m_pApp->SetIdleThreadRunning(1);
    host::RunLoop* loop = m_pLoop;
    std::weak_ptr<AppIdlePacer*> self = m_self;
    m_pApp->SetIdleRequestHandler([loop, self](double seconds) {
        loop->Post([self, seconds] {
            if (auto pacer = self.lock(); pacer && *pacer)
                (*pacer)->WakeIn(seconds);
        });
    });
}

void AppIdlePacer::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_pApp->SetIdleRequestHandler(nullptr);
    if (m_scheduled)
        (void)m_pLoop->Cancel(m_scheduled); // false only when it has just run
    m_scheduled = 0;
}

void AppIdlePacer::Wake()
{
    if (!m_started)
        return;
    m_activeUntil = m_pLoop->Now() + kQuietTime;
    if (!m_scheduled)
        ScheduleIn(kIdlePeriod);
}

void AppIdlePacer::WakeIn(double seconds)
{
    if (!m_started)
        return;
    seconds = std::max(seconds, 0.0);
    if (m_scheduled && m_scheduledDue <= m_pLoop->Now() + seconds)
        return;
    ScheduleIn(seconds);
}

void AppIdlePacer::ScheduleIn(double seconds)
{
    if (m_scheduled)
        (void)m_pLoop->Cancel(m_scheduled); // it is replaced by a sooner one
    m_scheduledDue = m_pLoop->Now() + seconds;
    m_scheduled = m_pLoop->PerformAfterDelay(this, seconds, [this] { Call(); });
}

void AppIdlePacer::Call()
{
    m_scheduled = 0;
    if (!m_started || !m_pApp->IsIdleThreadRunning())
        return;
    ++m_callsRun;
    // Nobody waits for the idle call's answer: a failure goes to the error hook, as the window's own
    // entry points do with theirs.
    // 2 from a stopped application (a modal loop or a document job holds it) is no failure.
    const int32_t r = m_pApp->OnIdle(0);
    if (r != kResultOK && !(r == kResultNotFound && !m_pApp->IsRunning()))
        ReportErrorCode(r);
    if (!m_started || !m_pApp->IsIdleThreadRunning() || m_scheduled)
        return;
    if (m_pLoop->Now() < m_activeUntil || (m_busy && m_busy()))
        ScheduleIn(kIdlePeriod);
}
