#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFRelative.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>

#include <host/HostAtomicFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFolders.h>

#include <tests/foundation/BaseFolderApp.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of its own on the shared-memory file system, a second device for moves across devices;
// removed with everything in it when the object goes away. Usable() is false where there is none.
struct OtherDevice {
    explicit OtherDevice(const char* prefix)
        : path("/dev/shm/" + std::string(prefix) + std::to_string(host::CurrentProcessId()))
    {
        fs::create_directories(path);
    }
    ~OtherDevice() { fs::remove_all(path); }
    OtherDevice(const OtherDevice&) = delete;
    OtherDevice& operator=(const OtherDevice&) = delete;
    bool Usable() const { return fs::status(path).type() == fs::file_type::directory && fs::space(path).available > 0; }

    const std::string path;
};

// Every test works in a fresh folder, with PINXORA_HOME pointing at its "home" so that the special
// folders lie inside it too; the environment is restored afterwards.
class FileRefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            const char* value = std::getenv(kVariables[i]);
            m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        host::SetHomeOverride("");
        setenv("PINXORA_HOME", m_dir.File("home").c_str(), 1);
        unsetenv("TMPDIR");
        fs::create_directories(m_dir.File("home"));
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i])
                setenv(kVariables[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    // The absolute path of name inside the test folder.
    std::string P(const std::string& name) const { return m_dir.File(name); }
    vCString V(const std::string& name) const { return PathText(P(name)); }
    vCFolderRef Folder(const std::string& name) const
    {
        vCFolderRef folder;
        EXPECT_EQ(kResultOK, folder.SetPath(V(name)));
        return folder;
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(P(name)).parent_path());
        ASSERT_TRUE(WriteWholeFile(P(name), bytes));
    }

    static constexpr const char* kVariables[] = { "PINXORA_HOME", "TMPDIR" };
    TempDir m_dir;
    std::optional<std::string> m_saved[std::size(kVariables)];
};

TEST(FolderRefPathTest, SetPathAndParent)
{
    struct Case {
        const char* text;
        int32_t result;
        const char* stored;
    };
    const Case cases[] = {
        { "/a:b\\c", kResultOK, "/a/b/c/" },
        { "/a/", kResultOK, "/a/" },
        { "/", kResultOK, "/" },
        // An empty text names no folder: never the root.
        { "", kResultBadArgument, "" },
    };
    for (const Case& c : cases) {
        vCFolderRef folder(PathText("/previous/"));
        EXPECT_EQ(folder.SetPath(PathText(c.text)), c.result) << c.text;
        EXPECT_EQ(Utf8(folder.GetStoredPath()), c.stored) << c.text;
    }

    struct Parent {
        const char* path;
        int32_t result;
        const char* parent;
    };
    const Parent parents[] = {
        { "/a/b/", kResultOK, "/a/" },
        { "/a/", kResultOK, "/" },
        { "/", kResultNotFound, "/unchanged/" },
        { "/a", kResultNotFound, "/unchanged/" },
        { "", kResultNotFound, "/unchanged/" },
    };
    for (const Parent& c : parents) {
        vCFolderRef out(PathText("/unchanged/"));
        EXPECT_EQ(vCFolderRef(PathText(c.path)).GetParent(out), c.result) << c.path;
        EXPECT_EQ(Utf8(out.GetStoredPath()), c.parent) << c.path;
    }
}

TEST(FolderRefPathTest, ComponentsAndNewReferences)
{
    vCFolderRef folder(PathText("/a/"));
    EXPECT_EQ(folder.AppendComponent(vCString()), kResultOK);
    EXPECT_EQ(Utf8(folder.GetStoredPath()), "/a/");
    EXPECT_EQ(folder.AppendComponent(PathText(":Sub:")), kResultOK);
    EXPECT_EQ(Utf8(folder.GetStoredPath()), "/a/Sub/");
    EXPECT_EQ(folder.AppendComponent(PathText("Sets:Old")), kResultOK);
    EXPECT_EQ(Utf8(folder.GetStoredPath()), "/a/Sub/Sets/Old/");

    vCFRef* file = vCFolderRef(PathText("/a")).NewFileRef(PathText("b:c.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Utf8(file->GetStoredPath()), "/a/b/c.txt");
    EXPECT_EQ(file->GetKind(), vCBasePath::kKindFileRef);
    PXDelete(file);
    file = vCFolderRef().NewFileRef(PathText("b:c.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Utf8(file->GetStoredPath()), "/b/c.txt");
    PXDelete(file);

    vCFolderRef* sub = vCFolderRef(PathText("/a/")).NewSubFolder(PathText("x:y"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Utf8(sub->GetStoredPath()), "/a/x/y/");
    PXDelete(sub);
    EXPECT_EQ(vCFolderRef().NewSubFolder(PathText("x")), nullptr);

    vCFRef made;
    vCFolderRef(PathText("/a/")).MakeFileRef(PathText("b:c"), made);
    EXPECT_EQ(Utf8(made.GetStoredPath()), "/a/b:c");
}

TEST(FolderRefPathTest, OutsideNamesBecomeOneComponent)
{
    vCFolderRef docs(PathText("/docs/"));
    struct Case {
        const char* name;
        const char* file; // null: refused
    };
    const Case cases[] = {
        { "My Painting.ptg", "/docs/My Painting.ptg" },
        { "../../etc/passwd", "/docs/.._.._etc_passwd" },
        { "a:b\\c", "/docs/a_b_c" },
        { "..", nullptr },
        { ".", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCFRef* file = docs.NewFileRefForName(PathText(c.name));
        vCFolderRef* sub = docs.NewSubFolderForName(PathText(c.name));
        if (!c.file) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(sub, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(Utf8(file->GetStoredPath()), c.file);
        EXPECT_EQ(Utf8(sub->GetStoredPath()), std::string(c.file) + "/");
        // Still directly inside the folder.
        vCString folderPath;
        file->GetFolderPath(folderPath);
        EXPECT_EQ(Utf8(folderPath), "/docs/");
        PXDelete(file);
        PXDelete(sub);
    }
    // An empty folder hands out nothing, rather than names below the root.
    EXPECT_EQ(vCFolderRef().NewFileRefForName(PathText("x")), nullptr);
    EXPECT_EQ(vCFolderRef().NewSubFolderForName(PathText("x")), nullptr);
}

TEST_F(FileRefTest, ExistenceTests)
{
    Write("a.txt", "a");
    fs::create_directories(P("dir"));
    EXPECT_EQ(vCFRef(V("a.txt")).Exists(), 1);
    EXPECT_EQ(vCFRef(V("dir")).Exists(), 1);
    EXPECT_EQ(vCFRef(V("missing")).Exists(), 0);
    EXPECT_EQ(vCFRef().Exists(), 0);
    EXPECT_EQ(Folder("dir").Exists(), 1);
    EXPECT_EQ(vCFolderRef().Exists(), 0);
    EXPECT_EQ(DeletePathString(vCString()), 6);

    BaseFolderApp app;
    app.baseFolder = PathText(m_dir.Path() + "/");
    EXPECT_EQ(RelativePathExists(PathText("a.txt"), 0), 1);
    EXPECT_EQ(RelativePathExists(PathText(":dir"), 0), 1);
    EXPECT_EQ(RelativePathExists(PathText("missing"), 0), 0);
    EXPECT_EQ(vCFRelative(PathText("a.txt")).Exists(), 1);
}

TEST_F(FileRefTest, CreateFolders)
{
    fs::create_directories(P("x"));
    Write("x/keep.txt", "k");
    EXPECT_EQ(Folder("x").Create(), 0);
    EXPECT_EQ(ReadWholeFile(P("x/keep.txt")), "k");

    EXPECT_EQ(Folder("x/y/z").Create(), 0);
    EXPECT_TRUE(fs::is_directory(P("x/y/z")));

    // A file in the way is a failure, not success.
    Write("file", "f");
    EXPECT_EQ(Folder("file").Create(), 24);
    EXPECT_EQ(Folder("file/sub").Create(), 24);
    EXPECT_TRUE(fs::is_regular_file(P("file")));

    // An empty reference is refused, never taken for the root.
    EXPECT_EQ(vCFolderRef().Create(), 6);
}

TEST_F(FileRefTest, ListFolders)
{
    vCArray<vCFRef*> files;
    vCArray<vCFolderRef*> folders;
    EXPECT_EQ(Folder("missing").List(&files, &folders), kResultOK);
    fs::create_directories(P("empty"));
    EXPECT_EQ(Folder("empty").List(&files, &folders), kResultOK);
    EXPECT_EQ(files.GetCount(), 0);
    EXPECT_EQ(folders.GetCount(), 0);

    Write("a/b.txt", "b");
    Write("a/c:d.txt", "c");
    fs::create_directories(P("a/Old"));
    EXPECT_EQ(Folder("a").List(&files, &folders), kResultOK);
    ASSERT_EQ(files.GetCount(), 2);
    ASSERT_EQ(folders.GetCount(), 1);
    EXPECT_EQ(Utf8(files[0]->GetStoredPath()), P("a/b.txt"));
    EXPECT_EQ(Utf8(files[1]->GetStoredPath()), P("a/c:d.txt")); // names are not split at ':'
    EXPECT_EQ(Utf8(folders[0]->GetStoredPath()), P("a/Old/"));
    for (vCFRef* f : files)
        PXDelete(f);
    for (vCFolderRef* f : folders)
        PXDelete(f);

    // With only a file array the sub-folders come with the files, without a trailing '/'; a folder
    // constructed without its '/' still joins names with one.
    vCArray<vCFRef*> all;
    EXPECT_EQ(vCFolderRef(V("a")).List(&all, nullptr), kResultOK);
    std::set<std::string> names;
    for (vCFRef* f : all) {
        names.insert(Utf8(f->GetStoredPath()));
        PXDelete(f);
    }
    EXPECT_EQ(names, (std::set<std::string> { P("a/b.txt"), P("a/c:d.txt"), P("a/Old") }));

    vCArray<vCFolderRef*> only;
    EXPECT_EQ(Folder("a").List(nullptr, &only), kResultOK);
    ASSERT_EQ(only.GetCount(), 1);
    PXDelete(only[0]);

    EXPECT_EQ(FolderIsEmpty(Folder("missing")), 1);
    EXPECT_EQ(FolderIsEmpty(Folder("a/b.txt")), 1);
    EXPECT_EQ(FolderIsEmpty(Folder("empty")), 1);
    EXPECT_EQ(FolderIsEmpty(Folder("a")), 0);
}

TEST_F(FileRefTest, CopyAndMoveNeverReplace)
{
    Write("src.txt", "source");
    Write("dst.txt", "target");
    vCFRef src(V("src.txt"));
    for (int32_t noOverwrite : { 0, 1 }) {
        EXPECT_EQ(src.CopyTo(vCFRef(V("dst.txt")), noOverwrite), 6);
        EXPECT_EQ(ReadWholeFile(P("dst.txt")), "target");
    }
    EXPECT_EQ(src.MoveTo(vCFRef(V("dst.txt"))), 6);
    EXPECT_EQ(ReadWholeFile(P("src.txt")), "source");
    EXPECT_EQ(ReadWholeFile(P("dst.txt")), "target");

    EXPECT_EQ(vCFRef(V("missing")).CopyTo(vCFRef(V("new.txt")), 0), 6);
    EXPECT_EQ(vCFRef(V("missing")).MoveTo(vCFRef(V("new.txt"))), 6);
    EXPECT_EQ(src.CopyTo(vCFRef(V("no/such/folder/x.txt")), 0), 6);
    EXPECT_FALSE(fs::exists(P("new.txt")));

    EXPECT_EQ(src.CopyTo(vCFRef(V("copy.txt")), 1), kResultOK);
    EXPECT_EQ(ReadWholeFile(P("copy.txt")), "source");
    EXPECT_EQ(vCFRef(V("copy.txt")).MoveTo(vCFRef(V("moved.txt"))), 0);
    EXPECT_FALSE(fs::exists(P("copy.txt")));
    EXPECT_EQ(ReadWholeFile(P("moved.txt")), "source");

    // A folder copies with everything in it.
    Write("tree/a.txt", "a");
    Write("tree/sub/b.txt", "b");
    EXPECT_EQ(vCFRef(V("tree")).CopyTo(vCFRef(V("tree2")), 0), kResultOK);
    EXPECT_EQ(ReadWholeFile(P("tree2/sub/b.txt")), "b");
}

TEST_F(FileRefTest, DeleteReportsFailures)
{
    Write("a.txt", "a");
    EXPECT_EQ(vCFRef(V("a.txt")).Delete(), kResultOK);
    EXPECT_FALSE(fs::exists(P("a.txt")));
    EXPECT_EQ(vCFRef(V("a.txt")).Delete(), kResultOK); // nothing there: nothing to do
    EXPECT_EQ(vCFRef().Delete(), 6);

    // A removal the system refuses is a failure: here a "folder" on the way is a file.
    Write("plain", "p");
    EXPECT_EQ(vCFRef(V("plain/x")).Delete(), 16);
    EXPECT_EQ(DeletePathString(V("plain/x")), 16);

    Write("full/a.txt", "a");
    Write("full/sub/b.txt", "b");
    EXPECT_EQ(Folder("full").Delete(), kResultOK);
    EXPECT_FALSE(fs::exists(P("full")));
    EXPECT_EQ(Folder("full").Delete(), kResultOK);

    // An empty folder reference deletes nothing, and the name is refused before it could become "/".
    vCFolderRef empty;
    EXPECT_EQ(empty.SetPath(vCString()), 6);
    EXPECT_EQ(empty.Delete(), 6);
    EXPECT_EQ(empty.DeleteFileNamed(PathText("x")), 6);

    Write("d/x.txt", "x");
    Write("outside.txt", "o");
    vCFolderRef d = Folder("d");
    EXPECT_EQ(d.DeleteFileNamed(PathText("x.txt")), kResultOK);
    EXPECT_FALSE(fs::exists(P("d/x.txt")));
    EXPECT_EQ(d.DeleteFileNamed(PathText("x.txt")), kResultOK);
    EXPECT_EQ(d.DeleteFileNamed(PathText("..:outside.txt")), 16);
    EXPECT_EQ(d.DeleteFileNamed(PathText("")), 16);
    EXPECT_TRUE(fs::exists(P("outside.txt")));
    EXPECT_TRUE(fs::is_directory(P("d")));
}

TEST_F(FileRefTest, CopyTree)
{
    EXPECT_EQ(vCFolderRef().CopyTreeTo(Folder("dst"), 1), 1);
    EXPECT_EQ(Folder("missing").CopyTreeTo(Folder("dst"), 1), kResultOK);

    Write("src/a.txt", "new a");
    Write("src/b.ptg", "b");
    Write("src/Set.old/c.txt", "c");
    Write("src/Set.old/deep/d.txt", "d");
    Write("dst/a.txt", "old a that is longer");
    Write("dst/other.txt", "kept");

    // Without recursion only the files.
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("dst"), 0), kResultOK);
    EXPECT_EQ(ReadWholeFile(P("dst/a.txt")), "new a");
    EXPECT_EQ(ReadWholeFile(P("dst/b.ptg")), "b");
    EXPECT_EQ(ReadWholeFile(P("dst/other.txt")), "kept");
    EXPECT_FALSE(fs::exists(P("dst/Set.old")));

    // With it, sub-folders keep their whole names.
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("dst"), 1), kResultOK);
    EXPECT_EQ(ReadWholeFile(P("dst/Set.old/c.txt")), "c");
    EXPECT_EQ(ReadWholeFile(P("dst/Set.old/deep/d.txt")), "d");
    EXPECT_FALSE(fs::exists(P("dst/Set")));

    // Refused: an empty destination (never the root) and a destination inside the source.
    EXPECT_EQ(Folder("src").CopyTreeTo(vCFolderRef(), 1), 6);
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("src"), 1), 6);
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("src/Set.old/new"), 1), 6);
    EXPECT_FALSE(fs::exists(P("src/Set.old/new")));

    // Failures are reported: a destination that is missing, and a sub-folder blocked by a file.
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("nowhere"), 1), 6);
    fs::remove_all(P("dst/Set.old"));
    Write("dst/Set.old", "a file in the way");
    EXPECT_EQ(Folder("src").CopyTreeTo(Folder("dst"), 1), 24);
}

// A disk that fills while a tree is copied over an older copy: every destination file is old or new
// and whole, never cut, no temporary file is left, and the source is untouched.
TEST_F(FileRefTest, CopyTreeOntoAFullDiskLeavesEveryFileWhole)
{
    const std::string big(20000, 'n');
    Write("src/a.txt", "new a");
    Write("src/big.ptg", big);
    Write("src/Set/c.txt", "new c");
    Write("dst/a.txt", "old a");
    Write("dst/big.ptg", "old big");
    Write("dst/Set/c.txt", "old c");
    for (const int64_t limit : { int64_t { 0 }, int64_t { 3 }, int64_t { 12000 } }) {
        SCOPED_TRACE(limit);
        const host::ChildOutcome outcome
            = host::RunInChildProcess([&] { return Folder("src").CopyTreeTo(Folder("dst"), 1); }, limit);
        EXPECT_TRUE(outcome.exited);
        EXPECT_NE(outcome.exitCode, 0);
        struct File {
            const char* name;
            std::string fresh;
            const char* old;
        };
        for (const File& file : { File { "a.txt", "new a", "old a" }, File { "big.ptg", big, "old big" },
                 File { "Set/c.txt", "new c", "old c" } }) {
            const std::string now = ReadWholeFile(P(std::string("dst/") + file.name));
            EXPECT_TRUE(now == file.fresh || now == file.old) << file.name << ": " << now.size() << " bytes";
            EXPECT_EQ(ReadWholeFile(P(std::string("src/") + file.name)), file.fresh);
        }
        EXPECT_EQ(ReadWholeFile(P("dst/big.ptg")), "old big");
        size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(P("dst"))) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 4u) << "a temporary file was left";
    }
}

// A file moved to another device: a failure (a full disk) or a stop at any step of the copy leaves the
// source whole, and the target missing or whole; a move that completes leaves only the target.
TEST_F(FileRefTest, MovesAcrossDevicesKeepTheSourceUntilTheTargetIsWhole)
{
    const OtherDevice device("px-move-");
    if (!device.Usable())
        GTEST_SKIP() << "no second device";
    const std::string& other = device.path;
    const std::string contents(30000, 'p');
    const std::string target = other + "/painting.ptg";

    // A full disk.
    Write("painting.ptg", contents);
    host::ChildOutcome outcome
        = host::RunInChildProcess([&] { return MoveFileAtPath(V("painting.ptg"), PathText(target)) ? 0 : 1; }, 1000);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(ReadWholeFile(P("painting.ptg")), contents);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(other)) << "a temporary file was left";

    // Stopped between steps: the source is only removed once the target is in place.
    for (const host::AtomicStep step : { host::AtomicStep::Created, host::AtomicStep::Written, host::AtomicStep::Synced,
             host::AtomicStep::Renamed, host::AtomicStep::FolderSynced }) {
        SCOPED_TRACE(static_cast<int>(step));
        fs::remove_all(other);
        fs::create_directories(other);
        static host::AtomicStep s_killAt;
        s_killAt = step;
        outcome = host::RunInChildProcess([&] {
            host::detail::SetAtomicStepHook([](host::AtomicStep at) {
                if (at == s_killAt)
                    host::KillThisProcess();
            });
            MoveFileAtPath(V("painting.ptg"), PathText(target));
            return 0;
        });
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(ReadWholeFile(P("painting.ptg")), contents);
        if (fs::exists(target)) {
            EXPECT_EQ(ReadWholeFile(target), contents);
        }
    }

    fs::remove_all(other);
    fs::create_directories(other);
    EXPECT_TRUE(MoveFileAtPath(V("painting.ptg"), PathText(target)));
    EXPECT_FALSE(fs::exists(P("painting.ptg")));
    EXPECT_EQ(ReadWholeFile(target), contents);
}

// A folder moved to another device arrives whole (files, sub-folders, links) and only then leaves its
// old place; a full disk part way leaves the source whole and no partial copy behind.
TEST_F(FileRefTest, FolderMovesAcrossDevices)
{
    const OtherDevice device("px-fmove-");
    if (!device.Usable())
        GTEST_SKIP() << "no second device";
    const std::string& other = device.path;
    const std::string big(30000, 'b');
    fs::create_directories(P("set/inner"));
    Write("set/a.ptg", "first");
    Write("set/inner/b.ptg", big);
    fs::create_symlink("a.ptg", P("set/link"));
    const std::string target = other + "/set";

    host::ChildOutcome outcome
        = host::RunInChildProcess([&] { return MoveFileAtPath(V("set"), PathText(target)) ? 0 : 1; }, 1000);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(ReadWholeFile(P("set/inner/b.ptg")), big);
    EXPECT_TRUE(fs::is_empty(other)) << "a partial copy was left";

    ASSERT_TRUE(MoveFileAtPath(V("set"), PathText(target)));
    EXPECT_FALSE(fs::exists(P("set")));
    EXPECT_EQ(ReadWholeFile(target + "/a.ptg"), "first");
    EXPECT_EQ(ReadWholeFile(target + "/inner/b.ptg"), big);
    EXPECT_TRUE(fs::is_symlink(target + "/link"));
    EXPECT_EQ(fs::read_symlink(target + "/link"), "a.ptg");

    // Never over a folder that is already there.
    fs::create_directories(P("again"));
    EXPECT_FALSE(MoveFileAtPath(V("again"), PathText(target)));
    EXPECT_TRUE(fs::is_directory(P("again")));
}

namespace {

    host::AtomicStep g_copyKilledAt = host::AtomicStep::Created;

    void KillCopyAtStep(host::AtomicStep step)
    {
        if (step == g_copyKilledAt)
            host::KillThisProcess();
    }

    // The files of a folder, sorted.
    std::vector<std::string> FileNames(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

} // namespace

// A copy (the gallery's duplicate) killed part way never stands under its name, however far it got:
// until its rename only its temporary file is there, and the next start sweeps that temporary away.
TEST_F(FileRefTest, ACopyKilledPartWayIsNeverLeftUnderItsName)
{
    struct Case {
        host::AtomicStep step;
        bool copied; // the copy is there, whole, afterwards
    };
    const Case cases[] = {
        { host::AtomicStep::Created, false },
        { host::AtomicStep::Written, false },
        { host::AtomicStep::Synced, false },
        { host::AtomicStep::Closed, false },
        { host::AtomicStep::Renamed, true },
    };
    const std::string painting(600000, 'p'); // more than one piece of the copy
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        fs::remove_all(P("home/Documents"));
        Write("home/Documents/Cat.ptg", painting);
        const host::ChildOutcome outcome = host::RunInChildProcess([&] {
            g_copyKilledAt = c.step;
            host::detail::SetAtomicStepHook(KillCopyAtStep);
            (void)CopyFileAtPath(V("home/Documents/Cat.ptg"), V("home/Documents/Cat_001.ptg"), 1);
            return 0; // not reached: the hook ends the process
        });
        ASSERT_FALSE(outcome.exited);
        ASSERT_EQ(outcome.signal, SIGKILL);
        const std::vector<std::string> left = FileNames(P("home/Documents"));
        if (c.copied) {
            EXPECT_EQ(left, (std::vector<std::string> { "Cat.ptg", "Cat_001.ptg" }));
            EXPECT_EQ(ReadWholeFile(P("home/Documents/Cat_001.ptg")), painting);
        } else {
            ASSERT_EQ(left.size(), 2u);
            EXPECT_EQ(left[0].rfind(".Cat_001.ptg.", 0), 0u) << left[0] << ": the killed copy's temporary";
            EXPECT_EQ(left[1], "Cat.ptg");
        }
        EXPECT_EQ(RemoveStaleSessionFiles(), c.copied ? 0 : 1);
        EXPECT_EQ(FileNames(P("home/Documents")),
            c.copied ? (std::vector<std::string> { "Cat.ptg", "Cat_001.ptg" })
                     : (std::vector<std::string> { "Cat.ptg" }));
        EXPECT_EQ(ReadWholeFile(P("home/Documents/Cat.ptg")), painting);
    }
    // A copy that runs to its end leaves the copy alone; one onto an existing name is refused.
    EXPECT_TRUE(CopyFileAtPath(V("home/Documents/Cat.ptg"), V("home/Documents/Cat_002.ptg"), 1));
    EXPECT_EQ(ReadWholeFile(P("home/Documents/Cat_002.ptg")), painting);
    EXPECT_FALSE(CopyFileAtPath(V("home/Documents/Cat.ptg"), V("home/Documents/Cat_002.ptg"), 1));
    EXPECT_EQ(FileNames(P("home/Documents")), (std::vector<std::string> { "Cat.ptg", "Cat_001.ptg", "Cat_002.ptg" }));
}

// At start what killed sessions left goes: a session folder whose program is gone and the temporaries
// of restart-painting saves cut off by a kill; the restart paintings themselves and this process's
// folder stay. A caches folder that is not private gives no scratch folder and a message that says why.
TEST_F(FileRefTest, TheStartRemovesWhatKilledSessionsLeft)
{
    vCFolderRef scratch;
    EXPECT_EQ(GetScratchFolderPath(scratch), 0);
    ASSERT_TRUE(scratch.IsValid());
    EXPECT_EQ(ScratchFolderProblem(), "");
    const std::string gone = "4194400"; // above the largest process id the system hands out
    fs::create_directory(P("home/cache/session." + gone));
    fs::permissions(P("home/cache/session." + gone), fs::perms::owner_all);
    Write("home/cache/session." + gone + "/PXU_AAAAAA.tmp", std::string(4096, 'p'));
    Write("home/state/PXRestart.ptg", "painting");
    Write("home/state/PXRestart_Old.ptg", "old painting");
    Write("home/state/.PXRestart.ptg." + gone + ".0.1.0.tmp", std::string(4096, 'n'));
    Write("home/state/.PXRestart_Old.ptg." + gone + ".3.1.0.tmp", std::string(4096, 'n'));

    EXPECT_EQ(RemoveStaleSessionFiles(), 3);
    std::vector<std::string> state;
    for (const auto& entry : fs::directory_iterator(P("home/state")))
        state.push_back(entry.path().filename().string());
    std::sort(state.begin(), state.end());
    EXPECT_EQ(state, (std::vector<std::string> { "PXRestart.ptg", "PXRestart_Old.ptg" }));
    EXPECT_FALSE(fs::exists(P("home/cache/session." + gone)));
    EXPECT_TRUE(fs::exists(Utf8(scratch.GetStoredPath())));

    setenv("PINXORA_HOME", m_dir.File("shared").c_str(), 1);
    fs::create_directories(P("shared/cache"));
    fs::permissions(P("shared/cache"), fs::perms::all);
    vCFolderRef refused;
    EXPECT_EQ(GetScratchFolderPath(refused), 0);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_NE(
        ScratchFolderProblem().find(P("shared/cache") + ": the scratch folder is not used because others may use it"),
        std::string::npos)
        << ScratchFolderProblem();
}

TEST_F(FileRefTest, SpecialFolders)
{
    vCFolderRef documents;
    EXPECT_EQ(GetDocumentsFolderPath(documents), 0);
    EXPECT_EQ(Utf8(documents.GetStoredPath()), P("home/Documents/"));
    EXPECT_TRUE(fs::is_directory(P("home/Documents")));

    // What the program keeps across launches lies in the state folder, not among the scratch files.
    vCFolderRef caches;
    EXPECT_EQ(GetCachesFolderPath(caches), 0);
    EXPECT_EQ(Utf8(caches.GetStoredPath()), P("home/state/"));
    vCFolderRef scratch;
    EXPECT_EQ(GetScratchFolderPath(scratch), 0);
    // The scratch folder is this process's own session folder inside the private caches folder.
    const fs::path session = fs::path(Utf8(scratch.GetStoredPath())).parent_path();
    EXPECT_EQ(session.parent_path(), fs::path(P("home/cache")));
    EXPECT_EQ(session.filename().string().rfind("session.", 0), 0u) << session;
    for (const fs::path& folder : { fs::path(P("home/cache")), session })
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;

    // The restart painting and its old copy have one path each, in the state folder.
    vCFRef restart;
    EXPECT_EQ(GetRestartPaintingPath(restart), 0);
    EXPECT_EQ(Utf8(restart.GetStoredPath()), P("home/state/PXRestart.ptg"));
    EXPECT_EQ(GetRestartPaintingPath(restart, RestartPaintingCopy::Old), 0);
    EXPECT_EQ(Utf8(restart.GetStoredPath()), P("home/state/PXRestart_Old.ptg"));

    vCFolderRef support;
    EXPECT_EQ(GetAppSupportFolderPath(support), 0);
    EXPECT_EQ(Utf8(support.GetStoredPath()), P("home/config/"));

    vCFolderRef unavailable(PathText("/kept/"));
    EXPECT_EQ(GetUnavailableFolderPath(unavailable), 0);
    EXPECT_EQ(Utf8(unavailable.GetStoredPath()), "/kept/");
}

TEST_F(FileRefTest, FileURLsReachOnlyTheApplicationsFolders)
{
    Write("home/Documents/My Painting.ptg", "p");
    Write("home/tmp/Inbox/handed.ptg", "h");
    Write("outside.ptg", "o");
    fs::create_directories(P("home/Documents/Folder.ptg"));
    fs::create_symlink(P("outside.ptg"), P("home/Documents/link.ptg"));
    std::string docs = fs::canonical(P("home/Documents")).string();
    std::string tmp = fs::canonical(P("home/tmp")).string();
    std::string outside = fs::canonical(P("outside.ptg")).string();

    struct Case {
        std::string url;
        std::string path; // empty: refused
    };
    const Case cases[] = {
        { "file://" + docs + "/My%20Painting.ptg", docs + "/My Painting.ptg" },
        { "FILE://localhost" + docs + "/My%20Painting.ptg?x#y", docs + "/My Painting.ptg" },
        { "file:" + tmp + "/Inbox/handed.ptg", tmp + "/Inbox/handed.ptg" },
        { "file://" + outside, "" },
        { "file://" + docs + "/../../outside.ptg", "" },
        { "file://" + docs + "/%2e%2e/%2E%2E/outside.ptg", "" },
        { "file://" + docs + "/./My%20Painting.ptg", "" },
        { "file://" + docs + "/My%20Painting.ptg%00.png", "" },
        { "file://" + docs + "/link.ptg", "" }, // a link leading outside
        { "file://" + docs + "/Folder.ptg", "" }, // not a regular file
        { "file://" + docs + "/missing.ptg", "" },
        { "file://" + docs, "" },
        { "file://evil.example" + docs + "/My%20Painting.ptg", "" },
        { "http://" + docs + "/My%20Painting.ptg", "" },
        { "file://" + docs + "/My%2", "" },
        { "file://" + docs + "/%FF.ptg", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        vCFRef ref(PathText("/before"));
        int32_t result = ref.SetFromURL(PathText(c.url));
        if (c.path.empty()) {
            EXPECT_EQ(result, kResultBadArgument);
            EXPECT_EQ(Utf8(ref.GetStoredPath()), "/before");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Utf8(ref.GetStoredPath()), c.path);
        }
    }

    // A caller may name the folders itself; an empty list allows nothing.
    vCFRef ref;
    vCArray<vCFolderRef*> none;
    EXPECT_EQ(ref.SetFromURLWithin(PathText("file://" + outside), none), 6);
    vCFolderRef top(PathText(m_dir.Path()));
    ASSERT_EQ(kResultOK, top.SetPath(top.GetStoredPath()));
    vCArray<vCFolderRef*> allowed;
    ASSERT_EQ(kResultOK, allowed.Add(&top));
    EXPECT_EQ(ref.SetFromURLRef(PathText("file://" + outside)), 6);
    EXPECT_EQ(ref.SetFromURLWithin(PathText("file://" + outside), allowed), kResultOK);
    EXPECT_EQ(Utf8(ref.GetStoredPath()), outside);
}

} // namespace

namespace {

// A memory stream that records the size of every write.
class RecordingStream : public vCMemFile {
public:
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        writes.push_back(n);
        return vCMemFile::WriteBytes(source, n);
    }
    std::vector<int32_t> writes;
};

TEST(CopyStreamTest, CopiesInPieces)
{
    vCMemFile source;
    std::string bytes(600000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    ASSERT_EQ(source.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    RecordingStream target;
    EXPECT_EQ(CopyStream(&source, &target), 0);
    EXPECT_EQ(target.writes, (std::vector<int32_t> { 262144, 262144, 75712 }));
    ASSERT_EQ(target.GetSize(), 600000);
    std::string copied(600000, '\0');
    ASSERT_EQ(kResultOK, target.Rewind());
    EXPECT_EQ(target.ReadExact(copied.data(), 600000), kResultOK);
    EXPECT_EQ(copied, bytes);

    vCMemFile empty;
    RecordingStream nothing;
    EXPECT_EQ(CopyStream(&empty, &nothing), 0);
    EXPECT_TRUE(nothing.writes.empty());
    EXPECT_EQ(CopyStream(nullptr, &nothing), 6);
}

} // namespace
