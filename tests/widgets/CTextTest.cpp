#include <widgets/CText.h>
#include <widgets/CTextList.h>

#include <foundation/CResourceFile.h>
#include <foundation/CResourcePool.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCStringTable.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/widgets/TextTestSupport.h>
#include <tests/widgets/WidgetDataBytes.h>

#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The payload of a text resource: 32-bit values and strings as UTF-16 units ended by a 16-bit 0.
class Payload {
public:
    Payload& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    Payload& Str(std::u16string_view text)
    {
        for (char16_t unit : text) {
            m_bytes.push_back(static_cast<uint8_t>(unit));
            m_bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        m_bytes.push_back(0);
        m_bytes.push_back(0);
        return *this;
    }
    // Units with no terminator: a string cut off.
    Payload& Units(std::u16string_view text)
    {
        for (char16_t unit : text) {
            m_bytes.push_back(static_cast<uint8_t>(unit));
            m_bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

std::u16string Text(const vCString& s)
{
    return std::u16string(s.View());
}

// A stand-in application object: pool 0 and the resource file and string table the loaders use by
// default. It registers itself as the global application while it lives.
class ResourceApp : public StandInApp {
public:
    ~ResourceApp() override { file.Close(); }

    CResourcePool* GetResourcePool(int32_t pool) override { return pool >= 0 && pool < 6 ? &pools[pool] : nullptr; }
    CResourceFile* GetResourceFile() override { return &file; }
    vCStringTable* GetStringTable() override { return &table; }

    CResourcePool pools[6];
    CResourceFile file;
    vCStringTable table;
};

} // namespace

TEST(CText, ReadsItsStringExactlyByIDOrName)
{
    ResourceFileWriter writer;
    writer.AddResource('text', 3, u"other", Payload().Str(u"skip me").Get());
    writer.AddResource('text', 7, u"greeting", Payload().Str(u"Hello!").Get());
    BytesStream file(writer.Bytes());

    CText byID;
    EXPECT_EQ(byID.GetType(), static_cast<uint32_t>('text'));
    ASSERT_EQ(byID.GetFromRes(7, file.Get(), nullptr), kResultOK);
    // Nothing is dropped from a text: its last character stays.
    EXPECT_EQ(Text(byID.GetText()), u"Hello!");
    EXPECT_EQ(Text(byID.GetName()), u"greeting");

    CText byName;
    ASSERT_EQ(byName.GetFromResByName(vCString(u"other"), file.Get(), nullptr), kResultOK);
    EXPECT_EQ(Text(byName.GetText()), u"skip me");
    EXPECT_EQ(byName.GetID(), 3u);

    CText missing;
    EXPECT_EQ(missing.GetFromRes(8, file.Get(), nullptr), 22);
}

TEST(CText, ACutOffStringIsRefusedAndTheOldTextKept)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    ResourceFileWriter atEnd;
    atEnd.AddResource('text', 1, u"t", Payload().Units(u"no end").Get());
    // The string has no terminator inside its chunk; the next chunk's bytes would give it one.
    ResourceFileWriter intoNext;
    intoNext.AddResource('text', 1, u"t", Payload().Units(u"runs on").Get());
    intoNext.AddResource('wdgt', 2, u"w", Payload().Str(u"").Get());
    const Case cases[] = { { "at the end of the data", atEnd.Bytes() }, { "into the next chunk", intoNext.Bytes() } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytesStream file(c.bytes);
        CText text;
        text.SetText(vCString(u"before"));
        EXPECT_EQ(text.GetFromRes(1, file.Get(), nullptr), 16);
        EXPECT_EQ(Text(text.GetText()), u"before");
    }
}

TEST(CText, TheApplicationsFileIsTheDefaultAndNeedsAnApplication)
{
    CText text;
    EXPECT_EQ(text.GetFromRes(1, nullptr, nullptr), 6);

    ResourceFileWriter writer;
    writer.AddResource('text', 1, u"a", Payload().Str(u"from the app").Get());
    BytesStream file(writer.Bytes());
    ResourceApp app;
    ASSERT_EQ(app.file.Attach(file.Get()), kResultOK);
    ASSERT_EQ(text.GetFromRes(1, nullptr, nullptr), kResultOK);
    EXPECT_EQ(Text(text.GetText()), u"from the app");
    // Naming the application's own stream is the same as naming none.
    CText again;
    ASSERT_EQ(again.GetFromResByName(vCString(u"a"), file.Get(), nullptr), kResultOK);
    EXPECT_EQ(Text(again.GetText()), u"from the app");
}

namespace {

// One 'txlt' chunk (id 5, "list") in a file whose version chunk gives the entries' form, read
// through an index built over the file.
struct ListFile {
    explicit ListFile(uint32_t version, const Payload& payload, bool withVersion = true)
    {
        if (withVersion)
            writer.AddVersion(version);
        writer.AddResource('txlt', 5, u"list", payload.Get());
        file = std::make_unique<BytesStream>(writer.Bytes());
        EXPECT_EQ(kResultOK, index.Build(file->Get()));
    }
    int32_t Load(CTextList& list, const vCStringTable* table = nullptr)
    {
        return list.GetFromRes(5, file->Get(), &index, table);
    }
    ResourceFileWriter writer;
    std::unique_ptr<BytesStream> file;
    vCResIndex index;
};

std::vector<std::u16string> Texts(const CTextList& list)
{
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(Text(list.GetTextAt(i)));
    return out;
}

std::vector<int32_t> IDs(const CTextList& list)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetIDAt(i));
    return out;
}

} // namespace

TEST(CTextList, EveryIndexVersionReadsItsOwnEntryForm)
{
    vCStringTable table;
    FillTable(table, { { 3000000010u, u"Zero|One|Two" }, { 3000000011u, u"Single" } });

    struct Case {
        const char* what;
        uint32_t version;
        Payload payload;
        std::vector<std::u16string> texts;
        std::vector<int32_t> ids;
        int32_t idCount;
    };
    const Case cases[] = {
        // Strings end in a storage character that is dropped: four characters read give three.
        { "version 1", 1, Payload().U32(1).U32(3).Str(u"abcd").Str(u"x").Str(u""), { u"abc", u"", u"" }, { -1, -1, -1 },
            0 },
        { "version 2", 2, Payload().U32(0).U32(2).Str(u"Oil~").U32(40).Str(u"Ink~").U32(0xFFFFFFFF), { u"Oil", u"Ink" },
            { 40, -1 }, 2 },
        // A string id the table lacks gives the table's error text and keeps the string id.
        { "version 3", 3,
            Payload().U32(0).U32(3).U32(3000000010u).U32(2).U32(3000000011u).U32(0).U32(3000000099u).U32(0),
            { u"Two", u"Single", u"%%String Table Error" },
            { static_cast<int32_t>(3000000010u), static_cast<int32_t>(3000000011u), static_cast<int32_t>(3000000099u) },
            3 },
        // An unknown version reads the two words and appends nothing.
        { "version 4", 4, Payload().U32(0).U32(2).Str(u"ab").Str(u"cd"), {}, {}, 0 },
        { "version 0", 0, Payload().U32(0).U32(1).Str(u"ab"), {}, {}, 0 },
        { "count 0", 2, Payload().U32(0).U32(0).Str(u"ab").U32(1), {}, {}, 0 },
        { "negative count", 2, Payload().U32(0).U32(0xFFFFFFFE).Str(u"ab").U32(1), {}, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListFile file(c.version, c.payload);
        CTextList list;
        ASSERT_EQ(file.Load(list, &table), 0);
        EXPECT_EQ(Texts(list), c.texts);
        EXPECT_EQ(IDs(list), c.ids);
        EXPECT_EQ(list.GetIDCount(), c.idCount);
        EXPECT_EQ(Text(list.GetName()), u"list");
        EXPECT_EQ(list.GetID(), 5u);
    }
}

TEST(CTextList, WithoutAnIndexTheFirstVersionIsRead)
{
    // The file says version 2, but a list located without an index reads version-1 entries.
    ListFile file(2, Payload().U32(0).U32(2).Str(u"ab").Str(u"cd"));
    CTextList list;
    ASSERT_EQ(list.GetFromRes(5, file.file->Get(), nullptr, nullptr), kResultOK);
    EXPECT_EQ(Texts(list), std::vector<std::u16string>({ u"a", u"c" }));
    EXPECT_EQ(list.GetIDCount(), 0);
}

TEST(CTextList, CutOffListsAreRefusedWithoutReadingPastTheirChunk)
{
    struct Case {
        const char* what;
        Payload payload;
        bool followed; // another chunk follows, whose bytes must not be taken
        int32_t expected;
        std::vector<std::u16string> texts;
        int32_t idCount;
    };
    const Case cases[] = {
        { "no exclusivity", Payload().Units(u"x"), false, 16, {}, 0 },
        { "no count", Payload().U32(0), false, 16, {}, 0 },
        { "no count, followed", Payload().U32(0), true, 16, {}, 0 },
        { "two of five entries", Payload().U32(0).U32(5).Str(u"one!").U32(1).Str(u"two!").U32(2), false, 16,
            { u"one", u"two" }, 2 },
        { "two of five entries, followed", Payload().U32(0).U32(5).Str(u"one!").U32(1).Str(u"two!").U32(2), true, 16,
            { u"one", u"two" }, 2 },
        { "id cut off", Payload().U32(0).U32(2).Str(u"one!").U32(1).Str(u"two!").Units(u"\x01"), false, 16, { u"one" },
            1 },
        { "string cut off, followed", Payload().U32(0).U32(2).Str(u"one!").U32(1).Units(u"tw"), true, 16, { u"one" },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceFileWriter writer;
        writer.AddVersion(2);
        writer.AddResource('txlt', 5, u"list", c.payload.Get());
        if (c.followed)
            writer.AddResource('wdgt', 6, u"next", Payload().U32(7).Str(u"three!").U32(3).Str(u"four").U32(4).Get());
        BytesStream file(writer.Bytes());
        vCResIndex index;
        ASSERT_EQ(index.Build(file.Get()), 0);
        CTextList list;
        EXPECT_EQ(list.GetFromRes(5, file.Get(), &index, nullptr), c.expected);
        EXPECT_EQ(Texts(list), c.texts);
        EXPECT_EQ(list.GetIDCount(), c.idCount);
    }
}

TEST(CTextList, LoadersAppendToWhatTheListHolds)
{
    ListFile file(2, Payload().U32(0).U32(1).Str(u"new!").U32(9));
    CTextList list;
    ASSERT_EQ(list.AddEntry(vCString(u"old"), 1), kResultOK);
    ASSERT_EQ(file.Load(list), 0);
    EXPECT_EQ(Texts(list), std::vector<std::u16string>({ u"old", u"new" }));
    EXPECT_EQ(IDs(list), std::vector<int32_t>({ 1, 9 }));
}

TEST(CTextList, SelectingAndReadingOutsideTheListChangesNothing)
{
    CTextList list;
    EXPECT_EQ(list.GetType(), static_cast<uint32_t>('txlt'));
    ASSERT_EQ(list.AddEntry(vCString(u"a"), 10), kResultOK);
    ASSERT_EQ(list.AddEntry(vCString(u"b"), 20), kResultOK);
    EXPECT_EQ(Text(list.SelectAt(1)), u"b");
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    for (int32_t n : { -1, 2 }) {
        EXPECT_TRUE(list.SelectAt(n).IsEmpty());
        EXPECT_EQ(list.GetCurrentIndex(), 1);
        EXPECT_TRUE(list.GetTextAt(n).IsEmpty());
        EXPECT_EQ(list.GetIDAt(n), -1);
        EXPECT_EQ(list.RemoveAt(n), 6);
    }
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(CTextList, RemovingKeepsTextsAndIDsPaired)
{
    CTextList list;
    for (auto [text, id] : { std::pair { u"a", 1 }, { u"b", 2 }, { u"c", 1 }, { u"d", 3 } })
        ASSERT_EQ(list.AddEntry(vCString(text), id), kResultOK);
    // An id that two entries share removes both; the others keep their order.
    EXPECT_EQ(list.RemoveByID(1), kResultOK);
    EXPECT_EQ(Texts(list), std::vector<std::u16string>({ u"b", u"d" }));
    EXPECT_EQ(IDs(list), std::vector<int32_t>({ 2, 3 }));
    EXPECT_EQ(list.RemoveByID(77), kResultOK);
    EXPECT_EQ(list.RemoveAt(0), kResultOK);
    EXPECT_EQ(Texts(list), std::vector<std::u16string>({ u"d" }));
    EXPECT_EQ(IDs(list), std::vector<int32_t>({ 3 }));
    EXPECT_EQ(list.RemoveAll(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetIDCount(), 0);
}

TEST(CTextList, AListOfTheFirstVersionHasNoIDsToRemoveBy)
{
    ListFile file(1, Payload().U32(0).U32(3).Str(u"one!").Str(u"two!").Str(u"six!"));
    CTextList list;
    ASSERT_EQ(file.Load(list), 0);
    EXPECT_EQ(list.RemoveByID(0), kResultOK);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.RemoveAt(1), kResultOK);
    EXPECT_EQ(Texts(list), std::vector<std::u16string>({ u"one", u"six" }));
    // Entries added by code after version-1 ones: the ids are fewer than the texts, and a position
    // past the ids answers the last id.
    ASSERT_EQ(list.AddEntry(vCString(u"code"), 42), kResultOK);
    EXPECT_EQ(IDs(list), std::vector<int32_t>({ 42, 42, 42 }));
}

TEST(CTextList, PooledListsAreSharedAndReadOnce)
{
    ResourceFileWriter writer;
    writer.AddVersion(3);
    writer.AddResource('txlt', 5, u"menu", Payload().U32(0).U32(1).U32(3000000001u).U32(1).Get());
    BytesStream file(writer.Bytes());
    {
        // Without an application there is no pool to keep the list in.
        EXPECT_EQ(CTextList::FindOrLoadFromRes(5, file.Get(), nullptr, nullptr), nullptr);
    }
    ResourceApp app;
    FillTable(app.table, { { 3000000001u, u"New|Open" } });
    ASSERT_EQ(app.file.Attach(file.Get()), kResultOK);

    // Through the application's file and string table, found by id then by name.
    CTextList* first = CTextList::FindOrLoadFromRes(5, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->IsPooled(), 1);
    EXPECT_EQ(Texts(*first), std::vector<std::u16string>({ u"Open" }));
    EXPECT_EQ(CTextList::FindOrLoadFromRes(5, nullptr, nullptr, nullptr), first);
    EXPECT_EQ(CTextList::FindOrLoadFromResByName(vCString(u"menu"), nullptr, nullptr, nullptr), first);
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(app.pools[0].GetCount(), 1);

    // A failed load leaves nothing in the pool.
    EXPECT_EQ(CTextList::FindOrLoadFromRes(6, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CTextList::FindOrLoadFromResByName(vCString(u"none"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(app.pools[0].GetCount(), 1);

    // A list created by name belongs to its caller.
    CTextList* own = CTextList::CreateFromResByName(vCString(u"menu"), nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->IsPooled(), 0);
    EXPECT_NE(own, first);
    PXDelete(own);
    EXPECT_EQ(CTextList::CreateFromResByName(vCString(u"none"), nullptr, nullptr, nullptr), nullptr);
}
