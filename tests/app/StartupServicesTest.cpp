#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>

#include <app/CUIManagerHost.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <resources/ResourceIds.h>
#include <tests/app/StartupTestSupport.h>
#include <widgets/CTextList.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

std::string Utf8(const vCString& text)
{
    return text.ToUTF8();
}

std::string ScratchFolder()
{
    vCFolderRef scratch;
    EXPECT_EQ(kResultOK, GetScratchFolderPath(scratch));
    vCString path;
    scratch.GetPath(path);
    return Utf8(path);
}

} // namespace

TEST(TempNames, TheCounterSpellsSixLettersLowestBitsFirst)
{
    struct Case {
        uint32_t counter;
        const char16_t* expected;
    };
    const Case cases[] = {
        { 0, u"_AAAAAA" }, { 31, u"_9AAAAA" }, { 32, u"_ABAAAA" },
        { 0xFFFFFFFFu, u"_999999" }, // the top two bits of the last letter do not exist
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHCRApp::TempNamePart(c.counter), vCString(c.expected)) << c.counter;
}

TEST(TempNames, AreMadeExclusivelyInThePrivateScratchFolder)
{
    StartupApp app;
    const std::string scratch = ScratchFolder();
    ASSERT_FALSE(scratch.empty());
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        vCFRef ref;
        ASSERT_EQ(app.MakeTempFileName(vCString(u"PXTx"), ref), kResultOK);
        vCString path;
        ref.GetPath(path);
        const std::string file = Utf8(path);
        // Inside the scratch folder (never relative to the working folder), created, and each one new.
        EXPECT_EQ(file.rfind(scratch, 0), 0u) << file;
        EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("PXTx_", 0), 0u) << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        EXPECT_TRUE(names.insert(file).second) << file;
    }
    // The scratch folder is private to the user.
    const auto perms = std::filesystem::status(scratch).permissions();
    EXPECT_EQ(
        perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
}

TEST(TempNames, OnlyFilesInTheScratchFolderAreDeleted)
{
    StartupApp app;
    vCFRef made;
    ASSERT_EQ(app.MakeTempFileName(vCString(u"PXTx"), made), kResultOK);
    const std::string scratch = ScratchFolder();
    // Files elsewhere, and ways out of the scratch folder, are refused and left alone.
    const std::string outside = app.home.File("keep.tmp");
    ASSERT_TRUE(WriteWholeFile(outside, "x"));
    std::filesystem::create_directories(scratch + "/sub");
    ASSERT_TRUE(WriteWholeFile(scratch + "/sub/keep.tmp", "x"));
    for (const std::string& path : { outside, scratch + "/../keep.tmp", scratch + "/sub/keep.tmp", scratch }) {
        vCString text;
        EXPECT_EQ(kResultOK, text.SetFromUTF8(path));
        EXPECT_NE(app.DeleteTempFile(vCFRef(text)), 0) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(scratch + "/sub/keep.tmp"));

    vCString madePath;
    made.GetPath(madePath);
    EXPECT_EQ(app.DeleteTempFile(made), kResultOK);
    EXPECT_FALSE(std::filesystem::exists(Utf8(madePath)));
}

TEST(Commands, OnlyTheListedOnesAreWithheld)
{
    struct Case {
        uint32_t id;
        int32_t available;
    };
    const Case cases[] = {
        { 0xB2DFA057, 0 }, // Export Layer, the first
        { 0xB2DFA111, 0 }, // Close Application
        { 0xB2DFA1FC, 0 }, // an id outside the command table, the last
        { 0xB2DFA09C, 1 }, // Undo
        { 0xB2DFA059, 1 }, // between two listed ids
        { 0, 1 }, // no command at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHCRApp::IsCommandAvailable(c.id), c.available) << std::hex << c.id;
}

TEST(RecentFilesMenu, ListsTheFileNamesWithTheirOwnIds)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<int32_t> ids;
        int32_t count;
    };
    const int32_t separator = CHCRApp::kRecentSeparatorId;
    const int32_t clear = static_cast<int32_t>(ResourceIds::kCmdClearRecentFileList);
    const Case cases[] = {
        // A name of blanks only is skipped and its id is not reused.
        { { "/a/Sketch.ptg", "/b/ \t\r\n", "/c/Other.ptg" }, { 268, 270, separator, clear }, 3 },
        // With no recent files only the clearing entry, without the separator.
        { {}, { clear }, 0 },
    };
    for (const Case& c : cases) {
        StartupApp app;
        FakeBackbone backbone;
        backbone.recentFiles = c.files;
        SetBackboneTarget(&backbone);
        CTextList list;
        EXPECT_EQ(app.BuildFileMenuList(&list), c.count);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            ids.push_back(list.GetIDAt(i));
        EXPECT_EQ(ids, c.ids);
        if (c.count > 0) {
            EXPECT_EQ(list.GetTextAt(0), vCString(u"Sketch.ptg"));
        }
        SetBackboneTarget(nullptr);
    }
    StartupApp app;
    EXPECT_EQ(app.BuildFileMenuList(nullptr), 0);
}
