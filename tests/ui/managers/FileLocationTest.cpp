// The content locations under a private home: every location's folders, start folder and default name,
// names made unique so that no file is replaced unasked, and file choices remembered per location.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFTypeList.h>
#include <foundation/vCFolderRef.h>
#include <ui/managers/CPX3FileLocationManager.h>

#include <filesystem>
#include <string>

using namespace uitest;
namespace fs = std::filesystem;

namespace {

// Runs the location calls against a real private home, so folders and files are made and removed
// on disk. Below cuts the changing home prefix off each result, which lets the tests state what
// they expect as short relative paths.
class FileLocationTest : public ManagerHomeFixture {
protected:
    // The folder's path below the home folder ("" for one outside it).
    std::string Below(const vCFolderRef& folder)
    {
        // The comparison takes in the slash after the home folder, so a sibling whose name merely
        // begins the same does not count as inside. With the home at /tmp/h, /tmp/h/Documents/
        // gives Documents/, while /tmp/other/ comes back whole as outside:/tmp/other/.
        vCString path;
        folder.GetPath(path);
        const std::string text = path.ToUTF8();
        const std::string home = Home() + "/";
        return text.rfind(home, 0) == 0 ? text.substr(home.size()) : "outside:" + text;
    }
};

TEST_F(FileLocationTest, EveryLocationResolvesToItsFoldersAndName)
{
    // The table keeps pointers into this string, so it must outlive the cases and stay unchanged.
    const std::string e = "UserDocuments/Exports/";
    // n counts from FileLocation::kFirst. A null user folder means that resolving is refused, yet
    // such a location can still have a start folder and a name, as 8 does.
    const struct Case {
        uint32_t n;
        const char* user; // nullptr: none (6)
        const char* start; // "=": unchanged
        const char* name;
    } cases[] = {
        { 0, "Documents/", "Documents/", "Untitled.ptg" }, { 1, "Documents/", "=", "" },
        { 2, "Documents/Canvas Presets/", e.c_str(), "Canvas.cpr" },
        { 3, "Documents/Paper Grains/", e.c_str(), "Paper Grain.png" }, { 4, "Documents/Stickers/", e.c_str(), "" },
        { 5, "Documents/Swatches/", "Documents/Swatches/", "Swatches.pxs" },
        { 6, "Documents/Custom Pickers/", e.c_str(), "Custom Picker.png" },
        { 7, "Documents/Stencils/", e.c_str(), "Stencil.png" }, { 8, nullptr, "Documents/Stencils/", "Stencil.png" },
        { 9, "Documents/Size Presets/", e.c_str(), "Size Preset.pxz" },
        { 10, "Documents/Size Presets/", "Documents/Size Presets/", "Size Preset.pxz" },
        { 11, "Documents/", "=", "Untitled" }, { 12, "Documents/Brushes/", "Documents/Brushes/", "Brush.pxb" },
        { 13, "UserDocuments/Exports/", e.c_str(), "" }, { 14, "Documents/Presets/", e.c_str(), "" },
        { 15, "Documents/Filters/", "Documents/Filters/", "" }, { 16, "Documents/", e.c_str(), "" },
        { 17, nullptr, "=", "" }, { 18, nullptr, e.c_str(), "" }, { 19, "Documents/Scripts/", e.c_str(), "" },
        { 20, nullptr, e.c_str(), "Untitled" }, { 21, nullptr, e.c_str(), "" }, { 22, nullptr, e.c_str(), "" },
        { 23, nullptr, e.c_str(), "" }, { 24, "Documents/Backups/", "Documents/Backups/", "Untitled" },
        { 25, "Documents/Gradients/", e.c_str(), "Untitled" }, { 26, "Documents/Fills/", e.c_str(), "Untitled" },
        { 27, "Documents/Patterns/", "=", "Untitled" }, { 28, "Documents/Textures/", e.c_str(), "Untitled" },
        { 29, nullptr, e.c_str(), "" }, // past the last location
        { 0xFFFFFFFFu, nullptr, e.c_str(), "" }, // before the first
    };
    for (const Case& c : cases) {
        // The sum wraps in 32 bits: 0xFFFFFFFF added to kFirst gives the id one below kFirst, so
        // the last row tests an id before the range.
        const uint32_t id = FileLocation::kFirst + c.n;
        SCOPED_TRACE(c.n);
        vCFolderRef folder;
        const int32_t r = ResolveContentFolder(id, &folder, 1);
        if (!c.user) {
            EXPECT_EQ(r, kResultBadArgument);
        } else {
            ASSERT_EQ(r, kResultOK);
            EXPECT_EQ(Below(folder), c.user);
            EXPECT_TRUE(fs::is_directory(Home() + "/" + c.user)); // made when missing
        }
        // Begins with a path that no case expects, so a call that leaves the folder alone can be
        // told from one that sets it. Both report success, as do ids outside the range, which
        // start in the exports folder.
        vCFolderRef start(vCString(u"/unchanged/"));
        EXPECT_EQ(GetDefaultLocationFolder(id, &start), kResultOK);
        EXPECT_EQ(Below(start), std::string(c.start) == "=" ? "outside:/unchanged/" : c.start);
        vCString name;
        GetDefaultFileNameForLocation(id, name);
        EXPECT_EQ(name.ToUTF8(), c.name);
    }
}

TEST_F(FileLocationTest, BuiltInFoldersLieInTheBundleOrAreTheUserFolder)
{
    vCFolderRef folder;
    ASSERT_EQ(ResolveBuiltInContentFolder(0xFF004103u, &folder, 0), kResultOK);
    vCString path;
    folder.GetPath(path);
    EXPECT_NE(path.ToUTF8().find("/AppResources/Resources/Canvases/"), std::string::npos) << path.ToUTF8();
    EXPECT_EQ(ResolveBuiltInContentFolder(0xFF00410Fu, &folder, 0), kResultBadArgument); // presets: none
    // This id answers with the user's own folder, the same Documents/Fills/ that location 26
    // resolves to in the table above.
    ASSERT_EQ(ResolveBuiltInContentFolder(0xFF00411Bu, &folder, 0), kResultOK);
    EXPECT_EQ(Below(folder), "Documents/Fills/");
    EXPECT_EQ(ResolveBuiltInContentFolder(0xFF00411Eu, &folder, 0), kResultBadArgument);
}

TEST_F(FileLocationTest, ANewNameNeverReplacesAFileThatIsThere)
{
    vCFolderRef folder;
    ASSERT_EQ(ResolveContentFolder(FileLocation::kPaintings, &folder, 1), kResultOK);
    const std::string documents = Home() + "/Documents/";
    const struct Case {
        const char* name;
        const char* existing; // files there first, '|'-separated
        const char* unique;
    } cases[] = {
        { "Sea.ptg", "", "Sea.ptg" },
        { "Sea.ptg", "Sea.ptg", "Sea 2.ptg" },
        { "Sea.ptg", "Sea.ptg|Sea 2.ptg", "Sea 3.ptg" },
        { "Notes", "Notes", "Notes 2" },
        { "../Sea.ptg", "", "" }, // a path, not a name
        { "..", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string existing = c.existing;
        // Walks the list from bar to bar. For Sea.ptg|Sea 2.ptg the first bar is at 7, so
        // characters 0 to 6 are the first name and at becomes 8; then find gives npos, and the
        // oversized length makes substr run to the end.
        for (size_t at = 0; !existing.empty();) {
            const size_t bar = existing.find('|', at);
            ASSERT_TRUE(WriteWholeFile(documents + existing.substr(at, bar - at), "x"));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        vCString name;
        ASSERT_EQ(name.SetFromUTF8(c.name), kResultOK);
        // The number goes before the extension, starts at 2 and rises past names in use; without
        // an extension it goes at the end. An empty result means that the name was refused.
        EXPECT_EQ(MakeUniqueFileName(folder, name).ToUTF8(), c.unique);
        // A leftover Sea.ptg would change the answer of the next case, so the folder is emptied
        // and then put back under the same path.
        fs::remove_all(documents);
        fs::create_directories(documents);
    }
}

// A chooser that answers with a file of the test's choosing, records what it was offered, or cancels.
class ScriptedChooser : public CContentFileChooser {
public:
    // The suggested path comes in through file and the choice goes back through the same object.
    // The suggestion is recorded first, so a test can read it even when the call then fails.
    int32_t ChooseFile(uint32_t, int32_t, vCFRef& file, const vCFTypeList& types, int32_t* chosenType) override
    {
        vCString path;
        file.GetPath(path);
        offered = path.ToUTF8();
        offeredType = types.GetCurrentType();
        // Returns before file or chosenType is touched, even when a choice is set; this relies on
        // kResultOK being zero.
        if (answer)
            return answer;
        if (!choice.empty()) {
            vCString text;
            (void)text.SetFromUTF8(choice);
            (void)file.SetPath(text);
        }
        *chosenType = 7;
        return kResultOK;
    }
    std::string offered;
    int32_t offeredType { 0 };
    std::string choice;
    int32_t answer { kResultOK };
};

TEST_F(FileLocationTest, ChoosingSuggestsAFreeNameAndRemembersTheFolderChosen)
{
    CPX3FileLocationManager locations;
    vCFRef file;
    EXPECT_EQ(locations.ChooseContentFile(FileLocation::kPaintings, 0, &file, vCString(), 0), kResultBadFormat);
    ScriptedChooser chooser;
    locations.SetChooser(&chooser);
    // Occupies the default name, so the empty name passed next has to become Untitled 2.ptg.
    ASSERT_TRUE(WriteWholeFile(Home() + "/Documents/Untitled.ptg", "x"));
    ASSERT_EQ(locations.ChooseContentFile(FileLocation::kPaintings, 0, &file, vCString(), 0), kResultOK);
    EXPECT_EQ(chooser.offered, Home() + "/Documents/Untitled 2.ptg");

    // The painter picks a file elsewhere: the next choice in the location starts there.
    fs::create_directories(Home() + "/elsewhere");
    // Only the folder is created, not Mine.ptg: what the manager remembers is the folder of the
    // choice.
    chooser.choice = Home() + "/elsewhere/Mine.ptg";
    ASSERT_EQ(locations.ChooseContentFile(FileLocation::kPaintings, 0, &file, vCString(), 0), kResultOK);
    chooser.choice.clear();
    ASSERT_EQ(locations.ChooseContentFile(FileLocation::kPaintings, 1, &file, vCString(u"Mine.ptg"), 0), kResultOK);
    EXPECT_EQ(chooser.offered, Home() + "/elsewhere/Mine.ptg");
    // Once that folder is gone the start folder serves again; a cancel remembers nothing.
    fs::remove_all(Home() + "/elsewhere");
    chooser.answer = kResultNotFound;
    chooser.choice = Home() + "/UserDocuments/Exports/Other.ptg";
    EXPECT_EQ(
        locations.ChooseContentFile(FileLocation::kPaintings, 1, &file, vCString(u"Mine.ptg"), 0), kResultNotFound);
    EXPECT_EQ(chooser.offered, Home() + "/Documents/Mine.ptg");
    // Documents exists, so a zero here shows that falling back to it left the removed folder
    // remembered.
    EXPECT_EQ(locations.GetRememberedFolder(FileLocation::kPaintings)->Exists(), 0);
    // A name that is a path is refused before anything is offered.
    chooser.offered.clear();
    EXPECT_EQ(locations.ChooseContentFile(FileLocation::kPaintings, 0, &file, vCString(u"../../x.ptg"), 0),
        kResultBadArgument);
    EXPECT_TRUE(chooser.offered.empty());
    // The count is back at zero after accepted, cancelled and refused choices alike.
    EXPECT_EQ(locations.GetOpenDialogCount(), 0);
}

} // namespace
