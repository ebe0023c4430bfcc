// The settings file: the first start without any file, a whole round trip of every manager's records
// through the real backbone and its tools, damaged files that change nothing, and writes cut off part
// way that leave the previous file whole.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <app/CPenInput.h>
#include <canvas/RealColourMix.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3SwatchManager.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace uitest;
namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ManagerHomeFixture {
protected:
    int32_t Notify(uint32_t id, const void* data)
    {
        return GetBackboneTarget()->NotifyBackbone(id, 0, reinterpret_cast<PXMsgWord>(data), 0);
    }
    uint32_t Foreground()
    {
        uint32_t packed = 0;
        (void)GetBackboneTarget()->QueryBackbone(
            ResourceIds::kMsgForegroundColour + 4, 0, reinterpret_cast<PXMsgWord>(&packed), 0);
        return packed;
    }
    void SetForeground(float r, float g, float b)
    {
        const float rgb[3] = { r, g, b };
        ASSERT_EQ(Notify(ResourceIds::kMsgForegroundColour + 1, rgb), kResultOK);
    }
    CToolBase* Tool(int32_t id)
    {
        for (CToolBase* tool : backbone->GetTools()) {
            if (tool && tool->GetToolID() == id)
                return tool;
        }
        return nullptr;
    }
};

TEST_F(SettingsFileTest, WithoutAnyFileTheDefaultsHoldAndTheFirstFullWriteReplacesTheCopiedDefault)
{
    CPX3UIManager& ui = Start();
    EXPECT_TRUE(ui.HasSettingsStore());
    // The first start copies the bundle's default settings, whose records read as written.
    const std::string copied = SettingsBytes();
    EXPECT_EQ(
        copied, ReadWholeFile(std::string(std::getenv("PINXORA_BUNDLE")) + "/AppResources/Resources/default.prs"));
    uint32_t mode = 0;
    ASSERT_EQ(ui.GetPersistencyManager()->ReadRecord(SettingsTag::kPickerMode, &mode), kResultOK);
    EXPECT_EQ(mode, 2u);
    int32_t optionB = 0;
    ASSERT_EQ(ui.GetPersistencyManager()->ReadRecord(SettingsTag::kOptionFlagB, &optionB), kResultOK);
    EXPECT_EQ(optionB, 1);
    EXPECT_EQ(ui.GetCurrentToolId(), CPX3UIManager::kDefaultToolId);
    EXPECT_EQ(ui.Options().PickerMode(), 2u);
    EXPECT_EQ(ui.GetSwatches()->GetSwatchCount(0), 10);
    EXPECT_EQ(ui.GetPanelStates()->GetPanelStates().GetCount(), 18);
    EXPECT_TRUE(sink.reports.empty());

    ASSERT_EQ(ui.WriteSettingsFile(1), kResultOK);
    const std::string first = SettingsBytes();
    ASSERT_GT(first.size(), copied.size());
    // A second full write in the same run writes nothing, until the mark is cleared.
    ASSERT_EQ(ui.GetSwatches()->AddSwatch(0, nullptr, nullptr, 0, nullptr), kResultOK);
    ASSERT_EQ(ui.WriteSettingsFile(1), kResultOK);
    EXPECT_EQ(SettingsBytes(), first);
    ui.ClearSettingsWrittenOnce();
    ASSERT_EQ(ui.WriteSettingsFile(1), kResultOK);
    EXPECT_NE(SettingsBytes(), first);
    // The short form leaves the mark alone and writes only the tool and colour records.
    ASSERT_EQ(ui.WriteSettingsFile(0), kResultOK);
    EXPECT_LT(SettingsBytes().size(), first.size());
    EXPECT_EQ(ui.IsSettingsWritten(), 1);
}

TEST_F(SettingsFileTest, EveryManagersRecordsComeBackAfterARestart)
{
    CPX3UIManager& first = Start();
    const int32_t tool = 4901;
    ASSERT_EQ(Notify(ResourceIds::kMsgSelectTool, reinterpret_cast<const void*>(static_cast<intptr_t>(tool))), 0);
    SetForeground(0.2f, 0.4f, 0.6f);
    const uint32_t colour = Foreground();
    const float metallic = 0.25f;
    ASSERT_EQ(Notify(ResourceIds::kMsgMetallicValue, &metallic), kResultOK);
    CToolBase* pencil = Tool(tool);
    ASSERT_NE(pencil, nullptr);
    pencil->SetSecondSetting(0.375f);
    CPX3SwatchManager* swatches = first.GetSwatches();
    swatches->RemoveSwatches(-1, 0, 0);
    uint32_t red = 0xFF0000u;
    int32_t id = -1;
    ASSERT_EQ(swatches->AddSwatch(0, &red, nullptr, 0, &id), kResultOK);
    (*swatches->GetSwatchList(0))[0]->m_name = vCString(u"Madder");
    uint32_t blue = 0x0000FFu;
    ASSERT_EQ(swatches->AddSwatch(0, &blue, nullptr, 0, nullptr), kResultOK);
    CPX3PanelState* state = first.GetPanelStates()->GetPanelState(0xFF003E86u, 0);
    ASSERT_NE(state, nullptr);
    state->m_x = 77;
    state->m_y = -5;
    state->m_shown = 1;
    state->m_firstValue = 0.5f;
    ASSERT_EQ(first.WriteSettingsFile(1), kResultOK);

    // Everything changes in the backbone before the next start reads the file back.
    SetForeground(1.0f, 1.0f, 1.0f);
    pencil->SetSecondSetting(0.0f);
    CPX3UIManager& second = Start();
    EXPECT_EQ(second.GetCurrentToolId(), tool);
    EXPECT_EQ(Foreground(), colour);
    EXPECT_EQ(backbone->GetColourRecord().fMetallic, metallic);
    EXPECT_EQ(pencil->GetSecondSetting(), 0.375f);
    const vCArray<CPX3SwatchInfo*>& list = *second.GetSwatches()->GetSwatchList(0);
    ASSERT_EQ(list.GetCount(), 10); // the two swatches, filled up with white ones
    EXPECT_EQ(list[0]->m_colour, 0xFFFF0000u);
    EXPECT_EQ(list[0]->m_name.ToUTF8(), "Madder");
    EXPECT_EQ(list[1]->m_colour, 0xFF0000FFu);
    EXPECT_EQ(list[1]->m_name.ToUTF8(), "%%");
    EXPECT_EQ(list[2]->m_colour, 0x00FFFFFFu);
    const CPX3PanelState* read = second.GetPanelStates()->GetPanelState(0xFF003E86u, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_x, 77);
    EXPECT_EQ(read->m_y, -5);
    EXPECT_EQ(read->m_shown, 1);
    EXPECT_EQ(read->m_firstValue, 0.5f);
    EXPECT_EQ(second.GetPanelStates()->GetPanelStates().GetCount(), 18);
    EXPECT_TRUE(sink.reports.empty());
}

// The animate-panes setting survives a restart in either state, and a stored word other than 1 (the
// damaged or foreign word) leaves the panes still rather than guessing.
TEST_F(SettingsFileTest, TheAnimatePanesSettingComesBackAfterARestart)
{
    for (const int32_t on : { 0, 1 }) {
        SCOPED_TRACE(on);
        CPX3UIManager& first = Start();
        EXPECT_EQ(first.Options().AnimatePanes(), 1);
        first.Options().SetAnimatePanes(on);
        ASSERT_EQ(first.WriteSettingsFile(1), kResultOK);
        CPX3UIManager& second = Start();
        EXPECT_EQ(second.Options().AnimatePanes(), on);
        WriteSettings(""); // the next round starts from the defaults
    }
    const struct Case {
        uint32_t word;
        int32_t animate;
    } cases[] = { { 1, 1 }, { 0, 0 }, { 2, 0 }, { 0xFFFFFFFFu, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        WriteSettings(Record(SettingsTag::kAnimatePanes, U32(c.word)));
        EXPECT_EQ(Start().Options().AnimatePanes(), c.animate);
    }
}

// The pressure curve's second parameter and the real colour mixing switch are read, never written: a
// settings file that holds them (the default settings file may) sets the pen's curve and the shared
// mixing table at start.
TEST_F(SettingsFileTest, ThePressureCurveAndTheRealMixingSwitchAreTakenFromTheFile)
{
    auto F32 = [](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        return U32(word);
    };
    const struct Case {
        const char* what;
        std::string records;
        float curve;
        int32_t mixing;
    } cases[] = {
        { "both set", Record(SettingsTag::kPressureCurve, F32(0.25f)) + Record(SettingsTag::kRealColourMixing, U32(1)),
            0.25f, 1 },
        { "a curve beyond 1, any non-zero word",
            Record(SettingsTag::kPressureCurve, F32(3.0f)) + Record(SettingsTag::kRealColourMixing, U32(7)), 1.0f, 1 },
        { "a negative curve, mixing off",
            Record(SettingsTag::kPressureCurve, F32(-2.0f)) + Record(SettingsTag::kRealColourMixing, U32(0)), 0.0f, 0 },
        { "neither: the defaults", "", 0.5f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPressureCurveB(0.5f);
        SetRealMixEnabled(&GetRealMixTable(), 0);
        WriteSettings(c.records);
        Start();
        EXPECT_EQ(GetPressureCurveB(), c.curve);
        EXPECT_EQ(IsRealMixEnabled(&GetRealMixTable()), c.mixing);
    }
    SetPressureCurveB(0.5f);
    SetRealMixEnabled(&GetRealMixTable(), 0);
}

// Files that are not whole: each is refused or read past, the defaults stay, and the damage that
// makes the whole file unreadable is told to the painter.
TEST_F(SettingsFileTest, DamagedFilesChangeNothing)
{
    const std::string tool = Record(SettingsTag::kCurrentTool, U32(4903));
    const struct Case {
        const char* what;
        std::string bytes;
        int32_t read; // ReadInterfaceSettings
        int32_t toolId; // afterwards
        bool told;
    } cases[] = {
        { "empty", "", 0, CPX3UIManager::kDefaultToolId, false },
        { "four bytes", U32(SettingsTag::kCurrentTool), 0, CPX3UIManager::kDefaultToolId, false },
        { "a cut header", tool + Le(SettingsTag::kPickerMode, 4) + "\x04\x00", 16, CPX3UIManager::kDefaultToolId,
            true },
        { "a size past the end", tool + Le(SettingsTag::kPickerMode, 4) + Le(5, 8) + "abcd", 16,
            CPX3UIManager::kDefaultToolId, true },
        { "a negative size", tool + Le(SettingsTag::kPickerMode, 4) + Le(UINT64_MAX, 8), 16,
            CPX3UIManager::kDefaultToolId, true },
        { "a zero size", tool + Record(SettingsTag::kPickerMode, ""), 16, CPX3UIManager::kDefaultToolId, true },
        { "a payload too short for its type", Record(SettingsTag::kCurrentTool, "\x01\x02"), 0,
            CPX3UIManager::kDefaultToolId, false },
        { "an unknown record before a good one", Record(0x12345678u, "xyz") + tool, 0, 4903, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.bytes);
        sink.reports.clear();
        CPX3UIManager& ui = Start();
        EXPECT_EQ(ui.GetCurrentToolId(), c.toolId);
        EXPECT_EQ(ui.ReadInterfaceSettings(vCString()), c.read);
        EXPECT_EQ(!sink.reports.empty(), c.told);
        EXPECT_EQ(ui.GetSwatches()->GetSwatchCount(0), 10);
        // The damaged file stays until a good write replaces it whole.
        EXPECT_EQ(SettingsBytes(), c.bytes);
    }
}

// A damaged settings file is not lost when the settings are written at the end: it is kept beside the
// new file under a name of its own ("Pinxora4.prs.damaged", numbered when taken), once per damaged file.
TEST_F(SettingsFileTest, ADamagedFileIsKeptBesideTheNewOneItGivesWayTo)
{
    const std::string damaged[] = {
        Record(SettingsTag::kCurrentTool, U32(4903)) + Le(SettingsTag::kPickerMode, 4) + Le(5, 8) + "abcd",
        Record(SettingsTag::kCurrentTool, U32(4905)) + Le(SettingsTag::kPickerMode, 4) + "\x04",
    };
    const std::string kept[] = { SettingsPath() + ".damaged", SettingsPath() + ".damaged-2" };
    for (size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        WriteSettings(damaged[i]);
        sink.reports.clear();
        CPX3UIManager& ui = Start();
        EXPECT_EQ(sink.reports.size(), 1u) << "the damage is told once";
        ASSERT_EQ(ui.WriteSettingsFile(1), kResultOK);
        EXPECT_EQ(ReadWholeFile(kept[i]), damaged[i]);
        EXPECT_NE(SettingsBytes(), damaged[i]);
        // The new file reads whole; a later write keeps nothing more.
        sink.reports.clear();
        CPX3UIManager& again = Start();
        EXPECT_TRUE(sink.reports.empty());
        ASSERT_EQ(again.WriteSettingsFile(1), kResultOK);
    }
    EXPECT_EQ(ReadWholeFile(kept[0]), damaged[0]);
    EXPECT_FALSE(fs::exists(SettingsPath() + ".damaged-3"));
    // A whole file is written over as before.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(SettingsPath()).parent_path()), {}), 3);
}

TEST_F(SettingsFileTest, RecordsAreTypedByTagAndTheFirstOfTwoWinsALookup)
{
    WriteSettings(Record(SettingsTag::kPickerMode, U32(9)) + Record(SettingsTag::kSecondPickerMode, U32(4))
        + Record(SettingsTag::kCurrentTool, U32(4902)) + Record(SettingsTag::kCurrentTool, U32(4905))
        + Record(SettingsTag::kPanelFirstDefault, Le(0x3F000000u, 4)));
    CPX3UIManager& ui = Start();
    EXPECT_EQ(ui.Options().PickerMode(), 2u); // 9 is no mode of this program
    EXPECT_EQ(ui.Options().SecondPickerMode(), 4u);
    EXPECT_EQ(ui.GetCurrentToolId(), 4905); // the sequential read applies both
    CPX3PersistencyManager* settings = ui.GetPersistencyManager();
    int32_t toolId = 0;
    ASSERT_EQ(settings->ReadRecord(SettingsTag::kPickerMode, &toolId), kResultOK);
    EXPECT_EQ(toolId, 9); // a lookup hands the stored word on
    float half = 0;
    EXPECT_EQ(settings->ReadRecord(SettingsTag::kPanelFirstDefault, &half), kResultOK);
    EXPECT_EQ(half, 0.5f);
    // A tag without a type, and one not in the file, read nothing.
    EXPECT_EQ(settings->ReadRecord(SettingsTag::kCurrentTool, &toolId), kResultNotFound);
    EXPECT_EQ(settings->ReadRecord(SettingsTag::kGlobalSwatches, &toolId), kResultNotFound);
    // Without a panel-state blob the single-value records are not read.
    EXPECT_EQ(ui.GetPanelStates()->GetFirstDefault(), 1.0f);
}

// A manager whose settings stream fails once budget bytes have been written.
class FailingWriteManager : public CPX3UIManager {
public:
    using CPX3UIManager::CPX3UIManager;
    int64_t budget { INT64_MAX };

protected:
    vCStream* WrapSettingsStream(vCStream* file) override
    {
        m_failing = std::make_unique<Failing>(file, budget);
        return m_failing.get();
    }

private:
    class Failing : public vCMemFile {
    public:
        Failing(vCStream* target, int64_t budget)
            : m_target(target)
            , m_budget(budget)
        {
        }
        int32_t WriteBytes(const void* source, int32_t n) override
        {
            if (n > m_budget) {
                (void)m_target->WriteBytes(source, static_cast<int32_t>(std::max<int64_t>(0, m_budget)));
                m_budget = 0;
                return kResultEndOfData;
            }
            m_budget -= n;
            return m_target->WriteBytes(source, n);
        }

    private:
        vCStream* m_target;
        int64_t m_budget;
    };
    std::unique_ptr<Failing> m_failing;
};

TEST_F(SettingsFileTest, AWriteCutOffAnywhereLeavesThePreviousFileWhole)
{
    CPX3UIManager& first = Start();
    ASSERT_EQ(first.WriteSettingsFile(1), kResultOK);
    const std::string previous = SettingsBytes();
    ASSERT_GT(previous.size(), 100u);

    FailingWriteManager& ui = Start<FailingWriteManager>();
    uint32_t green = 0x00FF00u;
    ASSERT_EQ(ui.GetSwatches()->AddSwatch(0, &green, nullptr, 0, nullptr), kResultOK);
    int32_t cut = 0;
    for (int64_t budget = 0; budget < static_cast<int64_t>(previous.size()) + 64; budget += budget < 64 ? 1 : 29) {
        SCOPED_TRACE(budget);
        ui.budget = budget;
        ui.ClearSettingsWrittenOnce();
        const int32_t r = ui.WriteSettingsFile(1);
        if (r == kResultOK)
            break;
        ++cut;
        EXPECT_EQ(r, kResultEndOfData);
        EXPECT_EQ(SettingsBytes(), previous);
        EXPECT_EQ(ui.IsSettingsWritten(), 0);
    }
    EXPECT_GT(cut, 60);
    // Nothing but the settings file is left in its folder.
    int32_t entries = 0;
    for (const auto& entry : fs::directory_iterator(Home() + "/config"))
        entries += entry.path().filename() == "Pinxora4.prs" ? 0 : 1;
    EXPECT_EQ(entries, 0);
    // An uncut write replaces it, and reads back.
    ui.budget = INT64_MAX;
    ui.ClearSettingsWrittenOnce();
    ASSERT_EQ(ui.WriteSettingsFile(1), kResultOK);
    EXPECT_NE(SettingsBytes(), previous);
    CPX3UIManager& after = Start();
    EXPECT_EQ((*after.GetSwatches()->GetSwatchList(0))[10]->m_colour, 0xFF00FF00u);
}

} // namespace
