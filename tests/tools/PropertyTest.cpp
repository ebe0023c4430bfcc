// Tool properties and input effects: the sets, the effect rule, the property list and the property
// messages with their notices.

#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>
#include <tools/CTransToolBase.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <limits>

namespace {

// A canvas's script role that records the effect events.
class ScriptRecorder : public CCanvasScriptHost {
public:
    // The tests flip recording to move between the two states, so one recorder covers both the
    // recorded and the unrecorded change.
    int32_t GetScriptState() override { return recording ? kScriptRecording : kScriptIdle; }
    void RecordToolSettingEffect(int32_t input, int32_t toolId, uint32_t propertyId, float effect) override
    {
        events.push_back({ input, toolId, propertyId, effect });
    }
    struct Event {
        int32_t input, toolId;
        uint32_t propertyId;
        float effect;
    };
    bool recording { true };
    std::vector<Event> events;
};

// A tool that lists no properties, as the text tool and the sticker spray.
class CBareTool : public CToolBase {
public:
    void RecomputeDerived() override { }
    float GetMinSize() override { return 1; }
    float GetMaxSize() override { return 1; }
    float GetDabSpacing(float) override { return 1; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
};

} // namespace

TEST(InputEffects, SetsHoldExactlyTheirEntries)
{
    CTestTool tool;
    const CInputEffect four[] = { { 1, 0.1f }, { 2, 0.2f }, { 3, 0 }, { 4, -1.0f } };
    // Filling an empty set with four entries gives it room for exactly four, which the shorter set
    // below then reuses.
    ASSERT_EQ(tool.SetInputEffectSet(2, four, 4), kResultOK);
    EXPECT_EQ(tool.GetInputEffectSet(2).GetCapacity(), 4);
    const CInputEffect one[] = { { 9, 0.5f } };
    ASSERT_EQ(tool.SetInputEffectSet(2, one, 1), kResultOK);
    EXPECT_EQ(tool.GetInputEffectSet(2).GetCount(), 1);
    EXPECT_EQ(tool.GetInputEffectSet(2).GetCapacity(), 4) << "the storage is kept";
    EXPECT_EQ(tool.GetInputEffect(2, 9), 0.5f);
    // Id 1 came from the four-entry set. Setting a set replaces its entries and does not merge
    // them, so the old id is no longer found.
    EXPECT_EQ(tool.GetInputEffect(2, 1), CToolBase::kNoEffect);
    // A null pointer is accepted with a count of 0, and this also releases the storage, unlike a
    // shorter set. With a count of 2 the same null is a bad argument, as checked at the end.
    ASSERT_EQ(tool.SetInputEffectSet(2, nullptr, 0), kResultOK);
    EXPECT_EQ(tool.GetInputEffectSet(2).GetCapacity(), 0);

    // Lookups: empty set, unknown id, an entry of 0, the first of two equal ids, a bad input.
    ASSERT_EQ(tool.SetInputEffectSet(0, four, 4), kResultOK);
    // The setter stores equal ids as given and the lookup stops at the first, 0.25. Reading a
    // settings record differs: there a repeated property keeps one entry with the later effect.
    const CInputEffect doubled[] = { { 7, 0.25f }, { 7, 0.75f } };
    ASSERT_EQ(tool.SetInputEffectSet(1, doubled, 2), kResultOK);
    EXPECT_EQ(tool.GetInputEffect(3, 1), -2.0f);
    EXPECT_EQ(tool.GetInputEffect(0, 99), -2.0f);
    // A stored 0 must stay distinct from -2, which means that the input is not mapped to the
    // property.
    EXPECT_EQ(tool.GetInputEffect(0, 3), 0.0f);
    EXPECT_EQ(tool.GetInputEffect(1, 7), 0.25f);
    // Inputs run from 0 to 3, so 4 and -1 are the nearest bad indices on either side.
    EXPECT_EQ(tool.GetInputEffect(4, 1), -2.0f);
    EXPECT_EQ(tool.GetInputEffect(-1, 1), -2.0f);
    EXPECT_EQ(tool.SetInputEffectSet(4, four, 1), kResultBadArgument);
    EXPECT_EQ(tool.SetInputEffectSet(0, nullptr, 2), kResultBadArgument);
}

TEST(InputEffects, ChangesAreRecordedOnlyWhenTheyChangeSomething)
{
    ScriptRecorder script;
    // The canvas keeps a pointer to the recorder and the tool gets one to the canvas, so they are
    // declared in this order and destroyed in reverse.
    CCanvas canvas { { .script = &script } };
    CTestTool tool;
    tool.SetCanvas(&canvas);
    // The defaults put 3000000053 into input 1's set with effect 1.0. Without them the later
    // change to -0.5 would find no entry and record nothing.
    tool.ResetToDefaults();
    tool.SetInputEffect(1, 3000000053u, 1.0f); // already 1.0
    tool.SetInputEffect(1, 3000000999u, 0.5f); // not in the set: nothing added
    EXPECT_TRUE(script.events.empty());
    EXPECT_EQ(tool.GetInputEffect(1, 3000000999u), CToolBase::kNoEffect);

    tool.SetInputEffect(1, 3000000053u, -0.5f);
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_EQ(script.events[0].input, 1);
    EXPECT_EQ(script.events[0].toolId, 4900);
    EXPECT_EQ(script.events[0].propertyId, 3000000053u);
    EXPECT_EQ(script.events[0].effect, -0.5f);

    // Limited to -1..1; NaN and a bad input change nothing.
    tool.SetInputEffect(0, 3000000100u, 4.0f);
    EXPECT_EQ(tool.GetInputEffect(0, 3000000100u), 1.0f);
    // The effect stands at 1 here, so ending at -1 shows that an out-of-range value is limited to
    // the nearer end and not ignored.
    tool.SetInputEffect(0, 3000000100u, -4.0f);
    EXPECT_EQ(tool.GetInputEffect(0, 3000000100u), -1.0f);
    tool.SetInputEffect(0, 3000000100u, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(tool.GetInputEffect(0, 3000000100u), -1.0f);
    tool.SetInputEffect(7, 3000000100u, 0.5f);

    // Not while the script is not recording, nor while playback drives the tool.
    script.events.clear();
    script.recording = false;
    tool.SetInputEffect(2, 3000000073u, 0.5f);
    // Recording is on again, so playback alone must be what keeps the next change out of the
    // events.
    script.recording = true;
    tool.SetPlayback(1);
    tool.SetInputEffect(2, 3000000073u, 0.25f);
    EXPECT_TRUE(script.events.empty());
    // The change from 0.5 to 0.25 is stored all the same; playback suppresses only the recording.
    EXPECT_EQ(tool.GetInputEffect(2, 3000000073u), 0.25f);
}

TEST(InputEffects, AnInputScalesASettingByTheEffect)
{
    // value x e x input when e > 0, else value x (1 + e x input); -2 (not mapped) leaves it.
    struct Case {
        float value, effect, input, expected;
    };
    // For instance, 0.8 with effect 0.5 and input 0.5 gives 0.8 x 0.5 x 0.5 = 0.2, while effect -1
    // and input 0.25 give 0.8 x (1 - 0.25) = 0.6. Effect 0 takes the second form, so the input
    // drops out and 0.8 stays.
    const Case cases[] = {
        { 0.8f, 1.0f, 0.5f, 0.4f },
        { 0.8f, 0.5f, 0.5f, 0.2f },
        { 0.8f, 0.0f, 0.5f, 0.8f },
        { 0.8f, -1.0f, 0.25f, 0.6f },
        { 0.8f, -0.5f, 1.0f, 0.4f },
        { 0.8f, -2.0f, 0.5f, 0.8f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CToolBase::ApplyInputEffect(c.value, c.effect, c.input), c.expected) << c.effect;

    // Through the tool's pressure set: the size follows pressure with the default effect 1.0.
    CTestTool tool;
    tool.ResetToDefaults();
    // The mapped property gives 0.5 x 1.0 x 0.3 = 0.15. The next one has no entry in the default
    // pressure set, so its value comes back as 0.5.
    EXPECT_FLOAT_EQ(tool.ApplyInputEffect(0.5f, CToolBase::kInputPressure, 3000000100u, 0.3f), 0.15f);
    EXPECT_FLOAT_EQ(tool.ApplyInputEffect(0.5f, CToolBase::kInputPressure, 3000000052u, 0.3f), 0.5f);
}

TEST(InputEffects, TheEffectMessageReachesOnlyItsTool)
{
    CTestTool tool;
    tool.ResetToDefaults();
    CInputEffectValue value { 4900, 1, 3000000053u, 0.5f };
    // The last argument chooses the direction: 1 stores the block's effect in the tool, 0 fills
    // the block from it. The 77 is the answer of the test tool's own handler, so it shows that the
    // message was passed on.
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&value), 0, 1), 77);
    EXPECT_EQ(tool.GetInputEffect(1, 3000000053u), 0.5f);
    // A value that no set can hold, so the 0.5 read back must have been written by the message.
    value.effect = 9;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0), 77);
    EXPECT_EQ(value.effect, 0.5f);
    // Input 1 has no default entry for this property, so the get overwrites the block with -2
    // instead of leaving the 0.5 there.
    value.propertyId = 3000000055u;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0), 77);
    EXPECT_EQ(value.effect, -2.0f);

    // Another tool's id: the block is left alone and the set unchanged.
    CInputEffectValue other { 4901, 1, 3000000053u, 0.125f };
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&other), 0, 0), 77);
    EXPECT_EQ(other.effect, 0.125f);
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&other), 0, 1), 77);
    EXPECT_EQ(tool.GetInputEffect(1, 3000000053u), 0.5f);
    // Three messages named this tool and two named 4901; all five reach the handler, whether or
    // not the base acted on them.
    EXPECT_EQ(tool.handledIds.size(), 5u) << "every effect message goes on to the tool";
}

TEST(ToolProperties, HasPropertyAndTheList)
{
    CTestTool tool;
    EXPECT_TRUE(tool.HasProperty(ResourceIds::kPropSize));
    EXPECT_TRUE(tool.HasProperty(CTestTool::kSoftness));
    EXPECT_FALSE(tool.HasProperty(ResourceIds::kPropTransform));
    // The bare tool overrides nothing about properties, so the base's answer is tested: false even
    // for the size.
    CBareTool bare;
    for (uint32_t id : { ResourceIds::kPropSize, ResourceIds::kPropSecondSetting, 0u })
        EXPECT_FALSE(bare.HasProperty(id));

    // 0xFF001070 fills the caller's list, drops a held stroke end and answers directly.
    tool.m_Stroke.deferredEnd = 1;
    CToolPropertyList list;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgPropertyList, 0, reinterpret_cast<PXMsgWord>(&list), 0, 0), 0);
    EXPECT_EQ(tool.m_Stroke.deferredEnd, 0);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0]->m_nPropertyID, 3000000052u);
    EXPECT_EQ(list[3]->m_nKind, CToolProperty::kToolSize);
    // The three values are joined with OR, so the result is 0 only when each of them is 0.
    EXPECT_EQ(list[3]->m_aValues[0] | list[3]->m_aValues[1] | list[3]->m_aValues[2], 0u);
    EXPECT_TRUE(tool.handledIds.empty());
    // The message leaves the property objects with the caller, who has to delete them.
    DeleteToolProperties(&list);
}

TEST(ToolProperties, PropertyMessagesAndTheirNotices)
{
    RecordingTarget ui;
    TargetsScope targets(&ui, nullptr);
    struct Case {
        uint32_t message;
        uint32_t property;
        bool notice;
    };
    // Both the message and the property decide: softness sends a notice through kMsgProperty, but
    // the size does not, and softness sent through either quiet message stays silent too.
    const Case cases[] = {
        { ResourceIds::kMsgProperty, CTestTool::kSoftness, true },
        { ResourceIds::kMsgProperty, ResourceIds::kPropSize, false },
        { ResourceIds::kMsgPropertyQuiet, CTestTool::kSoftness, false },
        { ResourceIds::kPropQuietSet, CTestTool::kSoftness, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << std::dec << c.property);
        ui.messages.clear();
        // A fresh tool for each case starts softness at its default 0.25, the old value that the
        // notice is expected to see.
        CTestTool tool;
        // The notice goes out before the value is stored.
        float seenBySettingsNotice = -1;
        ui.onMessage = [&](uint32_t id, PXMsgWord, int32_t) {
            if (id == ResourceIds::kMsgToolSettingsChanged)
                seenBySettingsNotice = tool.GetProperty(c.property);
        };
        CToolPropertyValue set { c.property, 0.75f };
        EXPECT_EQ(tool.OnMessage(c.message, 0, reinterpret_cast<PXMsgWord>(&set), 0, 1), 0);
        EXPECT_EQ(tool.GetProperty(c.property), 0.75f);
        EXPECT_TRUE(tool.handledIds.empty()) << "a set answers directly";
        EXPECT_EQ(ui.Ids(),
            c.notice ? std::vector<uint32_t> { ResourceIds::kMsgToolSettingsChanged } : std::vector<uint32_t> {});
        if (c.notice) {
            EXPECT_EQ(seenBySettingsNotice, 0.25f);
        }

        // The -1 must be replaced by the stored value. Unlike a set, a get also goes on to the
        // tool's handler, hence 77 and not 0.
        CToolPropertyValue get { c.property, -1 };
        EXPECT_EQ(tool.OnMessage(c.message, 0, reinterpret_cast<PXMsgWord>(&get), 0, 0), 77);
        EXPECT_EQ(get.value, 0.75f);
        // The callback refers to this pass's tool, case and result by reference. It has to go
        // before they do, because the reset further down sends the same notice again.
        ui.onMessage = nullptr;
    }

    // Playback's own changes send no notice.
    ui.messages.clear();
    CTestTool played;
    played.SetPlayback(1);
    CToolPropertyValue set { CTestTool::kSoftness, 0.5f };
    // The same message and property sent a notice in the first case, so playback is the only
    // difference.
    EXPECT_EQ(kResultOK, played.OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&set), 0, 1));
    EXPECT_TRUE(ui.messages.empty());

    // Values arrive clamped by the tool: NaN and out-of-range values never stick.
    CTestTool tool;
    CToolPropertyValue wild { ResourceIds::kPropSize, std::numeric_limits<float>::quiet_NaN() };
    EXPECT_EQ(kResultOK, tool.OnMessage(ResourceIds::kMsgPropertyQuiet, 0, reinterpret_cast<PXMsgWord>(&wild), 0, 1));
    // Through a message a NaN size ends at 0.01, whereas reading a settings record turns it into
    // 0.
    EXPECT_EQ(tool.GetSize(), 0.01f);

    // Reset: the notice, then the defaults; the message goes on to the tool.
    ui.messages.clear();
    // Moves the setting off its default, so the 0.5 at the end can only come from the reset. This
    // call itself sends no notice, as the single id below shows.
    tool.SetSecondSetting(0.1f);
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgResetToolDefaults, 0, 0, 0, 1), 77);
    EXPECT_EQ(ui.Ids(), std::vector<uint32_t> { ResourceIds::kMsgToolSettingsChanged });
    EXPECT_EQ(tool.GetSecondSetting(), 0.5f);
}

TEST(ToolProperties, AutoCleanIsPostedUnlessPlaybackDrivesTheTool)
{
    RecordingTarget ui;
    TargetsScope targets(&ui, nullptr);
    CTestTool tool;
    // Posted values are 0 or 1, so -1 means that nothing has been posted yet.
    int32_t posted = -1;
    ui.onMessage = [&](uint32_t id, PXMsgWord data, int32_t) {
        if (id == ResourceIds::kMsgAutoCleanChanged)
            posted = *reinterpret_cast<int32_t*>(data);
    };
    CToolPropertyValue off { ResourceIds::kPropAutoClean, 0 };
    // The quiet message holds back the settings notice but not this one: the change from the
    // default 1 to 0 is still posted.
    EXPECT_EQ(kResultOK, tool.OnMessage(ResourceIds::kMsgPropertyQuiet, 0, reinterpret_cast<PXMsgWord>(&off), 0, 1));
    EXPECT_EQ(tool.GetAutoClean(), 0);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(tool.m_fReloadHead, 0);
    // Any nonzero value counts as on, so 5 is both stored and posted as 1.
    tool.SetAutoClean(5);
    EXPECT_EQ(tool.GetAutoClean(), 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(tool.m_fReloadHead, 1) << "switching it on reloads the head";
    ui.messages.clear();
    tool.SetPlayback(1);
    // A real change from 1 to 0, so the empty message list is due to playback and not to an
    // unchanged value.
    tool.SetAutoClean(0);
    EXPECT_TRUE(ui.messages.empty());
}
