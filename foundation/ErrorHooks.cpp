/*
 * Forwards each reporting call to one process-wide sink held in an atomic pointer, and drops it
 * while that pointer is null.
 */
#include <foundation/ErrorHooks.h>

#include <foundation/vCString.h>

#include <atomic>

namespace {

std::atomic<ErrorHookHost*>& Sink()
{
    // Function-local, so a report during static initialisation already finds it constructed.
    static std::atomic<ErrorHookHost*> sink { nullptr };
    return sink;
}

} // namespace

void SetErrorHookHost(ErrorHookHost* sink)
{
    Sink().store(sink);
}

ErrorHookHost* GetErrorHookHost()
{
    return Sink().load();
}

void LogError(int32_t code, const vCString& message)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (ErrorHookHost* sink = GetErrorHookHost())
        sink->Log(code, message);
}

void ReportErrorCode(int32_t code)
{
    if (ErrorHookHost* sink = GetErrorHookHost())
        sink->Log(code, vCString(u"A step failed."));
}

void ShowMessageBox(const vCString& text, const vCString& title)
{
    if (ErrorHookHost* sink = GetErrorHookHost())
        sink->Note(text, title);
}

void ReportFailure(int32_t code, const vCString& message)
{
    if (ErrorHookHost* sink = GetErrorHookHost())
        sink->Failure(code, message);
}
