// Unique painting names in the documents folder, backup generations beside a document, and the
// gallery-saved marker, all in a temporary home folder.

#include <document/DocumentNames.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/PaintingDocument.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCString.h>
#include <host/HostFolders.h>
#include <imaging/CImage.h>

#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>
#include <tests/support/ToldFailures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace document_names;

std::string Utf8(const vCString& text)
{
    return text.ToUTF8();
}

vCString Text(const std::string& utf8)
{
    vCString text;
    EXPECT_EQ(kResultOK, text.SetFromUTF8(utf8));
    return text;
}

// A backbone that keeps the gallery-saved word as the real one does.
class WordKeeper : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (id == ResourceIds::kMsgGallerySaved && data) {
            if (set)
                word = *reinterpret_cast<int32_t*>(data);
            else
                *reinterpret_cast<int32_t*>(data) = word;
            notices += set;
        }
        return 0;
    }
    int32_t word { 0 };
    int32_t notices { 0 };
};

class NamesTest : public ::testing::Test {
protected:
    void SetUp() override { host::SetHomeOverride(m_dir.Path()); }
    void TearDown() override
    {
        host::SetHomeOverride("");
        SetBackboneTarget(nullptr);
    }

    std::string Documents() const { return m_dir.File("Documents"); }
    std::string State() const { return m_dir.File("state"); }
    void Touch(const std::string& path, const std::string& bytes = "painting")
    {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(WriteWholeFile(path, bytes));
    }
    std::string Unique(const std::string& proposed)
    {
        vCString out;
        EXPECT_EQ(MakeUniquePaintingName(out, Text(proposed)), kResultOK);
        return Utf8(out);
    }

    TempDir m_dir;
};

TEST_F(NamesTest, UniqueNamesCountOnFromTheProposal)
{
    for (const char* existing : { "Sea.ptg", "Sea_001.ptg", "Dune_008.ptg", "Port_12345.ptg", "Lake.ptg" })
        Touch(Documents() + "/" + existing);
    struct Case {
        const char* proposed;
        const char* expected;
    };
    const Case cases[] = {
        { "Sea", "Sea_002.ptg" }, // Sea and Sea_001 are taken
        { "Dune_007", "Dune_009.ptg" }, // the suffix is taken up: Dune_008 is taken, Dune.ptg never tried
        { "Port_12345", "Port_12345_001.ptg" }, // five digits belong to the name
        { "Cliff_12345", "Cliff_12345.ptg" },
        { "  Lake.PTG \r\n", "Lake_001.ptg" }, // trimmed, extension dropped, then numbered
        { "Lake_x", "Lake_x.ptg" },
        { "Hill_", "Hill_.ptg" },
        { "Hill_99", "Hill_100.ptg" },
        { "Sea_999", "Untitled" }, // the counter has nowhere left to go
        { "../../outside", ".._.._outside.ptg" }, // a name from outside stays in the documents folder
        { "a/b:c", "a_b_c.ptg" },
        { "", "Untitled.ptg" }, // no application strings here: the built-in name
        { " \t", "Untitled.ptg" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unique(c.proposed), c.expected) << '"' << c.proposed << '"';

    // Every number in use gives the fallback.
    for (int i = 1; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Full_%03d.ptg", i);
        Touch(Documents() + name, "");
    }
    Touch(Documents() + "/Full.ptg", "");
    EXPECT_EQ(Unique("Full"), "Untitled");
}

TEST_F(NamesTest, UniqueNamesWithoutADocumentsFolderAreUntitled)
{
    // A file where the documents folder belongs: the folder cannot be had.
    Touch(Documents(), "not a folder");
    EXPECT_EQ(Unique("Sea"), "Untitled");
}

TEST_F(NamesTest, BackupsRotateByRenameAndKeepTheDocumentInPlace)
{
    const std::string doc = Documents() + "/Sea.ptg";
    const vCString path = Text(doc);
    auto backup = [&](char letter) { return Documents() + "/Sea_Gen" + letter + ".ptg"; };
    vCString name;
    ASSERT_EQ(BackupPath(path, 2, name), kResultOK);
    EXPECT_EQ(Utf8(name), backup('B'));
    EXPECT_EQ(BackupPath(path, 27, name), kResultBadArgument);
    EXPECT_EQ(BackupPath(vCString(), 1, name), kResultBadArgument);

    // No document, or no generations: nothing happens.
    EXPECT_EQ(BackUpDocumentFile(path, 3), kResultOK);
    Touch(doc, "now");
    EXPECT_EQ(BackUpDocumentFile(path, 0), kResultOK);
    EXPECT_FALSE(fs::exists(backup('A')));
    EXPECT_EQ(BackUpDocumentFile(path, -1), kResultBadArgument);

    // Three generations with A, B and C present: C goes, B becomes C, A becomes B, the document's copy A.
    Touch(backup('A'), "a");
    Touch(backup('B'), "b");
    Touch(backup('C'), "c");
    EXPECT_EQ(CountDocumentBackups(path), 3);
    EXPECT_EQ(BackUpDocumentFile(path, 3), kResultOK);
    EXPECT_EQ(ReadWholeFile(doc), "now") << "the document stays until the save replaces it";
    EXPECT_EQ(ReadWholeFile(backup('A')), "now");
    EXPECT_EQ(ReadWholeFile(backup('B')), "a");
    EXPECT_EQ(ReadWholeFile(backup('C')), "b");
    EXPECT_FALSE(fs::exists(backup('D')));

    // Ten generations: after enough saves the oldest kept ends in J.
    for (int save = 0; save < 12; ++save) {
        Touch(doc, "save " + std::to_string(save));
        ASSERT_EQ(BackUpDocumentFile(path, 10), kResultOK);
    }
    EXPECT_EQ(CountDocumentBackups(path), 10);
    EXPECT_EQ(ReadWholeFile(backup('J')), "save 2");
    EXPECT_EQ(ReadWholeFile(backup('A')), "save 11");
    EXPECT_FALSE(fs::exists(backup('K')));

    // Counting the backups of a backup counts those of its document; a gap ends the count.
    EXPECT_EQ(CountDocumentBackups(Text(backup('C'))), 10);
    EXPECT_EQ(CountDocumentBackups(Text(Documents() + "/Sea_gena.ptg")), 10);
    fs::remove(backup('D'));
    EXPECT_EQ(CountDocumentBackups(path), 3);
}

TEST_F(NamesTest, ABackupThatCannotBeMadeLeavesTheDocumentAndReportsIt)
{
    const std::string doc = Documents() + "/Sea.ptg";
    Touch(doc, "only copy");
    // A folder of the newest backup's name is no backup: it is neither removed nor replaced.
    fs::create_directories(Documents() + "/Sea_GenA.ptg/inside");
    EXPECT_EQ(BackUpDocumentFile(Text(doc), 1), kResultOK);
    EXPECT_TRUE(fs::is_directory(Documents() + "/Sea_GenA.ptg/inside"));
    EXPECT_EQ(ReadWholeFile(doc), "only copy");

    // A document that cannot be read cannot be copied: the failure is reported, the document stays.
    fs::remove_all(Documents() + "/Sea_GenA.ptg");
    fs::permissions(doc, fs::perms::none);
    if (!std::ifstream(doc)) {
        EXPECT_EQ(BackUpDocumentFile(Text(doc), 2), kResultEndOfData);
        EXPECT_FALSE(fs::exists(Documents() + "/Sea_GenA.ptg"));
    }
    fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(doc), "only copy");
}

TEST_F(NamesTest, TheGallerySavedMarkerHoldsOneChunk)
{
    WordKeeper backbone;
    SetBackboneTarget(&backbone);
    const std::string marker = State() + "/GallerySaved.dat";

    // Missing: the word is cleared and the open's failure returned.
    backbone.word = 1;
    EXPECT_EQ(ReadGallerySavedMarker(), kResultCannotOpen);
    EXPECT_EQ(backbone.word, 0);

    backbone.word = 1;
    ASSERT_EQ(WriteGallerySavedMarker(), kResultOK);
    const std::string expected
        = std::string("\x81\x41\x00\xFF", 4) + std::string("\x04\0\0\0\0\0\0\0", 8) + std::string("\x01\0\0\0", 4);
    EXPECT_EQ(ReadWholeFile(marker), expected);
    backbone.word = 0;
    EXPECT_EQ(ReadGallerySavedMarker(), kResultOK);
    EXPECT_EQ(backbone.word, 1);

    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    const Case cases[] = {
        { "wrong size", std::string("\x81\x41\x00\xFF", 4) + std::string("\x05\0\0\0\0\0\0\0", 8) + "\x01\0\0\0\0",
            kResultOK },
        { "wrong tag", std::string("\x80\x41\x00\xFF", 4) + std::string("\x04\0\0\0\0\0\0\0", 8) + "\x01\0\0\0",
            kResultOK },
        { "cut in the size", std::string("\x81\x41\x00\xFF\x04\0", 6), kResultEndOfData },
        { "cut in the word", expected.substr(0, 14), kResultEndOfData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Touch(marker, c.bytes);
        backbone.word = 1;
        EXPECT_EQ(ReadGallerySavedMarker(), c.result);
        EXPECT_EQ(backbone.word, 0);
    }
}

// A marker that exists but cannot be read is told once by its name and the gallery is taken as not
// saved; a missing or whole marker tells nothing.
TEST_F(NamesTest, ADamagedGallerySavedMarkerIsToldOnceByName)
{
    const std::string whole
        = std::string("\x81\x41\x00\xFF", 4) + std::string("\x04\0\0\0\0\0\0\0", 8) + std::string("\x01\0\0\0", 4);
    struct Case {
        const char* name;
        const char* bytes; // null: no marker; "/": a folder in its place
        size_t size;
        int32_t word;
        bool told;
    };
    const Case cases[] = {
        { "absent", nullptr, 0, 0, false },
        { "whole", whole.data(), whole.size(), 1, false },
        { "wrong tag", "\x80\x41\x00\xFF\x04\0\0\0\0\0\0\0\x01\0\0\0", 16, 0, true },
        { "cut in the word", whole.data(), 14, 0, true },
        { "empty", "", 0, 0, true },
        { "a folder in its place", "/", 1, 0, true },
    };
    WordKeeper backbone;
    SetBackboneTarget(&backbone);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in its own home, so that each marker is a file of its own.
        const std::string home = m_dir.File("home" + std::to_string(index++));
        host::SetHomeOverride(home);
        const std::string marker = home + "/state/GallerySaved.dat";
        if (c.bytes && std::string(c.bytes) == "/")
            fs::create_directories(marker);
        else if (c.bytes)
            Touch(marker, std::string(c.bytes, c.size));
        ToldFailures sink;
        backbone.word = 1;
        (void)ReadGallerySavedMarker(); // the result is the open's or read's, checked above
        EXPECT_EQ(backbone.word, c.word);
        if (!c.told) {
            EXPECT_TRUE(sink.told.empty()) << sink.told.front();
            continue;
        }
        ASSERT_EQ(sink.told.size(), 1u);
        EXPECT_NE(sink.told[0].find(marker), std::string::npos) << sink.told[0];
        EXPECT_NE(sink.told[0].find("not saved"), std::string::npos) << sink.told[0];
    }
}

// A backbone that answers the document and canvas queries and records the save, open and new
// requests with the code the test chose.
class GalleryBackbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        seen.push_back(id);
        switch (id) {
        case ResourceIds::kMsgDocumentInfo:
            if (!set)
                *reinterpret_cast<CProjectInfo**>(data) = &document;
            return 0;
        case ResourceIds::kMsgCurrentCanvas:
            if (!set)
                *reinterpret_cast<CCanvas**>(data) = canvas;
            return 0;
        case ResourceIds::kMsgSave:
        case ResourceIds::kMsgOpen:
        case ResourceIds::kMsgNewPainting: {
            const auto* request = reinterpret_cast<const CProjectInfo*>(data);
            requests.push_back(*request);
            return id == ResourceIds::kMsgSave ? saveResult : (id == ResourceIds::kMsgOpen ? openResult : newResult);
        }
        case ResourceIds::kMsgGallerySaved:
            if (set)
                gallerySaved = *reinterpret_cast<int32_t*>(data);
            return 0;
        case ResourceIds::kMsgLayerStackChanged:
            recompositeExtra = extra;
            return 0;
        default:
            return 0;
        }
    }
    bool Saw(uint32_t id) const { return std::find(seen.begin(), seen.end(), id) != seen.end(); }

    CProjectInfo document;
    CCanvas* canvas { nullptr };
    int32_t saveResult { 0 }, openResult { 0 }, newResult { 0 };
    int32_t gallerySaved { 0 };
    PXMsgWord recompositeExtra { -1 };
    std::vector<uint32_t> seen;
    std::vector<CProjectInfo> requests;
};

TEST_F(NamesTest, SavingByNameReportsTheSaveAndKeepsNamesInTheirFolder)
{
    GalleryBackbone backbone;
    backbone.document.sName = vCString(u"Harbour");
    SetBackboneTarget(&backbone);
    struct Case {
        const char* name;
        PaintingFolder folder;
        int32_t saveResult;
        int32_t result;
        std::string path; // empty: nothing sent
        int32_t gallerySaved;
    };
    const Case cases[] = {
        { "Sea", PaintingFolder::Documents, kResultOK, kResultOK, Documents() + "/Sea.ptg", 1 },
        { "Sea.PTG", PaintingFolder::Documents, kResultOK, kResultOK, Documents() + "/Sea.PTG", 1 },
        { "PXRestart", PaintingFolder::Caches, kResultOK, kResultOK, State() + "/PXRestart.ptg", 0 },
        { "Sea", PaintingFolder::Documents, kResultNotFound, kResultOK, Documents() + "/Sea.ptg", 1 },
        // The save's failure is the answer, and the gallery is not marked saved.
        { "Sea", PaintingFolder::Documents, kResultCannotOpen, kResultCannotOpen, Documents() + "/Sea.ptg", 0 },
        { "../../etc/passwd", PaintingFolder::Documents, kResultOK, kResultOK, Documents() + "/.._.._etc_passwd.ptg",
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backbone.requests.clear();
        backbone.gallerySaved = 0;
        backbone.saveResult = c.saveResult;
        EXPECT_EQ(SavePaintingAs(Text(c.name), c.folder), c.result);
        ASSERT_EQ(backbone.requests.size(), 1u);
        EXPECT_EQ(Utf8(backbone.requests[0].sPath), c.path);
        EXPECT_EQ(backbone.requests[0].sName, vCString(u"Harbour")) << "the open document keeps its name";
        EXPECT_EQ(backbone.requests[0].nViewState, c.folder == PaintingFolder::Caches ? 1u : 0u);
        EXPECT_EQ(backbone.gallerySaved, c.gallerySaved);
    }
    // The restart painting goes to the one path every part of the program takes it from.
    backbone.requests.clear();
    backbone.gallerySaved = 0;
    backbone.saveResult = kResultCannotOpen;
    EXPECT_EQ(SaveRestartPaintingDocument(), kResultCannotOpen);
    backbone.saveResult = kResultOK;
    EXPECT_EQ(SaveRestartPaintingDocument(), kResultOK);
    ASSERT_EQ(backbone.requests.size(), 2u);
    vCFRef restart;
    ASSERT_EQ(GetRestartPaintingPath(restart), kResultOK);
    EXPECT_EQ(backbone.requests[1].sPath, restart.GetStoredPath());
    EXPECT_EQ(backbone.requests[1].nViewState, 1u);
    EXPECT_EQ(backbone.requests[1].sName, vCString(u"Harbour"));
    EXPECT_EQ(backbone.gallerySaved, 0);

    backbone.requests.clear();
    EXPECT_EQ(SavePaintingAs(Text(".."), PaintingFolder::Documents), kResultOK) << "\"...ptg\" is a file name";
    EXPECT_EQ(SavePaintingAs(Text("\x01"), PaintingFolder::Documents), kResultOK);
    EXPECT_EQ(Utf8(backbone.requests.back().sPath), Documents() + "/.ptg");
    // No documents folder: 16 and nothing sent.
    fs::remove_all(Documents());
    Touch(Documents(), "in the way");
    backbone.requests.clear();
    EXPECT_EQ(SavePaintingAs(Text("Sea"), PaintingFolder::Documents), kResultEndOfData);
    EXPECT_TRUE(backbone.requests.empty());
}

TEST_F(NamesTest, OpeningFromTheGalleryNamesThePaintingOnlyWhenItOpened)
{
    GalleryBackbone backbone;
    CCanvas canvas;
    backbone.canvas = &canvas;
    backbone.document.sName = vCString(u"Before");
    SetBackboneTarget(&backbone);

    EXPECT_EQ(OpenPaintingFromGallery(Text("Sea.ptg")), kResultOK);
    ASSERT_EQ(backbone.requests.size(), 1u);
    EXPECT_EQ(Utf8(backbone.requests[0].sPath), Documents() + "/Sea.ptg");
    EXPECT_EQ(backbone.document.sName, vCString(u"Sea.ptg"));
    EXPECT_TRUE(backbone.Saw(ResourceIds::kMsgPaintingChanged));
    EXPECT_EQ(backbone.gallerySaved, 1);

    // A painting that does not open: its code, the open painting keeps its name, nothing is marked.
    backbone = GalleryBackbone();
    backbone.canvas = &canvas;
    backbone.document.sName = vCString(u"Before");
    backbone.openResult = kResultEndOfData;
    EXPECT_EQ(OpenPaintingFromGallery(Text("Sea/../../x")), kResultEndOfData);
    EXPECT_EQ(Utf8(backbone.requests[0].sPath), Documents() + "/Sea_.._.._x.ptg");
    EXPECT_EQ(backbone.document.sName, vCString(u"Before"));
    EXPECT_FALSE(backbone.Saw(ResourceIds::kMsgPaintingChanged));
    EXPECT_EQ(backbone.gallerySaved, 0);
}

TEST_F(NamesTest, APhotoBecomesANewPaintingOfBoundedSize)
{
    GalleryBackbone backbone;
    CCanvas canvas;
    SetBackboneTarget(&backbone);
    CImage photo;
    ASSERT_EQ(photo.Create(3000, 20), kResultOK);
    EXPECT_EQ(ImportPhotoAsPainting(&photo, 300.0f), kResultEndOfData) << "no canvas";
    EXPECT_EQ(ImportPhotoAsPainting(nullptr, 300.0f), kResultEndOfData);
    CImage empty;
    EXPECT_EQ(ImportPhotoAsPainting(&empty, 300.0f), kResultEndOfData);

    backbone.canvas = &canvas;
    Touch(Documents() + "/Untitled.ptg");
    ASSERT_EQ(ImportPhotoAsPainting(&photo, 300.0f), kResultOK);
    ASSERT_EQ(backbone.requests.size(), 1u);
    EXPECT_EQ(backbone.requests[0].nWidth, 2000);
    EXPECT_EQ(backbone.requests[0].nHeight, 50);
    EXPECT_EQ(backbone.requests[0].fResolution, 300.0f);
    EXPECT_EQ(Utf8(backbone.requests[0].sName), "Untitled_001.ptg");
    EXPECT_TRUE(backbone.Saw(ResourceIds::kMsgPlaceImage));
    EXPECT_EQ(backbone.recompositeExtra, 1);

    // The first failure ends the sequence.
    backbone = GalleryBackbone();
    backbone.canvas = &canvas;
    backbone.newResult = kResultOutOfMemory;
    EXPECT_EQ(ImportPhotoAsPainting(&photo, 72.0f), kResultOutOfMemory);
    EXPECT_FALSE(backbone.Saw(ResourceIds::kMsgPlaceImage));
}

TEST_F(NamesTest, ExportsReplaceTheTargetOnlyWhenTheyAreComplete)
{
    ClearRegisteredFileTypes();
    EXPECT_EQ(kResultOK, RegisterImageFileTypes());
    CCanvas canvas;
    ASSERT_EQ(canvas.Init(), kResultOK);
    ASSERT_EQ(canvas.SetCanvasSize(8, 6), kResultOK);
    const std::string png = m_dir.File("out.png");
    const std::string other = m_dir.File("out.xyz");
    Touch(png, "old picture");
    Touch(other, "old picture");
    vCFRef pngRef(Text(png));
    vCFRef otherRef(Text(other));

    EXPECT_EQ(ExportCanvasImage(&canvas, &pngRef), kResultOK);
    EXPECT_EQ(ReadWholeFile(png).substr(1, 3), "PNG");
    EXPECT_NE(ExportCanvasImage(&canvas, &otherRef), kResultOK) << "no image type has that extension";
    EXPECT_EQ(ReadWholeFile(other), "old picture");
    // A dot in a folder's name is no extension of the file.
    const std::string dotted = m_dir.File("my.pictures");
    std::filesystem::create_directories(dotted);
    vCFRef dottedRef(Text(dotted + "/out.png"));
    EXPECT_EQ(ExportCanvasImage(&canvas, &dottedRef), kResultOK);
    EXPECT_EQ(ReadWholeFile(dotted + "/out.png").substr(1, 3), "PNG");
    EXPECT_EQ(ExportCanvasImage(&canvas, nullptr), kResultCreateFailure) << "nobody can choose a file here";
    EXPECT_EQ(ExportCanvasImage(nullptr, &pngRef), kResultBadArgument);
    ClearRegisteredFileTypes();
}

} // namespace
