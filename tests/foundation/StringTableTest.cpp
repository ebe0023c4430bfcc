#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>

#include <tests/foundation/BaseFolderApp.h>
#include <tests/foundation/StreamValues.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

constexpr uint32_t kBase = vCStringTable::kInterfaceTextBase;
const std::u16string kError = u"%%String Table Error";

Bytes Units(std::u16string_view text)
{
    return LittleEndianUnits<Bytes>(text);
}

Bytes Word(uint32_t value)
{
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// One record of a string file: id, the unused second value, the key line and the text line.
Bytes Record(uint32_t id, std::u16string_view key, std::u16string_view text)
{
    return Word(id) + Word(0x12345678u) + Units(key) + Units(u"\r\n") + Units(text) + Units(u"\r\n");
}

// A memory stream holding bytes, positioned at its end (readers must rewind themselves).
struct MemoryFile {
    explicit MemoryFile(const Bytes& bytes)
    {
        if (!bytes.empty()) {
            EXPECT_EQ(kResultOK, stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
        }
    }
    vCMemFile stream;
};

std::u16string Lookup(const vCStringTable& table, uint32_t id, int32_t field)
{
    vCString out = Str(u"untouched");
    vCStringTable::GetString(out, table, id, field);
    return Text(out);
}

std::vector<uint32_t> IDs(const vCStringTable& table)
{
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        ids.push_back(table.GetID(i));
    return ids;
}

// A memory stream that claims more bytes than it holds.
class ClaimingStream : public vCMemFile {
public:
    int64_t GetSize() override { return vCMemFile::GetSize() + 100; }
};

} // namespace

TEST(StringTable, TextsAreLookedUpByIdAndField)
{
    MemoryFile file(Record(kBase + 1, u"open", u"Open|Opens a painting") + Record(kBase + 2, u"", u"a||b")
        + Record(kBase + 3, u"", u"Open|") + Record(kBase + 4, u"", u"") + Record(kBase + 5, u"", u"|x")
        + Record(7, u"", u"small id"));
    vCStringTable table;
    ASSERT_EQ(table.ReadFromStream(&file.stream, 1), kResultOK);
    ASSERT_EQ(table.GetCount(), 6);

    struct Case {
        uint32_t id;
        int32_t field;
        std::u16string expected;
    };
    const Case cases[] = {
        { kBase + 1, 0, u"Open" },
        { kBase + 1, 1, u"Opens a painting" },
        { kBase + 1, 2, kError },
        { kBase + 1, -1, kError },
        { kBase + 2, 0, u"a" },
        { kBase + 2, 1, u"" }, // an empty field is a text, not an error
        { kBase + 2, 2, u"b" },
        { kBase + 2, 3, kError },
        { kBase + 3, 0, u"Open" },
        { kBase + 3, 1, kError }, // a separator as the last character
        { kBase + 4, 0, kError }, // an empty text
        { kBase + 4, 1, kError },
        { kBase + 5, 0, u"" },
        { kBase + 5, 1, u"x" },
        { 7, 0, u"small id" },
        { kBase + 6, 0, kError }, // no such id
        { kBase, 0, kError },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " field " << c.field);
        EXPECT_EQ(Lookup(table, c.id, c.field), c.expected);
    }
}

TEST(StringTable, ALaterFileAddsToOrReplacesTheEarlierOne)
{
    Bytes first = Record(kBase + 1, u"k1", u"one") + Record(kBase + 2, u"k2", u"two");
    Bytes second = Record(kBase + 1, u"k1", u"uno") + Record(kBase + 3, u"k3", u"tres");
    {
        vCStringTable table;
        MemoryFile a(first), b(second);
        ASSERT_EQ(table.ReadFromStream(&a.stream, 0), kResultOK);
        ASSERT_EQ(table.ReadFromStream(&b.stream, 0), kResultOK);
        EXPECT_EQ(Lookup(table, kBase + 1, 0), u"one");
        EXPECT_EQ(Lookup(table, kBase + 3, 0), u"tres");
        EXPECT_EQ(IDs(table), (std::vector<uint32_t> { kBase + 1, kBase + 2, kBase + 3 }));
    }
    {
        // Replacing: the second text wins and its entry moves to the end.
        vCStringTable table;
        MemoryFile a(first), b(second);
        ASSERT_EQ(table.ReadFromStream(&a.stream, 1), kResultOK);
        ASSERT_EQ(table.ReadFromStream(&b.stream, 1), kResultOK);
        EXPECT_EQ(Lookup(table, kBase + 1, 0), u"uno");
        EXPECT_EQ(IDs(table), (std::vector<uint32_t> { kBase + 2, kBase + 1, kBase + 3 }));
    }
    {
        // Within one file the rule holds too: with replacing off the first definition stays.
        vCStringTable table;
        MemoryFile twice(Record(9, u"", u"first") + Record(9, u"", u"second"));
        ASSERT_EQ(table.ReadFromStream(&twice.stream, 0), kResultOK);
        EXPECT_EQ(table.GetCount(), 1);
        EXPECT_EQ(Lookup(table, 9, 0), u"first");
    }
}

TEST(StringTable, KeptKeysMatchEntriesToo)
{
    Bytes first = Record(1, u"PX3_StringFileLanguage", u"English") + Record(2, u"other", u"x");
    Bytes second = Record(5, u"PX3_StringFileLanguage", u"Deutsch");
    {
        vCStringTable table(1);
        MemoryFile a(first), b(second);
        ASSERT_EQ(table.ReadFromStream(&a.stream, 1), kResultOK);
        ASSERT_EQ(table.ReadFromStream(&b.stream, 1), kResultOK);
        EXPECT_EQ(IDs(table), (std::vector<uint32_t> { 2, 5 }));
        EXPECT_EQ(Lookup(table, 5, 0), u"Deutsch");
        EXPECT_EQ(Lookup(table, 1, 0), kError);
    }
    {
        // Keys dropped: only ids match, so both entries stay.
        vCStringTable table(0);
        MemoryFile a(first), b(second);
        ASSERT_EQ(table.ReadFromStream(&a.stream, 1), kResultOK);
        ASSERT_EQ(table.ReadFromStream(&b.stream, 1), kResultOK);
        EXPECT_EQ(IDs(table), (std::vector<uint32_t> { 1, 2, 5 }));
    }
}

TEST(StringTable, ShortTailsAreIgnoredAndBrokenRecordsRefused)
{
    Bytes good = Record(kBase + 1, u"a", u"first") + Record(kBase + 2, u"b", u"second");
    Bytes third = Record(kBase + 3, u"c", u"third");
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t expected;
        int32_t count; // entries read before the failure
    };
    const Case cases[] = {
        { "empty", Bytes(), kResultOK, 0 },
        { "eight bytes", Bytes(8, '\x01'), kResultOK, 0 },
        { "eight trailing bytes", good + Bytes(8, '\x01'), kResultOK, 2 },
        { "text cut before its line break", good + third.substr(0, third.size() - 4), kResultEndOfData, 2 },
        // A lone CR is a line break of its own: the text is whole.
        { "text cut in its line break", good + third.substr(0, third.size() - 2), kResultOK, 3 },
        { "key cut", good + third.substr(0, 12), kResultEndOfData, 2 },
        { "only id and value and a byte", good + third.substr(0, 9), kResultEndOfData, 2 },
        { "value cut", Bytes(9, '\x01') + "\x02\x03", kResultEndOfData, 0 },
        { "key ended by a zero unit", Word(1) + Word(0) + Units(std::u16string(u"key\0", 4)) + Units(u"text\r\n"),
            kResultEndOfData, 0 },
        { "odd length", good + third + "\x01", kResultOK, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCStringTable table;
        MemoryFile file(c.bytes);
        EXPECT_EQ(table.ReadFromStream(&file.stream, 1), c.expected);
        EXPECT_EQ(table.GetCount(), c.count);
        if (c.count >= 2) {
            EXPECT_EQ(Lookup(table, kBase + 2, 0), u"second");
        }
    }

    // A stream that holds less than its size claims is refused before anything is parsed.
    ClaimingStream claiming;
    ASSERT_EQ(claiming.WriteBytes(good.data(), static_cast<int32_t>(good.size())), kResultOK);
    vCStringTable table;
    EXPECT_EQ(table.ReadFromStream(&claiming, 1), kResultEndOfData);
    EXPECT_EQ(table.GetCount(), 0);

    EXPECT_EQ(table.ReadFromStream(nullptr, 1), kResultBadArgument);
    vCFile closed;
    EXPECT_EQ(table.ReadFromStream(&closed, 1), kResultBadArgument);
}

TEST(StringTable, StringFilesOnDisk)
{
    TempDir dir;
    Bytes bytes = Record(kBase + 10, u"", u"Save|Saves the painting") + Record(kBase + 11, u"", u"\u00C9diter");
    ASSERT_TRUE(WriteWholeFile(dir.File("strings.vsf"), bytes));
    vCFile file;
    ASSERT_EQ(file.Open(dir.File("strings.vsf"), vCFile::kModeRead), kResultOK);
    // The stream's position does not matter: the file is read from its start.
    ASSERT_EQ(file.Seek(5), kResultOK);
    vCStringTable table;
    ASSERT_EQ(table.ReadFromStream(&file, 1), kResultOK);
    EXPECT_EQ(Lookup(table, kBase + 10, 1), u"Saves the painting");
    EXPECT_EQ(Lookup(table, kBase + 11, 0), u"\u00C9diter");

    // A file cut inside its last record.
    ASSERT_TRUE(WriteWholeFile(dir.File("cut.vsf"), bytes.substr(0, bytes.size() - 3)));
    vCFile cut;
    ASSERT_EQ(cut.Open(dir.File("cut.vsf"), vCFile::kModeRead), kResultOK);
    vCStringTable partial;
    EXPECT_EQ(partial.ReadFromStream(&cut, 1), kResultEndOfData);
    EXPECT_EQ(partial.GetCount(), 1);
}

TEST(StringTable, LoadFromFileUnderTheBaseFolder)
{
    TempDir dir;
    BaseFolderApp app;
    app.baseFolder = PathText(dir.Path() + "/");
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("Resources/Languages")));
    ASSERT_TRUE(WriteWholeFile(dir.File("Resources/Languages/ImmutableStrings.vsf"),
        Record(kBase + 1, u"", u"Pinxora") + Record(kBase + 2, u"", u"Canvas")));
    ASSERT_TRUE(WriteWholeFile(dir.File("Resources/English.vsf"), Record(kBase + 2, u"", u"Paper")));

    vCStringTable table;
    EXPECT_EQ(table.LoadFromFile(Str(u"Resources:Languages:ImmutableStrings.vsf"), 1), kResultOK);
    EXPECT_EQ(table.LoadFromFile(Str(u"Resources:English.vsf"), 0), kResultOK);
    EXPECT_EQ(Lookup(table, kBase + 2, 0), u"Canvas");
    EXPECT_EQ(table.LoadFromFile(Str(u"Resources:English.vsf"), 1), kResultOK);
    EXPECT_EQ(Lookup(table, kBase + 2, 0), u"Paper");
    EXPECT_EQ(table.LoadFromFile(Str(u"Resources:Missing.vsf"), 1), kResultCannotOpen);
    EXPECT_EQ(table.LoadFromFile(vCString(), 1), kResultBadArgument);
    EXPECT_EQ(table.GetCount(), 2);
}

TEST(StringTable, CreateFromStreamHandsOverATableOrNothing)
{
    MemoryFile good(Record(1, u"k", u"v") + Record(1, u"k", u"w"));
    vCStringTable* table = vCStringTable::CreateFromStream(&good.stream, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->KeepsKeys(), 1);
    EXPECT_EQ(table->GetCount(), 1);
    EXPECT_EQ(Lookup(*table, 1, 0), u"w");
    table->Clear();
    EXPECT_EQ(table->GetCount(), 0);
    EXPECT_EQ(Lookup(*table, 1, 0), kError);
    PXDelete(table);

    MemoryFile broken(Record(1, u"k", u"v") + Word(2) + Word(0) + Units(u"k"));
    EXPECT_EQ(vCStringTable::CreateFromStream(&broken.stream, 0), nullptr);
    EXPECT_EQ(vCStringTable::CreateFromStream(nullptr, 0), nullptr);
}

TEST(StringTable, LookupKeyInStreamReadsOneKeyWithoutATable)
{
    Bytes bytes
        = Record(1, u"PX3_Other", u"x") + Record(2, u"PX3_StringFileLanguage", u"Deutsch|de") + Record(3, u"Last", u"");
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("lang.vsf"), bytes));
    vCFile file;
    ASSERT_EQ(file.Open(dir.File("lang.vsf"), vCFile::kModeRead), kResultOK);
    MemoryFile memory(bytes);
    vCStream* streams[] = { &file, &memory.stream };

    struct Case {
        std::u16string key;
        int32_t field;
        std::u16string expected;
    };
    const Case cases[] = {
        { u"PX3_StringFileLanguage", 0, u"Deutsch" },
        { u"PX3_StringFileLanguage", 1, u"de" },
        { u"PX3_StringFileLanguage", 2, kError },
        { u"PX3_Other", 0, u"x" },
        { u"Last", 0, kError },
        { u"px3_other", 0, kError }, // keys are case-sensitive
        { u"Missing", 0, kError },
    };
    for (vCStream* stream : streams) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << stream->Kind() << " " << c.key.size() << " " << c.field);
            vCString out;
            vCStringTable::LookupKeyInStream(out, stream, Str(c.key), c.field);
            EXPECT_EQ(Text(out), c.expected);
        }
    }

    // A record cut off before the key is found ends the search.
    MemoryFile cut(bytes.substr(0, Record(1, u"PX3_Other", u"x").size() + 20));
    vCString out;
    vCStringTable::LookupKeyInStream(out, &cut.stream, Str(u"PX3_StringFileLanguage"), 0);
    EXPECT_EQ(Text(out), kError);
    vCStringTable::LookupKeyInStream(out, nullptr, Str(u"PX3_Other"), 0);
    EXPECT_EQ(Text(out), kError);
    vCFile closed;
    vCStringTable::LookupKeyInStream(out, &closed, Str(u"PX3_Other"), 0);
    EXPECT_EQ(Text(out), kError);
}

// Loads that match entries by id and by key, with and without replacing, over several files, give the
// table that matching each record against the entries in order gives (a model of the rule kept
// beside the indexed load). Ids and keys are drawn from small sets so that most records match one
// entry by id and another by key.
TEST(StringTable, IndexedLoadsMatchEntriesAsTheRuleSays)
{
    struct Entry {
        uint32_t id;
        std::u16string key;
        std::u16string text;
    };
    // The rule: the first entry whose id is the record's or, with keys kept, whose key is; replacing
    // removes it and appends the record, else the record is dropped.
    auto model = [](std::vector<Entry>& entries, const std::vector<Entry>& records, bool keepKeys, bool replace) {
        for (const Entry& record : records) {
            auto it = entries.begin();
            while (it != entries.end() && it->id != record.id && !(keepKeys && it->key == record.key))
                ++it;
            if (it != entries.end()) {
                if (!replace)
                    continue;
                entries.erase(it);
            }
            entries.push_back({ record.id, keepKeys ? record.key : u"", record.text });
        }
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (const bool keepKeys : { false, true }) {
        vCStringTable table(keepKeys ? 1 : 0);
        std::vector<Entry> expected;
        for (int file = 0; file < 4; ++file) {
            const bool replace = file % 2 == 0 || file == 3;
            std::vector<Entry> records;
            Bytes bytes;
            for (int i = 0; i < 300; ++i) {
                Entry record { kBase + next(40), u"key" + std::u16string(1, static_cast<char16_t>(u'a' + next(26))),
                    u"text " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) };
                records.push_back(record);
                bytes += Record(record.id, record.key, record.text);
            }
            MemoryFile memory(bytes);
            ASSERT_EQ(table.ReadFromStream(&memory.stream, replace ? 1 : 0), kResultOK);
            model(expected, records, keepKeys, replace);
            ASSERT_EQ(table.GetCount(), static_cast<int32_t>(expected.size())) << "file " << file;
            for (int32_t i = 0; i < table.GetCount(); ++i) {
                EXPECT_EQ(table.GetID(i), expected[static_cast<size_t>(i)].id) << i;
                EXPECT_EQ(Text(table.GetText(i)), expected[static_cast<size_t>(i)].text) << i;
            }
        }
    }
}

// A string file larger than one load may hold is refused before it is read (the stream here only
// claims the size, so a reader that allocated it first would fail later, with 16).
TEST(StringTable, FilesBeyondTheLoadBudgetAreRefusedBeforeReading)
{
    class HugeStream : public vCMemFile {
    public:
        int64_t GetSize() override { return (int64_t { 256 } << 20) + 1; }
    };
    HugeStream stream;
    ASSERT_EQ(kResultOK,
        stream.WriteBytes(Record(kBase, u"k", u"t").data(), static_cast<int32_t>(Record(kBase, u"k", u"t").size())));
    vCStringTable table;
    EXPECT_EQ(table.ReadFromStream(&stream, 1), kResultOutOfMemory);
    EXPECT_EQ(table.GetCount(), 0);
}
