// The error hooks as the application installs them: a failure reaches stderr and the window's alert
// handler, a repeated failure raises one box, notes are kept without a line on stderr.
#include <app/AppErrorReporter.h>

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ErrorReporter, FailuresReachStderrAndTheWindowOnceNotesOnlyTheList)
{
    AppErrorReporter reporter;
    std::vector<std::string> shown;
    reporter.SetAlertHandler(
        [&shown](const std::string& title, const std::string& text) { shown.push_back(title + "|" + text); });
    SetErrorHookHost(&reporter);

    testing::internal::CaptureStderr();
    ReportFailure(28, vCString(u"The painting could not be saved."));
    ReportFailure(28, vCString(u"The painting could not be saved."));
    LogError(5, vCString(u"A preview could not be made."));
    ShowMessageBox(vCString(u"Sketch.ptg was copied."), vCString(u"Painting received"));
    ReportFailure(5, vCString(u"The change could not be undone."));
    const std::string err = testing::internal::GetCapturedStderr();
    SetErrorHookHost(nullptr);

    EXPECT_EQ(err,
        "pinxora: The painting could not be saved. (result 28)\n"
        "pinxora: The painting could not be saved. (result 28)\n"
        "pinxora: A preview could not be made. (result 5)\n"
        "pinxora: The change could not be undone. (result 5)\n");
    EXPECT_EQ(shown,
        (std::vector<std::string> { "Pinxora|The painting could not be saved. (result 28)",
            "Pinxora|The change could not be undone. (result 5)" }));
    EXPECT_EQ(reporter.FailureCount(), 3);
    const std::vector<std::string> alerts = reporter.Alerts();
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[2], "Painting received: Sketch.ptg was copied.");

    // Without a sink the hooks do nothing.
    testing::internal::CaptureStderr();
    ReportFailure(28, vCString(u"unseen"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reporter.FailureCount(), 3);
}
