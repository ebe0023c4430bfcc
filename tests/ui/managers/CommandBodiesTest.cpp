// The command bodies against a backbone that answers the queries the commands ask and records every
// message with what its record held when it was sent.
#include <ui/managers/CPX3UIManager.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoSeam.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CScriptRecordSeam.h>
#include <widgets/CBackdrop.h>

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <gtest/gtest.h>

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

// A backbone that answers the commands' queries from its fields and keeps what each notice carried.
class AnsweringBackbone : public vCCmdTarget {
public:
    AnsweringBackbone() { SetBackboneTarget(this); }
    ~AnsweringBackbone() override { SetBackboneTarget(nullptr); }

    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (!set)
            return Answer(id, data);
        Sent sent { id, data, extra, {}, 0.0f };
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
        case ResourceIds::kMsgNewPainting: {
            const auto* info = reinterpret_cast<const CProjectInfo*>(data);
            sent.words = { info->nWidth, info->nHeight };
            break;
        }
        case ResourceIds::kMsgSave:
        case ResourceIds::kMsgOpen:
            name = reinterpret_cast<const CProjectInfo*>(data)->sPath.ToUTF8();
            if (id == ResourceIds::kMsgSave && saveAnswer == kResultOK)
                modified = 0;
            if (id == ResourceIds::kMsgOpen && openAnswer == kResultOK)
                modified = 0;
            break;
        default:
            break;
        }
        if (id == ResourceIds::kMsgCommandStart)
            return kResultOK;
        sent_.push_back(sent);
        if (id == ResourceIds::kMsgSave)
            return saveAnswer;
        if (id == ResourceIds::kMsgOpen)
            return openAnswer;
        return kResultOK;
    }

    int32_t Answer(uint32_t id, PXMsgWord data)
    {
        switch (id) {
        case ResourceIds::kMsgLayerCurrent:
            *reinterpret_cast<int32_t*>(data) = currentLayer;
            break;
        case ResourceIds::kMsgToolSize:
            *reinterpret_cast<float*>(data) = toolSize;
            break;
        case ResourceIds::kMsgProperty:
            reinterpret_cast<CToolPropertyValue*>(data)->value = pressure;
            break;
        case ResourceIds::kMsgZoom:
            *reinterpret_cast<float*>(data) = zoom;
            break;
        case ResourceIds::kMsgDocumentInfo:
            *reinterpret_cast<CProjectInfo**>(data) = &document;
            return documentAnswer;
        case ResourceIds::kMsgModifiedFlag:
            *reinterpret_cast<int32_t*>(data) = modified;
            break;
        case ResourceIds::kMsgLayerVisibility:
        case ResourceIds::kMsgLayerOpacity: {
            auto* record = reinterpret_cast<LayerValueRecord*>(data);
            queriedLayers.push_back(record->nIndex);
            record->value.f = layerValue;
            break;
        }
        case ResourceIds::kMsgLayerGroupState:
            reinterpret_cast<LayerGroupState*>(data)->nType = groupType;
            reinterpret_cast<LayerGroupState*>(data)->nParent = groupParent;
            break;
        default:
            break;
        }
        return kResultOK;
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
    std::vector<int32_t> queriedLayers;
    std::string name;
    int32_t currentLayer { 0 };
    float toolSize { 0.5f };
    float pressure { 0.5f };
    float zoom { 1.0f };
    float layerValue { 0.0f };
    int32_t groupType { -1 };
    int32_t groupParent { -1 };
    int32_t modified { 0 };
    int32_t documentAnswer { 0 };
    int32_t saveAnswer { 0 };
    int32_t openAnswer { 0 };
    CProjectInfo document;
};

// A script recording that keeps every command event as "name|type|value".
class Recording : public CScriptRecordSeam {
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
    BundleApp app;
    RecordingSink sink;
    AnsweringBackbone backbone;
    CPX3UIManager manager { &app };
    Recording recording;
    KeptPrompts prompts;

    void SetUp() override
    {
        ASSERT_EQ(kResultOK, app.InitResources());
        manager.SetScriptRecorder(&recording);
        manager.SetPromptHost(&prompts);
    }
    int32_t Run(uint32_t command, PXMsgWord a = 0, PXMsgWord b = 0)
    {
        return manager.ExecuteCommand(command, a, b, nullptr, 0);
    }
    std::vector<bool> Alerts() const
    {
        std::vector<bool> out;
        for (const Report& r : sink.reports)
            out.push_back(r.alert);
        return out;
    }
};

PXMsgWord Word(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

} // namespace

TEST_F(CommandBodies, LayerRecordsCarryTheComputedLayers)
{
    struct Case {
        const char* what;
        uint32_t command;
        int32_t layer;
        uint32_t message; // 0: nothing may be sent
        std::vector<int32_t> words;
        std::string recorded;
    };
    const Case cases[] = {
        { "duplicate", 0xB2DFA175u, 3, ResourceIds::kMsgLayerDuplicate, { 3, 0, 4 },
            "CID_DuplicateSpecificLayer|uint32|3" },
        { "merge down", 0xB2DFA173u, 3, ResourceIds::kMsgLayerMergeDown, { 3, 0, 2 },
            "CID_MergeSpecificLayerDown|uint32|3" },
        { "merge the bottom layer down", 0xB2DFA173u, 0, 0, {}, "" },
        { "select", 0xB2DFA178u, 2, ResourceIds::kMsgLayerCurrent, { 2 }, "CID_SelectSpecificLayer|uint32|2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backbone.sent_.clear();
        recording.events.clear();
        EXPECT_EQ(Run(c.command, static_cast<PXMsgWord>(c.layer), 0), kResultOK);
        if (!c.message) {
            EXPECT_TRUE(backbone.sent_.empty());
            EXPECT_TRUE(recording.events.empty());
            continue;
        }
        const auto sent = backbone.Of(c.message);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words, c.words);
        EXPECT_EQ(recording.events, std::vector<std::string> { c.recorded });
    }
}

TEST_F(CommandBodies, ToolSizeAndPressureStepsStayInTheirRanges)
{
    struct Case {
        uint32_t command;
        float size, pressure;
        uint32_t message;
        float sent;
    };
    const Case cases[] = {
        { 0xB2DFA086u, 4.95f, 0, ResourceIds::kMsgToolSize, 5.0f }, // +10%
        { 0xB2DFA085u, 4.999f, 0, ResourceIds::kMsgToolSize, 5.0f }, // +1%
        { 0xB2DFA087u, 0.005f, 0, ResourceIds::kMsgToolSize, 0.0f }, // -1%
        { 0xB2DFA08Au, 0, 0.95f, ResourceIds::kMsgProperty, 1.0f }, // pressure +10%
        { 0xB2DFA08Cu, 0, 0.05f, ResourceIds::kMsgProperty, 0.0f }, // pressure -10%
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        backbone.sent_.clear();
        backbone.toolSize = c.size;
        backbone.pressure = c.pressure;
        EXPECT_EQ(Run(c.command), kResultOK);
        const auto sent = backbone.Of(c.message);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].value, c.sent);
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
        backbone.sent_.clear();
        recording.events.clear();
        float value = c.given;
        EXPECT_EQ(Run(0xB2DFA187u, Word(&value)), kResultOK);
        const auto sent = backbone.Of(ResourceIds::kMsgProperty);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words[0], static_cast<int32_t>(ResourceIds::kPropSecondSetting));
        EXPECT_FLOAT_EQ(sent[0].value, c.sent);
        ASSERT_EQ(recording.events.size(), 1u);
        EXPECT_EQ(recording.events[0].rfind("CID_SetSpecificToolPressure|real|", 0), 0u) << recording.events[0];
        EXPECT_NE(recording.events[0].find(c.recorded), std::string::npos) << recording.events[0];
    }
}

TEST_F(CommandBodies, ResetPositionCentresThePaintingInTheBackdrop)
{
    CBackdrop backdrop;
    ASSERT_EQ(backdrop.SetSize(768, 1024, 0), kResultOK);
    manager.SetMainBackdrop(&backdrop);
    backbone.document.nWidth = 1000;
    backbone.document.nHeight = 800;
    backbone.zoom = 0.5f;
    EXPECT_EQ(Run(0xB2DFA092u), kResultOK);
    const auto sent = backbone.Of(ResourceIds::kMsgViewOrigin);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<int32_t> { 134, 312 }));
    // Bracketed by the view-change notices.
    const auto ids = backbone.Ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), ResourceIds::kMsgViewChange);
    EXPECT_EQ(ids.back(), ResourceIds::kMsgViewChange);
    EXPECT_EQ(recording.events, std::vector<std::string> { "Canvas Reset Position||" });

    // Without a description the offset is 0, 0 and the failure is the command's result.
    backbone.sent_.clear();
    recording.events.clear();
    backbone.documentAnswer = kResultBadArgument;
    EXPECT_EQ(Run(0xB2DFA092u), kResultBadArgument);
    EXPECT_EQ(backbone.Of(ResourceIds::kMsgViewOrigin)[0].words, (std::vector<int32_t> { 0, 0 }));
    EXPECT_TRUE(recording.events.empty());
    manager.SetMainBackdrop(nullptr);
}

TEST_F(CommandBodies, LayerCommandsFromAPopupActOnThePopupsLayer)
{
    backbone.currentLayer = 1;
    struct Case {
        int32_t popup;
        int32_t expected;
    };
    for (const Case& c : { Case { -1, 1 }, Case { 4, 4 } }) {
        SCOPED_TRACE(c.popup);
        backbone.sent_.clear();
        backbone.queriedLayers.clear();
        manager.SetPopupLayer(c.popup);
        EXPECT_EQ(Run(0xB2DFA054u), kResultOK); // "Delete Layer"
        const auto deleted = backbone.Of(ResourceIds::kMsgLayerDelete);
        ASSERT_EQ(deleted.size(), 1u);
        EXPECT_EQ(deleted[0].data, c.expected);
        // "Toggle Layer Visibility" asks about the same layer and sends its flipped state.
        backbone.layerValue = 1.0f;
        EXPECT_EQ(Run(0xB2DFA067u), kResultOK);
        EXPECT_EQ(backbone.queriedLayers, std::vector<int32_t> { c.expected });
        const auto shown = backbone.Of(ResourceIds::kMsgLayerVisibility);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].words[0], c.expected);
        EXPECT_EQ(shown[0].value, 0.0f);
        // "Select Previous Layer" leaves the judgement of -1 to the stack.
        EXPECT_EQ(Run(0xB2DFA066u), kResultOK);
        EXPECT_EQ(backbone.Of(ResourceIds::kMsgLayerCurrent)[0].words[0], c.expected - 1);
    }
    manager.SetPopupLayer(-1);
}

TEST_F(CommandBodies, GroupCommandsStopWhereTheStackSaysThereIsNoGroup)
{
    struct Case {
        uint32_t command;
        int32_t type, parent;
        std::vector<int32_t> sent; // empty: nothing sent
    };
    const Case cases[] = {
        { 0xB2DFA16Bu, 0, -1, {} }, // close group: no parent
        { 0xB2DFA16Bu, 0, 2, { 2, 0, 2 } }, // the parent group closes
        { 0xB2DFA16Cu, 2, -1, { 5, 0, 1 } }, // toggle: closed opens
        { 0xB2DFA16Cu, 1, -1, { 5, 0, 2 } }, // open closes
        { 0xB2DFA16Cu, 0, -1, {} }, // neither: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.type);
        backbone.sent_.clear();
        recording.events.clear();
        backbone.groupType = c.type;
        backbone.groupParent = c.parent;
        EXPECT_EQ(Run(c.command, 5, 0), kResultOK);
        const auto sent = backbone.Of(ResourceIds::kMsgLayerGroupOpen);
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(recording.events.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].words, c.sent);
            EXPECT_EQ(recording.events.size(), 1u);
        }
    }
}

TEST_F(CommandBodies, CommandsWithoutABodyAndNonMenuIdsSendNothing)
{
    for (uint32_t command : { 0xB2DFA042u, 0xB2DFA080u, 0xB2DFA081u, 0xB2DFA150u, 0xB2DFA1C4u, 0xB2DFA1CAu }) {
        SCOPED_TRACE(command);
        backbone.sent_.clear();
        EXPECT_EQ(Run(command), kResultOK);
        EXPECT_TRUE(backbone.sent_.empty());
    }
    EXPECT_TRUE(sink.reports.empty());
}

// The stencils' visibility: the program keeps no stencil, so the command succeeds, tells the backbone
// nothing and only the recording keeps the choice, whichever way it goes.
TEST_F(CommandBodies, StencilVisibilitySucceedsAndChangesNothing)
{
    EXPECT_EQ(manager.GetStencilObject(), nullptr);
    for (const int32_t visible : { 0, 1 }) {
        SCOPED_TRACE(visible);
        backbone.sent_.clear();
        recording.events.clear();
        EXPECT_EQ(Run(CPX3UIManager::kCmdSetStencilsVisibility, Word(&visible)), kResultOK);
        EXPECT_TRUE(backbone.sent_.empty());
        EXPECT_EQ(recording.events.size(), 1u);
    }
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(CommandBodies, StreamCommandsAreFoundByNameInAnyCase)
{
    EXPECT_EQ(manager.ExecuteStreamCommandByName(vCString(u"cid_loadtraceimagefromstream"), nullptr), kResultOK);
    EXPECT_EQ(
        backbone.Ids(), (std::vector<uint32_t> { ResourceIds::kMsgLoadTracing, ResourceIds::kMsgTracingVisible }));
    // A command that is no stream command, or no command at all, runs nothing.
    backbone.sent_.clear();
    for (const char16_t* name : { u"File Open", u"CID_SelectSpecificLayer", u"No such command" })
        EXPECT_EQ(manager.ExecuteStreamCommandByName(vCString(name), nullptr), kResultOK);
    EXPECT_TRUE(backbone.sent_.empty());
}

TEST_F(CommandBodies, OpacityPromptTakesAPercentageAndIgnoresWhatIsNoNumber)
{
    struct Case {
        const char16_t* text;
        bool sent;
        float opacity;
    };
    const Case cases[] = {
        { u"50", true, 0.5f }, { u"150", true, 1.0f }, { u"-20", true, 0.0f }, { u"12.5", true, 0.125f },
        { u"abc", false, 0 }, { u"", false, 0 },
        { u"40", false, 0 }, // the layer already has 0.4: nothing to send, the choice is recorded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vCString(c.text).ToUTF8());
        backbone.sent_.clear();
        recording.events.clear();
        backbone.layerValue = 0.4f;
        EXPECT_EQ(manager.OnLayerPromptDone(kPromptLayerOpacity, 2, vCString(c.text)), kResultOK);
        const auto sent = backbone.Of(ResourceIds::kMsgLayerOpacity);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0].words[0], 2);
            EXPECT_FLOAT_EQ(sent[0].value, c.opacity);
        }
        const bool number = vCString(c.text).IsInteger() || vCString(c.text).IsNumber();
        EXPECT_EQ(recording.events.size(), number ? 1u : 0u);
    }
}

TEST_F(CommandBodies, NamePromptKeepsTheNameWhenNothingWasEntered)
{
    EXPECT_EQ(manager.OnLayerPromptDone(kPromptLayerName, 1, vCString()), kResultOK);
    EXPECT_TRUE(backbone.Of(ResourceIds::kMsgLayerName).empty());
    EXPECT_EQ(manager.OnLayerPromptDone(kPromptLayerName, 1, vCString(u"Sky")), kResultOK);
    ASSERT_EQ(backbone.Of(ResourceIds::kMsgLayerName).size(), 1u);
    EXPECT_EQ(backbone.name, "Sky");
}

TEST_F(CommandBodies, LayerPromptsOpenWithTheLayersValue)
{
    backbone.layerValue = 0.256f;
    EXPECT_EQ(Run(0xB2DFA179u, 3, 0), kResultOK);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "26");
    EXPECT_EQ(prompts.codes[0], kPromptLayerOpacity);
    // Without anywhere to show a prompt the command refuses and the painter is told.
    manager.SetPromptHost(nullptr);
    EXPECT_EQ(Run(0xB2DFA179u, 3, 0), kResultNotFound);
    EXPECT_EQ(Alerts(), std::vector<bool> { true });
}

TEST_F(CommandBodies, InPlaceSaveSavesWhatChangedAndNothingElse)
{
    backbone.document.sPath = vCString(u"/paintings/Sky.ptg");
    struct Case {
        int32_t modified;
        bool saved;
    };
    for (const Case& c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.modified);
        backbone.sent_.clear();
        backbone.modified = c.modified;
        EXPECT_EQ(Run(0xB2DFA044u), kResultOK);
        EXPECT_EQ(backbone.Of(ResourceIds::kMsgSave).size(), c.saved ? 1u : 0u);
        EXPECT_EQ(backbone.Of(ResourceIds::kMsgBackUp).size(), c.saved ? 1u : 0u);
    }
    EXPECT_EQ(backbone.name, "/paintings/Sky.ptg");
    // A failed save reaches the painter.
    backbone.modified = 1;
    backbone.saveAnswer = kResultEndOfData;
    EXPECT_EQ(Run(0xB2DFA044u), kResultOK);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_TRUE(sink.reports[0].alert);
    EXPECT_EQ(sink.reports[0].code, kResultEndOfData);
}

TEST_F(CommandBodies, OpeningOverAModifiedPaintingAsksAndFollowsTheAnswer)
{
    backbone.document.sPath = vCString(u"/paintings/Old.ptg");
    vCFRef file(vCString(u"/paintings/New.ptg"));
    struct Case {
        const char* what;
        uint32_t answer; // 0: no answer (cancelled)
        int32_t saveAnswer;
        std::vector<uint32_t> after; // the backbone's notices after the answer
    };
    const Case cases[] = {
        { "save, then open", ResourceIds::kMsgSavePromptSave, kResultOK,
            { ResourceIds::kMsgBackUp, ResourceIds::kMsgSave, ResourceIds::kMsgOpen } },
        { "don't save", ResourceIds::kMsgSavePromptDiscard, kResultOK, { ResourceIds::kMsgOpen } },
        { "save fails: nothing opens", ResourceIds::kMsgSavePromptSave, kResultEndOfData,
            { ResourceIds::kMsgBackUp, ResourceIds::kMsgSave } },
        { "cancelled", 0, kResultOK, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backbone.sent_.clear();
        prompts.questions.clear();
        backbone.modified = 1;
        backbone.saveAnswer = c.saveAnswer;
        EXPECT_EQ(manager.OpenPaintingFile(&file, 0), kResultOK);
        EXPECT_TRUE(backbone.Of(ResourceIds::kMsgOpen).empty());
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].yes, ResourceIds::kMsgSavePromptSave);
        EXPECT_EQ(prompts.questions[0].no, ResourceIds::kMsgSavePromptDiscard);
        if (c.answer)
            EXPECT_EQ(
                manager.OnMessage(c.answer, 0, static_cast<PXMsgWord>(prompts.questions[0].data), 0, 1), kResultOK);
        EXPECT_EQ(backbone.Ids(), c.after);
        if (!c.after.empty() && c.after.back() == ResourceIds::kMsgOpen)
            EXPECT_EQ(backbone.name, "/paintings/New.ptg");
    }
}

TEST_F(CommandBodies, SwatchCommandsWithoutSwatchesDoNothing)
{
    // The manager was not started: no swatch manager. The commands still succeed and send nothing
    // but the colour query's absence.
    for (uint32_t command : { 0xB2DFA0D7u, 0xB2DFA0D8u, 0xB2DFA0E5u, 0xB2DFA0EDu })
        EXPECT_EQ(Run(command), kResultOK) << command;
    EXPECT_TRUE(backbone.sent_.empty());
}
