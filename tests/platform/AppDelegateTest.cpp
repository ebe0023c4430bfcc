#include <foundation/ResultCode.h>
#include <platform/HandOver.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CHCRApp.h>
#include <host/HostChildProcess.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The application object with its special folders under a temporary home.
class HomeApp : public CHCRApp {
public:
    HomeApp() { host::SetHomeOverride(home.Path()); }
    ~HomeApp() override { host::SetHomeOverride(""); }
    TempDir home;
};

} // namespace

TEST(AppDelegate, AHandedOverPaintingIsCopiedIntoTheDocumentsFolder)
{
    HomeApp app;
    host::RunLoop loop(host::ClockMode::Manual);
    Pinxora_iPhoneAppDelegate delegate(&app, &loop, nullptr);
    TempDir outside;
    const std::string source = outside.File("Sketch.ptg");
    ASSERT_TRUE(WriteWholeFile(source, "painting"));
    vCString path;
    EXPECT_EQ(kResultOK, path.SetFromUTF8(source));
    EXPECT_TRUE(delegate.OpenURL(path));
    const std::string copy = delegate.GetLastHandOverPath().ToUTF8();
    EXPECT_EQ(std::filesystem::path(copy).filename(), "Sketch.ptg");
    EXPECT_EQ(std::filesystem::path(copy).parent_path(), host::SpecialFolderPath(host::SpecialFolder::Documents));
    EXPECT_EQ(ReadWholeFile(copy), "painting");
    EXPECT_EQ(ReadWholeFile(source), "painting");

    // Anything else is accepted (true) and ignored.
    for (const char* other : { "https://example.com/Sketch.ptg", "relative.ptg" }) {
        EXPECT_EQ(kResultOK, path.SetFromUTF8(other));
        EXPECT_TRUE(delegate.OpenURL(path)) << other;
        EXPECT_TRUE(delegate.GetLastHandOverPath().IsEmpty()) << other;
    }
}

// A painting handed over onto a full disk (a file-size limit in a child process): refused as a full
// disk, not as "not a painting", and no part of the copy is left in the paintings.
TEST(AppDelegate, AHandOverOntoAFullDiskSaysSoAndLeavesNoCopy)
{
    HomeApp app;
    host::RunLoop loop(host::ClockMode::Manual);
    Pinxora_iPhoneAppDelegate delegate(&app, &loop, nullptr);
    TempDir outside;
    const std::string source = outside.File("Sketch.ptg");
    ASSERT_TRUE(WriteWholeFile(source, std::string(64 * 1024, 'p')));
    vCString path;
    ASSERT_EQ(kResultOK, path.SetFromUTF8(source));
    const std::string documents = host::SpecialFolderPath(host::SpecialFolder::Documents);
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            (void)delegate.OpenURL(path); // always true
            const std::string why = delegate.GetLastHandOverRefusal().ToUTF8();
            const bool told = delegate.GetLastHandOverResult() == handover::kResultCopyFailed
                && why.find("full") != std::string::npos && delegate.GetLastHandOverPath().IsEmpty();
            return told ? 0 : 1;
        },
        4096);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode, 0) << "the refusal did not name the full disk";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(documents) / "Sketch.ptg"));
    EXPECT_EQ(ReadWholeFile(source), std::string(64 * 1024, 'p'));
}
