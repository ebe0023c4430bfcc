/*
 * Counts holds on the application's running flag and wraps background jobs in such a hold. RunJob
 * takes the hold on the calling thread, runs the work under m_mutex, and gives the hold back in
 * the completion callback.
 */
#include <ui/views/CDocumentLock.h>

#include <ui/views/CViewRuntime.h>

#include <foundation/Verify.h>
#include <foundation/vCAppServices.h>

CDocumentLock::~CDocumentLock()
{
    VERIFY(m_holds == 0 && "a document job outlived its lock: the runtime must finish its jobs first");
}

void CDocumentLock::Hold()
{
    // Only the first hold reads the flag; a nested one would read it already cleared and lose the
    // value to restore.
    if (m_holds++ > 0)
        return;
    if (vCAppServices* app = GetGlobalApp()) {
        m_wasRunning = app->IsRunning();
        app->StopRunning();
    }
}

bool CDocumentLock::Release()
{
    if (m_holds == 0)
        return false;
    if (--m_holds > 0)
        return true;
    vCAppServices* app = GetGlobalApp();
    if (app && m_wasRunning)
        app->StartRunning();
    m_wasRunning = 0;
    return true;
}

void CDocumentLock::RunJob(CViewRuntime& runtime, std::function<void()> work, std::function<void()> completion)
{
    // Taken before the job is queued, so the idle loop is off even while the work waits for a
    // thread.
    Hold();
    runtime.PerformInBackground(
        [this, work = std::move(work)] {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (work)
                work();
        },
        [this, completion = std::move(completion)] {
            (void)Release(); // this job's own hold: always there to release
            if (completion)
                completion();
        });
}
