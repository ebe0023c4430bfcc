#pragma once

#include <foundation/ErrorHooks.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The error hooks' behaviour in the painting application: every failure logged goes to stderr as
// "pinxora: message (result N)"; a failure that cost or may cost the painter's work (a save, an
// export, an undo step) also becomes an alert, kept in the list below (so headless runs and tests
// can see it) and handed to the window's alert handler. The same alert twice in a row reaches the
// window once: a save that fails each time the window loses the focus to the alert's own box must not
// raise a box for ever. Notes (ShowMessageBox) are kept in the list only.
// Threads: any thread reports; the list and the handler are guarded by m_mutex; the handler runs on
// the reporting thread. Owned by the application object, which installs it at start-up.
class AppErrorReporter : public ErrorHookHost {
public:
    using AlertHandler = std::function<void(const std::string& title, const std::string& text)>;

    void Log(int32_t code, const vCString& message) override;
    void Note(const vCString& text, const vCString& title) override;
    void Failure(int32_t code, const vCString& message) override;

    // Where alerts are shown (the program's window); null: nowhere but the list and stderr.
    void SetAlertHandler(AlertHandler handler);
    // Every alert and note so far, "title: text".
    std::vector<std::string> Alerts() const;
    // Failures reported so far.
    int32_t FailureCount() const;

private:
    mutable std::mutex m_mutex;
    AlertHandler m_handler;
    std::vector<std::string> m_alerts;
    std::string m_lastShown;
    int32_t m_failures { 0 };
};
