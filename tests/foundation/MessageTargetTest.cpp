/*
 * Checks how messages travel from a sender to the two global targets, one for the UI and one for
 * the backbone. The tests install recording targets, send through a plain vCCmdTarget or the free
 * function, then compare the return value and the recorded words. Targets are held by address and
 * are locals of each test, so the fixture must clear them before the next test runs.
 */
#include <foundation/vCCmdTarget.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Received {
    uint32_t id;
    PXMsgWord sender;
    PXMsgWord data;
    PXMsgWord extra;
    int32_t set;
};

// A target that records what reaches its handler and answers with a fixed value.
class RecordingTarget : public vCCmdTarget {
public:
    explicit RecordingTarget(int32_t answer)
        : m_answer(answer)
    {
    }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        received.push_back({ id, sender, data, extra, set });
        return m_answer;
    }
    std::vector<Received> received;

private:
    int32_t m_answer;
};

// Sets the two global targets for one test and clears them afterwards.
class MessageTargets : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early. Without it the globals would keep pointing
    // at destroyed locals.
    void TearDown() override
    {
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
    }
};

} // namespace

TEST_F(MessageTargets, SendsBeforeTheTargetsAreSetReturnZero)
{
    vCCmdTarget sender;
    EXPECT_EQ(sender.NotifyUI(0xFF000001, 0, 0, 0), 0);
    EXPECT_EQ(sender.NotifyBackbone(0xFF000001, 0, 0, 0), 0);
    EXPECT_EQ(sender.QueryUI(0xFF000001, 0, 0, 0), 0);
    EXPECT_EQ(sender.QueryBackbone(0xFF000001, 0, 0, 0), 0);
    EXPECT_EQ(NotifyUITarget(0xFF000001, 0, 0, 0), 0);
}

TEST_F(MessageTargets, EachSendReachesItsTargetWithTheWordsUnchangedAndTheRightSetFlag)
{
    // Different answers show which target replied, and that its value comes back to the sender
    // unchanged.
    RecordingTarget ui(11);
    RecordingTarget backbone(22);
    SetUITarget(&ui);
    SetBackboneTarget(&backbone);
    vCCmdTarget sender;
    int value = 0;
    // Words wider than 32 bits must survive: they carry pointers.
    PXMsgWord pointerWord = reinterpret_cast<PXMsgWord>(&value);
    PXMsgWord senderWord = reinterpret_cast<PXMsgWord>(&sender);

    EXPECT_EQ(sender.NotifyUI(0xFF000010, senderWord, pointerWord, -7), 11);
    EXPECT_EQ(sender.QueryUI(0xFF000011, 0, 5, 6), 11);
    EXPECT_EQ(sender.NotifyBackbone(0xFF000012, 1, 2, 3), 22);
    EXPECT_EQ(sender.QueryBackbone(0xFF000013, 4, pointerWord, 0), 22);
    EXPECT_EQ(NotifyUITarget(0xFF000014, 8, 9, 10), 11);

    // Three, because the free function also ends at the UI target. The size is asserted first
    // since the lines below index into the list.
    ASSERT_EQ(ui.received.size(), 3u);
    EXPECT_EQ(ui.received[0].id, 0xFF000010u);
    EXPECT_EQ(ui.received[0].sender, senderWord);
    EXPECT_EQ(ui.received[0].data, pointerWord);
    EXPECT_EQ(ui.received[0].extra, -7);
    // Notify calls arrive with set 1 and Query calls with 0, the handler's only way to tell them
    // apart when the id is the same.
    EXPECT_EQ(ui.received[0].set, 1);
    EXPECT_EQ(ui.received[1].set, 0);
    EXPECT_EQ(ui.received[2].id, 0xFF000014u);
    EXPECT_EQ(ui.received[2].set, 1);

    ASSERT_EQ(backbone.received.size(), 2u);
    EXPECT_EQ(backbone.received[0].set, 1);
    EXPECT_EQ(backbone.received[1].id, 0xFF000013u);
    EXPECT_EQ(backbone.received[1].sender, 4);
    EXPECT_EQ(backbone.received[1].data, pointerWord);
    EXPECT_EQ(backbone.received[1].set, 0);
}

TEST_F(MessageTargets, AClearedTargetIsNoLongerReached)
{
    RecordingTarget ui(1);
    SetUITarget(&ui);
    EXPECT_EQ(GetUITarget(), &ui);
    SetUITarget(nullptr);
    vCCmdTarget sender;
    EXPECT_EQ(sender.NotifyUI(0xFF000001, 0, 0, 0), 0);
    EXPECT_TRUE(ui.received.empty());
}

TEST_F(MessageTargets, ATargetWithoutItsOwnHandlerAnswersZero)
{
    vCCmdTarget plain;
    SetBackboneTarget(&plain);
    SetUITarget(&plain);
    vCCmdTarget sender;
    EXPECT_EQ(sender.QueryBackbone(0xFF000001, 1, 2, 3), 0);
    EXPECT_EQ(sender.NotifyUI(0xFF000001, 1, 2, 3), 0);
    // The base class also answers 0 to a command, so a derived target needs to override only what
    // it handles.
    EXPECT_EQ(plain.OnCommand(0xFF000001, 1, 2, 3), 0);
}
