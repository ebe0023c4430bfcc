// The private scratch folder: used only when it is private, files made 0600 and reopened only as the
// files made there, and the sweep of what killed sessions left.

#include <host/HostChildProcess.h>
#include <host/HostFile.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace host;
namespace fs = std::filesystem;

namespace {

// No process can have this id: it lies above the largest id the system hands out (2^22).
constexpr const char* kGoneProcess = "4194400";

std::string ThisProcess()
{
    return std::to_string(CurrentProcessId());
}

// Every test works under a home of its own.
class HostScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override { SetHomeOverride(m_home.Path()); }
    void TearDown() override { SetHomeOverride(""); }

    std::string Caches() const { return m_home.File("cache"); }
    std::string Scratch()
    {
        std::string path;
        EXPECT_EQ(OpenScratchFolder(path), HostError::None);
        return path;
    }
    static HostError OpenFile(const std::string& path, HostFileAccess access, HostFileCreation creation)
    {
        HostFile file;
        return file.Open(path, access, creation);
    }

    TempDir m_home;
};

// A caches folder that others may use, or that is a link (even to a private folder), or a file, is
// refused with a message that names it and says how to mend it; nothing is made inside it. Made
// private, it is used.
TEST_F(HostScratchFolderTest, OnlyAPrivateFolderOfTheUsersOwnIsUsed)
{
    enum class Kind { OpenToAll, OpenToGroup, LinkToPrivateFolder, File };
    struct Case {
        const char* name;
        Kind kind;
        const char* problem;
    };
    const Case cases[] = {
        { "a folder of mode 0777", Kind::OpenToAll, "others may use it (mode 0777)" },
        { "a folder of mode 0750", Kind::OpenToGroup, "others may use it (mode 0750)" },
        { "a link to a private folder", Kind::LinkToPrivateFolder, "it is a link or a file" },
        { "a file", Kind::File, "it is a link or a file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        SetHomeOverride(home.Path());
        const std::string caches = home.File("cache");
        const std::string inside = c.kind == Kind::LinkToPrivateFolder ? home.File("elsewhere") : caches;
        if (c.kind == Kind::File) {
            ASSERT_TRUE(WriteWholeFile(caches, "x"));
        } else {
            fs::create_directory(inside);
            fs::permissions(inside,
                c.kind == Kind::OpenToAll         ? fs::perms::all
                    : c.kind == Kind::OpenToGroup ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                                  : fs::perms::owner_all);
            if (c.kind == Kind::LinkToPrivateFolder)
                fs::create_directory_symlink(inside, caches);
        }
        std::string path = "unchanged";
        std::string problem;
        EXPECT_EQ(OpenScratchFolder(path, &problem), HostError::AccessDenied);
        EXPECT_EQ(path, "");
        EXPECT_NE(problem.find(caches + ": the scratch folder is not used because " + c.problem), std::string::npos)
            << problem;
        EXPECT_NE(problem.find("chmod 700"), std::string::npos) << problem;
        if (c.kind != Kind::File) {
            EXPECT_TRUE(fs::is_empty(inside));
        }

        if (c.kind == Kind::OpenToAll || c.kind == Kind::OpenToGroup) {
            fs::permissions(caches, fs::perms::owner_all);
            ASSERT_EQ(OpenScratchFolder(path), HostError::None);
            EXPECT_EQ(fs::path(path).parent_path(), fs::path(caches));
        }
    }
    SetHomeOverride(m_home.Path());
}

// A missing caches folder is made 0700 with this process's session folder inside, also 0700; files
// made there are 0600 whatever the umask lets through.
TEST_F(HostScratchFolderTest, TheFolderAndItsFilesArePrivate)
{
    const std::string scratch = Scratch();
    EXPECT_EQ(scratch, Caches() + "/session." + ThisProcess());
    for (const std::string& folder : { Caches(), scratch })
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    HostFile file;
    ASSERT_EQ(file.Open(scratch + "/page.tmp", HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
    EXPECT_EQ(fs::status(scratch + "/page.tmp").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Scratch(), scratch) << "one session folder for the process's life";
}

// A scratch file reopens as the file made there, for reading and for updating; a link or a hard link
// put under its name, or a name this process never made there, does not open, and what the link names
// is neither read nor written. Removing the name removes the link, never what it names.
TEST_F(HostScratchFolderTest, AScratchFileReopensOnlyAsTheFileMadeThere)
{
    const std::string scratch = Scratch();
    const std::string name = scratch + "/steps.tmp";
    {
        HostFile file;
        ASSERT_EQ(file.Open(name, HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
        ASSERT_EQ(file.Write("abc", 3), HostError::None);
    }
    EXPECT_EQ(OpenFile(name, HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::None);
    EXPECT_EQ(OpenFile(name, HostFileAccess::Update, HostFileCreation::OpenOrCreate), HostError::None);
    EXPECT_EQ(OpenFile(name, HostFileAccess::Update, HostFileCreation::CreateNew), HostError::AlreadyExists);

    const std::string victim = m_home.File("victim");
    ASSERT_TRUE(WriteWholeFile(victim, "victim's own bytes"));
    enum class Planted { Link, HardLink, NeverMade };
    for (Planted planted : { Planted::Link, Planted::HardLink, Planted::NeverMade }) {
        SCOPED_TRACE(static_cast<int>(planted));
        const std::string path = planted == Planted::NeverMade ? scratch + "/planted.tmp" : name;
        fs::remove(path);
        if (planted == Planted::Link)
            fs::create_symlink(victim, path);
        else if (planted == Planted::HardLink)
            fs::create_hard_link(victim, path);
        else
            ASSERT_TRUE(WriteWholeFile(path, "abc"));
        for (HostFileCreation creation :
            { HostFileCreation::OpenExisting, HostFileCreation::OpenOrCreate, HostFileCreation::CreateOrTruncate }) {
            EXPECT_EQ(OpenFile(path, HostFileAccess::Update, creation), HostError::AccessDenied);
            EXPECT_EQ(OpenFile(path, HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::AccessDenied);
        }
        EXPECT_EQ(ReadWholeFile(victim), "victim's own bytes");
        EXPECT_EQ(RemoveFile(path), HostError::None);
        EXPECT_EQ(ReadWholeFile(victim), "victim's own bytes");
    }
    // A removed scratch file is forgotten: its name may be made anew.
    EXPECT_EQ(OpenFile(name, HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::NotFound);
    EXPECT_EQ(OpenFile(name, HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
}

// The sweep removes the session folders of processes that are gone, with what they hold; the folders of
// running processes (another instance, this one), names of another pattern, links and files stay.
TEST_F(HostScratchFolderTest, TheSweepRemovesOnlyTheFoldersOfProcessesThatAreGone)
{
    const std::string own = Scratch();
    ASSERT_TRUE(WriteWholeFile(own + "/mine.tmp", "mine"));
    const std::string gone = Caches() + "/session." + kGoneProcess;
    const std::string goneAgain = Caches() + "/session." + kGoneProcess + ".3";
    const std::string running = Caches() + "/session.1"; // the system's first process always runs
    const std::string victim = m_home.File("victim");
    fs::create_directory(victim);
    ASSERT_TRUE(WriteWholeFile(victim + "/keep", "keep"));
    for (const std::string& folder : { gone, goneAgain, running }) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_TRUE(WriteWholeFile(folder + "/PXU_AAAAAA.tmp", std::string(4096, 'p')));
    }
    fs::create_directory_symlink(victim, Caches() + "/session.4194401");
    fs::create_directory(Caches() + "/session.x");
    ASSERT_TRUE(WriteWholeFile(Caches() + "/session.4194402", "a file"));

    EXPECT_EQ(RemoveStaleScratchFolders(), 2);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(goneAgain));
    EXPECT_TRUE(fs::exists(running + "/PXU_AAAAAA.tmp"));
    EXPECT_EQ(ReadWholeFile(own + "/mine.tmp"), "mine");
    EXPECT_TRUE(fs::is_symlink(Caches() + "/session.4194401"));
    EXPECT_EQ(ReadWholeFile(victim + "/keep"), "keep");
    EXPECT_TRUE(fs::exists(Caches() + "/session.x"));
    EXPECT_TRUE(fs::exists(Caches() + "/session.4194402"));
    EXPECT_EQ(RemoveStaleScratchFolders(), 0);

    // Nothing is swept in a caches folder that is not private.
    fs::create_directory(gone);
    fs::permissions(Caches(), fs::perms::all);
    EXPECT_EQ(RemoveStaleScratchFolders(), 0);
    EXPECT_TRUE(fs::exists(gone));
    fs::permissions(Caches(), fs::perms::owner_all);
}

// A session killed with its page and undo files open leaves them; the next start's sweep removes its
// folder with them, while the folder of the process that sweeps stays.
TEST_F(HostScratchFolderTest, TheFilesOfAKilledSessionGoAtTheNextStart)
{
    const std::string own = Scratch();
    // The child starts a session of its own: one under a home this process never used.
    const std::string childHome = m_home.File("child");
    const ChildOutcome outcome = RunInChildProcess([&] {
        SetHomeOverride(childHome);
        std::string scratch;
        if (OpenScratchFolder(scratch) != HostError::None)
            return 1;
        HostFile page;
        HostFile steps;
        if (page.Open(scratch + "/PXU_AAAAAA.tmp", HostFileAccess::Update, HostFileCreation::CreateNew)
                != HostError::None
            || page.Write(std::string(131076, 'p').data(), 131076) != HostError::None
            || steps.Open(scratch + "/PXU_BAAAAA.tmp", HostFileAccess::Update, HostFileCreation::CreateNew)
                != HostError::None)
            return 2;
        KillThisProcess();
    });
    ASSERT_FALSE(outcome.exited) << outcome.exitCode;
    const std::string childCaches = childHome + "/cache";
    ASSERT_EQ(std::distance(fs::directory_iterator(childCaches), {}), 1);
    const fs::path left = fs::directory_iterator(childCaches)->path();
    EXPECT_EQ(std::distance(fs::directory_iterator(left), {}), 2);

    SetHomeOverride(childHome);
    EXPECT_EQ(RemoveStaleScratchFolders(), 1);
    EXPECT_FALSE(fs::exists(left));
    SetHomeOverride(m_home.Path());
    EXPECT_EQ(RemoveStaleScratchFolders(), 0);
    EXPECT_TRUE(fs::exists(own));
}

// A run's own folder in the temporary folder: private, locked while the run holds it, gone with it. A
// run killed while it holds one leaves it; a later run's sweep takes only folders of that pattern
// whose process is gone and that nobody holds: never a running process's, never a link, a file or a
// folder of another name.
TEST_F(HostScratchFolderTest, TheFolderOfAKilledRunGoesAtTheNextRun)
{
    const std::string temporary = m_home.File("tmp");
    std::string held;
    {
        RunFolder run("pinxora-play.");
        held = run.Path();
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(fs::path(held).parent_path().string(), temporary);
        EXPECT_EQ(fs::path(held).filename().string().rfind("pinxora-play." + ThisProcess() + ".", 0), 0u) << held;
        EXPECT_EQ(fs::status(held).permissions() & fs::perms::all, fs::perms::owner_all);
        ASSERT_TRUE(WriteWholeFile(held + "/painting.ptg", "painting"));
        EXPECT_EQ(RemoveStaleRunFolders("pinxora-play."), 0) << "a running process's folder stays";
    }
    EXPECT_FALSE(fs::exists(held));

    const ChildOutcome outcome = RunInChildProcess([&] {
        RunFolder run("pinxora-play.");
        if (run.Path().empty() || !WriteWholeFile(run.Path() + "/state.prs", std::string(5000, 's')))
            return 1;
        KillThisProcess();
    });
    ASSERT_FALSE(outcome.exited) << outcome.exitCode;
    ASSERT_EQ(std::distance(fs::directory_iterator(temporary), {}), 1);
    const fs::path killed = fs::directory_iterator(temporary)->path();

    const std::string victim = m_home.File("victim");
    fs::create_directory(victim);
    ASSERT_TRUE(WriteWholeFile(victim + "/keep", "keep"));
    fs::create_directory_symlink(victim, temporary + "/pinxora-play.4194401.0");
    ASSERT_TRUE(WriteWholeFile(temporary + "/pinxora-play.4194402.0", "a file"));
    const char* otherNames[] = { "pinxora-play-4194400", "pinxora-play.x.0", "session.4194400", "other.4194400.0" };
    for (const char* name : otherNames) {
        fs::create_directory(temporary + "/" + name);
        fs::permissions(temporary + "/" + name, fs::perms::owner_all);
    }
    const std::string running = temporary + "/pinxora-play.1.0"; // the system's first process always runs
    fs::create_directory(running);
    fs::permissions(running, fs::perms::owner_all);
    RunFolder own("pinxora-play.");
    ASSERT_FALSE(own.Path().empty());

    EXPECT_EQ(RemoveStaleRunFolders("pinxora-play."), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::is_symlink(temporary + "/pinxora-play.4194401.0"));
    EXPECT_EQ(ReadWholeFile(victim + "/keep"), "keep");
    EXPECT_TRUE(fs::is_regular_file(temporary + "/pinxora-play.4194402.0"));
    for (const char* name : otherNames)
        EXPECT_TRUE(fs::is_directory(temporary + "/" + name)) << name;
    EXPECT_TRUE(fs::is_directory(running));
    EXPECT_TRUE(fs::is_directory(own.Path()));
    EXPECT_EQ(RemoveStaleRunFolders("pinxora-play."), 0);
}

TEST_F(HostScratchFolderTest, ACleanExitTakesTheSessionFolderWithItsFiles)
{
    const std::string own = Scratch();
    HostFile page;
    ASSERT_EQ(page.Open(own + "/PXU_AAAAAA.tmp", HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
    ASSERT_EQ(page.Write(std::string(21000, 'p').data(), 21000), HostError::None);
    ASSERT_EQ(page.Close(), HostError::None);
    EXPECT_EQ(RemoveOwnScratchFolders(), 1);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(Caches())) << "the caches folder itself stays";
    EXPECT_EQ(RemoveOwnScratchFolders(), 0);
    // Scratch files needed afterwards get a new folder.
    const std::string again = Scratch();
    EXPECT_TRUE(fs::is_directory(again));
    EXPECT_EQ(RemoveOwnScratchFolders(), 1);
}

} // namespace
