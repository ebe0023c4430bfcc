#pragma once

#include <cstdint>

class vCString;

// Reporting hooks that portable engine code calls unconditionally wherever it detects a failure. They
// go to the sink the application installs at start-up (a line on stderr, an alert in the window);
// without a sink (library tests, tools) they do nothing, and failures travel only as result codes.
// Threads: the hooks may be called from any thread; installing the sink happens on the main thread
// while no other thread reports. The sink is not owned.
class ErrorHookHost {
public:
    virtual ~ErrorHookHost() = default;
    // A failure for the error log: code and what failed.
    virtual void Log(int32_t code, const vCString& message) = 0;
    // A note or a question's text the painter reads in a box titled title.
    virtual void Note(const vCString& text, const vCString& title) = 0;
    // A failure that cost or may cost the painter's work (a save, an export or an undo step that
    // failed): the painter must learn of it.
    virtual void Failure(int32_t code, const vCString& message) = 0;
};

// Installs the sink the hooks report to (null: none).
void SetErrorHookHost(ErrorHookHost* sink);
ErrorHookHost* GetErrorHookHost();

void LogError(int32_t code, const vCString& message);
void ReportErrorCode(int32_t code);
void ShowMessageBox(const vCString& text, const vCString& title);
// A failed save, export or undo step: told to the painter (the sink's Failure).
void ReportFailure(int32_t code, const vCString& message);
