/*
 * Checks the chunk layout byte by byte: a 32-bit tag, a 64-bit payload size, then the payload.
 * Chunks are written to a memory stream and compared with hand-built bytes, or hand-built and
 * damaged bytes are given to the header reader. Groups are chunks whose payload is further chunks;
 * their size is filled in when they are closed, so Begin and End calls must pair up, innermost
 * first. SkipAll stands in for a reader that knows no tags and must still land exactly on chunk
 * boundaries.
 */
#include <foundation/TaggedChunk.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies from the start of the stream up to its size, whatever the current position is, so it can
// be called between writes without a rewind.
Bytes Contents(vCMemFile& stream)
{
    const unsigned char* data = stream.Data();
    return Bytes(data, data + stream.GetSize());
}

// The fields are copied in the host's byte order, which equals the expected file order on a
// little-endian machine. The size is signed so that tests can build headers with negative sizes.
Bytes Header(uint32_t tag, int64_t size)
{
    Bytes bytes(12);
    std::memcpy(bytes.data(), &tag, 4);
    std::memcpy(bytes.data() + 4, &size, 8);
    return bytes;
}

// Takes the first part by value, so the caller's bytes stay unchanged and a temporary header can
// be passed directly.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Walks a run of chunks up to limit as a reader that knows none of the tags does, collecting the tags.
int32_t SkipAll(vCStream& stream, int64_t limit, std::vector<uint32_t>* tags)
{
    // The limit is an absolute stream position, not a length. With kNoChunkLimit the stream's size
    // ends the walk; with a group's end the walk stops before the chunks that follow the group.
    while (stream.Tell() < std::min(limit, stream.GetSize())) {
        ChunkHeader header;
        // A refused header must end the walk at once, because there is no valid end to skip to.
        // Its tag is not collected.
        if (int32_t result = ReadChunkHeader(&stream, &header, limit))
            return result;
        tags->push_back(header.tag);
        if (int32_t result = SkipChunk(&stream, header))
            return result;
    }
    return kResultOK;
}

} // namespace

TEST(TaggedChunk, WritersProduceExactBytes)
{
    struct Case {
        const char* name;
        std::function<int32_t(vCStream*)> write;
        Bytes expected;
    };
    const uint8_t raw[3] = { 0xA1, 0xA2, 0xA3 };
    // Multi-character tags hold their first character in the highest byte, so 'lght' appears in
    // the stream as t, h, g, l. A string's payload is its 16-bit units, then CR, LF and a zero
    // unit: "ab" gives (2 + 3) * 2 = 10 bytes and an empty string 6.
    const std::vector<Case> cases = {
        { "Long 'lght' 5", [](vCStream* s) { return WriteLongChunk(s, 'lght', 5); },
            { 0x74, 0x68, 0x67, 0x6C, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0 } },
        { "Float", [](vCStream* s) { return WriteFloatChunk(s, 'flot', 1.0f); },
            Concat(Header('flot', 4), { 0x00, 0x00, 0x80, 0x3F }) },
        { "Int64", [](vCStream* s) { return WriteInt64Chunk(s, 'i64 ', -2); },
            Concat(Header('i64 ', 8), { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "ULong", [](vCStream* s) { return WriteULongChunk(s, 'ulng', 0x80000001u); },
            Concat(Header('ulng', 4), { 0x01, 0x00, 0x00, 0x80 }) },
        { "UInt64", [](vCStream* s) { return WriteUInt64Chunk(s, 'u64 ', 0x0102030405060708ull); },
            Concat(Header('u64 ', 8), { 8, 7, 6, 5, 4, 3, 2, 1 }) },
        { "Point",
            [](vCStream* s) {
                return WritePointChunk(s, 'pnt ', vCPoint { 1, -1 });
            },
            Concat(Header('pnt ', 8), { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "RPoint",
            [](vCStream* s) {
                return WriteRPointChunk(s, 'rpnt', vCRPoint { 1.0f, 2.0f });
            },
            Concat(Header('rpnt', 8), { 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40 }) },
        { "Float3",
            [](vCStream* s) {
                return WriteFloat3Chunk(s, 'flt3', C3RPoint { 1.0f, 2.0f, -1.0f });
            },
            Concat(Header('flt3', 12), { 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0xBF }) },
        { "Bytes", [&](vCStream* s) { return WriteBytesChunk(s, 'byts', raw, 3); },
            Concat(Header('byts', 3), { 0xA1, 0xA2, 0xA3 }) },
        { "Bytes, none", [&](vCStream* s) { return WriteBytesChunk(s, 'byts', raw, 0); }, Header('byts', 0) },
        { "String ab", [](vCStream* s) { return WriteStringChunk(s, 'strg', vCString(u"ab")); },
            Concat(Header('strg', 10), { 'a', 0, 'b', 0, 0x0D, 0, 0x0A, 0, 0, 0 }) },
        { "String empty", [](vCStream* s) { return WriteStringChunk(s, 'strg', vCString()); },
            Concat(Header('strg', 6), { 0x0D, 0, 0x0A, 0, 0, 0 }) },
        // A tag whose first character has the top bit set is written as the same 32-bit pattern.
        { "High tag", [](vCStream* s) { return WriteLongChunk(s, 0xFF003081u, 0); },
            { 0x81, 0x30, 0x00, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCMemFile stream;
        ASSERT_EQ(c.write(&stream), kResultOK);
        EXPECT_EQ(Contents(stream), c.expected);
        // The size field always equals the payload that follows.
        int64_t size = 0;
        // The temporary copy lives until the end of this statement, so the pointer into it is
        // still valid while the size is read from offset 4, just after the tag.
        std::memcpy(&size, Contents(stream).data() + 4, 8);
        EXPECT_EQ(size, stream.GetSize() - 12);
        // The same writer is run again without a stream and must report the bad argument instead
        // of crashing.
        EXPECT_EQ(c.write(nullptr), kResultBadArgument);
    }
}

TEST(TaggedChunk, StringChunkSizeMatchesPayloadInTextMode)
{
    struct Case {
        const char16_t* text;
        int64_t size;
    };
    // In text mode a character takes one byte, and CR, LF and the terminator add three: "ab" gives
    // 5. The accented text gives 3 + 3 = 6, which shows that each é is a single byte here and not
    // a two-byte UTF-8 sequence.
    const Case cases[] = { { u"ab", 5 }, { u"", 3 }, { u"\u00E9t\u00E9", 6 } };
    for (const Case& c : cases) {
        vCMemFile stream;
        stream.SetTextMode(1);
        ASSERT_EQ(WriteStringChunk(&stream, 'strg', vCString(c.text)), kResultOK);
        Bytes bytes = Contents(stream);
        int64_t size = 0;
        std::memcpy(&size, bytes.data() + 4, 8);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(stream.GetSize(), 12 + c.size);
    }
}

TEST(TaggedChunk, BytesChunkRefusesNullDataAndNegativeCount)
{
    vCMemFile stream;
    const uint8_t raw[1] = { 0 };
    // Null data is refused even for a count of zero, whereas a valid pointer with zero bytes
    // writes an empty chunk.
    EXPECT_EQ(WriteBytesChunk(&stream, 'byts', nullptr, 0), kResultBadArgument);
    EXPECT_EQ(WriteBytesChunk(&stream, 'byts', raw, -1), kResultBadArgument);
    // A refusal must come before the header is written, or a stray header would remain in the
    // stream.
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(TaggedChunk, GroupSizeIsPatchedAndUnknownReaderLandsAfterIt)
{
    vCMemFile stream;
    ASSERT_EQ(WriteLongChunk(&stream, 'head', 1), kResultOK);
    int64_t sizeField = -1;
    ASSERT_EQ(BeginGroupChunk(&stream, 'grup', &sizeField), kResultOK);
    // The 'head' chunk takes 12 + 4 = 16 bytes and the group's tag another 4, so the size field
    // starts at offset 20.
    EXPECT_EQ(sizeField, 16 + 4);
    ASSERT_EQ(WriteLongChunk(&stream, 'in1 ', 7), kResultOK); // 16 bytes
    ASSERT_EQ(WriteFloat3Chunk(&stream, 'in2 ', C3RPoint { 1, 2, 3 }), kResultOK); // 24 bytes
    ASSERT_EQ(EndGroupChunk(&stream, sizeField), kResultOK);
    // Patching the size moves back into the stream, so the position must be at the end again or
    // the 'tail' chunk would overwrite the group.
    EXPECT_EQ(stream.Tell(), stream.GetSize());
    ASSERT_EQ(WriteLongChunk(&stream, 'tail', 2), kResultOK);

    Bytes bytes = Contents(stream);
    int64_t groupSize = 0;
    std::memcpy(&groupSize, bytes.data() + sizeField, 8);
    EXPECT_EQ(groupSize, 40);

    // Top level: three chunks, the group skipped whole.
    ASSERT_EQ(stream.Rewind(), kResultOK);
    std::vector<uint32_t> tags;
    ASSERT_EQ(SkipAll(stream, kNoChunkLimit, &tags), kResultOK);
    EXPECT_EQ(tags, (std::vector<uint32_t> { 'head', 'grup', 'tail' }));
    EXPECT_EQ(stream.Tell(), stream.GetSize());

    // Inside the group: its two chunks, and the reader ends exactly at the group's end.
    ASSERT_EQ(stream.Seek(16), kResultOK);
    ChunkHeader group;
    ASSERT_EQ(ReadChunkHeader(&stream, &group), kResultOK);
    EXPECT_EQ(group.tag, static_cast<uint32_t>('grup'));
    EXPECT_EQ(group.end, 16 + 12 + 40);
    // SkipAll appends to the vector, so the top-level tags have to go first.
    tags.clear();
    ASSERT_EQ(SkipAll(stream, group.end, &tags), kResultOK);
    EXPECT_EQ(tags, (std::vector<uint32_t> { 'in1 ', 'in2 ' }));
    EXPECT_EQ(stream.Tell(), group.end);
}

TEST(TaggedChunk, NestedGroups)
{
    vCMemFile stream;
    int64_t outer = 0;
    int64_t inner = 0;
    ASSERT_EQ(BeginGroupChunk(&stream, 'outr', &outer), kResultOK);
    ASSERT_EQ(BeginGroupChunk(&stream, 'innr', &inner), kResultOK);
    ASSERT_EQ(WriteLongChunk(&stream, 'leaf', 3), kResultOK);
    // The inner group is closed before the outer one, and both end at the same offset because
    // closing a group adds no bytes.
    ASSERT_EQ(EndGroupChunk(&stream, inner), kResultOK);
    ASSERT_EQ(EndGroupChunk(&stream, outer), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    ChunkHeader o;
    ChunkHeader i;
    ChunkHeader leaf;
    ASSERT_EQ(ReadChunkHeader(&stream, &o), kResultOK);
    // The outer payload is the inner header, 12 bytes, plus the whole leaf chunk, 12 + 4 = 16.
    EXPECT_EQ(o.size, 12 + 16);
    // The parent's end is passed as the limit, so a child that claims to reach past its group
    // would be refused.
    ASSERT_EQ(ReadChunkHeader(&stream, &i, o.end), kResultOK);
    EXPECT_EQ(i.size, 16);
    ASSERT_EQ(ReadChunkHeader(&stream, &leaf, i.end), kResultOK);
    int32_t value = 0;
    ASSERT_EQ(stream.ReadLong(&value), kResultOK);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(leaf.end, o.end);
    // After the leaf value the position is the end of the data, offset 40, where there is no size
    // field to patch.
    EXPECT_EQ(EndGroupChunk(&stream, stream.Tell()), kResultBadArgument);
}

// Sizes read from a file are checked against the data and the enclosing group before use.
TEST(TaggedChunk, BadSizesAreRefused)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t limit;
        int32_t expected;
    };
    // The limit of 15 is one byte short of the 16 that the chunk needs, and the limit of 8 cuts
    // into the 12-byte header. For the wrapping case, INT64_MAX - 11 + 12 exceeds the largest
    // value by one, so a plain sum of start, header and size would overflow.
    const Case cases[] = {
        { "fits exactly", Concat(Header('ok  ', 4), { 1, 2, 3, 4 }), kNoChunkLimit, kResultOK },
        { "empty payload", Header('ok  ', 0), kNoChunkLimit, kResultOK },
        { "negative size", Concat(Header('neg ', -1), { 1, 2, 3, 4 }), kNoChunkLimit, kResultEndOfData },
        { "most negative size", Header('neg ', INT64_MIN), kNoChunkLimit, kResultEndOfData },
        { "past the end of the data", Concat(Header('long', 5), { 1, 2, 3, 4 }), kNoChunkLimit, kResultEndOfData },
        { "largest size", Header('huge', INT64_MAX), kNoChunkLimit, kResultEndOfData },
        { "size that wraps with the header", Header('wrap', INT64_MAX - 11), kNoChunkLimit, kResultEndOfData },
        { "past the group", Concat(Header('grp ', 4), { 1, 2, 3, 4 }), 15, kResultEndOfData },
        { "header cut by the data", Bytes(7, 0), kNoChunkLimit, kResultEndOfData },
        { "header cut by the group", Concat(Header('ok  ', 0), Bytes(4, 0)), 8, kResultEndOfData },
        { "nothing left", {}, kNoChunkLimit, kResultEndOfData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCMemFile stream;
        if (!c.bytes.empty()) {
            ASSERT_EQ(stream.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), kResultOK);
        }
        // Writing leaves the position at the end, where even a good header could not be read.
        ASSERT_EQ(stream.Rewind(), kResultOK);
        ChunkHeader header;
        EXPECT_EQ(ReadChunkHeader(&stream, &header, c.limit), c.expected);
        EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(c.bytes.size())); // nothing grew
    }
}

TEST(TaggedChunk, ReaderStopsOnACorruptChunkInsteadOfLooping)
{
    // A valid chunk followed by one whose size is negative: a reader that skipped by start + 12 + size
    // would go backwards forever; the header reader refuses it.
    vCMemFile stream;
    ASSERT_EQ(WriteLongChunk(&stream, 'good', 1), kResultOK);
    // The bad chunk starts at offset 16, and 16 + 12 - 28 = 0, so trusting its size would lead
    // straight back to the 'good' chunk.
    Bytes bad = Concat(Header('bad ', -28), Bytes(8, 0));
    ASSERT_EQ(stream.WriteBytes(bad.data(), static_cast<int32_t>(bad.size())), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
    std::vector<uint32_t> tags;
    EXPECT_EQ(SkipAll(stream, kNoChunkLimit, &tags), kResultEndOfData);
    // Only 'good' is listed, since the second header fails before its tag is stored.
    EXPECT_EQ(tags, (std::vector<uint32_t> { 'good' }));
}
