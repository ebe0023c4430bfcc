/*
 * Checks how the program chooses its folders. An override set in code comes before PINXORA_HOME,
 * which comes before the XDG variables and TMPDIR, with defaults below HOME as the last resort. It
 * also covers creating these folders with the right permissions and finding the folder that holds
 * the program's resources. Environment and override belong to the whole process, so the fixture
 * clears them before a test and puts them back later. The last test does without the fixture
 * because it examines the very environment that the fixture would clear.
 */
#include <host/HostFolders.h>

#include <host/HostFileSystem.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace host;

namespace {

// Every test runs in a fresh folder with the variables it looks at cleared, and gets the process's
// environment and home override back afterwards.
class HostFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The text is copied because the pointer from getenv may not survive the unsetenv that
            // follows. An empty optional means "was not set", which differs from being set to an
            // empty string.
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        SetHomeOverride("");
        // Only the variable is set; the folder itself is not created, so tests can see what
        // CreateSpecialFolder makes.
        setenv("HOME", m_dir.File("home").c_str(), 1);
    }

    // GoogleTest runs this even after a fatal failure in the test body, so one failing test does
    // not leak its settings into the next.
    void TearDown() override
    {
        SetHomeOverride("");
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i])
                setenv(kVariables[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    // A variable that a test here sets has to be in this list, otherwise its value would stay
    // behind for later tests.
    static constexpr const char* kVariables[] = { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
        "XDG_CACHE_HOME", "PINXORA_HOME", "PINXORA_BUNDLE", "TMPDIR" };

    TempDir m_dir;
    // Holds one entry for each name in kVariables, in the same order; TearDown pairs the two by
    // index.
    std::vector<std::optional<std::string>> m_saved;
};

// The members are filled by position and share one type, so a swapped pair compiles and shows up
// only as a failed comparison.
struct Expected {
    std::string documents, settings, state, caches, temporary;
};

void ExpectFolders(const Expected& expected)
{
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Documents), expected.documents);
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Settings), expected.settings);
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::State), expected.state);
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Caches), expected.caches);
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Temporary), expected.temporary);
}

} // namespace

TEST_F(HostFoldersTest, DefaultsFollowTheUsersHome)
{
    std::string home = m_dir.File("home");
    ExpectFolders({ home + "/.local/share/pinxora/Documents", home + "/.config/pinxora", home + "/.local/state/pinxora",
        home + "/.cache/pinxora", "/tmp" });
    // Empty means that no single folder was chosen for everything. It is not the user's HOME,
    // which is set at this point.
    EXPECT_EQ(HomeFolder(), "");
}

TEST_F(HostFoldersTest, XdgVariablesAndTmpdir)
{
    setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
    // The trailing slash must not end up doubled in the result: "config/" still gives
    // "config/pinxora".
    setenv("XDG_CONFIG_HOME", (m_dir.File("config") + "/").c_str(), 1);
    setenv("XDG_STATE_HOME", m_dir.File("state").c_str(), 1);
    setenv("XDG_CACHE_HOME", m_dir.File("cache").c_str(), 1);
    // TMPDIR is used as it stands, without the "pinxora" part that the XDG folders get.
    setenv("TMPDIR", m_dir.File("tmp").c_str(), 1);
    ExpectFolders({ m_dir.File("data/pinxora/Documents"), m_dir.File("config/pinxora"), m_dir.File("state/pinxora"),
        m_dir.File("cache/pinxora"), m_dir.File("tmp") });

    // Empty or relative values are not valid base folders and fall back to the defaults.
    setenv("XDG_DATA_HOME", "", 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);
    setenv("TMPDIR", "relative", 1);
    std::string home = m_dir.File("home");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Documents), home + "/.local/share/pinxora/Documents");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Settings), home + "/.config/pinxora");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::State), home + "/.local/state/pinxora");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Temporary), "/tmp");
}

TEST_F(HostFoldersTest, PinxoraHomePutsEverythingUnderOneFolder)
{
    // These are set so that a folder still following them would be noticed: with PINXORA_HOME
    // present none of them may have a say.
    setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
    setenv("XDG_STATE_HOME", m_dir.File("state").c_str(), 1);
    setenv("XDG_CACHE_HOME", m_dir.File("cache").c_str(), 1);
    setenv("TMPDIR", m_dir.File("tmp").c_str(), 1);
    std::string home = m_dir.File("px");
    // Both trailing slashes have to go, since the paths are built by adding "/config" and the
    // like.
    setenv("PINXORA_HOME", (home + "//").c_str(), 1);
    EXPECT_EQ(HomeFolder(), home);
    ExpectFolders({ home + "/Documents", home + "/config", home + "/state", home + "/cache", home + "/tmp" });
}

TEST_F(HostFoldersTest, HomeOverrideWinsOverTheEnvironmentUntilCleared)
{
    // Stays set throughout, so clearing the override falls back to this folder and not to the XDG
    // defaults.
    setenv("PINXORA_HOME", m_dir.File("from-env").c_str(), 1);
    std::string chosen = m_dir.File("from-option");
    SetHomeOverride(chosen);
    EXPECT_EQ(HomeFolder(), chosen);
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Caches), chosen + "/cache");

    SetHomeOverride("");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Caches), m_dir.File("from-env") + "/cache");

    // A relative choice is taken from the current folder, so later changes of folder do not move it.
    SetHomeOverride("relative/home");
    std::string absolute = HomeFolder();
    EXPECT_EQ(absolute.front(), '/');
    EXPECT_EQ(absolute, std::filesystem::current_path().string() + "/relative/home");
}

TEST_F(HostFoldersTest, CreateSpecialFolderMakesMissingFoldersPrivateWhereNeeded)
{
    namespace fs = std::filesystem;
    SetHomeOverride(m_dir.File("px"));
    struct Case {
        SpecialFolder folder;
        const char* leaf;
        bool privateFolder;
    };
    // Caches and temporary files must be closed to other users. For the others the permissions
    // depend on the umask, so the loop does not check them.
    const Case cases[] = {
        { SpecialFolder::Documents, "Documents", false },
        { SpecialFolder::Settings, "config", false },
        { SpecialFolder::State, "state", false },
        { SpecialFolder::Caches, "cache", true },
        { SpecialFolder::Temporary, "tmp", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        std::string path;
        ASSERT_EQ(CreateSpecialFolder(c.folder, path), HostError::None);
        EXPECT_EQ(path, m_dir.File("px/") + c.leaf);
        EXPECT_TRUE(IsFolder(path));
        if (c.privateFolder) {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        }
        // Calling again on a folder that exists is success, so a caller may do this before each
        // use.
        EXPECT_EQ(CreateSpecialFolder(c.folder, path), HostError::None) << "a second call finds it";
    }

    // Under the XDG defaults the intermediate folders are made as well.
    SetHomeOverride("");
    std::string path;
    ASSERT_EQ(CreateSpecialFolder(SpecialFolder::Caches, path), HostError::None);
    EXPECT_EQ(path, m_dir.File("home/.cache/pinxora"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_EQ(CreateSpecialFolder(SpecialFolder::Documents, path), HostError::None);
    EXPECT_TRUE(IsFolder(m_dir.File("home/.local/share/pinxora/Documents")));

    // A file where the folder belongs is reported, not taken for the folder.
    ASSERT_TRUE(WriteWholeFile(m_dir.File("home/.config"), "not a folder"));
    EXPECT_EQ(CreateSpecialFolder(SpecialFolder::Settings, path), HostError::NotFolder);
}

TEST_F(HostFoldersTest, BundleFolder)
{
    std::string bin = m_dir.File("prefix/bin");
    ASSERT_EQ(CreateFolders(bin), HostError::None);
    // The program file need not exist: the search looks for AppResources around its folder, and an
    // empty result means that none was found. A bare name without a folder gives the same.
    EXPECT_EQ(BundleFolderForExecutable(bin + "/pinxora"), "");
    EXPECT_EQ(BundleFolderForExecutable("pinxora"), "");

    // An installed layout: prefix/share/pinxora/AppResources.
    ASSERT_EQ(CreateFolders(m_dir.File("prefix/share/pinxora/AppResources")), HostError::None);
    std::string shared;
    // The expected path is made canonical because the result is, however the search got from bin
    // to share.
    ASSERT_EQ(CanonicalPath(m_dir.File("prefix/share/pinxora"), shared), HostError::None);
    EXPECT_EQ(BundleFolderForExecutable(bin + "/pinxora"), shared);

    // A build-tree layout: AppResources beside the program wins.
    ASSERT_EQ(CreateFolders(bin + "/AppResources"), HostError::None);
    EXPECT_EQ(BundleFolderForExecutable(bin + "/pinxora"), bin);

    // The variable names the folder directly. This one was never created, so its existence is not
    // a condition, and the trailing slash is dropped.
    setenv("PINXORA_BUNDLE", (m_dir.File("bundle") + "/").c_str(), 1);
    EXPECT_EQ(BundleFolder(), m_dir.File("bundle"));
}

// The test main gives every test executable a private home: each folder the program could write to
// lies inside the system's temporary folder, none in the real user's home.
TEST(PrivateTestHome, EveryFolderLiesInAPrivateTemporaryHome)
{
    const char* home = std::getenv("HOME");
    const char* pinxoraHome = std::getenv("PINXORA_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(pinxoraHome, nullptr);
    const std::string root = home;
    EXPECT_NE(root.find("pinxora-test-"), std::string::npos) << root;
    // True for paths that start with root and a slash. The slash matters: without it "/tmp/t-10"
    // would pass as lying inside "/tmp/t-1".
    auto inside = [&](const std::string& path) { return path.rfind(root + "/", 0) == 0; };
    EXPECT_TRUE(inside(pinxoraHome)) << pinxoraHome;
    for (const char* name :
        { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_TRUE(inside(value)) << name << " = " << value;
    }
    // The answers here depend on no home override being left over, which the fixture's TearDown
    // sees to.
    for (SpecialFolder folder : { SpecialFolder::Documents, SpecialFolder::Settings, SpecialFolder::State,
             SpecialFolder::Caches, SpecialFolder::Temporary }) {
        EXPECT_TRUE(inside(SpecialFolderPath(folder))) << SpecialFolderPath(folder);
    }
    // The standard function throws if the folder does not exist, so this also requires that TMPDIR
    // was really created.
    EXPECT_TRUE(inside(std::filesystem::temp_directory_path().string()));
}
