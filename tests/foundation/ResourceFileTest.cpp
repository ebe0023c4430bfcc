#include <foundation/CResourceFile.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string ReadPayload(vCStream* stream, int32_t n)
{
    std::string text(static_cast<size_t>(n), '\0');
    if (stream->ReadExact(text.data(), n))
        return "<short>";
    return text;
}

std::u16string Text(const vCString& s)
{
    return std::u16string(s.View());
}

// vers 3, then 'imag' 7 "logo" "PNG!", 'wdgt' 7 "panel" "W", 'imag' 9 "" "", 'imag' 12 "brush" "xyz".
struct SampleFile {
    ResourceFileWriter writer;
    uint32_t logo, panel, unnamed, brush;
    SampleFile()
    {
        writer.AddVersion(3);
        logo = writer.AddResource('imag', 7, u"logo", "PNG!");
        panel = writer.AddResource('wdgt', 7, u"panel", "W");
        unnamed = writer.AddResource('imag', 9, u"", "");
        brush = writer.AddResource('imag', 12, u"brush", "xyz");
    }
};

} // namespace

TEST(ResourceFile, WriterLaysOutChunksExactly)
{
    ResourceFileWriter writer;
    EXPECT_EQ(writer.AddVersion(3), 0u);
    EXPECT_EQ(writer.AddResource('imag', 7, u"logo", "AB"), 12u);
    const Bytes expected = {
        0x73, 0x72, 0x65, 0x76, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, // 'vers', 4, 3
        0x67, 0x61, 0x6D, 0x69, // 'imag', bytes reversed
        0x12, 0x00, 0x00, 0x00, // 18: ID 4 + name 8 + CR LF 4 + payload 2
        0x07, 0x00, 0x00, 0x00, // ID 7
        0x6C, 0x00, 0x6F, 0x00, 0x67, 0x00, 0x6F, 0x00, // logo
        0x0D, 0x00, 0x0A, 0x00, // CR LF, no terminator
        0x41, 0x42, // payload
    };
    EXPECT_EQ(writer.Bytes(), expected);
}

TEST(ResourceFile, IndexHoldsOneEntryPerResourceAndTheVersion)
{
    ResourceFileWriter writer;
    writer.AddVersion(3);
    writer.AddResource('imag', 7, u"logo", "AB");
    FileInMemory file(writer.Bytes());
    vCResIndex index;
    EXPECT_EQ(index.GetVersion(), 1u);
    ASSERT_EQ(index.Build(file.Stream()), kResultOK);
    ASSERT_EQ(index.GetCount(), 1);
    EXPECT_EQ(index.GetAt(0)->m_nID, 7u);
    EXPECT_EQ(index.GetAt(0)->m_nOffset, 12u);
    EXPECT_EQ(Text(index.GetAt(0)->m_sName), u"logo");
    EXPECT_EQ(index.GetVersion(), 3u);
    EXPECT_EQ(index.GetAt(1), nullptr);
    EXPECT_EQ(index.GetAt(-1), nullptr);
    // The source is read once, in whole, and left at its end.
    EXPECT_EQ(file.Stream()->Tell(), file.Stream()->GetSize());

    EXPECT_EQ(index.FindOffsetByID(7), 12);
    EXPECT_EQ(index.FindOffsetByID(8), -1);
    EXPECT_EQ(index.FindOffsetByName(vCString(u"logo")), 12);
    EXPECT_EQ(index.FindOffsetByName(vCString(u"LOGO")), -1);
    EXPECT_EQ(index.FindOffsetByName(vCString()), -1);

    // Build appends: a second build without Clear lists the resource twice.
    ASSERT_EQ(index.Build(file.Stream()), kResultOK);
    EXPECT_EQ(index.GetCount(), 2);
    index.Clear();
    EXPECT_EQ(index.GetCount(), 0);
    EXPECT_EQ(index.FindOffsetByID(7), -1);
}

TEST(ResourceFile, IndexEntriesFollowFileOrderAndFirstMatchWins)
{
    SampleFile sample;
    FileInMemory file(sample.writer.Bytes());
    vCResIndex index;
    ASSERT_EQ(index.Build(file.Stream()), kResultOK);
    ASSERT_EQ(index.GetCount(), 4);
    const uint32_t offsets[] = { sample.logo, sample.panel, sample.unnamed, sample.brush };
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(index.GetAt(i)->m_nOffset, offsets[i]);
    // Two resources with ID 7 (of different types): the index gives the first.
    EXPECT_EQ(index.FindOffsetByID(7), static_cast<int32_t>(sample.logo));
    EXPECT_EQ(index.FindOffsetByName(vCString()), static_cast<int32_t>(sample.unnamed));
    EXPECT_EQ(index.FindOffsetByName(vCString(u"brush")), static_cast<int32_t>(sample.brush));
}

TEST(ResourceFile, FindsResourcesByTypeAndIDOrNameAndLeavesTheStreamAtThePayload)
{
    SampleFile sample;
    FileInMemory file(sample.writer.Bytes());
    CResourceFile resources;
    ASSERT_EQ(resources.Attach(file.Stream()), kResultOK);
    EXPECT_EQ(resources.GetVersion(), 3u);

    struct Case {
        uint32_t type;
        uint32_t id;
        const char16_t* name; // null: look up by ID
        uint32_t expectedID;
        const char16_t* expectedName;
        const char* payload;
    };
    const Case cases[] = {
        { 'imag', 7, nullptr, 7, u"logo", "PNG!" },
        // The index points at the first ID 7, an image; the scan passes it for the widget.
        { 'wdgt', 7, nullptr, 7, u"panel", "W" },
        { 'imag', 12, nullptr, 12, u"brush", "xyz" },
        // Looked up again after a later resource: the scan goes round.
        { 'imag', 7, nullptr, 7, u"logo", "PNG!" },
        { 'imag', 0, u"brush", 12, u"brush", "xyz" },
        { 'wdgt', 0, u"panel", 7, u"panel", "W" },
        { 'imag', 0, u"", 9, u"", "" },
        { 'imag', 0, u"logo", 7, u"logo", "PNG!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << (c.name ? " by name" : ""));
        vCResourceObject object;
        int32_t result = c.name ? resources.LocateByName(&object, c.type, vCString(c.name))
                                : resources.LocateByID(&object, c.type, c.id);
        ASSERT_EQ(result, kResultOK);
        EXPECT_EQ(object.GetID(), c.expectedID);
        EXPECT_EQ(Text(object.GetName()), c.expectedName);
        EXPECT_EQ(ReadPayload(file.Stream(), static_cast<int32_t>(std::strlen(c.payload))), c.payload);
    }
}

TEST(ResourceFile, AMissingResourceGives22)
{
    SampleFile sample;
    FileInMemory file(sample.writer.Bytes());
    CResourceFile resources;
    ASSERT_EQ(resources.Attach(file.Stream()), kResultOK);
    struct Case {
        uint32_t type;
        uint32_t id;
        const char16_t* name;
        int64_t startAt; // where the stream is when the lookup begins
    };
    const int64_t size = static_cast<int64_t>(sample.writer.Bytes().size());
    const Case cases[] = {
        { 'imag', 8, nullptr, 0 }, // no such ID
        { 'soun', 7, nullptr, size }, // ID 7 exists, but not as a sound
        { 'wdgt', 12, nullptr, sample.brush }, // ID 12 exists, but not as a widget
        { 'imag', 0, u"panel", 0 }, // the name exists, on a widget
        { 'imag', 0, u"Logo", sample.panel + 5 }, // names compare case by case; start inside a chunk
        { 'vers', 3, nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " id " << c.id);
        ASSERT_EQ(file.Stream()->Seek(c.startAt), kResultOK);
        vCResourceObject object;
        object.SetID(99);
        int32_t result = c.name ? resources.LocateByName(&object, c.type, vCString(c.name))
                                : resources.LocateByID(&object, c.type, c.id);
        EXPECT_EQ(result, kResultUnavailable);
        EXPECT_EQ(object.GetID(), 99u);
        // The same through the bare scan, without the index.
        ASSERT_EQ(file.Stream()->Seek(c.startAt), kResultOK);
        result = c.name ? CResourceFile::LocateByName(file.Stream(), c.type, vCString(c.name), &object)
                        : CResourceFile::LocateByID(file.Stream(), c.type, c.id, &object);
        EXPECT_EQ(result, kResultUnavailable);
        EXPECT_EQ(file.Stream()->GetSize(), size);
    }
}

TEST(ResourceFile, ScanWithoutIndexRewindsAtTheEndAndSkipsOtherTypesUnread)
{
    // The widget with ID 7 has a name without its CR LF: a scan for the image must pass it by its
    // size and never read that name.
    ResourceFileWriter writer;
    uint32_t widget = writer.AddResource('wdgt', 7, u"ab", "");
    writer.AddResource('imag', 7, u"logo", "data");
    Bytes bytes = writer.Bytes();
    bytes[widget + 16] = 'X'; // the CR of "ab" CR LF
    FileInMemory file(bytes);

    ASSERT_EQ(file.Stream()->SeekToEnd(), kResultOK);
    vCResourceObject object;
    ASSERT_EQ(CResourceFile::LocateByID(file.Stream(), 'imag', 7, &object), kResultOK);
    EXPECT_EQ(Text(object.GetName()), u"logo");
    EXPECT_EQ(ReadPayload(file.Stream(), 4), "data");

    // The widget itself is damaged, and asking for it says so.
    ASSERT_EQ(file.Stream()->Rewind(), kResultOK);
    EXPECT_EQ(CResourceFile::LocateByID(file.Stream(), 'wdgt', 7, &object), kResultEndOfData);
    vCResIndex index;
    EXPECT_EQ(index.Build(file.Stream()), kResultEndOfData);
}

TEST(ResourceFile, IndexIsBuiltOnceAndLookupsGoStraightToTheChunk)
{
    SampleFile sample;
    FileInMemory file(sample.writer.Bytes());
    CResourceFile resources;
    ASSERT_EQ(resources.Attach(file.Stream()), kResultOK);
    ASSERT_EQ(resources.Index().GetCount(), 4);

    // Damage the widget's size after indexing: a scan from the start now stops there, but the indexed
    // lookups seek straight to their chunks and never meet it, and nothing builds the index again.
    PutU32(file.Data() + sample.panel + 4, 0xFFFFFFF0u);
    vCResourceObject object;
    ASSERT_EQ(file.Stream()->Rewind(), kResultOK);
    EXPECT_EQ(CResourceFile::LocateByID(file.Stream(), 'imag', 12, &object), kResultEndOfData);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(file.Stream()->Rewind(), kResultOK);
        ASSERT_EQ(resources.LocateByID(&object, 'imag', 12), kResultOK);
        EXPECT_EQ(ReadPayload(file.Stream(), 3), "xyz");
        ASSERT_EQ(resources.LocateByName(&object, 'imag', vCString(u"")), kResultOK);
        EXPECT_EQ(object.GetID(), 9u);
    }
    EXPECT_EQ(resources.Index().GetCount(), 4);
    EXPECT_EQ(file.Stream()->GetSize(), static_cast<int64_t>(sample.writer.Bytes().size()));
}

TEST(ResourceFile, NamesAreReadUpToTheirCRLFAcrossPieces)
{
    // Names of 255 and 256 units put the CR LF across the reader's piece boundary; a lone CR or LF
    // inside a name is part of it.
    std::u16string longName(255, u'n');
    std::u16string longerName(256, u'm');
    const std::u16string oddName = u"a\rb\nc";
    ResourceFileWriter writer;
    writer.AddResource('text', 1, longName, "1");
    writer.AddResource('text', 2, longerName, "2");
    writer.AddResource('text', 3, oddName, "3");
    FileInMemory file(writer.Bytes());
    CResourceFile resources;
    ASSERT_EQ(resources.Attach(file.Stream()), kResultOK);
    const std::u16string names[] = { longName, longerName, oddName };
    for (uint32_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(Text(resources.Index().GetAt(static_cast<int32_t>(id - 1))->m_sName), names[id - 1]);
        vCResourceObject object;
        ASSERT_EQ(resources.LocateByID(&object, 'text', id), kResultOK);
        EXPECT_EQ(Text(object.GetName()), names[id - 1]);
        EXPECT_EQ(ReadPayload(file.Stream(), 1), std::to_string(id));
        vCString name;
        ASSERT_EQ(name.AssignUnits(names[id - 1].data(), static_cast<int32_t>(names[id - 1].size())), kResultOK);
        ASSERT_EQ(resources.LocateByName(&object, 'text', name), kResultOK);
        EXPECT_EQ(object.GetID(), id);
    }
}

TEST(ResourceFile, TrailingBytesShorterThanAHeaderAreNotIndexed)
{
    ResourceFileWriter writer;
    writer.AddResource('imag', 7, u"logo", "");
    Bytes bytes = writer.Bytes();
    const size_t whole = bytes.size();
    // The start of a chunk: within the last 8 bytes it is not a resource; with a ninth byte it is a
    // truncated one.
    const uint8_t next[9] = { 0x67, 0x61, 0x6D, 0x69, 0x20, 0, 0, 0, 0x08 };
    for (size_t extra = 1; extra <= 9; ++extra) {
        SCOPED_TRACE(extra);
        Bytes longer = bytes;
        longer.insert(longer.end(), next, next + extra);
        FileInMemory file(longer);
        vCResIndex index;
        EXPECT_EQ(index.Build(file.Stream()), extra <= 8 ? kResultOK : kResultEndOfData);
        EXPECT_EQ(index.GetCount(), 1);
        // A scan for a resource that is not there goes round the file once and stops.
        ASSERT_EQ(file.Stream()->Seek(static_cast<int64_t>(whole)), kResultOK);
        vCResourceObject object;
        EXPECT_EQ(CResourceFile::LocateByID(file.Stream(), 'imag', 8, &object), kResultUnavailable);
        ASSERT_EQ(file.Stream()->Seek(static_cast<int64_t>(whole)), kResultOK);
        EXPECT_EQ(CResourceFile::LocateByID(file.Stream(), 'imag', 7, &object), kResultOK);
    }
}

TEST(ResourceFile, NullAndClosedStreamsAreRefused)
{
    vCResIndex index;
    EXPECT_EQ(index.Build(nullptr), kResultBadArgument);
    CMemBlock empty;
    vCMemFile noData(&empty);
    EXPECT_EQ(index.Build(&noData), kResultBadArgument);

    vCResourceObject object;
    EXPECT_EQ(CResourceFile::LocateByID(nullptr, 'imag', 7, &object), kResultBadArgument);
    EXPECT_EQ(CResourceFile::LocateByName(&noData, 'imag', vCString(u"a"), &object), kResultNotOpen);

    CResourceFile resources;
    EXPECT_EQ(resources.LocateByID(&object, 'imag', 7), kResultNotOpen);
    EXPECT_EQ(resources.Attach(&noData), kResultBadArgument);
    EXPECT_EQ(resources.Stream(), nullptr);
    vCMemFile emptyFile;
    ASSERT_EQ(resources.Attach(&emptyFile), kResultOK);
    EXPECT_EQ(resources.LocateByID(&object, 'imag', 7), kResultUnavailable);
    EXPECT_EQ(resources.LocateByName(nullptr, 'imag', vCString(u"a")), kResultBadArgument);
}

namespace {

// Expected outcome of indexing the first n bytes of a file whose chunks start at the given offsets:
// every chunk that ends by n is indexed; what follows the last of them is ignored when it is shorter
// than a chunk header and refused otherwise.
struct TruncationOutcome {
    int32_t result;
    int32_t count; // resource entries indexed
};

TruncationOutcome ExpectedForTruncation(
    const std::vector<uint32_t>& starts, const std::vector<bool>& isResource, size_t fileSize, size_t n)
{
    size_t boundary = 0;
    int32_t count = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        size_t end = i + 1 < starts.size() ? starts[i + 1] : fileSize;
        if (end > n)
            break;
        boundary = end;
        count += isResource[i] ? 1 : 0;
    }
    return { n - boundary <= 8 ? kResultOK : kResultEndOfData, count };
}

} // namespace

TEST(ResourceFile, EveryTruncationIsIndexedUpToItsLastWholeChunkOrRefused)
{
    ResourceFileWriter writer;
    std::vector<uint32_t> starts;
    starts.push_back(writer.AddVersion(2));
    starts.push_back(writer.AddResource('imag', 7, u"logo", "PNG"));
    starts.push_back(writer.AddResource('wdgt', 8, u"w", ""));
    starts.push_back(writer.AddResource('imag', 9, u"", "ABCDEFGHIJ"));
    const std::vector<bool> isResource = { false, true, true, true };
    const Bytes whole = writer.Bytes();

    for (size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "first " << n << " bytes");
        Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        TruncationOutcome expected = ExpectedForTruncation(starts, isResource, whole.size(), n);
        FileInMemory file(bytes);
        vCResIndex index;
        if (n == 0) {
            // A memory stream over no bytes at all has no data: nothing to read.
            EXPECT_EQ(index.Build(file.Stream()), kResultBadArgument);
            continue;
        }
        EXPECT_EQ(index.Build(file.Stream()), expected.result);
        EXPECT_EQ(index.GetCount(), expected.count);

        // Every lookup on the truncated file ends with found, not found or damaged, and no read or
        // seek ever grows the data.
        for (uint32_t id : { 7u, 9u, 10u }) {
            for (int64_t start : { int64_t { 0 }, static_cast<int64_t>(n) / 2, static_cast<int64_t>(n) }) {
                ASSERT_EQ(file.Stream()->Seek(start), kResultOK);
                vCResourceObject object;
                int32_t found = CResourceFile::LocateByID(file.Stream(), 'imag', id, &object);
                EXPECT_TRUE(found == kResultOK || found == kResultUnavailable || found == kResultEndOfData)
                    << "result " << found;
                if (found == kResultOK) {
                    EXPECT_LE(file.Stream()->Tell(), static_cast<int64_t>(n));
                }
                EXPECT_EQ(file.Stream()->GetSize(), static_cast<int64_t>(n));
            }
        }
        CResourceFile resources;
        EXPECT_EQ(resources.Attach(file.Stream()), expected.result);
        EXPECT_EQ(resources.Stream() != nullptr, expected.result == kResultOK);
    }
}

TEST(ResourceFile, DamagedChunksAreRefusedCleanly)
{
    // A valid widget first, then the chunk under test at offset kDamaged.
    ResourceFileWriter prefix;
    prefix.AddResource('wdgt', 1, u"ok", "");
    const uint32_t kDamaged = static_cast<uint32_t>(prefix.Bytes().size());

    struct Case {
        const char* what;
        Bytes chunk;
        int32_t build; // Build's result
        int32_t locate; // scanning from the start for 'imag' 7
    };
    auto header = [](uint32_t tag, uint32_t size) {
        Bytes b(8);
        PutU32(b.data(), tag);
        PutU32(b.data() + 4, size);
        return b;
    };
    auto with = [](Bytes b, std::initializer_list<uint8_t> more) {
        b.insert(b.end(), more);
        return b;
    };
    const Case cases[] = {
        { "size one past the end", with(header('imag', 9), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "huge size", with(header('imag', 0xFFFFFFFFu), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "size 2^31", with(header('imag', 0x80000000u), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "size 0", with(header('imag', 0), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "size too small for a name", with(header('imag', 7), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "name without CR LF", with(header('imag', 8), { 7, 0, 0, 0, 'a', 0, 'b', 0 }), 16, 16 },
        { "name with CR but no LF", with(header('imag', 8), { 7, 0, 0, 0, 'a', 0, 0x0D, 0 }), 16, 16 },
        { "CR LF outside the chunk", with(header('imag', 9), { 7, 0, 0, 0, 'a', 0, 0x0D, 0, 0x0A, 0 }), 16, 16 },
        { "odd size, CR LF inside", with(header('imag', 9), { 7, 0, 0, 0, 0x0D, 0, 0x0A, 0, 0x55 }), 0, 0 },
        { "header cut after the size", header('imag', 8), 0, 22 },
        { "ID cut short", with(header('imag', 8), { 7 }), 16, 16 },
        { "version cut short", with(header('vers', 4), { 3, 0 }), 16, 16 },
        { "another type running past the end", with(header('soun', 100), { 7, 0, 0, 0 }), 16, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = prefix.Bytes();
        bytes.insert(bytes.end(), c.chunk.begin(), c.chunk.end());
        FileInMemory file(bytes);
        vCResIndex index;
        EXPECT_EQ(index.Build(file.Stream()), c.build);
        // The valid chunk before the damage stays indexed.
        ASSERT_GE(index.GetCount(), 1);
        EXPECT_EQ(index.FindOffsetByID(1), 0);

        for (int64_t start : { int64_t { 0 }, int64_t { kDamaged }, static_cast<int64_t>(bytes.size()) }) {
            ASSERT_EQ(file.Stream()->Seek(start), kResultOK);
            vCResourceObject object;
            int32_t found = CResourceFile::LocateByID(file.Stream(), 'imag', 7, &object);
            if (start == 0) {
                EXPECT_EQ(found, c.locate);
            } else {
                EXPECT_TRUE(found == c.locate || found == kResultUnavailable) << "result " << found;
            }
            EXPECT_EQ(file.Stream()->GetSize(), static_cast<int64_t>(bytes.size()));
        }
        // The valid widget is still found by a scan from the start.
        ASSERT_EQ(file.Stream()->Rewind(), kResultOK);
        vCResourceObject widget;
        EXPECT_EQ(CResourceFile::LocateByID(file.Stream(), 'wdgt', 1, &widget), kResultOK);
    }
}

TEST(ResourceFile, OpensAndIndexesAFileOnDisk)
{
    TempDir dir;
    SampleFile sample;
    const std::string path = dir.File("system.vrf");
    ASSERT_TRUE(WriteWholeFile(path, sample.writer.BytesAsString()));
    vCString fullPath;
    ASSERT_EQ(fullPath.SetFromUTF8(path), kResultOK);

    CResourceFile resources;
    ASSERT_EQ(resources.Open(fullPath), kResultOK);
    ASSERT_NE(resources.Stream(), nullptr);
    EXPECT_EQ(resources.Index().GetCount(), 4);
    EXPECT_EQ(resources.GetVersion(), 3u);
    vCResourceObject object;
    ASSERT_EQ(resources.LocateByName(&object, 'imag', vCString(u"brush")), kResultOK);
    EXPECT_EQ(object.GetID(), 12u);
    EXPECT_EQ(ReadPayload(resources.Stream(), 3), "xyz");
    ASSERT_EQ(resources.LocateByID(&object, 'wdgt', 7), kResultOK);
    EXPECT_EQ(ReadPayload(resources.Stream(), 1), "W");
    EXPECT_EQ(resources.LocateByID(&object, 'imag', 8), kResultUnavailable);
    // Without the index the file stream is scanned the same way, going round once from its end.
    ASSERT_EQ(resources.Stream()->SeekToEnd(), kResultOK);
    ASSERT_EQ(CResourceFile::LocateByID(resources.Stream(), 'imag', 7, &object), kResultOK);
    EXPECT_EQ(ReadPayload(resources.Stream(), 4), "PNG!");
    EXPECT_EQ(CResourceFile::LocateByID(resources.Stream(), 'soun', 7, &object), kResultUnavailable);

    // A missing file, and a file cut inside its last chunk, are refused and leave nothing open.
    vCString missing;
    ASSERT_EQ(missing.SetFromUTF8(dir.File("missing.vrf")), kResultOK);
    EXPECT_EQ(resources.Open(missing), kResultCannotOpen);
    EXPECT_EQ(resources.Stream(), nullptr);
    EXPECT_EQ(resources.Index().GetCount(), 0);
    std::string cut = sample.writer.BytesAsString();
    cut.resize(cut.size() - 1);
    ASSERT_TRUE(WriteWholeFile(path, cut));
    EXPECT_EQ(resources.Open(fullPath), kResultEndOfData);
    EXPECT_EQ(resources.Stream(), nullptr);
    EXPECT_EQ(resources.LocateByID(&object, 'imag', 7), kResultNotOpen);

    // A file stream that is not open is refused by the index and the scans alike.
    vCFile closed;
    EXPECT_EQ(resources.Attach(&closed), kResultBadArgument);
    EXPECT_EQ(CResourceFile::LocateByID(&closed, 'imag', 7, &object), kResultNotOpen);
}
