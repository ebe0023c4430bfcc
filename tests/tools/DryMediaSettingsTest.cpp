// The dry media's settings: property lists (the pencil's entries that show in one mode only, and the
// notice that makes the interface rebuild the list), property answers with their clamps, and the
// settings blocks: byte-exact round trips, older shorter blocks, clamps, and damaged blocks that give 16
// and leave the tool as it was. The chalk has no block: its record is the base's part only.

#include "DryMediaTestSupport.h"

#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>
#include <tools/DryMediaDab.h>

#include <gtest/gtest.h>

#include <limits>

using namespace drytest;
using brushtest::Block;
using brushtest::PropertyRecords;

namespace {

// Short names for the property kinds, so that the expected lists below read as tables of id and
// kind.
constexpr int32_t kValue = CToolProperty::kValue;
constexpr int32_t kOnOff = CToolProperty::kOnOff;
constexpr int32_t kSize = CToolProperty::kToolSize;
// NaN compares unequal even to itself, so the rows that feed it in always expect the ordinary
// number stored in its place.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(DryMediaSettings, PropertyListsAndTheCleanLineNotice)
{
    using R = brushtest::PropertyRecord;
    CPencilNew pencil;
    Prepare(pencil);
    // The lists are compared as vectors, so the order of the entries counts as well as their ids
    // and kinds.
    EXPECT_EQ(PropertyRecords(pencil),
        (std::vector<R> { { ResourceIds::kPropSecondSetting, kValue }, { ResourceIds::kPropSoftness, kValue },
            { ResourceIds::kPropTilt, kValue }, { ResourceIds::kPropCleanLine, kOnOff },
            { ResourceIds::kPropSize, kSize } }));
    RecordingTarget ui;
    // Declared after ui, so the scope ends before the recorder it points to is destroyed.
    TargetsScope targets(&ui, nullptr);
    // Switching Clean Line on tells the interface once; the list then shows Line Smoothing for Tilt.
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 0.7f), 0);
    // 0.5 already counts as on, so this call changes nothing after 0.7 and the message count must
    // stay at one.
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 0.5f), 0);
    // Asserted rather than expected, because the next lines index the first message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].id, ResourceIds::kMsgToolPropertiesChanged);
    // The message carries the id of the property that changed, not its new value.
    EXPECT_EQ(ui.messages[0].data, static_cast<PXMsgWord>(ResourceIds::kPropCleanLine));
    // Line Smoothing takes Tilt's place as the third entry; the entries around it keep theirs.
    EXPECT_EQ(PropertyRecords(pencil),
        (std::vector<R> { { ResourceIds::kPropSecondSetting, kValue }, { ResourceIds::kPropSoftness, kValue },
            { ResourceIds::kPropLineSmoothing, kValue }, { ResourceIds::kPropCleanLine, kOnOff },
            { ResourceIds::kPropSize, kSize } }));
    // 0.49 falls just under the threshold, so the switch goes off, and that change sends a second
    // message.
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 0.49f), 0);
    EXPECT_EQ(ui.messages.size(), 2u);

    CPenNew pen;
    EXPECT_EQ(PropertyRecords(pen),
        (std::vector<R> { { ResourceIds::kPropSecondSetting, kValue }, { ResourceIds::kPropSoftness, kValue },
            { ResourceIds::kPropWetness, kValue }, { ResourceIds::kPropOpaqueInk, kOnOff },
            { ResourceIds::kPropSize, kSize } }));
    CCrayonNew pastel;
    EXPECT_EQ(PropertyRecords(pastel),
        (std::vector<R> { { ResourceIds::kPropSecondSetting, kValue }, { ResourceIds::kPropSoftness, kValue },
            { ResourceIds::kPropSize, kSize } }));
    CChalkNew chalk;
    EXPECT_EQ(PropertyRecords(chalk),
        (std::vector<R> { { ResourceIds::kPropSecondSetting, kValue }, { ResourceIds::kPropSize, kSize } }));
}

// Each row gives the property id, the value set and the value expected back. A size of 20 comes
// back as 10, for example, while a softness of 3 comes back unchanged.
TEST(DryMediaSettings, PropertiesStoreClampAndAnswer)
{
    // Softness, tilt and wetness are stored as they come (NaN as 0); the switches by their thresholds;
    // ids a tool does not have read 0.
    brushtest::ExpectPropertyAnswers<CPencilNew>({ { ResourceIds::kPropSoftness, 3.0f, 3.0f },
        { ResourceIds::kPropSoftness, kNaN, 0 }, { ResourceIds::kPropTilt, 0.9f, 0.9f },
        { ResourceIds::kPropLineSmoothing, 0.25f, 0.25f }, { ResourceIds::kPropCleanLine, 0.49f, 0 },
        { ResourceIds::kPropCleanLine, 0.5f, 1.0f }, { ResourceIds::kPropCleanLine, kNaN, 0 },
        { ResourceIds::kPropSize, 20.0f, 10.0f }, { ResourceIds::kPropWetness, 0.5f, 0 } });
    // Opaque Ink turns on at 0.1, where Clean Line still reads 0.49 as off, so the two switches do
    // not share a threshold. A NaN size answers 0.01, not 0 as the other NaN values do.
    brushtest::ExpectPropertyAnswers<CPenNew>({ { ResourceIds::kPropWetness, 1.5f, 1.5f },
        { ResourceIds::kPropWetness, kNaN, 0 }, { ResourceIds::kPropOpaqueInk, 0.1f, 1.0f },
        { ResourceIds::kPropOpaqueInk, 0, 0 }, { ResourceIds::kPropSize, kNaN, 0.01f } });
    // The property call keeps a pastel softness of -2, although reading a settings block clamps
    // the same field to 0..1.
    brushtest::ExpectPropertyAnswers<CCrayonNew>(
        { { ResourceIds::kPropSoftness, -2.0f, -2.0f }, { ResourceIds::kPropSoftness, kNaN, 0 },
            { ResourceIds::kPropSecondSetting, 0.3f, 0.3f }, { ResourceIds::kPropTilt, 0.5f, 0 } });
    brushtest::ExpectPropertyAnswers<CChalkNew>(
        { { ResourceIds::kPropSoftness, 0.5f, 0 }, { ResourceIds::kPropSize, 0.5f, 0.5f } });
}

TEST(DryMediaSettings, BlocksRoundTripByteExactly)
{
    // Tools as the factory hands them out (their input effects registered), then changed.
    CPencilNew pencil;
    CPenNew pen;
    CCrayonNew pastel;
    CChalkNew chalk;
    for (CToolBase* tool : std::initializer_list<CToolBase*> { &pencil, &pen, &pastel, &chalk })
        Prepare(*tool);
    // Tilt and Line Smoothing never show in the list together, yet both are set here because the
    // pencil's block holds both fields whatever the mode.
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropTilt, 0.8f), 0);
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropLineSmoothing, 0.3f), 0);
    ASSERT_EQ(pen.SetProperty(ResourceIds::kPropWetness, 0.25f), 0);
    ASSERT_EQ(pen.SetProperty(ResourceIds::kPropOpaqueInk, 1.0f), 0);
    ASSERT_EQ(pastel.SetProperty(ResourceIds::kPropSoftness, 0.75f), 0);
    // Set through its own setter, since the pastel's property list has no entry for it.
    pastel.SetNoPickUp(1);
    chalk.SetSize(0.4f);
    // The written tools are borrowed from the locals above; the reading tools are owned by the
    // case and start out newly constructed.
    struct Case {
        CToolBase* written;
        std::unique_ptr<CToolBase> read;
        size_t blockBytes;
    };
    // Every field takes four bytes: tilt, softness, clean line and smoothing make 16 for the
    // pencil, three fields make 12 for the pen, and two make 8 for the pastel.
    Case cases[] = { { &pencil, std::make_unique<CPencilNew>(), 16 }, { &pen, std::make_unique<CPenNew>(), 12 },
        { &pastel, std::make_unique<CCrayonNew>(), 8 }, { &chalk, std::make_unique<CChalkNew>(), 0 } };
    for (Case& c : cases) {
        SCOPED_TRACE(c.written->GetToolID());
        // A round trip alone would still pass if writer and reader both gained a field; the fixed
        // size catches such a change of format.
        EXPECT_EQ(brushtest::ToolBlockOf(*c.written).size(), c.blockBytes);
        brushtest::ExpectRecordReadsBack(*c.written, *c.read);
    }
}

TEST(DryMediaSettings, OlderBlocksReadAsFarAsTheyGoWithTheirClamps)
{
    // Fields a shorter block lacks keep the values the tool had (set away from the defaults first).
    auto pencil = [](const Block& bytes) {
        auto tool = std::make_unique<CPencilNew>();
        // Expectations, not assertions, because a fatal GoogleTest assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(tool->SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
        EXPECT_EQ(tool->SetProperty(ResourceIds::kPropLineSmoothing, 0.5f), 0);
        EXPECT_EQ(brushtest::ReadToolBlock(*tool, bytes), kResultOK);
        return tool;
    };
    // Tilt comes before softness in the pencil's block. Eight bytes end there, so the switch and
    // the smoothing keep the 1 and 0.5 set in the lambda.
    auto eight = pencil(Block().F(0.3f).F(0.9f));
    EXPECT_EQ(eight->GetTilt(), 0.3f);
    EXPECT_EQ(eight->GetSoftness(), 0.9f);
    EXPECT_EQ(eight->GetCleanLine(), 1);
    EXPECT_EQ(eight->GetLineSmoothing(), 0.5f);
    // Twelve bytes reach the switch, whose 0 overrides the preset 1, but not the smoothing.
    auto twelve = pencil(Block().F(kNaN).F(2.0f).L(0));
    EXPECT_EQ(twelve->GetTilt(), 0.0f);
    EXPECT_EQ(twelve->GetSoftness(), 2.0f); // softness and tilt are stored as given, unclamped
    EXPECT_EQ(twelve->GetCleanLine(), 0);
    EXPECT_EQ(twelve->GetLineSmoothing(), 0.5f);
    // Any nonzero switch value is stored as 1, here 7, and a smoothing of 3 is clamped to 1.
    auto whole = pencil(Block().F(0).F(0.5f).L(7).F(3.0f));
    EXPECT_EQ(whole->GetCleanLine(), 1);
    EXPECT_EQ(whole->GetLineSmoothing(), 1.0f);
    // NaN in the block replaces the preset 0.5 with 0; it is not skipped.
    EXPECT_EQ(pencil(Block().F(0).F(0.5f).L(1).F(kNaN))->GetLineSmoothing(), 0.0f);

    CPenNew pen;
    ASSERT_EQ(pen.SetProperty(ResourceIds::kPropOpaqueInk, 1.0f), 0);
    // The pen's block starts with softness, then wetness. Unlike the pencil's, its softness is
    // clamped, so 2 becomes 1, and Opaque Ink stays on because eight bytes end before it.
    ASSERT_EQ(brushtest::ReadToolBlock(pen, Block().F(2.0f).F(kNaN)), kResultOK);
    EXPECT_EQ(pen.GetSoftness(), 1.0f);
    EXPECT_EQ(pen.GetWetness(), 0.0f);
    EXPECT_EQ(pen.GetOpaqueInk(), 1);
    ASSERT_EQ(brushtest::ReadToolBlock(pen, Block().F(-1.0f).F(0.5f).L(0)), kResultOK);
    EXPECT_EQ(pen.GetSoftness(), 0.0f);
    EXPECT_EQ(pen.GetOpaqueInk(), 0);

    CCrayonNew pastel;
    pastel.SetNoPickUp(1);
    // Four bytes hold softness alone, so the pick-up flag set above must survive until the
    // eight-byte block below clears it.
    ASSERT_EQ(brushtest::ReadToolBlock(pastel, Block().F(1.5f)), kResultOK);
    EXPECT_EQ(pastel.GetSoftness(), 1.0f);
    EXPECT_EQ(pastel.GetNoPickUp(), 1);
    ASSERT_EQ(brushtest::ReadToolBlock(pastel, Block().F(0.25f).L(0)), kResultOK);
    EXPECT_EQ(pastel.GetNoPickUp(), 0);
}

TEST(DryMediaSettings, DamagedBlocksGive16AndChangeNothing)
{
    // A block that ends inside a value.
    auto cut = [](const Block& block, size_t bytes) {
        // Works on a copy, because the same whole block is cut at several lengths.
        Block out = block;
        out.bytes.resize(bytes);
        return out;
    };
    const Block pencilBlock = Block().F(0.5f).F(0.25f).L(1).F(0.75f);
    const Block penBlock = Block().F(0.5f).F(0.25f).L(1);
    const Block pastelBlock = Block().F(0.5f).L(1);
    struct Case {
        std::unique_ptr<CToolBase> tool;
        Block block;
    };
    // Four bytes end exactly after the pencil's tilt and are still refused: tilt and softness must
    // come together, and 8 is the shortest length accepted above. The cuts at 10 and 14 fall
    // inside the switch and the smoothing, after earlier fields that are complete.
    Case cases[] = { { std::make_unique<CPencilNew>(), cut(pencilBlock, 4) },
        { std::make_unique<CPencilNew>(), cut(pencilBlock, 10) },
        { std::make_unique<CPencilNew>(), cut(pencilBlock, 14) }, { std::make_unique<CPenNew>(), cut(penBlock, 7) },
        { std::make_unique<CPenNew>(), cut(penBlock, 9) }, { std::make_unique<CCrayonNew>(), cut(pastelBlock, 2) },
        { std::make_unique<CCrayonNew>(), cut(pastelBlock, 6) } };
    for (Case& c : cases) {
        // The length is part of the trace because one tool appears with several cuts.
        SCOPED_TRACE(::testing::Message() << c.tool->GetToolID() << " " << c.block.bytes.size() << " bytes");
        const std::vector<uint8_t> before = RecordOf(*c.tool);
        EXPECT_EQ(brushtest::ReadToolBlock(*c.tool, c.block), kResultEndOfData);
        // Comparing whole records shows up a partial read: with the pencil cut at 10 bytes, tilt
        // and softness are readable but must not be stored.
        EXPECT_EQ(RecordOf(*c.tool), before);
    }
}
