#include <screens/CViewDocumentJobs.h>

#include <foundation/Verify.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CViewRuntime.h>

#include <memory>

CViewDocumentJobs::CViewDocumentJobs(CViewRuntime& runtime, CDocumentLock& lock)
    : m_runtime(runtime)
    , m_lock(lock)
{
}

CViewDocumentJobs::~CViewDocumentJobs()
{
    VERIFY(m_running == 0 && "document jobs outlived their runner: let the document lock's jobs finish first");
}

void CViewDocumentJobs::RunDocumentJob(std::function<int32_t()> work, std::function<void(int32_t)> completion)
{
    // No touch may start a command, a stroke or a screen change while the job runs.
    const CViewRuntime::InteractionToken token = m_runtime.BeginIgnoringInteraction();
    ++m_running;
    auto answer = std::make_shared<int32_t>(0);
    m_lock.RunJob(
        m_runtime,
        [answer, work = std::move(work)] {
            if (work)
                *answer = work();
        },
        [this, token, answer, completion = std::move(completion)] {
            // Only this job's own hold ends here; it is always there to end.
            (void)m_runtime.EndIgnoringInteraction(token);
            --m_running;
            if (completion)
                completion(*answer);
        });
}
