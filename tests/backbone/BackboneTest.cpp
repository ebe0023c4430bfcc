// The backbone driven headless by messages: its life as the global target, the tool factory and list,
// tool selection, the colour record, the settings, the forwarding chain and the idle work.

#include <tests/backbone/BackboneTestSupport.h>

#include <app/CPenInput.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/support/ManualClock.h>
#include <tools/CEraserNew.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CTextTool.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

TEST(BackboneLife, IsTheGlobalTargetWhileItLivesAndRefusesMessagesAfter)
{
    CHCRApp app;
    auto* backbone = PXNew<CHCRBackbone>();
    EXPECT_EQ(GetBackboneTarget(), backbone);
    app.SetBackbone(backbone);
    EXPECT_EQ(app.GetBackbone(), backbone);
    app.SetBackbone(nullptr); // deletes it
    EXPECT_EQ(GetBackboneTarget(), nullptr);
    vCCmdTarget sender;
    int32_t id = 7;
    EXPECT_EQ(sender.QueryBackbone(ResourceIds::kMsgCurrentToolId, 0, PXMsgWord(&id), 0), 0);
    EXPECT_EQ(id, 7); // nobody answered
}

TEST_F(BackboneTest, InitMakesTheCanvasCompositorAndTheToolsThatExist)
{
    ASSERT_NE(backbone->GetCanvas(), nullptr);
    ASSERT_NE(backbone->GetRenderer(), nullptr);
    EXPECT_EQ(backbone->GetCanvas()->GetCompositor(), backbone->GetRenderer());
    // The fixture's list holds only the move, rotate and zoom tools; they come in the set's order.
    const auto& tools = backbone->GetTools();
    ASSERT_EQ(tools.GetCount(), 3);
    EXPECT_EQ(tools[0]->GetToolID(), 4910);
    EXPECT_EQ(tools[1]->GetToolID(), 4911);
    EXPECT_EQ(tools[2]->GetToolID(), 4912);
    ASSERT_EQ(backbone->GetCanvas()->GetToolStore()->GetCount(), 3);
    EXPECT_EQ((*backbone->GetCanvas()->GetToolStore())[1], tools[1]);
    EXPECT_EQ(backbone->GetCurrentTool(), nullptr);
    EXPECT_EQ(CurrentToolId(), 0);
    // The colour record after construction.
    const SColourRecord& colour = backbone->GetColourRecord();
    EXPECT_EQ(PackColourFloats(colour.Foreground), 0xFFC6FF00u);
    EXPECT_EQ(colour.Second.A, 1.0f);
    EXPECT_EQ(colour.Second.R, 0.0f);
    EXPECT_EQ(colour.fMetallic, 0.0f);
}

TEST_F(BackboneTest, ACanvasThatFailsToStartEndsInitWithItsCodeAndNothingElseMade)
{
    auto* fresh = PXNew<TestBackbone>();
    app.SetBackbone(fresh);
    fresh->canvasFailure = 6;
    EXPECT_EQ(fresh->Init(), kResultBadArgument);
    EXPECT_NE(fresh->GetCanvas(), nullptr); // stays in place
    EXPECT_EQ(fresh->GetRenderer(), nullptr);
    EXPECT_EQ(fresh->GetTools().GetCount(), 0);
    ASSERT_EQ(app.reports.size(), 1u);
    EXPECT_EQ(app.reports[0].code, 6);
    EXPECT_EQ(app.reports[0].message, vCString(u"Failed to initialise the canvas object."));
}

TEST_F(BackboneTest, ASecondInitReplacesTheCanvasAndTellsTheOwnedObjects)
{
    CCanvas* first = backbone->GetCanvas();
    ui.seen.clear();
    EXPECT_EQ(backbone->Init(), kResultOK);
    ASSERT_NE(backbone->GetCanvas(), nullptr);
    std::vector<PXMsgWord> canvases;
    for (const Message& m : ui.seen)
        if (m.id == ResourceIds::kMsgCanvasChanged)
            canvases.push_back(m.data);
    EXPECT_EQ(canvases, (std::vector<PXMsgWord> { 0, PXMsgWord(backbone->GetCanvas()) }));
    (void)first;
    // The tools are made again and kept with the first set: the list owns all six.
    EXPECT_EQ(backbone->GetTools().GetCount(), 6);
}

TEST_F(BackboneTest, FactoryMakesKnownClassesAndNullForEverythingElse)
{
    struct Case {
        int32_t id;
        bool made;
    };
    const Case cases[] = { { 4899, false }, { 4900, true }, { 4905, true }, { 4906, true }, { 4907, false },
        { 4908, true }, { 4909, true }, { 4910, true }, { 4911, true }, { 4912, true }, { 4913, true }, { 4914, true },
        { 4915, true }, { 4916, true }, { 4917, true }, { 4918, true }, { 4919, true }, { 4921, true }, { 4922, true },
        { 4923, false }, { -1, false } };
    for (const Case& c : cases) {
        CToolBase* tool = backbone->CreateTool(c.id);
        EXPECT_EQ(tool != nullptr, c.made) << c.id;
        if (tool) {
            EXPECT_EQ(tool->GetToolID(), c.id);
            PXDelete(tool);
        }
    }
    CToolBase* rotate = backbone->CreateTool(4911);
    EXPECT_NE(dynamic_cast<CRotateTool*>(rotate), nullptr);
    PXDelete(rotate);
    CToolBase* oil = backbone->CreateTool(4900);
    EXPECT_NE(dynamic_cast<COilPaintNew*>(oil), nullptr);
    PXDelete(oil);
    CToolBase* roller = backbone->CreateTool(4915);
    EXPECT_NE(dynamic_cast<CPaintRoller*>(roller), nullptr);
    PXDelete(roller);
    CToolBase* text = backbone->CreateTool(4919);
    EXPECT_NE(dynamic_cast<CTextTool*>(text), nullptr);
    PXDelete(text);
    CToolBase* knife = backbone->CreateTool(4905);
    EXPECT_NE(dynamic_cast<CPaletteKnifeNew*>(knife), nullptr);
    PXDelete(knife);
    CToolBase* eraser = backbone->CreateTool(4906);
    EXPECT_NE(dynamic_cast<CEraserNew*>(eraser), nullptr);
    PXDelete(eraser);
    EXPECT_EQ(backbone->GetTools().GetCount(), 3);
}

// Whether a tool keeps painting while the finger rests (it walks the curve) and whether it times that
// rest itself (no resting dabs), for every tool the factory makes, at its defaults and with the settings
// that decide them: script playback repeats the resting sample exactly for the tools that walk the
// curve and do not skip resting dabs.
TEST_F(BackboneTest, EveryToolAnswersWhetherItPaintsWhileTheFingerRests)
{
    struct Case {
        int32_t id;
        uint32_t property; // 0: the defaults
        float value;
        int32_t walks;
        int32_t skipsResting;
    };
    using namespace ResourceIds;
    const Case cases[] = {
        { 4900, 0, 0, 0, 0 }, // oil brush
        { 4901, 0, 0, 0, 1 }, // pencil: walks only with its clean line, never rests
        { 4901, kPropCleanLine, 1, 1, 1 }, { 4902, 0, 0, 0, 0 }, // pastel
        { 4903, 0, 0, 0, 0 }, // chalk
        { 4904, 0, 0, 0, 0 }, // pen
        { 4905, 0, 0, 0, 0 }, // palette knife: its blades do not walk
        { 4905, kPropKnifeType, 1, 0, 0 }, { 4905, kPropKnifeType, 2, 1, 1 }, // smear: walks, no resting dabs
        { 4905, kPropKnifeType, 3, 1, 0 }, // blur and blobs walk and rest
        { 4905, kPropKnifeType, 4, 1, 0 }, { 4906, 0, 0, 0, 0 }, // eraser
        { 4908, 0, 0, 0, 0 }, // paint tube
        { 4909, 0, 0, 0, 0 }, // colour sampler
        { 4910, 0, 0, 0, 0 }, // move
        { 4911, 0, 0, 0, 0 }, // rotate
        { 4912, 0, 0, 0, 0 }, // zoom
        { 4913, 0, 0, 1, 0 }, // glitter
        { 4914, 0, 0, 1, 1 }, // airbrush: builds up at rest only when asked
        { 4914, kPropBuildUp, 1, 1, 0 }, { 4915, 0, 0, 0, 0 }, // paint roller
        { 4916, 0, 0, 0, 0 }, // watercolour
        { 4917, 0, 0, 1, 1 }, // ink pen
        { 4918, 0, 0, 1, 0 }, // gloop pen
        { 4919, 0, 0, 0, 0 }, // text
        { 4921, 0, 0, 0, 1 }, // fill
        { 4922, 0, 0, 1, 0 }, // selection: resting dabs unless its settings say otherwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " property " << c.property << " = " << c.value);
        CToolBase* tool = backbone->CreateTool(c.id);
        ASSERT_NE(tool, nullptr);
        if (c.property)
            ASSERT_EQ(tool->SetProperty(c.property, c.value), kResultOK);
        EXPECT_EQ(tool->WalksCurve() != 0, c.walks != 0);
        EXPECT_EQ(tool->SkipsRestingDabs() != 0, c.skipsResting != 0);
        PXDelete(tool);
    }
}

TEST_F(BackboneTest, InitListsThePaintingToolsThatExistInTheSetsOrder)
{
    auto* full = PXNew<TestBackbone>();
    full->viewToolsOnly = false;
    app.SetBackbone(full);
    ASSERT_EQ(full->Init(), kResultOK);
    std::vector<int32_t> ids;
    for (CToolBase* tool : full->GetTools())
        ids.push_back(tool->GetToolID());
    EXPECT_EQ(ids,
        (std::vector<int32_t> { 4900, 4901, 4902, 4903, 4904, 4905, 4906, 4913, 4908, 4910, 4911, 4912, 4909, 4914,
            4915, 4916, 4917, 4918, 4919, 4921, 4922 }));
    // Made through the factory: the properties are registered and the profile computed.
    EXPECT_EQ(full->GetTools()[0]->GetInputEffect(CToolBase::kInputPressure, CHCRBackbone::kPropertySize), 1.0f);
    EXPECT_EQ(full->GetTools()[0]->GetSize(), 0.2f);
}

// Asked whether the current tool cleans itself, the backbone answers with the tool's own word (the oil
// brush does); without a tool the value is left as it was.
TEST_F(BackboneTest, AutoCleanSupportIsTheCurrentToolsOwn)
{
    auto* full = PXNew<TestBackbone>();
    full->viewToolsOnly = false;
    app.SetBackbone(full);
    ASSERT_EQ(full->Init(), kResultOK);
    int32_t supports = 7;
    Query(ResourceIds::kMsgAutoCleanSupport, &supports);
    EXPECT_EQ(supports, 7);
    Notify(ResourceIds::kMsgSelectTool, 4900);
    ASSERT_NE(full->GetCurrentTool(), nullptr);
    ASSERT_EQ(full->GetCurrentTool()->GetToolID(), 4900);
    Query(ResourceIds::kMsgAutoCleanSupport, &supports);
    EXPECT_EQ(supports, 1);
}

TEST_F(BackboneTest, AddToolKeepsDuplicatesAndDeletesWhatTheListCannotHold)
{
    CToolBase* second = backbone->AddTool(4911);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(backbone->GetTools().GetCount(), 4);
    // Lookups take the first of the two.
    CHCRBackbone::SFindTool find { 4911, 0, nullptr };
    EXPECT_EQ(Query(ResourceIds::kMsgFindTool, &find), 0);
    EXPECT_EQ(find.pTool, backbone->GetTools()[1]);

    backbone->listFull = true;
    EXPECT_EQ(backbone->AddTool(4912), nullptr); // deleted, not leaked (the leak checker sees it)
    EXPECT_EQ(backbone->GetTools().GetCount(), 4);
    EXPECT_EQ(backbone->GetCanvas()->GetToolStore()->GetCount(), 4);
    CHCRBackbone::SFindTool make { 4910, 1, nullptr };
    backbone->listFull = false;
    EXPECT_EQ(Query(ResourceIds::kMsgFindTool, &make), 0);
    EXPECT_EQ(make.pTool, backbone->GetTools()[0]); // found, not made again
    // An id the list lacks is made only on request; -1 and null data end the message.
    CHCRBackbone::SFindTool missing { 4900, 1, backbone->GetTools()[2] };
    EXPECT_EQ(Query(ResourceIds::kMsgFindTool, &missing), 0);
    EXPECT_EQ(missing.pTool, nullptr); // made, but this fixture's list does not take it
    EXPECT_EQ(Query(ResourceIds::kMsgFindTool, nullptr), 0);
}

TEST_F(BackboneTest, SelectingMapsIdsToTheOilBrushAndTellsTheChain)
{
    auto* oil = PXNew<FakeTool>(4900);
    auto* sampler = PXNew<FakeTool>(4909);
    auto* glitter = PXNew<FakeTool>(4913);
    auto* gloop = PXNew<FakeTool>(4918);
    auto* spray = PXNew<FakeTool>(4920);
    backbone->Adopt(oil);
    backbone->Adopt(sampler);
    backbone->Adopt(glitter);
    backbone->Adopt(gloop);
    backbone->Adopt(spray);
    struct Case {
        int32_t request;
        PXMsgWord extra;
        int32_t current;
        PXMsgWord chainId;
        PXMsgWord chainExtra;
    };
    const Case cases[] = {
        { 4922, 9, 4900, 4900, 0 }, // the selection tool: the oil brush, extra cleared
        { 4919, 9, 4900, 4900, 0 }, // the text tool
        { 4911, 9, 4900, 4900, 0 }, // rotate exists but is not selected this way
        { 4923, 9, 4900, 4900, 0 }, { 4909, 9, 4909, 4909, 9 }, // the sampler
        { 4906, 9, 4900, 4906, 9 }, // not in the list: the oil brush, the chain sees the request
        { 4913, 9, 4913, 4913, 9 }, { 4918, 9, 4918, 4918, 9 }, // the glitter and the gloop pen select themselves
        { 4920, 9, 4920, 4920, 9 }, // and so does the sticker spray
    };
    for (const Case& c : cases) {
        ui.seen.clear();
        EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, c.request, c.extra), 0) << c.request;
        EXPECT_EQ(CurrentToolId(), c.current) << c.request;
        ASSERT_FALSE(ui.seen.empty());
        EXPECT_EQ(ui.seen[0].id, ResourceIds::kMsgSelectTool);
        EXPECT_EQ(ui.seen[0].data, c.chainId) << c.request;
        EXPECT_EQ(ui.seen[0].extra, c.chainExtra) << c.request;
    }
}

TEST_F(BackboneTest, DeselectRunsOnlyOnAChangeOfToolAndCanEndTheMessage)
{
    auto* oil = PXNew<FakeTool>(4900);
    auto* sampler = PXNew<FakeTool>(4909);
    backbone->Adopt(oil);
    backbone->Adopt(sampler);
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4900), kResultOK);
    EXPECT_TRUE(backbone->deselected.empty()); // nothing was current
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4900), kResultOK);
    EXPECT_TRUE(backbone->deselected.empty()); // re-selecting the current tool
    backbone->deselectAnswer = 3;
    ui.seen.clear();
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4909), 3);
    EXPECT_EQ(backbone->deselected, std::vector<int32_t> { 4900 });
    EXPECT_EQ(backbone->GetCurrentTool(), sampler); // current already
    EXPECT_TRUE(ui.seen.empty()); // the message ended
    EXPECT_EQ(Notify(ResourceIds::kMsgForgetTool, 0), kResultOK);
    EXPECT_EQ(CurrentToolId(), 0);
}

// The new tool takes the last pen sample of the tool that was current, with the corner word after it
// cleared; the first tool takes the default sample; a tool selected again keeps its sample and loses
// its corner word.
TEST_F(BackboneTest, ANewToolTakesThePreviousToolsLastPenSample)
{
    auto* oil = PXNew<FakeTool>(4900);
    auto* sampler = PXNew<FakeTool>(4909);
    backbone->Adopt(oil);
    backbone->Adopt(sampler);
    CStrokePoint stale {};
    stale.x = 99.0f;
    stale.cornerFlag = 1;
    oil->SetLatestSample(stale);
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4900), kResultOK);
    EXPECT_EQ(oil->GetLatestSample(), CStrokePoint {}) << "no tool before: the default sample";

    CStrokePoint last {};
    last.x = 120.5f;
    last.y = -3.25f;
    last.pressure = 0.4f;
    last.tilt = 0.7f;
    last.rotation = 0.2f;
    last.breakFlag = 1;
    last.barrelTwist = 0.1f;
    last.fingerWheel = 0.6f;
    last.cornerFlag = 7;
    oil->SetLatestSample(last);
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4909), kResultOK);
    CStrokePoint expected = last;
    expected.cornerFlag = 0;
    EXPECT_EQ(sampler->GetLatestSample(), expected);

    sampler->SetLatestSample(last);
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4909), kResultOK);
    EXPECT_EQ(sampler->GetLatestSample(), expected) << "selected again: the corner word cleared";
}

TEST_F(BackboneTest, WithoutAnOilBrushAnUnknownSelectionLeavesNoToolAndEnds)
{
    EXPECT_EQ(Notify(ResourceIds::kMsgSelectTool, 4911), kResultOK); // mapped to the oil brush, which is missing
    EXPECT_EQ(backbone->GetCurrentTool(), nullptr);
    EXPECT_FALSE(ui.Saw(ResourceIds::kMsgSelectTool));
    // Tool cases without a tool: queries leave the value, except the two that write 0.
    int32_t autoClean = 5, hasSize = 5;
    float weight = 0.25f;
    Query(ResourceIds::kMsgAutoCleanChanged, &autoClean);
    Query(ResourceIds::kMsgToolWeight, &weight);
    Query(ResourceIds::kMsgToolHasSize, &hasSize);
    EXPECT_EQ(autoClean, 5);
    EXPECT_EQ(weight, 0.25f);
    EXPECT_EQ(hasSize, 0);
}

TEST_F(BackboneTest, RGBAndHLSSettersKeepHueThroughGreyAndClamp)
{
    struct Case {
        uint32_t id; // 0xFF001171 R, G, B or 0xFF001172 H, L, S
        float in[3];
        float rgb[3];
        float hls[3];
    };
    // Each case starts from H 0.3, L 0.5, S 0.7 (set through HLS first).
    const Case cases[] = {
        { 0xFF001171, { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 0.3f, 0.5f, 0.0f } },
        { 0xFF001171, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 0.3f, 1.0f, 0.7f } },
        { 0xFF001171, { -2.0f, -2.0f, -2.0f }, { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.0f, 0.7f } },
        { 0xFF001171, { 2.0f, -1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f }, { 0.0f, 0.5f, 1.0f } },
        { 0xFF001172, { 0.3f, 1.0f, 0.7f }, { 1.0f, 1.0f, 1.0f }, { 0.3f, 1.0f, 0.7f } },
        { 0xFF001172, { 0.9f, 0.5f, 0.0f }, { 0.5f, 0.5f, 0.5f }, { 0.9f, 0.5f, 0.0f } },
        { 0xFF001172, { 1.5f, -0.5f, 0.5f }, { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.5f } },
    };
    for (uint32_t base : { ResourceIds::kMsgForegroundColour, ResourceIds::kMsgForegroundColour + 5 }) {
        for (const Case& c : cases) {
            float start[3] = { 0.3f, 0.5f, 0.7f };
            Notify(base + 2, PXMsgWord(start));
            ui.seen.clear();
            float in[3] = { c.in[0], c.in[1], c.in[2] };
            EXPECT_EQ(Notify(c.id - ResourceIds::kMsgForegroundColour + base, PXMsgWord(in)), kResultOK);
            float rgb[3], hls[3];
            Query(base + 1, rgb);
            Query(base + 2, hls);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6) << std::hex << c.id << " " << c.in[0] << " channel " << i;
                EXPECT_NEAR(hls[i], c.hls[i], 1e-6) << std::hex << c.id << " " << c.in[0] << " channel " << i;
            }
            ASSERT_EQ(ui.seen.size(), 1u); // one announcement, with the record
            EXPECT_EQ(ui.seen[0].id, ResourceIds::kMsgForegroundChanged);
            EXPECT_EQ(ui.seen[0].data, PXMsgWord(&backbone->GetColourRecord()));
        }
    }
}

TEST_F(BackboneTest, AlphaPackedAndRecordMessages)
{
    float alpha = 1.7f;
    Notify(0xFF001173, PXMsgWord(&alpha));
    Query(0xFF001173, &alpha);
    EXPECT_EQ(alpha, 1.0f);
    alpha = 0.5f;
    Notify(0xFF001173, PXMsgWord(&alpha));
    uint32_t packed = 0;
    EXPECT_EQ(Query(0xFF001174, &packed), 0);
    EXPECT_EQ(packed, 0xFFC6FF00u); // always opaque
    // The whole record: a new metallic value gives the colour notice, then the metallic notice.
    SColourRecord record = backbone->GetColourRecord();
    record.nCarried = 0x1234;
    record.fMetallic = 0.75f;
    ui.seen.clear();
    EXPECT_EQ(Notify(ResourceIds::kMsgColourRecord, PXMsgWord(&record)), kResultOK);
    ASSERT_EQ(ui.seen.size(), 2u);
    EXPECT_EQ(ui.seen[0].id, ResourceIds::kMsgForegroundChanged);
    EXPECT_EQ(ui.seen[1].id, ResourceIds::kMsgMetallicValue);
    SColourRecord copy {};
    EXPECT_EQ(Query(ResourceIds::kMsgColourRecord, &copy), 0);
    EXPECT_EQ(copy.nCarried, 0x1234u);
    EXPECT_EQ(copy.fMetallic, 0.75f);
    // The same record again: no metallic notice. The metallic message itself announces nothing.
    ui.seen.clear();
    Notify(ResourceIds::kMsgColourRecord, PXMsgWord(&record));
    EXPECT_EQ(ui.seen.size(), 1u);
    float metallic = -3.0f;
    ui.seen.clear();
    Notify(ResourceIds::kMsgMetallicValue, PXMsgWord(&metallic));
    EXPECT_EQ(backbone->GetColourRecord().fMetallic, 0.0f);
    EXPECT_FALSE(ui.Saw(ResourceIds::kMsgForegroundChanged));
}

// Asked, the metallic value is the backbone's answer alone and goes no further down the chain: the
// compositor asks it from whatever thread composites, where no other receiver may be walked. Told, the
// value still goes on down the chain.
TEST_F(BackboneTest, AMetallicQueryStopsAtTheBackboneWhileItsNoticeGoesOn)
{
    auto* tool = PXNew<FakeTool>(4900, 9); // answers everything that reaches it with 9
    backbone->Adopt(tool);
    Notify(ResourceIds::kMsgSelectTool, 4900);
    ASSERT_EQ(backbone->GetCurrentTool(), tool);
    tool->seen.clear();
    float metallic = 0.25f;
    EXPECT_EQ(Notify(ResourceIds::kMsgMetallicValue, PXMsgWord(&metallic)), 9);
    float asked = -1.0f;
    EXPECT_EQ(Query(ResourceIds::kMsgMetallicValue, &asked), 0);
    EXPECT_EQ(asked, 0.25f);
    EXPECT_EQ(std::count(tool->seen.begin(), tool->seen.end(), ResourceIds::kMsgMetallicValue), 1);
}

TEST_F(BackboneTest, SettingsAreClampedAndAnswered)
{
    struct Case {
        float in;
        float stored;
    };
    for (const Case& c : { Case { -0.3f, 0.0f }, Case { 1.7f, 1.0f }, Case { 0.25f, 0.25f } }) {
        float value = c.in;
        Notify(ResourceIds::kMsgPressureCurve, PXMsgWord(&value));
        EXPECT_EQ(GetPressureCurveB(), c.stored);
    }
    float b = 0.5f;
    Notify(ResourceIds::kMsgPressureCurve, PXMsgWord(&b));
    int32_t precise = 0, stored = 0;
    Query(ResourceIds::kMsgPreciseMode, &precise);
    Query(ResourceIds::kMsgStoredFlag, &stored);
    EXPECT_EQ(precise, 1);
    EXPECT_EQ(stored, 1);
    // Lighting: off, recomposited, the painting changed.
    int32_t lighting = 0;
    EXPECT_EQ(Notify(ResourceIds::kMsgLighting, PXMsgWord(&lighting)), kResultOK);
    EXPECT_EQ(backbone->GetRenderer()->GetLighting(), 0);
    EXPECT_EQ(backbone->GetModifiedFlag(), 1);
    // With a layer transform set up the notice only reads the flag back.
    backbone->GetRenderer()->TransformState().nLayerIndex = 0;
    lighting = 1;
    Notify(ResourceIds::kMsgLighting, PXMsgWord(&lighting));
    EXPECT_EQ(lighting, 0);
    EXPECT_EQ(backbone->GetRenderer()->GetLighting(), 0);
}

TEST_F(BackboneTest, ChainRunsToolThenInterfaceStopsAtAnAnswerAndNotWhileQuitting)
{
    auto* oil = PXNew<FakeTool>(4900, 0);
    backbone->Adopt(oil);
    Notify(ResourceIds::kMsgSelectTool, 4900);
    const uint32_t kOther = 0xFF001234;
    ui.seen.clear();
    EXPECT_EQ(Notify(kOther, 0), kResultOK);
    EXPECT_EQ(oil->seen.back(), kOther);
    EXPECT_TRUE(ui.Saw(kOther));
    // A query does not reach the interface.
    ui.seen.clear();
    Query(kOther, nullptr);
    EXPECT_FALSE(ui.Saw(kOther));
    // The change notice ends in the backbone.
    oil->seen.clear();
    Notify(ResourceIds::kMsgPaintingChanged, 0);
    EXPECT_TRUE(oil->seen.empty());
    EXPECT_FALSE(ui.Saw(ResourceIds::kMsgPaintingChanged));
    // Quitting: nothing is forwarded.
    app.SetQuitRequested(1);
    Notify(kOther, 0);
    EXPECT_TRUE(oil->seen.empty());
    app.SetQuitRequested(0);

    auto* answering = PXNew<FakeTool>(4909, 9);
    backbone->Adopt(answering);
    Notify(ResourceIds::kMsgSelectTool, 4909);
    ui.seen.clear();
    EXPECT_EQ(Notify(kOther, 0), 9);
    EXPECT_FALSE(ui.Saw(kOther));
}

TEST_F(BackboneTest, StrokeEndAutoCleansAndMarksThePaintingChanged)
{
    auto* oil = PXNew<FakeTool>(4900);
    backbone->Adopt(oil);
    Notify(ResourceIds::kMsgSelectTool, 4900);
    for (int32_t autoClean : { 1, 0 }) {
        Notify(ResourceIds::kMsgAutoCleanChanged, PXMsgWord(&autoClean));
        oil->seen.clear();
        Notify(ResourceIds::kMsgStrokeEnded, 0);
        int32_t colourMessages = 0;
        for (uint32_t id : oil->seen)
            colourMessages += id == ResourceIds::kMsgColourToTool;
        EXPECT_EQ(colourMessages, autoClean) << autoClean;
        EXPECT_EQ(backbone->GetModifiedFlag(), 1);
    }
    // The colour reaches the tool packed, with the foreground's own alpha; the message then passes on
    // (the tool sees it again through the chain with the sender's data).
    float alpha = 0.5f;
    Notify(0xFF001173, PXMsgWord(&alpha));
    oil->colours.clear();
    Notify(ResourceIds::kMsgColourToTool, 0);
    EXPECT_EQ(oil->colours, (std::vector<uint32_t> { 0x80C6FF00u, 0 }));
}

TEST_F(BackboneTest, IdleRunsTheToolUntilTheAutosaveTimeAndRestartsOnlyWhenModified)
{
    // Fresh clock and timer: the timer starts at second 1000.
    ManualClock clock(0, 1000);
    ClockScope scope(&clock);
    auto* fresh = PXNew<TestBackbone>();
    app.SetBackbone(fresh);
    backbone = fresh;
    backbone->Adopt(PXNew<FakeTool>(4900));
    Notify(ResourceIds::kMsgSelectTool, 4900);
    EXPECT_EQ(app.OnAppIdle(), kResultOK);
    EXPECT_EQ(backbone->idleTicks, 1);

    clock.AdvanceMs(601 * 1000);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(app.OnAppIdle(), kResultOK); // not modified: no tick, no restart
    EXPECT_EQ(backbone->idleTicks, 1);
    EXPECT_EQ(backbone->GetAutosaveTimer().GetStartTime(), 1000);

    int32_t modified = 1;
    Notify(ResourceIds::kMsgModifiedFlag, PXMsgWord(&modified));
    EXPECT_EQ(app.OnAppIdle(), kResultOK); // restarted even with the preference off; no tick
    EXPECT_EQ(backbone->GetAutosaveTimer().GetStartTime(), 1601);
    EXPECT_EQ(backbone->idleTicks, 1);
    EXPECT_EQ(app.OnAppIdle(), kResultOK);
    EXPECT_EQ(backbone->idleTicks, 2);

    clock.AdvanceMs(601 * 1000);
    backbone->preference = true;
    EXPECT_EQ(app.OnAppIdle(), kResultOK); // restarted, and the preference lets the tick run
    EXPECT_EQ(backbone->idleTicks, 3);
    EXPECT_EQ(backbone->GetAutosaveTimer().GetStartTime(), 2202);
}

TEST_F(BackboneTest, AClockThatWentBackCountsAsALongTime)
{
    ManualClock later(0, 5000);
    ManualClock earlier(0, 4000);
    ClockScope scope(&later);
    auto* fresh = PXNew<TestBackbone>();
    app.SetBackbone(fresh);
    fresh->Adopt(PXNew<FakeTool>(4900));
    Notify(ResourceIds::kMsgSelectTool, 4900);
    SetClockSource(&earlier);
    EXPECT_EQ(app.OnAppIdle(), kResultOK);
    EXPECT_EQ(fresh->idleTicks, 0); // elapsed wraps to a large value; unmodified
    SetClockSource(&later);
}

} // namespace

namespace {

// A fill link that notes the messages it is offered, answers one of them, and keeps a texture image.
class FakeFillHost : public CBackboneFillHost {
public:
    int32_t OnFillMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        seen.push_back(id);
        return id == answerId ? 7 : 0;
    }
    const CFillGradient* GetFillGradient(const CColourFloats& f, const CColourFloats& b) override
    {
        fore = f;
        back = b;
        return &gradient;
    }
    SFillTexture GetFillTexture() override { return { kept.get(), nullptr }; }
    int32_t SetFillTexture(CImage* image, const vCString&) override
    {
        kept.reset(image);
        return kResultOK;
    }
    struct Gradient : CFillGradient {
        void EvaluateAt(float*, float, int32_t) const override { }
    } gradient;
    struct Deleter {
        void operator()(CImage* image) const { PXDelete(image); }
    };
    std::unique_ptr<CImage, Deleter> kept;
    std::vector<uint32_t> seen;
    uint32_t answerId { 0 };
    CColourFloats fore {};
    CColourFloats back {};
};

} // namespace

TEST_F(BackboneTest, TheFillHostFollowsTheToolAndServesTheCanvasGradientAndTexture)
{
    CCanvas* canvas = backbone->GetCanvas();
    // Without a link: no gradient, no texture, and a texture handed over is refused and freed.
    EXPECT_EQ(canvas->FillHost().GetFillGradient(), nullptr);
    EXPECT_EQ(canvas->FillHost().SetFillTexture(PXNew<CImage>(4, 4), vCString(u"t")), kResultUnavailable);

    FakeFillHost link;
    backbone->SetFillHost(&link);
    auto* oil = PXNew<FakeTool>(4900, 0);
    backbone->Adopt(oil);
    Notify(ResourceIds::kMsgSelectTool, 4900);
    const uint32_t kOther = 0xFF001234;
    oil->seen.clear();
    ui.seen.clear();
    EXPECT_EQ(Notify(kOther, 0), kResultOK);
    EXPECT_EQ(oil->seen.back(), kOther);
    ASSERT_FALSE(link.seen.empty());
    EXPECT_EQ(link.seen.back(), kOther);
    EXPECT_TRUE(ui.Saw(kOther));
    // The link's answer ends the message before the interface.
    link.answerId = kOther;
    ui.seen.clear();
    EXPECT_EQ(Notify(kOther, 0), 7);
    EXPECT_FALSE(ui.Saw(kOther));

    // The canvas's gradient is the link's, with the backbone's two colours as they are now.
    float rgb[3] = { 0.25f, 0.5f, 0.75f };
    Notify(ResourceIds::kMsgForegroundColour + 1, PXMsgWord(rgb));
    EXPECT_EQ(canvas->FillHost().GetFillGradient(), &link.gradient);
    EXPECT_FLOAT_EQ(link.fore.G, 0.5f);
    EXPECT_FLOAT_EQ(link.back.R, backbone->GetColourRecord().Second.R);
    auto* image = PXNew<CImage>(4, 4);
    EXPECT_EQ(canvas->FillHost().SetFillTexture(image, vCString(u"t")), kResultOK);
    EXPECT_EQ(canvas->FillHost().GetFillTexture().image, image);
    backbone->SetFillHost(nullptr);
    EXPECT_EQ(canvas->FillHost().GetFillTexture().image, nullptr);
}
