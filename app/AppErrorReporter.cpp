/*
 * Turns a failure into one formatted line that goes to stderr first, then under the mutex into the
 * count and the alert list, and last to the window's handler. Log touches no member, so it takes
 * no lock.
 */
#include <app/AppErrorReporter.h>

#include <foundation/vCString.h>

#include <cstdio>

namespace {

constexpr const char* kAlertTitle = "Pinxora";

std::string FailureLine(int32_t code, const vCString& message)
{
    return message.ToUTF8() + " (result " + std::to_string(code) + ")";
}

} // namespace

void AppErrorReporter::Log(int32_t code, const vCString& message)
{
    std::fprintf(stderr, "pinxora: %s\n", FailureLine(code, message).c_str());
    std::fflush(stderr);
}

void AppErrorReporter::Note(const vCString& text, const vCString& title)
{
    std::lock_guard lock(m_mutex);
    m_alerts.push_back(title.ToUTF8() + ": " + text.ToUTF8());
}

void AppErrorReporter::Failure(int32_t code, const vCString& message)
{
    Log(code, message);
    const std::string text = FailureLine(code, message);
    AlertHandler handler;
    {
        std::lock_guard lock(m_mutex);
        ++m_failures;
        m_alerts.push_back(std::string(kAlertTitle) + ": " + text);
        // The count and the list have already grown here, so a repeat is kept only from the
        // handler: failures A, A, B, A count 4 and call it three times.
        if (text == m_lastShown)
            return;
        m_lastShown = text;
        // Copied under the lock but called after it, so a handler that reads Alerts or reports
        // again does not deadlock.
        handler = m_handler;
    }
    if (handler)
        handler(kAlertTitle, text);
}

void AppErrorReporter::SetAlertHandler(AlertHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> AppErrorReporter::Alerts() const
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

int32_t AppErrorReporter::FailureCount() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}
