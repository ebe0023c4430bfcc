/*
 * Exercises open file handles and whole-path file operations against the real file system. The
 * handle tests take a HostFile through open, write, seek, read and close, checking the HostError
 * and the offset along the way. The path tests call one function and then look at the disk through
 * others, so both the reported result and the lasting effect are checked. Tests that create files
 * do so in a TempDir of their own, which keeps them independent of each other. ASSERT guards the
 * steps that later checks build on, EXPECT the rest.
 */
#include <host/HostFile.h>
#include <host/HostFileSystem.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace host;

namespace {

// The shift works on a 64-bit value, because 1 << 32 on a 32-bit int is undefined. An offset cut
// to 32 bits shows up as a small number: kFourGB + 7 would turn into 7.
constexpr int64_t kFourGB = int64_t(1) << 32;

// Reads from the current offset and moves it. The string starts at full size and is then cut to
// the count that Read reported, so a short read gives a shorter string instead of trailing zeros.
// A failed read is recorded but does not stop the test.
std::string ReadAll(HostFile& file, size_t count)
{
    std::string bytes(count, '\0');
    size_t got = 0;
    EXPECT_EQ(file.Read(bytes.data(), count, got), HostError::None);
    bytes.resize(got);
    return bytes;
}

} // namespace

TEST(HostFile, WriteSeekAndReadBack)
{
    // Declared before the file, so it is destroyed after it and the folder outlives the handle.
    TempDir dir;
    HostFile file;
    // Update access is needed because the same handle both writes and reads back.
    ASSERT_EQ(
        file.Open(dir.File("a.bin"), HostFileAccess::Update, HostFileCreation::CreateOrTruncate), HostError::None);
    ASSERT_EQ(file.Write("hello world", 11), HostError::None);
    EXPECT_EQ(file.Offset(), 11);
    int64_t size = 0;
    EXPECT_EQ(file.Size(size), HostError::None);
    EXPECT_EQ(size, 11);

    // "hello " is six bytes, so this lands on the 'w'. Reading five bytes from there brings the
    // offset back to 11, the end, which is why the "!" below is appended without another seek.
    ASSERT_EQ(file.Seek(6), HostError::None);
    EXPECT_EQ(ReadAll(file, 5), "world");
    EXPECT_EQ(file.Write("!", 1), HostError::None);
    // A null pointer is accepted when the count is zero. It must add nothing: the final content is
    // 11 + 1 = 12 bytes.
    EXPECT_EQ(file.Write(nullptr, 0), HostError::None);
    EXPECT_EQ(file.Sync(), HostError::None);
    EXPECT_EQ(file.Close(), HostError::None);
    EXPECT_EQ(ReadWholeFile(dir.File("a.bin")), "hello world!");
}

TEST(HostFile, ShortReadOnlyAtTheEnd)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("ten"), "0123456789"));
    HostFile file;
    ASSERT_EQ(file.Open(dir.File("ten"), HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::None);
    // Four of the ten bytes are skipped, leaving six for a request of 100.
    ASSERT_EQ(file.Seek(4), HostError::None);
    char buffer[100];
    // The filler makes a stray write behind the sixth byte visible, and the odd start value of got
    // shows that Read really sets it.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    size_t got = 99;
    // Asking for more than is left gives the rest, with success: a short read means the end was reached.
    EXPECT_EQ(file.Read(buffer, sizeof buffer, got), HostError::None);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(buffer[6], 'x') << "nothing past the bytes read may be touched";
    // The offset is now 10, exactly at the end. Success with zero bytes is how a caller's read
    // loop learns that it is done.
    EXPECT_EQ(file.Read(buffer, sizeof buffer, got), HostError::None);
    EXPECT_EQ(got, 0u);
    // Past the end is still just the end.
    ASSERT_EQ(file.Seek(1000), HostError::None);
    EXPECT_EQ(file.Read(buffer, 1, got), HostError::None);
    EXPECT_EQ(got, 0u);
}

// A caller that takes a zero count as the end must be able to tell a failure apart, so the error
// code has to carry the difference.
TEST(HostFile, ReadFailureIsNotAShortRead)
{
    TempDir dir;
    HostFile file;
    ASSERT_EQ(file.Open(dir.File("w"), HostFileAccess::Write, HostFileCreation::CreateOrTruncate), HostError::None);
    ASSERT_EQ(file.Write("data", 4), HostError::None);
    // Going back to the start puts four bytes ahead of the offset. Without this the read would
    // begin at the end, where zero bytes is the proper answer.
    ASSERT_EQ(file.Seek(0), HostError::None);
    char buffer[4];
    size_t got = 0;
    // The test does not fix which error comes back, just that there is one.
    HostError error = file.Read(buffer, sizeof buffer, got);
    EXPECT_NE(error, HostError::None) << "reading a write-only file must fail, not look like an empty file";
    EXPECT_EQ(got, 0u);
}

TEST(HostFile, WritesToAFullDeviceFail)
{
    // On Linux this device accepts an open but fails writes with "no space left", which gives a
    // full disk without filling one.
    if (!Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    HostFile file;
    ASSERT_EQ(file.Open("/dev/full", HostFileAccess::Write, HostFileCreation::OpenExisting), HostError::None);
    // Even a single byte has to fail in Write itself; an error that surfaced later, in Sync or
    // Close, would not satisfy this.
    EXPECT_EQ(file.Write("x", 1), HostError::NoSpace);
    // One megabyte checks that a large write reports the same error as a tiny one.
    std::vector<char> big(1 << 20, 'y');
    EXPECT_EQ(file.Write(big.data(), big.size()), HostError::NoSpace);
}

// Pieces written as one run at an offset and read back scattered into other pieces: the bytes land in
// order across piece boundaries, empty pieces are skipped, the file offset never moves, a read past
// the end stops short with success, and a full device is NoSpace.
TEST(HostFile, GatheredWritesAndScatteredReads)
{
    TempDir dir;
    HostFile file;
    ASSERT_EQ(
        file.Open(dir.File("g.bin"), HostFileAccess::Update, HostFileCreation::CreateOrTruncate), HostError::None);
    // Moves the offset to 4, a value that neither the gathered write at 2 nor the scattered read
    // at 0 would leave behind by accident.
    ASSERT_EQ(file.Write("head", 4), HostError::None);
    std::string a = "abc";
    std::string b;
    std::string c(3000, 'z');
    // The empty piece sits between two full ones, so stopping at it would lose the 3000 bytes that
    // follow.
    const HostFilePiece out[] = { { a.data(), a.size() }, { b.data(), 0 }, { c.data(), c.size() } };
    // Starting at 2 overwrites the "ad" of "head". The file becomes "he", "abc" and 3000 times
    // 'z', 3005 bytes in all.
    ASSERT_EQ(file.WriteGathered(2, out, 3), HostError::None);
    EXPECT_EQ(file.Offset(), 4);
    int64_t size = 0;
    ASSERT_EQ(file.Size(size), HostError::None);
    EXPECT_EQ(size, 2 + 3 + 3000);

    // These sizes differ from the pieces written: the first five bytes take in "he" and "abc", so
    // one read piece spans data from two separate writes.
    std::string first(5, '.');
    std::string second(1000, '.');
    const HostFilePiece in[] = { { first.data(), first.size() }, { second.data(), second.size() } };
    size_t got = 0;
    ASSERT_EQ(file.ReadScattered(0, in, 2, got), HostError::None);
    EXPECT_EQ(got, 1005u);
    EXPECT_EQ(first, "heabc");
    EXPECT_EQ(second, std::string(1000, 'z'));
    EXPECT_EQ(file.Offset(), 4);

    // Past the end: what is there, then success with fewer bytes.
    std::string tail(10, '.');
    const HostFilePiece last[] = { { tail.data(), tail.size() } };
    // Four bytes remain from size - 4, while ten are asked for. The six dots left in tail show
    // that the rest of the buffer is not touched.
    ASSERT_EQ(file.ReadScattered(size - 4, last, 1, got), HostError::None);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(tail, "zzzz......");
    EXPECT_EQ(file.ReadScattered(-1, last, 1, got), HostError::BadArgument);

    // A handle that was never opened is refused before its offset or pieces matter.
    HostFile closed;
    EXPECT_EQ(closed.WriteGathered(0, out, 3), HostError::NotOpen);
    if (Exists("/dev/full")) {
        HostFile full;
        ASSERT_EQ(full.Open("/dev/full", HostFileAccess::Write, HostFileCreation::OpenExisting), HostError::None);
        EXPECT_EQ(full.WriteGathered(0, out, 3), HostError::NoSpace);
    }
}

// Runs pairs of access and creation mode against a missing or an existing file, then checks the
// result, the state of the handle and what is left on disk.
TEST(HostFile, OpenModes)
{
    struct Case {
        const char* name;
        bool exists; // a 100-byte file is there before the open
        HostFileAccess access;
        HostFileCreation creation;
        HostError expected;
        int64_t sizeAfter; // -1: no file afterwards
    };
    // Sizes tell the outcomes apart: 100 means the old data survived, 0 that the file was created
    // or emptied, -1 that nothing was created. In the last row truncation is asked for with read
    // access; that is refused as a bad argument, and the file must still have its 100 bytes.
    const Case cases[] = {
        { "read missing", false, HostFileAccess::Read, HostFileCreation::OpenExisting, HostError::NotFound, -1 },
        { "update missing", false, HostFileAccess::Update, HostFileCreation::OpenExisting, HostError::NotFound, -1 },
        { "update or create missing", false, HostFileAccess::Update, HostFileCreation::OpenOrCreate, HostError::None,
            0 },
        { "write truncate missing", false, HostFileAccess::Write, HostFileCreation::CreateOrTruncate, HostError::None,
            0 },
        { "create new missing", false, HostFileAccess::Write, HostFileCreation::CreateNew, HostError::None, 0 },
        { "read existing", true, HostFileAccess::Read, HostFileCreation::OpenExisting, HostError::None, 100 },
        { "update or create existing", true, HostFileAccess::Update, HostFileCreation::OpenOrCreate, HostError::None,
            100 },
        { "write truncate existing", true, HostFileAccess::Write, HostFileCreation::CreateOrTruncate, HostError::None,
            0 },
        { "create new existing", true, HostFileAccess::Write, HostFileCreation::CreateNew, HostError::AlreadyExists,
            100 },
        { "read truncate", true, HostFileAccess::Read, HostFileCreation::CreateOrTruncate, HostError::BadArgument,
            100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row keeps a file made by one case from being found by the next.
        TempDir dir;
        std::string path = dir.File("f");
        if (c.exists) {
            ASSERT_TRUE(WriteWholeFile(path, std::string(100, 'a')));
        }
        HostFile file;
        EXPECT_EQ(file.Open(path, c.access, c.creation), c.expected);
        // A failed open must leave the handle closed, not half open.
        EXPECT_EQ(file.IsOpen(), c.expected == HostError::None);
        if (file.IsOpen()) {
            EXPECT_EQ(file.Offset(), 0);
        }
        // Called for failed opens too, since closing a handle without a file counts as success.
        EXPECT_EQ(file.Close(), HostError::None);
        int64_t size = -1;
        // Any error counts as "no file" here. Setting -1 again makes the comparison independent of
        // what FileSize left in size when it failed.
        if (FileSize(path, size) != HostError::None)
            size = -1;
        EXPECT_EQ(size, c.sizeAfter);
    }
}

TEST(HostFile, FoldersAndBadPathsAreRefused)
{
    TempDir dir;
    HostFile file;
    // A POSIX open for reading accepts a folder, so getting IsFolder at this point takes more than
    // passing on the result of that call.
    EXPECT_EQ(file.Open(dir.Path(), HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::IsFolder);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open("", HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::BadArgument);
    // OpenOrCreate creates the file alone, not the folders above it, hence NotFound even though
    // creation is allowed.
    EXPECT_EQ(file.Open(dir.File("no/such/folder/f"), HostFileAccess::Write, HostFileCreation::OpenOrCreate),
        HostError::NotFound);
}

TEST(HostFile, ClosedFileReportsNotOpen)
{
    HostFile file;
    char buffer[4];
    // A start value other than zero shows that Read clears the count even when it fails at once.
    size_t got = 7;
    int64_t size = 0;
    EXPECT_EQ(file.Read(buffer, 4, got), HostError::NotOpen);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.Write("x", 1), HostError::NotOpen);
    EXPECT_EQ(file.Seek(0), HostError::NotOpen);
    EXPECT_EQ(file.SeekToEnd(), HostError::NotOpen);
    EXPECT_EQ(file.Truncate(0), HostError::NotOpen);
    EXPECT_EQ(file.Sync(), HostError::NotOpen);
    EXPECT_EQ(file.Size(size), HostError::NotOpen);
    // Offset returns a plain number with no HostError beside it, so -1 stands for "not open".
    EXPECT_EQ(file.Offset(), -1);
    EXPECT_EQ(file.Close(), HostError::None);
}

TEST(HostFile, MovingTransfersTheOpenFile)
{
    TempDir dir;
    HostFile first;
    ASSERT_EQ(first.Open(dir.File("m"), HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
    // Covers move construction; the assignment to third below covers the other way of handing over
    // a file.
    HostFile second(std::move(first));
    // Reading a moved-from object is intended: being closed afterwards is part of what HostFile
    // promises, so two handles never own one file.
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Write("ab", 2), HostError::None);
    HostFile third;
    third = std::move(second);
    // The position travels with the file. The "c" therefore lands behind "ab" instead of
    // overwriting the 'a'.
    EXPECT_EQ(third.Offset(), 2);
    EXPECT_EQ(third.Write("c", 1), HostError::None);
    EXPECT_EQ(third.Close(), HostError::None);
    EXPECT_EQ(ReadWholeFile(dir.File("m")), "abc");
}

// A sparse file stands in for a real 5 GB one: every offset past 4 GB must survive the trip through
// the interface without being cut to 32 bits.
TEST(HostFile, OffsetsAndSizesBeyondFourGB)
{
    TempDir dir;
    HostFile file;
    ASSERT_EQ(file.Open(dir.File("big"), HostFileAccess::Update, HostFileCreation::CreateNew), HostError::None);
    // 4 GB plus a quarter of it is 5 GB, 5368709120 bytes. Cut to 32 bits this would read as 1 GB.
    const int64_t size = kFourGB + kFourGB / 4;
    // Here Truncate makes the empty file longer. Where the file system supports holes, this takes
    // almost no disk space.
    ASSERT_EQ(file.Truncate(size), HostError::None);
    EXPECT_EQ(file.Offset(), 0) << "truncating must not move the offset";
    int64_t measured = 0;
    EXPECT_EQ(file.Size(measured), HostError::None);
    EXPECT_EQ(measured, size);
    // The size by path goes through a different function than the size by handle, so it is checked
    // for 64 bits as well.
    EXPECT_EQ(FileSize(dir.File("big"), measured), HostError::None);
    EXPECT_EQ(measured, size);

    const int64_t where = kFourGB + 7;
    ASSERT_EQ(file.Seek(where), HostError::None);
    EXPECT_EQ(file.Offset(), where);
    ASSERT_EQ(file.Write("xyz", 3), HostError::None);
    EXPECT_EQ(file.Offset(), where + 3);
    // Starting one byte early and reading five takes in a zero on both sides of "xyz", which shows
    // that the write hit exactly the three bytes intended.
    ASSERT_EQ(file.Seek(where - 1), HostError::None);
    // The explicit length is needed because the text begins with a zero byte; without it the
    // expected string would be empty.
    EXPECT_EQ(ReadAll(file, 5), std::string("\0xyz\0", 5));

    int64_t end = 0;
    // The pointer argument returns the new offset; the call without an argument appears in the
    // test of the closed file.
    EXPECT_EQ(file.SeekToEnd(&end), HostError::None);
    EXPECT_EQ(end, size);
    EXPECT_EQ(file.Offset(), size);
    EXPECT_EQ(ReadAll(file, 8), "");

    // A write past the end extends the file.
    ASSERT_EQ(file.Seek(size + 10), HostError::None);
    ASSERT_EQ(file.Write("!", 1), HostError::None);
    EXPECT_EQ(file.Size(measured), HostError::None);
    EXPECT_EQ(measured, size + 11);

    // Cutting below 4 GB drops the data above.
    ASSERT_EQ(file.Truncate(16), HostError::None);
    EXPECT_EQ(file.Size(measured), HostError::None);
    EXPECT_EQ(measured, 16);
    // Negative positions are refused on an open file too, with BadArgument instead of NotOpen.
    EXPECT_EQ(file.Seek(-1), HostError::BadArgument);
    EXPECT_EQ(file.Truncate(-1), HostError::BadArgument);
}

TEST(HostFileSystem, ExistenceTests)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("file"), "x"));
    struct Case {
        std::string path;
        bool exists, folder, file;
    };
    // "file/below" uses a regular file as if it were a folder. The system reports that differently
    // from a missing name, yet all three functions must simply answer false, as they do for the
    // empty path.
    const Case cases[] = {
        { dir.File("file"), true, false, true },
        { dir.Path(), true, true, false },
        { dir.File("missing"), false, false, false },
        { dir.File("file/below"), false, false, false },
        { "", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Exists(c.path), c.exists);
        EXPECT_EQ(IsFolder(c.path), c.folder);
        EXPECT_EQ(IsRegularFile(c.path), c.file);
    }
    int64_t size = 0;
    // A folder has no size in this interface, and the error says so instead of returning the
    // number that the file system keeps for it.
    EXPECT_EQ(FileSize(dir.Path(), size), HostError::IsFolder);
    EXPECT_EQ(FileSize(dir.File("missing"), size), HostError::NotFound);
}

TEST(HostFileSystem, CopyFile)
{
    TempDir dir;
    std::string payload(700000, '\0');
    // i * 31 alone would repeat every 256 bytes. Adding i / 256 shifts each block by one more:
    // byte 0 is 0 and byte 256 is 1, so swapping two neighbouring blocks would show.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 31 + i / 256);
    ASSERT_TRUE(WriteWholeFile(dir.File("src"), payload));
    ASSERT_TRUE(WriteWholeFile(dir.File("empty"), ""));
    ASSERT_TRUE(WriteWholeFile(dir.File("target"), "keep me"));
    ASSERT_EQ(CreateFolders(dir.File("folder")), HostError::None);

    EXPECT_EQ(CopyFile(dir.File("src"), dir.File("copy")), HostError::None);
    EXPECT_EQ(ReadWholeFile(dir.File("copy")), payload);
    // With no data to carry over, a copy loop might never create the target; the file must appear
    // all the same.
    EXPECT_EQ(CopyFile(dir.File("empty"), dir.File("empty copy")), HostError::None);
    EXPECT_TRUE(IsRegularFile(dir.File("empty copy")));

    // The copy refuses an existing target, and the old content has to survive the refusal.
    EXPECT_EQ(CopyFile(dir.File("src"), dir.File("target")), HostError::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(dir.File("target")), "keep me");
    EXPECT_EQ(CopyFile(dir.File("missing"), dir.File("x")), HostError::NotFound);
    // A copy that fails on its source must not leave an empty target behind.
    EXPECT_FALSE(Exists(dir.File("x")));
    EXPECT_EQ(CopyFile(dir.File("folder"), dir.File("y")), HostError::IsFolder);
    EXPECT_FALSE(Exists(dir.File("y")));
    EXPECT_EQ(CopyFile(dir.File("src"), dir.File("no/such/place")), HostError::NotFound);
}

TEST(HostFileSystem, CopyKeepsDataBeyondFourGB)
{
    TempDir dir;
    // The extra 3 * 4096 + 5 bytes keep the end off a 4096-byte boundary, so the last part of the
    // copy is a partial block.
    const int64_t size = kFourGB + 4096 * 3 + 5;
    {
        HostFile file;
        ASSERT_EQ(file.Open(dir.File("big"), HostFileAccess::Write, HostFileCreation::CreateNew), HostError::None);
        ASSERT_EQ(file.Write("head", 4), HostError::None);
        // Skips a gap of about 4 GB, which the copy has to reproduce as zeros while keeping the
        // later data in place.
        ASSERT_EQ(file.Seek(kFourGB + 100), HostError::None);
        ASSERT_EQ(file.Write("past four", 9), HostError::None);
        // The data ends at kFourGB + 109, so this adds a second gap at the very end. A copy that
        // stopped after the last written data would come out too short.
        ASSERT_EQ(file.Truncate(size), HostError::None);
    }
    ASSERT_EQ(CopyFile(dir.File("big"), dir.File("big copy")), HostError::None);
    HostFile copy;
    ASSERT_EQ(copy.Open(dir.File("big copy"), HostFileAccess::Read, HostFileCreation::OpenExisting), HostError::None);
    int64_t copied = 0;
    EXPECT_EQ(copy.Size(copied), HostError::None);
    EXPECT_EQ(copied, size);
    EXPECT_EQ(ReadAll(copy, 5), std::string("head\0", 5));
    // One byte before the text: a zero, nine letters and another zero make the 11 bytes read.
    ASSERT_EQ(copy.Seek(kFourGB + 99), HostError::None);
    EXPECT_EQ(ReadAll(copy, 11), std::string("\0past four\0", 11));
    // One byte is left, so a request for ten returns a single zero, proof that the closing gap
    // exists in the copy.
    ASSERT_EQ(copy.Seek(size - 1), HostError::None);
    EXPECT_EQ(ReadAll(copy, 10), std::string(1, '\0'));
}

TEST(HostFileSystem, MoveNeverReplaces)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("a"), "A"));
    ASSERT_TRUE(WriteWholeFile(dir.File("b"), "B"));
    // A plain POSIX rename would silently replace the target. Move must refuse instead and leave
    // both files as they were.
    EXPECT_EQ(Move(dir.File("a"), dir.File("b")), HostError::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(dir.File("a")), "A");
    EXPECT_EQ(ReadWholeFile(dir.File("b")), "B");

    EXPECT_EQ(Move(dir.File("a"), dir.File("c")), HostError::None);
    EXPECT_FALSE(Exists(dir.File("a")));
    EXPECT_EQ(ReadWholeFile(dir.File("c")), "A");
    EXPECT_EQ(Move(dir.File("a"), dir.File("d")), HostError::NotFound);

    // A folder moves as a whole, with its nested content reachable under the new name.
    ASSERT_EQ(CreateFolders(dir.File("tree/inner")), HostError::None);
    ASSERT_TRUE(WriteWholeFile(dir.File("tree/inner/f"), "F"));
    EXPECT_EQ(Move(dir.File("tree"), dir.File("moved")), HostError::None);
    EXPECT_EQ(ReadWholeFile(dir.File("moved/inner/f")), "F");
    EXPECT_EQ(Move("", dir.File("e")), HostError::BadArgument);
}

TEST(HostFileSystem, RemoveFileAndTree)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("f"), "x"));
    ASSERT_EQ(CreateFolders(dir.File("tree/a/b")), HostError::None);
    ASSERT_TRUE(WriteWholeFile(dir.File("tree/top"), "1"));
    ASSERT_TRUE(WriteWholeFile(dir.File("tree/a/b/deep"), "2"));
    // A link inside the tree to a folder outside it: removing the tree must not reach through it.
    ASSERT_EQ(CreateFolders(dir.File("outside")), HostError::None);
    ASSERT_TRUE(WriteWholeFile(dir.File("outside/precious"), "3"));
    std::filesystem::create_directory_symlink(dir.File("outside"), dir.File("tree/a/link"));

    // RemoveFile must not take a folder away; the tree is still needed for RemoveTree below.
    EXPECT_EQ(RemoveFile(dir.File("tree")), HostError::IsFolder);
    EXPECT_EQ(RemoveFile(dir.File("f")), HostError::None);
    EXPECT_FALSE(Exists(dir.File("f")));
    EXPECT_EQ(RemoveFile(dir.File("f")), HostError::NotFound);

    // The link itself goes with the tree while its target stays, which the next read confirms.
    EXPECT_EQ(RemoveTree(dir.File("tree")), HostError::None);
    EXPECT_FALSE(Exists(dir.File("tree")));
    EXPECT_EQ(ReadWholeFile(dir.File("outside/precious")), "3");
    EXPECT_EQ(RemoveTree(dir.File("tree")), HostError::NotFound);

    ASSERT_TRUE(WriteWholeFile(dir.File("single"), "x"));
    // RemoveTree also accepts a single file, so callers need not find out first what the path is.
    EXPECT_EQ(RemoveTree(dir.File("single")), HostError::None);
    EXPECT_FALSE(Exists(dir.File("single")));
}

TEST(HostFileSystem, CreateFoldersWithIntermediates)
{
    namespace fs = std::filesystem;
    TempDir dir;
    EXPECT_EQ(CreateFolders(dir.File("x/y/z")), HostError::None);
    EXPECT_TRUE(IsFolder(dir.File("x/y/z")));
    EXPECT_EQ(CreateFolders(dir.File("x/y/z")), HostError::None) << "an existing folder is success";
    // Doubled slashes, "." and a trailing slash are tolerated; the result is the same as for
    // x/y/w.
    EXPECT_EQ(CreateFolders(dir.File("x//y/./w/")), HostError::None);
    EXPECT_TRUE(IsFolder(dir.File("x/y/w")));

    EXPECT_EQ(CreateFolders(dir.File("private/cache"), 0700), HostError::None);
    fs::perms perms = fs::status(dir.File("private/cache")).permissions();
    // The mask drops the set-id and sticky bits, since a new folder can inherit one of those from
    // its parent.
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);
    fs::create_directory(dir.File("reference")); // 0777 less the umask
    // Comparing with a folder made the ordinary way avoids a fixed number: under a umask of 022
    // both are 0755, under another both change alike.
    EXPECT_EQ(fs::status(dir.File("private")).permissions(), fs::status(dir.File("reference")).permissions())
        << "only the last folder takes the mode";

    ASSERT_TRUE(WriteWholeFile(dir.File("file"), "x"));
    // A file in the way gives NotFolder whether it is the last part of the path or one in the
    // middle.
    EXPECT_EQ(CreateFolders(dir.File("file")), HostError::NotFolder);
    EXPECT_EQ(CreateFolders(dir.File("file/sub")), HostError::NotFolder);
    EXPECT_EQ(CreateFolders(""), HostError::BadArgument);
}

TEST(HostFileSystem, ListFolder)
{
    TempDir dir;
    ASSERT_EQ(CreateFolders(dir.File("list/sub")), HostError::None);
    ASSERT_TRUE(WriteWholeFile(dir.File("list/b.txt"), "b"));
    ASSERT_TRUE(WriteWholeFile(dir.File("list/a.ptg"), "a"));
    ASSERT_EQ(CreateFolders(dir.File("list/empty")), HostError::None);

    // The leftover entry must vanish, because ListFolder replaces the content of the vector and
    // does not append to it.
    std::vector<FolderEntry> entries { { "stale", true } };
    ASSERT_EQ(ListFolder(dir.File("list"), entries), HostError::None);
    ASSERT_EQ(entries.size(), 4u);
    // Entries come sorted by name with files and folders mixed, though they were created in
    // another order. The system itself promises no order. "." and ".." are left out, as the count
    // of four shows.
    const FolderEntry expected[] = { { "a.ptg", false }, { "b.txt", false }, { "empty", true }, { "sub", true } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isFolder, expected[i].isFolder) << entries[i].name;
    }

    EXPECT_EQ(ListFolder(dir.File("list/empty"), entries), HostError::None);
    EXPECT_TRUE(entries.empty());
    entries.push_back({ "stale", false });
    // A failed listing clears the vector too, so a caller who ignores the error does not see old
    // entries.
    EXPECT_EQ(ListFolder(dir.File("missing"), entries), HostError::NotFound);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ListFolder(dir.File("list/a.ptg"), entries), HostError::NotFolder);
}

TEST(HostFileSystem, CreateEmptyFileKeepsExistingData)
{
    TempDir dir;
    EXPECT_EQ(CreateEmptyFile(dir.File("new")), HostError::None);
    EXPECT_TRUE(IsRegularFile(dir.File("new")));
    ASSERT_TRUE(WriteWholeFile(dir.File("old"), "data"));
    // An existing file counts as success and must not be truncated on the way.
    EXPECT_EQ(CreateEmptyFile(dir.File("old")), HostError::None);
    EXPECT_EQ(ReadWholeFile(dir.File("old")), "data");
    EXPECT_EQ(CreateEmptyFile(dir.Path()), HostError::IsFolder);
    EXPECT_EQ(CreateEmptyFile(dir.File("no/such/f")), HostError::NotFound);
}

TEST(HostFileSystem, CanonicalAndExecutablePaths)
{
    TempDir dir;
    ASSERT_EQ(CreateFolders(dir.File("a/b")), HostError::None);
    std::string expected;
    // The expected value comes from CanonicalPath as well, because the temporary folder may itself
    // be reached through a link and then differ from dir.Path().
    ASSERT_EQ(CanonicalPath(dir.File("a/b"), expected), HostError::None);
    std::string canonical;
    EXPECT_EQ(CanonicalPath(dir.File("a/./b/../b/"), canonical), HostError::None);
    EXPECT_EQ(canonical, expected);
    EXPECT_EQ(canonical.front(), '/');
    // Each part of the path has to exist; a missing last name is an error, not a path resolved as
    // text.
    EXPECT_EQ(CanonicalPath(dir.File("a/missing"), canonical), HostError::NotFound);

    std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable.front(), '/');
    EXPECT_TRUE(IsRegularFile(executable));
    // Ties the test to the name of its program: the path must contain host_tests, so renaming the
    // test target can break this check.
    EXPECT_NE(executable.find("host_tests"), std::string::npos);
}
