// The command bodies through the whole application on the headless screen: the real backbone, canvas,
// layer stack and tools answer the commands' queries and act on their notices. A tap in front of the
// backbone keeps what each notice of the interface manager carried and hands every message on.
// Two stand-ins remain, for collaborators that live above the interface managers: the script recorder
// (the script library makes itself the recorder in the program) and the prompt host (the view layer
// shows the prompts and questions). Both only keep what they are given.
#include <ui/managers/CPX3UIManager.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/vCFRef.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CScriptRecordHost.h>
#include <widgets/CBackdrop.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// What one message carried, read when it was sent.
struct Sent {
    uint32_t id;
    PXMsgWord data;
    PXMsgWord extra;
    std::vector<int32_t> words; // a layer record's or pair's three words, as integers
    float value { 0 }; // the float a value pointer or a layer record's third word held
};

// Stands in front of the real backbone as the backbone target: keeps what each notice the interface
// manager sends carried (read before the backbone acts on it) and hands every message on unchanged.
class BackboneTap : public vCCmdTarget {
public:
    BackboneTap(vCCmdTarget* backbone, const void* manager)
        : m_backbone(backbone)
        , m_manager(reinterpret_cast<PXMsgWord>(manager))
    {
        SetBackboneTarget(this);
    }
    ~BackboneTap() override { SetBackboneTarget(m_backbone); }

    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (set && sender == m_manager && id != ResourceIds::kMsgCommandStart)
            sent_.push_back(Read(id, data, extra));
        return m_backbone->OnMessage(id, sender, data, extra, set);
    }

    Sent Read(uint32_t id, PXMsgWord data, PXMsgWord extra)
    {
        Sent sent { id, data, extra, {}, 0.0f };
        if (!data)
            return sent;
        switch (id) {
        case ResourceIds::kMsgLayerDuplicate:
        case ResourceIds::kMsgLayerMergeDown:
        case ResourceIds::kMsgLayerMove:
        case ResourceIds::kMsgLayerBlendMode: {
            const auto* pair = reinterpret_cast<const LayerPairRecord*>(data);
            sent.words = { pair->source, pair->spare, pair->target };
            break;
        }
        case ResourceIds::kMsgLayerVisibility:
        case ResourceIds::kMsgLayerLocked:
        case ResourceIds::kMsgLayerOpacity:
        case ResourceIds::kMsgLayerGroupOpen: {
            const auto* record = reinterpret_cast<const LayerValueRecord*>(data);
            sent.words = { record->nIndex, record->nSecond, record->value.i };
            sent.value = record->value.f;
            break;
        }
        case ResourceIds::kMsgLayerName: {
            const auto* record = reinterpret_cast<const LayerValueRecord*>(data);
            sent.words = { record->nIndex };
            name = static_cast<const vCString*>(record->value.p)->ToUTF8();
            break;
        }
        case ResourceIds::kMsgToolSize:
        case ResourceIds::kMsgZoom:
        case ResourceIds::kMsgRotation:
            sent.value = *reinterpret_cast<const float*>(data);
            break;
        case ResourceIds::kMsgProperty: {
            const auto* property = reinterpret_cast<const CToolPropertyValue*>(data);
            sent.words = { static_cast<int32_t>(property->propertyId) };
            sent.value = property->value;
            break;
        }
        case ResourceIds::kMsgViewOrigin: {
            const auto* point = reinterpret_cast<const vCPoint*>(data);
            sent.words = { point->x, point->y };
            break;
        }
        case ResourceIds::kMsgLayerCurrent:
            sent.words = { *reinterpret_cast<const int32_t*>(data) };
            break;
        case ResourceIds::kMsgSave:
        case ResourceIds::kMsgOpen:
            name = reinterpret_cast<const CProjectInfo*>(data)->sPath.ToUTF8();
            break;
        default:
            break;
        }
        return sent;
    }

    std::vector<Sent> Of(uint32_t id) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent_) {
            if (s.id == id)
                out.push_back(s);
        }
        return out;
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> out;
        for (const Sent& s : sent_)
            out.push_back(s.id);
        return out;
    }

    std::vector<Sent> sent_;
    std::string name;

private:
    vCCmdTarget* m_backbone;
    PXMsgWord m_manager;
};

// A script recording that keeps every command event as "name|type|value".
class Recording : public CScriptRecordHost {
public:
    State GetState() const override { return State::Recording; }
    void RecordCommand(const vCString& name, const vCString& type, const vCString& value) override
    {
        events.push_back(name.ToUTF8() + "|" + type.ToUTF8() + "|" + value.ToUTF8());
    }
    // A menu command is its name alone.
    void RecordMenuCommand(const vCString& name) override { events.push_back(name.ToUTF8() + "||"); }
    void StopAll() override { }
    std::vector<std::string> events;
};

// The prompts and questions the manager asks, kept instead of shown.
class KeptPrompts : public CPX3PromptHost {
public:
    int32_t ShowTextInput(const CPX3TextInputRequest& request) override
    {
        texts.push_back(request.m_sInitial.ToUTF8());
        codes.push_back(request.m_nCode);
        return kResultOK;
    }
    int32_t ShowStringPrompt(const CPX3StringPromptSetup&) override { return kResultOK; }
    int32_t ShowYesNo(const CPX3YesNoDialogSetup& setup) override
    {
        questions.push_back({ setup.m_nYesMessage, setup.m_nNoMessage, setup.m_nAnswerData });
        return kResultOK;
    }
    struct Question {
        uint32_t yes, no;
        int64_t data;
    };
    std::vector<std::string> texts;
    std::vector<uint32_t> codes;
    std::vector<Question> questions;
};

class CommandBodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(session.Backbone(), nullptr);
        ui->SetScriptRecorder(&recording);
        ui->SetPromptHost(&prompts);
    }
    void TearDown() override
    {
        if (ui) {
            ui->SetScriptRecorder(nullptr);
            ui->SetPromptHost(nullptr);
        }
    }
    int32_t Run(uint32_t command, PXMsgWord a = 0, PXMsgWord b = 0)
    {
        return ui->ExecuteCommand(command, a, b, nullptr, 0);
    }
    std::vector<bool> Alerts() const
    {
        std::vector<bool> out;
        for (const Report& r : sink.reports)
            out.push_back(r.alert);
        return out;
    }
    CLayerManager* Stack() { return session.Canvas()->GetLayerManager(); }
    // Adds layers of the type above the current one through the backbone, as the layers screen does.
    void AddLayers(int32_t count, int32_t type = 0)
    {
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgLayerAdd, 0, type, 0, 1), kResultOK);
    }
    CToolBase* Tool() { return session.Backbone()->GetCurrentTool(); }
    CProjectInfo* Document()
    {
        CProjectInfo* info = nullptr;
        EXPECT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgDocumentInfo, 0, Word(&info), 0, 0), kResultOK);
        return info;
    }
    void SetModified(int32_t modified)
    {
        ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgModifiedFlag, 0, Word(&modified), 0, 1), kResultOK);
    }
    static PXMsgWord Word(const void* p) { return reinterpret_cast<PXMsgWord>(p); }

    TempDir home;
    wholeapp::WholeSession session { home.Path() };
    RecordingHost sink;
    CPX3UIManager* ui { dynamic_cast<CPX3UIManager*>(session.app.GetUIManager()) };
    BackboneTap tap { session.Backbone(), ui };
    Recording recording;
    KeptPrompts prompts;
};

} // namespace

TEST_F(CommandBodies, LayerRecordsCarryTheComputedLayersAndTheStackActsOnThem)
{
    AddLayers(4); // five layers, the top one current
    ASSERT_EQ(Stack()->GetCount(), 5);
    struct Case {
        const char* what;
        uint32_t command;
        int32_t layer;
        uint32_t message; // 0: nothing may be sent
        std::vector<int32_t> words;
        std::string recorded;
        int32_t count, current; // the stack afterwards
    };
    const Case cases[] = {
        { "duplicate", 0xB2DFA175u, 3, ResourceIds::kMsgLayerDuplicate, { 3, 0, 4 },
            "CID_DuplicateSpecificLayer|uint32|3", 6, 4 },
        { "merge down", 0xB2DFA173u, 3, ResourceIds::kMsgLayerMergeDown, { 3, 0, 2 },
            "CID_MergeSpecificLayerDown|uint32|3", 5, 2 },
        { "merge the bottom layer down", 0xB2DFA173u, 0, 0, {}, "", 5, 2 },
        { "select", 0xB2DFA178u, 1, ResourceIds::kMsgLayerCurrent, { 1 }, "CID_SelectSpecificLayer|uint32|1", 5, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap.sent_.clear();
        recording.events.clear();
        EXPECT_EQ(Run(c.command, static_cast<PXMsgWord>(c.layer), 0), kResultOK);
        EXPECT_EQ(Stack()->GetCount(), c.count);
        EXPECT_EQ(Stack()->GetCurrent(), c.current);
        if (!c.message) {
            EXPECT_TRUE(tap.sent_.empty());
            EXPECT_TRUE(recording.events.empty());
            continue;
        }
        const auto sent = tap.Of(c.message);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words, c.words);
        EXPECT_EQ(recording.events, std::vector<std::string> { c.recorded });
    }
}

TEST_F(CommandBodies, ToolSizeAndPressureStepsStayInTheirRanges)
{
    // The size is the tool's own: the steps stop at 5, and the tool holds the smallest at 0.01.
    struct Case {
        uint32_t command;
        float size, pressure; // the tool's before
        uint32_t message;
        float sent, held; // what the command sent, what the tool then holds
    };
    const Case cases[] = {
        { 0xB2DFA086u, 4.95f, 0.5f, ResourceIds::kMsgToolSize, 5.0f, 5.0f }, // +10%
        { 0xB2DFA085u, 4.999f, 0.5f, ResourceIds::kMsgToolSize, 5.0f, 5.0f }, // +1%
        { 0xB2DFA087u, 0.015f, 0.5f, ResourceIds::kMsgToolSize, 0.005f, 0.01f }, // -1%
        { 0xB2DFA08Au, 0.5f, 0.95f, ResourceIds::kMsgProperty, 1.0f, 1.0f }, // pressure +10%
        { 0xB2DFA08Cu, 0.5f, 0.05f, ResourceIds::kMsgProperty, 0.0f, 0.0f }, // pressure -10%
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NE(Tool(), nullptr);
        Tool()->SetSize(c.size);
        ASSERT_EQ(Tool()->SetProperty(ResourceIds::kPropSecondSetting, c.pressure), kResultOK);
        tap.sent_.clear();
        EXPECT_EQ(Run(c.command), kResultOK);
        const auto sent = tap.Of(c.message);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].value, c.sent);
        const float held = c.message == ResourceIds::kMsgToolSize
            ? Tool()->GetSize()
            : Tool()->GetProperty(ResourceIds::kPropSecondSetting);
        EXPECT_FLOAT_EQ(held, c.held);
    }
}

TEST_F(CommandBodies, PressureIsClampedWhereItIsSentButRecordedAsGiven)
{
    const struct Case {
        float given, sent;
        const char* recorded;
    } cases[] = { { 1.5f, 1.0f, "1.5" }, { -0.2f, 0.0f, "-0.2" }, { 0.25f, 0.25f, "0.25" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        tap.sent_.clear();
        recording.events.clear();
        float value = c.given;
        EXPECT_EQ(Run(0xB2DFA187u, Word(&value)), kResultOK);
        const auto sent = tap.Of(ResourceIds::kMsgProperty);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words[0], static_cast<int32_t>(ResourceIds::kPropSecondSetting));
        EXPECT_FLOAT_EQ(sent[0].value, c.sent);
        EXPECT_FLOAT_EQ(Tool()->GetProperty(ResourceIds::kPropSecondSetting), c.sent);
        ASSERT_EQ(recording.events.size(), 1u);
        EXPECT_EQ(recording.events[0].rfind("CID_SetSpecificToolPressure|real|", 0), 0u) << recording.events[0];
        EXPECT_NE(recording.events[0].find(c.recorded), std::string::npos) << recording.events[0];
    }
}

TEST_F(CommandBodies, ResetPositionCentresThePaintingInTheBackdrop)
{
    CBackdrop* backdrop = ui->GetMainBackdrop();
    ASSERT_NE(backdrop, nullptr);
    float zoom = 0.5f;
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgZoom, 0, Word(&zoom), 0, 1), kResultOK);
    EXPECT_EQ(Run(0xB2DFA092u), kResultOK);
    const float z = session.Canvas()->GetZoom();
    const vCPoint expected { static_cast<int32_t>(std::lround(backdrop->GetWidth() - session.Canvas()->GetWidth() * z))
            / 2,
        static_cast<int32_t>(std::lround(backdrop->GetHeight() - session.Canvas()->GetHeight() * z)) / 2 };
    const auto sent = tap.Of(ResourceIds::kMsgViewOrigin);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<int32_t> { expected.x, expected.y }));
    vCPoint origin { -1, -1 };
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgViewOrigin, 0, Word(&origin), 0, 0), kResultOK);
    EXPECT_EQ(origin, expected) << "the view moved there";
    // Bracketed by the view-change notices.
    const auto ids = tap.Ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), ResourceIds::kMsgViewChange);
    EXPECT_EQ(ids.back(), ResourceIds::kMsgViewChange);
    EXPECT_EQ(recording.events, std::vector<std::string> { "Canvas Reset Position||" });
}

TEST_F(CommandBodies, LayerCommandsFromAPopupActOnThePopupsLayer)
{
    struct Case {
        int32_t popup;
        int32_t expected;
    };
    for (const Case& c : { Case { -1, 1 }, Case { 3, 3 } }) {
        SCOPED_TRACE(c.popup);
        AddLayers(5 - Stack()->GetCount());
        ASSERT_EQ(Stack()->GetCount(), 5);
        Stack()->SetCurrentLayer(1);
        Stack()->GetLayerAt(c.expected)->SetName(vCString(u"Doomed"));
        tap.sent_.clear();
        ui->SetPopupLayer(c.popup);
        EXPECT_EQ(Run(0xB2DFA054u), kResultOK); // "Delete Layer"
        const auto deleted = tap.Of(ResourceIds::kMsgLayerDelete);
        ASSERT_EQ(deleted.size(), 1u);
        EXPECT_EQ(deleted[0].data, c.expected);
        ASSERT_EQ(Stack()->GetCount(), 4);
        for (int32_t i = 0; i < Stack()->GetCount(); ++i)
            EXPECT_NE(Stack()->GetLayerAt(i)->GetName(), vCString(u"Doomed")) << i;
        // "Toggle Layer Visibility" acts on the popup's layer, or without a popup on the layer the stack
        // made current when the current one went (the one below it), and hides it.
        const int32_t target = c.popup < 0 ? Stack()->GetCurrent() : c.popup;
        EXPECT_EQ(target, c.popup < 0 ? c.expected - 1 : c.popup);
        ASSERT_EQ(Stack()->GetLayerAt(target)->IsVisible(), 1);
        EXPECT_EQ(Run(0xB2DFA067u), kResultOK);
        const auto shown = tap.Of(ResourceIds::kMsgLayerVisibility);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].words[0], target);
        EXPECT_EQ(shown[0].value, 0.0f);
        EXPECT_EQ(Stack()->GetLayerAt(target)->IsVisible(), 0);
        // "Select Previous Layer" leaves the judgement of the layer below to the stack, which keeps the
        // bottom layer current when there is none below.
        EXPECT_EQ(Run(0xB2DFA066u), kResultOK);
        EXPECT_EQ(tap.Of(ResourceIds::kMsgLayerCurrent)[0].words[0], target - 1);
        EXPECT_EQ(Stack()->GetCurrent(), std::max(target - 1, 0));
    }
    ui->SetPopupLayer(-1);
}
TEST_F(CommandBodies, GroupCommandsStopWhereTheStackSaysThereIsNoGroup)
{
    // A paint layer, then an open group with one member: the member goes in above the group's end.
    AddLayers(1, kLayerTypeGroupOpen);
    auto indexOf = [&](int32_t type) {
        for (int32_t i = 0; i < Stack()->GetCount(); ++i) {
            if (Stack()->GetLayerAt(i)->GetType() == type)
                return i;
        }
        return -1;
    };
    ASSERT_GE(indexOf(kLayerTypeGroupEnd), 0);
    Stack()->SetCurrentLayer(indexOf(kLayerTypeGroupEnd));
    AddLayers(1);
    const int32_t group = indexOf(kLayerTypeGroupOpen);
    ASSERT_GE(group, 0);
    int32_t member = -1;
    for (int32_t i = 0; i < Stack()->GetCount(); ++i) {
        if (Stack()->GetLayerAt(i)->GetType() == kLayerTypePaint && Stack()->GetLayerAt(i)->GetParentGroup() == group)
            member = i;
    }
    ASSERT_GE(member, 0);
    ASSERT_EQ(Stack()->GetLayerAt(0)->GetParentGroup(), -1);
    struct Case {
        const char* what;
        uint32_t command;
        int32_t layer;
        std::vector<int32_t> sent; // empty: nothing sent
        int32_t groupType; // the group's type afterwards
    };
    const Case cases[] = {
        { "close a layer outside any group", 0xB2DFA16Bu, 0, {}, kLayerTypeGroupOpen },
        { "close the member's group", 0xB2DFA16Bu, member, { group, 0, 2 }, kLayerTypeGroupClosed },
        { "toggle: closed opens", 0xB2DFA16Cu, group, { group, 0, 1 }, kLayerTypeGroupOpen },
        { "toggle: open closes", 0xB2DFA16Cu, group, { group, 0, 2 }, kLayerTypeGroupClosed },
        { "toggle a paint layer", 0xB2DFA16Cu, 0, {}, kLayerTypeGroupClosed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap.sent_.clear();
        recording.events.clear();
        EXPECT_EQ(Run(c.command, static_cast<PXMsgWord>(c.layer), 0), kResultOK);
        const auto sent = tap.Of(ResourceIds::kMsgLayerGroupOpen);
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(recording.events.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].words, c.sent);
            EXPECT_EQ(recording.events.size(), 1u);
        }
        EXPECT_EQ(Stack()->GetLayerAt(group)->GetType(), c.groupType);
    }
}

TEST_F(CommandBodies, CommandsWithoutABodyAndNonMenuIdsSendNothing)
{
    for (uint32_t command : { 0xB2DFA042u, 0xB2DFA080u, 0xB2DFA081u, 0xB2DFA150u, 0xB2DFA1C4u, 0xB2DFA1CAu }) {
        SCOPED_TRACE(command);
        tap.sent_.clear();
        EXPECT_EQ(Run(command), kResultOK);
        EXPECT_TRUE(tap.sent_.empty());
    }
    EXPECT_TRUE(sink.reports.empty());
}

// The stencils' visibility: the program keeps no stencil, so the command succeeds, tells the backbone
// nothing and only the recording keeps the choice, whichever way it goes.
TEST_F(CommandBodies, StencilVisibilitySucceedsAndChangesNothing)
{
    EXPECT_EQ(ui->GetStencilObject(), nullptr);
    for (const int32_t visible : { 0, 1 }) {
        SCOPED_TRACE(visible);
        tap.sent_.clear();
        recording.events.clear();
        EXPECT_EQ(Run(ResourceIds::kParamSetStencilsVisibility, Word(&visible)), kResultOK);
        EXPECT_TRUE(tap.sent_.empty());
        EXPECT_EQ(recording.events.size(), 1u);
    }
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(CommandBodies, StreamCommandsAreFoundByNameInAnyCase)
{
    // Without a stream there is no image: the backbone refuses the load, so the tracing is not shown.
    EXPECT_NE(ui->ExecuteStreamCommandByName(vCString(u"cid_loadtraceimagefromstream"), nullptr), kResultOK);
    EXPECT_EQ(tap.Ids(), (std::vector<uint32_t> { ResourceIds::kMsgLoadTracing }));
    // A command that is no stream command, or no command at all, runs nothing.
    tap.sent_.clear();
    for (const char16_t* name : { u"File Open", u"CID_SelectSpecificLayer", u"No such command" })
        EXPECT_EQ(ui->ExecuteStreamCommandByName(vCString(name), nullptr), kResultOK);
    EXPECT_TRUE(tap.sent_.empty());
}

TEST_F(CommandBodies, OpacityPromptTakesAPercentageAndIgnoresWhatIsNoNumber)
{
    AddLayers(2);
    struct Case {
        const char16_t* text;
        bool sent;
        float opacity; // the layer's afterwards
    };
    const Case cases[] = {
        { u"50", true, 0.5f }, { u"150", true, 1.0f }, { u"-20", true, 0.0f }, { u"12.5", true, 0.125f },
        { u"abc", false, 0.4f }, { u"", false, 0.4f },
        { u"40", false, 0.4f }, // the layer already has 0.4: nothing to send, the choice is recorded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vCString(c.text).ToUTF8());
        tap.sent_.clear();
        recording.events.clear();
        Stack()->GetLayerAt(2)->SetOpacity(0.4f);
        EXPECT_EQ(ui->OnLayerPromptDone(kPromptLayerOpacity, 2, vCString(c.text)), kResultOK);
        const auto sent = tap.Of(ResourceIds::kMsgLayerOpacity);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0].words[0], 2);
            EXPECT_FLOAT_EQ(sent[0].value, c.opacity);
        }
        EXPECT_FLOAT_EQ(Stack()->GetLayerAt(2)->GetOpacity(), c.opacity);
        const bool number = vCString(c.text).IsInteger() || vCString(c.text).IsNumber();
        EXPECT_EQ(recording.events.size(), number ? 1u : 0u);
    }
}

TEST_F(CommandBodies, NamePromptKeepsTheNameWhenNothingWasEntered)
{
    AddLayers(1);
    const vCString before = Stack()->GetLayerAt(1)->GetName();
    EXPECT_EQ(ui->OnLayerPromptDone(kPromptLayerName, 1, vCString()), kResultOK);
    EXPECT_TRUE(tap.Of(ResourceIds::kMsgLayerName).empty());
    EXPECT_EQ(Stack()->GetLayerAt(1)->GetName(), before);
    EXPECT_EQ(ui->OnLayerPromptDone(kPromptLayerName, 1, vCString(u"Sky")), kResultOK);
    ASSERT_EQ(tap.Of(ResourceIds::kMsgLayerName).size(), 1u);
    EXPECT_EQ(tap.name, "Sky");
    EXPECT_EQ(Stack()->GetLayerAt(1)->GetName(), vCString(u"Sky"));
}

TEST_F(CommandBodies, LayerPromptsOpenWithTheLayersValue)
{
    AddLayers(3);
    Stack()->GetLayerAt(3)->SetOpacity(0.256f);
    EXPECT_EQ(Run(0xB2DFA179u, 3, 0), kResultOK);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "26");
    EXPECT_EQ(prompts.codes[0], kPromptLayerOpacity);
    // Without anywhere to show a prompt the command refuses and the painter is told.
    ui->SetPromptHost(nullptr);
    EXPECT_EQ(Run(0xB2DFA179u, 3, 0), kResultNotFound);
    EXPECT_EQ(Alerts(), std::vector<bool> { true });
}

TEST_F(CommandBodies, InPlaceSaveSavesWhatChangedAndNothingElse)
{
    const std::string path = home.File("Sky.ptg");
    ASSERT_EQ(Document()->sPath.SetFromUTF8(path), kResultOK);
    struct Case {
        int32_t modified;
        bool saved;
    };
    for (const Case& c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.modified);
        std::filesystem::remove(path);
        tap.sent_.clear();
        SetModified(c.modified);
        EXPECT_EQ(Run(0xB2DFA044u), kResultOK);
        EXPECT_EQ(tap.Of(ResourceIds::kMsgSave).size(), c.saved ? 1u : 0u);
        EXPECT_EQ(tap.Of(ResourceIds::kMsgBackUp).size(), c.saved ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
        EXPECT_EQ(session.Modified(), 0);
    }
    EXPECT_EQ(tap.name, path);
    EXPECT_TRUE(sink.reports.empty());
    // A failed save (a folder that is not there) reaches the painter and leaves the painting modified.
    ASSERT_EQ(Document()->sPath.SetFromUTF8(home.File("missing/Sky.ptg")), kResultOK);
    SetModified(1);
    EXPECT_EQ(Run(0xB2DFA044u), kResultOK);
    EXPECT_EQ(Alerts(), std::vector<bool> { true });
    EXPECT_EQ(session.Modified(), 1);
}

TEST_F(CommandBodies, OpeningOverAModifiedPaintingAsksAndFollowsTheAnswer)
{
    // The painting to open, saved first in place under its name.
    const std::string newPath = home.File("New.ptg");
    ASSERT_EQ(Document()->sPath.SetFromUTF8(newPath), kResultOK);
    SetModified(1);
    ASSERT_EQ(Run(0xB2DFA044u), kResultOK);
    ASSERT_TRUE(std::filesystem::exists(newPath));
    vCString newText;
    ASSERT_EQ(newText.SetFromUTF8(newPath), kResultOK);
    vCFRef file(newText);
    struct Case {
        const char* what;
        uint32_t answer; // 0: no answer (cancelled)
        const char* oldPath; // where the modified painting is saved
        std::vector<uint32_t> after; // the manager's notices after the answer
    };
    const std::string saved = home.File("Old.ptg"), unsaved = home.File("missing/Old.ptg");
    const Case cases[] = {
        { "save, then open", ResourceIds::kMsgSavePromptSave, saved.c_str(),
            { ResourceIds::kMsgBackUp, ResourceIds::kMsgSave, ResourceIds::kMsgOpen } },
        { "don't save", ResourceIds::kMsgSavePromptDiscard, saved.c_str(), { ResourceIds::kMsgOpen } },
        { "save fails: nothing opens", ResourceIds::kMsgSavePromptSave, unsaved.c_str(),
            { ResourceIds::kMsgBackUp, ResourceIds::kMsgSave } },
        { "cancelled", 0, saved.c_str(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Document()->sPath.SetFromUTF8(c.oldPath), kResultOK);
        SetModified(1);
        tap.sent_.clear();
        prompts.questions.clear();
        EXPECT_EQ(ui->OpenPaintingFile(&file, 0), kResultOK);
        EXPECT_TRUE(tap.Of(ResourceIds::kMsgOpen).empty());
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].yes, ResourceIds::kMsgSavePromptSave);
        EXPECT_EQ(prompts.questions[0].no, ResourceIds::kMsgSavePromptDiscard);
        if (c.answer)
            EXPECT_EQ(ui->OnMessage(c.answer, 0, static_cast<PXMsgWord>(prompts.questions[0].data), 0, 1), kResultOK);
        EXPECT_EQ(tap.Ids(), c.after);
        const bool opened = !c.after.empty() && c.after.back() == ResourceIds::kMsgOpen;
        EXPECT_EQ(Document()->sPath.ToUTF8(), opened ? newPath : std::string(c.oldPath));
        EXPECT_EQ(session.Modified(), opened ? 0 : 1);
    }
}

TEST_F(CommandBodies, SwatchCommandsSendTheBackboneNothing)
{
    for (uint32_t command : { 0xB2DFA0D7u, 0xB2DFA0D8u, 0xB2DFA0E5u, 0xB2DFA0EDu })
        EXPECT_EQ(Run(command), kResultOK) << command;
    EXPECT_TRUE(tap.sent_.empty());
}
