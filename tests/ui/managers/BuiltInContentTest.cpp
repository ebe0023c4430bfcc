// The program's own content on a fresh home: the built-in tool presets are installed and listed for
// every painting tool and apply to their tool, the canvas presets and grains are listed by category and
// read with their grain, and the gradients are listed.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ToolPreset.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace uitest;

namespace {

// Copies the whole buffer by its size, so zero bytes inside a settings stream do not cut the
// comparison short.
std::string Bytes(vCMemFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.GetSize64()));
}

std::string NameOf(const vCFRef* file)
{
    vCString name;
    file->GetBaseName(name);
    return name.ToUTF8();
}

// Every item of a collection by category name: the base names of its files.
std::map<std::string, std::set<std::string>> Listing(CPX3ResourceCollection* collection)
{
    // An entry is made only when an item is inserted, so a category without items leaves no key.
    // Names are kept as sets: the order of the files does not matter, and two files with the same
    // base name count once.
    std::map<std::string, std::set<std::string>> listing;
    for (int32_t c = 0; c < collection->GetCategoryCount(); ++c) {
        CPX3ResourceCategory* category = collection->GetCategory(c);
        for (int32_t i = 0; i < category->GetItemCount(); ++i)
            listing[category->GetName().ToUTF8()].insert(NameOf(category->GetItem(i)));
    }
    return listing;
}

// Puts the backbone in place as the message target around each test, because applying a preset has
// to reach a real tool and the tests read the result back from the backbone.
class BuiltInContentTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        SetBackboneTarget(backbone);
        // The program starts with the oil brush current.
        (void)GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4900, 0); // checked by the tests
    }
    void TearDown() override
    {
        // The target is cleared before the base fixture takes its own state down, so no message
        // can be sent to the backbone during that teardown.
        SetBackboneTarget(nullptr);
        ManagerHomeFixture::TearDown();
    }
};

// Walks from command to collection to first category to preset file, applies each preset through
// the interface manager and then asks the backbone which tool is current and what it holds. Only
// the first category of each tool is walked.
TEST_F(BuiltInContentTest, AFreshHomeListsThePresetsOfEveryPaintingToolAndEachAppliesToItsTool)
{
    CPX3UIManager& ui = Start();
    CPX3PresetManager* presets = ui.GetPresets();
    ASSERT_NE(presets, nullptr);
    // The painting tools whose collections exist from the start, by select-tool command.
    const uint32_t commands[] = { 0xB2DFA06Eu, 0xB2DFA06Fu, 0xB2DFA070u, 0xB2DFA071u, 0xB2DFA072u, 0xB2DFA074u,
        0xB2DFA075u, 0xB2DFA076u, 0xB2DFA077u, 0xB2DFA078u, 0xB2DFA07Bu, 0xB2DFA07Du, 0xB2DFA07Eu };
    for (uint32_t command : commands) {
        SCOPED_TRACE(CPX3UIManager::GetCommandName(command).ToUTF8());
        // The command ids are above 0x7FFFFFFF, so as int32_t they turn negative. The preset's
        // tool is compared below through the same cast, which keeps the two sides equal.
        CPX3ResourceCollection* collection = presets->GetPresetCollection(static_cast<int32_t>(command), 0);
        ASSERT_NE(collection, nullptr);
        ASSERT_GE(collection->GetCategoryCount(), 1);
        CPX3ResourceCategory* first = collection->GetCategory(0);
        ASSERT_GE(first->GetItemCount(), 2) << "a small set of our own for each tool";
        for (int32_t i = 0; i < first->GetItemCount(); ++i) {
            SCOPED_TRACE(NameOf(first->GetItem(i)));
            CPX3ToolPreset preset;
            ASSERT_EQ(preset.ReadFromStream(first->GetItem(i), 0), kResultOK);
            EXPECT_EQ(preset.GetTool(), static_cast<int32_t>(command));
            ASSERT_NE(preset.GetIcon(), nullptr) << "each preset carries its icon";
            EXPECT_EQ(preset.GetIcon()->Width(), 96) << "drawn 48 points wide, rasterised at 2x";
            // Apply is given only the interface manager, so the tool found afterwards shows that
            // the preset also selected its tool. Until then the current one is the tool of the
            // previous command, or the oil brush set up by the fixture.
            ASSERT_EQ(preset.Apply(&ui), kResultOK);
            CToolBase* tool = backbone->GetCurrentTool();
            ASSERT_NE(tool, nullptr);
            EXPECT_EQ(tool->GetToolID(), CPX3UIManager::ToolTypeFromCommand(command));
            vCMemFile settings;
            // The tool writes its settings out afresh, and that stream is compared byte for byte
            // with the one the preset carries.
            ASSERT_EQ(tool->WriteSettings(&settings), kResultOK);
            vCMemFile* carried = preset.GetSettingsStream();
            ASSERT_NE(carried, nullptr);
            // With its size applied the tool holds exactly the preset's settings (without, all but its size).
            if (preset.m_applySize)
                EXPECT_EQ(Bytes(settings), Bytes(*carried));
        }
    }
    // The install happened once: a second start lists the same presets without copying again.
    const auto before = Listing(presets->GetPresetCollection(0xB2DFA06E, 0));
    // If the category is missing, at() throws and the test fails there instead of comparing with
    // an empty set.
    EXPECT_EQ(before.at("Oil Brush"), (std::set<std::string> { "Soft Blender", "Thick Impasto" }));
    // The listing taken before holds copied strings and no pointers into the first manager, so it
    // can still be compared after this second start on the same home.
    CPX3UIManager& again = Start();
    EXPECT_EQ(Listing(again.GetPresets()->GetPresetCollection(0xB2DFA06E, 0)), before);
}

TEST_F(BuiltInContentTest, CanvasPresetsAndGrainsAreListedByCategoryAndCarryTheirGrain)
{
    CPX3UIManager& ui = Start();
    CPX3CanvasPresetManager* canvases = ui.GetCanvasPresets();
    ASSERT_NE(canvases, nullptr);
    ASSERT_NE(canvases->GetPresetCollection(), nullptr);
    // Both maps are compared whole, so an extra, missing or moved preset or grain fails the test
    // as well as a renamed one.
    const std::map<std::string, std::set<std::string>> presets = {
        { "Drawing", { "Sketch Paper", "Smooth Board", "Toned Grey" } },
        { "Painting", { "Primed Canvas", "Watercolour Paper" } },
    };
    EXPECT_EQ(Listing(canvases->GetPresetCollection()), presets);
    const std::map<std::string, std::set<std::string>> grains = {
        { "Drawing", { "Fine Cotton", "Smooth Bristol" } },
        { "Painting", { "Canvas Weave", "Rough Watercolour" } },
    };
    EXPECT_EQ(Listing(canvases->GetGrainCollection()), grains);

    CPX3ResourceCollection* collection = canvases->GetPresetCollection();
    for (int32_t c = 0; c < collection->GetCategoryCount(); ++c) {
        CPX3ResourceCategory* category = collection->GetCategory(c);
        for (int32_t i = 0; i < category->GetItemCount(); ++i) {
            SCOPED_TRACE(NameOf(category->GetItem(i)));
            vCFile file;
            ASSERT_EQ(file.Open(category->GetItem(i), vCFile::kModeRead), kResultOK);
            // The preset gets the grain collection so that a grain given by name in the file can
            // be looked up there.
            CPX3CanvasPreset preset(canvases->GetGrainCollection());
            ASSERT_EQ(preset.ReadFromStream(&file), kResultOK) << "24 would mean no grain";
            ASSERT_NE(preset.GetGrainImage(), nullptr);
            EXPECT_EQ(preset.GetGrainImage()->Width(), 256);
            // The name stored inside the file has to match the file's base name, so renaming a
            // built-in preset means changing both.
            EXPECT_EQ(preset.GetSettings()->sName.ToUTF8(), NameOf(category->GetItem(i)));
        }
    }
}

TEST_F(BuiltInContentTest, TheBuiltInGradientsAreListed)
{
    CPX3UIManager& ui = Start();
    CGradientManager gradients;
    ASSERT_EQ(gradients.Initialise(&ui), kResultOK);
    const auto listing = Listing(gradients.GetCollection());
    // The names of all categories are merged, so this test fixes which gradients exist but not the
    // category each one is in.
    std::set<std::string> all;
    for (const auto& [category, names] : listing)
        all.insert(names.begin(), names.end());
    EXPECT_EQ(
        all, (std::set<std::string> { "Foreground to Background", "Foreground to Clear", "Sea and Sky", "Sunset" }));
}

} // namespace
