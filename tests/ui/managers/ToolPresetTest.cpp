// Tool presets through the real backbone and its tools: every tool's settings written, read and applied
// byte for byte, a preset of another tool switching and applying in one call, the reader's answers for
// foreign, old and damaged files, and the preset manager listing, saving and choosing presets; a tool's
// own changes and resets as the interface's presets and the fill tool's gradient see them.

#include <tests/ui/managers/ManagerHomeFixture.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3FillManagers.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace uitest;

namespace {

std::string Bytes(vCMemFile& m)
{
    return std::string(reinterpret_cast<const char*>(m.Data()), static_cast<size_t>(m.GetSize()));
}

std::string Text16(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text + u"\r\n") {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::string Chunk(uint32_t tag, const std::string& payload)
{
    return Le(tag, 4) + Le(payload.size(), 8) + payload;
}

class ToolPresetTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        SetBackboneTarget(backbone);
        Start();
    }
    void TearDown() override
    {
        SetBackboneTarget(nullptr);
        ManagerHomeFixture::TearDown();
    }
    CToolBase* Current()
    {
        CToolBase* tool = nullptr;
        (void)GetBackboneTarget()->QueryBackbone(
            ResourceIds::kMsgCurrentTool, 0, reinterpret_cast<PXMsgWord>(&tool), 0); // answer in tool
        return tool;
    }
    void Select(int32_t toolId)
    {
        (void)GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, toolId, 0); // checked by callers
    }
    std::string Settings(CToolBase* tool)
    {
        vCMemFile m;
        EXPECT_EQ(kResultOK, tool->WriteSettings(&m));
        return Bytes(m);
    }
    // A file of these bytes in the test's home; its reference.
    vCFRef File(const std::string& name, const std::string& bytes)
    {
        std::string path = Home() + "/" + name;
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        vCString text;
        EXPECT_EQ(kResultOK, text.SetFromUTF8(path));
        return vCFRef(text);
    }
    std::string Head() { return Chunk(1, Text16(u"Pinxora3ToolPreset")) + Chunk(2, Le(2, 4)); }
};

TEST_F(ToolPresetTest, EveryToolsSettingsRoundTripByteForByte)
{
    const vCArray<CToolBase*>* tools = nullptr;
    (void)GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgToolList, 0, reinterpret_cast<PXMsgWord>(&tools), 0);
    ASSERT_NE(tools, nullptr);
    int32_t tried = 0;
    for (CToolBase* tool : *tools) {
        if (!tool || CPX3UIManager::CommandFromToolType(tool->GetToolID()) == -1)
            continue;
        SCOPED_TRACE(tool->GetToolID());
        Select(tool->GetToolID());
        if (Current() != tool)
            continue; // a tool that cannot be made current has no presets to apply
        const std::string before = Settings(tool);
        CPX3ToolPreset preset;
        preset.m_applySize = 1;
        vCMemFile file;
        ASSERT_EQ(kResultOK, preset.WriteToStream(&file, nullptr));
        CPX3ToolPreset read;
        ASSERT_EQ(kResultOK, read.ReadFromOpenStream(&file, 0));
        EXPECT_EQ(read.GetTool(), CPX3UIManager::CommandFromToolType(tool->GetToolID()));
        ASSERT_NE(read.GetSettingsStream(), nullptr);
        EXPECT_EQ(Bytes(*read.GetSettingsStream()), before);
        // Another tool is current: applying switches back and applies in the same call.
        Select(tool->GetToolID() == 4900 ? 4901 : 4900);
        EXPECT_EQ(read.Apply(manager.get()), kResultOK);
        ASSERT_EQ(Current(), tool);
        EXPECT_EQ(Settings(tool), before);
        ++tried;
    }
    EXPECT_GT(tried, 10);
}

TEST_F(ToolPresetTest, ReaderAnswersForForeignOldAndDamagedFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        int32_t isPreset;
    };
    const std::string name = Chunk(4, Text16(u"crayon"));
    const Case cases[] = {
        { "trailing spaces and a line break", Chunk(1, Text16(u"Pinxora3ToolPreset  \n")) + Chunk(2, Le(2, 4)) + name,
            kResultOK, 1 },
        { "lower case header", Chunk(1, Text16(u"pinxora3toolpreset")) + Chunk(2, Le(2, 4)), kResultBadArgument, 0 },
        { "version 1", Head().substr(0, Head().size() - 16) + Chunk(2, Le(1, 4)), kResultBadArgument, 1 },
        { "no version second", Chunk(1, Text16(u"Pinxora3ToolPreset")) + name, kResultBadArgument, 1 },
        { "a chunk past the end", Head() + Le(5, 4) + Le(1000, 8) + "abc", kResultEndOfData, 1 },
        { "a header chunk past the end", Le(1, 4) + Le(1u << 30, 8), kResultEndOfData, 0 },
        { "a float chunk too short", Head() + Chunk(8, "ab"), kResultEndOfData, 1 },
        { "empty", "", kResultEndOfData, 0 },
    };
    for (const Case& c : cases) {
        vCFRef file = File("case.pxp", c.bytes);
        CPX3ToolPreset preset;
        EXPECT_EQ(preset.ReadFromStream(&file, 0), c.result) << c.what;
        EXPECT_EQ(IsToolPresetFile(&file), c.isPreset) << c.what;
    }

    // "crayon" is the pastel; without tags 6 to 10 the flags and colours keep their defaults.
    vCFRef old = File("old.pxp", Head() + name);
    CPX3ToolPreset preset;
    ASSERT_EQ(kResultOK, preset.ReadFromStream(&old, 0));
    EXPECT_EQ(preset.GetTool(), static_cast<int32_t>(ResourceIds::kCmdPastel));
    EXPECT_EQ(preset.m_applySize, 1);
    EXPECT_EQ(preset.m_applyColour, 0);
    EXPECT_EQ(preset.m_colourA[0], -1.0f);
    EXPECT_EQ(preset.m_metallic, -1.0f);
    EXPECT_EQ(preset.Apply(manager.get()), kResultBadArgument); // no settings

    std::vector<uint8_t> block { 7 };
    EXPECT_EQ(CPX3ToolPreset::LoadIconFromFile(block, &old), kResultOK);
    EXPECT_EQ(block, std::vector<uint8_t> { 7 });
    vCFRef withIcon = File("icon.pxp", Head() + Chunk(3, "PNGBYTES") + name);
    EXPECT_EQ(CPX3ToolPreset::LoadIconFromFile(block, &withIcon), kResultOK);
    EXPECT_EQ(std::string(block.begin(), block.end()), "PNGBYTES");
}

TEST_F(ToolPresetTest, SavedPresetsAreListedAtOnceAndAfterARestart)
{
    Select(4900);
    std::string savedPath;
    {
        CPX3PresetManager presets(manager.get());
        ASSERT_EQ(kResultOK, presets.Initialise());
        EXPECT_EQ(presets.GetCollectionCount(), 13);
        CPX3ResourceCollection* oil = presets.GetPresetCollection(static_cast<int32_t>(ResourceIds::kCmdOilBrush), 0);
        ASSERT_NE(oil, nullptr);
        ASSERT_GE(oil->GetCategoryCount(), 1);
        const vCString first = oil->GetCategory(0)->GetName();
        const int32_t before = oil->GetCategory(0)->GetItemCount();

        CImage icon(4, 4);
        CPX4CreatePresetData data(vCString(u"  Thick/../Impasto: \\one  "), first, &icon, 1, 0);
        vCFRef saved;
        ASSERT_EQ(kResultOK, presets.AddPreset(&data, 1, &saved));
        vCString path;
        saved.GetPath(path);
        savedPath = path.ToUTF8();
        EXPECT_EQ(std::filesystem::path(savedPath).filename().string(), "Thick..Impasto one.pxp");
        ASSERT_TRUE(std::filesystem::exists(savedPath));
        CPX3ResourceCategory* category = oil->GetCategory(0);
        ASSERT_EQ(category->GetItemCount(), before + 1);

        // Without overwrite an existing preset is left alone.
        const std::string bytes = ReadWholeFile(savedPath);
        CPX4CreatePresetData again(vCString(u"Thick..Impasto one"), first, nullptr, 0, 0);
        EXPECT_EQ(kResultOK, presets.AddPreset(&again, 0, nullptr));
        EXPECT_EQ(ReadWholeFile(savedPath), bytes);

        // Choosing it from its menu: menu = category id + 100, item = index + 100.
        int32_t index = -1;
        for (int32_t i = 0; i < category->GetItemCount(); ++i) {
            vCString p;
            category->GetItem(i)->GetPath(p);
            if (p.ToUTF8() == savedPath)
                index = i;
        }
        ASSERT_GE(index, 0);
        EXPECT_EQ(presets.OnMessage(ResourceIds::kMsgMenuItemChosen, category->GetSerialId() + 100, 100 + index, 0, 1),
            kResultNotFound);
        EXPECT_EQ(Current()->GetToolID(), 4900);
        EXPECT_EQ(oil->GetCurrentItemPath().ToUTF8(), savedPath);
        // A menu that is none of the tool's categories is left to its owner.
        EXPECT_EQ(presets.OnMessage(ResourceIds::kMsgMenuItemChosen, 128216, 3000000251, 0, 1), kResultOK);

        vCMemFile settings;
        ASSERT_EQ(kResultOK, presets.WriteState(&settings));
        EXPECT_GT(settings.GetSize(), 12);
        WriteSettings(Bytes(settings));
    }
    Start();
    CPX3PresetManager reread(manager.get());
    ASSERT_EQ(kResultOK, reread.Initialise());
    CPX3ResourceCollection* oil = reread.GetPresetCollection(static_cast<int32_t>(ResourceIds::kCmdOilBrush), 0);
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(oil->GetCurrentItemPath().ToUTF8(), savedPath);
    std::vector<std::unique_ptr<CPX3ToolPreset>> listed;
    ASSERT_EQ(kResultOK,
        reread.LoadCategoryPresets(
            static_cast<int32_t>(ResourceIds::kCmdOilBrush), oil->GetCategory(0)->GetSerialId(), listed));
    bool found = false;
    for (auto& p : listed) {
        vCString path;
        p->GetFile()->GetPath(path);
        found = found || path.ToUTF8() == savedPath;
    }
    EXPECT_TRUE(found);
}

TEST_F(ToolPresetTest, ThePaintersOwnChangeOfAToolForgetsItsChosenPreset)
{
    // Through the real backbone and oil brush: a changed setting or a reset no longer matches the preset
    // chosen for the tool, so its collection forgets the item and keeps the category; the quiet and size
    // changes and a preset's own notice (it names itself) keep the choice.
    Select(4900);
    CPX3ResourceCollection* oil
        = manager->GetPresets()->GetPresetCollection(static_cast<int32_t>(ResourceIds::kCmdOilBrush), 0);
    ASSERT_NE(oil, nullptr);
    ASSERT_GE(oil->GetCategoryCount(), 1);
    const vCString category = oil->GetCategory(0)->GetName();
    const vCString chosen(u"/presets/Chosen.pxp");
    struct Case {
        const char* what;
        uint32_t message;
        uint32_t property;
        bool fromPreset;
        bool forgets;
    };
    const Case cases[] = {
        { "loud set", ResourceIds::kMsgProperty, ResourceIds::kPropSoftness, false, true },
        { "loud set of the size", ResourceIds::kMsgProperty, ResourceIds::kPropSize, false, false },
        { "quiet set", ResourceIds::kMsgPropertyQuiet, ResourceIds::kPropSoftness, false, false },
        { "reset", ResourceIds::kMsgResetToolDefaults, 0, false, true },
        { "a preset applying itself", ResourceIds::kMsgToolSettingsChanged, 0, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(kResultOK, oil->SetCurrentCategoryByName(category));
        oil->SetCurrentItemPath(chosen);
        CToolPropertyValue value { c.property, 0.3f };
        if (c.fromPreset) {
            vCCmdTarget preset;
            (void)preset.NotifyUI(c.message, reinterpret_cast<PXMsgWord>(&preset), 0, 0); // a notice: 0
        } else {
            (void)GetBackboneTarget()->NotifyBackbone(
                c.message, 0, reinterpret_cast<PXMsgWord>(&value), 0); // the tool's answer is not looked at
        }
        EXPECT_EQ(oil->GetCurrentItemPath() == chosen, !c.forgets);
        EXPECT_TRUE(oil->GetCurrentCategoryName() == category);
    }
}

TEST_F(ToolPresetTest, ResettingTheFillToolEmptiesTheCurrentGradient)
{
    // The fill tool's reset, sent to the real backbone before any stroke, reaches the interface's
    // gradient manager: the current gradient is empty again and its change is told.
    CGradientManager& gradients = manager->GetFillManagers()->Gradients();
    CGradientDef chosen;
    chosen.name = vCString(u"Dusk");
    chosen.colourPoints.resize(2);
    CGradientDef* record = &chosen;
    ASSERT_EQ(kResultOK,
        gradients.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1));
    ASSERT_EQ(gradients.GetCurrent().name.ToUTF8(), "Dusk");
    Select(4921);
    ASSERT_EQ(Current()->GetToolID(), 4921);
    (void)GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgResetToolDefaults, 0, 0, 0); // the tool's answer
    EXPECT_TRUE(gradients.GetCurrent().name.IsEmpty());
    EXPECT_TRUE(gradients.GetCurrent().colourPoints.empty());
}

TEST_F(ToolPresetTest, ThePresetsAreInstalledOnceUntilTheMarkerGoes)
{
    CPX3PresetManager presets(manager.get());
    ASSERT_EQ(kResultOK, presets.Initialise());
    const std::string marker = Home() + "/state/PresetsInstalled.dat";
    ASSERT_TRUE(std::filesystem::exists(marker)) << marker;
    EXPECT_EQ(ReadWholeFile(marker), Le(0, 4) + Le(4, 8) + Le(1, 4));
    // With the marker there, a changed installed copy is not copied over again.
    CPX3ResourceCollection* oil = presets.GetPresetCollection(static_cast<int32_t>(ResourceIds::kCmdOilBrush), 0);
    vCString root;
    oil->GetUserRoot()->GetPath(root);
    const std::string mine = root.ToUTF8() + "Mine.pxp";
    ASSERT_TRUE(WriteWholeFile(mine, "kept"));
    CPX3PresetManager second(manager.get());
    ASSERT_EQ(kResultOK, second.Initialise());
    EXPECT_EQ(ReadWholeFile(mine), "kept");
}

// A marker that is there but cannot be opened still says the presets were installed: nothing is
// copied over the painter's changes, and the painter is told once by its name. A missing marker
// installs again quietly.
TEST_F(ToolPresetTest, AMarkerThatCannotBeOpenedIsToldAndInstallsNothing)
{
    const std::string marker = Home() + "/state/PresetsInstalled.dat";
    std::filesystem::remove_all(marker);
    RecordingHost sink;
    CPX3PresetManager presets(manager.get());
    ASSERT_EQ(kResultOK, presets.Initialise());
    EXPECT_TRUE(sink.reports.empty()) << sink.reports.front().text;
    ASSERT_TRUE(std::filesystem::is_regular_file(marker));
    CPX3ResourceCollection* oil = presets.GetPresetCollection(static_cast<int32_t>(ResourceIds::kCmdOilBrush), 0);
    ASSERT_NE(oil, nullptr);
    vCString root;
    oil->GetUserRoot()->GetPath(root);
    std::string changed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.ToUTF8()))
        if (entry.is_regular_file() && changed.empty())
            changed = entry.path().string();
    ASSERT_FALSE(changed.empty()) << "nothing installed under " << root.ToUTF8();
    ASSERT_TRUE(WriteWholeFile(changed, "kept"));

    std::filesystem::remove_all(marker);
    std::filesystem::create_directories(marker);
    CPX3PresetManager second(manager.get());
    ASSERT_EQ(kResultOK, second.Initialise());
    ASSERT_EQ(sink.reports.size(), 1u);
    const std::string& told = sink.reports[0].text;
    EXPECT_NE(told.find(marker), std::string::npos) << told;
    EXPECT_NE(told.find("taken as installed"), std::string::npos) << told;
    EXPECT_EQ(ReadWholeFile(changed), "kept") << "installed again";
}

} // namespace
