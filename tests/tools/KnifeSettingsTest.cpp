// The palette knife's and the eraser's properties (the list each type offers, the values they keep,
// the notices a type change sends) and their settings blocks: round trips, the knife's fields read
// back by length, the limits applied on reading, and blocks that end inside a value.

#include "KnifeTestSupport.h"

#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace knifetest;
using brushtest::Block;
using brushtest::PropertyRecord;
using brushtest::PropertyRecords;

namespace {

// NaN compares false with every number, itself included, so a limit written as two plain
// comparisons would let it through. The tests therefore feed it in and expect a real number back.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The record lists are compared whole, so a record that is missing, extra or out of order fails
// the test.
TEST(KnifeSettings, EachTypeListsItsOwnSettings)
{
    using namespace ResourceIds;
    constexpr int32_t kWhole = CToolProperty::kWholeMode, kValue = CToolProperty::kValue;
    const std::vector<PropertyRecord> head = { { kPropKnifeType, kWhole }, { kPropSecondSetting, kValue } };
    const PropertyRecord size { kPropSize, CToolProperty::kToolSize };
    struct Case {
        int32_t type;
        std::vector<PropertyRecord> own;
    };
    // Types 0 and 1 add nothing of their own and list three records in all; type 4 adds five and
    // lists eight.
    const Case cases[]
        = { { 0, {} }, { 1, {} }, { 2, { { kPropSmearLength, kValue } } }, { 3, { { kPropSoftness, kValue } } },
              { 4,
                  { { kPropBlobEdgeSoftness, kValue }, { kPropBlobSize, kValue }, { kPropBlobShape, kValue },
                      { kPropBlobSoftness, kValue }, { kPropBlobTravel, kValue } } } };
    for (const Case& c : cases) {
        CPaletteKnifeNew knife;
        SetUpKnife(knife, c.type, 0.2f);
        // The expected order is the two shared records, then the type's own, then the size. For
        // type 2 that gives type, second setting, smear length, size.
        std::vector<PropertyRecord> expected = head;
        expected.insert(expected.end(), c.own.begin(), c.own.end());
        expected.push_back(size);
        EXPECT_EQ(PropertyRecords(knife), expected) << "type " << c.type;
    }
    // The type's record names its choice list: five entries, the names and their descriptions.
    CPaletteKnifeNew knife;
    CToolPropertyList list;
    ASSERT_EQ(knife.BuildPropertyList(&list), kResultOK);
    ASSERT_GE(list.GetCount(), 1);
    EXPECT_EQ(list[0]->m_aValues[0], 5u);
    EXPECT_EQ(list[0]->m_aValues[1], static_cast<uint32_t>(kListKnifeTypes));
    EXPECT_EQ(list[0]->m_aValues[2], static_cast<uint32_t>(kListKnifeTypeHints));
    // The list holds pointers to its records, so they are released here once the checks have read
    // them.
    DeleteToolProperties(&list);

    CEraserNew eraser;
    EXPECT_EQ(PropertyRecords(eraser),
        (std::vector<PropertyRecord> { { kPropSecondSetting, kValue }, { kPropSoftness, kValue }, size }));
}

// Each entry gives a property, the value set and the value read back. A type of 2.5 rounds up to
// 3, 7 is held at 4, and a size of 25 comes back as 10. The last entry is an id the knife does not
// know, which reads as 0.
TEST(KnifeSettings, PropertiesKeepTheirValuesWithinTheirRanges)
{
    using namespace ResourceIds;
    // The type is rounded and held within 0..4; sliders within 0..1 (NaN gives 0); the second setting
    // is stored as given; the size as every tool limits it.
    brushtest::ExpectPropertyAnswers<CPaletteKnifeNew>({ { kPropKnifeType, 7, 4 }, { kPropKnifeType, -1, 0 },
        { kPropKnifeType, 2.5f, 3 }, { kPropKnifeType, 1.4f, 1 }, { kPropKnifeType, kNaN, 0 },
        { kPropSmearLength, 0.25f, 0.25f }, { kPropSmearLength, 3, 1 }, { kPropBlobShape, kNaN, 0 },
        { kPropBlobShape, 1000, 1 }, { kPropBlobTravel, -2, 0 }, { kPropSoftness, 0.75f, 0.75f },
        { kPropSecondSetting, 1.7f, 1.7f }, { kPropSize, 25, 10 }, { kPropSize, kNaN, 0.01f }, { 3000000999u, 1, 0 } });
    // Unlike the knife's, the eraser's softness is not held within 0..1 when set: 4 stays 4, and
    // only NaN becomes 0. The limit applies when a block is read, as the round-trip test shows.
    brushtest::ExpectPropertyAnswers<CEraserNew>(
        { { kPropSoftness, 0.25f, 0.25f }, { kPropSoftness, 4, 4 }, { kPropSoftness, kNaN, 0 },
            { kPropSecondSetting, -3, -3 }, { kPropSize, 0.001f, 0.01f }, { kPropKnifeType, 2, 0 } });
}

TEST(KnifeSettings, ChangingTheTypeTellsTheInterfaceUnlessPlaybackDrivesIt)
{
    RecordingTarget ui;
    // Declared after the recorder, so it is destroyed first and the recorder outlives the scope
    // that refers to it.
    TargetsScope targets(&ui, nullptr);
    struct Case {
        int32_t autoClean;
        float type;
        int32_t shown; // the auto-clean option's state as the notice gives it
    };
    // With auto-clean off, type 1 reports 0, but type 2 and type 9 (held at 4) report 1: the
    // notice gives the state in effect for the type, not the stored option. The first case sets
    // type 0 on a knife already at 0 and still expects both notices.
    for (const Case& c : { Case { 1, 0, 1 }, Case { 0, 1, 0 }, Case { 0, 2, 1 }, Case { 0, 9, 1 } }) {
        CPaletteKnifeNew knife;
        brushtest::Prepare(knife);
        knife.SetPlayback(1);
        knife.SetAutoClean(c.autoClean);
        // Playback must be off again before the type is set, since a change during playback sends
        // no notice. Clearing the messages next keeps anything sent during the set-up out of the
        // count.
        knife.SetPlayback(0);
        ui.messages.clear();
        // Neither valid state is -1, so a notice that does not arrive cannot pass for one.
        int32_t shown = -1;
        // The auto-clean notice carries the address of the flag, not its value, so the flag is
        // read while the message is being delivered.
        ui.onMessage = [&](uint32_t id, PXMsgWord data, int32_t) {
            if (id == ResourceIds::kMsgAutoCleanChanged)
                shown = *reinterpret_cast<const int32_t*>(data);
        };
        ASSERT_EQ(knife.SetProperty(ResourceIds::kPropKnifeType, c.type), kResultOK);
        ASSERT_EQ(ui.messages.size(), 2u) << c.type;
        EXPECT_EQ(ui.messages[0].id, ResourceIds::kMsgToolPropertiesChanged);
        EXPECT_EQ(ui.messages[0].data, static_cast<PXMsgWord>(ResourceIds::kPropKnifeType));
        EXPECT_EQ(ui.messages[1].id, ResourceIds::kMsgAutoCleanChanged);
        EXPECT_EQ(shown, c.shown) << c.type;
        // The callback holds a reference to a local of this pass, while the recorder lives on, so
        // it is dropped before the pass ends.
        ui.onMessage = nullptr;
    }
    CPaletteKnifeNew knife;
    knife.SetPlayback(1);
    ui.messages.clear();
    ASSERT_EQ(knife.SetProperty(ResourceIds::kPropKnifeType, 3), kResultOK);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(knife.GetMode(), 3);
}

TEST(KnifeSettings, BlocksRoundTripAndReadBackEveryFieldTheyHold)
{
    CPaletteKnifeNew written;
    brushtest::Prepare(written);
    using namespace ResourceIds;
    // The seven slider values all differ, so two fields swapped in writing or reading would show.
    // Softness and smear length are kept although type 4 does not list them.
    for (const auto& [id, value] :
        std::vector<std::pair<uint32_t, float>> { { kPropKnifeType, 4 }, { kPropSoftness, 0.3f },
            { kPropSmearLength, 0.6f }, { kPropBlobEdgeSoftness, 0.2f }, { kPropBlobSize, 0.9f },
            { kPropBlobShape, 0.5f }, { kPropBlobSoftness, 0.1f }, { kPropBlobTravel, 0.7f } })
        ASSERT_EQ(written.SetProperty(id, value), kResultOK);
    written.SetPlayback(1);
    written.SetAutoClean(0);
    const std::vector<uint8_t> block = brushtest::ToolBlockOf(written);
    ASSERT_EQ(block.size(), static_cast<size_t>(CPaletteKnifeNew::kBlockBytes));
    CPaletteKnifeNew read;
    brushtest::Prepare(read);
    ASSERT_EQ(brushtest::ReadToolBlock(read, block), kResultOK);
    EXPECT_EQ(brushtest::ToolBlockOf(read), block);
    EXPECT_EQ(read.GetAutoClean(), 0);
    // The whole settings record round-trips byte for byte as well.
    const std::vector<uint8_t> record = RecordOf(written);
    CPaletteKnifeNew again;
    FileInMemory memory(record);
    ASSERT_EQ(again.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(again), record);

    // Fields 9 to 12 are read back when the block holds them: the head aimed by the rotation.
    Block full = Block().L(0).F(0.1f).F(0.2f).F(1).F(0.5f).F(0).F(0.5f).F(0.5f).F(0).L(0).L(1).F(0.25f);
    CPaletteKnifeNew aimed;
    ASSERT_EQ(brushtest::ReadToolBlock(aimed, full.bytes), kResultOK);
    EXPECT_EQ(aimed.GetAutoClean(), 0);
    EXPECT_EQ(aimed.GetRotationOffset(), 0.25f);

    struct Case {
        const char* name;
        Block bytes;
        int32_t type;
        float smearLength, blobTravel;
    };
    // Smear length is the third field and blob travel the eighth, so the first three blocks end
    // before either and leave 0.2 and 0.5 standing. In the last, 3 is held at 1 and -4 at 0. A
    // stored -1 gives type 1, whereas setting the property to -1 gives 0.
    const Case cases[] = {
        { "the type only: the rest keeps its values", Block().L(3), 3, 0.2f, 0.5f },
        { "a stored negative type is the pointed blade", Block().L(-1), 1, 0.2f, 0.5f },
        { "a type of 5 or more is the blobs", Block().L(7).F(0.4f), 4, 0.2f, 0.5f },
        { "values held within 0..1, NaN as 0", Block().L(2).F(kNaN).F(3).F(1).F(0.5f).F(0).F(0.5f).F(-4), 2, 1.0f,
            0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaletteKnifeNew knife;
        brushtest::Prepare(knife);
        ASSERT_EQ(brushtest::ReadToolBlock(knife, c.bytes.bytes), kResultOK);
        EXPECT_EQ(knife.GetMode(), c.type);
        EXPECT_EQ(knife.GetProperty(kPropSmearLength), c.smearLength);
        EXPECT_EQ(knife.GetProperty(kPropBlobTravel), c.blobTravel);
        // These blocks end before the tenth field, the auto-clean flag, so the option stays on.
        EXPECT_EQ(knife.GetAutoClean(), 1);
    }

    CEraserNew eraserWritten;
    ASSERT_EQ(eraserWritten.SetProperty(kPropSoftness, 0.8f), kResultOK);
    const std::vector<uint8_t> eraserBlock = brushtest::ToolBlockOf(eraserWritten);
    ASSERT_EQ(eraserBlock.size(), 4u);
    for (const auto& [bytes, softness] : std::vector<std::pair<std::vector<uint8_t>, float>> { { eraserBlock, 0.8f },
             { Block().F(-2).bytes, 0.0f }, { Block().F(7).bytes, 1.0f }, { Block().F(kNaN).bytes, 0.0f } }) {
        // A fresh eraser for each block, so a value left from the one before cannot hide a failed
        // read.
        CEraserNew eraser;
        ASSERT_EQ(brushtest::ReadToolBlock(eraser, bytes), kResultOK);
        EXPECT_EQ(eraser.GetProperty(kPropSoftness), softness);
    }
}

// A failed read must leave the tool as it was, even where the type at the front of the block was
// read whole.
TEST(KnifeSettings, BlocksThatEndInsideAValueGive16AndChangeNothing)
{
    // Two bytes of a type; a blob group cut short; a flag cut in half.
    const Block knifeBlocks[] = { Block().L(2), Block().L(4).F(0.5f).F(0.5f).F(0.5f).F(0.5f),
        Block().L(4).F(0.5f).F(0.5f).F(0.5f).F(0.5f).F(0.5f).F(0.5f).F(0.5f).F(0).L(1) };
    // Values take 4 bytes each. 20 bytes hold five whole values but only two of the five blob
    // fields, so a group left incomplete fails even when the cut falls between values. 38 bytes
    // end halfway through the tenth value, which fills bytes 36 to 39.
    const size_t lengths[] = { 2, 20, 38 };
    for (size_t i = 0; i < 3; ++i) {
        CPaletteKnifeNew knife;
        brushtest::Prepare(knife);
        const std::vector<uint8_t> before = brushtest::ToolBlockOf(knife);
        std::vector<uint8_t> bytes = knifeBlocks[i].bytes;
        bytes.resize(lengths[i]);
        EXPECT_EQ(brushtest::ReadToolBlock(knife, bytes), kResultEndOfData) << lengths[i];
        EXPECT_EQ(brushtest::ToolBlockOf(knife), before) << lengths[i];
        EXPECT_EQ(knife.GetMode(), 0);
    }
    CEraserNew eraser;
    const std::vector<uint8_t> before = brushtest::ToolBlockOf(eraser);
    EXPECT_EQ(brushtest::ReadToolBlock(eraser, { 0x00, 0x00 }), kResultEndOfData);
    EXPECT_EQ(brushtest::ToolBlockOf(eraser), before);
}
