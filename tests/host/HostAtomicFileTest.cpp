#include <host/HostAtomicFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFile.h>
#include <host/HostFileSystem.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace host;

namespace {

const std::string kOld(3000, 'o');
const std::string kNew(5000, 'n');

// The entries of a folder, counted.
size_t EntryCount(const std::string& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

AtomicStep g_killAt = AtomicStep::Created;

void KillAtStep(AtomicStep step)
{
    if (step == g_killAt)
        KillThisProcess();
}

} // namespace

// A save stopped at any step leaves the old file whole until the rename, and the new one whole after it.
TEST(AtomicFileWrite, AProcessKilledBetweenStepsLeavesOneWholeFile)
{
    struct Case {
        AtomicStep step;
        bool replaced; // the target holds the new contents afterwards
    };
    const Case cases[] = {
        { AtomicStep::Created, false },
        { AtomicStep::Written, false },
        { AtomicStep::Synced, false },
        { AtomicStep::Closed, false },
        { AtomicStep::Renamed, true },
        { AtomicStep::FolderSynced, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        const std::string target = dir.File("painting");
        ASSERT_TRUE(WriteWholeFile(target, kOld));
        const ChildOutcome outcome = RunInChildProcess([&] {
            g_killAt = c.step;
            detail::SetAtomicStepHook(KillAtStep);
            (void)WriteFileAtomically(target, kNew.data(), kNew.size()); // the hook ends the process
            return 0; // not reached
        });
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.signal, SIGKILL);
        EXPECT_EQ(ReadWholeFile(target), c.replaced ? kNew : kOld);
    }
}

// The temporary file a killed save left beside its target goes at the next start's sweep; the sweep
// takes only that target's temporaries of processes that are gone: a write in progress, another
// target's temporaries, names of another pattern, links and folders stay.
TEST(AtomicFileWrite, TheSweepRemovesOnlyTemporariesOfKilledSaves)
{
    TempDir dir;
    const std::string target = dir.File("PXRestart.ptg");
    ASSERT_TRUE(WriteWholeFile(target, kOld));
    const ChildOutcome outcome = RunInChildProcess([&] {
        g_killAt = AtomicStep::Written;
        detail::SetAtomicStepHook(KillAtStep);
        (void)WriteFileAtomically(target, kNew.data(), kNew.size()); // the hook ends the process
        return 0; // not reached
    });
    ASSERT_FALSE(outcome.exited);
    ASSERT_EQ(EntryCount(dir.Path()), 2u) << "the killed save left its temporary";

    AtomicFileWrite inProgress;
    HostFile file;
    ASSERT_EQ(inProgress.Begin(target, file), HostError::None);
    const std::string gone = "4194400"; // above the largest process id the system hands out
    ASSERT_TRUE(WriteWholeFile(dir.File(".PXRestart.ptg." + gone + ".1.2.0.tmp"), kNew)); // a second killed save
    const char* kept[] = {
        ".PXRestart_Old.ptg.4194400.1.2.0.tmp", // another target's
        ".PXRestart.ptg.4194400.x.2.0.tmp", // not a number
        ".PXRestart.ptg.4194400.1.2.tmp", // a field short
        "PXRestart.ptg.4194400.1.2.0.tmp", // no leading dot
        ".PXRestart.ptg.4194400.1.2.0.tmp.old",
    };
    for (const char* name : kept)
        ASSERT_TRUE(WriteWholeFile(dir.File(name), "x"));
    ASSERT_TRUE(WriteWholeFile(dir.File("victim"), "victim"));
    std::filesystem::create_symlink(dir.File("victim"), dir.File(".PXRestart.ptg.4194401.1.2.0.tmp"));
    std::filesystem::create_directory(dir.File(".PXRestart.ptg.4194402.1.2.0.tmp"));

    EXPECT_EQ(RemoveStaleTemporaries(target), 2);
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(inProgress.TemporaryPath()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(".PXRestart.ptg.4194401.1.2.0.tmp")));
    EXPECT_EQ(ReadWholeFile(dir.File("victim")), "victim");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(".PXRestart.ptg.4194402.1.2.0.tmp")));
    // target, the write in progress, the five kept names, the victim, its link and the folder.
    EXPECT_EQ(EntryCount(dir.Path()), 10u);
    EXPECT_EQ(ReadWholeFile(target), kOld);
    ASSERT_EQ(file.Write(kNew.data(), kNew.size()), HostError::None);
    EXPECT_EQ(inProgress.Commit(file), HostError::None);
    EXPECT_EQ(ReadWholeFile(target), kNew);
}

// A disk that fills part way: the write fails, the old file is untouched and the temporary file gone.
TEST(AtomicFileWrite, ADiskThatFillsLeavesTheOldFile)
{
    for (const int64_t limit : { int64_t { 0 }, int64_t { 1 }, int64_t { 4096 }, int64_t { 4999 } }) {
        SCOPED_TRACE(limit);
        TempDir dir;
        const std::string target = dir.File("painting");
        ASSERT_TRUE(WriteWholeFile(target, kOld));
        const ChildOutcome outcome = RunInChildProcess(
            [&] { return static_cast<int>(WriteFileAtomically(target, kNew.data(), kNew.size())); }, limit);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitCode, static_cast<int>(HostError::NoSpace));
        EXPECT_EQ(ReadWholeFile(target), kOld);
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
    }
}

TEST(AtomicFileWrite, ReplacesWholeFilesAndKeepsTheirPermissions)
{
    TempDir dir;
    const std::string target = dir.File("settings");
    EXPECT_EQ(WriteFileAtomically(target, "new", 3), HostError::None);
    EXPECT_EQ(ReadWholeFile(target), "new");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    EXPECT_EQ(WriteFileAtomically(target, kNew.data(), kNew.size()), HostError::None);
    EXPECT_EQ(ReadWholeFile(target), kNew);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(WriteFileAtomically(target, nullptr, 0), HostError::None);
    EXPECT_EQ(ReadWholeFile(target), "");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// Only a regular file is replaced; a link stays a link and the file it names gets the contents.
TEST(AtomicFileWrite, RefusesWhatIsNotAFileAndWritesThroughLinks)
{
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_EQ(WriteFileAtomically(dir.File("folder"), "x", 1), HostError::IsFolder);
    EXPECT_EQ(WriteFileAtomically(dir.File("missing/file"), "x", 1), HostError::NotFound);
    EXPECT_EQ(WriteFileAtomically("/dev/null", "x", 1), HostError::NotRegular);
    EXPECT_EQ(WriteFileAtomically("", "x", 1), HostError::BadArgument);

    ASSERT_TRUE(WriteWholeFile(dir.File("real"), kOld));
    std::filesystem::create_symlink(dir.File("real"), dir.File("link"));
    EXPECT_EQ(WriteFileAtomically(dir.File("link"), kNew.data(), kNew.size()), HostError::None);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
    EXPECT_EQ(ReadWholeFile(dir.File("real")), kNew);
    EXPECT_EQ(EntryCount(dir.Path()), 3u);
}

// Abandoning (or dropping the object) removes the temporary file and leaves the target.
TEST(AtomicFileWrite, AbandonedWritesLeaveNoTrace)
{
    TempDir dir;
    const std::string target = dir.File("doc");
    ASSERT_TRUE(WriteWholeFile(target, kOld));
    HostFile file;
    {
        AtomicFileWrite write;
        ASSERT_EQ(write.Begin(target, file), HostError::None);
        EXPECT_EQ(file.Write(kNew.data(), kNew.size()), HostError::None);
        EXPECT_EQ(EntryCount(dir.Path()), 2u);
        EXPECT_EQ(ReadWholeFile(target), kOld);
        write.Abandon(file);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
        ASSERT_EQ(write.Begin(target, file), HostError::None);
    }
    EXPECT_EQ(file.Close(), HostError::None);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_EQ(ReadWholeFile(target), kOld);
}

// Opening never blocks and never reads a device: a pipe with no writer, or an endless device, is
// refused for reading at once.
TEST(HostFile, OnlyRegularFilesAreOpenedForReading)
{
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(std::system(("mkfifo " + fifo).c_str()), 0);
    HostFile file;
    EXPECT_EQ(file.Open(fifo, HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::NotRegular);
    EXPECT_EQ(file.Open(fifo, HostFileAccess::Update, HostFileCreation::OpenExisting), HostError::NotRegular);
    EXPECT_EQ(file.Open("/dev/zero", HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::NotRegular);
    EXPECT_FALSE(file.IsOpen());
}
