#include <foundation/ResultCode.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CHCRApp.h>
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
