// Unique painting names in the documents folder, backup generations beside a document, and the
// gallery-saved marker, all in a temporary home folder.

#include <document/DocumentNames.h>

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>
#include <host/HostFolders.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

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
    text.SetFromUTF8(utf8);
    return text;
}

// A backbone that keeps the gallery-saved word as the real one does.
class WordKeeper : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (id == kMsgGallerySaved && data) {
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

} // namespace
