#include <ui/managers/CPX3UIManager.h>

#include <resources/ResourceIds.h>

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace {

constexpr uint32_t kSomeMessage = 0xFF00F001u;
constexpr uint32_t kOtherMessage = 0xFF00F002u;

std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return { names.begin(), names.end() };
}

} // namespace

TEST(Registry, RegistersOnceAndBroadcastsLastFirstUntilOneStops)
{
    CPX3UIManager manager;
    std::vector<std::string> log;
    Listener a(&manager, "a", &log), b(&manager, "b", &log), c(&manager, "c", &log);
    EXPECT_EQ(manager.RegisterUIObject(&b), kResultOK);
    EXPECT_EQ(manager.RegisterUIObject(nullptr), kResultBadArgument);
    EXPECT_EQ(manager.UnregisterUIObject(nullptr), kResultBadArgument);
    EXPECT_EQ(manager.UIObjects().Count(), 3);
    EXPECT_EQ(manager.OnMessage(kSomeMessage, 0, 0, 0, 1), kResultOK);
    EXPECT_EQ(log, Names({ "c", "b", "a" }));
    // An answer of 2 hides the message from every object registered before the one that gave it.
    log.clear();
    b.answer = 2;
    EXPECT_EQ(manager.OnMessage(kSomeMessage, 0, 0, 0, 1), kResultOK);
    EXPECT_EQ(log, Names({ "c", "b" }));
    // Outside a broadcast an object that goes leaves no entry behind.
    EXPECT_EQ(manager.UnregisterUIObject(&c), kResultOK);
    EXPECT_EQ(manager.UIObjects().Count(), 2);
    // An object made without a manager hears nothing.
    Listener loose(nullptr, "loose", &log);
    EXPECT_EQ(loose.GetManager(), nullptr);
    EXPECT_EQ(manager.UIObjects().Count(), 2);
}

// Handlers that send further messages and make objects go during the walks: every object that stays
// hears each message once, none that went is called (the sanitizer would see a dead one), and the
// list holds no gap afterwards.
TEST(Registry, NestedBroadcastsWithObjectsGoingMidWalk)
{
    CPX3UIManager manager;
    std::vector<std::string> log;
    auto a = std::make_unique<Listener>(&manager, "a", &log);
    auto b = std::make_unique<Listener>(&manager, "b", &log);
    auto c = std::make_unique<Listener>(&manager, "c", &log);
    auto d = std::make_unique<Listener>(&manager, "d", &log);
    auto e = std::make_unique<Listener>(&manager, "e", &log);
    std::unique_ptr<Listener> late;
    // d, on the outer message, sends a second one; during that inner walk b deletes itself and a,
    // which the outer walk has still to reach, and registers a new object.
    d->hook = [&](uint32_t id, PXMsgWord) {
        if (id == kSomeMessage)
            (void)manager.OnMessage(kOtherMessage, 0, 0, 0, 1);
    };
    Listener* bRaw = b.get();
    bRaw->hook = [&](uint32_t id, PXMsgWord) {
        if (id == kOtherMessage) {
            a.reset();
            late = std::make_unique<Listener>(&manager, "late", &log);
            b.reset(); // the object whose handler this is: nothing of it is touched afterwards
        }
    };
    EXPECT_EQ(manager.OnMessage(kSomeMessage, 0, 0, 0, 1), kResultOK);
    // Outer: e, d (inner: e, d, c, b), then c; b and a are gone before the outer walk reaches them.
    EXPECT_EQ(log, Names({ "e", "d", "e", "d", "c", "b", "c" }));
    EXPECT_EQ(manager.UIObjects().Count(), 4);
    for (int32_t i = 0; i < manager.UIObjects().Count(); ++i)
        EXPECT_NE(manager.UIObjects().At(i), nullptr);
    log.clear();
    d->hook = nullptr;
    EXPECT_EQ(manager.OnMessage(kSomeMessage, 0, 0, 0, 1), kResultOK);
    EXPECT_EQ(log, Names({ "late", "e", "d", "c" }));
}

TEST(Registry, AnObjectThatOutlivesItsManagerLetsGoOfIt)
{
    std::vector<std::string> log;
    auto manager = std::make_unique<CPX3UIManager>();
    Listener survivor(manager.get(), "s", &log);
    manager.reset();
    EXPECT_EQ(survivor.GetManager(), nullptr);
}

TEST(Registry, ShutdownRunsOnceAndDestructionAfterAFailedStartIsHarmless)
{
    RecordingHost sink;
    auto manager = std::make_unique<CPX3UIManager>();
    std::vector<std::string> log;
    Listener listener(manager.get(), "l", &log);
    // No application: the command resources cannot be had, and start-up fails with 6.
    EXPECT_EQ(manager->Initialise(), kResultBadArgument);
    manager->Shutdown();
    manager->Shutdown();
    EXPECT_EQ(manager->IsClosed(), 1);
    int closings = 0;
    for (const Message& m : listener.heard)
        closings += m.id == ResourceIds::kMsgInterfaceClosing;
    EXPECT_EQ(closings, 1);
    manager.reset();
    EXPECT_EQ(listener.GetManager(), nullptr);
}

TEST(ManagerMessages, OptionWordsAndTheTint)
{
    RecordingBackbone backbone;
    CPX3UIManager manager;
    Listener listener(&manager, "l", nullptr);
    const uint32_t options[] = { ResourceIds::kMsgPenSwitchFirst, ResourceIds::kMsgPenSwitchSecond,
        ResourceIds::kMsgOptionA, ResourceIds::kMsgOptionB, ResourceIds::kMsgOptionSwatchNames };
    const int32_t initial[] = { 0, 0, 0, 1, 0 };
    for (size_t i = 0; i < std::size(options); ++i) {
        int32_t word = -7;
        EXPECT_EQ(manager.OnMessage(options[i], 0, reinterpret_cast<PXMsgWord>(&word), 0, 0), kResultOK);
        EXPECT_EQ(word, initial[i]) << std::hex << options[i];
        word = 5;
        EXPECT_EQ(manager.OnMessage(options[i], 0, reinterpret_cast<PXMsgWord>(&word), 0, 1), kResultOK);
        word = 0;
        EXPECT_EQ(manager.OnMessage(options[i], 0, reinterpret_cast<PXMsgWord>(&word), 0, 0), kResultOK);
        EXPECT_EQ(word, 5) << std::hex << options[i];
        // The query is broadcast too, as a query.
        ASSERT_GE(listener.heard.size(), 3u);
        EXPECT_EQ(listener.heard.back().id, options[i]);
        EXPECT_EQ(listener.heard.back().set, 0);
    }
    listener.heard.clear();
    // The tint is stored and broadcast opaque; a query for it is not broadcast.
    uint32_t tint = 0x00123456u;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgInterfaceTint, 0, reinterpret_cast<PXMsgWord>(&tint), 9, 1), kResultOK);
    EXPECT_EQ(manager.Options().InterfaceTint(), 0xFF123456u);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(listener.heard[0].data), 0xFF123456u);
    EXPECT_EQ(listener.heard[0].extra, 0);
    uint32_t asked = 0;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgInterfaceTint, 0, reinterpret_cast<PXMsgWord>(&asked), 0, 0), kResultOK);
    EXPECT_EQ(asked, 0xFF123456u);
    EXPECT_EQ(listener.heard.size(), 1u);
    // The manager's own colour goes on to the backbone as the foreground colour; another sender's not.
    manager.OnMessage(ResourceIds::kMsgColourFromInterface, reinterpret_cast<PXMsgWord>(&manager), 1, 2, 1);
    manager.OnMessage(ResourceIds::kMsgColourFromInterface, 0, 1, 2, 1);
    EXPECT_EQ(backbone.Seen(0xFF001170u).size(), 1u);
}

TEST(ManagerMessages, TheToolChangeTellsEveryObjectTheSelectToolChoice)
{
    RecordingBackbone backbone;
    CPX3UIManager manager;
    std::vector<std::string> log;
    Listener first(&manager, "first", &log), second(&manager, "second", &log);
    struct Case {
        PXMsgWord data;
        int32_t backboneTool;
        int32_t command;
    };
    const Case cases[] = {
        { 4907, 0, -1 }, // the smudge tool has no select-tool command
        { 4900, 0, static_cast<int32_t>(0xB2DFA06E) }, { 4922, 0, static_cast<int32_t>(0xB2DFA082) },
        { 0, 4905, static_cast<int32_t>(0xB2DFA070) }, // no tool given: the backbone's current one
    };
    PXMsgWord pair[2] = { 0, 0 };
    first.hook = [&pair](uint32_t id, PXMsgWord data) {
        if (id == ResourceIds::kMsgRadioGroupChoice) {
            pair[0] = reinterpret_cast<const PXMsgWord*>(data)[0];
            pair[1] = reinterpret_cast<const PXMsgWord*>(data)[1];
        }
    };
    for (const Case& c : cases) {
        log.clear();
        first.heard.clear();
        backbone.toolId = c.backboneTool;
        EXPECT_EQ(manager.OnMessage(0xFF000034u, 0, c.data, 0, 1), kResultOK);
        // The choice goes to every object, first registered first; then the message itself, last first.
        EXPECT_EQ(log, Names({ "first", "second", "second", "first" }));
        ASSERT_EQ(first.heard.size(), 2u);
        EXPECT_EQ(first.heard[0].id, ResourceIds::kMsgRadioGroupChoice);
        EXPECT_EQ(pair[0], static_cast<PXMsgWord>(0xB2DFA06Eu));
        EXPECT_EQ(pair[1], c.command) << c.data;
        EXPECT_EQ(first.heard[1].id, 0xFF000034u);
    }
}

TEST(ManagerMessages, AnnouncingTheToolAndAnswersThatAreNoSaveQuestion)
{
    RecordingBackbone backbone;
    CPX3UIManager manager;
    Listener listener(&manager, "l", nullptr);
    EXPECT_EQ(manager.AnnounceCurrentTool(), kResultOK);
    const auto sent = backbone.Seen(0xFF000034u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, 4900);
    EXPECT_EQ(sent[0].extra, 0);
    // An answer that names nothing to follow does nothing and is not broadcast (the answers that
    // save, open or import are the command tests' own).
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgSavePromptDiscard, 0, 7, 0, 1), kResultOK);
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgSavePromptWriteSettingsAgain, 0, 0, 0, 1), kResultOK);
    EXPECT_TRUE(backbone.Seen(0xFF00000Eu).empty());
    EXPECT_TRUE(listener.heard.empty());
}

TEST(PaneAnchors, SixRestingPlacesAlongTheBottom)
{
    CPX3UIManager manager;
    manager.Panes().BuildPaneAnchors({ 0, 0, 768, 1024 }, 1.0f);
    struct Case {
        int32_t pane, left, top, right, bottom;
    };
    const Case scale1[]
        = { { 112151, 7, 980, 57, 1024 }, { 112160, 67, 980, 117, 1024 }, { 119001, 711, 980, 761, 1024 },
              { 118601, 651, 980, 701, 1024 }, { 124200, 591, 980, 641, 1024 }, { 113001, 531, 980, 581, 1024 } };
    ASSERT_EQ(manager.Panes().GetPaneAnchors().GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const auto& got = manager.Panes().GetPaneAnchors()[i];
        const Case& c = scale1[i];
        EXPECT_EQ(got.paneId, c.pane);
        EXPECT_EQ((std::vector<int32_t> { got.left, got.top, got.right, got.bottom }),
            (std::vector<int32_t> { c.left, c.top, c.right, c.bottom }))
            << c.pane;
    }
    // Each coordinate is truncated once; the 60-unit step too (1.5 x 60 = 90, 1.5 x 7 = 10.5 -> 10).
    manager.Panes().BuildPaneAnchors({ 0, 0, 1001, 701 }, 1.5f);
    ASSERT_EQ(manager.Panes().GetPaneAnchors().GetCount(), 6);
    const auto& far = manager.Panes().GetPaneAnchors()[5];
    EXPECT_EQ(far.left, static_cast<int32_t>(1001 - 57 * 1.5f) - 3 * 90);
    EXPECT_EQ(far.top, static_cast<int32_t>(701 - 44 * 1.5f));
    EXPECT_EQ(manager.Panes().GetPaneAnchors()[1].left, 10 + 90);
}

// A prompt's answer goes to the backbone, which hands its notices back to the interface: the manager
// that relays it does not send it round again. That guard is each manager's own, so another manager
// handed the answer while the first one relays still relays it once.
TEST(PromptAnswers, EachManagerRelaysAnAnswerOnce)
{
    class HandBack : public vCCmdTarget {
    public:
        int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
        {
            if (id != ResourceIds::kMsgPromptAnswered)
                return kResultOK;
            ++relayed;
            return next ? next->OnMessage(id, sender, data, extra, set) : kResultOK;
        }
        vCCmdTarget* next { nullptr };
        int32_t relayed { 0 };
    };
    CPX3UIManager first;
    CPX3UIManager second;
    struct Case {
        const char* what;
        CPX3UIManager* handedBackTo;
        int32_t relayed;
    };
    for (const Case& c :
        { Case { "back to the manager that relays", &first, 1 }, Case { "on to another manager", &second, 2 } }) {
        SCOPED_TRACE(c.what);
        HandBack backbone;
        backbone.next = c.handedBackTo;
        SetBackboneTarget(&backbone);
        EXPECT_EQ(first.OnMessage(ResourceIds::kMsgPromptAnswered, 0, 0, 0, 1), kResultOK);
        SetBackboneTarget(nullptr);
        EXPECT_EQ(backbone.relayed, c.relayed);
    }
}
