#include <ui/managers/CPX3UIManager.h>

#include <resources/ResourceIds.h>
#include <ui/managers/CommandTable.h>

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

enum class Executor { None, Menu, Param, Stream };

// The manager with its executors observed: each records which one ran and answers result (the real
// menu executor runs when passThrough is set).
class ObservedManager : public CPX3UIManager {
public:
    using CPX3UIManager::CPX3UIManager;
    int32_t ExecuteMenuCommand(uint32_t command, vCCmdTarget* sender) override
    {
        ran = Executor::Menu;
        return passThrough ? CPX3UIManager::ExecuteMenuCommand(command, sender) : Run(command);
    }
    int32_t ExecuteParamCommand(uint32_t command, PXMsgWord, PXMsgWord, vCCmdTarget*) override
    {
        ran = Executor::Param;
        return Run(command);
    }
    int32_t ExecuteStreamCommand(uint32_t command, vCStream*, PXMsgWord) override
    {
        ran = Executor::Stream;
        return Run(command);
    }
    int32_t Run(uint32_t command)
    {
        // A command that runs another one, as "Toggle Clear Canvas Mode" runs "CID_SetClearCanvas".
        if (nested && command != nested)
            (void)ExecuteCommand(nested, 0, 0, this, 0);
        return command == nested ? nestedResult : result;
    }
    Executor ran { Executor::None };
    int32_t result { 0 };
    bool passThrough { false };
    uint32_t nested { 0 };
    int32_t nestedResult { 0 };
};

class Dispatch : public ::testing::Test {
protected:
    BundleApp app;
    RecordingHost sink;
    RecordingBackbone backbone;
    ObservedManager manager { &app };

    void SetUp() override { ASSERT_EQ(kResultOK, app.InitResources()); }
};

} // namespace

TEST_F(Dispatch, RoutesByRangeAtTheBoundaries)
{
    struct Case {
        uint32_t id;
        Executor executor;
    };
    const Case cases[] = {
        { 0, Executor::Menu },
        { 0xB2D05F01u, Executor::Menu }, // a tool property id, below the table
        { 0xB2DFA09Cu, Executor::Menu },
        { 0xB2DFA167u, Executor::Menu },
        { 0xB2DFA168u, Executor::Param },
        { 0xB2DFA1C5u, Executor::Param },
        { 0xB2DFA1C6u, Executor::Stream },
        { 0xB2DFA1CDu, Executor::Stream },
        { 0xFFFFFFFFu, Executor::Stream },
    };
    for (const Case& c : cases) {
        manager.ran = Executor::None;
        EXPECT_EQ(kResultOK, manager.ExecuteCommand(c.id, 0, 0, nullptr, 0));
        EXPECT_EQ(manager.ran, c.executor) << std::hex << c.id;
    }
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Dispatch, TheCommandStartNoticeSkipsViewOnlyCommandsAndMarksDocumentCommands)
{
    const uint32_t viewOnly[] = { 0xB2DFA1AE, 0xB2DFA1C2, 0xB2DFA08E, 0xB2DFA08F, 0xB2DFA090, 0xB2DFA091, 0xB2DFA092,
        0xB2DFA093, 0xB2DFA094, 0xB2DFA0BB, 0xB2D05F0D, 0xB2D05F0E, 0xB2D05F0F, 0xB2D05F10, 0xB2D05F11, 0xB2D05F12,
        0xB2D05F13, 0xB2D05F14, 0xB2D05F17, 0xB2D05F18, 0xB2D05F19, 0xB2D05F1A, 0xB2D05F1B, 0xB2D05F1C, 0xB2D05F1D };
    static_assert(std::size(viewOnly) == 25);
    for (uint32_t id : viewOnly) {
        backbone.seen.clear();
        EXPECT_EQ(kResultOK, manager.ExecuteCommand(id, 0, 0, nullptr, 0));
        EXPECT_TRUE(backbone.Seen(ResourceIds::kMsgCommandStart).empty()) << std::hex << id;
    }
    struct Case {
        uint32_t id;
        PXMsgWord data;
    };
    // The neighbours of the view-only ranges and the document commands.
    const Case cases[]
        = { { 0xB2D05F0C, 1 }, { 0xB2D05F15, 1 }, { 0xB2D05F16, 1 }, { 0xB2D05F1E, 1 }, { 0xB2DFA053, 1 }, { 0, 1 },
              { 0xB2DFA042, 0 }, { 0xB2DFA043, 0 }, { 0xB2DFA046, 0 }, { 0xB2DFA111, 0 }, { 0xB2DFA044, 1 } };
    for (const Case& c : cases) {
        backbone.seen.clear();
        EXPECT_EQ(kResultOK, manager.ExecuteCommand(c.id, 0, 0, nullptr, 0));
        const auto notices = backbone.Seen(ResourceIds::kMsgCommandStart);
        ASSERT_EQ(notices.size(), 1u) << std::hex << c.id;
        EXPECT_EQ(notices[0].data, c.data) << std::hex << c.id;
        EXPECT_EQ(notices[0].set, 1);
        EXPECT_EQ(notices[0].extra, 0);
        EXPECT_EQ(notices[0].sender, reinterpret_cast<PXMsgWord>(&manager));
        // The notice comes before the command runs: nothing else reached the backbone first.
        EXPECT_EQ(backbone.seen.front().id, ResourceIds::kMsgCommandStart);
    }
    EXPECT_EQ(manager.NotifyCommandStart(0xB2DFA08E), 0);
}

// A failing command's result reaches the caller; the painter is told with the text 59 + r (1 <= r <=
// 31) or r, in an alert when the painter started it, in the log when its caller reports it itself or
// another command ran it.
TEST_F(Dispatch, AFailureIsReturnedAndReported)
{
    struct Case {
        int32_t result;
        int32_t flag;
        uint32_t text;
        bool alert;
    };
    const Case cases[] = {
        { 6, 0, 3000000065u, true },
        { 1, 0, 3000000060u, true },
        { 31, 0, 3000000090u, true },
        { 32, 0, 32u, true },
        { -1, 0, 0xFFFFFFFFu, true },
        { 6, 1, 3000000065u, false },
    };
    for (const Case& c : cases) {
        sink.reports.clear();
        manager.result = c.result;
        EXPECT_EQ(manager.ExecuteCommand(0xB2DFA053, 0, 0, nullptr, c.flag), c.result);
        ASSERT_EQ(sink.reports.size(), 1u) << c.result;
        EXPECT_EQ(sink.reports[0].alert, c.alert) << c.result;
        EXPECT_EQ(sink.reports[0].code, c.result);
        EXPECT_EQ(sink.reports[0].text, app.Text(c.text)) << c.result;
    }
    EXPECT_EQ(app.Text(3000000065u), "The command was given something it cannot use.");
}

TEST_F(Dispatch, ACommandRunByAnotherIsLoggedAndOnlyTheOuterOneAlerts)
{
    manager.nested = 0xB2DFA192; // "CID_SetClearCanvas"
    manager.nestedResult = 5;
    manager.result = 1;
    EXPECT_EQ(manager.ExecuteCommand(0xB2DFA0AE, 0, 0, nullptr, 0), 1);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_FALSE(sink.reports[0].alert);
    EXPECT_EQ(sink.reports[0].code, 5);
    EXPECT_TRUE(sink.reports[1].alert);
    EXPECT_EQ(sink.reports[1].code, 1);
    // Each command sent its own notice.
    EXPECT_EQ(backbone.Seen(ResourceIds::kMsgCommandStart).size(), 2u);
}

TEST_F(Dispatch, UndoAndRedoReachTheBackboneAndIdsWithoutABodyDoNothing)
{
    manager.passThrough = true;
    EXPECT_EQ(kResultOK, manager.ExecuteCommand(ResourceIds::kCmdUndo, 0, 0, &app, 0));
    EXPECT_EQ(kResultOK, manager.ExecuteCommand(ResourceIds::kCmdRedo, 0, 0, &app, 0));
    ASSERT_EQ(backbone.seen.size(), 4u);
    EXPECT_EQ(backbone.seen[1].id, 0xFF000007u);
    EXPECT_EQ(backbone.seen[1].sender, reinterpret_cast<PXMsgWord>(&app));
    EXPECT_EQ(backbone.seen[3].id, 0xFF000008u);
    EXPECT_TRUE(sink.reports.empty());
    // A refused undo is the backbone's answer, and the painter hears of it.
    backbone.answer = 16;
    EXPECT_EQ(manager.ExecuteCommand(ResourceIds::kCmdUndo, 0, 0, &app, 0), 16);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_TRUE(sink.reports[0].alert);
    backbone.answer = 0;

    // Ids that run nothing (no row, a separator, a category head) answer 0 and send nothing but the
    // command-start notice.
    sink.reports.clear();
    backbone.seen.clear();
    for (uint32_t id : { 0u, 0xB2D05F01u, 0xB2DFA040u, 0xB2DFA041u, 0xB2DFA0A2u })
        EXPECT_EQ(kResultOK, manager.ExecuteCommand(id, 0, 0, nullptr, 0)) << std::hex << id;
    EXPECT_TRUE(sink.reports.empty());
    for (const Message& m : backbone.seen)
        EXPECT_EQ(m.id, ResourceIds::kMsgCommandStart);
}
