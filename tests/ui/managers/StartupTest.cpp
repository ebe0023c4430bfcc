/*
 * Starts the interface manager against the compiled resource bundle and checks what it loads, what
 * it reports and which result code it returns. The healthy cases run on the bundle itself, while
 * the failure cases give each round its own copy, so damage never reaches the original or the next
 * round. File damage has to be in place before the application loads its resources. Changes to the
 * loaded string table can only follow that load, and both must precede the manager's Initialise().
 */
#include <ui/managers/CPX3UIManager.h>

#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResIndex.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>
#include <widgets/CTextList.h>

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace uitest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kText207 = 3000000207u;

// A copy of the compiled bundle that a test may damage.
class BundleCopy {
public:
    BundleCopy()
    {
        // A constructor cannot use ASSERT_*, so an unset variable is recorded as a failure and the
        // empty fallback keeps a null pointer out of fs::path.
        const char* built = std::getenv("PINXORA_BUNDLE");
        EXPECT_NE(built, nullptr);
        fs::copy(fs::path(built ? built : "") / "AppResources", Root(), fs::copy_options::recursive);
    }
    std::string Path() const { return m_dir.Path(); }
    fs::path Root() const { return fs::path(m_dir.Path()) / "AppResources"; }
    fs::path Resources() const { return Root() / "Resources"; }

private:
    TempDir m_dir;
};

// A failed ASSERT_TRUE here returns from this helper only; the calling test carries on.
void CutFile(const fs::path& file, uintmax_t size)
{
    ASSERT_TRUE(fs::exists(file)) << file;
    fs::resize_file(file, size);
}

// Replaces the application's text 207 (or drops it when name is null): the table is read again from a
// string file holding every other record and the new one.
void SetText207(BundleApp& app, const TempDir& scratch, const char16_t* name)
{
    vCStringTable* table = app.GetStringTable();
    std::string bytes;
    // Lowest byte first: 3000000207 is 0xB2D05ECF and goes out as CF 5E D0 B2.
    const auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // UTF-16, low byte first, ended by CR LF, so an empty line still takes four bytes: 0D 00 0A
    // 00.
    const auto putLine = [&bytes](std::u16string_view line) {
        for (char16_t unit : std::u16string(line) + u"\r\n") {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
    };
    // The records must be copied out before Clear() below empties the table they come from.
    for (int32_t i = 0; i < table->GetCount(); ++i) {
        if (table->GetID(i) == kText207)
            continue;
        put32(table->GetID(i));
        put32(0);
        putLine(u"");
        putLine(table->GetText(i).View());
    }
    if (name) {
        put32(kText207);
        put32(0);
        putLine(u"");
        putLine(name);
    }
    const std::string path = scratch.Path() + "/strings.vsf";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    table->Clear();
    vCFile file;
    ASSERT_EQ(kResultOK, file.Open(std::string_view(path), vCFile::kModeRead));
    ASSERT_EQ(kResultOK, table->ReadFromStream(&file, 1));
}

} // namespace

TEST(InterfaceStart, LoadsTheCommandTextsAndTheCommandIdResource)
{
    // Declared before the application and the manager, so it is destroyed after both and can take
    // reports for as long as they live.
    RecordingHost sink;
    BundleApp app;
    ASSERT_EQ(kResultOK, app.InitResources());
    CPX3UIManager manager(&app);
    ASSERT_EQ(manager.Initialise(), kResultOK);
    ASSERT_NE(manager.GetCommandTexts(), nullptr);
    vCString undo;
    vCStringTable::GetString(undo, *manager.GetCommandTexts(), ResourceIds::kCmdUndo, 0);
    EXPECT_EQ(undo.ToUTF8(), "Undo");
    // Every menu command has a text (the separators and ids without a row excepted).
    for (uint32_t id = 0xB2DFA041u; id < 0xB2DFA167u; ++id) {
        // The upper bound is excluded, so the loop covers 294 ids, 3001000001 to 3001000294.
        const vCString name = CPX3UIManager::GetCommandName(id);
        if (name.IsEmpty())
            continue;
        vCString text;
        vCStringTable::GetString(text, *manager.GetCommandTexts(), id, 0);
        EXPECT_FALSE(CHCRApp::IsMissingText(text)) << name.ToUTF8();
    }
    ASSERT_NE(manager.GetCommandIdIndex(), nullptr);
    EXPECT_EQ(manager.GetCommandIdIndex()->GetCount(), 7);
    // Offset 0 counts as found; only a negative answer fails.
    EXPECT_GE(manager.GetCommandIdIndex()->FindOffsetByID(0xB2DFA041u), 0);
    EXPECT_GE(manager.GetCommandIdIndex()->FindOffsetByID(ResourceIds::kMenuScripts), 0);
    EXPECT_GE(manager.GetCommandIdIndex()->FindOffsetByID(ResourceIds::kListPresetPictureMenu), 0);
    EXPECT_EQ(manager.Panes().GetPaneAnchors().GetCount(), 6);
    EXPECT_TRUE(sink.reports.empty());
}

// The application's menus take their command texts from the manager it holds: the language menu's
// automatic choice comes first.
TEST(InterfaceStart, TheApplicationsMenusUseTheCommandTexts)
{
    BundleApp app;
    ASSERT_EQ(kResultOK, app.InitResources());
    CTextList list;
    auto* manager = PXNew<CPX3UIManager>(&app);
    app.SetUIManager(manager);
    // The manager is handed to the application first and initialised next; the list is built last
    // because its first entry comes from the texts loaded here.
    ASSERT_EQ(manager->Initialise(), kResultOK);
    ASSERT_EQ(kResultOK, app.BuildLanguageList(&list));
    ASSERT_GE(list.GetCount(), 1);
    EXPECT_EQ(list.GetTextAt(0).ToUTF8(), "Detect Language Automatically");
}

// Each broken or missing piece: start-up fails with the code that says which, and the painter is told
// (an alert with the text of the failure); a damaged command-id file only leaves the menus empty.
TEST(InterfaceStart, BrokenResourcesEndTheStartWithAMessage)
{
    // The first three kinds change text 207, which names the command text file, in the loaded
    // table; the other three change files in the bundle copy.
    enum class Damage { NoText207, MissingFile, PathOutOfTheFolder, CutTextFile, NoCommandIdFile, CutCommandIdFile };
    struct Case {
        Damage damage;
        int32_t result;
        uint32_t reportedText; // 0: nothing reported
        // Whether GetCommandIdIndex() is non-null afterwards. It is false even for
        // CutCommandIdFile, where the start itself succeeds.
        bool index;
    };
    const Case cases[] = {
        { Damage::NoText207, kResultBadArgument, 3000000003u, false },
        { Damage::MissingFile, kResultEndOfData, 3000000003u, false },
        { Damage::PathOutOfTheFolder, kResultEndOfData, 3000000003u, false },
        { Damage::CutTextFile, kResultCreateFailure, 3000000003u, false },
        { Damage::NoCommandIdFile, kResultEndOfData, 3000000019u, false },
        { Damage::CutCommandIdFile, kResultOK, 0, false },
    };
    for (const Case& c : cases) {
        const int which = static_cast<int>(c.damage);
        BundleCopy bundle;
        TempDir scratch;
        RecordingHost sink;
        BundleApp app(bundle.Path());
        switch (c.damage) {
        case Damage::CutTextFile:
            CutFile(bundle.Resources() / "Languages/EN/CommandTexts.vsf", 36); // inside the first record
            break;
        case Damage::NoCommandIdFile:
            fs::remove(bundle.Resources() / "CommandID_iPad.vrf");
            break;
        case Damage::CutCommandIdFile:
            CutFile(bundle.Resources() / "CommandID_iPad.vrf", 30);
            break;
        // The text 207 cases leave the files whole and are handled after InitResources().
        default:
            break;
        }
        ASSERT_EQ(kResultOK, app.InitResources()) << which;
        if (c.damage == Damage::NoText207)
            SetText207(app, scratch, nullptr);
        else if (c.damage == Damage::MissingFile)
            SetText207(app, scratch, u"Missing.vsf");
        else if (c.damage == Damage::PathOutOfTheFolder)
            SetText207(app, scratch, u"../Strings.vsf");
        CPX3UIManager manager(&app);
        EXPECT_EQ(manager.Initialise(), c.result) << which;
        EXPECT_EQ(manager.GetCommandIdIndex() != nullptr, c.index) << which;
        // One alert carrying the application's own wording for the expected id is enough; other
        // reports may stand beside it.
        bool alerted = false;
        for (const Report& r : sink.reports)
            alerted = alerted || (r.alert && r.text == app.Text(c.reportedText));
        EXPECT_EQ(alerted, c.reportedText != 0) << which;
    }
}
