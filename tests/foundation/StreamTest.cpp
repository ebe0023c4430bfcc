/*
 * Checks the in-memory stream byte by byte: typed values, raw bytes, strings, text lines,
 * rectangles, and how size, position and the block beneath them change together. Most tests build
 * a stream from literal bytes with Load, which rewinds it, run one operation, then compare the
 * result code, Tell, GetSize and the bytes that Contents copies out. Others write first, and must
 * rewind before reading because reads and writes share one position. Tables of cases hold the
 * input beside its expected outcome, so a new edge case is usually one more row. Failing calls
 * matter as much as succeeding ones: the tests fix which code comes back and whether destination,
 * size and position move.
 */
#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>

#include <tests/foundation/StreamValues.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole data from offset 0 whatever the current position is, and leaves that position
// alone, so a test can call it between reads and writes.
Bytes Contents(vCMemFile& stream)
{
    int64_t size = stream.GetSize();
    // The pointer refers to the stream's own memory, so the bytes are copied into a vector that
    // stays valid when the stream later grows.
    const unsigned char* data = stream.Data();
    return Bytes(data, data + size);
}

// A stream holding bytes, positioned at 0.
void Load(vCMemFile& stream, const Bytes& bytes)
{
    // Writing starts at the current position, so the stream has to be fresh for its contents to
    // equal the given bytes. The ASSERT macros need a function returning void, which is why
    // success is not returned.
    ASSERT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
}

// Appends no terminator: u"xy" gives exactly 4 bytes, so tests of cut-off text can use the result
// as it is.
Bytes Units(std::u16string_view text)
{
    return LittleEndianUnits<Bytes>(text);
}

// A memory stream that presents itself as another kind, so that code which takes the general path for
// streams other than memory streams can be tested without files.
class ForeignKindStream : public vCMemFile {
public:
    // The kind is a plain member set after the base constructor has run; reading and writing still
    // work on memory as before.
    ForeignKindStream() { m_nKind = kKindFile; }
};

} // namespace

TEST(MemFile, NewStreamIsEmpty)
{
    vCMemFile stream;
    // With size 0 and position 0 the stream counts as being at its end from the start.
    EXPECT_EQ(stream.Kind(), vCStream::kKindMemory);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.IsEOF(), 1);
    // The 7 is a sentinel: a read that fails must leave the caller's variable as it was.
    int32_t value = 7;
    EXPECT_EQ(stream.ReadLong(&value), kResultEndOfData);
    EXPECT_EQ(value, 7);
    // Position 0 equals the size here, so seeking to it is valid and grows nothing, while a
    // negative position is refused.
    EXPECT_EQ(stream.Seek(0), kResultOK);
    EXPECT_EQ(stream.Seek(-1), kResultBadArgument);
    ASSERT_NE(stream.Block(), nullptr);
    // The block's count is capacity, separate from the data size: 2048 elements are there although
    // GetSize gives 0.
    EXPECT_EQ(stream.Block()->GetCount(), 2048u);
}

TEST(MemFile, TypedValuesOfEveryWidthRoundTrip)
{
    vCMemFile stream;
    ASSERT_NO_FATAL_FAILURE(WriteEveryScalar(stream));
    // The widths stand in the order WriteEveryScalar writes them and add up to 46. The last 4 is
    // the bool, which takes as much room as an int32.
    const int64_t total = 4 + 1 + 2 + 8 + 1 + 2 + 4 + 8 + 4 + 8 + 4;
    EXPECT_EQ(stream.GetSize(), total);
    EXPECT_EQ(stream.Tell(), total);
    EXPECT_EQ(stream.IsEOF(), 1);

    // Little-endian on the stream: the first int32 -2 and the uint16 0xFEDC at offset 16.
    Bytes bytes = Contents(stream);
    // As a 32-bit value, -2 is 0xFFFFFFFE, so its lowest byte 0xFE comes first.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes { 0xFE, 0xFF, 0xFF, 0xFF }));
    // Offset 16 follows the int32, int8, int16, int64 and uint8: 4 + 1 + 2 + 8 + 1.
    EXPECT_EQ(bytes[16], 0xDC);
    EXPECT_EQ(bytes[17], 0xFE);

    ASSERT_EQ(stream.Rewind(), kResultOK);
    ASSERT_NO_FATAL_FAILURE(ReadEveryScalar(stream));
    uint8_t uc;
    // Reading back all values must use up all 46 bytes; one reader with a wrong width would leave
    // a byte here or fail sooner.
    EXPECT_EQ(stream.ReadUChar(&uc), kResultEndOfData);

    // Seek back into the middle and read one value again.
    ASSERT_EQ(stream.Seek(15), kResultOK);
    // Offset 15 is the uint8 0xFE, just before the uint16 checked above.
    ASSERT_EQ(stream.ReadUChar(&uc), kResultOK);
    EXPECT_EQ(uc, 0xFE);
}

TEST(MemFile, AnyNonZeroBoolReadsTrue)
{
    vCMemFile stream;
    // The first value is 0x80000000 with only its last byte set, so a reader that tested just the
    // first byte would wrongly give false.
    Load(stream, { 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0 });
    bool b = false;
    ASSERT_EQ(stream.ReadBool(&b), kResultOK);
    EXPECT_TRUE(b);
    // The variable is still true from the first read, so the false has to come from this one.
    ASSERT_EQ(stream.ReadBool(&b), kResultOK);
    EXPECT_FALSE(b);
}

// A value that the data holds only in part is an error, never a half-filled success.
TEST(MemFile, TypedReadCutOffByTheEndGives16AndLeavesDestination)
{
    // Ties one reader to the variable it fills. The lambdas capture that variable by reference, so
    // untouched sees whatever read did to it.
    struct Case {
        const char* name;
        int width;
        std::function<int32_t(vCMemFile&)> read; // reads into a sentinel, returns the result
        std::function<bool()> untouched;
    };
    // The integer sentinels consist of 0x11 bytes while the streams hold 0xAB, so even a single
    // copied byte would change them. Rows such as Short and ShortSwapped share a variable, which
    // works because no read in this test may store anything.
    int16_t s = 0x1111;
    int32_t l = 0x11111111;
    int64_t i64 = 0x1111111111111111;
    uint16_t us = 0x1111;
    uint32_t ul = 0x11111111;
    uint64_t u64 = 0x1111111111111111;
    float f = 9.0f;
    double d = 9.0;
    bool b = true;
    std::vector<Case> cases = {
        { "Short", 2, [&](vCMemFile& m) { return m.ReadShort(&s); }, [&] { return s == 0x1111; } },
        { "UShort", 2, [&](vCMemFile& m) { return m.ReadUShort(&us); }, [&] { return us == 0x1111; } },
        { "Long", 4, [&](vCMemFile& m) { return m.ReadLong(&l); }, [&] { return l == 0x11111111; } },
        { "ULong", 4, [&](vCMemFile& m) { return m.ReadULong(&ul); }, [&] { return ul == 0x11111111u; } },
        { "Float", 4, [&](vCMemFile& m) { return m.ReadFloat(&f); }, [&] { return f == 9.0f; } },
        { "Bool", 4, [&](vCMemFile& m) { return m.ReadBool(&b); }, [&] { return b; } },
        { "Int64", 8, [&](vCMemFile& m) { return m.ReadInt64(&i64); }, [&] { return i64 == 0x1111111111111111; } },
        { "UInt64", 8, [&](vCMemFile& m) { return m.ReadUInt64(&u64); }, [&] { return u64 == 0x1111111111111111ull; } },
        { "Double", 8, [&](vCMemFile& m) { return m.ReadDouble(&d); }, [&] { return d == 9.0; } },
        { "ShortSwapped", 2, [&](vCMemFile& m) { return m.ReadShortSwapped(&s); }, [&] { return s == 0x1111; } },
        { "LongSwapped", 4, [&](vCMemFile& m) { return m.ReadLongSwapped(&l); }, [&] { return l == 0x11111111; } },
        { "DoubleSwapped", 8, [&](vCMemFile& m) { return m.ReadDoubleSwapped(&d); }, [&] { return d == 9.0; } },
    };
    for (const Case& c : cases) {
        // Tries each incomplete length: a 4-byte value is offered 1, 2 and 3 bytes. Zero bytes is
        // left out here, but the second read below covers it, since it starts at the end.
        for (int have = 1; have < c.width; ++have) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(have) + " bytes");
            vCMemFile stream;
            Load(stream, Bytes(static_cast<size_t>(have), 0xAB));
            EXPECT_EQ(c.read(stream), kResultEndOfData);
            EXPECT_TRUE(c.untouched());
            // The cut-off value is consumed, so a reader that ignores the result still reaches the end.
            EXPECT_EQ(stream.Tell(), have);
            // Position and size are now equal, so a loop that runs until IsEOF ends instead of
            // retrying the same fragment.
            EXPECT_EQ(stream.IsEOF(), 1);
            EXPECT_EQ(c.read(stream), kResultEndOfData);
        }
    }
}

TEST(MemFile, ShortReadBytesCopiesWhatThereIs)
{
    vCMemFile stream;
    Load(stream, { 1, 2, 3, 4 });
    ASSERT_EQ(stream.Seek(2), kResultOK);
    // The 9s show which elements a read has written and which it has left alone.
    uint8_t out[4] = { 9, 9, 9, 9 };
    // Two bytes remain after offset 2, and asking for four still succeeds. ReadBytes does not
    // report the short count; ReadCount does.
    EXPECT_EQ(stream.ReadBytes(out, 4), kResultOK);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes { 3, 4, 9, 9 }));
    EXPECT_EQ(stream.Tell(), 4);
    // Only a read that finds nothing left reports the end. A count of zero succeeds even there,
    // and a negative count is refused.
    EXPECT_EQ(stream.ReadBytes(out, 4), kResultEndOfData);
    EXPECT_EQ(stream.ReadBytes(out, 0), kResultOK);
    EXPECT_EQ(stream.ReadBytes(out, -1), kResultBadArgument);

    // ReadExact takes all or nothing.
    ASSERT_EQ(stream.Seek(1), kResultOK);
    // Three bytes remain for a request of four. Nothing is copied, so the buffer keeps 3, 4, 9, 9,
    // yet the position still moves to the end.
    EXPECT_EQ(stream.ReadExact(out, 4), kResultEndOfData);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes { 3, 4, 9, 9 }));
    EXPECT_EQ(stream.Tell(), 4);

    // The general version that other stream kinds inherit behaves the same.
    ASSERT_EQ(stream.Seek(1), kResultOK);
    // The qualified name calls the base class version directly, on the same data.
    EXPECT_EQ(stream.vCStream::ReadExact(out, 4), kResultEndOfData);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes { 3, 4, 9, 9 }));
    EXPECT_EQ(stream.Tell(), 4);
    // The failed call above has left the position at 4, so not even one byte can be had.
    EXPECT_EQ(stream.vCStream::ReadExact(out, 1), kResultEndOfData);
    ASSERT_EQ(stream.Seek(1), kResultOK);
    // The three remaining bytes match the request exactly, which is the largest one that succeeds
    // from offset 1; the fourth element stays 9.
    EXPECT_EQ(stream.vCStream::ReadExact(out, 3), kResultOK);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes { 2, 3, 4, 9 }));
}

TEST(MemFile, WritingOverTheEndOverwritesThenGrows)
{
    vCMemFile stream;
    Load(stream, { 1, 2, 3, 4 });
    ASSERT_EQ(stream.Seek(2), kResultOK);
    const uint8_t more[4] = { 5, 6, 7, 8 };
    // Starting at offset 2 of 4, the first two bytes replace 3 and 4 and the other two extend the
    // data, giving size 2 + 4 = 6.
    ASSERT_EQ(stream.WriteBytes(more, 4), kResultOK);
    EXPECT_EQ(stream.GetSize(), 6);
    EXPECT_EQ(stream.Tell(), 6);
    EXPECT_EQ(Contents(stream), (Bytes { 1, 2, 5, 6, 7, 8 }));
    EXPECT_EQ(stream.WriteBytes(more, 0), kResultOK);
    // A negative write count does nothing and succeeds, unlike ReadBytes, which refuses one.
    EXPECT_EQ(stream.WriteBytes(more, -3), kResultOK);
    EXPECT_EQ(stream.GetSize(), 6);
}

TEST(MemFile, GrowingFillsTheNewBytesWithZeros)
{
    // The block's slack holds stale bytes; each way of growing the data must clear what it adds.
    struct Case {
        const char* name;
        std::function<int32_t(vCMemFile&)> grow;
        // Size and position expected after the call, starting from three bytes at position 0.
        int64_t size;
        int64_t position;
    };
    // Extend adds to the size, 3 + 40 = 43, and leaves the position at 0, while SetSize sets the
    // size to 40 and moves the position there. The rows with 3000 and 5000 exceed the 2048
    // elements a new block has, so the block itself must grow. The write after a seek ends at 30 +
    // 4 = 34.
    std::vector<Case> cases = {
        { "Seek past the end", [](vCMemFile& m) { return m.Seek(40); }, 40, 40 },
        { "Extend", [](vCMemFile& m) { return m.Extend(40); }, 43, 0 },
        { "SetSize", [](vCMemFile& m) { return m.SetSize(40); }, 40, 40 },
        { "SetSize past the block", [](vCMemFile& m) { return m.SetSize(5000); }, 5000, 5000 },
        { "Seek past the block", [](vCMemFile& m) { return m.Seek(3000); }, 3000, 3000 },
        { "Write after a seek",
            [](vCMemFile& m) {
                // A failed seek is returned as it is, so the row reports the first error instead
                // of writing at the wrong place.
                int32_t r = m.Seek(30);
                return r ? r : m.WriteLong(-1);
            },
            34, 34 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCMemFile stream;
        Load(stream, { 1, 2, 3 });
        // Fills the block from the end of the data to the end of its capacity. This has to come
        // after Load and before the growth; without it the slack might happen to be zero and the
        // test would prove nothing.
        std::memset(stream.Data() + 3, 0xAA, stream.Block()->GetCount() - 3);
        ASSERT_EQ(c.grow(stream), kResultOK);
        EXPECT_EQ(stream.GetSize(), c.size);
        EXPECT_EQ(stream.Tell(), c.position);
        Bytes bytes = Contents(stream);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes { 1, 2, 3 }));
        // WriteLong(-1) puts 0xFF into bytes 30 to 33, so in that row only the gap from 3 to 29
        // must be zero.
        int64_t zeroEnd = c.name == std::string("Write after a seek") ? 30 : c.size;
        // ASSERT stops at the first wrong byte; the 5000-byte row could otherwise print thousands
        // of failures.
        for (int64_t i = 3; i < zeroEnd; ++i)
            ASSERT_EQ(bytes[static_cast<size_t>(i)], 0) << "byte " << i;
    }
}

TEST(MemFile, SeekOnEmptyStreamGrowsIt)
{
    vCMemFile stream;
    // Seeking past the end is a way of growing, even from nothing: ten zero bytes appear and the
    // position stands at the new end.
    ASSERT_EQ(stream.Seek(10), kResultOK);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(Contents(stream), Bytes(10, 0));
    EXPECT_EQ(stream.IsEOF(), 1);
}

TEST(MemFile, SetSizeCutsAndShrinksTheBlock)
{
    vCMemFile stream;
    Load(stream, Bytes(100, 7));
    ASSERT_EQ(stream.Seek(50), kResultOK);
    // The position was 50 and cannot stay beyond the data, so it comes down to 0 with the size.
    ASSERT_EQ(stream.SetSize(0), kResultOK);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Tell(), 0);
    // One element stays allocated rather than none. A stream whose block has no data answers reads
    // with kResultNotOpen, as StreamWithoutDataReports17 shows, whereas this one must remain
    // usable.
    EXPECT_EQ(stream.Block()->GetCount(), 1u);
    EXPECT_EQ(stream.IsEOF(), 1);
    EXPECT_EQ(stream.SetSize(-1), kResultBadArgument);

    // The stream keeps working after being cut to nothing.
    ASSERT_EQ(stream.WriteLong(42), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    int32_t v = 0;
    ASSERT_EQ(stream.ReadLong(&v), kResultOK);
    EXPECT_EQ(v, 42);
}

// Sizes and positions near the 64-bit limits are refused without wrapping around.
TEST(MemFile, HugeSizesAndPositionsAreRefused)
{
    struct Case {
        const char* name;
        std::function<int32_t(vCMemFile&)> op;
        int32_t expected;
    };
    // Two kinds of refusal are kept apart: a negative argument gives kResultBadArgument, a size
    // too large to hold gives kResultOutOfMemory. kMaxSize + 1 is the first size above the limit.
    std::vector<Case> cases = {
        { "Seek INT64_MAX", [](vCMemFile& m) { return m.Seek(INT64_MAX); }, kResultOutOfMemory },
        { "Seek INT64_MIN", [](vCMemFile& m) { return m.Seek(INT64_MIN); }, kResultBadArgument },
        { "Seek past the block limit", [](vCMemFile& m) { return m.Seek(int64_t(1) << 33); }, kResultOutOfMemory },
        { "SetSize INT64_MAX", [](vCMemFile& m) { return m.SetSize(INT64_MAX); }, kResultOutOfMemory },
        { "SetSize max + 1", [](vCMemFile& m) { return m.SetSize(vCMemFile::kMaxSize + 1); }, kResultOutOfMemory },
        { "Extend negative", [](vCMemFile& m) { return m.Extend(-1); }, kResultBadArgument },
        { "Extend INT32_MIN", [](vCMemFile& m) { return m.Extend(INT32_MIN); }, kResultBadArgument },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCMemFile stream;
        Load(stream, { 1, 2, 3, 4 });
        // Position 2 is neither the start nor the end, so a refused call that reset or moved it
        // would show.
        ASSERT_EQ(stream.Seek(2), kResultOK);
        EXPECT_EQ(c.op(stream), c.expected);
        // A refused call must leave size, position and contents exactly as they were.
        EXPECT_EQ(stream.GetSize(), 4);
        EXPECT_EQ(stream.Tell(), 2);
        EXPECT_EQ(Contents(stream), (Bytes { 1, 2, 3, 4 }));
    }
}

TEST(MemFile, StreamWithoutDataReports17)
{
    // The block object exists but holds no memory, which differs from the null block pointer used
    // further down.
    CMemBlock empty; // no data
    vCMemFile stream(&empty);
    int32_t v = 0;
    uint8_t byte = 0;
    uint32_t position32 = 0;
    int64_t position = 0;
    vCString s;
    // Size and end-of-data queries still give plain answers; it is reading and asking for the
    // position that report kResultNotOpen.
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.IsEOF(), 1);
    EXPECT_EQ(stream.ReadLong(&v), kResultNotOpen);
    EXPECT_EQ(stream.ReadBytes(&byte, 1), kResultNotOpen);
    EXPECT_EQ(stream.ReadString(s), kResultNotOpen);
    EXPECT_EQ(stream.ReadTextLine(s), kResultNotOpen);
    EXPECT_EQ(stream.ReadString8(s), kResultNotOpen);
    EXPECT_EQ(stream.Rewind(), kResultNotOpen);
    EXPECT_EQ(stream.GetPosition(&position32), kResultNotOpen);
    EXPECT_EQ(stream.GetPosition64(&position), kResultNotOpen);
    // Seek(0) succeeds where Rewind does not, and Seek(1) is refused instead of growing the data
    // as it does on a new stream.
    EXPECT_EQ(stream.Seek(0), kResultOK);
    EXPECT_EQ(stream.Seek(1), kResultBadArgument);

    // A stream over no block at all cannot grow.
    vCMemFile none(nullptr);
    // Calls that need room report kResultOutOfMemory, while a read on the same stream reports
    // kResultNotOpen.
    EXPECT_EQ(none.Extend(1), kResultOutOfMemory);
    EXPECT_EQ(none.WriteLong(1), kResultOutOfMemory);
    EXPECT_EQ(none.SetSize(1), kResultOutOfMemory);
    EXPECT_EQ(none.ReadLong(&v), kResultNotOpen);
}

TEST(MemFile, AttachedBlockIsReadInPlaceAndLeftToItsOwner)
{
    CMemBlock block;
    // This SetSize returns 1 for success, unlike the stream's result codes. The read of 42 below
    // depends on bytes 1 to 3 being zero after this call.
    ASSERT_EQ(block.SetSize(8, 1), 1);
    block[0] = 0x2A;
    {
        // Without a size argument the whole block counts as data. The inner scope destroys the
        // stream before the block is checked at the end.
        vCMemFile stream(&block);
        EXPECT_EQ(stream.GetSize(), 8);
        EXPECT_EQ(stream.Tell(), 0);
        int32_t v = 0;
        ASSERT_EQ(stream.ReadLong(&v), kResultOK);
        EXPECT_EQ(v, 42);
        // The owner shrinks the block: the stream's size follows it down.
        ASSERT_EQ(block.SetSize(2, 0), 1);
        // The stream had 8 bytes and stood at 4; now the size is 2 and the position lies beyond
        // it. That counts as the end, and reads fail.
        EXPECT_EQ(stream.GetSize(), 2);
        EXPECT_EQ(stream.IsEOF(), 1);
        EXPECT_EQ(stream.ReadLong(&v), kResultEndOfData);
        // Writing at a position beyond the shrunk data clears the gap.
        ASSERT_EQ(stream.WriteUChar(0x55), kResultOK);
        // The write lands at position 4, not at the shrunk end, so the size becomes 4 + 1 = 5 and
        // bytes 2 and 3 are cleared.
        EXPECT_EQ(stream.GetSize(), 5);
        EXPECT_EQ(Contents(stream), (Bytes { 0x2A, 0, 0, 0, 0x55 }));
    }
    EXPECT_NE(block.GetData(), nullptr); // the stream did not free it
}

// A stream over the first bytes of a larger block ends where its data ends, not at the block's end;
// sizes outside the block are held to it.
TEST(MemFile, AttachedBlockPartEndsWhereItsDataEnds)
{
    CMemBlock block;
    ASSERT_EQ(block.SetSize(16, 1), 1);
    // Two markers on either side of the 6-byte limit used below: offset 4 may be read through the
    // stream, offset 8 may not.
    block[4] = 0x07;
    block[8] = 0x09;
    // Each pair is the size asked for and the size expected from a 16-element block: -3 is raised
    // to 0 and 40 is lowered to 16.
    for (const auto& [size, expected] :
        { std::pair { int64_t { 6 }, int64_t { 6 } }, std::pair { int64_t { 0 }, int64_t { 0 } },
            std::pair { int64_t { -3 }, int64_t { 0 } }, std::pair { int64_t { 40 }, int64_t { 16 } } }) {
        SCOPED_TRACE(size);
        vCMemFile stream(&block, size);
        EXPECT_EQ(stream.GetSize(), expected);
        EXPECT_EQ(stream.Tell(), 0);
    }
    vCMemFile stream(&block, 6);
    int32_t v = 0;
    // Uses bytes 0 to 3 and leaves two of the six, too few for the next int32. That read fails and
    // still moves the position to 6.
    ASSERT_EQ(stream.ReadLong(&v), kResultOK);
    // The value past the data's end is not read, though the block holds it.
    EXPECT_EQ(stream.ReadLong(&v), kResultEndOfData);
    EXPECT_EQ(stream.Tell(), 6);
    EXPECT_EQ(stream.IsEOF(), 1);
    uint8_t byte = 0;
    ASSERT_EQ(stream.Seek(4), kResultOK);
    ASSERT_EQ(stream.ReadUChar(&byte), kResultOK);
    EXPECT_EQ(byte, 0x07);
    EXPECT_EQ(block.GetCount(), 16u); // reading never resizes the block
}

TEST(MemFile, PositionQueries)
{
    vCMemFile stream;
    Load(stream, Bytes(10, 0));
    ASSERT_EQ(stream.Seek(7), kResultOK);
    uint32_t p32 = 0;
    int64_t p64 = 0;
    // The 32-bit and 64-bit queries must agree, and both return a result code, unlike Tell.
    ASSERT_EQ(stream.GetPosition(&p32), kResultOK);
    ASSERT_EQ(stream.GetPosition64(&p64), kResultOK);
    EXPECT_EQ(p32, 7u);
    EXPECT_EQ(p64, 7);
    ASSERT_EQ(stream.SeekToEnd(), kResultOK);
    EXPECT_EQ(stream.Tell(), 10);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    EXPECT_EQ(stream.Tell(), 0);
}

TEST(MemFile, RectanglesGoTopLeftBottomRight)
{
    vCMemFile stream;
    // Written as separate numbers, so the order in which ReadRect assigns them is checked without
    // relying on WriteRect.
    for (int32_t v : { 1, 2, 3, 4 })
        ASSERT_EQ(stream.WriteLong(v), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    vCRect rect;
    ASSERT_EQ(stream.ReadRect(&rect), kResultOK);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.bottom, 3);
    EXPECT_EQ(rect.right, 4);

    vCMemFile out;
    ASSERT_EQ(out.WriteRect(&rect), kResultOK);
    // Contents ignores the position, so the stream that was read to its end can still be compared
    // whole.
    EXPECT_EQ(Contents(out), Contents(stream));

    vCRRect frect { 10.f, 20.f, 30.f, 40.f }; // left, top, right, bottom
    vCMemFile fout;
    ASSERT_EQ(fout.WriteRRect(&frect), kResultOK);
    ASSERT_EQ(fout.Rewind(), kResultOK);
    // Reading the floats one by one shows the order in the bytes. A round trip alone would also
    // pass if writer and reader shared the same wrong order.
    float order[4];
    for (float& v : order)
        ASSERT_EQ(fout.ReadFloat(&v), kResultOK);
    // The rectangle keeps left first in memory but top first on the stream, so 10, 20, 30, 40 is
    // stored as 20, 10, 40, 30.
    EXPECT_EQ(order[0], 20.f);
    EXPECT_EQ(order[1], 10.f);
    EXPECT_EQ(order[2], 40.f);
    EXPECT_EQ(order[3], 30.f);
    ASSERT_EQ(fout.Rewind(), kResultOK);
    vCRRect back;
    ASSERT_EQ(fout.ReadRRect(&back), kResultOK);
    EXPECT_EQ(back, frect);
}

TEST(MemFile, CompoundValuesRoundTripAndFailWhole)
{
    vCMemFile stream;
    vCPoint point { -5, 6 };
    vCRPoint rpoint { 0.5f, -1.5f };
    int32_t longs[3] = { 7, 8, 9 };
    float floats[3] = { 1.f, 2.f, 3.f };
    ASSERT_EQ(stream.WritePoint(&point), kResultOK);
    ASSERT_EQ(stream.WriteRPoint(&rpoint), kResultOK);
    ASSERT_EQ(stream.WriteLong3(longs), kResultOK);
    ASSERT_EQ(stream.WriteFloat3(floats), kResultOK);
    // Two points of two 4-byte numbers and two triples of 4-byte numbers: 40 bytes with no padding
    // between them.
    EXPECT_EQ(stream.GetSize(), 8 + 8 + 12 + 12);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    vCPoint p;
    vCRPoint rp;
    int32_t l3[3];
    float f3[3];
    ASSERT_EQ(stream.ReadPoint(&p), kResultOK);
    ASSERT_EQ(stream.ReadRPoint(&rp), kResultOK);
    ASSERT_EQ(stream.ReadLong3(l3), kResultOK);
    ASSERT_EQ(stream.ReadFloat3(f3), kResultOK);
    EXPECT_EQ(p, point);
    EXPECT_EQ(rp, rpoint);
    EXPECT_EQ(std::memcmp(l3, longs, sizeof longs), 0);
    EXPECT_EQ(std::memcmp(f3, floats, sizeof floats), 0);

    // Three whole int32 values and a cut fourth: the rectangle is not touched.
    vCMemFile cut;
    // 14 bytes are 3 * 4 + 2. A reader that stored each member as it went would have changed three
    // of the 9s before failing.
    Load(cut, Bytes(14, 1));
    vCRect rect { 9, 9, 9, 9 };
    EXPECT_EQ(cut.ReadRect(&rect), kResultEndOfData);
    EXPECT_EQ(rect, (vCRect { 9, 9, 9, 9 }));
}

TEST(MemFile, SwappedReadersReverseTheBytes)
{
    vCMemFile stream;
    // Each value stands with its highest byte first. Read without swapping, the first four bytes
    // would give 0x00010000, or 65536, instead of 256.
    Load(stream,
        { 0x00, 0x00, 0x01, 0x00, // long 256
            0x01, 0x02, // short 0x0102
            0xFF, 0xFE, // ushort 0xFFFE
            0x80, 0x00, 0x00, 0x01, // ulong
            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // int64
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, // uint64
            0x3F, 0xC0, 0x00, 0x00, // float 1.5
            0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }); // double -2.5
    int32_t l;
    int16_t s;
    uint16_t us;
    uint32_t ul;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    ASSERT_EQ(stream.ReadLongSwapped(&l), kResultOK);
    ASSERT_EQ(stream.ReadShortSwapped(&s), kResultOK);
    ASSERT_EQ(stream.ReadUShortSwapped(&us), kResultOK);
    ASSERT_EQ(stream.ReadULongSwapped(&ul), kResultOK);
    ASSERT_EQ(stream.ReadInt64Swapped(&i64), kResultOK);
    ASSERT_EQ(stream.ReadUInt64Swapped(&u64), kResultOK);
    ASSERT_EQ(stream.ReadFloatSwapped(&f), kResultOK);
    ASSERT_EQ(stream.ReadDoubleSwapped(&d), kResultOK);
    EXPECT_EQ(l, 256);
    EXPECT_EQ(s, 0x0102);
    EXPECT_EQ(us, 0xFFFE);
    EXPECT_EQ(ul, 0x80000001u);
    EXPECT_EQ(i64, 0x0102030405060708);
    EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.5);
    // The eight reads use 4 + 2 + 2 + 4 + 8 + 8 + 4 + 8 = 40 bytes, all there are, so one more
    // must find the end.
    EXPECT_EQ(stream.ReadLongSwapped(&l), kResultEndOfData);
}

TEST(MemFile, WriteStringByteCounts)
{
    struct Case {
        const char16_t* text;
        int32_t newline;
        int32_t textMode;
        Bytes expected;
    };
    // An empty string without a newline writes nothing, not even a terminator, so it leaves no
    // trace for a reader. With a newline it writes CR, LF and the terminator, 6 bytes. The
    // terminator comes after the line break: u"ab" with a newline is 5 units, 10 bytes.
    const Case cases[] = {
        { u"", 0, 0, {} },
        { u"", 1, 0, { 0x0D, 0, 0x0A, 0, 0, 0 } },
        { u"ab", 0, 0, { 'a', 0, 'b', 0, 0, 0 } },
        { u"ab", 1, 0, { 'a', 0, 'b', 0, 0x0D, 0, 0x0A, 0, 0, 0 } },
        { u"\u20AC", 0, 0, { 0xAC, 0x20, 0, 0 } },
        // Text mode forwards to the 8-bit writer.
        { u"ab", 1, 1, { 'a', 'b', 0x0D, 0x0A, 0 } },
        { u"", 0, 1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "newline " << c.newline << " textMode " << c.textMode);
        vCMemFile stream;
        // The mode has to be set before writing, because it decides whether a character takes one
        // byte or two.
        stream.SetTextMode(c.textMode);
        ASSERT_EQ(stream.WriteString(vCString(c.text), c.newline), kResultOK);
        EXPECT_EQ(Contents(stream), c.expected);
    }
}

TEST(MemFile, WriteString8Bytes)
{
    struct Case {
        const char16_t* text;
        int32_t newline;
        Bytes expected;
    };
    // The same rules as for WriteString, with one byte per character: the empty text without a
    // newline again writes nothing.
    const Case cases[] = {
        { u"", 0, {} }, { u"", 1, { 0x0D, 0x0A, 0 } }, { u"ab", 0, { 'a', 'b', 0 } },
        { u"ab", 1, { 'a', 'b', 0x0D, 0x0A, 0 } }, { u"\u00E9", 0, { 0x8E, 0 } }, // MacRoman e acute
    };
    for (const Case& c : cases) {
        vCMemFile stream;
        ASSERT_EQ(stream.WriteString8(vCString(c.text), c.newline), kResultOK);
        EXPECT_EQ(Contents(stream), c.expected);
    }
}

TEST(MemFile, ReadString8)
{
    struct Case {
        Bytes bytes;
        std::u16string first;
        int64_t positionAfter;
    };
    // A CR LF or LF CR pair before the terminator becomes a single "\n", but a lone CR is kept.
    // The position counts the terminator too: 'a', 'b', CR, LF, 0 ends at 5. Missing a terminator
    // is no error here, unlike in ReadString.
    const Case cases[] = {
        { { 'a', 'b', 0x0D, 0x0A, 0 }, u"ab\n", 5 },
        { { 'a', 'b', 0x0A, 0x0D, 0, 'x' }, u"ab\n", 5 },
        { { 'a', 'b', 0x0D, 0 }, u"ab\r", 4 },
        { { 0x0D, 0x0A, 0 }, u"\n", 3 },
        { { 'a', 'b' }, u"ab", 2 }, // no terminator: the rest of the data
        { { 0, 'a' }, u"", 1 },
        { { 0x8E, 0 }, u"\u00E9", 2 },
    };
    for (const Case& c : cases) {
        vCMemFile stream;
        Load(stream, c.bytes);
        // Old text in the string shows that the result replaces it, also when the result is empty.
        vCString s(u"old");
        ASSERT_EQ(stream.ReadString8(s), kResultOK);
        EXPECT_EQ(Text(s), c.first);
        EXPECT_EQ(stream.Tell(), c.positionAfter);
    }
    vCMemFile empty;
    vCString s;
    // No data at all is the end, whereas a single 0 byte is an empty string read with success.
    EXPECT_EQ(empty.ReadString8(s), kResultEndOfData);
}

TEST(MemFile, ReadStringUpToTheTerminator)
{
    vCMemFile stream;
    ASSERT_EQ(stream.WriteString(vCString(u"ab"), 0), kResultOK);
    ASSERT_EQ(stream.WriteString(vCString(u"cd"), 1), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    vCString s;
    ASSERT_EQ(stream.ReadString(s), kResultOK);
    EXPECT_EQ(Text(s), u"ab");
    // Two characters and the terminator are 3 units, 6 bytes, so the next read starts at u"cd".
    EXPECT_EQ(stream.Tell(), 6);
    ASSERT_EQ(stream.ReadString(s), kResultOK);
    EXPECT_EQ(Text(s), u"cd\r\n"); // no line-break handling
    EXPECT_EQ(stream.ReadString(s), kResultEndOfData);

    // No terminator before the end (an odd last byte included): the units so far, the end, 16.
    vCMemFile cut;
    // Makes 5 bytes: two whole units and half of a third, with no terminator.
    Bytes bytes = Units(u"xy");
    bytes.push_back('z');
    Load(cut, bytes);
    // Here the string is filled although the result is an error, so a caller that drops the text
    // on failure loses the last piece.
    EXPECT_EQ(cut.ReadString(s), kResultEndOfData);
    EXPECT_EQ(Text(s), u"xy");
    EXPECT_EQ(cut.IsEOF(), 1);
    EXPECT_EQ(cut.ReadString(s), kResultEndOfData);
}

TEST(MemFile, ReadTextLine)
{
    struct Case {
        const char* name;
        Bytes bytes;
        // The lines that successive calls should return; a "\n" at the end of one shows that a
        // line break was found.
        std::vector<std::u16string> lines;
        // The byte position after each line, including its break, any byte-order mark and any 0
        // unit that ended it.
        std::vector<int64_t> positions;
        // The swap flag expected once all lines are read; a big-endian mark sets it and it stays
        // set for later lines.
        int32_t swapAfter;
    };
    // In u"ab\r\ncd" the first line takes 4 units, 8 bytes, and the second ends at 12. CR LF and
    // LF CR count as one break, but CR CR as two, so an empty line lies between them. A 0 unit
    // ends a line without adding "\n". That row gives the length 5 because the literal would
    // otherwise stop at the 0. A mark is consumed but not returned, and an odd last byte is
    // skipped with the line before it.
    const Case cases[] = {
        { "CR LF", Units(u"ab\r\ncd"), { u"ab\n", u"cd" }, { 8, 12 }, 0 },
        { "LF CR", Units(u"ab\n\rcd\n\r"), { u"ab\n", u"cd\n" }, { 8, 16 }, 0 },
        { "lone CR", Units(u"ab\rcd"), { u"ab\n", u"cd" }, { 6, 10 }, 0 },
        { "lone LF", Units(u"ab\ncd"), { u"ab\n", u"cd" }, { 6, 10 }, 0 },
        { "CR CR", Units(u"a\r\rb"), { u"a\n", u"\n", u"b" }, { 4, 6, 8 }, 0 },
        { "CR at the end", Units(u"ab\r"), { u"ab\n" }, { 6 }, 0 },
        { "0 unit", Units(std::u16string(u"ab\0cd", 5)), { u"ab", u"cd" }, { 6, 10 }, 0 },
        { "big-endian mark", { 0xFE, 0xFF, 0x00, 0x61, 0x00, 0x0D, 0x00, 0x0A }, { u"a\n" }, { 8 }, 1 },
        { "little-endian mark", { 0xFF, 0xFE, 0x61, 0x00, 0x0D, 0x00, 0x0A, 0x00 }, { u"a\n" }, { 8 }, 0 },
        { "mark then swapped lines", { 0xFE, 0xFF, 0x00, 0x61, 0x00, 0x0A, 0x00, 0x62 }, { u"a\n", u"b" }, { 6, 8 },
            1 },
        { "odd last byte", { 'a', 0, 'b' }, { u"a" }, { 3 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCMemFile stream;
        Load(stream, c.bytes);
        vCString line;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            ASSERT_EQ(stream.ReadTextLine(line), kResultOK) << "line " << i;
            EXPECT_EQ(Text(line), c.lines[i]) << "line " << i;
            EXPECT_EQ(stream.Tell(), c.positions[i]) << "line " << i;
        }
        // A break at the very end opens no further line: u"ab\r" gives one line and then the end.
        EXPECT_EQ(stream.ReadTextLine(line), kResultEndOfData);
        EXPECT_EQ(stream.SwapUTF16(), c.swapAfter);
    }
}

TEST(MemFile, ReadTextLineKeepsLongLinesWhole)
{
    // The line is 3000 characters long and cycles through the alphabet, so the comparison covers
    // order as well as length.
    std::u16string longLine;
    for (int i = 0; i < 3000; ++i)
        longLine.push_back(static_cast<char16_t>(u'a' + i % 26));
    vCMemFile stream;
    Load(stream, Units(longLine + u"\r\nnext"));
    vCString line;
    ASSERT_EQ(stream.ReadTextLine(line), kResultOK);
    EXPECT_EQ(Text(line), longLine + u"\n");
    // 3000 letters plus CR and LF are 3002 units of two bytes, so the position is 6004.
    EXPECT_EQ(stream.Tell(), 3002 * 2);
    ASSERT_EQ(stream.ReadTextLine(line), kResultOK);
    EXPECT_EQ(Text(line), u"next");
}

TEST(MemFile, TextModeLineReadersUse8BitText)
{
    vCMemFile stream;
    stream.SetTextMode(1);
    Load(stream, { 'a', 'b', 0x0D, 0x0A, 0, 'c', 0 });
    vCString s;
    // In text mode this call also consumes the 0 after the line break. Had it stopped before that
    // byte, the next read would return an empty string instead of u"c".
    ASSERT_EQ(stream.ReadTextLine(s), kResultOK);
    EXPECT_EQ(Text(s), u"ab\n");
    ASSERT_EQ(stream.ReadString(s), kResultOK);
    EXPECT_EQ(Text(s), u"c");
}

TEST(MemFile, WriteBOM)
{
    vCMemFile stream;
    // These are the same two bytes that ReadTextLine accepts as the little-endian mark, after
    // which it reads without swapping.
    ASSERT_EQ(stream.WriteBOM(), kResultOK);
    EXPECT_EQ(Contents(stream), (Bytes { 0xFF, 0xFE }));
}

TEST(MemFile, WriteFromStreamLowersOffsetAndCount)
{
    struct Case {
        int64_t offset;
        int64_t count;
        Bytes expected;
        int32_t result;
    };
    // Offset 3 with count 100 is lowered to the 7 bytes left. For offset 8 with INT64_MAX, adding
    // the two would overflow, so the count has to be held to the data some other way. An offset at
    // or past the end copies nothing and succeeds; negative values are refused.
    const Case cases[] = {
        { 0, 5, { 0, 1, 2, 3, 4 }, kResultOK },
        { 3, 100, { 3, 4, 5, 6, 7, 8, 9 }, kResultOK },
        { 8, INT64_MAX, { 8, 9 }, kResultOK },
        { 10, 5, {}, kResultOK },
        { INT64_MAX, INT64_MAX, {}, kResultOK },
        { 2, 0, {}, kResultOK },
        { -1, 3, {}, kResultBadArgument },
        { 0, -1, {}, kResultBadArgument },
    };
    // Each source byte equals its own offset, so the expected bytes in the table can be read as
    // offsets.
    Bytes source;
    for (uint8_t i = 0; i < 10; ++i)
        source.push_back(i);
    // Runs the whole table twice, since a source of another kind is copied by the general path and
    // must give the same results.
    for (bool foreign : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                << (foreign ? "other kind" : "memory") << " offset " << c.offset << " count " << c.count);
            vCMemFile memorySource;
            ForeignKindStream foreignSource;
            vCMemFile& from = foreign ? foreignSource : memorySource;
            Load(from, source);
            vCMemFile target;
            // The marker shows that copying starts at the target's position and keeps what stands
            // before it. In the refused cases it must be the only byte.
            ASSERT_EQ(target.WriteUChar(0xEE), kResultOK);
            EXPECT_EQ(target.WriteFromStream(&from, c.offset, c.count), c.result);
            Bytes expected { 0xEE };
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(Contents(target), expected);
        }
    }

    // A copy larger than the 1024-byte pieces of the general path.
    ForeignKindStream big;
    Bytes pattern;
    for (int i = 0; i < 3000; ++i)
        pattern.push_back(static_cast<uint8_t>(i * 7));
    Load(big, pattern);
    vCMemFile target;
    // 2500 bytes need two full pieces of 1024 and a last one of 452, and the start at 100 is not
    // on a piece boundary.
    ASSERT_EQ(target.WriteFromStream(&big, 100, 2500), kResultOK);
    EXPECT_EQ(Contents(target), Bytes(pattern.begin() + 100, pattern.begin() + 2600));

    vCMemFile self;
    Load(self, { 1, 2 });
    // Source and target may not be the same stream, and a null source is refused with the same
    // code.
    EXPECT_EQ(self.WriteFromStream(&self, 0, 2), kResultBadArgument);
    EXPECT_EQ(self.WriteFromStream(nullptr, 0, 2), kResultBadArgument);
}

TEST(MemFile, CopyToMemFile)
{
    struct Case {
        int32_t fromCurrent;
        int32_t count;
        Bytes expected;
        int64_t targetPosition;
    };
    // With fromCurrent 0 the copy starts at offset 0, with 1 at the source's position 2. A count
    // of -1 takes everything from there on. The target ends at position 2 in each row, whichever
    // part was copied.
    const Case cases[] = {
        { 0, -1, { 1, 2, 3, 4, 5, 6 }, 2 },
        { 1, -1, { 3, 4, 5, 6 }, 2 },
        { 1, 2, { 3, 4 }, 2 },
        { 0, 1, { 1 }, 2 }, // the target then grows to reach the position
        { 1, 100, { 3, 4, 5, 6 }, 2 }, // a count beyond the data is lowered
        { 0, 0, {}, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fromCurrent " << c.fromCurrent << " count " << c.count);
        vCMemFile source;
        Load(source, { 1, 2, 3, 4, 5, 6 });
        ASSERT_EQ(source.Seek(2), kResultOK);
        vCMemFile target;
        Load(target, Bytes(5000, 9)); // replaced, not appended to
        ASSERT_EQ(source.CopyToMemFile(&target, c.fromCurrent, c.count), kResultOK);
        Bytes expected = c.expected;
        // When fewer than 2 bytes are copied, reaching position 2 adds zeros: one copied byte 1
        // becomes 1, 0, and a count of zero leaves 0, 0.
        if (expected.size() < 2)
            expected.resize(2, 0);
        EXPECT_EQ(Contents(target), expected);
        EXPECT_EQ(target.Tell(), c.targetPosition);
        // Copying from the start must not disturb the source's own position.
        EXPECT_EQ(source.Tell(), 2);
    }
    vCMemFile source;
    EXPECT_EQ(source.CopyToMemFile(&source, 0, -1), kResultBadArgument);
    EXPECT_EQ(source.CopyToMemFile(nullptr, 0, -1), kResultBadArgument);
}

TEST(MemFile, ReadCountReportsWhatWasConsumed)
{
    vCMemFile stream;
    Load(stream, { 1, 2, 3 });
    uint8_t out[8];
    int32_t count = -1;
    // Asking for 8 with 3 left succeeds and reports 3. The starting value -1 shows that the call
    // really sets the count.
    EXPECT_EQ(stream.ReadCount(out, 8, &count), kResultOK);
    EXPECT_EQ(count, 3);
    // ReadBytes would return kResultEndOfData here; callers of ReadCount must look for a count of
    // 0 instead.
    EXPECT_EQ(stream.ReadCount(out, 8, &count), kResultOK); // at the end: still 0
    EXPECT_EQ(count, 0);
}
