// The move, rotate and zoom tools' base: its one property, its settings block with the transform
// mode, the message value and the stroke operations that paint nothing.

#include "ToolTestSupport.h"

#include <tests/support/FileInMemory.h>
#include <tools/CTransToolBase.h>

#include <foundation/ResultCode.h>
#include <gtest/gtest.h>

// Checks the shared behaviour of CMoveTool, CRotateTool and CZoomTool through their public calls
// alone, with no canvas behind them. The first test covers defaults, the on/off property and the
// reset. The second builds settings records byte by byte, reads them into a tool and watches which
// reads reach the backbone target. The third samples the tool from inside a UI notice, because the
// value it looks for is gone once OnMessage returns. The last two rely on TargetsScope to route
// the tool's global messages into a RecordingTarget.
TEST(TransTool, IdentityDefaultsAndTheProperty)
{
    CMoveTool move;
    CRotateTool rotate;
    CZoomTool zoom;
    EXPECT_EQ(move.GetToolID(), 4910);
    EXPECT_EQ(rotate.GetToolID(), 4911);
    EXPECT_EQ(zoom.GetToolID(), 4912);
    // The casts give the braced list a single element type; three different pointer types would
    // not deduce.
    for (CTransToolBase* tool : { static_cast<CTransToolBase*>(&move), static_cast<CTransToolBase*>(&rotate),
             static_cast<CTransToolBase*>(&zoom) }) {
        EXPECT_EQ(tool->IsPaintingTool(), 0);
        EXPECT_EQ(tool->GetTransformFlag(), 0);
        EXPECT_EQ(tool->GetMessageValue(), 1);
        EXPECT_EQ(tool->GetTransformMode(), 0);
        EXPECT_EQ(tool->GetMinSize(), 1.0f);
        EXPECT_EQ(tool->GetMaxSize(), 1.0f);
        EXPECT_EQ(tool->GetDabSpacing(5), 1.0f);
        // The stroke operations render nothing and leave the usage amount alone.
        vCRect changed { 1, 2, 3, 4 };
        EXPECT_EQ(tool->BeginToolStroke(nullptr, &changed), kResultOK);
        EXPECT_EQ(tool->StrokeStep(nullptr, &changed), kResultOK);
        EXPECT_EQ(tool->EndToolStroke(nullptr, &changed), kResultOK);
        EXPECT_EQ(changed.right, 3);
        EXPECT_EQ(tool->GetUsageAmount(), 0);
    }

    struct Case {
        float value;
        float readBack;
    };
    // Zero is off and every other value tried, negative or fractional, reads back as 1. The last
    // case leaves the flag on, which the size check below depends on.
    const Case cases[] = { { 0.5f, 1.0f }, { 0.0f, 0.0f }, { -3.0f, 1.0f }, { 1.0f, 1.0f } };
    for (const Case& c : cases) {
        EXPECT_EQ(kResultOK, move.SetProperty(ResourceIds::kPropTransform, c.value));
        EXPECT_EQ(move.GetProperty(ResourceIds::kPropTransform), c.readBack) << c.value;
    }
    // A zero written under another property's id must not reach the flag, so it still reads 1; the
    // size itself reads 0 here, not the minimum of 1.
    EXPECT_EQ(kResultOK, move.SetProperty(ResourceIds::kPropSize, 0.0f));
    EXPECT_EQ(move.GetProperty(ResourceIds::kPropTransform), 1.0f);
    EXPECT_EQ(move.GetProperty(ResourceIds::kPropSize), 0.0f);

    CToolPropertyList list;
    EXPECT_EQ(move.BuildPropertyList(&list), kResultOK);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0]->m_nPropertyID, 3000000102u);
    EXPECT_EQ(list[0]->m_nKind, CToolProperty::kOnOff);
    // The list holds pointers, so the entries are released only after the last look at list[0].
    DeleteToolProperties(&list);
    EXPECT_EQ(move.BuildPropertyList(nullptr), kResultOK);
    EXPECT_TRUE(move.HasProperty(ResourceIds::kPropTransform));

    // Turned on first, since a reset that did nothing would otherwise pass on the default 0.
    EXPECT_EQ(kResultOK, move.SetProperty(ResourceIds::kPropTransform, 1));
    move.ResetToDefaults();
    EXPECT_EQ(move.GetTransformFlag(), 0);
}

TEST(TransTool, SettingsBlockKeepsFlagAndMode)
{
    RecordingTarget backbone;
    // Declared after the recorder, so it is destroyed first and the global target is cleared
    // before the recorder goes away.
    TargetsScope targets(nullptr, &backbone);
    struct Case {
        const char* what;
        std::vector<uint8_t> block; // the tool block
        int32_t flag, mode;
        bool announced;
    };
    // The flag is any nonzero word (9 reads as 1). Only a mode that is present and accepted is
    // announced; 3 and a missing mode both leave the earlier 1 in place, silently.
    const std::vector<Case> cases = {
        { "flag and mode 2", { 1, 0, 0, 0, 2, 0, 0, 0 }, 1, 2, true },
        { "mode 3 is ignored", { 0, 0, 0, 0, 3, 0, 0, 0 }, 0, 1, false },
        { "an older block holds only the flag", { 9, 0, 0, 0 }, 1, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backbone.messages.clear();
        CZoomTool tool;
        CZoomTool source;
        std::vector<uint8_t> record = RecordOf(source);
        // Keeps bytes 0 to 31 of a default record. The block's length goes in at 32 and the block
        // at 36, so an 8-byte block gives 44 bytes and the older 4-byte one gives 40.
        record.resize(36 - 4); // up to the tool length
        const int32_t length = static_cast<int32_t>(c.block.size());
        record.insert(
            record.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        record.insert(record.end(), c.block.begin(), c.block.end());
        // Mode 1 first, so that an ignored or missing mode shows as kept.
        FileInMemory first(std::vector<uint8_t> { 0x30, 0x13, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 });
        // The bytes 0x30, 0x13 are 4912, the zoom tool's id, low byte first; the tool block is the
        // 8, then flag 0 and mode 1.
        ASSERT_EQ(tool.ReadSettings(first.Stream()), kResultOK);
        ASSERT_EQ(tool.GetTransformMode(), 1);
        // Drops whatever the preparing read sent, so the count below belongs to the read under
        // test.
        backbone.messages.clear();

        FileInMemory memory(record);
        ASSERT_EQ(tool.ReadSettings(memory.Stream()), kResultOK);
        EXPECT_EQ(tool.GetTransformFlag(), c.flag);
        EXPECT_EQ(tool.GetTransformMode(), c.mode);
        // Fatal on a mismatch, because messages[0] is indexed next.
        ASSERT_EQ(backbone.messages.size(), c.announced ? 1u : 0u);
        if (c.announced) {
            EXPECT_EQ(backbone.messages[0].id, ResourceIds::kMsgTransformMode);
            EXPECT_EQ(backbone.messages[0].sender, reinterpret_cast<PXMsgWord>(&tool));
            EXPECT_EQ(backbone.messages[0].data, c.mode);
            EXPECT_EQ(backbone.messages[0].set, 1);
        }
    }

    // Written back: the flag as a bool, then the mode; the record round-trips.
    CRotateTool tool;
    EXPECT_EQ(kResultOK, tool.SetProperty(ResourceIds::kPropTransform, 1));
    const std::vector<uint8_t> record = RecordOf(tool);
    ASSERT_EQ(record.size(), 44u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 32, record.end()),
        (std::vector<uint8_t> { 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }));
    CRotateTool copy;
    FileInMemory memory(record);
    ASSERT_EQ(copy.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(copy), record);

    // A block that breaks off inside the mode changes nothing.
    std::vector<uint8_t> cut = RecordOf(tool);
    cut[32] = 6; // T = 6: the flag and two bytes of the mode
    // 42 is 36 plus the 6 bytes the length now claims. The flag in those bytes is 1, so a reader
    // that stored it before reaching the short mode would fail the last check.
    cut.resize(42);
    CRotateTool damaged;
    FileInMemory cutMemory(cut);
    EXPECT_EQ(damaged.ReadSettings(cutMemory.Stream()), kResultEndOfData);
    EXPECT_EQ(damaged.GetTransformFlag(), 0);
}

TEST(TransTool, TheMessageValueHoldsOnlyDuringTheNotice)
{
    RecordingTarget ui;
    TargetsScope targets(&ui, nullptr);
    CMoveTool tool;
    // Neither message carries -1, so a notice that never arrives shows up.
    int32_t seen = -1;
    // Runs inside the tool's OnMessage call, while the value is still held: 0 and then 5 are seen
    // here, and 1 again after each return.
    ui.onMessage = [&](uint32_t id, PXMsgWord, int32_t) {
        if (id == ResourceIds::kMsgAfterPresetOrTransformMode)
            seen = tool.GetMessageValue();
    };
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgTransformValue, 0, 0, 0, 1), 0);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(tool.GetMessageValue(), 1);
    EXPECT_EQ(kResultOK, tool.OnMessage(ResourceIds::kMsgTransformValue, 0, 5, 0, 1));
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(tool.GetMessageValue(), 1);
    // One notice for each of the two messages.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].sender, 0);
    EXPECT_EQ(ui.messages[0].data, 0);
    EXPECT_EQ(tool.OnMessage(0xFF00ABCDu, 0, 0, 0, 1), 0);
}
