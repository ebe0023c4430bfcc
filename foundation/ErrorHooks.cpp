#include <foundation/ErrorHooks.h>

#include <foundation/vCString.h>

#include <atomic>

namespace {

std::atomic<ErrorHookSink*>& Sink()
{
    static std::atomic<ErrorHookSink*> sink { nullptr };
    return sink;
}

} // namespace

void SetErrorHookSink(ErrorHookSink* sink)
{
    Sink().store(sink);
}

ErrorHookSink* GetErrorHookSink()
{
    return Sink().load();
}

void LogError(int32_t code, const vCString& message)
{
    if (ErrorHookSink* sink = GetErrorHookSink())
        sink->Log(code, message);
}

void ReportErrorCode(int32_t code)
{
    if (ErrorHookSink* sink = GetErrorHookSink())
        sink->Log(code, vCString(u"A step failed."));
}

void ShowMessageBox(const vCString& text, const vCString& title)
{
    if (ErrorHookSink* sink = GetErrorHookSink())
        sink->Note(text, title);
}

void ReportFailure(int32_t code, const vCString& message)
{
    if (ErrorHookSink* sink = GetErrorHookSink())
        sink->Failure(code, message);
}
