// The application's text-edit host: every answer comes from the global application object as it is
// at the call, and without one the quiet answers.

#include <app/AppTextEditHost.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

namespace {

// Stands in for the platform's keys, button and clipboard. Constructing one is enough to connect
// it, because CAppBase makes itself the global application that the host asks.
class KeyApp : public CAppBase {
public:
    // The logical operators reduce the answer to 0 or 1 whatever non-zero value a field holds, and
    // any other key reads as up.
    int32_t IsKeyDown(int32_t key) override { return (key == kKeyShift && shift) || (key == kKeyCommand && command); }
    int32_t IsLeftButtonDown() override { return button; }
    int32_t PumpEvents() override
    {
        ++pumps;
        return 0;
    }
    [[nodiscard]] int32_t SetClipboardText(const vCString& text) override
    {
        clipboard = text;
        return 0;
    }
    [[nodiscard]] int32_t GetClipboardText(vCString& out) override
    {
        out = clipboard;
        // An empty clipboard answers 2, but out has already been overwritten with the empty text.
        return clipboard.IsEmpty() ? 2 : 0;
    }
    int32_t shift { 0 };
    int32_t command { 0 };
    int32_t button { 0 };
    int32_t pumps { 0 };
    vCString clipboard;
};

} // namespace

TEST(AppTextEditHost, InstallingKeepsAHostAlreadyThere)
{
    // The host pointer is process-wide, so it is saved here and put back at the end; otherwise
    // later tests would find it pointing at the local host below, which is gone by then.
    CTextEditHost* before = gTextEditHost;
    gTextEditHost = nullptr;
    CTextEditHost* installed = InstallAppTextEditHost();
    EXPECT_NE(dynamic_cast<CAppTextEditHost*>(installed), nullptr);
    EXPECT_EQ(gTextEditHost, installed);
    EXPECT_EQ(InstallAppTextEditHost(), installed) << "a second install changes nothing";

    // A second host of the same type shows that the install keeps the very object it finds, not
    // merely one of the right class.
    CAppTextEditHost other;
    gTextEditHost = &other;
    EXPECT_EQ(InstallAppTextEditHost(), &other);
    gTextEditHost = before;
}

// Relies on no application object being alive, so no KeyApp is made here.
TEST(AppTextEditHost, WithoutAnApplicationNothingIsDownAndNothingIsKept)
{
    CAppTextEditHost host;
    EXPECT_EQ(host.IsShiftDown(), 0);
    EXPECT_EQ(host.IsCommandDown(), 0);
    EXPECT_EQ(host.IsPointerDown(), 0);
    host.PumpEvents();
    const vCPoint where = host.GetPointerPosition();
    EXPECT_EQ(where.x, 0);
    EXPECT_EQ(where.y, 0);
    // The same 2 that KeyApp gives for an empty clipboard.
    EXPECT_EQ(host.SetClipboardText(vCString(u"x")), 2);
    vCString out(u"left");
    EXPECT_EQ(host.GetClipboardText(out), 2);
    host.SetTextFocusFlag(1);
}

TEST(AppTextEditHost, EveryAnswerComesFromTheApplication)
{
    KeyApp app;
    CAppTextEditHost host;
    EXPECT_EQ(host.IsShiftDown(), 0);
    app.shift = 1;
    app.command = 1;
    app.button = 1;
    EXPECT_EQ(host.IsShiftDown(), 1);
    EXPECT_EQ(host.IsCommandDown(), 1);
    EXPECT_EQ(host.IsPointerDown(), 1);
    host.PumpEvents();
    EXPECT_EQ(app.pumps, 1);
    // KeyApp does not override the pointer position, so this goes through CAppBase's own; the
    // negative y shows that the sign survives.
    ASSERT_EQ(app.SetPointerPosition({ 31, -4 }), kResultOK);
    const vCPoint where = host.GetPointerPosition();
    EXPECT_EQ(where.x, 31);
    EXPECT_EQ(where.y, -4);

    vCString out;
    EXPECT_EQ(host.GetClipboardText(out), 2) << "the application's answer for an empty clipboard";
    EXPECT_EQ(host.SetClipboardText(vCString(u"copied")), 0);
    EXPECT_EQ(host.GetClipboardText(out), 0);
    EXPECT_EQ(out, vCString(u"copied"));

    // The flag is the pen input's, once the services have made it.
    host.SetTextFocusFlag(1); // no pen input yet: dropped
    // StartServices sets the worker count to the processor count and switches threading on. Both
    // are globals that outlive this application, so their earlier values are kept and restored
    // straight after the call.
    const int32_t threading = g_fThreading.load();
    const int32_t workers = g_nWorkerCount.load();
    ASSERT_EQ(app.StartServices(), kResultOK);
    g_fThreading = threading;
    g_nWorkerCount = workers;
    ASSERT_NE(app.GetPenInput(), nullptr);
    // Still 0, so the flag sent before the pen input existed was not held back and applied later.
    EXPECT_EQ(app.GetPenInput()->GetTextFocusFlag(), 0);
    host.SetTextFocusFlag(1);
    EXPECT_EQ(app.GetPenInput()->GetTextFocusFlag(), 1);
}
