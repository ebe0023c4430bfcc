// The sticker manager's sheet library over a real sheet collection and a small folder of sheet files
// written by our own sheet writer, with the real backbone, layer stack and undo history: the scan by
// category, damaged and duplicate files, the library's queries and menus, a library sheet used in place
// of a painting's copy, and a sheet file changed under placed stickers and their undo steps.

#include "StickerSessionSupport.h"
#include "StickerTestSupport.h"

#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCProgress.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <stickers/CStickerLayer.h>
#include <stickers/StickerSheetTable.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/stickers/CStickerManager.h>

#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using stickertest::MakeImage;

// An identifier whose bytes are all n.
std::vector<uint8_t> Id(uint8_t n)
{
    return std::vector<uint8_t>(16, n);
}

// A sheet of count 6 x 6 stickers of one colour in a count x 1 grid, named name.
std::unique_ptr<CStickerSheet> MakeSheet(
    const std::vector<uint8_t>& id, int32_t count, uint32_t colour, const char16_t* name = u"Sheet")
{
    auto sheet = std::make_unique<CStickerSheet>();
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(
            sheet->SetStickerImage(i, 4, MakeImage(6, 6, [colour](int32_t, int32_t) { return colour; })), kResultOK);
    }
    sheet->SetGrid(count, 1);
    sheet->SetSize(6 * count, 6);
    sheet->SetName(vCString(name));
    sheet->SetIdentifier(id.data());
    sheet->UpdateLargestSticker();
    return sheet;
}

// Writes the sheet as a sheet file (header text, zero byte, record) at path, making its folder.
void WriteSheetFile(const std::string& path, CStickerSheet& sheet)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(sheet.Write(&file, 1), kResultOK);
    ASSERT_EQ(file.Close(), kResultOK);
}

void WriteSheetFile(const std::string& path, const std::vector<uint8_t>& id, int32_t count, uint32_t colour)
{
    WriteSheetFile(path, *MakeSheet(id, count, colour));
}

// The bytes of a sheet file for the sheet.
std::string SheetFileBytes(CStickerSheet& sheet)
{
    vCMemFile memory;
    EXPECT_EQ(sheet.Write(&memory, 1), kResultOK);
    return std::string(reinterpret_cast<const char*>(memory.Data()), static_cast<size_t>(memory.GetSize()));
}

// The interface target while it lives: records every message.
class RecordingInterface : public vCCmdTarget {
public:
    RecordingInterface() { SetUITarget(this); }
    ~RecordingInterface() override { SetUITarget(nullptr); }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        seen.push_back(id);
        return 0;
    }
    int32_t Count(uint32_t id) const { return static_cast<int32_t>(std::count(seen.begin(), seen.end(), id)); }
    std::vector<uint32_t> seen;
};

// The failures logged while it lives, with their codes.
class LogCatcher : public ErrorHookHost {
public:
    LogCatcher() { SetErrorHookHost(this); }
    ~LogCatcher() override { SetErrorHookHost(nullptr); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    void Log(int32_t code, const vCString& message) override { logged.push_back({ code, message.ToUTF8() }); }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t code, const vCString& message) override { logged.push_back({ code, message.ToUTF8() }); }
    std::vector<std::pair<int32_t, std::string>> logged;
};

// The application, which sees the progress reporters' broadcasts.
class ProgressApp : public uitest::BundleApp {
public:
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override
    {
        if (id >= vCProgress::kMessageBegin && id <= vCProgress::kMessageEnd)
            progress.push_back(id);
        return uitest::BundleApp::BroadcastMessage(id, sender, data, extra);
    }
    std::vector<uint32_t> progress;
};

class StickerLibrary : public stickertest::StickerSession<ProgressApp> {
protected:
    void SetUp() override { StartPainting(manager); }

    std::string BuiltIn(const std::string& rest = "") const { return m_files.File("Built-in" + rest); }
    std::string User(const std::string& rest = "") const { return m_files.File("User" + rest); }

    void Attach()
    {
        std::filesystem::create_directories(BuiltIn());
        std::filesystem::create_directories(User());
        vCFolderRef builtIn, user;
        vCString path;
        ASSERT_EQ(path.SetFromUTF8(BuiltIn()), kResultOK);
        ASSERT_EQ(builtIn.SetPath(path), kResultOK);
        ASSERT_EQ(path.SetFromUTF8(User()), kResultOK);
        ASSERT_EQ(user.SetPath(path), kResultOK);
        ASSERT_EQ(manager.AttachSheetLibrary(builtIn, user, nullptr), kResultOK);
    }

    int32_t Query(uint32_t id, void* data) { return GetBackboneTarget()->QueryBackbone(id, 0, PXMsgWord(data), 0); }
    // The library's own form: its messages carry words rather than records.
    int32_t Notify(uint32_t id, PXMsgWord sender = 0, PXMsgWord data = 0)
    {
        return GetBackboneTarget()->NotifyBackbone(id, sender, data, 0);
    }
    int32_t LibraryCount()
    {
        int32_t count = -1;
        EXPECT_EQ(Query(ResourceIds::kMsgStickerSheetCount, &count), kResultOK);
        return count;
    }
    SStickerSheetInfo Info(int32_t index, const std::vector<uint8_t>& id = Id(0))
    {
        SStickerSheetInfo info { index, {}, vCString(), vCString() };
        std::memcpy(info.aIdentifier, id.data(), 16);
        EXPECT_EQ(Query(ResourceIds::kMsgStickerSheetInfo, &info), kResultOK);
        return info;
    }

    TempDir m_files;
    CStickerManager manager;
};

TEST_F(StickerLibrary, TheScanListsTheBuiltInAndUserSheetsByCategoryAndSkipsDamagedFiles)
{
    WriteSheetFile(BuiltIn("/Loose.sheet"), Id(1), 1, 0xFFFF0000u);
    WriteSheetFile(BuiltIn("/Animals/Cat.sheet"), Id(2), 2, 0xFF00FF00u);
    WriteSheetFile(BuiltIn("/Shapes/Star.sheet"), Id(3), 1, 0xFF0000FFu);
    WriteSheetFile(User("/Animals/Bird.sheet"), Id(4), 1, 0xFFFFFF00u);
    WriteSheetFile(User("/Mine/Doodle.sheet"), Id(5), 3, 0xFF00FFFFu);
    // Damaged files: a record cut short, a header before a wrong tag, a header alone, and no sheet file
    // at all (a text, which the collection does not list).
    const std::string whole = SheetFileBytes(*MakeSheet(Id(6), 1, 0xFF808080u));
    const std::string header = whole.substr(0, whole.find('\0') + 1);
    ASSERT_TRUE(WriteWholeFile(BuiltIn("/Shapes/Cut.sheet"), whole.substr(0, header.size() + 40)));
    ASSERT_TRUE(WriteWholeFile(BuiltIn("/Shapes/Tag.sheet"), header + std::string("\x01\x3C\x00\xFF", 4) + whole));
    ASSERT_TRUE(WriteWholeFile(User("/Mine/Notes.txt"), "not a sticker sheet"));
    Attach();
    LogCatcher log;
    EXPECT_FALSE(manager.IsScanned()) << "the library is read on the first message that needs it";

    ASSERT_EQ(LibraryCount(), 5);
    EXPECT_TRUE(manager.IsScanned());
    // One scan, reported as one long operation; later questions use what it read.
    EXPECT_EQ(app.progress.front(), vCProgress::kMessageBegin);
    EXPECT_EQ(app.progress.back(), vCProgress::kMessageEnd);
    const size_t reported = app.progress.size();
    EXPECT_EQ(LibraryCount(), 5);
    EXPECT_EQ(app.progress.size(), reported);
    // Categories: the built-in root, its sub-folders (the user's twin of Animals joined to it), then the
    // user's own; items sorted by name within each.
    struct Row {
        uint8_t id;
        const char* folder;
        const char* name;
    };
    const Row expected[] = { { 1, "Built-in", "Loose" }, { 4, "Animals", "Bird" }, { 2, "Animals", "Cat" },
        { 3, "Shapes", "Star" }, { 5, "Mine", "Doodle" } };
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const SStickerSheetInfo info = Info(i);
        EXPECT_EQ(info.nIndex, i);
        EXPECT_EQ(info.aIdentifier[0], expected[i].id);
        EXPECT_EQ(info.sFolder.ToUTF8(), expected[i].folder);
        EXPECT_EQ(info.sDisplayName.ToUTF8(), expected[i].name);
    }
    // Each damaged sheet file was logged with 16 and left out; the text file was never a candidate. The
    // painter is told which files were left out: the text file when the collection lists its folder,
    // the two damaged sheets in one message once the scan is done.
    ASSERT_EQ(log.logged.size(), 4u);
    int32_t damaged = 0;
    for (const auto& [code, text] : log.logged) {
        if (code != kResultEndOfData)
            continue;
        damaged += text.find("Cut.sheet") != std::string::npos || text.find("Tag.sheet") != std::string::npos;
    }
    EXPECT_EQ(damaged, 2);
    std::vector<std::string> told;
    for (const auto& [code, text] : log.logged) {
        if (code == kResultBadArgument)
            told.push_back(text);
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find(User("/Mine/Notes.txt")), std::string::npos) << told[0];
    EXPECT_NE(told[1].find(BuiltIn("/Shapes/Cut.sheet")), std::string::npos) << told[1];
    EXPECT_NE(told[1].find(BuiltIn("/Shapes/Tag.sheet")), std::string::npos) << told[1];
    // A second scan tells nothing again.
    EXPECT_EQ(manager.ScanSheets(), kResultOK);
    EXPECT_EQ(log.logged.size(), 6u); // the two damaged sheets logged again, nothing told
    // A library sheet holds only its quick information until it is used.
    EXPECT_FALSE(manager.LibrarySheetAt(0)->IsLoaded());
}

TEST_F(StickerLibrary, TwoFilesOfOneIdentifierAreBothListedAndTheInterfaceIsTold)
{
    WriteSheetFile(BuiltIn("/Set/A.sheet"), Id(7), 1, 0xFFFF0000u);
    WriteSheetFile(BuiltIn("/Set/B.sheet"), Id(7), 2, 0xFF0000FFu);
    WriteSheetFile(BuiltIn("/Set/C.sheet"), Id(8), 1, 0xFF00FF00u);
    Attach();
    RecordingInterface ui;
    EXPECT_EQ(LibraryCount(), 3);
    EXPECT_EQ(ui.Count(ResourceIds::kMsgStickerDuplicateSheet), 1);
    // A rescan tells it again, and lists the same sheets.
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerRescan), kResultOK);
    EXPECT_EQ(LibraryCount(), 3);
    EXPECT_EQ(ui.Count(ResourceIds::kMsgStickerDuplicateSheet), 2);
}

TEST_F(StickerLibrary, TheSheetQueryAnswersByIndexOrByIdentifier)
{
    WriteSheetFile(BuiltIn("/Set/First.sheet"), Id(1), 1, 0xFFFF0000u);
    WriteSheetFile(BuiltIn("/Set/Second.sheet"), Id(2), 1, 0xFF00FF00u);
    Attach();
    // A sheet of the painting only (not in the library): found by identifier, at no library position,
    // its display name its own name.
    ASSERT_NE(manager.SetCurrentSheet(MakeSheet(Id(9), 1, 0xFF0000FFu, u"Painted").release()), 0u);
    struct Case {
        int32_t index;
        uint8_t id;
        int32_t expectIndex;
        uint8_t expectId;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        { 1, 0, 1, 2, "Set", "Second" }, // by index
        { 99, 1, 0, 1, "Set", "First" }, // by identifier: the index becomes its library position
        { 5, 9, -1, 9, "", "Painted" }, // a document sheet: no library position
        { 7, 0, 7, 0, "-", "-" }, // an index out of range: nothing written
        { 0, 42, -1, 42, "-", "-" }, // an identifier nobody has: nothing but the index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << int(c.id));
        SStickerSheetInfo info { c.index, {}, vCString(u"-"), vCString(u"-") };
        std::memset(info.aIdentifier, c.id, 16);
        ASSERT_EQ(Query(ResourceIds::kMsgStickerSheetInfo, &info), kResultOK);
        EXPECT_EQ(info.nIndex, c.expectIndex);
        EXPECT_EQ(info.aIdentifier[0], c.expectId);
        EXPECT_EQ(info.aIdentifier[15], c.expectId);
        EXPECT_EQ(info.sFolder.ToUTF8(), c.folder);
        EXPECT_EQ(info.sDisplayName.ToUTF8(), c.name);
    }
    // The sheet query of the spray and the layers loads a library sheet by index.
    SStickerSheetQuery query { 1, {}, 0, nullptr };
    ASSERT_EQ(Query(ResourceIds::kMsgStickerSheetGet, &query), kResultOK);
    ASSERT_NE(query.pSheet, nullptr);
    EXPECT_TRUE(query.pSheet->IsLoaded());
    EXPECT_EQ(query.pSheet->StickerCount(), 1);
    EXPECT_EQ(query.aIdentifier[0], 2);
}

TEST_F(StickerLibrary, TheCategoryMenusSelectTheItemAndOthersAreNotTaken)
{
    WriteSheetFile(BuiltIn("/Set/First.sheet"), Id(1), 1, 0xFFFF0000u);
    WriteSheetFile(BuiltIn("/Set/Second.sheet"), Id(2), 1, 0xFF00FF00u);
    Attach();
    ASSERT_EQ(LibraryCount(), 2);
    CPX3ResourceCollection* collection = manager.SheetCollection();
    ASSERT_NE(collection, nullptr);
    const int32_t set = collection->FindCategoryIDByName(vCString(u"Set"));
    ASSERT_GE(set, 1000);
    auto choose = [](int32_t menu, int32_t item) {
        return GetBackboneTarget()->NotifyBackbone(
            ResourceIds::kMsgMenuItemChosen, static_cast<PXMsgWord>(menu), static_cast<PXMsgWord>(item), 0);
    };
    EXPECT_EQ(choose(set + 100, 101), 2);
    EXPECT_EQ(collection->GetCurrentCategoryName().ToUTF8(), "Set");
    EXPECT_EQ(collection->GetCurrentItemPath().ToUTF8(), BuiltIn("/Set/Second.sheet"));
    // A menu of no category changes nothing and is left to others.
    EXPECT_EQ(choose(99, 100), 0);
    EXPECT_EQ(collection->GetCurrentItemPath().ToUTF8(), BuiltIn("/Set/Second.sheet"));

    // The collection's state goes into the settings file under its own record.
    vCMemFile settings;
    ASSERT_EQ(Notify(ResourceIds::kMsgWriteSettings, 0, PXMsgWord(&settings)), kResultOK);
    ASSERT_GE(settings.GetSize(), 12);
    const std::string bytes(reinterpret_cast<const char*>(settings.Data()), static_cast<size_t>(settings.GetSize()));
    const uint32_t tag = CStickerManager::kSettingsTag;
    EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(&tag), 4)), std::string::npos);
    std::u16string item = u"Second.sheet";
    EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(item.data()), item.size() * 2)), std::string::npos);
}

TEST_F(StickerLibrary, ALibrarySheetIsUsedInPlaceOfThePaintingsCopy)
{
    // The painting carries an older copy of the sheet: one sticker. The library's file has two.
    std::unique_ptr<CStickerSheet> copy = MakeSheet(Id(3), 1, 0xFFFF0000u);
    vCMemFile chunk;
    for (CStickerSheet* sheet : { copy.get(), MakeSheet(Id(4), 1, 0xFF00FF00u).release() }) {
        ASSERT_EQ(sheet->Write(&chunk, 0), kResultOK);
        if (sheet != copy.get())
            delete sheet;
    }
    WriteSheetFile(BuiltIn("/Set/Library.sheet"), Id(3), 2, 0xFF0000FFu);
    Attach();
    ASSERT_EQ(LibraryCount(), 1);
    CStickerSheet* library = manager.LibrarySheetAt(0);
    ASSERT_EQ(chunk.Rewind(), kResultOK);
    ASSERT_EQ(manager.ReadSheets(&chunk, chunk.GetSize()), kResultOK);
    // The record of the library's identifier was not read: the library's sheet is the document's,
    // loaded whole from its file; the other record was read into a sheet of the painting's own.
    ASSERT_EQ(manager.SheetCount(), 2);
    EXPECT_EQ(manager.FindDocumentSheet(Id(3).data()), library);
    EXPECT_TRUE(library->IsLoaded());
    EXPECT_EQ(library->StickerCount(), 2);
    EXPECT_NE(manager.FindDocumentSheet(Id(4).data()), nullptr);
    EXPECT_EQ(manager.LibraryCount(), 1);

    // A new painting forgets the document sheets but keeps the library's.
    CProjectInfo request;
    request.nWidth = 100;
    request.nHeight = 100;
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, 0, PXMsgWord(&request)), kResultOK);
    EXPECT_EQ(manager.SheetCount(), 0);
    EXPECT_EQ(StickerSheetTable::Resolve(library->Handle()), library);
}

TEST_F(StickerLibrary, AStickerAddedFromTheLibraryByIndexMakesItADocumentSheet)
{
    WriteSheetFile(BuiltIn("/Set/Only.sheet"), Id(5), 2, 0xFF0000FFu);
    Attach();
    SStickerAddRecord add {};
    add.nSheetIndex = 0;
    add.nStickerIndex = 1;
    add.fX = 50.0f;
    add.fY = 40.0f;
    add.fScale = 1.0f;
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerAdd, 0, PXMsgWord(&add)), kResultOK);
    ASSERT_NE(Layer(), nullptr);
    ASSERT_EQ(Layer()->InstanceCount(), 1);
    CStickerSheet* library = manager.LibrarySheetAt(0);
    EXPECT_EQ(Layer()->InstanceAt(0)->placement.nSheet, library->Handle());
    EXPECT_EQ(manager.FindDocumentSheet(Id(5).data()), library);
    add.nSheetIndex = 3;
    EXPECT_EQ(manager.AddStickerToLayer(add), kResultBadArgument);
}

TEST_F(StickerLibrary, ASheetFileChangedUnderPlacedStickersMovesThemAndUndoReadsTheNewSheet)
{
    // Three stickers of a two-sticker library sheet are placed, each with its undo step.
    WriteSheetFile(BuiltIn("/Set/Changing.sheet"), Id(6), 2, 0xFFFF0000u);
    Attach();
    ASSERT_EQ(LibraryCount(), 1);
    CStickerSheet* old = manager.LibrarySheetAt(0);
    ASSERT_EQ(old->EnsureLoaded(), kResultOK);
    const uint32_t oldHandle = old->Handle();
    ASSERT_EQ(Notify(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker), kResultOK);
    for (int32_t i = 0; i < 3; ++i) {
        SStickerPlacement p = stickertest::Placement(*old, i == 2 ? 1 : 0, 40.0f + 30.0f * i, 50.0f);
        p.fSize = 12.0f;
        ASSERT_EQ(Layer()->AddInstance(p, nullptr, 1), kResultOK);
    }
    ASSERT_EQ(manager.FindSheet(Id(6).data()), old);
    // The last placement is undone: its step names the old sheet.
    ASSERT_EQ(Undo(), kResultOK);
    ASSERT_EQ(Layer()->InstanceCount(), 2);

    // The file changes: one blue sticker only. The rescan replaces the painting's sheet.
    WriteSheetFile(BuiltIn("/Set/Changing.sheet"), Id(6), 1, 0xFF0000FFu);
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerRescan), kResultOK);
    ASSERT_EQ(manager.LibraryCount(), 1);
    CStickerSheet* fresh = manager.LibrarySheetAt(0);
    const uint32_t freshHandle = fresh->Handle();
    ASSERT_NE(freshHandle, oldHandle);
    EXPECT_EQ(manager.FindDocumentSheet(Id(6).data()), fresh);
    EXPECT_EQ(fresh->StickerCount(), 1);
    // The placed stickers name the new sheet and show its picture.
    ASSERT_EQ(Layer()->InstanceCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Layer()->InstanceAt(i)->placement.nSheet, fresh->Handle());
        bool blue = false;
        for (uint32_t pixel : stickertest::Pixels(Layer()->InstanceAt(i)->pRendered))
            blue = blue || ((pixel >> 24) == 255 && (pixel & 0xFFu) > 200 && ((pixel >> 16) & 0xFFu) < 50);
        EXPECT_TRUE(blue) << "the instance was drawn again from the new sheet";
    }
    // What still names the old sheet (the undone step) finds the new one: redo and undo read no freed
    // sheet. The redone sticker's index is beyond the new sheet: it draws nothing.
    EXPECT_EQ(StickerSheetTable::Resolve(oldHandle), fresh);
    ASSERT_EQ(Redo(), kResultOK);
    ASSERT_EQ(Layer()->InstanceCount(), 3);
    EXPECT_EQ(StickerSheetTable::Resolve(Layer()->InstanceAt(2)->placement.nSheet), fresh);
    ASSERT_EQ(Undo(), kResultOK);
    ASSERT_EQ(Undo(), kResultOK);
    ASSERT_EQ(Redo(), kResultOK);
    ASSERT_EQ(Layer()->InstanceCount(), 2);
    EXPECT_EQ(StickerSheetTable::Resolve(Layer()->InstanceAt(1)->placement.nSheet), fresh);

    // A new painting frees the sheet: every handle that named it resolves to nothing.
    CProjectInfo request;
    request.nWidth = 100;
    request.nHeight = 100;
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, 0, PXMsgWord(&request)), kResultOK);
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerRescan), kResultOK);
    EXPECT_EQ(StickerSheetTable::Resolve(oldHandle), nullptr);
    EXPECT_EQ(StickerSheetTable::Resolve(freshHandle), nullptr);
}

TEST_F(StickerLibrary, WithoutACollectionTheLibraryIsEmptyAndNothingIsTaken)
{
    EXPECT_EQ(LibraryCount(), 0);
    EXPECT_TRUE(manager.IsScanned());
    EXPECT_EQ(Info(0).sDisplayName.Length(), 0);
    EXPECT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgMenuItemChosen, 1100, 100, 0), 0);
    vCMemFile settings;
    ASSERT_EQ(Notify(ResourceIds::kMsgWriteSettings, 0, PXMsgWord(&settings)), kResultOK);
}

// The sheets the build compiles into the bundle from our own drawings, listed through the sheet
// location as the program attaches it, and drawn through the preview query.
TEST_F(StickerLibrary, TheBuiltInSheetsListLoadAndDrawTheirPreviews)
{
    ASSERT_EQ(app.InitResources(), kResultOK);
    ASSERT_EQ(manager.AttachSheetLibrary(nullptr), kResultOK);
    ASSERT_EQ(LibraryCount(), 2);
    // Both sheets carry their grid's cells and a thumbnail.
    for (int32_t i = 0; i < 2; ++i) {
        const SStickerSheetInfo info = Info(i);
        SStickerSheetQuery query { i, {}, 0, nullptr };
        ASSERT_EQ(Query(ResourceIds::kMsgStickerSheetGet, &query), kResultOK);
        ASSERT_NE(query.pSheet, nullptr);
        const std::string name = info.sDisplayName.ToUTF8();
        SCOPED_TRACE(name);
        EXPECT_EQ(query.pSheet->StickerCount(), name == "Garden" ? 2 : 3);
        EXPECT_EQ(info.sFolder.ToUTF8(), name == "Garden" ? "Nature" : "Shapes");
        EXPECT_EQ(query.pSheet->GridRows(), 1);
        EXPECT_EQ(query.pSheet->GridColumns(), query.pSheet->StickerCount());
        EXPECT_NE(query.pSheet->Thumbnail(), nullptr);

        // The preview query draws the thumbnail, a sticker, and a sticker moved toward a tint.
        struct Case {
            int32_t sticker, mode;
            uint32_t tint;
        };
        for (const Case& c : { Case { -1, 0, 0 }, Case { 1, 1, 0 }, Case { 0, 0, 0xFF00FF00u } }) {
            SCOPED_TRACE(c.sticker);
            CImage destination(40, 40);
            SStickerSheetPreview preview { i, {}, c.sticker, c.mode, &destination, c.tint };
            ASSERT_EQ(Query(ResourceIds::kMsgStickerSheetPreview, &preview), kResultOK);
            EXPECT_EQ(std::memcmp(preview.aIdentifier, info.aIdentifier, 16), 0);
            int32_t drawn = 0, green = 0;
            for (uint32_t pixel : stickertest::Pixels(&destination)) {
                drawn += (pixel >> 24) > 0;
                green += (pixel >> 24) == 255 && (pixel & 0xFFFFFFu) == 0x00FF00u;
            }
            EXPECT_GT(drawn, 100);
            EXPECT_EQ(green > 0, c.tint != 0) << "a tint of alpha 255 replaces the colours";
        }
    }
    // No sheet: the destination is cleared and nothing else happens.
    CImage destination(8, 8);
    std::vector<uint32_t> before = stickertest::Pixels(&destination);
    SStickerSheetPreview preview { 5, {}, -1, 0, &destination, 0 };
    ASSERT_EQ(Query(ResourceIds::kMsgStickerSheetPreview, &preview), kResultOK);
    EXPECT_EQ(stickertest::Pixels(&destination), before);
}

TEST_F(StickerLibrary, TheLibraryMenuRunsItsCommandThroughTheInterfaceManager)
{
    WriteSheetFile(BuiltIn("/Set/Only.sheet"), Id(5), 1, 0xFF0000FFu);
    Attach();
    ASSERT_EQ(app.InitResources(), kResultOK);
    auto ui = std::make_unique<CPX3UIManager>(&app);
    SetUITarget(ui.get());
    ASSERT_EQ(ui->Initialise(), kResultOK);
    SStickerAddRecord add {};
    add.fX = 50.0f;
    add.fY = 40.0f;
    add.fScale = 1.0f;
    ASSERT_EQ(Notify(ResourceIds::kMsgStickerAdd, 0, PXMsgWord(&add)), kResultOK);
    ASSERT_EQ(Layer()->InstanceCount(), 1);
    // The menu's "Undo" takes the placed sticker away again.
    EXPECT_EQ(GetBackboneTarget()->NotifyBackbone(
                  ResourceIds::kMsgMenuItemChosen, CStickerManager::kLibraryMenuId, ResourceIds::kCmdUndo, 0),
        2);
    EXPECT_EQ(Layer() ? Layer()->InstanceCount() : 0, 0);
    SetUITarget(nullptr);
}

TEST_F(StickerLibrary, ALibraryFileThatCannotBeReadInFullNeverReplacesThePaintingsCopy)
{
    // The file's quick information is sound (an identifier), but the record has no sheet size: the full
    // read refuses it.
    auto broken = std::make_unique<CStickerSheet>();
    ASSERT_EQ(broken->SetStickerImage(0, 4, MakeImage(6, 6, [](int32_t, int32_t) { return 0xFF0000FFu; })), kResultOK);
    broken->SetIdentifier(Id(3).data());
    WriteSheetFile(BuiltIn("/Set/Broken.sheet"), *broken);
    Attach();
    const uint32_t copy = manager.SetCurrentSheet(MakeSheet(Id(3), 1, 0xFFFF0000u).release());
    ASSERT_NE(copy, 0u);
    ASSERT_EQ(Notify(ResourceIds::kMsgLayerAdd, 0, kLayerTypeSticker), kResultOK);
    SStickerPlacement p = stickertest::Placement(*StickerSheetTable::Resolve(copy), 0, 50.0f, 50.0f);
    ASSERT_EQ(Layer()->AddInstance(p, nullptr, 1), kResultOK);
    LogCatcher log;
    ASSERT_EQ(LibraryCount(), 1);
    // Logged, and told to the painter once the scan is done.
    ASSERT_EQ(log.logged.size(), 2u);
    EXPECT_EQ(log.logged[0].first, kResultEndOfData);
    EXPECT_NE(log.logged[0].second.find("Broken.sheet"), std::string::npos);
    EXPECT_EQ(log.logged[1].first, kResultBadArgument);
    EXPECT_NE(log.logged[1].second.find(BuiltIn("/Set/Broken.sheet")), std::string::npos);
    // The painting keeps its copy and its sticker.
    EXPECT_EQ(manager.FindDocumentSheet(Id(3).data()), StickerSheetTable::Resolve(copy));
    EXPECT_EQ(Layer()->InstanceAt(0)->placement.nSheet, copy);
    EXPECT_EQ(manager.CurrentSheetHandle(), copy);
}

} // namespace
