// The user defaults' stand-in: a boolean default read from the settings folder's "user-defaults" file.

#include <host/HostUserDefaults.h>

#include <host/HostFolders.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace host;

namespace {

// Each test gets a home in its own temporary folder, so the defaults file is never the one of the
// user running the tests.
class HostUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { SetHomeOverride(m_dir.Path()); }
    void TearDown() override { SetHomeOverride(""); }

    // Replaces the whole file. The folder is made first because a stream does not create missing
    // folders, and the temporary stream closes at the end of its statement, so the text is written
    // out before the next read.
    void Write(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(UserDefaultsPath()).parent_path());
        std::ofstream(UserDefaultsPath(), std::ios::trunc) << text;
    }

    TempDir m_dir;
};

TEST_F(HostUserDefaultsTest, ABooleanReadsOnOnlyForItsOnWords)
{
    // Without a file every default reads off.
    EXPECT_FALSE(ReadUserDefaultBool("autosave_preference"));
    EXPECT_EQ(UserDefaultsPath(), SpecialFolderPath(SpecialFolder::Settings) + "/user-defaults");

    struct Case {
        const char* file;
        bool on;
    };
    // The key must match as a whole, so autosave_preference_2 does not count. YES and True turn
    // the default on, but the word "on" does not.
    const Case cases[] = {
        { "autosave_preference = 1\n", true },
        { "  autosave_preference=YES  \n", true },
        { "autosave_preference = True", true }, // no newline at the end
        { "autosave_preference = 0\n", false },
        { "autosave_preference = on\n", false },
        { "autosave_preference =\n", false },
        { "# autosave_preference = 1\n", false },
        { "autosave_preference_2 = 1\nother = 1\n", false },
        { "autosave_preference = 1\nautosave_preference = no\n", false }, // the later line wins
        { "\n\nautosave_preference = 0\n\nautosave_preference = 1\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file);
        // Each read must follow the file as it is now: a value kept from the third case would fail
        // the fourth.
        EXPECT_EQ(ReadUserDefaultBool("autosave_preference"), c.on);
    }
}

} // namespace
