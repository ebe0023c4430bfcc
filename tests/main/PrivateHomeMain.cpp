// The main of every test executable: the tests run under a private home, so that no test reads or
// writes the real user's paintings, settings, state, scratch files or temporary files, whatever it
// forgets to override. HOME, PINXORA_HOME, every XDG_*_HOME and XDG_RUNTIME_DIR, and TMPDIR all
// point into one fresh folder, which is removed with everything in it when the tests end. Child
// processes (death tests, the program under test) inherit it.

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool PointAt(const char* variable, const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The runtime folder must be private to the user.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    return !error && setenv(variable, folder.c_str(), 1) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Made under the caller's temporary folder, before TMPDIR moves into it.
    TempDir home;
    const struct {
        const char* variable;
        const char* folder;
    } folders[] = {
        { "HOME", "" },
        { "PINXORA_HOME", "/pinxora-home" },
        { "XDG_DATA_HOME", "/.local/share" },
        { "XDG_CONFIG_HOME", "/.config" },
        { "XDG_STATE_HOME", "/.local/state" },
        { "XDG_CACHE_HOME", "/.cache" },
        { "XDG_RUNTIME_DIR", "/runtime" },
        { "TMPDIR", "/tmp" },
    };
    for (const auto& each : folders) {
        if (!PointAt(each.variable, home.Path() + each.folder)) {
            std::fprintf(stderr, "tests: cannot make the private home folder for %s under %s\n", each.variable,
                home.Path().c_str());
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
