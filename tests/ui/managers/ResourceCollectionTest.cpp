// Resource collections over real folders: the order and pairing of categories, lazy scans that open each
// candidate once, names made for new categories, the current item and its settings record, which is
// kept even without extra items.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <ui/managers/CPX3ResourceCollection.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// The tag of the collection's settings record; the damaged-record test builds a record by hand
// under the same tag.
constexpr uint32_t kTag = 0xFF003703u;

std::string Utf8(const vCString& s)
{
    return s.ToUTF8();
}

vCFolderRef Folder(const std::string& path)
{
    vCString text;
    EXPECT_EQ(kResultOK, text.SetFromUTF8(path));
    vCFolderRef folder;
    EXPECT_EQ(kResultOK, folder.SetPath(text));
    return folder;
}

// Gives each test a built-in and a user root below Home(). SetUp only builds the paths; the
// folders appear when a test makes them. A test puts its files in place, calls Make and then reads
// the result with Names or Items. Files added to a category already scanned need another Scan.
class ResourceCollectionTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        builtIn = Home() + "/builtin";
        user = Home() + "/user";
    }
    // An item the filter takes starts with "OK"; anything else is refused.
    void Put(const std::string& path, const std::string& bytes = "OK item")
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteWholeFile(path, bytes));
    }
    // The filter is set before Initialise so that it is in place for the first scan. A test that
    // passes manager.get() must call Start() first, because the settings record is read through
    // that manager.
    void Make(CPX3ResourceCollection& c, CPX3UIManager* ui = nullptr, uint32_t tag = kTag)
    {
        c.SetItemFilter([](vCStream* s, CPX3ResourceCategory*) {
            char head[2] = { 0, 0 };
            // Both the read and the two letters have to be right. head starts as zeros, so a file
            // of the single byte O has no K to match and is refused.
            return s->ReadBytes(head, 2) == kResultOK && head[0] == 'O' && head[1] == 'K' ? 1 : 0;
        });
        vCFolderRef b = Folder(builtIn);
        vCFolderRef u = Folder(user);
        ASSERT_EQ(kResultOK, c.Initialise(0, this, &b, &u, 0, tag, ui));
    }
    std::vector<std::string> Names(CPX3ResourceCollection& c)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < c.GetCategoryCount(); ++i)
            out.push_back(Utf8(c.GetCategory(i)->GetName()));
        return out;
    }
    std::vector<std::string> Items(CPX3ResourceCategory* category)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < category->GetItemCount(); ++i) {
            vCString path;
            category->GetItem(i)->GetPath(path);
            out.push_back(Utf8(path).substr(Home().size()));
        }
        return out;
    }
    std::string builtIn;
    std::string user;
};

// B and b become one category under the built-in name, C has no built-in twin and follows, and the
// root, when it counts, comes first under its folder's name. With user folders a and A beside a
// built-in A, one is paired and the other gives no category of its own.
TEST_F(ResourceCollectionTest, CategoriesPairBuiltInAndUserFoldersInOrder)
{
    struct Case {
        const char* what;
        std::vector<std::string> builtInFolders;
        std::vector<std::string> userFolders;
        bool rootIsCategory;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "twins pair without regard to case, user-only ones follow", { "A", "B" }, { "b", "C" }, true,
            { "builtin", "A", "B", "C" } },
        { "without the root", { "A", "B" }, { "b", "C" }, false, { "A", "B", "C" } },
        { "a user twin already paired is not a category", { "A" }, { "a", "A" }, false, { "A" } },
        { "no built-in folders", {}, { "X" }, false, { "X" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both roots go, or the folders of the previous case would turn up in this one.
        std::filesystem::remove_all(builtIn);
        std::filesystem::remove_all(user);
        for (const auto& f : c.builtInFolders)
            std::filesystem::create_directories(builtIn + "/" + f);
        for (const auto& f : c.userFolders)
            std::filesystem::create_directories(user + "/" + f);
        CPX3ResourceCollection collection;
        collection.SetRootIsCategory(c.rootIsCategory ? 1 : 0);
        Make(collection);
        EXPECT_EQ(Names(collection), c.expected);
    }
}

// Files the filter refuses (damaged, cut short, of another kind) are left out and told to the painter
// by name, in one message, each once in the run: a rescan or another collection over the same folders
// says nothing again; a new damaged file is told. Hidden files are nobody's items and not told.
TEST_F(ResourceCollectionTest, RefusedFilesAreToldOnceByName)
{
    Put(builtIn + "/Oils/good.pxp");
    Put(builtIn + "/Oils/cut.pxp", "O");
    Put(user + "/oils/foreign.pxp", "PNG");
    Put(user + "/oils/.partial.pxp.123.0.1.0.tmp", "O");
    CPX3ResourceCollection collection;
    Make(collection);
    CPX3ResourceCategory* oils = collection.FindCategoryByName(vCString(u"Oils"));
    ASSERT_NE(oils, nullptr);
    EXPECT_EQ(Items(oils), (std::vector<std::string> { "/builtin/Oils/good.pxp" }));
    ASSERT_EQ(sink.reports.size(), 1u);
    // A reference into the reports, used only up to the next scan, which may add a report and move
    // the stored ones.
    const std::string& told = sink.reports[0].text;
    EXPECT_NE(told.find(builtIn + "/Oils/cut.pxp"), std::string::npos) << told;
    EXPECT_NE(told.find(user + "/oils/foreign.pxp"), std::string::npos) << told;
    EXPECT_EQ(told.find("partial"), std::string::npos) << told;

    EXPECT_EQ(oils->Scan(0), kResultOK);
    CPX3ResourceCollection again;
    Make(again);
    ASSERT_NE(again.FindCategoryByName(vCString(u"Oils")), nullptr);
    EXPECT_EQ(again.FindCategoryByName(vCString(u"Oils"))->GetItemCount(), 1);
    EXPECT_EQ(sink.reports.size(), 1u) << "told again";

    Put(user + "/oils/later.pxp", "");
    EXPECT_EQ(oils->Scan(0), kResultOK);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_NE(sink.reports[1].text.find(user + "/oils/later.pxp"), std::string::npos) << sink.reports[1].text;
    EXPECT_EQ(sink.reports[1].text.find("cut.pxp"), std::string::npos) << sink.reports[1].text;
}

// Five files lie in the two twin folders and four pass the filter. Categories and items are looked
// up without regard to case, and items without their extension too: GAMMA finds Gamma.pxp.
TEST_F(ResourceCollectionTest, ItemsOfBothFoldersAreFilteredSortedAndScannedOnce)
{
    Put(builtIn + "/Oils/beta.pxp");
    Put(builtIn + "/Oils/Alpha.pxp");
    Put(builtIn + "/Oils/refused.pxp", "NO");
    Put(user + "/oils/alpha.pxp");
    Put(user + "/oils/Gamma.pxp");
    std::filesystem::create_directories(builtIn + "/Oils/Sub");
    CPX3ResourceCollection collection;
    Make(collection);
    ASSERT_EQ(Names(collection), (std::vector<std::string> { "builtin", "Oils" }));
    CPX3ResourceCategory* oils = collection.FindCategoryByName(vCString(u"OILS"));
    ASSERT_NE(oils, nullptr);
    std::vector<std::string> items = Items(oils);
    ASSERT_EQ(items.size(), 4u);
    // Same base names of both folders both stay, next to each other.
    EXPECT_EQ(items[0].substr(items[0].size() - 9), "Alpha.pxp");
    EXPECT_EQ(items[1].substr(items[1].size() - 9), "alpha.pxp");
    EXPECT_EQ(items[2], "/builtin/Oils/beta.pxp");
    EXPECT_EQ(items[3], "/user/oils/Gamma.pxp");
    // Three files in the built-in folder and two in the user one: the refused file counts as a
    // call, the folder Sub does not.
    EXPECT_EQ(collection.GetFilterCalls(), 5);
    // Asking again opens nothing.
    (void)collection.GetCategoryCount();
    EXPECT_EQ(oils->GetItemCount(), 4);
    EXPECT_NE(oils->FindItemByName(vCString(u"GAMMA")), nullptr);
    EXPECT_EQ(collection.GetFilterCalls(), 5);
    // The user twin is where new items go; a category in the root's place writes to the user root.
    vCFolderRef* writable = oils->GetWritableFolder(1);
    ASSERT_NE(writable, nullptr);
    vCString path;
    writable->GetPath(path);
    EXPECT_EQ(Utf8(path), user + "/oils/");
}

// A full stop in the name becomes a space and a colon a hyphen, so My.Set:1 makes the folder My
// Set-1. The reserved name is answered with success although nothing is made, while an empty name
// is an error.
TEST_F(ResourceCollectionTest, AddCategoryMakesOneSafeFolderName)
{
    Start();
    std::filesystem::create_directories(builtIn + "/Inks");
    CPX3ResourceCollection collection;
    collection.SetRootIsCategory(0);
    Make(collection, manager.get());
    struct Case {
        const char16_t* name;
        int32_t result;
        const char* folderMade; // null: nothing is made
    };
    const Case cases[] = {
        { u"My.Set:1", kResultOK, "My Set-1" },
        { u"All", kResultOK, nullptr }, // the reserved name
        { u"Inks", kResultOK, "Inks" }, // a built-in category gets its user twin
        { u"", kResultBadArgument, nullptr },
    };
    for (const Case& c : cases) {
        vCString name(c.name);
        EXPECT_EQ(collection.AddCategory(name, 1), c.result) << Utf8(vCString(c.name));
        if (c.folderMade)
            EXPECT_TRUE(std::filesystem::is_directory(user + "/" + c.folderMade)) << c.folderMade;
    }
    EXPECT_FALSE(std::filesystem::exists(user + "/All"));
    // Built-in categories stay ahead of user ones although My Set-1 was added first, and the new
    // twin does not list Inks twice.
    EXPECT_EQ(Names(collection), (std::vector<std::string> { "Inks", "My Set-1" }));
    EXPECT_NE(collection.FindCategoryByName(vCString(u"inks"))->GetUserFolderRef(), nullptr);
}

// Chooses an item, writes the collection's record into memory, makes that the settings file and
// starts again, so that a new collection has to find category and item from the file alone.
TEST_F(ResourceCollectionTest, CurrentItemIsKeptThroughTheSettingsFileWithoutExtraItems)
{
    Start();
    Put(builtIn + "/Pastels/Soft.pxp");
    Put(builtIn + "/Pastels/Hard.pxp");
    std::string written;
    int32_t pastelsId = -1;
    {
        CPX3ResourceCollection collection;
        Make(collection, manager.get());
        pastelsId = collection.FindCategoryIDByName(vCString(u"Pastels"));
        ASSERT_EQ(pastelsId, -1); // not scanned yet: the lookup does not scan
        ASSERT_NE(collection.FindCategoryByName(vCString(u"Pastels")), nullptr);
        pastelsId = collection.FindCategoryIDByName(vCString(u"Pastels"));
        // No selection handler: the choice is recorded and the answer is 2.
        EXPECT_EQ(collection.SelectItem(pastelsId, 1), kResultNotFound);
        // Items are sorted by name, so Hard.pxp is 0 and the chosen 1 is Soft.pxp.
        EXPECT_EQ(Utf8(collection.GetCurrentItemPath()), builtIn + "/Pastels/Soft.pxp");
        vCMemFile stream;
        ASSERT_EQ(kResultOK, collection.WriteSettingsRecord(&stream));
        written.assign(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
    }
    // 12 bytes are the header alone, a 4-byte tag and an 8-byte size, so more means that the
    // record has a payload.
    ASSERT_GT(written.size(), 12u);
    WriteSettings(written);
    Start();
    CPX3ResourceCollection reread;
    Make(reread, manager.get());
    EXPECT_EQ(Utf8(reread.GetCurrentCategoryName()), "Pastels");
    EXPECT_EQ(Utf8(reread.GetCurrentItemPath()), builtIn + "/Pastels/Soft.pxp");

    // An index outside the category keeps the category and empties the item.
    int32_t id = reread.FindCategoryIDByName(vCString(u"Pastels"));
    EXPECT_EQ(reread.SetCurrentItem(id, 7), kResultOK);
    EXPECT_EQ(Utf8(reread.GetCurrentCategoryName()), "Pastels");
    EXPECT_TRUE(reread.GetCurrentItemPath().IsEmpty());
}

// The record holds a good category name, a path to a file that does not exist and a broken chunk.
// The category survives, the path is refused, and the damage behind them does not undo what was
// read before it.
TEST_F(ResourceCollectionTest, DamagedRecordsKeepWhatWasReadableAndVanishedItemsAreRefused)
{
    Start();
    Put(builtIn + "/Pastels/Soft.pxp");
    vCMemFile payload;
    vCString gone;
    ASSERT_EQ(kResultOK, gone.SetFromUTF8(builtIn + "/Pastels/Gone.pxp"));
    // Chunk 102 carries the category name and 101 the item path. The spaces and the line end
    // around the name have to be gone after reading.
    ASSERT_EQ(kResultOK, WriteStringChunk(&payload, 102, vCString(u" Pastels \r\n")));
    ASSERT_EQ(kResultOK, WriteStringChunk(&payload, 101, gone));
    std::string body(reinterpret_cast<const char*>(payload.Data()), static_cast<size_t>(payload.GetSize()));
    body += Le(101, 4) + Le(1000, 8) + "xx"; // a chunk that claims more than there is
    // The outer size counts the whole body, broken chunk included, so the record's own frame is
    // intact and the damage lies inside it.
    WriteSettings(Le(kTag, 4) + Le(body.size(), 8) + body);
    Start();
    CPX3ResourceCollection collection;
    Make(collection, manager.get());
    EXPECT_EQ(Utf8(collection.GetCurrentCategoryName()), "Pastels");
    EXPECT_TRUE(collection.GetCurrentItemPath().IsEmpty());
}

// A rescan makes new categories with new ids even for unchanged folders, so an id kept from before
// finds nothing instead of a different category.
TEST_F(ResourceCollectionTest, SerialIdsNeverRepeat)
{
    std::filesystem::create_directories(builtIn + "/A");
    CPX3ResourceCollection first;
    CPX3ResourceCollection second;
    EXPECT_NE(first.GetSerialId(), second.GetSerialId());
    Make(first);
    // Index 1 is A, because the root itself is category 0. The id is kept rather than the pointer,
    // as the scan below replaces the category.
    int32_t before = first.GetCategory(1)->GetSerialId();
    (void)first.ScanCategories();
    EXPECT_NE(first.GetCategory(1)->GetSerialId(), before);
    EXPECT_EQ(first.GetCategoryByID(before), nullptr);
}

} // namespace
