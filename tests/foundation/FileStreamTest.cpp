/*
 * Exercises vCFile on real files in a temporary folder, from opening and typed values to line
 * reading, copying and ranges past 4 GB. The text tests turn literals into bytes with Units, put
 * them on disk through OpenWith and walk the reads in ExpectLines or a similar loop, checking text
 * and position together. Write tests compare the path's contents after a close or the end of a
 * scope, because a file opened with kModeWrite shows its new contents there from then on. A kill
 * and a full disk are played out in child processes, whose outcome the parent checks before it
 * looks at the folder. Copy tests also take vCMemFile and ClaimingStream as sources, for memory
 * streams and for a source that holds less than it claims.
 */
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFRelative.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <host/HostChildProcess.h>

#include <tests/foundation/BaseFolderApp.h>
#include <tests/foundation/StreamValues.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Gives two bytes per unit, low byte first, and adds neither a mark nor a terminator: u"ab"
// becomes 61 00 62 00. The positions in the line tables count on this.
Bytes Units(std::u16string_view text)
{
    return LittleEndianUnits<Bytes>(text);
}

// A file holding bytes, opened read-only.
void OpenWith(vCFile& file, const std::string& path, const Bytes& bytes)
{
    // The ASSERT macros return from the enclosing function without a value, so this helper is void
    // and hands the open stream back through its parameter.
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
}

// UTF-16 text read line by line: the lines a read gives, where each read leaves the file, whether it
// swaps units afterwards, and the end of data after the last line.
struct LineCase {
    // Also the name of the case's file in the test's folder, so cases of one table need different
    // names to keep their files apart.
    const char* name;
    Bytes bytes;
    std::vector<std::u16string> lines;
    // Byte offset after the read of the line with the same index, counting the line break and
    // byte-order mark it consumed. It needs one entry for each line, since both are indexed
    // together.
    std::vector<int64_t> positions;
    // 1 after a big-endian mark at the start of the data, otherwise 0.
    int32_t swapAfter;
};

using LineRead = int32_t (vCFile::*)(vCString&);

// The reader comes in as a member pointer, so ReadString and ReadTextLine go through the same
// checks and differ in their tables alone.
void ExpectLines(const TempDir& dir, const LineCase& c, LineRead read)
{
    SCOPED_TRACE(c.name);
    vCFile file;
    OpenWith(file, dir.File(c.name), c.bytes);
    for (size_t i = 0; i < c.lines.size(); ++i) {
        // Starting from old text shows that a read replaces the string's contents instead of
        // adding to them.
        vCString line = Str(u"old");
        ASSERT_EQ((file.*read)(line), kResultOK);
        EXPECT_EQ(Text(line), c.lines[i]);
        EXPECT_EQ(file.Tell(), c.positions[i]);
    }
    // Asked after the last line but before the read at the end, so the value is the one that the
    // mark and the lines left behind.
    EXPECT_EQ(file.SwapUTF16(), c.swapAfter);
    vCString line;
    // The last position of a case is the size of its data, so one more read has to report the end,
    // also when the last line had no break.
    EXPECT_EQ((file.*read)(line), kResultEndOfData);
}

// A memory stream that presents itself as another kind and may claim a size it does not hold, so that
// the general copy paths (the ones files and other streams take) meet a source that ends early.
class ClaimingStream : public vCMemFile {
public:
    // A negative claim stands for none, and GetSize then gives the size really held. The claim
    // does not touch the reads, which still end at the bytes that were written.
    explicit ClaimingStream(int64_t claimedSize = -1)
        : m_claimedSize(claimedSize)
    {
        // Set after the base constructor has run, so code that chooses a copy path by kind takes
        // this stream for a file although its bytes are in memory.
        m_nKind = kKindFile;
    }
    int64_t GetSize() override { return m_claimedSize >= 0 ? m_claimedSize : vCMemFile::GetSize(); }

private:
    int64_t m_claimedSize;
};

} // namespace

// Pairs each mode with a missing or an existing 100-byte file. kModeUpdate keeps the 100 bytes,
// the two write modes start at length 0, and kModeCreateNew refuses what exists. An unknown mode
// is refused without a trace on disk: mode 4 creates nothing, and mode -1 leaves the 100 bytes as
// they were.
TEST(FileStream, OpenModesOnMissingAndExistingFiles)
{
    TempDir dir;
    struct Case {
        int32_t mode;
        bool exists;
        int32_t expected;
        int64_t length; // after opening; -1: no file afterwards
    };
    const Case cases[] = {
        { vCFile::kModeUpdate, false, kResultOK, 0 },
        { vCFile::kModeRead, false, kResultCannotOpen, -1 },
        { vCFile::kModeWrite, false, kResultOK, 0 },
        { vCFile::kModeWriteAlt, false, kResultOK, 0 },
        { vCFile::kModeUpdate, true, kResultOK, 100 },
        { vCFile::kModeRead, true, kResultOK, 100 },
        { vCFile::kModeWrite, true, kResultOK, 0 },
        { vCFile::kModeWriteAlt, true, kResultOK, 0 },
        { vCFile::kModeCreateNew, false, kResultOK, 0 },
        { vCFile::kModeCreateNew, true, kResultCannotOpen, 100 },
        { 4, false, kResultBadArgument, -1 },
        { -1, true, kResultBadArgument, 100 },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // The index moves on after the trace has taken it, so a failure message and the file's
        // name carry the same number.
        std::string path = dir.File("f" + std::to_string(index++));
        if (c.exists) {
            ASSERT_TRUE(WriteWholeFile(path, Bytes(100, 'x')));
        }
        vCFile file;
        EXPECT_EQ(file.Kind(), vCStream::kKindFile);
        EXPECT_EQ(file.Open(path, c.mode), c.expected);
        EXPECT_EQ(file.IsOpen(), c.expected == kResultOK);
        if (c.expected == kResultOK) {
            EXPECT_EQ(file.GetLength(), c.length);
            EXPECT_EQ(file.Tell(), 0);
            // Widening byte by byte gives the right UTF-16 text as long as the temporary folder's
            // path is ASCII.
            EXPECT_EQ(Text(file.Path()), Text(Str(std::u16string(path.begin(), path.end()))));
        }
        // Close succeeds after a refused open too, and the path is empty afterwards in both cases.
        EXPECT_EQ(file.Close(), kResultOK);
        EXPECT_TRUE(file.Path().IsEmpty());
        if (c.length < 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            // Measured after the close, when kModeWrite has put its file in place. An existing
            // file opened that way and closed without a write ends with 0 bytes, not 100.
            EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), c.length);
        }
    }
}

TEST(FileStream, PathsThatNameNoFileAreRefused)
{
    TempDir dir;
    vCFile file;
    EXPECT_EQ(file.Open(vCString(), vCFile::kModeUpdate), kResultBadArgument);
    // The overload for 8-bit paths has to refuse an empty path with the same code as the one for
    // vCString.
    EXPECT_EQ(file.Open(std::string_view(), vCFile::kModeUpdate), kResultBadArgument);
    // A lone surrogate would reach the system as another name.
    vCString lone = Str(u"/tmp/a\xD800");
    EXPECT_EQ(file.Open(lone, vCFile::kModeUpdate), kResultBadArgument);
    // The explicit length of 8 keeps the zero byte and the b inside the view; without it the view
    // would end at "/tmp/a" and name another file.
    EXPECT_EQ(file.Open(std::string_view("/tmp/a\0b", 8), vCFile::kModeUpdate), kResultBadArgument);
    // A folder is not a file.
    EXPECT_EQ(file.Open(dir.Path(), vCFile::kModeRead), kResultCannotOpen);
    // kModeUpdate creates missing files, so it is tried as well: a folder of that name must still
    // be refused.
    EXPECT_EQ(file.Open(dir.Path(), vCFile::kModeUpdate), kResultCannotOpen);
    EXPECT_FALSE(file.IsOpen());

    // A UTF-16 path with characters beyond ASCII reaches the system as UTF-8.
    vCString path;
    // The two bytes C3 A4 become the single unit U+00E4 here. The file must then be found under
    // the same two bytes, which shows that the conversion works in both directions.
    ASSERT_EQ(path.SetFromUTF8(dir.File("Zeichnung \xC3\xA4.ptg")), kResultOK);
    ASSERT_EQ(file.Open(path, vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(file.Close(), kResultOK);
    EXPECT_TRUE(std::filesystem::exists(dir.File("Zeichnung \xC3\xA4.ptg")));
}

TEST(FileStream, OpeningAgainClosesTheFirstFile)
{
    TempDir dir;
    vCFile file;
    ASSERT_EQ(file.Open(dir.File("a"), vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(file.WriteLong(1), kResultOK);
    // No Close stands between the two opens. That the first file holds its four bytes at the end
    // shows that the second Open finished it.
    ASSERT_EQ(file.Open(dir.File("b"), vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(file.WriteShort(2), kResultOK);
    // A refused open leaves the file that was open alone.
    EXPECT_EQ(file.Open(dir.File("c"), 9), kResultBadArgument);
    // Mode 9 is refused before the open file is given up, so the Close below still commits the two
    // bytes of "b".
    EXPECT_TRUE(file.IsOpen());
    ASSERT_EQ(file.Close(), kResultOK);
    EXPECT_EQ(ReadWholeFile(dir.File("a")), Bytes("\x01\0\0\0", 4));
    EXPECT_EQ(ReadWholeFile(dir.File("b")), Bytes("\x02\0", 2));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c")));
}

// On a closed stream the reads leave their destinations as they were, and most calls report
// kResultNotOpen. The exceptions are SetSize, the queries that return a value directly, and Close.
TEST(FileStream, EveryOperationOnAClosedStreamSaysSo)
{
    vCFile file;
    int32_t l = 5;
    bool b = false;
    vCPoint point { 1, 2 };
    vCString string = Str(u"keep");
    char bytes[4] = {};
    EXPECT_EQ(file.ReadLong(&l), kResultNotOpen);
    EXPECT_EQ(file.ReadBool(&b), kResultNotOpen);
    EXPECT_EQ(file.ReadPoint(&point), kResultNotOpen);
    EXPECT_EQ(file.ReadBytes(bytes, 4), kResultNotOpen);
    EXPECT_EQ(file.ReadExact(bytes, 4), kResultNotOpen);
    EXPECT_EQ(file.ReadString(string), kResultNotOpen);
    EXPECT_EQ(file.ReadString8(string), kResultNotOpen);
    EXPECT_EQ(file.ReadTextLine(string), kResultNotOpen);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(Text(string), u"keep");
    EXPECT_EQ(file.WriteLong(1), kResultNotOpen);
    EXPECT_EQ(file.WriteBytes("ab", 2), kResultNotOpen);
    EXPECT_EQ(file.WriteString(string, 1), kResultNotOpen);
    EXPECT_EQ(file.WriteString8(string, 1), kResultNotOpen);
    vCMemFile source;
    // The source is open and filled, so the refusal of the copy below can come from the closed
    // target alone.
    ASSERT_EQ(source.WriteLong(1), kResultOK);
    EXPECT_EQ(file.WriteFromStream(&source, 0, 4), kResultNotOpen);
    EXPECT_EQ(file.Rewind(), kResultNotOpen);
    EXPECT_EQ(file.SeekToEnd(), kResultNotOpen);
    EXPECT_EQ(file.Seek(0), kResultNotOpen);
    int64_t position = 0;
    EXPECT_EQ(file.GetPosition64(&position), kResultNotOpen);
    // SetSize answers with kResultBadArgument here, although 0 is a size it takes on an open file;
    // a caller cannot wait for kResultNotOpen from it.
    EXPECT_EQ(file.SetSize(0), kResultBadArgument);
    // Value-returning queries give their fixed stand-ins.
    EXPECT_EQ(file.Tell(), 17);
    EXPECT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file.GetLength(), 1);
    EXPECT_EQ(file.IsEOF(), 1);
    EXPECT_EQ(file.Close(), kResultOK);
}

TEST(FileStream, TypedValuesRoundTripInLittleEndianOrder)
{
    TempDir dir;
    std::string path = dir.File("values");
    {
        vCFile file;
        ASSERT_EQ(file.Open(path, vCFile::kModeWrite), kResultOK);
        const vCRect rect { 1, 2, 3, 4 };
        const vCRPoint rpoint { 0.5f, -2.0f };
        const float triple[3] = { 1.0f, 2.0f, 3.0f };
        // A fatal failure inside a helper leaves just that helper, so the wrapper is needed to
        // stop this test as well.
        ASSERT_NO_FATAL_FAILURE(WriteEveryScalar(file));
        EXPECT_EQ(file.WriteRect(&rect), kResultOK);
        EXPECT_EQ(file.WriteRPoint(&rpoint), kResultOK);
        EXPECT_EQ(file.WriteFloat3(triple), kResultOK);
        EXPECT_EQ(file.WriteBOM(), kResultOK);
        // The scalars take bytes 0 to 45, the rectangle 46 to 61, the point 62 to 69, the three
        // floats 70 to 81 and the mark 82 and 83, which makes 84. The offsets below rest on this
        // layout.
        EXPECT_EQ(file.Tell(), 46 + 16 + 8 + 12 + 2);
    }
    // The stream has gone out of scope by now, which commits its contents; inside the block the
    // path would not show them yet.
    Bytes bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 84u);
    // FE FF FF FF is the 32-bit value -2 with its low byte first.
    EXPECT_EQ(bytes.substr(0, 4), Bytes("\xFE\xFF\xFF\xFF", 4));
    // The 16-bit value 0xFEDC with its low byte first; the swapped read at the end of the test
    // comes back to these two bytes.
    EXPECT_EQ(bytes.substr(16, 2), Bytes("\xDC\xFE", 2));
    // The rectangle goes top, left, bottom, right.
    EXPECT_EQ(bytes.substr(46, 8), Bytes("\x02\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(bytes.substr(82, 2), Bytes("\xFF\xFE", 2));

    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
    ASSERT_NO_FATAL_FAILURE(ReadEveryScalar(file));
    vCRect rect;
    vCRPoint rpoint;
    float triple[3];
    ASSERT_EQ(file.ReadRect(&rect), kResultOK);
    ASSERT_EQ(file.ReadRPoint(&rpoint), kResultOK);
    ASSERT_EQ(file.ReadFloat3(triple), kResultOK);
    // Left is 1 and top is 2 again although top stands first on disk, so reader and writer must
    // keep to the same order of fields.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 4);
    EXPECT_EQ(rpoint.y, -2.0f);
    EXPECT_EQ(triple[2], 3.0f);
    uint16_t bom = 0;
    // The bytes FF FE read low byte first give 0xFEFF. A typed read hands the mark over as a plain
    // value and does not skip it.
    ASSERT_EQ(file.ReadUShort(&bom), kResultOK);
    EXPECT_EQ(bom, 0xFEFF);
    EXPECT_EQ(file.IsEOF(), 1);
    uint8_t uc;
    EXPECT_EQ(file.ReadUChar(&uc), kResultEndOfData);

    // Big-endian readers.
    ASSERT_EQ(file.Seek(16), kResultOK);
    uint16_t swapped = 0;
    // The bytes DC FE are taken high byte first, so the value is 0xDCFE where ReadUShort would
    // give 0xFEDC.
    ASSERT_EQ(file.ReadUShortSwapped(&swapped), kResultOK);
    EXPECT_EQ(swapped, 0xDCFE);
}

TEST(FileStream, ValuesCutOffByTheEndAreReportedAndLeaveTheDestination)
{
    TempDir dir;
    vCFile file;
    OpenWith(file, dir.File("short"), Bytes("\x01\x02\x03", 3));

    int32_t l = 77;
    // Three bytes are there and four are needed. The value must not be put together from the
    // three, so 77 stays.
    EXPECT_EQ(file.ReadLong(&l), kResultEndOfData);
    EXPECT_EQ(l, 77);
    // The position moves to the end, so a reader that ignores the result still stops.
    EXPECT_EQ(file.Tell(), 3);
    int16_t s = 5;
    EXPECT_EQ(file.ReadShort(&s), kResultEndOfData);
    EXPECT_EQ(s, 5);

    ASSERT_EQ(file.Seek(1), kResultOK);
    vCPoint point { 9, 9 };
    // From offset 1 two bytes are left, too few for a point, and neither of them may reach the
    // destination.
    EXPECT_EQ(file.ReadPoint(&point), kResultEndOfData);
    EXPECT_EQ(point.x, 9);
    ASSERT_EQ(file.Seek(1), kResultOK);
    char exact[4] = { 'a', 'b', 'c', 'd' };
    // ReadExact gives the full count or nothing: with two of four bytes available, the buffer
    // keeps "abcd".
    EXPECT_EQ(file.ReadExact(exact, 4), kResultEndOfData);
    EXPECT_EQ(Bytes(exact, 4), "abcd");

    // ReadBytes copies what there is and still succeeds; the next read is at the end.
    ASSERT_EQ(file.Seek(1), kResultOK);
    char buffer[4] = { 'w', 'x', 'y', 'z' };
    // The result does not say how many bytes came. Two were left, so y and z stay in the last two
    // places; a caller that needs all four has to use ReadExact.
    EXPECT_EQ(file.ReadBytes(buffer, 4), kResultOK);
    EXPECT_EQ(Bytes(buffer, 4), Bytes("\x02\x03yz", 4));
    EXPECT_EQ(file.ReadBytes(buffer, 4), kResultEndOfData);
    // A count of 0 asks for nothing and so succeeds, even at the end where the read before it
    // failed.
    EXPECT_EQ(file.ReadBytes(buffer, 0), kResultOK);
}

TEST(FileStream, ReadErrorsAreNotTakenForTheEnd)
{
    // A write-only file refuses reads: that is a read failure, never success or the end of the data.
    TempDir dir;
    vCFile file;
    ASSERT_EQ(file.Open(dir.File("w"), vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(file.WriteLong(42), kResultOK);
    // Puts the four written bytes ahead of the position, so the reads below cannot fail for lack
    // of data.
    ASSERT_EQ(file.Rewind(), kResultOK);
    int32_t l = 7;
    char buffer[4] = {};
    vCString line;
    EXPECT_EQ(file.ReadLong(&l), kResultReadFailure);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(file.ReadBytes(buffer, 4), kResultReadFailure);
    EXPECT_EQ(file.ReadTextLine(line), kResultReadFailure);
    EXPECT_EQ(file.ReadString(line), kResultReadFailure);
    EXPECT_EQ(file.ReadString8(line), kResultReadFailure);
    // A refused read leaves the position alone, whereas a value cut off by the end of the data
    // moves it to the end.
    EXPECT_EQ(file.Tell(), 0);
}

// Writing mode never empties the file it replaces: the old contents stay whole until a successful
// close, also when the process is stopped before it; a stream dropped without a close commits as a
// close would.
TEST(FileStream, WritingReplacesTheFileOnlyAtClose)
{
    TempDir dir;
    const std::string path = dir.File("doc");
    ASSERT_TRUE(WriteWholeFile(path, "old contents"));
    {
        vCFile file;
        ASSERT_EQ(file.Open(std::string_view(path), vCFile::kModeWrite), kResultOK);
        EXPECT_EQ(ReadWholeFile(path), "old contents");
        ASSERT_EQ(file.WriteBytes("new", 3), kResultOK);
        // Sync succeeds but does not put the new contents under the path; that step is left to
        // Close.
        EXPECT_EQ(file.Sync(), kResultOK);
        EXPECT_EQ(ReadWholeFile(path), "old contents");
        EXPECT_EQ(file.Close(), kResultOK);
        EXPECT_EQ(file.Sync(), kResultNotOpen);
    }
    EXPECT_EQ(ReadWholeFile(path), "new");

    const host::ChildOutcome outcome = host::RunInChildProcess([&] {
        vCFile file;
        if (file.Open(std::string_view(path), vCFile::kModeWrite) != kResultOK)
            return 1;
        if (file.WriteBytes("partial", 7) != kResultOK)
            return 1;
        // The process ends here, before the return, so neither Close nor the stream's destructor
        // can run and commit "partial".
        host::KillThisProcess();
        return 0;
    });
    // A failed open or write in the child would have returned 1 and counted as an exit, so this
    // also shows that the child got as far as the kill.
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(ReadWholeFile(path), "new");

    {
        vCFile file;
        ASSERT_EQ(file.Open(std::string_view(path), vCFile::kModeWrite), kResultOK);
        ASSERT_EQ(file.WriteBytes("dropped", 7), kResultOK);
    }
    EXPECT_EQ(ReadWholeFile(path), "dropped");
    // The two entries are the document and the file the killed child left behind. The parent's own
    // saves, closed or dropped, leave nothing beside the document.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
        << "the stopped save's temporary file";
}

// A disk that is full: the child may write no byte to any file (a file-size limit of 0).
TEST(FileStream, WriteFailuresOnAFullDiskAreReported)
{
    TempDir dir;
    const std::string path = dir.File("full");
    ASSERT_TRUE(WriteWholeFile(path, "old contents"));
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            vCFile file;
            EXPECT_EQ(file.Open(std::string_view(path), vCFile::kModeWrite), kResultOK);
            vCRect rect { 1, 2, 3, 4 };
            // A failed write gives the same code as a read at the end of the data, so the code
            // alone does not tell which of the two happened.
            EXPECT_EQ(file.WriteLong(1), kResultEndOfData);
            EXPECT_EQ(file.WriteDouble(1.0), kResultEndOfData);
            EXPECT_EQ(file.WriteBytes("abc", 3), kResultEndOfData);
            EXPECT_EQ(file.WriteRect(&rect), kResultEndOfData);
            EXPECT_EQ(file.WriteString(Str(u"ab"), 1), kResultEndOfData);
            // The empty string still fails with 1 as its second argument, because the line break
            // has to be written; with 0 there is no byte to write, as checked further down.
            EXPECT_EQ(file.WriteString(vCString(), 1), kResultEndOfData);
            EXPECT_EQ(file.WriteString8(Str(u"ab"), 0), kResultEndOfData);
            // Text mode sends WriteString through the 8-bit writer, so this covers a failure on
            // that route too.
            file.SetTextMode(1);
            EXPECT_EQ(file.WriteString(Str(u"ab"), 0), kResultEndOfData);
            file.SetTextMode(0);

            vCMemFile memory;
            // The limit applies to files, so filling a memory stream still works. Its 40000 bytes
            // are more than one 16384-byte piece of a copy.
            EXPECT_EQ(memory.WriteBytes(Bytes(40000, 'm').data(), 40000), kResultOK);
            EXPECT_EQ(file.WriteFromStream(&memory, 0, 40000), kResultEndOfData);
            // Makes no claim, so its size is true; it differs from the memory stream above in its
            // kind, which leads the copy along the general path.
            ClaimingStream other;
            EXPECT_EQ(other.WriteBytes(Bytes(40000, 'o').data(), 40000), kResultOK);
            EXPECT_EQ(file.WriteFromStream(&other, 0, 40000), kResultEndOfData);
            EXPECT_EQ(CopyStream(&memory, &file), kResultEndOfData);
            // Nothing failing to write is nothing to report.
            EXPECT_EQ(file.WriteBytes("abc", 0), kResultOK);
            EXPECT_EQ(file.WriteString(vCString(), 0), kResultOK);
            // The failed writes make the close fail, and the file keeps its old contents.
            EXPECT_EQ(file.Close(), kResultEndOfData);
            // Failed expectations are recorded in the child's own memory, which the parent cannot
            // see. The exit code carries them over.
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        0);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(path), "old contents");
    // The one entry is the document itself, so a close that fails must also remove its temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "the temporary file stays";
}

TEST(FileStream, UTF16StringsHaveNoTerminatorOnAFile)
{
    TempDir dir;
    std::string path = dir.File("strings");
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeUpdate), kResultOK);
    // A second argument of 1 adds CR and LF. That makes four units, hence the 8 bytes below.
    ASSERT_EQ(file.WriteString(Str(u"ab"), 1), kResultOK);
    EXPECT_EQ(file.GetLength(), 8);
    ASSERT_EQ(file.WriteString(vCString(), 0), kResultOK);
    EXPECT_EQ(file.GetLength(), 8);
    // An empty string with the line break asked for writes the CR and LF alone, the second of the
    // parts joined in the comparison below.
    ASSERT_EQ(file.WriteString(vCString(), 1), kResultOK);
    ASSERT_EQ(file.WriteString(Str(u"c\u00E9"), 0), kResultOK);
    ASSERT_EQ(file.WriteString8(Str(u"d\u00E9"), 1), kResultOK);
    // Text mode turns WriteString into 8-bit text.
    file.SetTextMode(1);
    ASSERT_EQ(file.WriteString(Str(u"e"), 1), kResultOK);
    ASSERT_EQ(file.Close(), kResultOK);
    EXPECT_EQ(ReadWholeFile(path),
        Units(u"ab\r\n") + Units(u"\r\n") + Units(u"c\u00E9") + Bytes("d\x8E\r\n", 4) + Bytes("e\r\n", 3));

    // Long 8-bit text is written whole.
    vCString longText = Str(std::u16string(5000, u'x'));
    ASSERT_EQ(file.Open(path, vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(file.WriteString8(longText, 0), kResultOK);
    // Asked before a close, so the length is that of the new contents, not of the strings still
    // standing under the path.
    EXPECT_EQ(file.GetLength(), 5000);
}

TEST(FileStream, ReadStringGivesUTF16LinesEndedByLF)
{
    TempDir dir;
    std::u16string longLine(3000, u'q');
    // A CR that is the last unit of a 2048-byte piece, its LF the first of the next.
    std::u16string beforeBoundary(1023, u'p');
    // A CR, an LF or a pair of them in either order ends a line and is given back as one LF. A
    // zero unit also ends a line but leaves nothing in the text. In the case at the piece end the
    // CR lies at bytes 2046 and 2047 and its LF at 2048 and 2049, so the first read must look into
    // the next piece to stop at 2050; stopping at 2048 would yield an extra empty line. A single
    // byte left at the end is passed over, from 4 to 5, and gives no character.
    const LineCase cases[] = {
        { "crlf", Units(u"ab\r\ncd"), { u"ab\n", u"cd" }, { 8, 12 }, 0 },
        { "lf cr pair", Units(u"ab\n\rcd"), { u"ab\n", u"cd" }, { 8, 12 }, 0 },
        { "lone cr", Units(u"ab\rcd"), { u"ab\n", u"cd" }, { 6, 10 }, 0 },
        { "zero unit", Units(std::u16string(u"ab\0cd", 5)), { u"ab", u"cd" }, { 6, 10 }, 0 },
        { "big-endian mark", Bytes("\xFE\xFF\x00\x61\x00\x0D\x00\x0A", 8), { u"a\n" }, { 8 }, 1 },
        { "little-endian mark", Bytes("\xFF\xFE\x61\x00", 4), { u"a" }, { 4 }, 0 },
        { "odd last byte", Units(u"ab") + Bytes("\x63", 1), { u"ab" }, { 5 }, 0 },
        { "long line", Units(longLine + u"\r\nz"), { longLine + u"\n", u"z" }, { 6004, 6006 }, 0 },
        { "cr at piece end", Units(beforeBoundary + u"\r\nz"), { beforeBoundary + u"\n", u"z" }, { 2050, 2052 }, 0 },
    };
    for (const LineCase& c : cases) {
        ExpectLines(dir, c, &vCFile::ReadString);
    }
}

TEST(FileStream, ReadTextLineEndsAtCR)
{
    TempDir dir;
    std::u16string longLine(3000, u'q');
    // An LF inside a long line that falls on the first unit of the second 4096-byte piece is text.
    std::u16string withLF = std::u16string(2048, u'a') + u"\nb";
    // A CR or a zero unit ends a line, and neither is kept. The LF of a pair stays unread, so the
    // first line stops at 6, and the next read skips that LF before "cd" and stops at 14. The last
    // LF alone gives an empty line up to 16. Skipping belongs to the start of a line, not of a
    // piece: the LF at byte 4096 has 2048 units of its line before it and must stay in the text.
    const LineCase cases[] = {
        { "crlf lines", Units(u"ab\r\ncd\r\n"), { u"ab", u"cd", u"" }, { 6, 14, 16 }, 0 },
        { "little-endian mark", Bytes("\xFF\xFE", 2) + Units(u"ab\r"), { u"ab" }, { 8 }, 0 },
        { "big-endian mark", Bytes("\xFE\xFF\x00\x61\x00\x0D", 6), { u"a" }, { 6 }, 1 },
        { "zero unit", Units(std::u16string(u"ab\0cd", 5)), { u"ab", u"cd" }, { 6, 10 }, 0 },
        { "long line", Units(longLine + u"\r"), { longLine }, { 6002 }, 0 },
        { "lf at piece start", Units(withLF + u"\r"), { withLF }, { 4102 }, 0 },
        { "no terminator", Units(u"ab") + Bytes("\x63", 1), { u"ab" }, { 5 }, 0 },
    };
    for (const LineCase& c : cases) {
        ExpectLines(dir, c, &vCFile::ReadTextLine);
    }
}

TEST(FileStream, ReadString8KeepsTheLineBreakUnchanged)
{
    TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::u16string> lines;
        std::vector<int64_t> positions;
    };
    // The long texts are built before the table: GCC 12 takes a string joined inside an array's
    // initialiser for a copy past the array's end (a false -Warray-bounds).
    std::string pieceEnd(1023, 'p'), longLine(3000, 'l');
    std::u16string pieceEnd16(1023, u'p'), longLine16(3000, u'l');
    // The CR is now byte 1023 and its LF byte 1024, so the pair lies across a 1024-byte line.
    pieceEnd += "\r\nz";
    // The expected text gets the CR alone, since the LF of a pair is consumed but not given back.
    pieceEnd16 += u"\r";
    longLine += "\n";
    longLine16 += u"\n";
    const Case cases[] = {
        { "crlf", Bytes("ab\r\nc", 5), { u"ab\r", u"c" }, { 4, 5 } },
        { "lfcr", Bytes("ab\n\rc", 5), { u"ab\n", u"c" }, { 4, 5 } },
        { "lone lf", Bytes("ab\nc", 4), { u"ab\n", u"c" }, { 3, 4 } },
        { "zero byte", Bytes("ab\0c\0", 5), { u"ab", u"c" }, { 3, 5 } },
        { "macroman", Bytes("\x8E\x80\r\n", 4), { u"\u00E9\u00C4\r" }, { 4 } },
        { "cr at piece end", pieceEnd, { pieceEnd16, u"z" }, { 1025, 1026 } },
        { "long line", longLine, { longLine16 }, { 3001 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCFile file;
        OpenWith(file, dir.File(c.name), c.bytes);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            vCString line = Str(u"old");
            ASSERT_EQ(file.ReadString8(line), kResultOK);
            EXPECT_EQ(Text(line), c.lines[i]);
            EXPECT_EQ(file.Tell(), c.positions[i]);
        }
        vCString line;
        EXPECT_EQ(file.ReadString8(line), kResultEndOfData);
    }

    // Text mode sends the UTF-16 readers to the 8-bit one.
    vCFile file;
    OpenWith(file, dir.File("text mode"), Bytes("ab\r\ncd", 6));
    file.SetTextMode(1);
    vCString line;
    ASSERT_EQ(file.ReadString(line), kResultOK);
    EXPECT_EQ(Text(line), u"ab\r");
    // The data ends after "cd" with no break, which still counts as a line. Read as UTF-16, these
    // two bytes would have been a single unit.
    ASSERT_EQ(file.ReadTextLine(line), kResultOK);
    EXPECT_EQ(Text(line), u"cd");
}

TEST(FileStream, PositionSizeAndTruncation)
{
    TempDir dir;
    std::string path = dir.File("size");
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeUpdate), kResultOK);
    ASSERT_EQ(file.WriteBytes("abcdef", 6), kResultOK);
    EXPECT_EQ(file.GetSize(), 6);
    // A negative offset is refused with the end-of-data code, and the position stays at 6.
    EXPECT_EQ(file.Seek(-1), kResultEndOfData);
    EXPECT_EQ(file.Tell(), 6);
    ASSERT_EQ(file.Seek(2), kResultOK);
    uint32_t low = 0;
    ASSERT_EQ(file.GetPosition(&low), kResultOK);
    EXPECT_EQ(low, 2u);
    // Writing inside the file overwrites.
    ASSERT_EQ(file.WriteBytes("XY", 2), kResultOK);
    // Cutting keeps the offset where it was; growing adds zero bytes.
    ASSERT_EQ(file.SetSize(3), kResultOK);
    // The two bytes written at offset 2 moved the position to 4, and the cut to 3 leaves it there,
    // one past the end. A position beyond the size counts as the end.
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.IsEOF(), 1);
    ASSERT_EQ(file.SetSize(5), kResultOK);
    // With 5 bytes the position 4 lies inside the file again, so the end is worked out from the
    // present size and not remembered.
    EXPECT_EQ(file.IsEOF(), 0);
    EXPECT_EQ(file.SetSize(-1), kResultBadArgument);
    ASSERT_EQ(file.SeekToEnd(), kResultOK);
    EXPECT_EQ(file.Tell(), 5);
    // A seek past the end leaves a hole that a later write fills with zeros.
    ASSERT_EQ(file.Seek(7), kResultOK);
    ASSERT_EQ(file.WriteUChar('!'), kResultOK);
    ASSERT_EQ(file.Close(), kResultOK);
    // "abXYef" was cut to "abX", grown by two zeros to 5 bytes and then written at offset 7. Bytes
    // 5 and 6 are the hole, which makes four zeros before the mark.
    EXPECT_EQ(ReadWholeFile(path), Bytes("abX\0\0\0\0!", 8));
}

TEST(FileStream, WriteFromStreamCopiesTheRangeTheSourceHolds)
{
    TempDir dir;
    Bytes data;
    for (int i = 0; i < 40000; ++i)
        data.push_back(static_cast<char>(i * 7));
    ASSERT_TRUE(WriteWholeFile(dir.File("source"), data));
    vCFile fileSource;
    ASSERT_EQ(fileSource.Open(dir.File("source"), vCFile::kModeRead), kResultOK);
    vCMemFile memorySource;
    ASSERT_EQ(memorySource.WriteBytes(data.data(), 40000), kResultOK);

    struct Case {
        int64_t offset;
        int64_t count;
        size_t expectedOffset;
        size_t expectedCount;
    };
    // The range is fitted to the source's 40000 bytes and still reported as success. From 39990
    // only 10 of the 100 bytes are left; an offset of 50000 becomes 40000 with nothing after it.
    // The expected offset has to be 40000 there, since substr throws when it starts past the end.
    const Case cases[] = {
        { 100, 35000, 100, 35000 }, // more than one 16384-byte piece
        { 39990, 100, 39990, 10 }, // the count lowered to what the source holds
        { 50000, 10, 40000, 0 }, // the offset lowered to the source's size
        { 0, 0, 0, 0 },
    };
    vCStream* sources[] = { &fileSource, &memorySource };
    int index = 0;
    for (vCStream* source : sources) {
        for (const Case& c : cases) {
            SCOPED_TRACE(index);
            // The index runs on across both sources, so the second one does not reuse the file
            // names of the first.
            std::string path = dir.File("copy" + std::to_string(index++));
            vCFile target;
            ASSERT_EQ(target.Open(path, vCFile::kModeWrite), kResultOK);
            // The leading byte shows that a copy goes in at the target's position and keeps what
            // was written before.
            ASSERT_EQ(target.WriteBytes("<", 1), kResultOK);
            EXPECT_EQ(target.WriteFromStream(source, c.offset, c.count), kResultOK);
            ASSERT_EQ(target.Close(), kResultOK);
            EXPECT_EQ(ReadWholeFile(path), "<" + data.substr(c.expectedOffset, c.expectedCount));
        }
    }

    vCFile target;
    ASSERT_EQ(target.Open(dir.File("self"), vCFile::kModeUpdate), kResultOK);
    // A stream cannot be its own source, and neither a null source nor a negative offset is fitted
    // to the range as too large an offset is.
    EXPECT_EQ(target.WriteFromStream(&target, 0, 1), kResultBadArgument);
    EXPECT_EQ(target.WriteFromStream(nullptr, 0, 1), kResultBadArgument);
    EXPECT_EQ(target.WriteFromStream(&memorySource, -1, 1), kResultBadArgument);
}

TEST(FileStream, CopyingStopsAtTheBytesTheSourceGave)
{
    // A source that claims 30000 bytes but holds 20000: only the 20000 are written, and the copy says
    // it was cut short instead of writing what the buffer held before.
    TempDir dir;
    ClaimingStream source(30000);
    ASSERT_EQ(source.WriteBytes(Bytes(20000, 's').data(), 20000), kResultOK);
    vCFile target;
    ASSERT_EQ(target.Open(dir.File("copy"), vCFile::kModeUpdate), kResultOK);
    // With pieces of 16384 bytes the second one asks for 13616 and gets 3616. Those are written
    // before the copy gives up, which makes the 20000 bytes checked below.
    EXPECT_EQ(target.WriteFromStream(&source, 0, 30000), kResultEndOfData);
    EXPECT_EQ(target.GetLength(), 20000);
}

TEST(FileStream, CopyStreamFromFileToFile)
{
    TempDir dir;
    Bytes data(600000, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so a piece of such a
    // size that was repeated or put in the wrong place would change the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    vCFile source;
    OpenWith(source, dir.File("source"), data);
    // The copy starts from the source's start wherever it stands, and lands at the target's position.
    ASSERT_EQ(source.Seek(1000), kResultOK);
    vCFile target;
    ASSERT_EQ(target.Open(dir.File("target"), vCFile::kModeUpdate), kResultOK);
    ASSERT_EQ(target.WriteBytes("head", 4), kResultOK);
    EXPECT_EQ(CopyStream(&source, &target), kResultOK);
    // The four bytes of "head" plus all 600000 of the source, although the source stood at 1000
    // when the copy began.
    EXPECT_EQ(target.Tell(), 600004);
    ASSERT_EQ(target.Close(), kResultOK);
    EXPECT_EQ(ReadWholeFile(dir.File("target")), "head" + data);

    vCFile closed;
    // The closed source has to be noticed as such: its GetSize gives 1, which would pass for a
    // real size.
    EXPECT_EQ(CopyStream(&closed, &source), kResultNotOpen);
}

TEST(FileStream, OpeningThroughPathObjects)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("a.txt"), "abc"));
    vCFile file;
    vCFRef ref(PathText(dir.File("a.txt")));
    ASSERT_EQ(file.Open(&ref, vCFile::kModeRead), kResultOK);
    EXPECT_EQ(file.GetLength(), 3);
    // The stream reports the path that the object stood for, converted back to UTF-8 for the
    // comparison.
    EXPECT_EQ(Utf8(file.Path()), dir.File("a.txt"));
    vCFRef empty;
    EXPECT_EQ(file.Open(&empty, vCFile::kModeRead), kResultBadArgument);
    EXPECT_EQ(file.Open(static_cast<const vCFPath*>(nullptr), vCFile::kModeRead), kResultBadArgument);
    vCFRef missing(PathText(dir.File("missing")));
    EXPECT_EQ(file.Open(&missing, vCFile::kModeRead), kResultCannotOpen);

    // Relative paths resolve against the application's base folders at the time of opening.
    BaseFolderApp app;
    // Set before the opens below, because the folders are looked up when a file is opened.
    app.baseFolder = PathText(dir.Path() + "/");
    app.altBaseFolder = PathText(dir.Path() + "/alt/");
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("Res/Sub")));
    ASSERT_TRUE(WriteWholeFile(dir.File("Res/Sub/b.vsf"), "bb"));
    EXPECT_EQ(vCFile::OpenAppRelative(&file, PathText("Res:Sub:b.vsf"), vCFile::kModeRead, 0), kResultOK);
    EXPECT_EQ(file.GetLength(), 2);
    // Colons and backslashes both work as separators between the folders of a relative path.
    EXPECT_EQ(vCFile::OpenAppRelative(&file, PathText("Res\\Sub\\b.vsf"), vCFile::kModeRead, 0), kResultOK);
    // The last argument picks the base folder: 0 takes baseFolder, 1 takes altBaseFolder, under
    // which there is no such file.
    EXPECT_EQ(vCFile::OpenAppRelative(&file, PathText("Res:Sub:b.vsf"), vCFile::kModeRead, 1), kResultCannotOpen);
    EXPECT_EQ(vCFile::OpenAppRelative(&file, vCString(), vCFile::kModeRead, 0), kResultBadArgument);
    EXPECT_EQ(vCFile::OpenAppRelative(nullptr, PathText("Res:Sub:b.vsf"), vCFile::kModeRead, 0), kResultBadArgument);
    vCFRelative relative(PathText("Res/Sub/b.vsf"));
    EXPECT_EQ(file.OpenRelative(&relative, vCFile::kModeUpdate), kResultOK);
    EXPECT_EQ(file.GetLength(), 2);

    // The dialogs choose nothing here, so an empty path stays refused.
    vCFRef none;
    EXPECT_EQ(vCFile::OpenWithPrompt(&file, none, nullptr, vCFile::kModeRead), kResultBadArgument);
    EXPECT_EQ(vCFile::OpenForWriting(&file, none, nullptr, vCFile::kModeWrite), kResultBadArgument);
    // The file must still be missing at this point. The OpenForWriting below creates it, so the
    // order of these calls matters.
    EXPECT_EQ(vCFile::OpenWithPrompt(&file, missing, nullptr, vCFile::kModeRead), kResultCannotOpen);
    EXPECT_EQ(vCFile::OpenWithPrompt(&file, ref, nullptr, vCFile::kModeRead), kResultOK);
    // Opening for writing creates a missing file, even in read-only mode.
    EXPECT_EQ(vCFile::OpenForWriting(&file, missing, nullptr, vCFile::kModeRead), kResultOK);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("missing")));
}

TEST(FileStream, RangesPastFourGigabytesInASparseFile)
{
    TempDir dir;
    const int64_t fourGB = int64_t { 1 } << 32;
    std::string path = dir.File("sparse");
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeUpdate), kResultOK);
    // Skipping leaves the test here, so nothing below runs without a file of the full size.
    if (file.SetSize(fourGB + 16) != kResultOK)
        GTEST_SKIP() << "the file system holds no files of 4 GB";
    EXPECT_EQ(file.GetSize(), fourGB + 16);
    // Growing the file moves its end and not the position, which stays at the start.
    EXPECT_EQ(file.Tell(), 0);
    // Marker bytes on both sides of the 4 GB line.
    ASSERT_EQ(file.Seek(fourGB - 4), kResultOK);
    ASSERT_EQ(file.WriteBytes("ABCDEFGH", 8), kResultOK);
    EXPECT_EQ(file.Tell(), fourGB + 4);
    uint32_t low = 0;
    ASSERT_EQ(file.GetPosition(&low), kResultOK);
    // GetPosition gives the low 32 bits alone: 4 GB + 4 comes back as 4. Past that line callers
    // need Tell or GetPosition64.
    EXPECT_EQ(low, 4u);
    EXPECT_EQ(file.IsEOF(), 0);
    ASSERT_EQ(file.Seek(fourGB + 12), kResultOK);
    uint32_t value = 0;
    ASSERT_EQ(file.ReadULong(&value), kResultOK);
    // The four bytes from offset 12 to 15 past the line are the file's last, so the end is reached
    // exactly and the next read finds nothing.
    EXPECT_EQ(file.IsEOF(), 1);
    EXPECT_EQ(file.ReadULong(&value), kResultEndOfData);
    ASSERT_EQ(file.Seek(fourGB + 1), kResultOK);
    char byte = 0;
    ASSERT_EQ(file.ReadBytes(&byte, 1), kResultOK);
    // The letters start 4 bytes before the line, which puts E on it and F one byte after.
    EXPECT_EQ(byte, 'F');

    // A range across the line, into a memory stream and into another file.
    vCMemFile memory;
    ASSERT_EQ(memory.WriteFromStream(&file, fourGB - 6, 12), kResultOK);
    // The 12 bytes start 6 before the line: two zeros, the eight letters, then two zeros again.
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(memory.Data()), 12), Bytes("\0\0ABCDEFGH\0\0", 12));
    vCFile target;
    ASSERT_EQ(target.Open(dir.File("range"), vCFile::kModeWrite), kResultOK);
    // The count is lowered to what is left. From 6 bytes before the line to 16 after it there are
    // 22: two zeros, eight letters and 12 more zeros.
    ASSERT_EQ(target.WriteFromStream(&file, fourGB - 6, 40000), kResultOK);
    ASSERT_EQ(target.Close(), kResultOK);
    EXPECT_EQ(ReadWholeFile(dir.File("range")), Bytes("\0\0ABCDEFGH", 10) + Bytes(12, '\0'));
}

TEST(FileStream, CreateNewRefusesALinkAndLeavesItsTargetAlone)
{
    TempDir dir;
    const std::string target = dir.File("target");
    const std::string link = dir.File("link");
    // The link points to a name that does not exist. An open that followed it would find nothing
    // there and create the target.
    std::filesystem::create_symlink(target, link);
    vCFile file;
    EXPECT_EQ(file.Open(link, vCFile::kModeCreateNew), kResultCannotOpen);
    EXPECT_FALSE(file.IsOpen());
    // exists follows links, so a false result means that no file has appeared behind this one.
    EXPECT_FALSE(std::filesystem::exists(target));
}
